#include "SkeinwellCore/TaskMemory/TaskMatching.hpp"

#include <algorithm>
#include <vector>

#include "SkeinwellCore/Foundation/Text.hpp"
#include "SkeinwellCore/Requirements/WorkflowRequirements.hpp"
#include "SkeinwellCore/Review/AutomaticSuggestions.hpp"
#include "SkeinwellCore/Review/ManualWorkflowPresentation.hpp"
#include "SkeinwellCore/Review/Opportunity.hpp"
#include "SkeinwellCore/TaskMemory/TaskMemory.hpp"

namespace skeinwell {
namespace TaskMatching {
namespace {

using ManualWorkflowPresentation::ToolSpellings;
using TextSet = std::set<std::string>;

template <std::size_t N>
bool isListedWord(const std::string_view (&list)[N], std::string_view word)
{
    return std::find(std::begin(list), std::end(list), word) != std::end(list);
}

// At least three characters. Bytes bound characters from above, and a piece
// of ASCII letters and digits has one character per byte, so ICU counts
// only the rare piece that needs it.
bool hasThreeCharacters(std::string_view piece)
{
    if (piece.size() < 3)
        return false;
    return Text::isAscii(piece) || Text::graphemeCount(piece) >= 3;
}

std::size_t matchingSharedCount(const TextSet& a, const TextSet& b)
{
    const TextSet& smaller = a.size() <= b.size() ? a : b;
    const TextSet& larger = a.size() <= b.size() ? b : a;
    std::size_t count = 0;
    for (const std::string& item : smaller)
        count += larger.contains(item) ? 1 : 0;
    return count;
}

bool sharesAny(const TextSet& a, const TextSet& b) { return matchingSharedCount(a, b) > 0; }

// The same source field and value sent to another destination field or
// value. Only four-piece rules can clash.
bool rulesClash(std::string_view x, std::string_view y)
{
    const std::vector<std::string_view> px = Text::piecesBetween(x, "|");
    const std::vector<std::string_view> py = Text::piecesBetween(y, "|");
    return px.size() == 4 && py.size() == 4 && px[0] == py[0] && px[1] == py[1] && (px[2] != py[2] || px[3] != py[3]);
}

// The tool roles that receive the work, dialogs aside: those written
// "destination", or failing any, those written "both".
std::vector<const ToolRole*> destinationRoles(const WorkflowGroup& group)
{
    std::vector<const ToolRole*> chosen;
    if (!group.toolRoles)
        return chosen;
    for (std::string_view wanted : {"destination", "both"}) {
        for (const ToolRole& role : *group.toolRoles)
            if (role.role == wanted && !ManualWorkflowPresentation::isDialog(role.tool))
                chosen.push_back(&role);
        if (!chosen.empty())
            break;
    }
    return chosen;
}

TextSet destinationNames(const Opportunity& suggestion, const std::vector<const ToolRole*>& destinations)
{
    TextSet names;
    if (destinations.empty())
        return names;
    const ToolSpellings spellings(suggestion);
    for (const ToolRole* role : destinations)
        names.insert(WorkflowRequirements::toolKey(spellings.canonical(role->tool)));
    return names;
}

// Every observation the suggestion rests on, limited to the retained ones
// when a set is given.
TextSet support(const Opportunity& suggestion, const ObservationIDViews* retaining)
{
    TextSet ids;
    const auto add = [&](const std::vector<std::string>& list) {
        for (const std::string& id : list)
            if (!retaining || retaining->contains(id))
                ids.insert(id);
    };
    add(suggestion.evidenceIDs);
    add(suggestion.workflow->evidenceIDs);
    if (suggestion.workflow->toolRoles)
        for (const ToolRole& role : *suggestion.workflow->toolRoles)
            add(role.evidenceIDs);
    return ids;
}

// The terms of several texts as if joined with spaces: a space separates
// words, so the terms of the joined text are the union of each text's.
TextSet termsOfAll(const std::vector<std::string>& texts)
{
    TextSet all;
    for (const std::string& text : texts)
        all.merge(terms(text));
    return all;
}

TextSet without(TextSet set, const TextSet& removed)
{
    std::erase_if(set, [&](const std::string& item) { return removed.contains(item); });
    return set;
}

TextSet unionOf(const TextSet& a, const TextSet& b)
{
    TextSet all = a;
    all.insert(b.begin(), b.end());
    return all;
}

// At least `minimum` shared and at least 30 % of the smaller set (taken as 1
// when it holds fewer than two), compared in integers.
bool sharesEnough(const TextSet& a, const TextSet& b, std::size_t minimum)
{
    const std::size_t shared = matchingSharedCount(a, b);
    const std::size_t smaller = std::min(a.size(), b.size());
    const std::size_t denominator = smaller < 2 ? 1 : smaller;
    return shared >= minimum && shared * 10 >= denominator * 3;
}

TextSet visibleFieldTerms(const std::vector<const ToolRole*>& destinations)
{
    TextSet fieldTerms;
    for (const ToolRole* role : destinations)
        for (const std::string& field : role->visibleFields)
            fieldTerms.merge(terms(field));
    return fieldTerms;
}

} // namespace

std::string composedNormalized(std::string_view text)
{
    return Text::nfc(WorkflowRequirements::normalized(text));
}

std::string composedCompact(std::string_view text) { return Text::nfc(WorkflowRequirements::compact(text)); }

std::set<std::string> words(std::string_view text)
{
    TextSet kept;
    for (std::string& piece : Text::splitNonAlphanumeric(Text::matchingForm(text)))
        if (hasThreeCharacters(piece) && !isListedWord(commonWords, piece))
            kept.insert(std::move(piece));
    return kept;
}

std::set<std::string> terms(std::string_view text)
{
    TextSet kept;
    for (const std::string& word : words(text)) {
        if (isListedWord(genericTerms, word))
            continue;
        // More than three characters: a word ending in ASCII "s" has one
        // character less than it has bytes only if the rest has more.
        const bool plural = word.ends_with('s') && !word.ends_with("ss")
            && (Text::isAscii(word) ? word.size() > 3 : Text::graphemeCount(word) > 3);
        kept.insert(plural ? word.substr(0, word.size() - 1) : word);
    }
    return kept;
}

std::set<std::string> rules(const Opportunity& suggestion)
{
    TextSet texts;
    if (suggestion.workflow)
        for (const FieldRelationship& relationship : suggestion.workflow->fieldRelationships)
            texts.insert(rule(relationship));
    return texts;
}

std::string rule(const FieldRelationship& relationship)
{
    return Text::nfc(AutomaticSuggestions::fieldRule(relationship));
}

std::set<std::string> roles(const Opportunity& suggestion)
{
    TextSet texts;
    if (!suggestion.workflow || !suggestion.workflow->toolRoles || suggestion.workflow->toolRoles->empty())
        return texts;
    const ToolSpellings spellings(suggestion);
    for (const ToolRole& role : *suggestion.workflow->toolRoles)
        if (role.role != "context" && !ManualWorkflowPresentation::isDialog(role.tool))
            texts.insert(
                WorkflowRequirements::toolKey(spellings.canonical(role.tool)) + ':' + Text::matchingForm(role.role));
    return texts;
}

bool compatibleRules(const std::set<std::string>& rulesA, const std::set<std::string>& rulesB)
{
    for (const std::string& added : rulesB) {
        if (rulesA.contains(added))
            continue;
        for (const std::string& established : rulesA)
            if (rulesClash(added, established))
                return false;
    }
    return true;
}

bool compatibleRules(const Opportunity& a, const Opportunity& b) { return compatibleRules(rules(a), rules(b)); }

bool similar(std::string_view x, std::string_view y)
{
    const std::string normalizedX = composedNormalized(x);
    if (!normalizedX.empty() && normalizedX == composedNormalized(y))
        return true;
    const TextSet wordsX = words(x);
    const TextSet wordsY = words(y);
    const std::size_t shared = matchingSharedCount(wordsX, wordsY);
    // At least 55 % of the larger set, compared in integers.
    return shared >= 2 && shared * 20 >= std::max(wordsX.size(), wordsY.size()) * 11;
}

bool sameObservedTask(const Opportunity& a, const Opportunity& b, const ObservationIDViews* retaining)
{
    if (!a.workflow || !b.workflow)
        return false;
    const WorkflowGroup& groupA = *a.workflow;
    const WorkflowGroup& groupB = *b.workflow;

    const std::vector<const ToolRole*> destinationsA = destinationRoles(groupA);
    const std::vector<const ToolRole*> destinationsB = destinationRoles(groupB);
    const TextSet namesA = destinationNames(a, destinationsA);
    if (namesA.empty() || namesA != destinationNames(b, destinationsB))
        return false;

    if (matchingSharedCount(support(a, retaining), support(b, retaining)) < 2)
        return false;

    // Tool names say nothing about the task itself: both suggestions' tools
    // are set aside from every comparison below.
    std::vector<std::string> tools = a.tools;
    tools.insert(tools.end(), b.tools.begin(), b.tools.end());
    const TextSet toolTerms = termsOfAll(tools);

    const TextSet taskA = without(terms(groupA.task), toolTerms);
    const TextSet taskB = without(terms(groupB.task), toolTerms);
    const TextSet outcomeA = without(terms(groupA.outcome), toolTerms);
    const TextSet outcomeB = without(terms(groupB.outcome), toolTerms);
    if (!sharesEnough(unionOf(taskA, outcomeA), unionOf(taskB, outcomeB), 6))
        return false;
    if (matchingSharedCount(taskA, taskB) < 2 || matchingSharedCount(outcomeA, outcomeB) < 2)
        return false;

    return sharesEnough(
        without(visibleFieldTerms(destinationsA), toolTerms), without(visibleFieldTerms(destinationsB), toolTerms), 3);
}

} // namespace TaskMatching

bool TaskMemory::sameTask(const Opportunity& a, const Opportunity& b, const ObservationIDViews* retaining)
{
    if (!a.workflow || !b.workflow)
        return false;
    const std::set<std::string> rulesA = TaskMatching::rules(a);
    const std::set<std::string> rulesB = TaskMatching::rules(b);
    if (rulesA == rulesB
        && TaskMatching::sharesAny(TaskMatching::words(a.workflow->task), TaskMatching::words(b.workflow->task))
        && TaskMatching::sharesAny(TaskMatching::words(a.workflow->outcome), TaskMatching::words(b.workflow->outcome))
        && AutomaticSuggestions::sameObservedWork(a, b))
        return true;
    if (!TaskMatching::compatibleRules(rulesA, rulesB))
        return false;
    const std::set<std::string> rolesA = TaskMatching::roles(a);
    if (!rolesA.empty() && rolesA == TaskMatching::roles(b) && TaskMatching::similar(a.workflow->task, b.workflow->task)
        && TaskMatching::similar(a.workflow->outcome, b.workflow->outcome))
        return true;
    return TaskMatching::sameObservedTask(a, b, retaining);
}

} // namespace skeinwell

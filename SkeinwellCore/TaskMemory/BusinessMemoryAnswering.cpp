// The owner's answer to a setup question, and the input bindings it states.
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "SkeinwellCore/BusinessKnowledge/BusinessNotes.hpp"
#include "SkeinwellCore/Catalog/ModuleCatalog.hpp"
#include "SkeinwellCore/Foundation/Random.hpp"
#include "SkeinwellCore/Foundation/Regex.hpp"
#include "SkeinwellCore/Foundation/Text.hpp"
#include "SkeinwellCore/Review/Opportunity.hpp"
#include "SkeinwellCore/TaskMemory/BusinessMemoryLearning.hpp"
#include "SkeinwellCore/TaskMemory/WorkflowRequirementsBuilder.hpp"

namespace skeinwell {

namespace {

using OwnerInputBinding = BusinessFact::InputBinding;
using AnswerRequirements = WorkflowRequirements;

// Guards that keep a phrase from matching inside a longer word.
constexpr std::string_view wordStartGuard = "(?<![\\p{L}\\p{N}])";
constexpr std::string_view wordEndGuard = "(?![\\p{L}\\p{N}])";

// Words that make the answer uncertain or a denial: no binding then.
const Regex& answerHedgingPattern()
{
    static const Regex pattern(
        "\\b(?:no|not|never|unknown|unsure|uncertain|maybe|perhaps|might|could|possibly|probably|"
        "guess|assume|assumed|think|unclear|instead)\\b|don['\u2019]t|doesn['\u2019]t|"
        "isn['\u2019]t|aren['\u2019]t|can['\u2019]t|cannot",
        Regex::caseInsensitive);
    return pattern;
}

// An answer that says the value is worked out rather than copied.
const Regex& answerDerivationPattern()
{
    static const Regex pattern(
        "\\b(?:derive|infer|calculate|convert|translate|deduce|determine)\\b|based on", Regex::caseInsensitive);
    return pattern;
}

// Words that may stand between a tool and a field in "Tool has the X field".
constexpr std::string_view answerFillerPattern = "(?: (?:stores?|has|contains?|provides?|keeps?|holds?|the|a|an|field|"
                                                 "fields|is|are|comes|stored|available|from|in|on)){0,6} ";

constexpr std::string_view answerStopWords[]
    = {"yes", "use", "from", "in", "the", "it", "is", "comes", "field", "source", "stored", "on"};

bool isSourceToolRole(std::string_view role) { return role == "reference" || role == "both"; }

Regex wholePhrasePattern(std::string_view phrase)
{
    return Regex(
        std::string(wordStartGuard) + Regex::escape(phrase) + std::string(wordEndGuard), Regex::caseInsensitive);
}

// The phrase as a whole word sequence of the text, ignoring case.
bool exactPhrase(std::string_view phrase, std::string_view text)
{
    return !phrase.empty() && wholePhrasePattern(phrase).search(text);
}

// Lower-cased words of the text, joined with one space.
std::string reducedToWords(std::string_view text)
{
    return Text::joined(Text::splitNonAlphanumeric(BusinessFact::normalized(text)), " ");
}

// The names the catalogue knows each tool by (its apps and their aliases, in
// catalogue order), by tool key; built once.
const std::map<std::string, std::vector<std::string>>& catalogueNamesByToolKey()
{
    static const std::map<std::string, std::vector<std::string>> names = [] {
        std::map<std::string, std::vector<std::string>> table;
        for (const ModuleCatalog::Module& module : ModuleCatalog::modules()) {
            std::vector<std::string>& list = table[AnswerRequirements::toolKey(module.app)];
            list.push_back(module.app);
            list.insert(list.end(), module.aliases.begin(), module.aliases.end());
        }
        return table;
    }();
    return names;
}

// The tool's own name, then the catalogue's names for the same tool; empty
// names and repeats left out (a repeat changes no test below).
std::vector<std::string> namesOfTool(const std::string& name)
{
    std::vector<std::string> names;
    const auto add = [&names](const std::string& candidate) {
        if (!candidate.empty() && std::find(names.begin(), names.end(), candidate) == names.end())
            names.push_back(candidate);
    };
    add(name);
    const auto& catalogue = catalogueNamesByToolKey();
    if (const auto found = catalogue.find(AnswerRequirements::toolKey(name)); found != catalogue.end())
        for (const std::string& candidate : found->second)
            add(candidate);
    return names;
}

// Whether the answer says, in so many words, that one of the tool's names
// holds a field of that meaning ("Stripe has the customer field", "customer
// field in Stripe").
bool directSameLabelStatement(
    const std::vector<std::string>& toolAliases, std::string_view field, std::string_view answer)
{
    const std::string reducedAnswer = reducedToWords(answer);
    const std::string escapedField = Regex::escape(field);
    for (const std::string& alias : toolAliases) {
        const std::string reducedName = reducedToWords(alias);
        // A name of symbols only would leave just "filler + field" to match.
        if (reducedName.empty())
            continue;
        const std::string name = Regex::escape(reducedName);
        const std::string filler(answerFillerPattern);
        const Regex statement("\\b" + name + filler + escapedField + "\\b|\\b" + escapedField + filler + name + "\\b");
        if (statement.search(reducedAnswer))
            return true;
    }
    return false;
}

std::vector<std::string> remainingAnswerWords(std::string_view answer, const std::vector<std::string>& sourceNames)
{
    std::string stripped(answer);
    for (const std::string& name : sourceNames)
        stripped = wholePhrasePattern(name).replaceAll(stripped, [](const RegexMatch&) { return std::string(" "); });
    std::vector<std::string> words = Text::splitNonAlphanumeric(BusinessFact::normalized(stripped));
    std::erase_if(words, [](const std::string& word) {
        return std::find(std::begin(answerStopWords), std::end(answerStopWords), word) != std::end(answerStopWords);
    });
    return words;
}

// The source tool's field that holds `meaning`: a visible field of that
// meaning, else the destination label without its tag words when that
// means the same.
std::optional<std::string> sourceFieldFor(const AnswerRequirements::Tool& source,
    const AnswerRequirements::RequiredResult& result, const std::string& meaning)
{
    for (const std::string& field : source.visibleFields)
        if (AnswerRequirements::fieldMeaning(field) == meaning)
            return field;
    std::vector<std::string> words = Text::splitWhitespace(result.field);
    std::erase_if(words, [](const std::string& word) {
        const std::string lowered = Text::lowercased(word);
        return lowered == "tag" || lowered == "tags";
    });
    std::string label = Text::joined(words, " ");
    if (AnswerRequirements::fieldMeaning(label) == meaning)
        return label;
    return std::nullopt;
}

// The destination fields whose source field the answer plainly names, in
// the order of the required results.
std::vector<OwnerInputBinding> ownerInputBindings(
    std::string_view question, std::string_view answer, const AnswerRequirements& requirements)
{
    if (Text::trimmed(answer).empty() || answerHedgingPattern().search(answer)
        || answerDerivationPattern().search(answer))
        return {};

    const AnswerRequirements::Tool* source = nullptr;
    std::vector<std::string> sourceNames;
    std::set<std::string> mentionedKeys;
    for (const AnswerRequirements::Tool& tool : requirements.tools) {
        if (!isSourceToolRole(tool.role))
            continue;
        std::vector<std::string> names = namesOfTool(tool.name);
        if (std::none_of(
                names.begin(), names.end(), [&](const std::string& name) { return exactPhrase(name, answer); }))
            continue;
        mentionedKeys.insert(AnswerRequirements::toolKey(tool.name));
        if (!source) {
            source = &tool;
            sourceNames = std::move(names);
        }
    }
    if (mentionedKeys.size() != 1)
        return {};

    const std::string combined = std::string(question) + " " + std::string(answer);
    std::set<std::string> questionMeanings;
    for (const AnswerRequirements::RequiredResult& result : requirements.requiredResults)
        if (std::string meaning = AnswerRequirements::fieldMeaning(result.field); exactPhrase(meaning, question))
            questionMeanings.insert(std::move(meaning));
    // Longest first, so a long alias is stripped before a shorter name inside it.
    std::stable_sort(sourceNames.begin(), sourceNames.end(),
        [](const std::string& a, const std::string& b) { return Text::graphemeCount(a) > Text::graphemeCount(b); });
    const bool answerNamesOnlyTheTool
        = questionMeanings.size() == 1 && remainingAnswerWords(answer, sourceNames).empty();

    std::vector<OwnerInputBinding> bindings;
    for (const AnswerRequirements::RequiredResult& result : requirements.requiredResults) {
        if ((result.kind != "tag" && result.kind != "field") || !result.sourceMappingIDs.empty()
            || !result.sourceInputs.empty())
            continue;
        const std::string meaning = AnswerRequirements::fieldMeaning(result.field);
        if (!exactPhrase(meaning, combined))
            continue;
        if (!directSameLabelStatement(sourceNames, meaning, answer) && !answerNamesOnlyTheTool)
            continue;
        if (std::optional<std::string> sourceField = sourceFieldFor(*source, result, meaning))
            bindings.push_back(
                {result.id, result.destinationTool, result.field, source->name, std::move(*sourceField)});
    }
    return bindings;
}

bool isEarlierBindingOf(
    const BusinessFact& fact, const Opportunity& item, const std::string& accountScope, const std::string& questionKey)
{
    return fact.inputBinding && fact.workflowID == item.id && fact.accountScope == accountScope
        && BusinessFact::questionKey(fact.sourceReference) == questionKey
        && fact.status != BusinessFact::Status::superseded;
}

} // namespace

BusinessMemory answering(const BusinessMemory& memory, std::string_view question, std::string_view answer,
    const Opportunity& item, const std::string& accountScope, Date now, const BusinessMemory::FactIDSource& newFactID)
{
    BusinessMemory updated = memory.adding(question, answer, item.id, accountScope, true, now, newFactID);
    const std::string questionKey = BusinessFact::questionKey(question);
    const AnswerRequirements requirements = buildWorkflowRequirements(item, memory.notes, accountScope);
    const std::vector<OwnerInputBinding> bindings = ownerInputBindings(question, answer, requirements);

    std::vector<BusinessFact>& facts = *updated.facts; // adding always leaves the answer fact
    const auto answerFact = std::find_if(facts.begin(), facts.end(), [&](const BusinessFact& fact) {
        return fact.key == questionKey && fact.workflowID == item.id && fact.accountScope == accountScope
            && fact.isOwnerConfirmed();
    });
    const std::string replacement
        = answerFact != facts.end() ? answerFact->id : std::string(BusinessMemory::ownerAnswerChanged);
    const std::optional<bool> mirroredInNotes
        = answerFact != facts.end() ? answerFact->mirroredInNotes : std::optional<bool>();

    // The binding's statement is the answer as the answer fact and the notes
    // paragraph hold it, so a later edit of the notes still finds it there.
    const std::string statement = BusinessNotes::answerText(answer);
    for (BusinessFact& fact : facts) {
        if (!isEarlierBindingOf(fact, item, accountScope, questionKey))
            continue;
        const bool stillStated = fact.statement == statement
            && std::find(bindings.begin(), bindings.end(), *fact.inputBinding) != bindings.end();
        if (!stillStated) {
            fact.status = BusinessFact::Status::superseded;
            fact.supersededByID = replacement;
        }
    }

    for (const OwnerInputBinding& binding : bindings) {
        const BusinessFact fact{
            .id = newFactID ? newFactID() : Random::uuidLower(),
            .key = questionKey + "-input-" + binding.resultID,
            .kind = BusinessFact::Kind::workflowAnswer,
            .statement = statement,
            .tools = {binding.sourceTool, binding.destinationTool},
            .workflowID = item.id,
            .accountScope = accountScope,
            .source = BusinessFact::Source::workflowAnswer,
            .sourceReference = std::string(question),
            .evidenceIDs = {},
            .createdAt = now,
            .lastConfirmedAt = now,
            .status = BusinessFact::Status::confirmed,
            .supersededByID = std::nullopt,
            .inputBinding = binding,
            .mirroredInNotes = mirroredInNotes,
        };
        updated = updated.recording(fact, newFactID);
    }
    return updated;
}

} // namespace skeinwell

#include "SkeinwellCore/BusinessKnowledge/BusinessMemory.hpp"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "SkeinwellCore/BusinessKnowledge/BusinessNotes.hpp"
#include "SkeinwellCore/Foundation/Errors.hpp"
#include "SkeinwellCore/Foundation/Json.hpp"
#include "SkeinwellCore/Foundation/Random.hpp"
#include "SkeinwellCore/Foundation/Text.hpp"

namespace skeinwell {

namespace {

using Fact = BusinessFact;

constexpr std::size_t maximumKeyCharacters = 200;
constexpr std::size_t maximumStatementCharacters = 1200;
constexpr std::size_t maximumIDCharacters = 100;
constexpr std::size_t maximumSourceReferenceCharacters = 300;
constexpr std::size_t maximumTools = 20;
constexpr std::size_t maximumToolCharacters = 100;
constexpr std::size_t maximumEvidenceIDs = 32;
constexpr std::size_t maximumEvidenceIDCharacters = 200;
constexpr std::size_t maximumScopeCharacters = 200; // workflow id, account scope, binding fields
constexpr std::size_t maximumAnswerCharacters = 1200;
constexpr std::size_t maximumQuestionCharacters = 200;

[[noreturn]] void refuseBusinessEdit(std::string_view sentence) { throw AnalysisError(std::string(sentence)); }

bool isShortText(std::string_view text, std::size_t maximum)
{
    return !text.empty() && Text::graphemeCount(text) <= maximum;
}

// Workflow ids, account scopes and binding fields end up on one line of the
// notes or of a fingerprint: no line breaks.
bool isOneLineField(std::string_view text)
{
    return isShortText(text, maximumScopeCharacters) && text.find_first_of("\n\r") == std::string_view::npos;
}

bool hasSameMeaning(const Fact& stored, const Fact& cleaned)
{
    return stored.workflowID == cleaned.workflowID && stored.accountScope == cleaned.accountScope
        && Fact::normalized(stored.key) == cleaned.key;
}

bool isActive(const Fact& fact) { return fact.status != Fact::Status::superseded && !fact.supersededByID; }

std::vector<std::string> sortedToolForms(const std::vector<std::string>& tools)
{
    std::vector<std::string> forms;
    forms.reserve(tools.size());
    for (const std::string& tool : tools)
        forms.push_back(Fact::normalized(tool));
    std::sort(forms.begin(), forms.end());
    return forms;
}

template <class T>
void appendUnseen(std::vector<T>& list, const T& value)
{
    if (std::find(list.begin(), list.end(), value) == list.end())
        list.push_back(value);
}

Fact cleanedFact(Fact fact)
{
    fact.key = Fact::normalized(fact.key);
    fact.statement = Text::trimmed(fact.statement);
    std::vector<std::string> tools;
    for (const std::string& tool : fact.tools)
        if (std::string trimmedTool = Text::trimmed(tool); !trimmedTool.empty())
            appendUnseen(tools, trimmedTool);
    std::sort(tools.begin(), tools.end()); // byte order of UTF-8 is code-point order
    fact.tools = std::move(tools);
    return fact;
}

void checkFactShape(const Fact& fact)
{
    const auto optionalFieldBad = [](const std::optional<std::string>& value) {
        return value && !isOneLineField(*value);
    };
    const bool toolsBad = fact.tools.size() > maximumTools
        || std::any_of(fact.tools.begin(), fact.tools.end(),
            [](const std::string& tool) { return Text::graphemeCount(tool) > maximumToolCharacters; });
    const bool evidenceBad = fact.evidenceIDs.size() > maximumEvidenceIDs
        || std::any_of(fact.evidenceIDs.begin(), fact.evidenceIDs.end(),
            [](const std::string& id) { return !isShortText(id, maximumEvidenceIDCharacters); });
    if (!isShortText(fact.key, maximumKeyCharacters) || !isShortText(fact.statement, maximumStatementCharacters)
        || !isShortText(fact.id, maximumIDCharacters)
        || Text::graphemeCount(fact.sourceReference) > maximumSourceReferenceCharacters || toolsBad || evidenceBad
        || fact.status == Fact::Status::superseded || fact.supersededByID || !fact.createdAt.isFinite()
        || !fact.lastConfirmedAt.isFinite() || optionalFieldBad(fact.workflowID) || optionalFieldBad(fact.accountScope))
        refuseBusinessEdit(BusinessMemory::factShapeInvalid);
}

void checkFactConsistency(const Fact& fact)
{
    using Kind = Fact::Kind;
    using Source = Fact::Source;
    const bool answerSource = fact.source == Source::workflowAnswer;
    const bool answerKind = fact.kind == Kind::workflowAnswer;
    const bool observedSource = fact.source == Source::observedSchema;
    const bool observedKind = fact.kind == Kind::observationHint;
    if (fact.sourceReference.empty() || (answerKind && !fact.workflowID) || answerSource != answerKind
        || observedSource != observedKind || (fact.source == Source::ownerConfirmation && fact.tools.empty()))
        refuseBusinessEdit(BusinessMemory::factKindsMixed);
}

void checkFactBinding(const Fact& fact)
{
    if (!fact.inputBinding)
        return;
    const Fact::InputBinding& binding = *fact.inputBinding;
    const bool linked = fact.kind == Fact::Kind::workflowAnswer && fact.source == Fact::Source::workflowAnswer
        && fact.workflowID && fact.accountScope && isOneLineField(binding.resultID)
        && isOneLineField(binding.destinationTool) && isOneLineField(binding.destinationField)
        && isOneLineField(binding.sourceTool) && isOneLineField(binding.sourceField);
    if (!linked)
        refuseBusinessEdit(BusinessMemory::bindingUnlinked);
}

bool isSeenAgain(const Fact& stored, const Fact& cleaned)
{
    return stored.statement == cleaned.statement && sortedToolForms(stored.tools) == sortedToolForms(cleaned.tools)
        && stored.status == cleaned.status && stored.inputBinding == cleaned.inputBinding;
}

void mergeSeenAgain(Fact& stored, const Fact& cleaned)
{
    stored.lastConfirmedAt = std::max(stored.lastConfirmedAt, cleaned.lastConfirmedAt);
    std::vector<std::string> evidence;
    for (const std::string& id : stored.evidenceIDs)
        appendUnseen(evidence, id);
    for (const std::string& id : cleaned.evidenceIDs)
        appendUnseen(evidence, id);
    if (evidence.size() > maximumEvidenceIDs)
        evidence.erase(evidence.begin(), evidence.end() - static_cast<std::ptrdiff_t>(maximumEvidenceIDs));
    stored.evidenceIDs = std::move(evidence);
    stored.mirroredInNotes = cleaned.mirroredInNotes;
}

std::string newFactIDFrom(const BusinessMemory::FactIDSource& source)
{
    return source ? source() : Random::uuidLower();
}

// An id no fact of `facts` carries. A random UUID is unique at the first
// draw; the bound only stops a replaced source that keeps repeating itself.
std::string unusedFactID(const std::vector<Fact>& facts, const BusinessMemory::FactIDSource& source)
{
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::string id = newFactIDFrom(source);
        if (std::none_of(facts.begin(), facts.end(), [&](const Fact& fact) { return fact.id == id; }))
            return id;
    }
    throw std::runtime_error("no unused fact id");
}

// Drops the oldest replaced facts beyond the cap. Facts are chosen by
// position, so a fact that shares its id with a replaced one is never
// dropped with it. Active facts and forgotten markers always stay.
void dropOldestReplacedFacts(std::vector<Fact>& facts)
{
    if (facts.size() <= BusinessMemory::maximumFacts)
        return;
    std::vector<std::size_t> replaced;
    for (std::size_t i = 0; i < facts.size(); ++i)
        if (facts[i].status == Fact::Status::superseded && facts[i].supersededByID != BusinessMemory::ownerForgotten)
            replaced.push_back(i);
    std::stable_sort(replaced.begin(), replaced.end(),
        [&](std::size_t a, std::size_t b) { return facts[a].lastConfirmedAt < facts[b].lastConfirmedAt; });
    replaced.resize(std::min(replaced.size(), facts.size() - BusinessMemory::maximumFacts));
    std::vector<bool> drop(facts.size(), false);
    for (std::size_t index : replaced)
        drop[index] = true;
    std::vector<Fact> kept;
    kept.reserve(facts.size() - replaced.size());
    for (std::size_t i = 0; i < facts.size(); ++i)
        if (!drop[i])
            kept.push_back(std::move(facts[i]));
    facts = std::move(kept);
}

std::string questionLine(std::string_view question)
{
    std::string line(question);
    std::replace(line.begin(), line.end(), '\n', ' ');
    return line;
}

// The notes with `entry` in place of the workflow's paragraph for the same
// question (later duplicates removed), or appended.
std::string notesWithAnswer(
    std::string_view notes, std::string_view entry, std::string_view workflowID, std::string_view questionKey)
{
    if (notes.empty())
        return std::string(entry);
    std::vector<std::string> kept;
    bool placed = false;
    for (std::string_view paragraph : BusinessNotes::paragraphs(notes)) {
        if (!BusinessNotes::answersQuestion(paragraph, workflowID, questionKey)) {
            kept.emplace_back(paragraph);
        } else if (!placed) {
            kept.emplace_back(entry);
            placed = true;
        }
    }
    if (!placed)
        kept.emplace_back(entry);
    return Text::trimmed(BusinessNotes::joinedParagraphs(kept));
}

// Whether some paragraph still writes this answer fact out word for word.
bool isMirroredInParagraphs(const Fact& fact, const std::vector<std::string_view>& paragraphs)
{
    const std::string firstLine = std::string(BusinessNotes::workflowContextPrefix) + fact.workflowID.value_or("");
    const std::string questionKey = Fact::questionKey(fact.sourceReference);
    return std::any_of(paragraphs.begin(), paragraphs.end(), [&](std::string_view paragraph) {
        const std::vector<std::string_view> lines = Text::lines(paragraph);
        if (lines.front() != firstLine)
            return false;
        const std::optional<std::string_view> question =
            BusinessNotes::afterFirstLineStarting(lines, BusinessNotes::questionPrefix);
        if (!question || Fact::questionKey(*question) != questionKey)
            return false;
        const auto answerLine = std::find_if(lines.begin(), lines.end(),
            [](std::string_view line) { return line.starts_with(BusinessNotes::answerPrefix); });
        if (answerLine == lines.end())
            return false;
        std::string answer(answerLine->substr(BusinessNotes::answerPrefix.size()));
        for (auto line = answerLine + 1; line != lines.end(); ++line)
            answer.append("\n").append(*line);
        return Text::trimmed(answer) == fact.statement;
    });
}

// Follows renames from `id` to the end of its chain. A malformed target or a
// cycle leaves the id as it was.
std::string resolvedWorkflowID(const std::string& id, const std::map<std::string, std::string>& renames)
{
    std::set<std::string> passed = {id};
    std::string current = id;
    for (auto entry = renames.find(current); entry != renames.end(); entry = renames.find(current)) {
        const std::string& target = entry->second;
        if (target == current)
            return current;
        if (target.empty() || Text::trimmed(target) != target || target.find_first_of("\n\r") != std::string::npos
            || passed.contains(target))
            return id;
        passed.insert(target);
        current = target;
    }
    return current;
}

} // namespace

std::string BusinessMemory::checked(std::string_view notes)
{
    std::string trimmedNotes = Text::trimmed(notes);
    if (Text::graphemeCount(trimmedNotes) > maximumNotesCharacters)
        refuseBusinessEdit(notesTooLong);
    return trimmedNotes;
}

BusinessMemory BusinessMemory::recording(const BusinessFact& given, const FactIDSource& newFactID) const
{
    Fact fact = cleanedFact(given);
    checkFactShape(fact);
    checkFactConsistency(fact);
    checkFactBinding(fact);
    if (fact.source == Fact::Source::observedSchema)
        fact.status = Fact::Status::tentative;

    const std::vector<Fact> noFacts;
    const std::vector<Fact>& stored = facts ? *facts : noFacts;
    const auto sameMeaning = [&](const Fact& other) { return hasSameMeaning(other, fact); };
    if (fact.source == Fact::Source::observedSchema
        && std::any_of(stored.begin(), stored.end(),
            [&](const Fact& other) { return sameMeaning(other) && other.supersededByID == ownerForgotten; }))
        return *this;
    if (!fact.isOwnerConfirmed()
        && std::any_of(stored.begin(), stored.end(),
            [&](const Fact& other) { return sameMeaning(other) && isActive(other) && other.isOwnerConfirmed(); }))
        return *this;

    std::vector<Fact> list = stored;
    Date recordedAt = fact.lastConfirmedAt;
    const auto current = std::find_if(
        list.begin(), list.end(), [&](const Fact& other) { return sameMeaning(other) && isActive(other); });
    if (current != list.end() && isSeenAgain(*current, fact)) {
        mergeSeenAgain(*current, fact);
        recordedAt = current->lastConfirmedAt;
    } else {
        if (std::any_of(list.begin(), list.end(), [&](const Fact& other) { return other.id == fact.id; }))
            fact.id = unusedFactID(list, newFactID);
        for (Fact& other : list) {
            if (sameMeaning(other) && isActive(other)) {
                other.status = Fact::Status::superseded;
                other.supersededByID = fact.id;
            }
        }
        list.push_back(std::move(fact));
    }
    dropOldestReplacedFacts(list);
    return {.notes = notes, .updatedAt = std::max(updatedAt, recordedAt), .facts = std::move(list)};
}

BusinessMemory BusinessMemory::adding(std::string_view question, std::string_view answer, std::string_view workflowID,
    const std::optional<std::string>& accountScope, bool allowLedgerOnly, Date now, const FactIDSource& newFactID) const
{
    const std::string trimmedAnswer = Text::trimmed(answer);
    const std::size_t answerCharacters = Text::graphemeCount(trimmedAnswer);
    if (answerCharacters > maximumNotesCharacters)
        refuseBusinessEdit(notesTooLong);
    if (answerCharacters == 0 || answerCharacters > maximumAnswerCharacters
        || Text::graphemeCount(question) > maximumQuestionCharacters)
        refuseBusinessEdit(answerMissing);

    const std::string statement = BusinessNotes::answerText(trimmedAnswer);
    const std::string asked = questionLine(question);
    const std::string entry = std::string(BusinessNotes::workflowContextPrefix) + std::string(workflowID) + "\n"
        + std::string(BusinessNotes::questionPrefix) + asked + "\n" + std::string(BusinessNotes::answerPrefix) + statement;
    const std::string questionKey = Fact::questionKey(question);
    std::string newNotes = notesWithAnswer(notes, entry, workflowID, questionKey);
    const bool notesTaken = Text::graphemeCount(newNotes) <= maximumNotesCharacters;
    if (!notesTaken && !allowLedgerOnly)
        refuseBusinessEdit(notesTooLong);

    Fact fact{
        .id = newFactIDFrom(newFactID),
        .key = questionKey,
        .kind = Fact::Kind::workflowAnswer,
        .statement = statement,
        .tools = {},
        .workflowID = std::string(workflowID),
        .accountScope = accountScope,
        .source = Fact::Source::workflowAnswer,
        .sourceReference = asked,
        .evidenceIDs = {},
        .createdAt = now,
        .lastConfirmedAt = now,
        .status = Fact::Status::confirmed,
        .supersededByID = std::nullopt,
        .inputBinding = std::nullopt,
        .mirroredInNotes = notesTaken ? std::nullopt : std::optional<bool>(false),
    };
    BusinessMemory result = recording(fact, newFactID);
    if (notesTaken)
        result.notes = std::move(newNotes);
    return result;
}

BusinessMemory BusinessMemory::replacingNotes(std::string_view newNotes, bool clearFacts, Date now) const
{
    BusinessMemory result{.notes = checked(newNotes), .updatedAt = now, .facts = clearFacts ? std::nullopt : facts};
    if (!result.facts)
        return result;
    const std::vector<std::string_view> paragraphs = BusinessNotes::paragraphs(result.notes);
    for (Fact& fact : *result.facts) {
        const bool reviewed = fact.kind == Fact::Kind::workflowAnswer && fact.status != Fact::Status::superseded
            && fact.mirroredInNotes.value_or(true);
        if (reviewed && !isMirroredInParagraphs(fact, paragraphs)) {
            fact.status = Fact::Status::superseded;
            fact.supersededByID = std::string(ownerNoteEdit);
        }
    }
    return result;
}

BusinessMemory BusinessMemory::removingEvidenceIDs(const std::set<std::string>& ids) const
{
    if (ids.empty() || !facts)
        return *this;
    BusinessMemory result{.notes = notes, .updatedAt = updatedAt, .facts = std::vector<Fact>()};
    for (Fact fact : *facts) {
        const bool hadEvidence = !fact.evidenceIDs.empty();
        std::erase_if(fact.evidenceIDs, [&](const std::string& id) { return ids.contains(id); });
        if (fact.source == Fact::Source::observedSchema && hadEvidence && fact.evidenceIDs.empty())
            continue;
        result.facts->push_back(std::move(fact));
    }
    return result;
}

BusinessMemory BusinessMemory::remappingWorkflowIDs(const std::map<std::string, std::string>& renames) const
{
    std::vector<std::string> paragraphs;
    for (std::string_view paragraph : BusinessNotes::paragraphs(notes)) {
        const std::string_view first = BusinessNotes::firstLine(paragraph);
        if (first.starts_with(BusinessNotes::workflowContextPrefix)) {
            const std::string id(first.substr(BusinessNotes::workflowContextPrefix.size()));
            if (renames.contains(id)) {
                paragraphs.push_back(std::string(BusinessNotes::workflowContextPrefix) + resolvedWorkflowID(id, renames)
                    + std::string(paragraph.substr(first.size())));
                continue;
            }
        }
        paragraphs.emplace_back(paragraph);
    }
    BusinessMemory result{.notes = BusinessNotes::joinedParagraphs(paragraphs), .updatedAt = updatedAt, .facts = facts};
    if (result.facts)
        for (Fact& fact : *result.facts)
            if (fact.workflowID)
                fact.workflowID = resolvedWorkflowID(*fact.workflowID, renames);
    return result;
}

nlohmann::json BusinessMemory::toJson() const
{
    nlohmann::json json = {
        {"notes", notes},
        {"updatedAt", updatedAt.seconds},
    };
    setIfPresent(json, "facts", facts);
    return json;
}

BusinessMemory BusinessMemory::fromJson(const JsonReader& reader)
{
    return {
        .notes = reader.string("notes"),
        .updatedAt = reader.date("updatedAt"),
        .facts = reader.optionalObjects("facts", BusinessFact::fromJson),
    };
}

} // namespace skeinwell

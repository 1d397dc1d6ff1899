#include "SkeinwellRuntime/Model/AppModel.hpp"

#include <algorithm>

#include "SkeinwellCore/Concurrency/Clock.hpp"
#include "SkeinwellCore/Foundation/Random.hpp"
#include "SkeinwellStorage/LocalStore.hpp"

namespace skeinwell {

namespace {

constexpr std::string_view confirmedInEditor = "Confirmed in Business knowledge";
constexpr std::string_view learnedFieldKeyPrefix = "observed-field-";
constexpr std::string_view workflowContextLine = "Workflow context: ";
constexpr std::string_view questionLine = "Question: ";
constexpr std::string_view paragraphSeparator = "\n\n";

bool isListedFact(const BusinessFact& fact, const std::string& scope)
{
    return fact.status != BusinessFact::Status::superseded && !fact.supersededByID && !fact.inputBinding
        && (!fact.accountScope || *fact.accountScope == scope);
}

std::vector<std::string_view> textParagraphs(std::string_view notes)
{
    std::vector<std::string_view> paragraphs;
    for (std::size_t start = 0;;) {
        const std::size_t end = notes.find(paragraphSeparator, start);
        paragraphs.push_back(notes.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos)
            return paragraphs;
        start = end + paragraphSeparator.size();
    }
}

// Whether `paragraph` is the answer paragraph of `question` for `workflowID`.
bool isAnswerParagraph(std::string_view paragraph, const std::string& workflowID, const std::string& question)
{
    const std::string heading = std::string(workflowContextLine) + workflowID;
    const std::string asked = std::string(questionLine) + question;
    bool first = true;
    bool asks = false;
    for (std::size_t start = 0; start <= paragraph.size();) {
        const std::size_t end = std::min(paragraph.find('\n', start), paragraph.size());
        const std::string_view line = paragraph.substr(start, end - start);
        if (first && line != heading)
            return false;
        first = false;
        asks = asks || line == asked;
        start = end + 1;
    }
    return asks;
}

// The notes without the answer paragraphs of `question` for `workflowID`.
std::string notesWithoutAnswer(std::string_view notes, const std::string& workflowID, const std::string& question)
{
    std::string kept;
    bool firstKept = true;
    for (const std::string_view paragraph : textParagraphs(notes)) {
        if (isAnswerParagraph(paragraph, workflowID, question))
            continue;
        if (!firstKept)
            kept += paragraphSeparator;
        kept += paragraph;
        firstKept = false;
    }
    return kept;
}

} // namespace

std::vector<BusinessFact> AppModel::businessFacts() const
{
    std::vector<BusinessFact> listed;
    if (!m_state.businessMemory || !m_state.businessMemory->facts)
        return listed;
    const std::string scope = setupAccountScope();
    for (const BusinessFact& fact : *m_state.businessMemory->facts)
        if (isListedFact(fact, scope))
            listed.push_back(fact);
    std::ranges::stable_sort(listed, [](const BusinessFact& a, const BusinessFact& b) {
        if (a.isOwnerConfirmed() != b.isOwnerConfirmed())
            return a.isOwnerConfirmed();
        if (a.lastConfirmedAt != b.lastConfirmedAt)
            return a.lastConfirmedAt > b.lastConfirmedAt;
        return a.id < b.id;
    });
    return listed;
}

void AppModel::confirmBusinessFact(const std::string& id)
{
    if (!m_state.businessMemory || !m_state.businessMemory->facts)
        return;
    BusinessMemory memory = *m_state.businessMemory;
    const auto found = std::ranges::find(*memory.facts, id, &BusinessFact::id);
    if (found == memory.facts->end())
        return;
    if (found->status != BusinessFact::Status::tentative || found->source != BusinessFact::Source::observedSchema)
        return;
    const std::string scope = setupAccountScope();
    if (found->accountScope && *found->accountScope != scope)
        return;
    BusinessFact confirmed = *found;
    confirmed.id = Random::uuidLower();
    confirmed.kind = BusinessFact::Kind::schemaField;
    confirmed.source = BusinessFact::Source::ownerConfirmation;
    confirmed.sourceReference = confirmedInEditor;
    confirmed.status = BusinessFact::Status::confirmed;
    confirmed.supersededByID.reset();
    confirmed.accountScope = scope;
    confirmed.lastConfirmedAt = m_platform.clock.now();
    found->status = BusinessFact::Status::superseded;
    found->supersededByID = confirmed.id;
    saveBusinessMemory(memory.recording(confirmed));
}

void AppModel::removeBusinessFact(const std::string& id)
{
    if (!m_state.businessMemory)
        return;
    const std::vector<BusinessFact> listed = businessFacts();
    const auto found = std::ranges::find(listed, id, &BusinessFact::id);
    if (found == listed.end())
        return;
    const BusinessFact& removed = *found;
    const bool answer = removed.kind == BusinessFact::Kind::workflowAnswer;
    BusinessMemory memory = *m_state.businessMemory;
    if (answer && removed.workflowID)
        memory = memory.replacingNotes(notesWithoutAnswer(memory.notes, *removed.workflowID, removed.sourceReference),
            false, m_platform.clock.now());

    const bool learnedField = removed.key.starts_with(learnedFieldKeyPrefix);
    std::vector<BusinessFact> facts = memory.facts.value_or(std::vector<BusinessFact>());
    std::erase_if(facts, [&](const BusinessFact& fact) {
        return fact.id == id || (learnedField && fact.key == removed.key && fact.accountScope == removed.accountScope)
            || (answer && fact.workflowID == removed.workflowID && fact.accountScope == removed.accountScope
                && fact.sourceReference == removed.sourceReference && fact.inputBinding);
    });
    // Forgetting a learned field keeps it from being learned again.
    if (learnedField) {
        BusinessFact marker = removed;
        marker.id = Random::uuidLower();
        marker.kind = BusinessFact::Kind::observationHint;
        marker.source = BusinessFact::Source::observedSchema;
        marker.statement.clear();
        marker.tools.clear();
        marker.sourceReference.clear();
        marker.evidenceIDs.clear();
        marker.inputBinding.reset();
        marker.status = BusinessFact::Status::superseded;
        marker.supersededByID = std::string(BusinessMemory::ownerForgotten);
        facts.push_back(std::move(marker));
    }
    memory.facts = std::move(facts);
    saveBusinessMemory(memory);
}

void AppModel::clearBusinessKnowledge()
{
    saveBusinessMemory(BusinessMemory{.notes = "", .updatedAt = m_platform.clock.now(), .facts = std::nullopt});
}

void AppModel::saveBusinessMemory(const std::string& notes)
{
    const BusinessMemory current = m_state.businessMemory.value_or(
        BusinessMemory{.notes = "", .updatedAt = m_platform.clock.now(), .facts = std::nullopt});
    saveBusinessMemory(current.replacingNotes(notes, false, m_platform.clock.now()));
}

void AppModel::saveBusinessMemory(const BusinessMemory& memory)
{
    // The knowledge lives in the history: an edit made before it is in
    // would start from nothing and be written over when it lands.
    if (m_isLoadingHistory)
        return setError(std::string(historyLoadingError));
    SavedState state = m_state;
    const bool empty = memory.notes.empty() && (!memory.facts || memory.facts->empty());
    if (empty)
        state.businessMemory.reset();
    else
        state.businessMemory = memory;
    if (m_store) {
        // The guide cache follows the knowledge: emptied with it, else kept
        // to its age limit.
        m_store->onStorageQueue([&] {
            const AnalysisResponseCache cache = m_store->setupCache();
            if (empty)
                cache.clear();
            else
                cache.prune();
        });
        m_store->save(state);
    }
    setState(std::move(state));
}

} // namespace skeinwell

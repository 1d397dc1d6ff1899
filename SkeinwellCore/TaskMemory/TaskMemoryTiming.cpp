#include <unordered_map>

#include "SkeinwellCore/Review/WorkflowTiming.hpp"
#include "SkeinwellCore/TaskMemory/ObservationReferences.hpp"
#include "SkeinwellCore/TaskMemory/TaskMemory.hpp"
#include "SkeinwellCore/TaskMemory/WorkflowTimingRestore.hpp"

namespace skeinwell {

namespace {

// The result's suggestions by id (the first of a repeated id), scrubbed of
// the excluded observations when first asked for.
class ResultEstimates {
public:
    ResultEstimates(const AnalysisResult* result, const std::unordered_set<std::string>& excluding)
        : m_excluding(excluding)
    {
        if (result)
            for (const Opportunity& suggestion : result->opportunities)
                m_byID.try_emplace(suggestion.id, &suggestion);
    }

    const Opportunity* find(const std::string& id)
    {
        const auto found = m_byID.find(id);
        if (found == m_byID.end())
            return nullptr;
        if (m_excluding.empty())
            return found->second;
        auto scrubbed = m_scrubbed.find(id);
        if (scrubbed == m_scrubbed.end()) {
            Opportunity copy = *found->second;
            removeObservationReferences(copy, m_excluding);
            scrubbed = m_scrubbed.emplace(id, std::move(copy)).first;
        }
        return &scrubbed->second;
    }

private:
    const std::unordered_set<std::string>& m_excluding;
    std::unordered_map<std::string_view, const Opportunity*> m_byID;
    std::unordered_map<std::string, Opportunity> m_scrubbed;
};

} // namespace

void TaskMemory::refreshWorkflowTiming(const AnalysisResult* result, ActivityView entries,
    const std::unordered_set<std::string>& excluding, bool recompute)
{
    if (!recompute)
        return refreshWorkflowTiming(result, nullptr, excluding);
    std::vector<const Activity*> usable;
    if (!excluding.empty()) {
        usable.reserve(entries.size());
        for (const Activity& entry : entries)
            if (!excluding.contains(entry.id))
                usable.push_back(&entry);
    }
    const WorkflowTiming::Timeline timeline(excluding.empty() ? entries : ActivityView(usable));
    refreshWorkflowTiming(result, &timeline, excluding);
}

void TaskMemory::refreshWorkflowTiming(
    const AnalysisResult* result, const WorkflowTiming::Timeline* timeline, const std::unordered_set<std::string>& excluding)
{
    ResultEstimates fromResult(result, excluding);

    std::vector<Opportunity*> versions;
    for (Record& record : records) {
        versions.push_back(&record.current);
        if (record.pending)
            versions.push_back(&*record.pending);
    }
    for (Opportunity* version : versions) {
        if (!excluding.empty())
            removeObservationReferences(*version, excluding);
        if (const Opportunity* reviewed = fromResult.find(version->id))
            WorkflowTiming::restoreSavedEstimate(*version, *reviewed, excluding);
    }
    // Every version is estimated over one reading of the observations.
    if (timeline)
        WorkflowTiming::updateEstimates(versions, *timeline);
}

} // namespace skeinwell

#include "SkeinwellRuntime/Model/ReviewQueueWalk.hpp"

#include <limits>
#include <unordered_set>

#include "SkeinwellCore/Analysis/AnalysisVersion.hpp"
#include "SkeinwellCore/Observation/EvidencePolicy.hpp"
#include "SkeinwellCore/Observation/ObservationControl.hpp"
#include "SkeinwellCore/Privacy/Privacy.hpp"
#include "SkeinwellCore/Review/BackgroundAnalysisPolicy.hpp"

namespace skeinwell {

namespace {

const Date earliest{std::numeric_limits<double>::lowest()};

bool isClosed(const Activity& entry, Date now) { return BackgroundAnalysisPolicy::closedVisit(entry, earliest, now); }

} // namespace

const ReviewQueueWalk::Found& ReviewQueueWalk::walk(const SavedState& state, std::uint64_t stateRevision,
    std::string_view terms, std::string_view model, std::string_view scope, Date now)
{
    const Inputs inputs{stateRevision, std::string(terms), std::string(model), std::string(scope), now};
    m_reused = listsStillHold(inputs);
    if (m_reused)
        return m_lists;
    // A walk that fails part way leaves answers that stay true, but no lists.
    m_found.reset();
    walkQueue(state, inputs);
    m_found = inputs;
    return m_lists;
}

// The same state, terms, model and scope, and no time that reopens a closed
// visit or closes an open one.
bool ReviewQueueWalk::listsStillHold(const Inputs& inputs) const
{
    if (!m_found || m_found->stateRevision != inputs.stateRevision || m_found->terms != inputs.terms
        || m_found->model != inputs.model || m_found->scope != inputs.scope || !(inputs.now >= m_found->now))
        return false;
    for (const SharedActivity& open : m_open)
        if (isClosed(*open, inputs.now))
            return false;
    return true;
}

void ReviewQueueWalk::walkQueue(const SavedState& state, const Inputs& inputs)
{
    if (m_terms != inputs.terms) {
        m_verdicts.clear();
        m_terms = inputs.terms;
    }
    if (m_checkpoint != state.backgroundReviewCheckpoint || m_model != inputs.model || m_scope != inputs.scope) {
        for (auto& [address, verdict] : m_verdicts)
            verdict.waiting.reset();
        m_checkpoint = state.backgroundReviewCheckpoint;
        m_model = inputs.model;
        m_scope = inputs.scope;
    }
    const std::uint64_t walk = ++m_walks;
    const std::vector<std::string>& ids
        = state.automaticObservationIDs ? *state.automaticObservationIDs : std::vector<std::string>();
    const std::unordered_set<std::string_view> permitted(ids.begin(), ids.end());
    std::optional<Privacy::ExclusionMatcher> userTerms;
    const auto matcher = [&]() -> const Privacy::ExclusionMatcher& {
        if (m_terms.empty())
            return Privacy::defaultExclusions();
        if (!userTerms)
            userTerms.emplace(m_terms);
        return *userTerms;
    };
    const BackgroundReviewCheckpoint noCheckpoint;
    const BackgroundReviewCheckpoint& checkpoint = m_checkpoint ? *m_checkpoint : noCheckpoint;

    m_lists.context.clear();
    m_lists.pending.clear();
    m_open.clear();
    for (const SharedActivity& shared : state.automaticReviewActivities()) {
        if (!permitted.contains(shared.id()))
            continue;
        const Activity& entry = *shared;
        if (!isClosed(entry, inputs.now)) {
            m_open.push_back(shared);
            continue;
        }
        auto found = m_verdicts.find(&entry);
        if (found == m_verdicts.end()) {
            const bool keptOut = EvidencePolicy::role(entry) == EvidencePolicy::excluded
                || matcher().excludes(entry.app, entry.bundleID,
                    entry.title + '\n' + entry.text + '\n' + ObservationContext::exclusionText(entry));
            found = m_verdicts.emplace(&entry, Verdict{shared, keptOut, std::nullopt, walk}).first;
        }
        Verdict& verdict = found->second;
        verdict.lastWalk = walk;
        if (verdict.keptOut)
            continue;
        m_lists.context.push_back(&entry);
        if (!verdict.waiting)
            // The stored bytes are what the revision digests: nothing is
            // encoded again.
            verdict.waiting = !checkpoint.isReviewed(shared)
                && !checkpoint.isDeferred(entry, m_model, m_scope, AnalysisAPI::analysisVersion);
        if (*verdict.waiting)
            m_lists.pending.push_back(&entry);
    }
    std::erase_if(m_verdicts, [walk](const auto& item) { return item.second.lastWalk != walk; });
}

} // namespace skeinwell

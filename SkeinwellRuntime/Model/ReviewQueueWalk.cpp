#include "SkeinwellRuntime/Model/ReviewQueueWalk.hpp"

#include <algorithm>
#include <iterator>
#include <limits>

#include "SkeinwellCore/Analysis/AnalysisVersion.hpp"
#include "SkeinwellCore/Observation/ActivityHistory.hpp"
#include "SkeinwellCore/Observation/EvidencePolicy.hpp"
#include "SkeinwellCore/Observation/ObservationControl.hpp"
#include "SkeinwellCore/Privacy/Privacy.hpp"
#include "SkeinwellCore/Review/BackgroundAnalysisPolicy.hpp"

namespace skeinwell {

namespace {

const Date earliest{std::numeric_limits<double>::lowest()};

// Past this many changed entries and new ids the queue is combined afresh.
constexpr std::size_t followedChanges = 64;

bool isClosed(const Activity& entry, Date now) { return BackgroundAnalysisPolicy::closedVisit(entry, earliest, now); }

bool sameEntry(const SharedActivity& a, const SharedActivity& b) { return a.sharesEntryWith(b); }

bool comesBefore(const SharedActivity& a, const SharedActivity& b)
{
    return PendingActivityHistory::comesBefore(*a, *b);
}

template <class List>
std::span<const typename List::value_type> listOrEmpty(const std::optional<List>& list)
{
    return list ? std::span<const typename List::value_type>(*list) : std::span<const typename List::value_type>();
}

// A handful of ids, looked up by comparing each.
struct FewIDs {
    std::vector<std::string_view> ids;
    bool contains(std::string_view id) const { return std::ranges::find(ids, id) != ids.end(); }
    void insert(std::string_view id)
    {
        if (!contains(id))
            ids.push_back(id);
    }
};

// The user's terms, or the built-in ones while there are none, made on
// first use.
class ExclusionTerms {
public:
    explicit ExclusionTerms(std::string_view terms) : m_terms(terms) {}

    bool keepsOut(const Activity& entry)
    {
        return EvidencePolicy::role(entry) == EvidencePolicy::excluded
            || matcher().excludes(entry.app, entry.bundleID,
                entry.title + '\n' + entry.text + '\n' + ObservationContext::exclusionText(entry));
    }

private:
    const Privacy::ExclusionMatcher& matcher()
    {
        if (m_terms.empty())
            return Privacy::defaultExclusions();
        if (!m_user)
            m_user.emplace(std::string(m_terms));
        return *m_user;
    }

    std::string_view m_terms;
    std::optional<Privacy::ExclusionMatcher> m_user;
};

std::vector<SharedActivity> entriesUnder(const FewIDs& ids, std::span<const SharedActivity> list)
{
    std::vector<SharedActivity> found;
    for (const SharedActivity& entry : list)
        if (ids.contains(entry.id()))
            found.push_back(entry);
    return found;
}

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

void ReviewQueueWalk::answerUnder(std::string_view terms)
{
    if (m_terms == terms)
        return;
    m_verdicts.clear();
    m_terms = terms;
}

std::optional<AutomaticReviewWindow::Window> ReviewQueueWalk::firstWindow(const SavedState& state,
    std::uint64_t stateRevision, std::string_view terms, std::string_view model, std::string_view scope, Date now)
{
    const Found& found = walk(state, stateRevision, terms, model, scope, now);
    if (found.pending.empty())
        return std::nullopt;
    return AutomaticReviewWindow::firstAnalyzableWindowAmong(found.pending, found.context,
        AutomaticReviewWindow::maximumBytes, AutomaticReviewWindow::maximumNewObservations, now,
        state.backgroundLastReviewedTimestamp);
}

void ReviewQueueWalk::walkQueue(const SavedState& state, const Inputs& inputs)
{
    answerUnder(inputs.terms);
    if (m_checkpoint != state.backgroundReviewCheckpoint || m_model != inputs.model || m_scope != inputs.scope) {
        for (auto& [address, verdict] : m_verdicts)
            verdict.waiting.reset();
        m_checkpoint = state.backgroundReviewCheckpoint;
        m_model = inputs.model;
        m_scope = inputs.scope;
    }
    const std::uint64_t walk = ++m_walks;
    ExclusionTerms exclusions(m_terms);
    const BackgroundReviewCheckpoint noCheckpoint;
    const BackgroundReviewCheckpoint& checkpoint = m_checkpoint ? *m_checkpoint : noCheckpoint;

    m_lists.context.clear();
    m_lists.pending.clear();
    m_open.clear();
    // Only permitted entries are queued for automatic review.
    for (const SharedActivity& shared : queuedEntries(state)) {
        const Activity& entry = *shared;
        if (!isClosed(entry, inputs.now)) {
            m_open.push_back(shared);
            continue;
        }
        auto found = m_verdicts.find(&entry);
        if (found == m_verdicts.end())
            found = m_verdicts.emplace(&entry, Verdict{shared, exclusions.keepsOut(entry), std::nullopt, walk}).first;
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

const std::vector<SharedActivity>& ReviewQueueWalk::queuedEntries(const SavedState& state)
{
    const std::span<const SharedActivity> reviewed = listOrEmpty(state.reviewedActivities);
    const std::span<const SharedActivity> pending = listOrEmpty(state.pendingActivities);
    const std::span<const std::string> ids = listOrEmpty(state.automaticObservationIDs);
    bool followed = false;
    try {
        followed = followLastQueue(reviewed, pending, ids);
    } catch (...) {
        m_queue.reset(); // it may be part way through an update
        throw;
    }
    if (!followed) {
        m_queue.reset();
        m_queue = combinedQueue(state);
    }
    return m_queue->entries;
}

ReviewQueueWalk::Queue ReviewQueueWalk::combinedQueue(const SavedState& state)
{
    const std::span<const SharedActivity> reviewed = listOrEmpty(state.reviewedActivities);
    const std::span<const SharedActivity> pending = listOrEmpty(state.pendingActivities);
    const std::span<const std::string> ids = listOrEmpty(state.automaticObservationIDs);
    return Queue{std::vector<SharedActivity>(reviewed.begin(), reviewed.end()),
        std::vector<SharedActivity>(pending.begin(), pending.end()), std::vector<std::string>(ids.begin(), ids.end()),
        state.automaticReviewActivities()};
}

// Each id's entry is settled among the entries of that id alone (the
// reviewed ones, then the pending ones, in order), and the queue is in a
// strict order of time and id. So when the reviewed list is the same, the
// pending list kept its head and ids were only added, only the ids of the
// pending tails and the added ids can have another entry: they are settled
// again on their own and merged into the rest of the last queue.
bool ReviewQueueWalk::followLastQueue(
    std::span<const SharedActivity> reviewed, std::span<const SharedActivity> pending, std::span<const std::string> ids)
{
    if (!m_queue || !std::ranges::equal(m_queue->reviewed, reviewed, sameEntry) || ids.size() < m_queue->ids.size()
        || !std::equal(m_queue->ids.begin(), m_queue->ids.end(), ids.begin()))
        return false;
    const auto [lastTail, tail] = std::ranges::mismatch(m_queue->pending, pending, sameEntry);
    const std::span<const SharedActivity> lastRest(lastTail, m_queue->pending.end());
    const std::span<const SharedActivity> rest(tail, pending.end());
    const std::span<const std::string> addedIDs = ids.subspan(m_queue->ids.size());
    if (lastRest.size() + rest.size() + addedIDs.size() > followedChanges)
        return false;
    if (lastRest.empty() && rest.empty() && addedIDs.empty())
        return true;

    FewIDs touched;
    for (const auto list : {lastRest, rest})
        for (const SharedActivity& entry : list)
            touched.insert(entry.id());
    for (const std::string& id : addedIDs)
        touched.insert(id);
    std::vector<SharedActivity> settled
        = PendingActivityHistory::combining(entriesUnder(touched, reviewed), entriesUnder(touched, pending));
    std::erase_if(
        settled, [&](const SharedActivity& entry) { return std::ranges::find(ids, entry.id()) == ids.end(); });
    std::vector<SharedActivity> untouched;
    untouched.reserve(m_queue->entries.size());
    std::ranges::copy_if(m_queue->entries, std::back_inserter(untouched),
        [&](const SharedActivity& entry) { return !touched.contains(entry.id()); });
    std::vector<SharedActivity> entries;
    entries.reserve(untouched.size() + settled.size());
    std::ranges::merge(untouched, settled, std::back_inserter(entries), comesBefore);

    m_queue->pending.erase(lastTail, m_queue->pending.end());
    m_queue->pending.insert(m_queue->pending.end(), rest.begin(), rest.end());
    m_queue->ids.insert(m_queue->ids.end(), addedIDs.begin(), addedIDs.end());
    m_queue->entries = std::move(entries);
    return true;
}

} // namespace skeinwell

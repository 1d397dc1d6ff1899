#include "SkeinwellCore/Review/WorkflowTiming.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "SkeinwellCore/Foundation/Regex.hpp"
#include "SkeinwellCore/Foundation/Text.hpp"
#include "SkeinwellCore/Guides/SetupSection.hpp"
#include "SkeinwellCore/Observation/Activity.hpp"
#include "SkeinwellCore/Observation/EvidencePolicy.hpp"

namespace skeinwell::WorkflowTiming {

namespace {

// Observations this close together belong to one span of work.
constexpr double sessionGapSeconds = 90;
// Idle time after an observation that still counts as work on it.
constexpr double idleAllowanceSeconds = 15;
// What one sample of an observation can stand for, and one observation at most.
constexpr double secondsPerSample = 15;
constexpr double maximumObservationSeconds = 86'400;

// Apps of a proposed step that are not modules of the automation.
constexpr std::array<std::string_view, 4> platformAndUserNames = {"make", "zapier", "n8n", "you"};
// A step done by a person takes as long as the person does.
constexpr std::array<std::string_view, 4> humanNames = {"you", "human", "user", "reviewer"};
constexpr std::array<std::string_view, 3> heavyMediaPhrases = {"render", "generate video", "video generation"};
constexpr std::array<std::string_view, 3> mediaConversionPhrases = {"transcrib", "convert video", "export video"};
constexpr std::array<std::string_view, 6> aiServiceNames = {
    "openai", "chatgpt", "anthropic", "claude", "gemini", "elevenlabs"};
constexpr std::array<std::string_view, 4> fileTransferPhrases = {"download", "upload", "attachment", "copy file"};

const Regex& waitPattern()
{
    static const Regex pattern(R"(\b(wait|sleep|delay|pause|approve|approval|review)\b)", Regex::caseInsensitive);
    return pattern;
}

template <std::size_t N>
bool isOneOf(std::string_view text, const std::array<std::string_view, N>& words)
{
    return std::find(words.begin(), words.end(), text) != words.end();
}

template <std::size_t N>
bool containsAnyOf(std::string_view text, const std::array<std::string_view, N>& phrases)
{
    return std::any_of(
        phrases.begin(), phrases.end(), [&](std::string_view phrase) { return text.find(phrase) != std::string_view::npos; });
}

bool isValidSaved(const WorkflowManualTiming& timing)
{
    return timing.version == estimateVersion && std::isfinite(timing.seconds) && timing.seconds >= minimumSeconds
        && timing.seconds <= maximumSeconds && !timing.evidenceIDs.empty();
}

std::string surfaceKeyOf(const Activity& activity, std::string_view role)
{
    std::string surface = EvidencePolicy::surface(activity, role);
    std::string bundle = Text::lowercased(activity.bundleID);
    if (surface != bundle && surface != EvidencePolicy::context)
        return surface;
    return bundle + "|" + Text::lowercased(activity.title);
}

} // namespace

// One usable observation of the timeline (held by it, so outside the
// unnamed namespace). Its role and surface key are worked out on first use
// and at most once per timeline: most observations lie outside every cited
// session and never need them.
struct TimedObservation {
    const Activity* activity;
    mutable std::optional<std::string_view> role{};
    mutable std::optional<std::string> surface{};

    std::string_view evidenceRole() const
    {
        if (!role)
            role = EvidencePolicy::role(*activity);
        return *role;
    }
    bool excluded() const { return evidenceRole() == EvidencePolicy::excluded; }
    const std::string& surfaceKey() const
    {
        if (!surface)
            surface = surfaceKeyOf(*activity, evidenceRole());
        return *surface;
    }
};

namespace {

bool isTimeable(const Activity& activity)
{
    return activity.timestamp.isFinite() && activity.lastSeen.isFinite() && activity.lastSeen >= activity.timestamp
        && activity.samples >= 1;
}

// The usable entries' indices in time order, equal times in entry order.
std::vector<std::size_t> usableInTimeOrder(ActivityView entries, const std::vector<bool>& left = {})
{
    std::vector<std::size_t> usable;
    usable.reserve(entries.size());
    for (std::size_t index = 0; index < entries.size(); ++index)
        if ((left.empty() || !left[index]) && isTimeable(entries[index]))
            usable.push_back(index);
    const auto earlier = [&entries](std::size_t a, std::size_t b) { return entries[a].timestamp < entries[b].timestamp; };
    // Kept lists are in time order already; checking costs one pass where
    // sorting costs many.
    if (!std::ranges::is_sorted(usable, earlier))
        std::ranges::stable_sort(usable, earlier);
    return usable;
}

} // namespace

// The usable observations in time order (first of a repeated id only), with
// where each one's active time ends, and every observation's id, which
// tells pruned evidence apart.
struct Timeline::Readings {
    static constexpr std::size_t unusable = static_cast<std::size_t>(-1);

    std::vector<TimedObservation> observations;
    // Never decreasing: each ends at the latest where the next one starts.
    std::vector<Date> activeEnds;
    // The entry of each id: its first usable one in time order, if any.
    std::unordered_map<std::string_view, std::size_t> entryOfID;
    // Each entry's place among the observations, or unusable.
    std::vector<std::size_t> positionOfEntry;
    // Entries whose id went, for the next new id to take.
    std::vector<std::size_t> freeEntries;
    bool inTimestampAndIDOrder = false;

    explicit Readings(ActivityView entries) : positionOfEntry(entries.size(), unusable)
    {
        const std::vector<std::size_t> usable = usableInTimeOrder(entries);
        entryOfID.reserve(entries.size());
        observations.reserve(usable.size());
        for (const std::size_t index : usable)
            if (entryOfID.try_emplace(entries[index].id, index).second)
                observe(index, entries[index]);
        if (usable.size() < entries.size())
            for (std::size_t index = 0; index < entries.size(); ++index)
                if (!isTimeable(entries[index]))
                    entryOfID.try_emplace(entries[index].id, index);
        endActiveTimes();
    }

    // Ids that are distinct and indexed already need no second index.
    Readings(IndexedObservations kept, const std::unordered_set<std::string>& excluding)
        : entryOfID(std::move(kept.indexByID)), positionOfEntry(kept.observations.size(), unusable),
          inTimestampAndIDOrder(true)
    {
        const ActivityView entries(kept.observations);
        std::vector<bool> left;
        for (const std::string& id : excluding)
            if (const auto found = entryOfID.find(id); found != entryOfID.end()) {
                left.resize(entries.size());
                left[found->second] = true;
                entryOfID.erase(found);
            }
        const std::vector<std::size_t> usable = usableInTimeOrder(entries, left);
        observations.reserve(usable.size());
        for (const std::size_t index : usable)
            observe(index, entries[index]);
        endActiveTimes();
    }

    // Reads `now` as the observation of `id`, or nothing for it when `now`
    // is null, where the timeline read another revision or nothing: the
    // timeline then reads as one made afresh of the observations so
    // changed. Only a timeline of indexed observations knows where a new
    // one goes (theirs is timestamp-then-id order); any other refuses,
    // changing nothing.
    bool put(std::string_view id, const Activity* now)
    {
        if (!inTimestampAndIDOrder)
            return false;
        const auto found = entryOfID.find(id);
        if (found == entryOfID.end() && !now)
            return true;
        std::size_t entry;
        if (found == entryOfID.end()) {
            entry = unusedEntry();
        } else {
            entry = found->second;
            // The key views the id of the observation put aside.
            entryOfID.erase(found);
            if (now && keepsPlace(entry, *now)) {
                const std::size_t position = positionOfEntry[entry];
                if (position != unusable) {
                    observations[position] = {now};
                    // The one before ends at this one's start, which stayed.
                    activeEnds[position] = activeEndAt(position);
                }
                entryOfID.emplace(now->id, entry);
                return true;
            }
            leaveTimeline(entry);
        }
        if (!now) {
            freeEntries.push_back(entry);
            return true;
        }
        entryOfID.emplace(now->id, entry);
        if (isTimeable(*now))
            enterTimeline(entry, *now);
        return true;
    }

    bool contains(std::string_view id) const { return entryOfID.contains(id); }
    std::optional<std::size_t> positionOf(std::string_view id) const
    {
        const auto found = entryOfID.find(id);
        if (found == entryOfID.end() || positionOfEntry[found->second] == unusable)
            return std::nullopt;
        return positionOfEntry[found->second];
    }

private:
    // Whether `now` takes the place the entry's observation has: the same
    // start, and usable as that one was or was not.
    bool keepsPlace(std::size_t entry, const Activity& now) const
    {
        const std::size_t position = positionOfEntry[entry];
        if (position == unusable)
            return !isTimeable(now);
        return isTimeable(now) && now.timestamp.seconds == observations[position].activity->timestamp.seconds;
    }
    std::size_t unusedEntry()
    {
        if (freeEntries.empty()) {
            positionOfEntry.push_back(unusable);
            return positionOfEntry.size() - 1;
        }
        const std::size_t entry = freeEntries.back();
        freeEntries.pop_back();
        return entry;
    }
    void leaveTimeline(std::size_t entry)
    {
        const std::size_t position = std::exchange(positionOfEntry[entry], unusable);
        if (position == unusable)
            return;
        observations.erase(observations.begin() + static_cast<std::ptrdiff_t>(position));
        activeEnds.erase(activeEnds.begin() + static_cast<std::ptrdiff_t>(position));
        for (std::size_t& later : positionOfEntry)
            if (later != unusable && later > position)
                --later;
        if (position > 0)
            activeEnds[position - 1] = activeEndAt(position - 1);
    }
    void enterTimeline(std::size_t entry, const Activity& now)
    {
        const auto before = [](const TimedObservation& listed, const Activity& activity) {
            const double seconds = listed.activity->timestamp.seconds;
            return seconds != activity.timestamp.seconds ? seconds < activity.timestamp.seconds
                                                         : listed.activity->id < activity.id;
        };
        const std::size_t position = static_cast<std::size_t>(
            std::lower_bound(observations.begin(), observations.end(), now, before) - observations.begin());
        for (std::size_t& later : positionOfEntry)
            if (later != unusable && later >= position)
                ++later;
        positionOfEntry[entry] = position;
        observations.insert(observations.begin() + static_cast<std::ptrdiff_t>(position), {&now});
        activeEnds.insert(activeEnds.begin() + static_cast<std::ptrdiff_t>(position), activeEndAt(position));
        if (position > 0)
            activeEnds[position - 1] = activeEndAt(position - 1);
    }
    void observe(std::size_t index, const Activity& activity)
    {
        positionOfEntry[index] = observations.size();
        observations.push_back({&activity});
    }
    void endActiveTimes()
    {
        activeEnds.reserve(observations.size());
        for (std::size_t i = 0; i < observations.size(); ++i)
            activeEnds.push_back(activeEndAt(i));
    }
    Date activeEndAt(std::size_t position) const
    {
        const Activity& activity = *observations[position].activity;
        const Date boundary
            = position + 1 < observations.size() ? observations[position + 1].activity->timestamp : activity.lastSeen;
        const double idle = std::min(std::max(boundary - activity.lastSeen, 0.0), idleAllowanceSeconds);
        return std::min(boundary, activity.lastSeen + idle);
    }
};

Timeline::Timeline(ActivityView entries) : m_readings(std::make_unique<Readings>(entries)) {}
Timeline::Timeline(IndexedObservations observations, const std::unordered_set<std::string>& excluding)
    : m_readings(std::make_unique<Readings>(std::move(observations), excluding))
{
}
bool Timeline::put(std::string_view id, const Activity* observation) { return m_readings->put(id, observation); }
Timeline::Timeline(Timeline&&) noexcept = default;
Timeline& Timeline::operator=(Timeline&&) noexcept = default;
Timeline::~Timeline() = default;

namespace {

std::set<std::string_view> citedIDs(const Opportunity& opportunity)
{
    std::set<std::string_view> ids(opportunity.evidenceIDs.begin(), opportunity.evidenceIDs.end());
    if (opportunity.workflow)
        ids.insert(opportunity.workflow->evidenceIDs.begin(), opportunity.workflow->evidenceIDs.end());
    if (opportunity.hypothesis)
        for (const ObservedWorkflowStep& step : opportunity.hypothesis->observedSteps)
            ids.insert(step.evidenceIDs.begin(), step.evidenceIDs.end());
    return ids;
}

struct Session {
    Date start;
    Date end;
};

std::vector<Session> workSessions(const std::vector<const TimedObservation*>& cited)
{
    std::vector<Session> sessions;
    for (const TimedObservation* observation : cited) {
        const Activity& activity = *observation->activity;
        if (!sessions.empty() && activity.timestamp - sessions.back().end <= sessionGapSeconds)
            sessions.back().end = std::max(sessions.back().end, activity.lastSeen);
        else
            sessions.push_back({activity.timestamp, activity.lastSeen});
    }
    return sessions;
}

double coveredSeconds(Date from, Date to, const std::vector<Session>& sessions)
{
    double covered = 0;
    for (const Session& session : sessions)
        covered += std::max(0.0, std::min(to, session.end) - std::max(from, session.start));
    return covered;
}

std::optional<WorkflowManualTiming> estimate(const Opportunity& opportunity, const Timeline::Readings& timeline)
{
    std::vector<std::size_t> citedPositions;
    for (const std::string_view id : citedIDs(opportunity))
        if (const std::optional<std::size_t> position = timeline.positionOf(id))
            citedPositions.push_back(*position);
    std::ranges::sort(citedPositions);
    std::vector<const TimedObservation*> citedObservations;
    std::set<std::string_view> citedSurfaces;
    for (const std::size_t position : citedPositions) {
        const TimedObservation& observation = timeline.observations[position];
        if (!observation.excluded()) {
            citedObservations.push_back(&observation);
            citedSurfaces.insert(observation.surfaceKey());
        }
    }
    if (citedObservations.empty())
        return std::nullopt;
    const std::vector<Session> sessions = workSessions(citedObservations);
    const std::vector<TimedObservation>& all = timeline.observations;
    // Only observations whose active time meets a session count, and those
    // lie between the sessions' bounds: each session's run is found by
    // search, and the runs are summed in time order, each observation once.
    double total = 0;
    std::size_t visited = 0;
    for (const Session& session : sessions) {
        const auto first
            = std::ranges::partition_point(timeline.activeEnds, [&](Date end) { return !(end > session.start); });
        std::size_t i = std::max(visited, static_cast<std::size_t>(first - timeline.activeEnds.begin()));
        for (; i < all.size() && all[i].activity->timestamp < session.end; ++i) {
            const Activity& activity = *all[i].activity;
            const double covered = coveredSeconds(activity.timestamp, timeline.activeEnds[i], sessions);
            const double cap
                = std::min(static_cast<double>(activity.samples) * secondsPerSample, maximumObservationSeconds);
            if (covered > 0 && cap > 0 && !all[i].excluded() && citedSurfaces.contains(all[i].surfaceKey()))
                total += std::min(cap, covered);
        }
        visited = std::max(visited, i);
    }
    if (!std::isfinite(total) || total < minimumSeconds || total > maximumSeconds)
        return std::nullopt;
    WorkflowManualTiming timing{.version = estimateVersion, .seconds = total, .evidenceIDs = {}};
    for (const TimedObservation* observation : citedObservations)
        timing.evidenceIDs.push_back(observation->activity->id);
    return timing;
}

Opportunity updating(const Opportunity& opportunity, const Timeline::Readings& timeline)
{
    const std::optional<double> saved = savedManualSeconds(opportunity);
    if (saved) {
        const std::vector<std::string>& evidence = opportunity.manualTiming->evidenceIDs;
        const bool pruned = std::any_of(
            evidence.begin(), evidence.end(), [&](const std::string& id) { return !timeline.contains(id); });
        if (pruned)
            return opportunity;
    }
    std::optional<WorkflowManualTiming> fresh = estimate(opportunity, timeline);
    Opportunity updated = opportunity;
    if (!saved)
        updated.manualTiming = std::move(fresh);
    else if (fresh && fresh->seconds >= *saved)
        updated.manualTiming = std::move(fresh);
    return updated;
}

// True when a step with these apps and this action waits on a person or for
// a time nobody can know.
bool hasUnknownWait(std::span<const std::string> apps, std::string_view action)
{
    const bool byPerson = std::any_of(apps.begin(), apps.end(),
        [](const std::string& app) { return isOneOf(Text::trimmed(Text::lowercased(app)), humanNames); });
    return byPerson || waitPattern().search(action);
}

double allowanceSeconds(std::string_view app, std::string_view action)
{
    const std::string lowerAction = Text::lowercased(action);
    const std::string lowerApp = Text::lowercased(app);
    if (containsAnyOf(lowerAction, heavyMediaPhrases))
        return 120;
    if (containsAnyOf(lowerAction, mediaConversionPhrases))
        return 60;
    if (containsAnyOf(lowerApp, aiServiceNames))
        return 30;
    if (containsAnyOf(lowerAction, fileTransferPhrases))
        return 5;
    return 2;
}

struct Node {
    std::string app;
    std::string action;
};

std::optional<std::vector<Node>> automationNodes(const ResearchedSetup* guide, std::span<const WorkflowMapStep> proposed)
{
    std::vector<Node> nodes;
    if (guide) {
        if (!guide->ready())
            return std::nullopt;
        for (const ResearchedSetup::SetupNode& node : setupNodes(*guide))
            nodes.push_back({node.app, node.action});
        return nodes;
    }
    for (const WorkflowMapStep& step : proposed)
        for (const std::string& app : step.apps)
            if (!isOneOf(Text::lowercased(app), platformAndUserNames))
                nodes.push_back({app, step.action});
    return nodes;
}

std::string withUnit(double count, std::string_view unit)
{
    return Text::decimal(static_cast<std::int64_t>(count)).append(" ").append(unit);
}

} // namespace

std::optional<double> savedManualSeconds(const Opportunity& opportunity)
{
    if (opportunity.manualTiming && isValidSaved(*opportunity.manualTiming))
        return opportunity.manualTiming->seconds;
    return std::nullopt;
}

std::optional<double> manualSeconds(const Opportunity& opportunity, ActivityView entries)
{
    if (const std::optional<double> saved = savedManualSeconds(opportunity))
        return saved;
    if (const std::optional<WorkflowManualTiming> fresh = manualEstimate(opportunity, entries))
        return fresh->seconds;
    return std::nullopt;
}

std::optional<WorkflowManualTiming> manualEstimate(const Opportunity& opportunity, ActivityView entries)
{
    return estimate(opportunity, Timeline::Readings(entries));
}

Opportunity updatingEstimate(const Opportunity& opportunity, ActivityView entries)
{
    return updating(opportunity, Timeline::Readings(entries));
}

AnalysisResult updatingEstimates(const AnalysisResult& result, ActivityView entries)
{
    return updatingEstimates(result, Timeline(entries));
}

AnalysisResult updatingEstimates(const AnalysisResult& result, const Timeline& timeline)
{
    AnalysisResult updated = result;
    for (Opportunity& opportunity : updated.opportunities)
        opportunity = updating(opportunity, timeline.readings());
    return updated;
}

void updateEstimates(std::span<Opportunity* const> suggestions, ActivityView entries)
{
    updateEstimates(suggestions, Timeline(entries));
}

void updateEstimates(std::span<Opportunity* const> suggestions, const Timeline& timeline)
{
    for (Opportunity* suggestion : suggestions)
        *suggestion = updating(*suggestion, timeline.readings());
}

std::optional<double> automatedSeconds(const ResearchedSetup* guide, std::span<const WorkflowMapStep> proposed)
{
    for (const WorkflowMapStep& step : proposed)
        if (hasUnknownWait(step.apps, step.action))
            return std::nullopt;
    const std::optional<std::vector<Node>> nodes = automationNodes(guide, proposed);
    if (!nodes || nodes->empty())
        return std::nullopt;
    double total = 3;
    for (const Node& node : *nodes) {
        if (hasUnknownWait(std::span<const std::string>(&node.app, 1), node.action))
            return std::nullopt;
        total += allowanceSeconds(node.app, node.action);
    }
    return std::max(minimumSeconds, std::ceil(total / 5) * 5);
}

std::string durationLabel(double seconds)
{
    if (!std::isfinite(seconds) || seconds < 0 || seconds > maximumSeconds)
        return "\xE2\x80\x94"; // em dash
    if (seconds < 60) {
        const double rounded = std::round(seconds / 5) * 5; // halves away from zero
        return withUnit(rounded < 6 ? 5 : rounded, "sec");
    }
    const double minutes = std::max(1.0, std::round(seconds / 60));
    if (minutes <= 59)
        return withUnit(minutes, "min");
    const auto whole = static_cast<std::int64_t>(minutes);
    const std::string hours = withUnit(static_cast<double>(whole / 60), "hr");
    return whole % 60 == 0 ? hours : hours + " " + withUnit(static_cast<double>(whole % 60), "min");
}

} // namespace skeinwell::WorkflowTiming

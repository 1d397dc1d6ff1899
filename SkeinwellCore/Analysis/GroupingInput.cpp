#include "SkeinwellCore/Analysis/GroupingInput.hpp"

#include <functional>
#include <set>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "SkeinwellCore/Analysis/AnalysisAPI.hpp"
#include "SkeinwellCore/Analysis/AnalysisRequest.hpp"
#include "SkeinwellCore/Foundation/Errors.hpp"
#include "SkeinwellCore/Foundation/Text.hpp"
#include "SkeinwellCore/Observation/Activity.hpp"
#include "SkeinwellCore/Observation/EvidencePolicy.hpp"
#include "SkeinwellCore/Observation/ObservationControl.hpp"
#include "SkeinwellCore/Privacy/Privacy.hpp"

namespace skeinwell {

namespace GroupingInput {

namespace {

// What the timeline needs of one observation; the same for every candidate
// page of one call, so it is worked out once.
struct VisitObservation {
    std::string surface;
    std::string window;
    std::vector<std::string> fingerprint;
    std::vector<ObservationInteraction> ownCues;
    nlohmann::json sourceFields;
};

VisitObservation visitObservation(const Activity& activity)
{
    const std::string_view role = EvidencePolicy::role(activity);
    std::vector<ObservationInteraction> cues;
    if (role != EvidencePolicy::excluded) {
        const std::vector<ObservationInteraction> none;
        cues = ObservationContext::interactions(
            activity.interactions ? *activity.interactions : none, activity.timestamp, activity.lastSeen);
    }
    return {
        .surface = EvidencePolicy::surface(activity, role),
        .window = Privacy::redact(activity.title),
        .fingerprint = ObservationContext::controlFingerprintFields(activity),
        .ownCues = std::move(cues),
        .sourceFields = ObservationContext::sourceFields(activity),
    };
}

class GroupingPageBuilder {
public:
    GroupingPageBuilder(std::span<const ToolRole> fragments, const std::optional<WorkflowReview>& previous,
        std::span<const Activity> entries, std::string_view context)
        : m_fragments(fragments)
        , m_entries(entries)
        , m_context(context)
        , m_observations(entries.size())
        , m_fragmentTexts(fragments.size())
    {
        if (previous)
            m_previousSection = std::string(previousReviewHeader) + AnalysisAPI::jsonText(*previous);
    }

    // The whole page text for the fragments [first, first + count); without
    // fragments, for the entries from `firstEntry` on.
    std::string text(std::size_t first, std::size_t count, std::size_t firstEntry = 0)
    {
        std::string fragmentList = "[";
        std::set<std::string_view> cited;
        for (std::size_t index = first; index < first + count; ++index) {
            if (index > first)
                fragmentList += ',';
            fragmentList += fragmentText(index);
            for (const std::string& id : m_fragments[index].evidenceIDs)
                cited.insert(id);
            for (const std::string& id : m_fragments[index].changeEvidenceIDs)
                cited.insert(id);
        }
        fragmentList += ']';
        std::vector<std::size_t> shown;
        for (std::size_t index = 0; index < m_entries.size(); ++index)
            if (m_fragments.empty() ? index >= firstEntry : cited.contains(m_entries[index].id))
                shown.push_back(index);
        std::string page(fragmentsHeader);
        page += fragmentList;
        page += visitsHeader;
        if (m_fragments.empty() && firstEntry > 0)
            page += omittedVisitsNote(firstEntry);
        page += timeline(shown);
        page += m_previousSection;
        page += m_context;
        return page;
    }

private:
    const std::string& fragmentText(std::size_t index)
    {
        if (!m_fragmentTexts[index])
            m_fragmentTexts[index] = AnalysisAPI::jsonText(m_fragments[index]);
        return *m_fragmentTexts[index];
    }

    const VisitObservation& observation(std::size_t index)
    {
        if (!m_observations[index])
            m_observations[index] = visitObservation(m_entries[index]);
        return *m_observations[index];
    }

    // The shown observations as visits: runs on one surface and window
    // whose control state stays the same.
    std::string timeline(std::span<const std::size_t> shown)
    {
        nlohmann::json visits = nlohmann::json::array();
        Date visitStart;
        std::vector<ObservationInteraction> visitCues;
        const std::vector<std::string>* previousFingerprint = nullptr;
        const std::vector<std::string> noFingerprint;
        for (const std::size_t index : shown) {
            const Activity& activity = m_entries[index];
            const VisitObservation& seen = observation(index);
            const std::vector<std::string>& before = previousFingerprint ? *previousFingerprint : noFingerprint;
            const bool extends = !visits.empty() && visits.back()["surface"] == seen.surface
                && visits.back()["window"] == seen.window && seen.fingerprint == before;
            if (extends) {
                visits.back()["lastID"] = activity.id;
                visitCues.insert(visitCues.end(), seen.ownCues.begin(), seen.ownCues.end());
            } else {
                nlohmann::json visit = seen.sourceFields;
                visit["surface"] = seen.surface;
                visit["window"] = seen.window;
                visit["firstID"] = activity.id;
                visit["lastID"] = activity.id;
                visits.push_back(std::move(visit));
                visitStart = activity.timestamp;
                visitCues = seen.ownCues;
            }
            visitCues = ObservationContext::interactions(visitCues, visitStart, activity.lastSeen);
            if (!visitCues.empty()) {
                nlohmann::json cues = nlohmann::json::array();
                for (const ObservationInteraction& cue : visitCues)
                    cues.push_back({{"kind", cue.kind}, {"at", cue.timestamp.iso8601()}});
                visits.back()["capture_cues"] = std::move(cues);
                visits.back()["observation_context_note"] = ObservationContext::interpretation;
            }
            previousFingerprint = &seen.fingerprint;
        }
        return AnalysisAPI::jsonText(visits);
    }

    std::span<const ToolRole> m_fragments;
    std::span<const Activity> m_entries;
    std::string_view m_context;
    std::string m_previousSection;
    std::vector<std::optional<VisitObservation>> m_observations;
    std::vector<std::optional<std::string>> m_fragmentTexts;
};

// The page of a run without fragments: every screen when they all fit,
// otherwise the newest screens that fit. The newest are kept because the
// run was asked about recent work, and a pass with a part of the session
// can still end in a review, where an oversized page could only fail again.
Page pageWithoutFragments(
    GroupingPageBuilder& builder, std::size_t entryCount, const std::function<bool(const std::string&)>& fits)
{
    std::string whole = builder.text(0, 0);
    if (fits(whole))
        return {.text = std::move(whole), .count = 0};
    const std::size_t kept = AnalysisAPI::longestFittingRun(
        entryCount, [&](std::size_t newest) { return fits(builder.text(0, 0, entryCount - newest)); });
    if (kept == 0)
        throw AnalysisError(std::string(tooLargeMessage));
    return {.text = builder.text(0, 0, entryCount - kept), .count = 0};
}

} // namespace

std::string omittedVisitsNote(std::size_t count)
{
    return "(The " + Text::unsignedDecimal(count)
        + " earliest observations are left out to fit this pass; the newest are shown.)\n";
}

Page next(std::span<const ToolRole> fragments, std::size_t offset, const std::optional<WorkflowReview>& previous,
    std::span<const Activity> entries, std::string_view context, std::size_t budget,
    const AnalysisAPI::BodyMeasure* body)
{
    const std::function<bool(const std::string&)> fits
        = [&](const std::string& text) { return text.size() <= budget && (!body || body->fits(text)); };
    GroupingPageBuilder builder(fragments, previous, entries, context);
    if (fragments.empty())
        return pageWithoutFragments(builder, entries.size(), fits);
    std::string text = builder.text(offset, 0);
    std::size_t count = 0;
    for (std::size_t index = offset; index < fragments.size(); ++index) {
        std::string candidate = builder.text(offset, count + 1);
        if (!fits(candidate))
            break;
        text = std::move(candidate);
        ++count;
    }
    if (count == 0)
        throw AnalysisError(std::string(tooLargeMessage));
    return {.text = std::move(text), .count = count};
}

} // namespace GroupingInput

} // namespace skeinwell

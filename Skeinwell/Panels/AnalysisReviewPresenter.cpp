#include "Skeinwell/Panels/AnalysisReviewPresenter.hpp"

#include <algorithm>
#include <utility>

#include "Skeinwell/Components/CountedText.hpp"
#include "Skeinwell/Components/LocalMidnight.hpp"
#include "SkeinwellCore/Observation/EvidencePolicy.hpp"
#include "SkeinwellCore/Screenshots/AutomaticScreenshotPolicy.hpp"

namespace skeinwell {

AnalysisReviewPresenter::Range AnalysisReviewPresenter::defaultRange(
    const AnalysisInput& input, Date now, const std::string& timeZoneID)
{
    if (input.entries.empty())
        return Range{now, now};
    const Date end = input.entries.back().timestamp;
    const Date first = input.entries.front().timestamp;
    return Range{std::max(first, localMidnight(end, timeZoneID).value_or(end)), end};
}

AnalysisReviewPresenter::AnalysisReviewPresenter(
    AnalysisInput input, std::vector<AnalysisImage> images, Date now, std::string timeZoneID)
    : m_range(defaultRange(input, now, timeZoneID))
    , m_defaultRange(m_range)
    , m_lines(std::move(input.entries))
    , m_images(std::move(images))
{
    rebuild();
}

AnalysisReviewPresenter::Draft AnalysisReviewPresenter::draft() const
{
    Draft draft{m_clarification, m_selected, std::nullopt};
    if (m_range != m_defaultRange)
        draft.range = m_range;
    return draft;
}

void AnalysisReviewPresenter::restore(const Draft& draft)
{
    m_clarification = draft.clarification;
    m_selected = draft.selected;
    if (draft.range)
        m_range = *draft.range;
    rebuild();
}

void AnalysisReviewPresenter::setStart(Date start)
{
    m_range.start = start;
    rebuild();
}

void AnalysisReviewPresenter::setEnd(Date end)
{
    m_range.end = end;
    rebuild();
}

void AnalysisReviewPresenter::setClarification(std::string clarification)
{
    m_clarification = std::move(clarification);
    // The batches do not depend on the clarification: only the plan's
    // clarification changes, cut and redacted as the plan does it. Building
    // the whole plan again for each typed character redacts every
    // observation of the range each time.
    m_plan.clarification = AnalysisPlan({}, characterBudget, m_clarification).clarification;
}

void AnalysisReviewPresenter::setIncluded(const std::string& imageID, bool included)
{
    if (!included)
        m_selected.erase(imageID);
    else if (canToggle(imageID))
        m_selected.insert(imageID);
}

bool AnalysisReviewPresenter::canToggle(const std::string& imageID) const
{
    return isIncluded(imageID) || chosenCount() < maximumChosen;
}

std::vector<AnalysisImage> AnalysisReviewPresenter::chosen() const
{
    std::vector<AnalysisImage> out;
    for (const AnalysisImage& image : m_offered)
        if (m_selected.contains(image.id))
            out.push_back(image);
    return out;
}

std::size_t AnalysisReviewPresenter::chosenCount() const
{
    return static_cast<std::size_t>(
        std::ranges::count_if(m_offered, [this](const AnalysisImage& image) { return m_selected.contains(image.id); }));
}

std::string AnalysisReviewPresenter::countLine() const
{
    return countedText(m_planEntries.size(), "observation", "observations") + " \u00B7 "
        + countedText(chosenCount(), "screenshot", "screenshots") + " selected";
}

std::optional<Date> AnalysisReviewPresenter::linkedTime(const AnalysisImage& image) const
{
    const auto entry = std::ranges::find_if(
        m_planEntries, [&](const Activity* planned) { return planned->id == image.observationID; });
    if (entry == m_planEntries.end())
        return std::nullopt;
    return (*entry)->timestamp;
}

bool AnalysisReviewPresenter::canSend() const { return m_workCount >= 2 && m_range.start <= m_range.end; }

void AnalysisReviewPresenter::rebuild()
{
    const auto [first, last] = m_lines.within(m_range.start, m_range.end);
    m_plan = AnalysisPlan(m_lines, first, last, characterBudget, m_clarification);
    // The plan's entries and work count, from the roles worked out once: the
    // plan's own accessors would work each role out from its text again.
    m_planEntries.clear();
    m_workCount = 0;
    for (std::size_t i = first; i < last; ++i) {
        const std::string_view role = m_lines.lines[i].role;
        if (role != EvidencePolicy::excluded)
            m_planEntries.push_back(&m_lines.ordered[i]);
        if (role == EvidencePolicy::work)
            ++m_workCount;
    }

    std::vector<AnalysisImage> linked;
    AutomaticScreenshotPolicy::IDSet linkedObservations;
    for (const AnalysisImage& image : m_images)
        if (std::ranges::any_of(
                m_planEntries, [&](const Activity* entry) { return entry->id == image.observationID; })) {
            linked.push_back(image);
            linkedObservations.insert(image.observationID);
        }

    m_offered.clear();
    for (const AnalysisImage& image : linked)
        if (image.origin != AnalysisImage::Origin::automatic)
            m_offered.push_back(image);
    // The policy looks up only the screenshots' own observations, so only
    // those are checked for eligibility; an excluded observation is never
    // eligible, so the plan's whole selection serves as its entries.
    std::vector<AnalysisImage> automatic = AutomaticScreenshotPolicy::select(linked, m_plan.selected,
        linkedObservations, static_cast<std::int64_t>(automaticOffered), AutomaticScreenshotPolicy::IDSet{});
    std::ranges::move(automatic, std::back_inserter(m_offered));
}

} // namespace skeinwell

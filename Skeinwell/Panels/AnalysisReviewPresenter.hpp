#pragma once

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "SkeinwellCore/Foundation/Date.hpp"
#include "SkeinwellCore/Observation/AnalysisInput.hpp"
#include "SkeinwellCore/Screenshots/AnalysisImage.hpp"

namespace skeinwell {

// The review sheet's rules: the default range, the plan of the observations
// in the chosen range, which screenshots are offered and which of them are
// chosen, and whether the review may be sent. Everything is rebuilt after
// each change, so what is shown and what is sent never differ; the input
// never changes, so each observation is redacted and written only once.
class AnalysisReviewPresenter {
public:
    static constexpr std::int64_t characterBudget = 24'000;
    static constexpr std::size_t automaticOffered = 4;
    static constexpr std::size_t maximumChosen = 4;

    struct Range {
        Date start;
        Date end;
        bool operator==(const Range&) const = default;
    };

    // The newest observation's time back to the start of its calendar day
    // in `timeZoneID`, never before the oldest observation; `now` for both
    // ends without observations.
    static Range defaultRange(const AnalysisInput& input, Date now, const std::string& timeZoneID);

    // What the owner set in the sheet: the clarification, the checked boxes,
    // and the range when it is not the default one (a later sheet's default
    // takes in what was observed since).
    struct Draft {
        std::string clarification;
        std::set<std::string, std::less<>> selected;
        std::optional<Range> range;
        bool operator==(const Draft&) const = default;
    };

    AnalysisReviewPresenter(AnalysisInput input, std::vector<AnalysisImage> images, Date now, std::string timeZoneID);

    Draft draft() const;
    // Takes up a draft of an earlier sheet.
    void restore(const Draft& draft);

    Date start() const { return m_range.start; }
    Date end() const { return m_range.end; }
    const std::string& clarification() const { return m_clarification; }
    void setStart(Date start);
    void setEnd(Date end);
    void setClarification(std::string clarification);

    // Checked ids stay when their screenshot stops being offered; they count
    // again when it comes back.
    bool isIncluded(const std::string& imageID) const { return m_selected.contains(imageID); }
    void setIncluded(const std::string& imageID, bool included);
    // An unchecked box is disabled once four screenshots are chosen.
    bool canToggle(const std::string& imageID) const;

    const AnalysisPlan& plan() const { return m_plan; }
    const std::vector<AnalysisImage>& offered() const { return m_offered; }
    std::vector<AnalysisImage> chosen() const;
    std::size_t chosenCount() const;
    // "12 observations · 2 screenshots selected".
    std::string countLine() const;
    // The time of the plan entry a screenshot belongs to, when the plan has it.
    std::optional<Date> linkedTime(const AnalysisImage& image) const;
    bool canSend() const;

private:
    void rebuild();

    Range m_range;
    Range m_defaultRange;
    // The input's observations redacted and written once: a new range only
    // assembles the plan from them.
    AnalysisPlanLines m_lines;
    std::vector<AnalysisImage> m_images;
    std::string m_clarification;
    std::set<std::string, std::less<>> m_selected;
    AnalysisPlan m_plan;
    std::vector<const Activity*> m_planEntries; // the plan's entries(), held by m_lines
    std::size_t m_workCount = 0;
    std::vector<AnalysisImage> m_offered;
};

} // namespace skeinwell

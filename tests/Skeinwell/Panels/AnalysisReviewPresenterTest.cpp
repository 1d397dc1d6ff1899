#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Skeinwell/Panels/AnalysisReviewPresenter.hpp"
#include "tests/Support/ObservationFixtures.hpp"
#include "tests/Support/ScreenshotFixtures.hpp"

namespace skeinwell {
namespace {

Activity reviewWork(std::string id, std::string_view time, std::string title = "Invoices")
{
    return fixtures::storedObservation(
        std::move(id), time, "Ledger", "org.example.ledger", std::move(title), "Invoice 88 paid in full today");
}

std::vector<std::string> reviewIDs(const std::vector<Activity>& entries)
{
    std::vector<std::string> ids;
    for (const Activity& entry : entries)
        ids.push_back(entry.id);
    return ids;
}

std::vector<std::string> reviewImageIDs(const std::vector<AnalysisImage>& images)
{
    std::vector<std::string> ids;
    for (const AnalysisImage& image : images)
        ids.push_back(image.id);
    return ids;
}

const Date reviewNow = *Date::fromISO8601("2026-12-14T12:00:00Z");

TEST(AnalysisReviewPresenterTest, WithoutObservationsNothingCanBeSent)
{
    const AnalysisReviewPresenter review(AnalysisInput(std::vector<Activity>{}), {}, reviewNow, "UTC");
    EXPECT_EQ(review.start(), reviewNow);
    EXPECT_EQ(review.end(), reviewNow);
    EXPECT_EQ(review.countLine(), "0 observations \u00B7 0 screenshots selected");
    EXPECT_FALSE(review.canSend());
}

TEST(AnalysisReviewPresenterTest, DefaultRangeIsTheNewestObservationsLocalDay)
{
    // 22:30 and 23:30 UTC on the 13th are 23:30 on the 13th and 00:30 on the
    // 14th in Berlin: the zone decides which belong to the newest day.
    const AnalysisInput input({reviewWork("a", "2026-12-13T22:30:00Z"), reviewWork("b", "2026-12-13T23:30:00Z"),
        reviewWork("c", "2026-12-14T09:00:00Z")});
    struct Case {
        std::string zone;
        std::vector<std::string> included;
    };
    for (const Case& c : std::vector<Case>{{"UTC", {"c"}}, {"Europe/Berlin", {"b", "c"}}}) {
        SCOPED_TRACE(c.zone);
        AnalysisReviewPresenter review(input, {}, reviewNow, c.zone);
        EXPECT_EQ(review.end(), input.entries.back().timestamp);
        EXPECT_EQ(reviewIDs(review.plan().entries()), c.included);
        // Moving "From" back brings the older observations in.
        review.setStart(input.entries.front().timestamp);
        EXPECT_EQ(reviewIDs(review.plan().entries()), (std::vector<std::string>{"a", "b", "c"}));
    }

    // A day with one observation starts at that observation, not at midnight.
    const AnalysisReviewPresenter single(
        AnalysisInput({reviewWork("d", "2026-12-14T09:00:00Z")}), {}, reviewNow, "UTC");
    EXPECT_EQ(single.start(), single.end());
    EXPECT_EQ(single.plan().entries().size(), 1u);
}

TEST(AnalysisReviewPresenterTest, SendingNeedsTwoWorkObservationsInAnOrderedRange)
{
    struct Case {
        const char* name;
        std::vector<Activity> entries;
        bool reversed;
        std::string countLine;
        bool canSend;
    };
    const std::vector<Case> cases = {
        {"one work observation", {reviewWork("a", "2026-12-14T09:00:00Z")}, false,
            "1 observation \u00B7 0 screenshots selected", false},
        {"two work observations", {reviewWork("a", "2026-12-14T09:00:00Z"), reviewWork("b", "2026-12-14T09:05:00Z")},
            false, "2 observations \u00B7 0 screenshots selected", true},
        {"an excluded observation is neither counted nor sent",
            {reviewWork("a", "2026-12-14T09:00:00Z"), reviewWork("x", "2026-12-14T09:02:00Z", "Online banking"),
                reviewWork("b", "2026-12-14T09:05:00Z")},
            false, "2 observations \u00B7 0 screenshots selected", true},
        {"From after To", {reviewWork("a", "2026-12-14T09:00:00Z"), reviewWork("b", "2026-12-14T09:05:00Z")}, true,
            "0 observations \u00B7 0 screenshots selected", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AnalysisReviewPresenter review(AnalysisInput(c.entries), {}, reviewNow, "UTC");
        if (c.reversed)
            review.setStart(review.end() + 1);
        EXPECT_EQ(review.countLine(), c.countLine);
        EXPECT_EQ(review.canSend(), c.canSend);
        EXPECT_EQ(review.plan().text().find("Online banking"), std::string::npos);
    }
}

TEST(AnalysisReviewPresenterTest, ClarificationGoesToThePlanAsTyped)
{
    AnalysisReviewPresenter review(
        AnalysisInput({reviewWork("a", "2026-12-14T09:00:00Z"), reviewWork("b", "2026-12-14T09:05:00Z")}), {},
        reviewNow, "UTC");
    review.setClarification("Weekly invoices for the accountant");
    EXPECT_EQ(review.plan().clarification, "Weekly invoices for the accountant");

    // Typing changes only the clarification, cut and redacted as a new plan
    // of the same range would have it; a later range change keeps it.
    const std::vector<Activity> both
        = {reviewWork("a", "2026-12-14T09:00:00Z"), reviewWork("b", "2026-12-14T09:05:00Z")};
    const std::string typed = "Send to owner@example.com " + std::string(2100, 'x');
    review.setClarification(typed);
    EXPECT_EQ(review.plan(), AnalysisPlan(both, AnalysisReviewPresenter::characterBudget, typed));
    EXPECT_NE(review.plan().clarification.find("[EMAIL]"), std::string::npos) << review.plan().clarification;
    review.setStart(*Date::fromISO8601("2026-12-14T09:01:00Z"));
    EXPECT_EQ(review.plan(), AnalysisPlan({both[1]}, AnalysisReviewPresenter::characterBudget, typed));
}

// The plan after each change of the range is the plan a new review of the
// same observations would build; a changed observation gives a new review
// whose plan holds its new text, never the old one's lines.
TEST(AnalysisReviewPresenterTest, RangeChangesGiveTheSamePlanAsAFreshOne)
{
    std::vector<Activity> day;
    for (int minute = 0; minute < 6; ++minute)
        day.push_back(reviewWork("w" + std::to_string(minute), "2026-12-14T09:0" + std::to_string(minute) + ":00Z",
            minute % 3 == 0 ? "Invoices" : "Ledger"));
    day.push_back(
        fixtures::storedObservation("vault", "2026-12-14T09:02:30Z", "Bitwarden", "bitwarden", "Vault", "Logins"));
    const auto freshPlan
        = [](const std::vector<Activity>& entries, Date start, Date end, std::string_view clarification) {
              std::vector<Activity> inRange;
              for (const Activity& entry : entries)
                  if (start <= entry.timestamp && entry.timestamp <= end)
                      inRange.push_back(entry);
              return AnalysisPlan(std::move(inRange), AnalysisReviewPresenter::characterBudget, clarification);
          };

    AnalysisReviewPresenter review(AnalysisInput(day), {}, reviewNow, "UTC");
    review.setClarification("Monthly close");
    const std::vector<std::pair<std::string, std::string>> ranges = {
        {"2026-12-14T09:01:00Z", "2026-12-14T09:05:00Z"},
        {"2026-12-14T09:02:00Z", "2026-12-14T09:03:00Z"},
        {"2026-12-14T09:04:00Z", "2026-12-14T09:01:00Z"},
        {"2026-12-14T08:00:00Z", "2026-12-14T10:00:00Z"},
    };
    for (const auto& [start, end] : ranges) {
        review.setStart(*Date::fromISO8601(start));
        review.setEnd(*Date::fromISO8601(end));
        EXPECT_EQ(review.plan(), freshPlan(day, review.start(), review.end(), "Monthly close"))
            << start << " to " << end;
    }

    std::vector<Activity> changed = day;
    changed[2].text = "Invoice 88 sent to owner@example.com";
    AnalysisReviewPresenter again(AnalysisInput(changed), {}, reviewNow, "UTC");
    again.setStart(review.start());
    again.setEnd(review.end());
    again.setClarification("Monthly close");
    EXPECT_EQ(again.plan(), freshPlan(changed, again.start(), again.end(), "Monthly close"));
    EXPECT_NE(again.plan(), review.plan());
    EXPECT_NE(again.plan().text().find("[EMAIL]"), std::string::npos);
}

// Five observations of one day, each with an attached screenshot.
class AnalysisReviewScreenshotsTest : public ::testing::Test {
protected:
    AnalysisReviewScreenshotsTest()
    {
        for (int i = 0; i < 5; ++i) {
            const std::string id = "o" + std::to_string(i);
            entries.push_back(fixtures::screenshotObservation(id, 60.0 * i, 0, "Order 104" + std::to_string(i)));
            images.push_back(fixtures::attachedImage("s" + std::to_string(i), id));
        }
    }

    AnalysisReviewPresenter review() const
    {
        return AnalysisReviewPresenter(AnalysisInput(entries), images, reviewNow, "UTC");
    }

    std::vector<Activity> entries;
    std::vector<AnalysisImage> images;
};

TEST_F(AnalysisReviewScreenshotsTest, AFifthBoxCannotBeChecked)
{
    AnalysisReviewPresenter sheet = review();
    ASSERT_EQ(reviewImageIDs(sheet.offered()), (std::vector<std::string>{"s0", "s1", "s2", "s3", "s4"}));
    for (const char* id : {"s0", "s1", "s2", "s3"})
        sheet.setIncluded(id, true);
    EXPECT_FALSE(sheet.canToggle("s4"));
    EXPECT_TRUE(sheet.canToggle("s0"));
    sheet.setIncluded("s4", true);
    EXPECT_FALSE(sheet.isIncluded("s4"));
    EXPECT_EQ(sheet.countLine(), "5 observations \u00B7 4 screenshots selected");

    sheet.setIncluded("s1", false);
    EXPECT_TRUE(sheet.canToggle("s4"));
    sheet.setIncluded("s4", true);
    EXPECT_EQ(reviewImageIDs(sheet.chosen()), (std::vector<std::string>{"s0", "s2", "s3", "s4"}));
}

TEST_F(AnalysisReviewScreenshotsTest, ACheckedScreenshotOutsideTheRangeStaysCheckedButIsNotSent)
{
    AnalysisReviewPresenter sheet = review();
    sheet.setIncluded("s0", true);
    sheet.setIncluded("s3", true);
    ASSERT_EQ(sheet.linkedTime(images[3]), entries[3].timestamp);

    sheet.setStart(entries[1].timestamp);
    EXPECT_EQ(reviewImageIDs(sheet.offered()), (std::vector<std::string>{"s1", "s2", "s3", "s4"}));
    EXPECT_EQ(reviewImageIDs(sheet.chosen()), (std::vector<std::string>{"s3"}));
    EXPECT_TRUE(sheet.isIncluded("s0"));
    EXPECT_EQ(sheet.linkedTime(images[0]), std::nullopt);

    sheet.setStart(entries[0].timestamp);
    EXPECT_EQ(reviewImageIDs(sheet.chosen()), (std::vector<std::string>{"s0", "s3"}));
}

TEST_F(AnalysisReviewScreenshotsTest, AutomaticFramesFollowAttachedOnesAndOnlyAsThePolicyPicks)
{
    // Six automatic frames of the five observations and one of an
    // observation outside the range: at most four are offered, after the
    // attached ones, and never the one outside.
    images.clear();
    images.push_back(fixtures::attachedImage("manual", "o2"));
    for (int i = 0; i < 5; ++i)
        images.push_back(fixtures::automaticFrame("auto" + std::to_string(i), "o" + std::to_string(i), 60.0 * i));
    entries.push_back(fixtures::screenshotObservation("late", 86'400 * 2, 0, "Order 2000"));
    images.push_back(fixtures::automaticFrame("outside", "late", 86'400 * 2));
    AnalysisReviewPresenter sheet = review();
    EXPECT_EQ(sheet.end(), entries.back().timestamp);
    EXPECT_EQ(reviewImageIDs(sheet.offered()), (std::vector<std::string>{"outside"}));

    sheet.setStart(entries.front().timestamp);
    sheet.setEnd(entries[4].timestamp);
    const std::vector<std::string> offered = reviewImageIDs(sheet.offered());
    ASSERT_FALSE(offered.empty());
    EXPECT_EQ(offered.front(), "manual");
    EXPECT_LE(offered.size(), 1u + AnalysisReviewPresenter::automaticOffered);
    EXPECT_GE(offered.size(), 2u);
    EXPECT_EQ(std::ranges::count(offered, "outside"), 0);
}

} // namespace
} // namespace skeinwell

namespace skeinwell {
namespace {

TEST(AnalysisReviewPresenterTest, ADraftTakenUpByALaterSheetKeepsOnlyAChosenRange)
{
    const std::vector<Activity> earlier{reviewWork("a", "2026-12-13T09:00:00Z"), reviewWork("b", "2026-12-14T09:00:00Z"),
        reviewWork("c", "2026-12-14T09:30:00Z")};
    std::vector<Activity> later = earlier;
    later.push_back(reviewWork("d", "2026-12-14T10:00:00Z"));
    struct Case {
        const char* name;
        bool chooseFrom;
        std::vector<std::string> included;
    };
    for (const Case& c : {Case{"default range: the later sheet's newest day", false, {"b", "c", "d"}},
             Case{"chosen range: kept as chosen", true, {"a", "b", "c"}}}) {
        SCOPED_TRACE(c.name);
        AnalysisReviewPresenter first(AnalysisInput(earlier), {}, reviewNow, "UTC");
        first.setClarification("weekly invoices");
        if (c.chooseFrom)
            first.setStart(earlier.front().timestamp);
        const AnalysisReviewPresenter::Draft draft = first.draft();
        EXPECT_EQ(draft.range.has_value(), c.chooseFrom);

        AnalysisReviewPresenter next(AnalysisInput(later), {}, reviewNow, "UTC");
        next.restore(draft);
        EXPECT_EQ(next.clarification(), "weekly invoices");
        EXPECT_EQ(next.plan().clarification, first.plan().clarification);
        EXPECT_EQ(reviewIDs(next.plan().entries()), c.included);
    }
}

} // namespace
} // namespace skeinwell

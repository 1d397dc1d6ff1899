#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "SkeinwellCore/Analysis/AnalysisAPI.hpp"
#include "SkeinwellCore/Analysis/GroupingInput.hpp"
#include "SkeinwellCore/Foundation/Errors.hpp"
#include "SkeinwellCore/Observation/Activity.hpp"
#include "SkeinwellCore/Observation/ObservationControl.hpp"
#include "tests/Support/ObservationFixtures.hpp"

using namespace skeinwell;
using namespace skeinwell::fixtures;
using ::testing::ElementsAre;

namespace {

ToolRole pageFragment(std::string id, std::vector<std::string> evidence, std::vector<std::string> change = {})
{
    return {std::move(id), "Tracker", "reference", "Row status visible.", {"Status"}, std::move(evidence),
        !change.empty(), std::move(change)};
}

std::vector<Activity> pageScreens(std::size_t count)
{
    std::vector<Activity> screens;
    for (std::size_t index = 0; index < count; ++index)
        screens.push_back(timedScreen("obs-" + std::to_string(index + 1), 1000.0 + 10.0 * static_cast<double>(index),
            1005.0 + 10.0 * static_cast<double>(index), 5, "org.example.Tracker",
            "Tracker " + std::to_string(index + 1)));
    return screens;
}

// The visits of a page built without previous review or context.
nlohmann::json pageVisits(const GroupingInput::Page& page)
{
    const std::size_t start = page.text.find(GroupingInput::visitsHeader);
    return nlohmann::json::parse(page.text.substr(start + GroupingInput::visitsHeader.size()));
}

std::vector<std::string> visitSpans(const nlohmann::json& visits)
{
    std::vector<std::string> spans;
    for (const nlohmann::json& visit : visits)
        spans.push_back(visit["firstID"].get<std::string>() + ".." + visit["lastID"].get<std::string>());
    return spans;
}

ObservationInteraction clickAt(double seconds)
{
    return {std::string(ObservationInteraction::mouseClick), Date{seconds}};
}

constexpr std::size_t unlimitedPage = 10'000'000;

TEST(GroupingPageTest, WithoutFragmentsThePageShowsEveryVisit)
{
    const std::vector<Activity> screens = pageScreens(3);
    const GroupingInput::Page page = GroupingInput::next({}, 0, std::nullopt, screens, "\nCONTEXT", unlimitedPage);
    EXPECT_EQ(page.count, 0u);
    const std::string expectedStart = std::string(GroupingInput::fragmentsHeader) + "[]"
        + std::string(GroupingInput::visitsHeader) + "[{\"firstID\":\"obs-1\"";
    EXPECT_EQ(page.text.substr(0, expectedStart.size()), expectedStart);
    EXPECT_TRUE(page.text.ends_with("}]\nCONTEXT"));
    const GroupingInput::Page bare = GroupingInput::next({}, 0, std::nullopt, screens, "", unlimitedPage);
    EXPECT_THAT(visitSpans(pageVisits(bare)), ElementsAre("obs-1..obs-1", "obs-2..obs-2", "obs-3..obs-3"));
    EXPECT_EQ(GroupingInput::next({}, 0, std::nullopt, screens, "", bare.text.size()).text, bare.text);
}

// Without fragments the one page lists every screen; a session of many
// screens over the budget keeps the newest that fit and says how many
// earlier ones it leaves out, instead of failing the same way on every
// retry.
TEST(GroupingPageTest, WithoutFragmentsAnOversizedPageKeepsTheNewestScreens)
{
    const std::vector<Activity> screens = pageScreens(40);
    const std::string context = "\nCONTEXT";
    const GroupingInput::Page whole = GroupingInput::next({}, 0, std::nullopt, screens, context, unlimitedPage);
    const GroupingInput::Page newest = GroupingInput::next(
        {}, 0, std::nullopt, std::span(screens).subspan(10), context, unlimitedPage);
    const std::string note = GroupingInput::omittedVisitsNote(10);
    EXPECT_EQ(note, "(The 10 earliest observations are left out to fit this pass; the newest are shown.)\n");

    struct TrimCase {
        std::size_t budget;
        std::string firstShown; // empty: any but the first
        bool hasNote;
    };
    const std::vector<TrimCase> cases = {
        {whole.text.size(), "obs-1", false},
        {whole.text.size() - 1, "", true}, // some of the earliest left out
        {newest.text.size() + note.size(), "obs-11", true},
        {newest.text.size() + note.size() - 1, "obs-12", true},
    };
    for (const TrimCase& test : cases) {
        const GroupingInput::Page page = GroupingInput::next({}, 0, std::nullopt, screens, context, test.budget);
        EXPECT_LE(page.text.size(), test.budget);
        EXPECT_EQ(page.count, 0u);
        EXPECT_EQ(page.text.find(" earliest observations are left out") != std::string::npos, test.hasNote);
        const std::size_t start = page.text.find("[{");
        const nlohmann::json visits = nlohmann::json::parse(page.text.substr(start, page.text.rfind(']') + 1 - start));
        if (test.firstShown.empty())
            EXPECT_NE(visits.front()["firstID"], "obs-1");
        else
            EXPECT_EQ(visits.front()["firstID"], test.firstShown) << test.budget;
        EXPECT_EQ(visits.back()["lastID"], "obs-40");
        EXPECT_TRUE(page.text.ends_with(context));
    }
    const GroupingInput::Page trimmed
        = GroupingInput::next({}, 0, std::nullopt, screens, context, newest.text.size() + note.size());
    EXPECT_EQ(trimmed.text,
        std::string(GroupingInput::fragmentsHeader) + "[]" + std::string(GroupingInput::visitsHeader) + note
            + newest.text.substr(GroupingInput::fragmentsHeader.size() + 2 + GroupingInput::visitsHeader.size()));

    // Not even the newest screen fits beside the context.
    const GroupingInput::Page last
        = GroupingInput::next({}, 0, std::nullopt, std::span(screens).last(1), context, unlimitedPage);
    try {
        GroupingInput::next({}, 0, std::nullopt, screens, context, last.text.size());
        ADD_FAILURE() << "a page without a screen was returned";
    } catch (const AnalysisError& error) {
        EXPECT_EQ(error.message(), GroupingInput::tooLargeMessage);
    }
}

TEST(GroupingPageTest, TheBudgetAdmitsConsecutiveFragmentsToTheByte)
{
    const std::vector<Activity> screens = pageScreens(4);
    const std::vector<ToolRole> fragments = {pageFragment("f1", {"obs-1"}), pageFragment("f2", {"obs-2", "obs-3"}),
        pageFragment("f3", {"obs-4"}), pageFragment("f4", {"obs-1"})};
    const std::string twoText
        = GroupingInput::next(std::span(fragments).first(2), 0, std::nullopt, screens, "", unlimitedPage).text;

    struct BudgetCase {
        std::size_t offset;
        std::size_t budget;
        std::size_t count;
    };
    const std::vector<BudgetCase> cases = {
        {0, twoText.size(), 2},
        {0, twoText.size() - 1, 1},
        {0, unlimitedPage, 4},
        {3, unlimitedPage, 1},
    };
    for (const BudgetCase& test : cases) {
        const GroupingInput::Page page
            = GroupingInput::next(fragments, test.offset, std::nullopt, screens, "", test.budget);
        EXPECT_EQ(page.count, test.count) << test.offset << " " << test.budget;
        EXPECT_LE(page.text.size(), test.budget);
    }
    EXPECT_EQ(GroupingInput::next(fragments, 0, std::nullopt, screens, "", twoText.size()).text, twoText);

    // The first remaining fragment alone does not fit: nothing is skipped.
    const std::string oneText
        = GroupingInput::next(std::span(fragments).first(1), 0, std::nullopt, screens, "", unlimitedPage).text;
    try {
        GroupingInput::next(fragments, 0, std::nullopt, screens, "", oneText.size() - 1);
        ADD_FAILURE() << "a page without a fragment was returned";
    } catch (const AnalysisError& error) {
        EXPECT_EQ(error.message(), GroupingInput::tooLargeMessage);
    }
}

TEST(GroupingPageTest, TheTimelineShowsOnlyCitedObservationsOnceInOrder)
{
    const std::vector<Activity> screens = pageScreens(5);
    const std::vector<ToolRole> fragments = {
        pageFragment("f1", {"obs-4", "obs-2"}, {"obs-2"}), pageFragment("f2", {"obs-2"}, {"obs-5"})};
    const GroupingInput::Page page = GroupingInput::next(fragments, 0, std::nullopt, screens, "", unlimitedPage);
    EXPECT_THAT(visitSpans(pageVisits(page)), ElementsAre("obs-2..obs-2", "obs-4..obs-4", "obs-5..obs-5"));
    // A later page cites only its own fragments' observations.
    const GroupingInput::Page later = GroupingInput::next(fragments, 1, std::nullopt, screens, "", unlimitedPage);
    EXPECT_THAT(visitSpans(pageVisits(later)), ElementsAre("obs-2..obs-2", "obs-5..obs-5"));
    EXPECT_EQ(later.count, 1u);
}

TEST(GroupingPageTest, VisitsOpenOnAChangeOfSurfaceWindowOrControls)
{
    struct VisitCase {
        std::string name;
        std::function<void(Activity&)> change; // applied to the second screen
        std::vector<std::string> spans;
    };
    const std::vector<VisitCase> cases = {
        {"unchanged", [](Activity&) {}, {"a..b"}},
        {"window", [](Activity& screen) { screen.title = "Tracker - row 13"; }, {"a..a", "b..b"}},
        {"surface", [](Activity& screen) { screen.bundleID = "org.example.Ledger"; }, {"a..a", "b..b"}},
        {"controls",
            [](Activity& screen) { screen.controls = {{"checkbox", "Paid", "1", std::nullopt, true, std::nullopt}}; },
            {"a..a", "b..b"}},
    };
    for (const VisitCase& test : cases) {
        std::vector<Activity> screens = {timedScreen("a", 1000, 1005), timedScreen("b", 1010, 1015)};
        test.change(screens[1]);
        const GroupingInput::Page page = GroupingInput::next({}, 0, std::nullopt, screens, "", unlimitedPage);
        EXPECT_EQ(visitSpans(pageVisits(page)), test.spans) << test.name;
    }
    // A third screen compares its controls with the second, not with the
    // visit's first: going back to the first state opens a visit again.
    std::vector<Activity> screens
        = {timedScreen("a", 1000, 1005), timedScreen("b", 1010, 1015), timedScreen("c", 1020, 1025)};
    screens[1].controls = {{"checkbox", "Paid", "1", std::nullopt, true, std::nullopt}};
    const nlohmann::json visits = pageVisits(GroupingInput::next({}, 0, std::nullopt, screens, "", unlimitedPage));
    EXPECT_THAT(visitSpans(visits), ElementsAre("a..a", "b..b", "c..c"));
    EXPECT_EQ(visits[1]["surface"], visits[0]["surface"]);
    EXPECT_TRUE(visits[1].contains("accessibility_controls"));
}

TEST(GroupingPageTest, VisitCuesKeepTheLatestEightAndNoneOfAnExcludedScreen)
{
    std::vector<Activity> screens = {timedScreen("a", 1000, 1004), timedScreen("b", 1005, 1020)};
    screens[0].interactions = {{clickAt(1001), clickAt(1002)}};
    std::vector<ObservationInteraction> many;
    for (int second = 0; second < 10; ++second)
        many.push_back(clickAt(1006 + second));
    screens[1].interactions = many;
    const nlohmann::json visits = pageVisits(GroupingInput::next({}, 0, std::nullopt, screens, "", unlimitedPage));
    ASSERT_EQ(visits.size(), 1u);
    const nlohmann::json& cues = visits[0]["capture_cues"];
    ASSERT_EQ(cues.size(), 8u);
    EXPECT_EQ(cues[0]["at"], Date{1008}.iso8601());
    EXPECT_EQ(cues[7]["at"], Date{1015}.iso8601());
    EXPECT_EQ(visits[0]["observation_context_note"], ObservationContext::interpretation);

    // An excluded screen opens its own visit (another surface) and brings no
    // cues: the visit carries nothing of them.
    std::vector<Activity> withExcluded = {timedScreen("a", 1000, 1004), timedScreen("x", 1005, 1010)};
    withExcluded[1].title = "Banking - API keys";
    withExcluded[1].text = "api keys";
    withExcluded[1].interactions = {{clickAt(1006)}};
    const nlohmann::json excludedVisits
        = pageVisits(GroupingInput::next({}, 0, std::nullopt, withExcluded, "", unlimitedPage));
    ASSERT_EQ(excludedVisits.size(), 2u);
    EXPECT_FALSE(excludedVisits[1].contains("capture_cues"));
    EXPECT_FALSE(excludedVisits[1].contains("observation_context_note"));
}

TEST(GroupingPageTest, ThePreviousReviewComesBeforeTheContextFromTheSecondPassOn)
{
    const std::vector<Activity> screens = pageScreens(2);
    const std::vector<ToolRole> fragments = {pageFragment("f1", {"obs-1"}), pageFragment("f2", {"obs-2"})};
    const WorkflowReview previous{"Earlier / summary", {}, {{"f1", "Chat only"}}};
    const GroupingInput::Page first = GroupingInput::next(fragments, 0, std::nullopt, screens, "\nCTX", unlimitedPage);
    EXPECT_EQ(first.text.find(GroupingInput::previousReviewHeader), std::string::npos);
    const GroupingInput::Page second = GroupingInput::next(fragments, 1, previous, screens, "\nCTX", unlimitedPage);
    const std::string section
        = std::string(GroupingInput::previousReviewHeader) + AnalysisAPI::jsonText(previous) + "\nCTX";
    EXPECT_TRUE(second.text.ends_with(section));
    EXPECT_NE(section.find("Earlier \\/ summary"), std::string::npos);
}

} // namespace

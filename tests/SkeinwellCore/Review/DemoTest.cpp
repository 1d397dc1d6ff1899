#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "SkeinwellCore/Foundation/Json.hpp"
#include "SkeinwellCore/Foundation/Regex.hpp"
#include "SkeinwellCore/Review/Demo.hpp"

namespace skeinwell {
namespace {

constexpr Date now{800'000'000};

TEST(DemoTest, NineObservationsInThreeCyclesOfMailSheetAndReply)
{
    const std::vector<Activity> entries = Demo::entries(now);
    ASSERT_EQ(entries.size(), 9u);
    struct Expected {
        const char* id;
        double secondsBeforeNow;
        const char* title;
    };
    const std::vector<Expected> expected = {
        {"demo-mail-0", 2700, "Gmail — New project enquiry"},
        {"demo-sheet-0", 2655, "Google Sheets — Enquiry tracker"},
        {"demo-reply-0", 2600, "Gmail — Compose"},
        {"demo-mail-1", 1800, "Gmail — New project enquiry"},
        {"demo-sheet-1", 1755, "Google Sheets — Enquiry tracker"},
        {"demo-reply-1", 1700, "Gmail — Compose"},
        {"demo-mail-2", 900, "Gmail — New project enquiry"},
        {"demo-sheet-2", 855, "Google Sheets — Enquiry tracker"},
        {"demo-reply-2", 800, "Gmail — Compose"},
    };
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Activity& entry = entries[i];
        EXPECT_EQ(entry.id, expected[i].id);
        EXPECT_EQ(now - entry.timestamp, expected[i].secondsBeforeNow) << entry.id;
        EXPECT_EQ(entry.lastSeen, entry.timestamp) << entry.id;
        EXPECT_EQ(entry.title, expected[i].title);
        EXPECT_EQ(entry.app, "Safari");
        EXPECT_EQ(entry.bundleID, "com.apple.Safari");
        EXPECT_EQ(entry.samples, 1);
        EXPECT_FALSE(entry.controls || entry.interactions) << entry.id;
    }
    EXPECT_EQ(entries[0].text,
        "New enquiry: Sample Project 1. Company: Example Studio. Request: website redesign. Please send our "
        "onboarding checklist.");
    EXPECT_EQ(entries[4].text,
        "Enquiry tracker. New row: Sample Project 2, Example Studio, website redesign, New, onboarding pending.");
    EXPECT_EQ(entries[8].text,
        "To: [EMAIL]. Thanks for your enquiry about Sample Project 3. Here is our onboarding checklist and booking "
        "link.");
    EXPECT_EQ(entries[8].textWasTruncated, false);
}

TEST(DemoTest, TheSameTimeGivesTheSameObservations) { EXPECT_EQ(Demo::entries(now), Demo::entries(now)); }

TEST(DemoTest, ExampleSuggestionCitesOnlyTheFirstTwoCycles)
{
    const AnalysisResult result = Demo::result();
    EXPECT_EQ(result.summary, "Example only — this is synthetic activity, not an observation of your work.");
    EXPECT_FALSE(result.diagnostics);
    ASSERT_EQ(result.opportunities.size(), 1u);
    const Opportunity& suggestion = result.opportunities[0];

    std::set<std::string> cited(suggestion.evidenceIDs.begin(), suggestion.evidenceIDs.end());
    for (const ObservedWorkflowStep& step : suggestion.hypothesis->observedSteps)
        cited.insert(step.evidenceIDs.begin(), step.evidenceIDs.end());
    const std::vector<Activity> entries = Demo::entries(now);
    for (const Activity& entry : entries)
        EXPECT_EQ(cited.contains(entry.id), !entry.id.ends_with("-2")) << entry.id;

    EXPECT_EQ(suggestion.summary,
        "You’re copying enquiry details from Gmail into your spreadsheet and writing similar replies.");
    ASSERT_TRUE(suggestion.workflowMap);
    EXPECT_EQ(*suggestion.workflowMap,
        (std::vector<WorkflowMapStep>{
            {{"Gmail"}, "New enquiry arrives"},
            {{"Make"}, "Read details; check for duplicates"},
            {{"Google Sheets"}, "Add the enquiry"},
            {{"Gmail"}, "Draft your welcome reply"},
        }));
    EXPECT_EQ(suggestion.feedback, "unreviewed");
    EXPECT_FALSE(suggestion.episodes || suggestion.needsClarification || suggestion.manualTiming);
}

TEST(DemoTest, EveryReadDrawsANewUpperCaseIdAndNothingElseChanges)
{
    nlohmann::json first = Demo::result().toJson();
    nlohmann::json second = Demo::result().toJson();
    const std::string firstID = first["opportunities"][0]["id"];
    const std::string secondID = second["opportunities"][0]["id"];
    EXPECT_NE(firstID, secondID);
    const Regex uuid("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$");
    EXPECT_TRUE(uuid.firstMatch(firstID).has_value()) << firstID;

    first["opportunities"][0].erase("id");
    second["opportunities"][0].erase("id");
    EXPECT_EQ(first, second);
}

} // namespace
} // namespace skeinwell

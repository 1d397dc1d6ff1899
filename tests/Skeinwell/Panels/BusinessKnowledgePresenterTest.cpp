#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Skeinwell/Panels/BusinessKnowledgePresenter.hpp"

namespace skeinwell {
namespace {

namespace knowledge = BusinessKnowledgePresenter;

TEST(BusinessKnowledgePresenterTest, EightFactsShowWithoutAToggleNineWithOne)
{
    EXPECT_EQ(knowledge::listedFacts(8, false), 8u);
    EXPECT_EQ(knowledge::toggleLabel(8, false), std::nullopt);
    EXPECT_EQ(knowledge::listedFacts(9, false), 8u);
    EXPECT_EQ(knowledge::toggleLabel(9, false), "Show all");
    EXPECT_EQ(knowledge::listedFacts(9, true), 9u);
    EXPECT_EQ(knowledge::toggleLabel(9, true), "Show fewer");
}

TEST(BusinessKnowledgePresenterTest, StatusLineNamesAnswersBeforeConfirmation)
{
    BusinessFact answer;
    answer.kind = BusinessFact::Kind::workflowAnswer;
    answer.workflowID = "task-1";
    EXPECT_EQ(knowledge::statusLine(answer), "Your answer");

    BusinessFact confirmed;
    confirmed.tools = {"Gmail"};
    ASSERT_TRUE(confirmed.isOwnerConfirmed());
    EXPECT_EQ(knowledge::statusLine(confirmed), "Confirmed by you");

    BusinessFact observed;
    observed.source = BusinessFact::Source::observedSchema;
    observed.status = BusinessFact::Status::tentative;
    EXPECT_EQ(knowledge::statusLine(observed), "Seen in your work \u00B7 not confirmed");
}

TEST(BusinessKnowledgePresenterTest, TooltipGivesTheSourceAndTheLocalDay)
{
    BusinessFact fact;
    fact.sourceReference = "Which plan field?";
    fact.lastConfirmedAt = Date::fromUnix(1'765'670'400); // 2025-12-14 00:00 UTC
    struct Case {
        const char* locale;
        const char* zone;
        const char* day;
    };
    const std::vector<Case> cases = {
        {"en_US", "UTC", "Dec 14, 2025"},
        {"de_DE", "Europe/Berlin", "14.12.2025"},
        // Still the evening before in New York.
        {"en_US", "America/New_York", "Dec 13, 2025"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(
            knowledge::factTooltip(fact, c.locale, c.zone), std::string("Source: Which plan field?\nUpdated: ") + c.day)
            << c.locale << " " << c.zone;
}

TEST(BusinessKnowledgePresenterTest, TheLimitCountsPerceivedCharactersAsTyped)
{
    const std::string accented = "e\u0301"; // one character, two code points
    const std::string emoji = "\U0001F469\u200D\U0001F4BB"; // one character, three code points
    struct Case {
        std::string draft;
        bool canSave;
    };
    std::string exactly = std::string(5998, 'a') + accented + emoji;
    const std::vector<Case> cases = {
        {exactly, true},
        {exactly + "a", false},
        {std::string(6000, ' '), true},
        {std::string(6001, ' '), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(knowledge::canSave(c.draft), c.canSave) << c.draft.size();
}

TEST(BusinessKnowledgePresenterTest, OnlyAnEmptyDraftAfterClearClears)
{
    EXPECT_EQ(knowledge::saveAction(true, ""), knowledge::SaveAction::clearMemory);
    EXPECT_EQ(knowledge::saveAction(true, " "), knowledge::SaveAction::saveNotes);
    EXPECT_EQ(knowledge::saveAction(true, "new notes"), knowledge::SaveAction::saveNotes);
    EXPECT_EQ(knowledge::saveAction(false, ""), knowledge::SaveAction::saveNotes);
}

} // namespace
} // namespace skeinwell

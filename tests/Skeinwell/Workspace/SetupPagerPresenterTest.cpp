#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Skeinwell/Workspace/SetupPagerPresenter.hpp"

namespace skeinwell {
namespace {

using Lines = std::vector<std::string>;

TEST(SetupPagerPresenterTest, PageLinesSplitAtEveryLineBreakAndKeepPiecesAsWritten)
{
    const struct {
        const char* name;
        std::string value;
        Lines lines;
    } cases[] = {
        {"one line", "Add Tally", {"Add Tally"}},
        {"an empty and a blank line dropped, leading spaces kept", "First\n\n   \n  Second", {"First", "  Second"}},
        {"CR LF is one break", "First\r\nSecond", {"First", "Second"}},
        {"CR, VT and FF", "A\rB\vC\fD", {"A", "B", "C", "D"}},
        {"next line, line and paragraph separators", "A\u0085B\u2028C\u2029D", {"A", "B", "C", "D"}},
        {"tabs and no-break spaces alone are blank", "A\n\t\u00A0\nB", {"A", "B"}},
        {"nothing but breaks", "\n\r\n\u2028", {}},
        {"empty", "", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SetupPagerPresenter::pageLines(c.value), c.lines) << c.name;
}

TEST(SetupPagerPresenterTest, EmptyRowsShowNothingNotEvenTheFooter)
{
    SetupPagerPresenter pager;
    pager.setFinishTitle("Done");
    pager.setHasFinish(true);
    EXPECT_FALSE(pager.shown());
    EXPECT_FALSE(pager.canGoBack());
    EXPECT_FALSE(pager.forwardEnabled());
    EXPECT_EQ(pager.counter(), "");
    EXPECT_TRUE(pager.lines().empty());
    int finishes = 0;
    QObject::connect(&pager, &SetupPagerPresenter::finished, [&finishes] { ++finishes; });
    pager.forward();
    EXPECT_EQ(finishes, 0);
}

TEST(SetupPagerPresenterTest, BulletsOnlyForTwoLinesOrMore)
{
    SetupPagerPresenter pager;
    pager.setRows({{"One", "Only line\n  \n"}, {"Two", "First\nSecond"}});
    EXPECT_EQ(pager.lines(), Lines{"Only line"});
    EXPECT_FALSE(pager.bullets());
    pager.forward();
    EXPECT_EQ(pager.lines(), (Lines{"First", "Second"}));
    EXPECT_TRUE(pager.bullets());
}

TEST(SetupPagerPresenterTest, PreparedLinesWinWhereTheyExistAndRowValuesServeBeyond)
{
    SetupPagerPresenter pager;
    pager.setRows({{"A", "row value a"}, {"B", "row value b\nsecond"}});
    pager.setInstructionLines({{"prepared a", "  kept as given"}});
    EXPECT_EQ(pager.lines(), (Lines{"prepared a", "  kept as given"}));
    pager.forward();
    EXPECT_EQ(pager.lines(), (Lines{"row value b", "second"}));
}

TEST(SetupPagerPresenterTest, NavigationThroughFivePages)
{
    SetupPagerPresenter pager;
    pager.setRows({{"1", "a"}, {"2", "b"}, {"3", "c"}, {"4", "d"}, {"5", "e"}});
    pager.setFinishTitle("Try it \u2192");
    int finishes = 0;
    QObject::connect(&pager, &SetupPagerPresenter::finished, [&finishes] { ++finishes; });

    EXPECT_FALSE(pager.canGoBack());
    EXPECT_EQ(pager.forwardTitle(), "Continue \u2192");
    pager.back();
    EXPECT_EQ(pager.index(), 0u);
    pager.forward();
    pager.forward();
    EXPECT_EQ(pager.counter(), "Step 3 of 5");
    EXPECT_EQ(pager.heading(), "3");
    EXPECT_TRUE(pager.canGoBack());
    pager.forward();
    pager.forward();
    EXPECT_EQ(pager.forwardTitle(), "Try it \u2192");
    // Without a finish action the last page cannot move on.
    EXPECT_FALSE(pager.forwardEnabled());
    pager.forward();
    EXPECT_EQ(finishes, 0);
    pager.setHasFinish(true);
    pager.forward();
    EXPECT_EQ(finishes, 1);
    EXPECT_EQ(pager.index(), 4u) << "finishing leaves the page to the host";
    pager.back();
    EXPECT_EQ(pager.counter(), "Step 4 of 5");
}

TEST(SetupPagerPresenterTest, OnePagePagerFinishesAtOnce)
{
    SetupPagerPresenter pager;
    pager.setRows({{"Only", "a"}});
    pager.setFinishTitle("Done");
    EXPECT_EQ(pager.forwardTitle(), "Done");
    EXPECT_FALSE(pager.forwardEnabled());
    pager.setHasFinish(true);
    EXPECT_TRUE(pager.forwardEnabled());
    EXPECT_EQ(pager.counter(), "Step 1 of 1");
}

// A host with a page before this one (a guide's later module) lets "Back"
// on the first step lead there, where it would otherwise be a dead end;
// after the first step Back stays inside the pager.
TEST(SetupPagerPresenterTest, BackOnTheFirstStepAsksTheHostForItsPageBefore)
{
    SetupPagerPresenter pager;
    pager.setRows({{"One", "a"}, {"Two", "b"}});
    int backOuts = 0;
    QObject::connect(&pager, &SetupPagerPresenter::backedOut, [&backOuts] { ++backOuts; });
    pager.back();
    EXPECT_FALSE(pager.canGoBack());
    EXPECT_EQ(backOuts, 0);

    pager.setHasBackOut(true);
    EXPECT_TRUE(pager.canGoBack());
    pager.forward();
    pager.back();
    EXPECT_EQ(pager.index(), 0u);
    EXPECT_EQ(backOuts, 0);
    pager.back();
    EXPECT_EQ(pager.index(), 0u);
    EXPECT_EQ(backOuts, 1);
}

TEST(SetupPagerPresenterTest, FewerRowsKeepThePagerOnItsLastRow)
{
    SetupPagerPresenter pager;
    pager.setRows({{"1", "a"}, {"2", "b"}, {"3", "c"}});
    pager.forward();
    pager.forward();
    pager.setRows({{"1", "a"}, {"2", "b"}});
    EXPECT_TRUE(pager.shown());
    EXPECT_EQ(pager.index(), 1u);
    EXPECT_EQ(pager.heading(), "2");
    pager.setRows({});
    EXPECT_FALSE(pager.shown());
    pager.setRows({{"1", "a"}});
    EXPECT_EQ(pager.index(), 0u);
}

TEST(SetupPagerPresenterTest, RowsAndLinesFromTheView)
{
    SetupPagerPresenter pager;
    pager.setProperty("rows", QVariantList{QVariantMap{{"label", "Heading"}, {"value", "x\ny"}}});
    pager.setProperty("instructionLines", QVariantList{QStringList{"\u00E9 one"}});
    EXPECT_EQ(pager.heading(), "Heading");
    EXPECT_EQ(pager.lines(), Lines{"\u00E9 one"});
}

} // namespace
} // namespace skeinwell

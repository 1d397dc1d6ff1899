#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Skeinwell/Panels/ActivityPanelPresenter.hpp"
#include "tests/Support/SuggestionFixtures.hpp"

namespace skeinwell {
namespace {

TEST(ActivityPanelPresenterTest, HeaderGroupsDigitsAsTheLocaleDoes)
{
    EXPECT_EQ(ActivityPanelPresenter::savedLine(1204, "en_US"), "1,204 saved observations");
    EXPECT_EQ(ActivityPanelPresenter::savedLine(1204, "de_DE"), "1.204 saved observations");
    EXPECT_EQ(ActivityPanelPresenter::savedLine(0, "en_US"), "0 saved observations");
    EXPECT_EQ(ActivityPanelPresenter::savedLine(1, "en_US"), "1 saved observation");
    EXPECT_EQ(ActivityPanelPresenter::newestLine("en_US"), "Newest 2,000 \u00B7 up to 7 days");
    EXPECT_EQ(ActivityPanelPresenter::newestLine("de_DE"), "Newest 2.000 \u00B7 up to 7 days");
    // A session without a language setting groups as the texts' English does.
    EXPECT_EQ(ActivityPanelPresenter::newestLine("en_US_POSIX"), "Newest 2,000 \u00B7 up to 7 days");
}

// While observation runs an empty list is only waiting for the first
// screen: it must not ask the owner to start what already runs.
TEST(ActivityPanelPresenterTest, AnEmptyHistorySaysWhatComesNext)
{
    EXPECT_EQ(ActivityPanelPresenter::emptyLine(false), "Your activity will appear here when you start observing.");
    EXPECT_EQ(ActivityPanelPresenter::emptyLine(true).find("start observing"), std::string::npos);
    EXPECT_EQ(ActivityPanelPresenter::emptyLine(true).rfind("Tavrin is observing.", 0), 0U);
}

// Consecutive screens of one window read as a run, each card told apart by
// the first line of text that is new since the screen before it.
TEST(ActivityPanelPresenterTest, AScreenOfTheSameWindowShowsItsFirstNewLine)
{
    const auto screen = [](std::string app, std::string title, std::string text) {
        Activity activity;
        activity.app = std::move(app);
        activity.bundleID = "org.example." + activity.app;
        activity.title = std::move(title);
        activity.text = std::move(text);
        return activity;
    };
    const Activity first = screen("Ledger", "Invoices", "Invoices\nINV-1 paid\nINV-2 open");
    const std::string longLine(140, 'x');
    const struct {
        const char* name;
        Activity next;
        bool continues;
        std::string changed;
    } cases[] = {
        {"a new line below the kept ones", screen("Ledger", "Invoices", "Invoices\nINV-1 paid\nINV-2 open\nINV-3 open"),
            true, "INV-3 open"},
        {"lines compared without their margins", screen("Ledger", "Invoices", "  Invoices \n\nINV-2 paid"), true,
            "INV-2 paid"},
        {"nothing new", screen("Ledger", "Invoices", "INV-2 open\nInvoices"), true, ""},
        {"a long line is cut", screen("Ledger", "Invoices", longLine), true, std::string(99, 'x') + "\u2026"},
        {"another title", screen("Ledger", "Customers", "Customers"), false, "Customers"},
        {"another application", screen("Mail", "Invoices", "Invoices"), false, ""},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ActivityPanelPresenter::continuesRun(first, row.next), row.continues);
        EXPECT_EQ(ActivityPanelPresenter::changedLine(first, row.next), row.changed);
    }
}

TEST(ActivityPanelPresenterTest, ListsTheNewest250WithANoteAboveThat)
{
    struct Case {
        std::size_t count;
        std::size_t first;
        bool note;
    };
    for (const Case& c : std::vector<Case>{{0, 0, false}, {250, 0, false}, {251, 1, true}, {2000, 1750, true}}) {
        EXPECT_EQ(ActivityPanelPresenter::firstListed(c.count), c.first) << c.count;
        EXPECT_EQ(ActivityPanelPresenter::showsLatestNote(c.count), c.note) << c.count;
    }
}

TEST(ActivityPanelPresenterTest, SampleCountTakesThePluralUnlessOne)
{
    EXPECT_EQ(ActivityPanelPresenter::samplesTitle(0), "Read captured text \u00B7 0 screen samples");
    EXPECT_EQ(ActivityPanelPresenter::samplesTitle(1), "Read captured text \u00B7 1 screen sample");
    EXPECT_EQ(ActivityPanelPresenter::samplesTitle(2), "Read captured text \u00B7 2 screen samples");
}

TEST(ActivityPanelPresenterTest, IdeasStillBeingCheckedFollowTheRecordAndItsFailures)
{
    struct Case {
        const char* name;
        std::function<void(TaskMemory::Record&, SavedState&)> prepare;
        bool listed;
    };
    const std::vector<Case> cases = {
        {"a plain accepted idea", [](TaskMemory::Record&, SavedState&) {}, false},
        {"a failure alone",
            [](TaskMemory::Record& record, SavedState& state) {
                state.setupFailures = std::map<std::string, std::string>{{record.id, "No guide"}};
            },
            true},
        {"dismissed with a failure",
            [](TaskMemory::Record& record, SavedState& state) {
                record.current.feedback = "dismissed";
                state.setupFailures = std::map<std::string, std::string>{{record.id, "No guide"}};
            },
            false},
        {"an empty failures map",
            [](TaskMemory::Record&, SavedState& state) { state.setupFailures = std::map<std::string, std::string>{}; },
            false},
        {"a failure of another record",
            [](TaskMemory::Record&, SavedState& state) {
                state.setupFailures = std::map<std::string, std::string>{{"task-other", "No guide"}};
            },
            false},
        {"a one-space blocker counts",
            [](TaskMemory::Record& record, SavedState&) {
                ResearchedSetup guide(Date{0});
                guide.blocker = " ";
                record.current.researchedSetup = guide;
            },
            true},
        {"held for publication",
            [](TaskMemory::Record& record, SavedState&) { record.publicationPending = true; }, true},
        {"a newer version waiting",
            [](TaskMemory::Record& record, SavedState&) {
                record.pending = fixtures::plainSuggestion("task-1", "Newer");
            },
            true},
        {"the waiting version is dismissed",
            [](TaskMemory::Record& record, SavedState&) {
                record.pending = fixtures::plainSuggestion("task-1", "Newer");
                record.pending->feedback = "dismissed";
            },
            false},
        {"asks for clarification",
            [](TaskMemory::Record& record, SavedState&) { record.current.needsClarification = true; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SavedState state;
        TaskMemory::Record record;
        record.id = "task-1";
        record.current = fixtures::plainSuggestion("task-1", "Copy enquiries");
        c.prepare(record, state);
        state.taskMemory = TaskMemory{};
        state.taskMemory->records.push_back(record);
        EXPECT_EQ(ActivityPanelPresenter::deferredWorkflowRecords(state).size(), c.listed ? 1u : 0u);
    }
    EXPECT_TRUE(ActivityPanelPresenter::deferredWorkflowRecords(SavedState{}).empty());
}

} // namespace
} // namespace skeinwell

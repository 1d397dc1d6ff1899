#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include "Skeinwell/Panels/BusinessKnowledgeEditorState.hpp"
#include "tests/Support/AppModelFixtures.hpp"
#include "tests/Support/BusinessFixtures.hpp"

namespace skeinwell {
namespace {

using FactRow = BusinessFactListModel::Row;

std::vector<std::string> factRowIDs(const BusinessFactListModel& model)
{
    std::vector<std::string> ids;
    for (const FactRow& row : model.rows())
        ids.push_back(row.id);
    return ids;
}

FactRow factRow(std::string id, std::string statement = "A rule")
{
    return FactRow{std::move(id), std::move(statement), "Confirmed by you", "Source: here", false};
}

TEST(BusinessFactListModelTest, ListsAreAppliedRowByRowNeverByReset)
{
    BusinessFactListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy inserts(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removals(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy moves(&model, &QAbstractItemModel::rowsMoved);
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);

    struct Step {
        const char* name;
        std::vector<FactRow> rows;
        int inserted;
        int removed;
        int moved;
        int changed;
    };
    const std::vector<Step> steps = {
        {"first list", {factRow("a"), factRow("b"), factRow("c")}, 3, 0, 0, 0},
        {"same list", {factRow("a"), factRow("b"), factRow("c")}, 0, 0, 0, 0},
        {"one confirmed moves to the top", {factRow("c"), factRow("a"), factRow("b")}, 0, 0, 1, 0},
        {"one forgotten, one new, one reworded", {factRow("c"), factRow("d"), factRow("b", "Reworded")}, 1, 1, 0, 1},
        {"all shown collapses", {factRow("c")}, 0, 2, 0, 0},
        {"cleared", {}, 0, 1, 0, 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        for (QSignalSpy* spy : {&inserts, &removals, &moves, &changes})
            spy->clear();
        model.apply(step.rows);
        EXPECT_EQ(model.rows(), step.rows);
        EXPECT_EQ(inserts.size(), step.inserted);
        EXPECT_EQ(removals.size(), step.removed);
        EXPECT_EQ(moves.size(), step.moved);
        EXPECT_EQ(changes.size(), step.changed);
    }
    EXPECT_EQ(resets.size(), 0);
}

// The editor over a real model on an open scope.
class BusinessKnowledgeEditorStateTest : public ::testing::Test {
protected:
    void holdFacts(std::size_t count, std::string notes = "Invoices live in Ledger.")
    {
        std::vector<BusinessFact> facts;
        for (std::size_t index = 0; index < count; ++index)
            facts.push_back(fixtures::ownerRule("rule-" + std::to_string(index), "k" + std::to_string(index),
                "Rule " + std::to_string(index), {"Stripe"}, 1000.0 + static_cast<double>(index)));
        SavedState state = model->state();
        state.businessMemory = fixtures::memoryWithFacts(std::move(facts), std::move(notes));
        model->setState(std::move(state));
    }
    std::string savedNotes() const
    {
        return model->state().businessMemory ? model->state().businessMemory->notes : std::string("(none)");
    }

    fixtures::AppModelPlatform platform;
    std::shared_ptr<LocalStore> store = platform.openStore();
    std::unique_ptr<AppModel> model = platform.model(store);
};

TEST_F(BusinessKnowledgeEditorStateTest, ListsEightFactsUntilAllAreAskedFor)
{
    BusinessKnowledgeEditorState editor(*model, "en_US", "UTC");
    EXPECT_EQ(editor.factCount(), 0);
    EXPECT_EQ(editor.property("toggleLabel").toString(), QString());

    holdFacts(8);
    EXPECT_EQ(editor.facts()->rowCount(), 8);
    EXPECT_EQ(editor.property("toggleLabel").toString(), QString());

    holdFacts(9);
    EXPECT_EQ(editor.factCount(), 9);
    EXPECT_EQ(editor.facts()->rowCount(), 8);
    EXPECT_EQ(editor.property("toggleLabel").toString(), QStringLiteral("Show all"));
    // Newest confirmation first, as the model orders them.
    EXPECT_EQ(factRowIDs(*editor.facts()).front(), "rule-8");

    editor.setShowAllFacts(true);
    EXPECT_EQ(editor.facts()->rowCount(), 9);
    EXPECT_EQ(editor.property("toggleLabel").toString(), QStringLiteral("Show fewer"));

    editor.forget("rule-8");
    EXPECT_EQ(editor.factCount(), 8);
    EXPECT_EQ(factRowIDs(*editor.facts()).front(), "rule-7");
    EXPECT_FALSE(editor.error());
}

TEST_F(BusinessKnowledgeEditorStateTest, ClearSavesOnlyWhenNothingWasTypedSince)
{
    struct Case {
        const char* name;
        bool clear;
        std::string typed;
        std::string notes;
        int facts;
    };
    const std::vector<Case> cases = {
        {"clear then save", true, "", "(none)", 0},
        {"clear, type, save", true, "Orders ship from Leeds.", "Orders ship from Leeds.", 3},
        // Spaces are typed text: saved (and trimmed by the model), the facts
        // stay.
        {"clear, spaces, save", true, "   ", "", 3},
        {"edit and save", false, "Orders ship from York.", "Orders ship from York.", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        holdFacts(3);
        BusinessKnowledgeEditorState editor(*model, "en_US", "UTC");
        editor.openNotes();
        EXPECT_EQ(editor.draft(), "Invoices live in Ledger.");
        ASSERT_TRUE(editor.editing());
        if (c.clear)
            editor.clearNotes();
        EXPECT_EQ(editor.clearMemory(), c.clear);
        if (!c.typed.empty() || !c.clear)
            editor.setDraft(c.typed);
        editor.save();
        EXPECT_FALSE(editor.editing());
        EXPECT_FALSE(editor.error());
        EXPECT_EQ(savedNotes(), c.notes);
        EXPECT_EQ(editor.factCount(), c.facts);
    }
}

TEST_F(BusinessKnowledgeEditorStateTest, CancelKeepsTheSavedNotesAndReopeningShowsThem)
{
    holdFacts(1);
    BusinessKnowledgeEditorState editor(*model, "en_US", "UTC");
    editor.openNotes();
    editor.clearNotes();
    editor.setDraft("Not meant");
    editor.cancel();
    EXPECT_FALSE(editor.editing());
    EXPECT_EQ(savedNotes(), "Invoices live in Ledger.");
    editor.openNotes();
    EXPECT_EQ(editor.draft(), "Invoices live in Ledger.");
    EXPECT_FALSE(editor.clearMemory());
}

// Escape closes an untouched sheet at once; with changes typed or the notes
// cleared it asks, Escape again keeps editing, and only "Discard" throws
// the draft away.
TEST_F(BusinessKnowledgeEditorStateTest, DismissingAnEditedDraftAsksFirst)
{
    holdFacts(0);
    BusinessKnowledgeEditorState editor(*model, "en_US", "UTC");
    editor.openNotes();
    editor.dismiss();
    EXPECT_FALSE(editor.editing()) << "nothing changed: closed without a question";

    const struct {
        const char* name;
        std::function<void()> change;
    } edits[] = {
        {"typed", [&] { editor.setDraft("Invoices live in Ledger and Stripe."); }},
        {"cleared", [&] { editor.clearNotes(); }},
    };
    for (const auto& row : edits) {
        SCOPED_TRACE(row.name);
        editor.openNotes();
        row.change();
        editor.dismiss();
        EXPECT_TRUE(editor.editing());
        EXPECT_TRUE(editor.askingToDiscard());
        editor.keepEditing();
        EXPECT_TRUE(editor.editing());
        EXPECT_FALSE(editor.askingToDiscard());
        // A second Escape answers the question by keeping the draft.
        editor.dismiss();
        editor.dismiss();
        EXPECT_TRUE(editor.editing());
        EXPECT_FALSE(editor.askingToDiscard());
        editor.dismiss();
        editor.discard();
        EXPECT_FALSE(editor.editing());
        EXPECT_FALSE(editor.askingToDiscard());
        EXPECT_EQ(savedNotes(), "Invoices live in Ledger.");
    }
    // Typing the text back as it was is no change.
    editor.openNotes();
    editor.setDraft("x");
    editor.setDraft("Invoices live in Ledger.");
    editor.dismiss();
    EXPECT_FALSE(editor.editing());
}

// A save says what it did once the sheet has gone; opening it again starts
// without the word.
TEST_F(BusinessKnowledgeEditorStateTest, ASaveLeavesAWordUnderTheList)
{
    holdFacts(0);
    BusinessKnowledgeEditorState editor(*model, "en_US", "UTC");
    editor.openNotes();
    editor.setDraft("Orders arrive in Shopify.");
    editor.save();
    EXPECT_FALSE(editor.editing());
    EXPECT_EQ(editor.notice(), "Notes saved.");
    editor.openNotes();
    EXPECT_EQ(editor.notice(), "");
    editor.clearNotes();
    editor.save();
    EXPECT_EQ(editor.notice(), "Business knowledge cleared.");
}

TEST_F(BusinessKnowledgeEditorStateTest, AFailedSaveKeepsTheSheetAndDraftUntilASaveSucceeds)
{
    holdFacts(1);
    BusinessKnowledgeEditorState editor(*model, "en_US", "UTC");
    editor.openNotes();
    editor.setDraft("Orders ship from Leeds.");

    // The scope's folder becomes a file: the save cannot be written.
    const std::filesystem::path folder = store->directory();
    const std::filesystem::path aside = folder.string() + ".aside";
    std::filesystem::rename(folder, aside);
    fixtures::writeTextFile(folder, "not a folder");
    editor.save();
    EXPECT_TRUE(editor.editing());
    ASSERT_TRUE(editor.error());
    EXPECT_FALSE(editor.error()->empty());
    EXPECT_EQ(editor.draft(), "Orders ship from Leeds.");
    EXPECT_EQ(savedNotes(), "Invoices live in Ledger.");

    // Cancelled: the message moves below the list.
    editor.cancel();
    EXPECT_TRUE(editor.error());

    std::filesystem::remove(folder);
    std::filesystem::rename(aside, folder);
    editor.openNotes();
    EXPECT_FALSE(editor.error());
    editor.setDraft("Orders ship from Leeds.");
    editor.save();
    EXPECT_FALSE(editor.editing());
    EXPECT_FALSE(editor.error());
    EXPECT_EQ(savedNotes(), "Orders ship from Leeds.");
}

TEST_F(BusinessKnowledgeEditorStateTest, ConfirmingALearnedFieldListsItAsConfirmed)
{
    SavedState state = model->state();
    state.businessMemory = fixtures::memoryWithFacts({
        fixtures::observedHint("learned", "observed-field-email", "Email field", {"Tally"}, {"obs-1"}),
        fixtures::workflowAnswer("answer", "Which plan field?", "From the form", "task-1"),
    });
    model->setState(std::move(state));
    BusinessKnowledgeEditorState editor(*model, "en_US", "UTC");
    ASSERT_EQ(editor.facts()->rowCount(), 2);
    const auto row = [&](const std::string& id) {
        for (const FactRow& candidate : editor.facts()->rows())
            if (candidate.id == id)
                return candidate;
        return FactRow{};
    };
    EXPECT_EQ(row("answer").status, "Your answer");
    EXPECT_EQ(row("learned").status, "Seen in your work \u00B7 not confirmed");
    EXPECT_TRUE(row("learned").canConfirm);

    // An owner's answer is not changed by "Confirm"; no message either.
    editor.confirm("answer");
    EXPECT_FALSE(editor.error());
    EXPECT_EQ(row("answer").status, "Your answer");

    editor.confirm("learned");
    EXPECT_FALSE(editor.error());
    ASSERT_EQ(editor.facts()->rowCount(), 2);
    const FactRow& first = editor.facts()->rows().front();
    EXPECT_EQ(first.statement, "Email field");
    EXPECT_EQ(first.status, "Confirmed by you");
    EXPECT_FALSE(first.canConfirm);
}

} // namespace
} // namespace skeinwell

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Skeinwell/Panels/ExclusionEditor.hpp"
#include "tests/Support/AppModelFixtures.hpp"
#include "tests/Support/ObservationFixtures.hpp"

namespace skeinwell {
namespace {

// The model over a temporary store, with two queued observations that hold
// a "b" but not "banking".
class ExclusionEditorTest : public ::testing::Test {
protected:
    ExclusionEditorTest()
    {
        SavedState state = model->state();
        for (const char* id : {"bills", "board"}) {
            state.activities.emplace_back(fixtures::storedObservation(
                id, "2026-12-14T09:00:00Z", "Ledger", "org.example.ledger", id, "Bob's bills on the board"));
        }
        state.pendingActivities = state.activities;
        model->setState(std::move(state));
        QObject::connect(model.get(), &AppModel::exclusionsChanged, [this] { ++assignments; });
    }

    std::size_t queued() const
    {
        return model->state().pendingActivities ? model->state().pendingActivities->size() : 0;
    }

    fixtures::AppModelPlatform platform;
    std::unique_ptr<AppModel> model = platform.model(platform.openStore());
    int assignments = 0;
};

TEST_F(ExclusionEditorTest, TypingAssignsNothingUntilEditingEnds)
{
    ExclusionEditor editor(*model);
    const std::string word = "banking";
    for (std::size_t length = 1; length <= word.size(); ++length)
        editor.edit(QString::fromStdString(word.substr(0, length)));
    EXPECT_EQ(assignments, 0);
    EXPECT_EQ(model->exclusions(), "");
    EXPECT_EQ(queued(), 2u);

    editor.finishEditing();
    EXPECT_EQ(assignments, 1);
    EXPECT_EQ(model->exclusions(), "banking");
    EXPECT_EQ(platform.settings.readString(AppModel::exclusionsKey), "banking");
    EXPECT_EQ(queued(), 2u);

    // Leaving again without a change assigns nothing.
    editor.finishEditing();
    EXPECT_EQ(assignments, 1);
}

TEST_F(ExclusionEditorTest, AnUnchangedTextIsNotAssignedAndClosingKeepsWhatWasTyped)
{
    {
        ExclusionEditor editor(*model);
        editor.edit("x");
        editor.edit("");
        editor.finishEditing();
        EXPECT_EQ(assignments, 0);
        editor.edit("WhatsApp");
    }
    EXPECT_EQ(assignments, 1);
    EXPECT_EQ(model->exclusions(), "WhatsApp");
}

TEST_F(ExclusionEditorTest, FollowsTheModelExceptWhileTyping)
{
    ExclusionEditor editor(*model);
    model->setExclusions("Signal");
    EXPECT_EQ(editor.text(), "Signal");
    editor.edit("Signal\nbank");
    model->setExclusions("other");
    EXPECT_EQ(editor.text(), "Signal\nbank");
}

} // namespace
} // namespace skeinwell

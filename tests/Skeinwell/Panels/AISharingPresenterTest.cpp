#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Skeinwell/Panels/AISharingPresenter.hpp"

namespace skeinwell {
namespace {

namespace sharing = AISharingPresenter;

TEST(AISharingPresenterTest, ReviewButtonFollowsTheModel)
{
    struct Case {
        const char* name;
        bool analysing;
        bool demo;
        bool removing;
        std::size_t observations;
        sharing::Button button;
    };
    const std::vector<Case> cases = {
        {"two observations", false, false, false, 2, {"Review observations", true}},
        {"one observation", false, false, false, 1, {"Review observations", false}},
        {"example data", false, true, false, 5, {"Review observations", false}},
        {"removal", false, false, true, 5, {"Review observations", false}},
        {"analysing", true, true, true, 0, {"Cancel review", true}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sharing::reviewButton(c.analysing, c.demo, c.removing, c.observations), c.button) << c.name;
}

TEST(AISharingPresenterTest, OwnKeyRows)
{
    EXPECT_FALSE(sharing::canSaveKey(""));
    EXPECT_FALSE(sharing::canSaveKey(" \n\t "));
    EXPECT_TRUE(sharing::canSaveKey(" sk-test \n"));
    EXPECT_EQ(sharing::keyPlaceholder(true), "Replace saved API key");
    EXPECT_EQ(sharing::keyPlaceholder(false), "Paste your API key");
    EXPECT_EQ(sharing::keyStatus(true), "Key saved in your desktop keyring");
    EXPECT_EQ(sharing::keyStatus(false), "No key saved yet");
}

TEST(AISharingPresenterTest, DetailLinesNameTheDefaultModelOnlyAsWritten)
{
    const SavedState state;
    EXPECT_EQ(sharing::detailLines(false, "gpt-6.1-sol", state, "").size(), 4u);
    // A trailing space is another model: the reasoning line goes.
    EXPECT_EQ(sharing::detailLines(false, "gpt-6.1-sol ", state, "").size(), 3u);
    const std::vector<std::string> failed = sharing::detailLines(true, "other", state, "The relay closed.");
    ASSERT_EQ(failed.size(), 4u);
    EXPECT_EQ(failed.back(), "The relay closed.");
    EXPECT_NE(failed.front().find("its AI service"), std::string::npos);
}

} // namespace
} // namespace skeinwell

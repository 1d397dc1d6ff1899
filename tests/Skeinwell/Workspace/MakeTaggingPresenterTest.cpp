#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Skeinwell/Workspace/MakeTaggingPresenter.hpp"

namespace skeinwell {
namespace {

using Below = MakeTaggingPresenter::Below;

std::vector<std::int64_t> ringedTiles(const MakeTaggingPresenter& view)
{
    std::vector<std::int64_t> ringed;
    for (const MakeTaggingPresenter::Tile& tile : view.tiles())
        if (tile.ringed)
            ringed.push_back(tile.stepID);
    return ringed;
}

TEST(MakeTaggingPresenterTest, WhatShowsForEachOpenPage)
{
    ASSERT_EQ(MakeTaggingGuide::steps().size(), 3u) << "the cases below name the recipe's three steps";
    const struct {
        std::optional<std::int64_t> selected;
        Below below;
        std::vector<std::int64_t> ringed;
        std::string finishTitle;
        std::int64_t finishTarget;
    } cases[] = {
        {std::nullopt, Below::start, {}, "", 0},
        {1, Below::step, {1}, "Next setup step \u2192", 2},
        {3, Below::step, {3}, "Test the workflow \u2192", 4},
        {4, Below::test, {}, "", 0},
        {7, Below::nothing, {}, "", 0},
        {0, Below::nothing, {}, "", 0},
    };
    for (const auto& c : cases) {
        MakeTaggingPresenter view;
        view.setSelected(c.selected);
        const std::string name = c.selected ? std::to_string(*c.selected) : "none";
        EXPECT_EQ(view.below(), c.below) << name;
        EXPECT_EQ(ringedTiles(view), c.ringed) << name;
        EXPECT_EQ(view.finishTitle(), c.finishTitle) << name;
        EXPECT_EQ(view.finishTarget(), c.finishTarget) << name;
    }
}

TEST(MakeTaggingPresenterTest, OpenStepBringsItsSettingsAndHelp)
{
    MakeTaggingPresenter view;
    for (const MakeGuideStep& step : MakeTaggingGuide::steps()) {
        view.setSelected(step.id);
        ASSERT_NE(view.openStep(), nullptr);
        EXPECT_EQ(view.openStep()->settings, step.settings);
        EXPECT_EQ(view.helpRows(), MakeTaggingGuide::help(step.id)) << step.id;
        ASSERT_TRUE(view.helpLink()) << step.id;
        EXPECT_TRUE(view.helpLink()->opens);
        EXPECT_EQ(view.helpLink()->address, step.reference);
    }
    view.setSelected(4);
    EXPECT_TRUE(view.helpRows().empty());
    EXPECT_FALSE(view.helpLink());
}

TEST(MakeTaggingPresenterTest, TileLabels)
{
    const MakeTaggingPresenter view;
    const std::vector<MakeTaggingPresenter::Tile> tiles = view.tiles();
    ASSERT_EQ(tiles.size(), 3u);
    EXPECT_EQ(tiles[0].accessibleName, "Step 1. Tally: Watch New Responses");
    EXPECT_EQ(tiles[2].accessibleName, "Step 3. Mailchimp: Add/Remove Member Tags");
}

TEST(MakeTaggingPresenterTest, OnlyWebAddressesBecomeLinks)
{
    const struct {
        const char* reference;
        std::optional<GuideLink> link;
    } cases[] = {
        {"https://apps.make.com/tally", GuideLink{true, "https://apps.make.com/tally", "apps.make.com"}},
        {"HTTP://apps.make.com/tally", GuideLink{true, "HTTP://apps.make.com/tally", "apps.make.com"}},
        {"file:///etc/passwd", GuideLink{false, "file:///etc/passwd", ""}},
        {"javascript:alert(1)", GuideLink{false, "javascript:alert(1)", ""}},
        {"https://apps make.com", std::nullopt},
        {"  ", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GuideLink::of(c.reference), c.link) << c.reference;
}

TEST(MakeTaggingPresenterTest, TestCardTexts)
{
    EXPECT_EQ(MakeTaggingPresenter::testText(), MakeTaggingGuide::tests().front().value);
    const std::vector<std::string> checks = MakeTaggingPresenter::extraChecks();
    ASSERT_EQ(checks.size(), MakeTaggingGuide::extraChecks().size());
    EXPECT_EQ(checks.front(),
        "Different answers: Try another contact with different answers. Their tags should follow the form values.");
}

TEST(MakeTaggingPresenterTest, ScrollsOnlyToStepsAndOnlyAfterAppearing)
{
    MakeTaggingPresenter view;
    std::vector<int> scrolled;
    QObject::connect(&view, &MakeTaggingPresenter::scrollRequested, [&scrolled](int id) { scrolled.push_back(id); });
    view.setSelected(2);
    view.appear();
    view.setSelected(1);
    view.setSelected(4);
    view.setSelected(std::nullopt);
    view.setSelected(3);
    view.setSelected(3);
    EXPECT_EQ(scrolled, (std::vector<int>{1, 3}));
}

TEST(MakeTaggingPresenterTest, OpenPageFromTheView)
{
    MakeTaggingPresenter view;
    view.setProperty("selected", 2);
    EXPECT_EQ(view.selected(), 2);
    view.setProperty("selected", QVariant());
    EXPECT_EQ(view.selected(), std::nullopt);
}

} // namespace
} // namespace skeinwell

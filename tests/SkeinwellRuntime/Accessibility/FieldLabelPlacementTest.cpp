#include <gtest/gtest.h>

#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "SkeinwellRuntime/Accessibility/FieldLabelPlacement.hpp"

namespace skeinwell {
namespace {

struct PlacementCase {
    std::string name;
    ScreenRect field;
    std::vector<ScreenRect> labels;
    std::optional<std::size_t> expected;
};

// Frames as GTK reports them: a form grid of 34 px rows whose labels line
// up in one column, a caption 6 px over its field, hidden labels at the
// extreme position with a size of one.
TEST(FieldLabelPlacementTest, picksTheLabelWhereAReaderLooksForIt)
{
    const ScreenRect field{909, 475, 204, 34};
    const double hidden = std::numeric_limits<std::int32_t>::min();
    const std::vector<PlacementCase> cases = {
        {"ownRowOfAFormGrid", field, {{815, 435, 69, 34}, {815, 475, 84, 34}, {815, 515, 55, 156}}, 1},
        {"tallLabelBesideATallField", {909, 515, 204, 156}, {{815, 475, 84, 34}, {815, 515, 55, 156}}, 1},
        {"shortLabelAcrossAWideColumnGap", field, {{700, 480, 40, 20}}, 0},
        {"nearestOfTwoOnTheRow", field, {{600, 480, 80, 20}, {820, 480, 80, 20}}, 1},
        {"captionJustAbove", {877, 536, 168, 34}, {{877, 513, 168, 17}}, 0},
        {"leftBeatsAbove", field, {{909, 455, 100, 17}, {815, 475, 84, 34}}, 1},
        {"nearestCaptionOfTwo", field, {{909, 420, 100, 17}, {909, 455, 100, 17}}, 1},
        {"headingFarAbove", field, {{909, 400, 100, 17}}, std::nullopt},
        {"aboveButOverOtherColumns", field, {{600, 455, 100, 17}}, std::nullopt},
        {"rightOfTheField", field, {{1120, 475, 80, 34}}, std::nullopt},
        {"belowTheField", field, {{909, 512, 100, 17}}, std::nullopt},
        {"leftButOnTheRowBelow", field, {{815, 515, 84, 34}}, std::nullopt},
        {"leftButTooFar", field, {{500, 480, 100, 20}}, std::nullopt},
        {"hiddenLabel", field, {{hidden, hidden, 1, 1}}, std::nullopt},
        {"hiddenField", {hidden, hidden, 1, 1}, {{815, 475, 84, 34}}, std::nullopt},
        {"noLabels", field, {}, std::nullopt},
    };
    for (const PlacementCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FieldLabelPlacement::besideLabel(c.field, c.labels), c.expected);
    }
}

} // namespace
} // namespace skeinwell

#include "SkeinwellRuntime/Accessibility/FieldLabelPlacement.hpp"

#include <algorithm>

namespace skeinwell::FieldLabelPlacement {

namespace {

// Edges drawn with a border or a frame overlap by a few pixels.
constexpr double edgeTolerance = 4;
// Labels of a column line up with the longest one, so a short label's end
// can be well away from its field.
constexpr double rowGap = 250;
// A caption sits right over its field; a label further up is a heading or
// belongs to the field above.
constexpr double minimumCaptionGap = 24;

bool isPlaced(const ScreenRect& frame)
{
    // Hidden elements report a size of one or none at an extreme position.
    return frame.isFinite() && frame.width > 1 && frame.height > 1;
}

double right(const ScreenRect& frame) { return frame.x + frame.width; }
double bottom(const ScreenRect& frame) { return frame.y + frame.height; }

// The gap when `label` ends left of `field` on its row, else none.
std::optional<double> gapOnTheLeft(const ScreenRect& field, const ScreenRect& label)
{
    const double gap = field.x - right(label);
    if (gap < -edgeTolerance || gap > rowGap)
        return std::nullopt;
    const double labelMiddle = label.y + label.height / 2;
    const double fieldMiddle = field.y + field.height / 2;
    const bool sameRow = (labelMiddle >= field.y && labelMiddle <= bottom(field))
        || (fieldMiddle >= label.y && fieldMiddle <= bottom(label));
    return sameRow ? std::optional(gap) : std::nullopt;
}

// The gap when `label` ends just above `field` over its columns, else none.
std::optional<double> gapAbove(const ScreenRect& field, const ScreenRect& label)
{
    const double gap = field.y - bottom(label);
    if (gap < -edgeTolerance || gap > std::max(minimumCaptionGap, label.height))
        return std::nullopt;
    const bool overColumns = label.x < right(field) && right(label) > field.x;
    return overColumns ? std::optional(gap) : std::nullopt;
}

std::optional<std::size_t> nearest(const ScreenRect& field, std::span<const ScreenRect> labels,
    std::optional<double> (*gapOf)(const ScreenRect&, const ScreenRect&))
{
    std::optional<std::size_t> best;
    double bestGap = 0;
    for (std::size_t index = 0; index < labels.size(); ++index) {
        if (!isPlaced(labels[index]))
            continue;
        const auto gap = gapOf(field, labels[index]);
        if (gap && (!best || *gap < bestGap)) {
            best = index;
            bestGap = *gap;
        }
    }
    return best;
}

} // namespace

std::optional<std::size_t> besideLabel(const ScreenRect& field, std::span<const ScreenRect> labels)
{
    if (!isPlaced(field))
        return std::nullopt;
    if (auto left = nearest(field, labels, gapOnTheLeft))
        return left;
    return nearest(field, labels, gapAbove);
}

} // namespace skeinwell::FieldLabelPlacement

#pragma once

#include <cstddef>
#include <optional>
#include <span>

#include "SkeinwellCore/Observation/ScreenRect.hpp"

namespace skeinwell::FieldLabelPlacement {

// Many toolkits' forms put a label beside a field without linking the two
// for assistive technology (a grid of "name: [field]" rows, a caption over a
// field). Screen readers then speak the label that sits where a reader of the
// form would look for it, and so does the control reader: of `labels`
// (frames of the labels sharing the field's container, screen pixels), the
// one that ends just left of the field on the same row, the nearest first,
// else the one just above it over the same columns, the nearest first.
// Labels elsewhere (right of, below, far away) name nothing.
std::optional<std::size_t> besideLabel(const ScreenRect& field, std::span<const ScreenRect> labels);

} // namespace skeinwell::FieldLabelPlacement

#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace skeinwell {

// The dashboard's floating panels. The raw value is also the panel's title
// and the model's selected tab that stands for it.
enum class UtilityPanel { activity, settings, diagnostics };

inline constexpr std::array<UtilityPanel, 3> allUtilityPanels{
    UtilityPanel::activity, UtilityPanel::settings, UtilityPanel::diagnostics};

std::string_view rawValue(UtilityPanel panel);
// Exactly one of the three raw values, whole and case-sensitive; none for
// anything else ("Overview" included).
std::optional<UtilityPanel> utilityPanel(std::string_view raw);

} // namespace skeinwell

#include "Skeinwell/Dashboard/UtilityPanel.hpp"

namespace skeinwell {

std::string_view rawValue(UtilityPanel panel)
{
    switch (panel) {
    case UtilityPanel::activity:
        return "Activity";
    case UtilityPanel::settings:
        return "Settings";
    case UtilityPanel::diagnostics:
        return "Diagnostics";
    }
    return {};
}

std::optional<UtilityPanel> utilityPanel(std::string_view raw)
{
    for (const UtilityPanel panel : allUtilityPanels)
        if (rawValue(panel) == raw)
            return panel;
    return std::nullopt;
}

} // namespace skeinwell

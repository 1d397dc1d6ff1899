#include "SkeinwellRuntime/Desktop/Desktop.hpp"

#include <cstdlib>

namespace skeinwell {

namespace {

std::optional<std::string> desktopVariable(const char* name)
{
    const char* value = std::getenv(name);
    if (value == nullptr)
        return std::nullopt;
    return std::string(value);
}

} // namespace

DesktopEnvironment DesktopEnvironment::ofThisProcess()
{
    return {desktopVariable("XDG_SESSION_TYPE"), desktopVariable("WAYLAND_DISPLAY"), desktopVariable("DISPLAY"),
        desktopVariable("XDG_CURRENT_DESKTOP")};
}

bool DesktopEnvironment::isWayland() const
{
    return sessionType == "wayland" || (waylandDisplay && !waylandDisplay->empty());
}

} // namespace skeinwell

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "SkeinwellRuntime/Desktop/DesktopSettings.hpp"

namespace skeinwell {
namespace {

TEST(DesktopSettingsTest, TheSessionsDesktopNamesItsInstalledSettingsProgram)
{
    using Command = std::optional<std::vector<std::string>>;
    const std::set<std::string> installed = {"gnome-control-center", "systemsettings", "xfce4-settings-manager",
        "cinnamon-settings", "mate-control-center"};
    const auto isInstalled = [&](const std::string& program) { return installed.contains(program); };
    const struct {
        const char* currentDesktop;
        Command command;
    } cases[] = {
        {"GNOME", Command{{"gnome-control-center"}}},
        // Most specific first: Ubuntu's session names itself before GNOME.
        {"ubuntu:GNOME", Command{{"gnome-control-center"}}},
        {"KDE", Command{{"systemsettings"}}},
        {"XFCE", Command{{"xfce4-settings-manager"}}},
        {"X-Cinnamon", Command{{"cinnamon-settings"}}},
        {"mate", Command{{"mate-control-center"}}},
        // Known, but its program is not installed; then the next name.
        {"LXQt", std::nullopt},
        {"Budgie:GNOME", Command{{"gnome-control-center"}}},
        {"", std::nullopt},
        {"openbox", std::nullopt},
        {":", std::nullopt},
        {"GNOMEish", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DesktopSettings::command(c.currentDesktop, isInstalled), c.command) << c.currentDesktop;
}

TEST(DesktopSettingsTest, AProgramIsLookedForOnPathByNameOnly)
{
    EXPECT_TRUE(DesktopSettings::isOnPath("sh"));
    EXPECT_FALSE(DesktopSettings::isOnPath("skeinwell-no-such-program"));
    EXPECT_FALSE(DesktopSettings::isOnPath("/bin/sh"));
    EXPECT_FALSE(DesktopSettings::isOnPath(""));
}

} // namespace
} // namespace skeinwell

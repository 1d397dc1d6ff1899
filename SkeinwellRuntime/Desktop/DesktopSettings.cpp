#include "SkeinwellRuntime/Desktop/DesktopSettings.hpp"

#include <array>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#include "SkeinwellCore/Foundation/Text.hpp"

namespace skeinwell {

namespace {

struct SettingsProgram {
    std::string_view desktop; // lower case, as XDG_CURRENT_DESKTOP names it
    std::string_view program;
};

// The desktops whose settings program is known, by the names their
// sessions put in XDG_CURRENT_DESKTOP.
constexpr std::array settingsPrograms{
    SettingsProgram{"gnome", "gnome-control-center"},
    SettingsProgram{"gnome-flashback", "gnome-control-center"},
    SettingsProgram{"unity", "unity-control-center"},
    SettingsProgram{"budgie", "budgie-control-center"},
    SettingsProgram{"kde", "systemsettings"},
    SettingsProgram{"xfce", "xfce4-settings-manager"},
    SettingsProgram{"x-cinnamon", "cinnamon-settings"},
    SettingsProgram{"cinnamon", "cinnamon-settings"},
    SettingsProgram{"mate", "mate-control-center"},
    SettingsProgram{"lxqt", "lxqt-config"},
};

} // namespace

std::optional<std::vector<std::string>> DesktopSettings::command(
    std::string_view currentDesktop, const ProgramCheck& isInstalled)
{
    for (const std::string_view piece : Text::splitAt(currentDesktop, ":")) {
        const std::string name = Text::lowercased(Text::trimmed(piece));
        for (const SettingsProgram& known : settingsPrograms) {
            if (name != known.desktop)
                continue;
            const std::string program(known.program);
            if (isInstalled(program))
                return std::vector<std::string>{program};
        }
    }
    return std::nullopt;
}

bool DesktopSettings::isOnPath(const std::string& program)
{
    const char* path = std::getenv("PATH");
    if (path == nullptr || program.empty() || program.find('/') != std::string::npos)
        return false;
    for (const std::string_view directory : Text::splitAt(path, ":")) {
        const std::filesystem::path candidate = std::filesystem::path(directory) / program;
        std::error_code error;
        if (std::filesystem::is_regular_file(candidate, error) && ::access(candidate.c_str(), X_OK) == 0)
            return true;
    }
    return false;
}

} // namespace skeinwell

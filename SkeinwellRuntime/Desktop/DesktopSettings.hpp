#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace skeinwell {

// The settings program of the running desktop. An X11 session has no
// setting that grants screen access, so the program opens at its start
// page; a desktop we do not know, or whose program is not installed, has
// none, and the view offers nothing to open.
namespace DesktopSettings {

// Whether a program of that name is found on PATH.
using ProgramCheck = std::function<bool(const std::string& program)>;

// The argument vector that opens the settings of the desktop named by
// `currentDesktop` (XDG_CURRENT_DESKTOP: names separated by ":", the most
// specific first, in any letter case); none when no named desktop is known
// or its program is not installed.
std::optional<std::vector<std::string>> command(std::string_view currentDesktop, const ProgramCheck& isInstalled);

// Searches the directories of PATH for an executable file of that name.
bool isOnPath(const std::string& program);

} // namespace DesktopSettings

} // namespace skeinwell

#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace skeinwell {

// Starting other programs. A child is always started from an argument
// vector (never through a shell), with an empty signal mask and the default
// handling of the signals the application blocks for itself, whatever this
// process has blocked.
namespace ProcessSpawn {

// Starts `arguments[0]`, searched on PATH, with the arguments as given, and
// returns its process id; none when it cannot be started (a missing program
// included). The caller reaps it.
std::optional<pid_t> spawn(const std::vector<std::string>& arguments);
// The same with the program at the path `arguments[0]` exactly, never
// searched on PATH.
std::optional<pid_t> spawnProgram(const std::vector<std::string>& arguments);

// The same, and a detached thread waits for the child to end, so it never
// lingers as a zombie; then `ended`, when given, is called on that thread
// with whether the child exited with status 0. Returns whether it started;
// a child that cannot start calls `ended` with false at once.
bool spawnDetached(const std::vector<std::string>& arguments, std::function<void(bool succeeded)> ended = {});

// Opens `folder` in the desktop's file browser through "xdg-open" and calls
// `opened` as spawnDetached() does: false when that program is missing or
// found nothing to open the folder with.
void openFolder(const std::filesystem::path& folder, std::function<void(bool opened)> opened);

} // namespace ProcessSpawn

} // namespace skeinwell

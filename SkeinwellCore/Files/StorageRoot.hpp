#pragma once

#include <filesystem>

namespace skeinwell {

class LocalFiles;

// The folder where the user's data files live: $XDG_DATA_HOME when it is an
// absolute path, else $HOME/.local/share. Either variable may be absent
// (null). Throws a FileError (ENOENT) when neither gives an absolute path.
std::filesystem::path userDataFolder(const char* xdgDataHome, const char* home);

// The storage root: the folder "Skeinwell" in this user's data folder. The
// data folder is created when missing (new folders 0700, existing ones left
// as they are); the root itself is left to whoever opens it.
std::filesystem::path storageRoot(const LocalFiles& files);

} // namespace skeinwell

#include "SkeinwellCore/Files/StorageRoot.hpp"

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "SkeinwellCore/Files/LocalFiles.hpp"

namespace skeinwell {

std::filesystem::path userDataFolder(const char* xdgDataHome, const char* home)
{
    // A relative value is invalid by the XDG rules and is ignored, so the
    // history never depends on the working folder.
    if (xdgDataHome != nullptr && xdgDataHome[0] == '/')
        return std::filesystem::path(xdgDataHome);
    if (home != nullptr && home[0] == '/')
        return std::filesystem::path(home) / ".local" / "share";
    throw FileError(std::make_error_code(std::errc::no_such_file_or_directory), "$XDG_DATA_HOME or $HOME",
        "find the data folder of");
}

std::filesystem::path storageRoot(const LocalFiles& files)
{
    const std::filesystem::path data = userDataFolder(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
    files.createDirectories(data);
    return data / "Skeinwell";
}

} // namespace skeinwell

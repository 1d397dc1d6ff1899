#pragma once

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include <gtest/gtest.h>

#include "SkeinwellCore/Files/LocalFiles.hpp"
#include "SkeinwellCore/Foundation/Date.hpp"
#include "tests/Support/TemporaryFolder.hpp"

namespace skeinwell::fixtures {

inline void writeTextFile(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string readTextFile(const std::filesystem::path& path)
{
    // Through the stream buffer in blocks: a character iterator costs calls
    // per byte in the unoptimised test build, which large states feel.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return std::move(bytes).str();
}

// Sets the modification time of `path` itself (a link is not followed),
// to the nanosecond.
inline void setModificationTime(const std::filesystem::path& path, Date date)
{
    const double unix = date.unixSeconds();
    const auto seconds = static_cast<time_t>(unix);
    const timespec times[2]
        = {{0, UTIME_OMIT}, {seconds, static_cast<long>((unix - static_cast<double>(seconds)) * 1e9)}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

inline mode_t permissionsOf(const std::filesystem::path& path)
{
    struct stat info {};
    EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

inline std::vector<std::string> namesIn(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const DirectoryEntry& entry : LocalFiles().list(folder))
        names.push_back(entry.name);
    return names;
}

// The real calls, with a hook run before selected ones, so a test can act as
// another writer at exactly the moment between two steps of an operation.
class InterposedFileCalls : public PosixFileCalls {
public:
    // Before opening a path (for reading, creating or listing).
    std::function<void(const char* path)> beforeOpen;
    // Before removing a path (file or folder).
    std::function<void(int directory, const char* path)> beforeUnlink;
    // After a folder was listed.
    std::function<void(std::vector<std::string>& names)> afterReadDirectory;
    int readDirectoryCalls = 0;
    int openCalls = 0;

    int openAt(int directory, const char* path, int flags, mode_t mode) override
    {
        ++openCalls;
        if (beforeOpen)
            beforeOpen(path);
        return PosixFileCalls::openAt(directory, path, flags, mode);
    }
    int unlinkAt(int directory, const char* path, int flags) override
    {
        if (beforeUnlink)
            beforeUnlink(directory, path);
        return PosixFileCalls::unlinkAt(directory, path, flags);
    }
    int readDirectory(int fd, std::vector<std::string>& names) override
    {
        ++readDirectoryCalls;
        const int result = PosixFileCalls::readDirectory(fd, names);
        if (result == 0 && afterReadDirectory)
            afterReadDirectory(names);
        return result;
    }
};

} // namespace skeinwell::fixtures

#pragma once

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>

#include "SkeinwellCore/Concurrency/Clock.hpp"
#include "SkeinwellCore/Files/LocalFiles.hpp"
#include "SkeinwellStorage/LocalStore.hpp"
#include "tests/Support/FileFixtures.hpp"

namespace skeinwell::fixtures {

inline constexpr const char* storeServiceURL = "https://api.example.com";

// The real calls, with hooks that run just before an open, a link, a rename
// or an unlink and may fail it: a non-zero errno from the hook is the call's
// failure. `writeBudget` is the room left on the disk: a write beyond it
// puts what fits, then fails with ENOSPC. `failFileSync` fails the sync of
// a regular file (not of a folder) with EIO.
class StoreFileCalls : public PosixFileCalls {
public:
    std::function<int(const char* path)> beforeOpen;
    std::function<int(const char* from, const char* to)> beforeLink;
    std::function<int(const char* from, const char* to)> beforeRename;
    std::function<int(const char* path)> beforeUnlink;
    std::optional<std::size_t> writeBudget;
    bool failFileSync = false;

    // Fails every write of the state with `error`: the whole document's
    // rename and the journal's opening.
    void failStateWrites(int error)
    {
        beforeRename = [error](const char*, const char* to) {
            return std::filesystem::path(to).filename() == LocalStore::stateFileName ? error : 0;
        };
        beforeOpen = [error](const char* path) {
            return std::filesystem::path(path).filename() == LocalStore::journalFileName ? error : 0;
        };
    }

    int openAt(int directory, const char* path, int flags, mode_t mode) override
    {
        if (int error = beforeOpen ? beforeOpen(path) : 0) {
            errno = error;
            return -1;
        }
        return PosixFileCalls::openAt(directory, path, flags, mode);
    }
    int linkAt(int fromDirectory, const char* from, int toDirectory, const char* to, int flags) override
    {
        if (int error = beforeLink ? beforeLink(from, to) : 0) {
            errno = error;
            return -1;
        }
        return PosixFileCalls::linkAt(fromDirectory, from, toDirectory, to, flags);
    }
    int renameAt(int fromDirectory, const char* from, int toDirectory, const char* to, unsigned flags) override
    {
        if (int error = beforeRename ? beforeRename(from, to) : 0) {
            errno = error;
            return -1;
        }
        return PosixFileCalls::renameAt(fromDirectory, from, toDirectory, to, flags);
    }
    int unlinkAt(int directory, const char* path, int flags) override
    {
        if (int error = beforeUnlink ? beforeUnlink(path) : 0) {
            errno = error;
            return -1;
        }
        return PosixFileCalls::unlinkAt(directory, path, flags);
    }
    ssize_t write(int fd, const void* buffer, size_t count) override
    {
        return withinBudget(count, [&](std::size_t allowed) { return PosixFileCalls::write(fd, buffer, allowed); });
    }
    ssize_t positionalWrite(int fd, const void* buffer, size_t count, off_t offset) override
    {
        return withinBudget(
            count, [&](std::size_t allowed) { return PosixFileCalls::positionalWrite(fd, buffer, allowed, offset); });
    }
    int fsync(int fd) override { return failsFileSync(fd) ? -1 : PosixFileCalls::fsync(fd); }
    int dataSync(int fd) override { return failsFileSync(fd) ? -1 : PosixFileCalls::dataSync(fd); }

private:
    // A write cut to what is left of `writeBudget`, and ENOSPC once nothing is.
    template <class Write>
    ssize_t withinBudget(std::size_t count, const Write& write)
    {
        if (!writeBudget)
            return write(count);
        if (*writeBudget == 0) {
            errno = ENOSPC;
            return -1;
        }
        const ssize_t written = write(std::min(count, *writeBudget));
        if (written > 0)
            *writeBudget -= static_cast<std::size_t>(written);
        return written;
    }
    // Sets errno when a regular file's sync is to fail.
    bool failsFileSync(int fd) const
    {
        struct stat info {};
        if (!failFileSync || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
            return false;
        errno = EIO;
        return true;
    }
};

// A storage root in a fresh temporary folder, and the stores opened on it.
class StoreRoot {
public:
    const std::filesystem::path& root() const { return m_root; }
    // The stores' clock, at reviewEpoch and screenshotEpoch until advanced.
    ManualClock& clock() const { return *m_clock; }
    std::filesystem::path scopeOf(const std::optional<std::string>& email) const
    {
        return m_root / "accounts" / LocalStore::identity(storeServiceURL, email);
    }

    std::shared_ptr<LocalStore> open(const std::optional<std::string>& url, const std::optional<std::string>& email,
        FileCalls* calls = nullptr) const
    {
        return LocalStore::open(url, email, m_root, m_clock, calls);
    }
    std::shared_ptr<LocalStore> openAccount(const std::string& email, FileCalls* calls = nullptr) const
    {
        return open(std::string(storeServiceURL), email, calls);
    }

private:
    TemporaryFolder m_folder;
    std::filesystem::path m_root = m_folder.path() / "Skeinwell";
    std::shared_ptr<ManualClock> m_clock = std::make_shared<ManualClock>();
};

// Every entry under a folder with what it holds, a link as its target, to
// prove that a failure changed nothing. A file too large to hold twice in
// memory (a sparse one past a read bound) stands as its size and time.
inline std::map<std::string, std::string> folderTree(const std::filesystem::path& folder)
{
    std::map<std::string, std::string> tree;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        const std::string name = std::filesystem::relative(entry.path(), folder).string();
        if (entry.is_symlink()) {
            tree[name] = "-> " + std::filesystem::read_symlink(entry.path()).string();
        } else if (entry.is_regular_file() && entry.file_size() > 100'000'000) {
            tree[name] = "size " + std::to_string(entry.file_size()) + ", modified "
                + std::to_string(entry.last_write_time().time_since_epoch().count());
        } else if (entry.is_regular_file()) {
            tree[name] = readTextFile(entry.path());
        } else {
            tree[name] = "folder";
        }
    }
    return tree;
}

inline std::string keyText(const LocalStore& store)
{
    return {reinterpret_cast<const char*>(store.redactionScopeKey().data()), store.redactionScopeKey().size()};
}

} // namespace skeinwell::fixtures

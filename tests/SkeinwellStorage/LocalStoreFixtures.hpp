#pragma once

#include <cerrno>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "SkeinwellCore/Concurrency/Clock.hpp"
#include "SkeinwellCore/Files/LocalFiles.hpp"
#include "SkeinwellStorage/LocalStore.hpp"
#include "tests/Support/FileFixtures.hpp"

namespace skeinwell::fixtures {

inline constexpr const char* serviceURL = "https://api.example.com";

// The real calls, with hooks that run just before a link or a rename and
// may fail it: a non-zero errno from the hook is the call's failure.
class StoreFileCalls : public PosixFileCalls {
public:
    std::function<int(const char* from, const char* to)> beforeLink;
    std::function<int(const char* from, const char* to)> beforeRename;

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
};

// A storage root in a fresh temporary folder, and the stores opened on it.
class StoreRoot {
public:
    const std::filesystem::path& root() const { return m_root; }
    std::filesystem::path scopeOf(const std::optional<std::string>& email) const
    {
        return m_root / "accounts" / LocalStore::identity(serviceURL, email);
    }

    std::shared_ptr<LocalStore> open(const std::optional<std::string>& url, const std::optional<std::string>& email,
        FileCalls* calls = nullptr) const
    {
        return LocalStore::open(url, email, m_root, m_clock, calls);
    }
    std::shared_ptr<LocalStore> openAccount(const std::string& email, FileCalls* calls = nullptr) const
    {
        return open(std::string(serviceURL), email, calls);
    }

private:
    TemporaryFolder m_folder;
    std::filesystem::path m_root = m_folder.path() / "Skeinwell";
    std::shared_ptr<const Clock> m_clock = std::make_shared<ManualClock>();
};

inline std::string keyText(const LocalStore& store)
{
    return {reinterpret_cast<const char*>(store.redactionScopeKey().data()), store.redactionScopeKey().size()};
}

} // namespace skeinwell::fixtures

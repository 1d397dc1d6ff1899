#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "SkeinwellCore/Files/LocalFiles.hpp"

namespace skeinwell {

// The folder of one of the analysis stores (the reply cache, the evidence
// ledger): one file per entry, written whole and replaced atomically.
// Maintenance may run beside a writer, so an entry that disappears between
// the listing and its read or removal counts as removed, never as a failure.
class EntryFolder {
public:
    // The largest entry either store reads; a bigger file counts as
    // unreadable.
    static constexpr std::uint64_t maximumEntryBytes = 16 * 1024 * 1024;

    struct Read {
        enum class Outcome { read, vanished, unreadable };
        Outcome outcome = Outcome::vanished;
        std::string bytes;
    };

    // `calls` replaces the system calls (tests); null means the real ones.
    explicit EntryFolder(std::filesystem::path directory, FileCalls* calls = nullptr);

    const std::filesystem::path& directory() const { return m_directory; }
    std::filesystem::path path(std::string_view name) const { return m_directory / name; }
    LocalFiles files() const { return m_calls != nullptr ? LocalFiles(*m_calls) : LocalFiles(); }

    // Creates the folder and its missing parents (0700); an existing folder
    // keeps its permissions.
    void create() const;
    // Replaces one entry atomically (0600).
    void write(std::string_view name, std::string_view bytes) const;
    // The folder's entries with their modification times; none when the
    // folder does not exist. A listing failure is thrown.
    std::vector<DirectoryEntry> list() const;
    // The entries that the stores read back: names ending in ".json".
    std::vector<DirectoryEntry> jsonEntries() const;
    // One entry, at most maximumEntryBytes. Never throws: a link, a folder,
    // an oversized file or a failing read are unreadable.
    Read read(std::string_view name) const;
    // Removes one entry, a folder with its content; never follows a link.
    // An entry already gone is no error.
    void remove(std::string_view name) const;
    // Removes the folder with everything in it, again when an entry
    // appeared while it was being emptied. A missing folder is no error.
    void clear() const;

private:
    void removeWhole(const std::filesystem::path& target) const;

    std::filesystem::path m_directory;
    FileCalls* m_calls;
};

} // namespace skeinwell

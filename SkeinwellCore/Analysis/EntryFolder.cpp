#include "SkeinwellCore/Analysis/EntryFolder.hpp"

#include <system_error>
#include <utility>

namespace skeinwell {

namespace fs = std::filesystem;

EntryFolder::EntryFolder(fs::path directory, FileCalls* calls) : m_directory(std::move(directory)), m_calls(calls) {}

void EntryFolder::create() const { files().createDirectories(m_directory); }

void EntryFolder::write(std::string_view name, std::string_view bytes) const
{
    files().replaceAtomically(path(name), bytes);
}

std::vector<DirectoryEntry> EntryFolder::list() const
{
    try {
        return files().list(m_directory);
    } catch (const FileError& error) {
        if (LocalFiles::isMissing(error))
            return {};
        throw;
    }
}

std::vector<DirectoryEntry> EntryFolder::jsonEntries() const
{
    std::vector<DirectoryEntry> entries = list();
    std::erase_if(entries, [](const DirectoryEntry& entry) { return fs::path(entry.name).extension() != ".json"; });
    return entries;
}

EntryFolder::Read EntryFolder::read(std::string_view name) const
{
    try {
        FileRead read = files().readFile(path(name), maximumEntryBytes);
        switch (read.outcome) {
        case FileRead::Outcome::read: return {Read::Outcome::read, std::move(read.bytes)};
        case FileRead::Outcome::missing: return {Read::Outcome::vanished, {}};
        case FileRead::Outcome::symbolicLink:
        case FileRead::Outcome::notRegular:
        case FileRead::Outcome::tooLarge: break;
        }
    } catch (const FileError& error) {
        if (LocalFiles::isMissing(error))
            return {Read::Outcome::vanished, {}};
    }
    return {Read::Outcome::unreadable, {}};
}

void EntryFolder::remove(std::string_view name) const { removeWhole(path(name)); }

void EntryFolder::clear() const { removeWhole(m_directory); }

void EntryFolder::removeWhole(const fs::path& target) const
{
    // A writer may add or remove an entry inside a folder while it is being
    // emptied; each pass starts again from a fresh listing.
    constexpr int attempts = 8;
    for (int attempt = 1;; ++attempt) {
        try {
            files().removeTree(target);
            return;
        } catch (const FileError& error) {
            if (LocalFiles::isMissing(error) && error.path() == target)
                return;
            const bool raced = LocalFiles::isMissing(error) || error.code() == std::errc::directory_not_empty;
            if (!raced || attempt == attempts)
                throw;
        }
    }
}

} // namespace skeinwell

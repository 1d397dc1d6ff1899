#include "SkeinwellStorage/StoredFile.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <system_error>

#include "SkeinwellCore/Foundation/Errors.hpp"

namespace skeinwell {

namespace {

[[noreturn]] void failStoredFileRead(const std::filesystem::path& path, int code)
{
    throw FileError(std::error_code(code, std::generic_category()), path, "read");
}

// "8-4-4-4-12" lower-case hexadecimal digits, as the file layer names its
// temporary files.
bool isLowerUuidText(std::string_view text)
{
    constexpr std::array<std::size_t, 5> groups = {8, 4, 4, 4, 12};
    for (std::size_t i = 0; i < groups.size(); ++i) {
        if (text.size() < groups[i] || !isLowerHexText(text.substr(0, groups[i])))
            return false;
        text.remove_prefix(groups[i]);
        if (i + 1 < groups.size()) {
            if (text.empty() || text.front() != '-')
                return false;
            text.remove_prefix(1);
        }
    }
    return text.empty();
}

} // namespace

bool isLowerHexText(std::string_view text)
{
    return std::ranges::all_of(text, [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

bool isOrphanedTemporaryOf(std::string_view entry, std::string_view file)
{
    constexpr std::string_view suffix = ".tmp";
    if (entry.size() < file.size() + 2 + suffix.size() || entry.front() != '.' || !entry.ends_with(suffix))
        return false;
    entry.remove_prefix(1);
    entry.remove_suffix(suffix.size());
    return entry.starts_with(file) && entry[file.size()] == '.' && isLowerUuidText(entry.substr(file.size() + 1));
}

void removeOrphanedTemporaries(
    const LocalFiles& files, const std::filesystem::path& folder, const std::function<bool(std::string_view)>& isOrphan)
{
    try {
        for (const DirectoryEntry& entry : files.list(folder)) {
            if (entry.kind != FileKind::regular || !isOrphan(entry.name))
                continue;
            try {
                files.remove(folder / entry.name);
            } catch (const FileError&) {
            }
        }
    } catch (const FileError&) {
    }
}

namespace {

// Nothing for a missing file; a FileError for a file that is there but
// cannot be a stored file.
bool isReadOrMissing(FileRead::Outcome outcome, const std::filesystem::path& path)
{
    switch (outcome) {
    case FileRead::Outcome::missing:
        return false;
    case FileRead::Outcome::symbolicLink:
        failStoredFileRead(path, ELOOP);
    case FileRead::Outcome::notRegular:
        failStoredFileRead(path, EINVAL);
    case FileRead::Outcome::tooLarge:
        failStoredFileRead(path, EFBIG);
    case FileRead::Outcome::read:
        break;
    }
    return true;
}

} // namespace

std::optional<std::string> readStoredFile(
    const LocalFiles& files, const std::filesystem::path& path, std::uint64_t maxBytes)
{
    FileRead read = files.readFile(path, maxBytes);
    if (!isReadOrMissing(read.outcome, path))
        return std::nullopt;
    return std::move(read.bytes);
}

std::optional<PaddedText> readStoredText(
    const LocalFiles& files, const std::filesystem::path& path, std::uint64_t maxBytes)
{
    FileTextRead read = files.readText(path, maxBytes);
    if (!isReadOrMissing(read.outcome, path))
        return std::nullopt;
    return std::move(read.text);
}

bool replaceUnlessHolding(const LocalFiles& files, const std::filesystem::path& path, std::string_view bytes)
{
    const FileStatus status = files.status(path);
    if (status.kind == FileKind::regular && status.size == bytes.size()) {
        const FileRead held = files.readFile(path, bytes.size());
        if (held.outcome == FileRead::Outcome::read && held.bytes == bytes)
            return false;
    }
    files.replaceAtomically(path, bytes);
    return true;
}

AnalysisError storedFileFailure(std::string_view summary, std::string_view name)
{
    return AnalysisError(std::string(summary) + " (in " + std::string(name) + ")");
}

DecodingError namingStoredFile(const DecodingError& error, const std::filesystem::path& file)
{
    return DecodingError(error.keyPath(), error.reason() + " (in " + file.filename().string() + ")");
}

} // namespace skeinwell

#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "SkeinwellCore/Files/LocalFiles.hpp"
#include "SkeinwellCore/Foundation/Errors.hpp"

namespace skeinwell {

// The bytes of a stored regular file of at most `maxBytes`, or none when
// nothing is at the path. A link (never followed: ELOOP), another kind of
// entry (EINVAL) or a larger file (EFBIG) is a FileError naming the file,
// like a file that cannot be read.
std::optional<std::string> readStoredFile(
    const LocalFiles& files, const std::filesystem::path& path, std::uint64_t maxBytes);
// The same, for a parser that reads the text in place (LocalFiles::readText).
std::optional<PaddedText> readStoredText(
    const LocalFiles& files, const std::filesystem::path& path, std::uint64_t maxBytes);

// Replaces the regular file at `path` with `bytes` atomically, unless it
// holds exactly those bytes already: a write that changes nothing would
// only fail on a full disk. Returns whether it wrote.
bool replaceUnlessHolding(const LocalFiles& files, const std::filesystem::path& path, std::string_view bytes);

// Only lower-case hexadecimal digits.
bool isLowerHexText(std::string_view text);
// "." + the file's name + "." + a lower-case UUID + ".tmp": what a write of
// `file` by the file layer left behind when it stopped before its rename or
// link.
bool isOrphanedTemporaryOf(std::string_view entry, std::string_view file);
// Removes the regular files of `folder` that `isOrphan` names. Best effort:
// a failure to list or remove is tried again at the next sweep.
void removeOrphanedTemporaries(
    const LocalFiles& files, const std::filesystem::path& folder, const std::function<bool(std::string_view)>& isOrphan);

// The decoding error of a stored file with the file's name appended, so that
// a user can tell which file to restore: "[0].data: is not Base64 text (in
// attached-images.json)". The key path and the reason's own text stay.
DecodingError namingStoredFile(const DecodingError& error, const std::filesystem::path& file);

// A failure's summary naming the stored file or folder it is about, as
// the decoding errors name theirs: "… have not been replaced. (in
// saved-workflows.json)". `name` is relative to the scope folder.
AnalysisError storedFileFailure(std::string_view summary, std::string_view name);

// Runs `decode`, the reading of the stored `file`, naming the file in any
// decoding error it throws; every other error passes through unchanged.
template <class Decode>
auto decodingStoredFile(const std::filesystem::path& file, Decode&& decode) -> decltype(decode())
{
    try {
        return decode();
    } catch (const DecodingError& error) {
        throw namingStoredFile(error, file);
    }
}

} // namespace skeinwell

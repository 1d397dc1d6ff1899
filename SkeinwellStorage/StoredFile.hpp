#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "SkeinwellCore/Files/LocalFiles.hpp"

namespace skeinwell {

// The bytes of a stored regular file of at most `maxBytes`, or none when
// nothing is at the path. A link (never followed: ELOOP), another kind of
// entry (EINVAL) or a larger file (EFBIG) is a FileError naming the file,
// like a file that cannot be read.
std::optional<std::string> readStoredFile(
    const LocalFiles& files, const std::filesystem::path& path, std::uint64_t maxBytes);

} // namespace skeinwell

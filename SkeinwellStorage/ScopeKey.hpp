#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string_view>

namespace skeinwell {

class LocalFiles;

inline constexpr std::string_view unreadableScopeKeyMessage
    = "The local privacy key could not be read. Saved work has not been replaced.";

// The scope's privacy key in `keyFile`: read when the file exists, else 32
// fresh random bytes created there whole or not at all. A key of any other
// length throws AnalysisError with unreadableScopeKeyMessage, naming the
// file (storedFileFailure), and stays as
// it is; a link, anything but a regular file, or a file that appears while
// the key is being created throws FileError. The key file is never
// repaired or replaced.
std::array<std::uint8_t, 32> obtainScopeKey(const LocalFiles& files, const std::filesystem::path& keyFile);

} // namespace skeinwell

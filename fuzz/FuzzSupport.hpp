#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "SkeinwellCore/Foundation/Errors.hpp"
#include "SkeinwellCore/Foundation/Json.hpp"

// What every fuzz target shares. A target defines LLVMFuzzerTestOneInput
// and states what must hold with `require`; a broken promise aborts, which
// libFuzzer records as a finding and the replay run as a failed test.
// Exceptions other than the ones a reader documents are left to escape, so
// they are findings too.
namespace skeinwell::fuzzing {

inline std::string_view textOf(const std::uint8_t* data, std::size_t size)
{
    return {reinterpret_cast<const char*>(data), size};
}

inline void require(bool holds, const char* promise)
{
    if (holds)
        return;
    std::fprintf(stderr, "broken promise: %s\n", promise);
    std::abort();
}

// A private folder for targets that read files, made on first use and
// removed when the process ends.
inline const std::filesystem::path& scratchFolder()
{
    static const std::filesystem::path folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "skeinwell-fuzz-XXXXXX").string();
        require(mkdtemp(pattern.data()) != nullptr, "a temporary folder can be made");
        return std::filesystem::path(pattern);
    }();
    // Registered after the path exists, so it runs before the path is gone.
    static const bool removedAtExit = std::atexit([] { std::filesystem::remove_all(scratchFolder()); }) == 0;
    (void)removedAtExit;
    return folder;
}

// Reads `text` as JSON through `read` (a JsonReader to a record with
// toJson()); a DecodingError is an accepted refusal. Whatever decodes must
// encode, and encode(decode(encode(x))) == encode(x), since stored copies are
// checked against a re-encoded payload.
template <class Read>
void requireStableEncoding(std::string_view text, Read&& read)
{
    const JsonWriter writer;
    std::string once;
    try {
        const nlohmann::json parsed = JsonReader::parse(text);
        once = writer.write(read(JsonReader(parsed)).toJson());
    } catch (const DecodingError&) {
        return;
    }
    const nlohmann::json reparsed = JsonReader::parse(once);
    const std::string twice = writer.write(read(JsonReader(reparsed)).toJson());
    require(twice == once, "encode(decode(encode(x))) == encode(x)");
}

} // namespace skeinwell::fuzzing

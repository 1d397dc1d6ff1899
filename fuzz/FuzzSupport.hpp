#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "SkeinwellCore/Foundation/Errors.hpp"
#include "SkeinwellCore/Foundation/Json.hpp"
#include "SkeinwellCore/Observation/Activity.hpp"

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

// The bytes of a file the target wrote or read, to check that they did not
// change.
inline std::string fileText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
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

// A small review window: `count` observations "obs-1", "obs-2", … of one
// shop order, twenty seconds apart, for targets that check answers against
// what was observed.
inline std::vector<Activity> reviewWindow(int count)
{
    std::vector<Activity> entries;
    for (int i = 1; i <= count; ++i) {
        Activity entry;
        entry.id = "obs-" + std::to_string(i);
        entry.timestamp = Date{800'000'000.0 + i * 20};
        entry.lastSeen = entry.timestamp + 10;
        entry.app = "Firefox";
        entry.bundleID = "org.mozilla.firefox";
        entry.title = "Order 1042 - Shop admin";
        entry.text = "Order 1042 Tag VIP, seen as " + entry.id;
        entries.push_back(entry);
    }
    return entries;
}

} // namespace skeinwell::fuzzing

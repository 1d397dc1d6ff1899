#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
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

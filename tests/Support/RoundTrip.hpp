#pragma once

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "SkeinwellCore/Foundation/Errors.hpp"
#include "SkeinwellCore/Foundation/Json.hpp"

namespace skeinwell::fixtures {

// encode(decode(encode(x))) == encode(x): what every stored record must
// satisfy, since saved copies are checked against a re-encoded payload.
// T provides `toJson() const`; `read` turns a JsonReader back into a T, for
// readers that need more than the JSON (a tolerant reader's `now`).
template <class T, class Read>
void expectRoundTripReading(const T& value, Read&& read, JsonWriter writer = JsonWriter())
{
    const std::string once = writer.write(value.toJson());
    const nlohmann::json parsed = JsonReader::parse(once);
    const T decoded = read(JsonReader(parsed));
    EXPECT_EQ(writer.write(decoded.toJson()), once);
}

// The same for T with `static T fromJson(const JsonReader&)`.
template <class T>
void expectRoundTrip(const T& value, JsonWriter writer = JsonWriter())
{
    expectRoundTripReading(value, [](const JsonReader& reader) { return T::fromJson(reader); }, writer);
}

// Reading the JSON `text` through `read` must fail with a DecodingError that
// names `keyPath`, so a test sees which key the reader refused.
template <class Read>
void expectDecodingFailure(Read&& read, std::string_view text, std::string_view keyPath)
{
    try {
        const nlohmann::json parsed = JsonReader::parse(text);
        read(JsonReader(parsed));
        ADD_FAILURE() << "read without error: " << text;
    } catch (const DecodingError& error) {
        EXPECT_EQ(error.keyPath(), keyPath) << text;
    }
}

} // namespace skeinwell::fixtures

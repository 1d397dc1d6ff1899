#pragma once

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "SkeinwellCore/Json.hpp"

namespace skeinwell::testing {

// encode(decode(encode(x))) == encode(x): what every stored record must
// satisfy, since saved copies are checked against a re-encoded payload.
// T provides `toJson() const` and `static T fromJson(const JsonReader&)`.
template <class T>
void expectRoundTrip(const T& value, JsonWriter writer = JsonWriter())
{
    const std::string once = writer.write(value.toJson());
    const nlohmann::json parsed = JsonReader::parse(once);
    const T decoded = T::fromJson(JsonReader(parsed));
    EXPECT_EQ(writer.write(decoded.toJson()), once);
}

} // namespace skeinwell::testing

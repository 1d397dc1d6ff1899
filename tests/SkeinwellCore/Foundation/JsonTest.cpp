#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "SkeinwellCore/Foundation/Errors.hpp"
#include "SkeinwellCore/Foundation/Json.hpp"
#include "SkeinwellCore/Foundation/JsonStream.hpp"

namespace skeinwell {
namespace {

TEST(JsonTest, NumberFormatIsFixedForever)
{
    const std::pair<nlohmann::json, std::string> cases[] = {
        {795000000.0, "795000000.0"},
        {0.1, "0.1"},
        {1e-7, "0.0000001"},
        {-0.5, "-0.5"},
        {static_cast<double>(0.8f), "0.800000011920929"},
        {42, "42"},
        {-7, "-7"},
        {std::uint64_t{18446744073709551615u}, "18446744073709551615"},
        {3.0, "3.0"},
        {1e21, "1000000000000000000000.0"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(JsonWriter().write(value), text);
    EXPECT_THROW(JsonWriter().write(nlohmann::json(std::nan(""))), std::domain_error);
}

TEST(JsonTest, CanonicalFormSortsKeysAtEveryLevelAndEscapesSlashes)
{
    nlohmann::json nested = {
        {"zeta", {{"b/c", "x/y"}, {"a", {1, 2.5, "\xC3\xA9"}}}},
        {"Alpha", true},
        {"alpha", nullptr},
        {"ctl", "line\nbreak\ttab\x01\"q\"\\"},
    };
    EXPECT_EQ(JsonWriter::canonical().write(nested),
        R"({"Alpha":true,"alpha":null,"ctl":"line\nbreak\ttab\u0001\"q\"\\","zeta":{"a":[1,2.5,"é"],"b\/c":"x\/y"}})");
    EXPECT_EQ(JsonWriter({.keyOrder = JsonWriter::KeyOrder::sorted, .escapeSlash = false})
                  .write(nlohmann::json{{"u", "a/b"}}),
        R"({"u":"a/b"})");
}

TEST(JsonTest, DeclarationOrderKeepsInsertionOrder)
{
    nlohmann::ordered_json ordered;
    ordered["version"] = 1;
    ordered["b"] = 2;
    ordered["a"] = {{"y", 1}, {"x", 2}};
    EXPECT_EQ(JsonWriter({.keyOrder = JsonWriter::KeyOrder::declaration}).write(ordered),
        R"({"version":1,"b":2,"a":{"y":1,"x":2}})");
    EXPECT_EQ(JsonWriter().write(ordered), R"({"a":{"x":2,"y":1},"b":2,"version":1})");
}

TEST(JsonTest, InvalidUtf8IsRepairedOnWrite)
{
    EXPECT_EQ(JsonWriter().write(nlohmann::json("a\xFF")), "\"a\xEF\xBF\xBD\"");
}

// The two ways a reader reads a document, while both exist: a parsed tree
// and a streamed document. Both must give the same values, messages and key
// paths.
struct ReadingPath {
    const char* name;
    void (*read)(std::string_view text, const std::function<void(const JsonReader&)>& read);
};

const ReadingPath readingPaths[] = {
    {"tree",
        [](std::string_view text, const std::function<void(const JsonReader&)>& read) {
            const nlohmann::json parsed = JsonReader::parse(text);
            read(JsonReader(parsed));
        }},
    {"streamed",
        [](std::string_view text, const std::function<void(const JsonReader&)>& read) {
            JsonStream(std::string(text)).readObject(read);
        }},
};

struct ReadCase {
    const char* json;
    std::function<void(const JsonReader&)> read;
    const char* failingPath; // nullptr when reading succeeds
};

TEST(JsonTest, StrictReadingChecksPresenceAndType)
{
    const ReadCase cases[] = {
        {R"({"n":1.5})", [](const JsonReader& r) { r.integer("n"); }, "n"},
        {R"({"n":2.0})", [](const JsonReader& r) { EXPECT_EQ(r.integer("n"), 2); }, nullptr},
        {R"({"n":"2"})", [](const JsonReader& r) { r.integer("n"); }, "n"},
        {R"({"b":"true"})", [](const JsonReader& r) { r.boolean("b"); }, "b"},
        {R"({"b":1})", [](const JsonReader& r) { r.boolean("b"); }, "b"},
        {R"({"d":7})", [](const JsonReader& r) { EXPECT_EQ(r.number("d"), 7.0); }, nullptr},
        {R"({"t":12})", [](const JsonReader& r) { EXPECT_EQ(r.date("t").seconds, 12.0); }, nullptr},
        {R"({})", [](const JsonReader& r) { r.string("s"); }, "s"},
        {R"({"s":null})", [](const JsonReader& r) { r.string("s"); }, "s"},
        {R"({"s":null})", [](const JsonReader& r) { EXPECT_FALSE(r.optionalString("s")); }, nullptr},
        {R"({"s":5})", [](const JsonReader& r) { r.optionalString("s"); }, "s"},
        {R"({"o":{"list":["a",3]}})", [](const JsonReader& r) { r.object("o").strings("list"); }, "o.list[1]"},
        {R"({"items":[{"v":1},{"v":"x"}]})",
            [](const JsonReader& r) { r.objects("items", [](const JsonReader& e) { return e.integer("v"); }); },
            "items[1].v"},
        {R"({"a":1,"extra":2})", [](const JsonReader& r) { r.requireOnlyKeys({"a"}); }, "extra"},
        {R"({"a":1,"unknown":2})", [](const JsonReader& r) { EXPECT_EQ(r.integer("a"), 1); }, nullptr},
        // Numbers at the edges of what each kind holds.
        {R"({"n":9223372036854775807})", [](const JsonReader& r) { EXPECT_EQ(r.integer("n"), INT64_MAX); }, nullptr},
        {R"({"n":9223372036854775808})", [](const JsonReader& r) { r.integer("n"); }, "n"},
        {R"({"n":-9223372036854775808})", [](const JsonReader& r) { EXPECT_EQ(r.integer("n"), INT64_MIN); }, nullptr},
        {R"({"n":1e300})", [](const JsonReader& r) { r.integer("n"); }, "n"},
        {R"({"d":18446744073709551615})", [](const JsonReader& r) { EXPECT_EQ(r.number("d"), 18446744073709551615.0); },
            nullptr},
        {R"({"f":1e39})", [](const JsonReader& r) { r.optionalFloat("f"); }, "f"},
        {R"({"t":1e300})", [](const JsonReader& r) { r.date("t"); }, "t"},
        {R"({"s":"\u00e9\/\n"})", [](const JsonReader& r) { EXPECT_EQ(r.string("s"), "\xC3\xA9/\n"); }, nullptr},
        {R"({"a":[{"b":{"c":[true,null]}}]})",
            [](const JsonReader& r) { r.objects("a", [](const JsonReader& e) { return e.object("b").strings("c"); }); },
            "a[0].b.c[0]"},
    };
    for (const ReadingPath& path : readingPaths) {
        for (const ReadCase& c : cases) {
            if (!c.failingPath) {
                EXPECT_NO_THROW(path.read(c.json, c.read)) << path.name << ": " << c.json;
                continue;
            }
            try {
                path.read(c.json, c.read);
                ADD_FAILURE() << path.name << ": expected a failure for " << c.json;
            } catch (const DecodingError& error) {
                EXPECT_EQ(error.keyPath(), c.failingPath) << path.name << ": " << c.json;
            }
        }
    }
}

// Each failure's whole message, compared across the two ways of reading.
TEST(JsonTest, BothWaysOfReadingGiveTheSameMessages)
{
    const ReadCase cases[] = {
        {R"({"n":1.5})", [](const JsonReader& r) { r.integer("n"); }, "n"},
        {R"({"n":"2"})", [](const JsonReader& r) { r.integer("n"); }, "n"},
        {R"({"n":[]})", [](const JsonReader& r) { r.number("n"); }, "n"},
        {R"({"n":{}})", [](const JsonReader& r) { r.boolean("n"); }, "n"},
        {R"({"n":true})", [](const JsonReader& r) { r.string("n"); }, "n"},
        {R"({"n":18446744073709551615})", [](const JsonReader& r) { r.integer("n"); }, "n"},
        {R"({"n":-1})", [](const JsonReader& r) { r.object("n"); }, "n"},
        {R"({"n":0.5})", [](const JsonReader& r) { r.strings("n"); }, "n"},
        {R"({"n":"x"})", [](const JsonReader& r) { r.objects("n", [](const JsonReader&) { return 0; }); }, "n"},
        {R"({"n":["x"]})", [](const JsonReader& r) { r.objects("n", [](const JsonReader&) { return 0; }); }, "n[0]"},
        {R"({})", [](const JsonReader& r) { r.date("n"); }, "n"},
        {R"({"n":-1e300})", [](const JsonReader& r) { r.date("n"); }, "n"},
        {R"({"n":1e39})", [](const JsonReader& r) { r.optionalFloat("n"); }, "n"},
        {R"({"n":1,"m":2})", [](const JsonReader& r) { r.requireOnlyKeys({"n"}); }, "m"},
    };
    for (const ReadCase& c : cases) {
        std::vector<std::string> messages;
        for (const ReadingPath& path : readingPaths) {
            try {
                path.read(c.json, c.read);
                ADD_FAILURE() << path.name << ": expected a failure for " << c.json;
            } catch (const DecodingError& error) {
                messages.push_back(error.what());
            }
        }
        ASSERT_EQ(messages.size(), 2u) << c.json;
        EXPECT_EQ(messages[0], messages[1]) << c.json;
    }
}

// A tree keeps the last of two equal keys, where a stream reads the first:
// the tree refuses them too, at any depth and in any order, naming the key
// path, so no reading path differs from another.
TEST(JsonTest, ParseRefusesAKeyGivenTwiceNamingItsPath)
{
    const std::vector<std::pair<const char*, const char*>> cases = {
        {R"({"a":1,"a":2})", "a"},
        {R"({"b":1,"a":2,"b":3})", "b"},
        {R"({"activities":[{"id":"x"}],"z":1,"activities":[]})", "activities"},
        {R"({"list":[{"id":"x"},{"app":"y","id":"x","app":"z"}]})", "list[1].app"},
        {R"({"t":{"records":[[],[{"k":{"a":1,"a":1}}]]}})", "t.records[1][0].k.a"},
        {R"({"z":{"q":1},"y":{"c":1,"b":2,"c":3}})", "y.c"},
    };
    for (const auto& [text, path] : cases) {
        try {
            JsonReader::parse(text);
            ADD_FAILURE() << text;
        } catch (const DecodingError& error) {
            EXPECT_EQ(error.keyPath(), path) << text;
            EXPECT_EQ(error.reason(), "the key appears twice") << text;
        }
    }
    // Equal keys in different objects are no repeat.
    EXPECT_EQ(JsonReader::parse(R"({"a":{"a":1},"b":[{"a":1},{"a":2}]})").at("b").size(), 2U);
}

// Where a tree keeps the last of two equal keys, a streamed reader would
// find the first: it refuses the object instead, and its caller reads the
// document as a tree.
TEST(JsonTest, StreamedReaderRefusesAKeyGivenTwice)
{
    const auto read = [](const JsonReader& r) { r.integer("a"); };
    for (const char* text : {R"({"a":1,"b":2,"a":3})", R"({"b":{"c":1,"c":1},"a":1})"}) {
        try {
            JsonStream(text).readObject([&](const JsonReader& r) {
                read(r);
                if (r.has("b"))
                    r.object("b");
            });
            ADD_FAILURE() << text;
        } catch (const DecodingError& error) {
            EXPECT_EQ(error.reason(), "the key appears twice") << text;
        }
    }
    EXPECT_THROW(JsonStream(R"({"a":)").readObject(read), JsonStream::Unreadable);
}

// The top level is walked by hand: it must find each value's text whatever
// the strings hold (quotes after runs of backslashes, brackets), and refuse
// what lies between the values unless it is JSON.
TEST(JsonTest, StreamFindsEachMemberAndElementText)
{
    const std::string text = " { \"a\" : [ {\"s\":\"q\\\\\\\"}]\\\\\\\\\",\"n\":[1,{\"x\":\"]\"}]} ,{}\t] ,\"b\":\"}\\\"{\","
                             "\"c\":-1.5e3 ,\"d\":null,\"e\":{\"k\":[\"[\",2]},\"f\":[1,{}],\"g\":[]\n}\n";
    std::vector<std::pair<std::string, std::string>> members;
    JsonStream stream(text);
    stream.forEachMember([&](JsonStream::Member& member) {
        members.emplace_back(member.key(), std::string(member.json()));
        EXPECT_EQ(member.isNull(), member.key() == "d") << member.key();
        EXPECT_EQ(member.isArray(), member.key() == "a" || member.key() == "f" || member.key() == "g") << member.key();
        if (member.key() == "a") {
            const std::vector<std::string_view> elements = member.objectTexts();
            ASSERT_EQ(elements.size(), 2u);
            EXPECT_EQ(elements[0], R"({"s":"q\\\"}]\\\\","n":[1,{"x":"]"}]})");
            EXPECT_EQ(elements[1], "{}");
        }
        if (member.key() == "f") {
            EXPECT_THROW(member.objectTexts(), JsonStream::Unreadable);
        }
        if (member.key() == "g") {
            EXPECT_TRUE(member.objectTexts().empty());
        }
    });
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"a", R"([ {"s":"q\\\"}]\\\\","n":[1,{"x":"]"}]} ,{})" "\t]"},
        {"b", R"("}\"{")"},
        {"c", "-1.5e3"},
        {"d", "null"},
        {"e", R"({"k":["[",2]})"},
        {"f", "[1,{}]"},
        {"g", "[]"},
    };
    EXPECT_EQ(members, expected);

    for (const char* refused : {R"({"a":1 "b":2})", R"({"a":[{}{}]})", R"({"a":[{},]})", R"({"a":[,{}]})",
             R"({"a":1,})", R"({"a":1} x)", R"({"a":1}})", R"({"a\u0062":1})", R"({"a":1,"a":2})",
             "{\"\xC3\xA9\":1}", "[1]", R"({"a":"x})", R"({"a":[{"b":1}})", R"({"a":nulll})", R"({"a":})", ""}) {
        EXPECT_THROW(JsonStream(refused).forEachMember([](JsonStream::Member& member) { member.isNull(); }),
            JsonStream::Unreadable)
            << refused;
    }
}

TEST(JsonTest, ParseRefusesInvalidTextAndNonObjects)
{
    EXPECT_THROW(JsonReader::parse("{\"a\":"), DecodingError);
    const nlohmann::json array = JsonReader::parse("[1]");
    EXPECT_THROW(JsonReader{array}, DecodingError);
    EXPECT_THROW(JsonStream("[1]").readObject([](const JsonReader&) {}), DecodingError);
}

struct Tagged {
    std::string name;
    nlohmann::json toJson() const { return {{"name", name}}; }
};

TEST(JsonTest, ToJsonArrayWritesEachRecordInOrder)
{
    EXPECT_EQ(JsonWriter().write(toJsonArray(std::vector<Tagged>{{"b"}, {"a"}})), R"([{"name":"b"},{"name":"a"}])");
    EXPECT_EQ(JsonWriter().write(toJsonArray(std::vector<Tagged>{})), "[]");
}

TEST(JsonTest, SetIfPresentLeavesAbsentValuesOutInsteadOfWritingNull)
{
    nlohmann::json object = nlohmann::json::object();
    setIfPresent(object, "none", std::optional<std::string>());
    setIfPresent(object, "zero", std::optional<std::int64_t>(0));
    setIfPresent(object, "no", std::optional<bool>(false));
    setIfPresent(object, "record", std::optional<Tagged>(Tagged{"a"}));
    setIfPresent(object, "records", std::optional<std::vector<Tagged>>(std::vector<Tagged>{}));
    setIfPresent(object, "at", std::optional<Date>(Date{12.0}));
    setIfPresent(object, "never", std::optional<Date>());
    EXPECT_EQ(JsonWriter().write(object), R"({"at":12.0,"no":false,"record":{"name":"a"},"records":[],"zero":0})");
}

TEST(JsonTest, OptionalObjectReadsThroughTheGivenReader)
{
    const auto name = [](const JsonReader& r) { return r.string("name"); };
    for (const ReadingPath& way : readingPaths) {
        way.read(R"({"a":{"name":"x"},"b":null,"c":{"other":1},"d":[]})", [&](const JsonReader& reader) {
            EXPECT_EQ(reader.optionalObject("a", name), "x") << way.name;
            EXPECT_EQ(reader.optionalObject("b", name), std::nullopt) << way.name;
            EXPECT_EQ(reader.optionalObject("missing", name), std::nullopt) << way.name;
            for (const auto& [key, path] : {std::pair{"c", "c.name"}, std::pair{"d", "d"}}) {
                try {
                    reader.optionalObject(key, name);
                    ADD_FAILURE() << way.name << ": " << key;
                } catch (const DecodingError& error) {
                    EXPECT_EQ(error.keyPath(), path) << way.name;
                }
            }
        });
    }
}

TEST(JsonTest, OnlyATreesReaderHandsOutItsTree)
{
    JsonStream(R"({"a":1})").readObject([](const JsonReader& r) { EXPECT_THROW(r.json(), std::logic_error); });
}

} // namespace
} // namespace skeinwell

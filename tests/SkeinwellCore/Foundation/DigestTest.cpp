#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "SkeinwellCore/Foundation/Base64.hpp"
#include "SkeinwellCore/Foundation/Digest.hpp"
#include "SkeinwellCore/Foundation/Random.hpp"
#include "SkeinwellCore/Foundation/Regex.hpp"

namespace skeinwell {
namespace {

std::span<const std::uint8_t> byteViewOf(std::string_view text)
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(DigestTest, KnownSha256AndHmacVectors)
{
    EXPECT_EQ(sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // RFC 4231 test case 2.
    EXPECT_EQ(hexEncoded(hmacSha256(byteViewOf("Jefe"), "what do ya want for nothing?")),
        "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
}

TEST(DigestTest, FramedFieldsFeedLengthColonBytes)
{
    Sha256Hasher framed;
    framed.raw("v1").field("hello").field("");
    EXPECT_EQ(framed.finalHex(), sha256Hex("v15:hello0:"));

    // Framing keeps ("ab","c") and ("a","bc") apart.
    Sha256Hasher first, second;
    first.field("ab").field("c");
    second.field("a").field("bc");
    EXPECT_NE(first.finalHex(), second.finalHex());
}

TEST(DigestTest, Base64RoundTripsAndRefusesNonCanonicalText)
{
    const std::pair<std::string, std::string> cases[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {std::string("\0\xFF", 2), "AP8="},
    };
    for (const auto& [plain, encoded] : cases) {
        EXPECT_EQ(Base64::encode(byteViewOf(plain)), encoded);
        const auto decoded = Base64::decode(encoded);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(std::string(decoded->begin(), decoded->end()), plain);
    }
    for (const char* bad : {"Zg=", "Z===", "Zh==", "Zm9v\n", "Zm!v", "=Zm9"})
        EXPECT_FALSE(Base64::decode(bad)) << bad;
}

TEST(DigestTest, UuidsAreRandomVersion4InBothCasesAndNeverRepeatAcrossThreads)
{
    const Regex upper("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
    const Regex lower("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    // Each thread draws several of the generator's batches' worth, mixing the
    // two cases, so a batch handed out twice or to two threads shows.
    constexpr int threads = 4;
    constexpr int perThread = 300;
    std::vector<std::vector<std::string>> drawn(threads);
    {
        std::vector<std::jthread> workers;
        for (auto& ids : drawn)
            workers.emplace_back([&ids] {
                for (int i = 0; i < perThread; ++i)
                    ids.push_back(i % 2 == 0 ? Random::uuidUpper() : Random::uuidLower());
            });
    }
    std::set<std::string> seen;
    for (const auto& ids : drawn)
        for (std::size_t i = 0; i < ids.size(); ++i) {
            EXPECT_TRUE((i % 2 == 0 ? upper : lower).fullMatch(ids[i])) << ids[i];
            std::string folded = ids[i];
            for (char& c : folded)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            seen.insert(folded);
        }
    EXPECT_EQ(seen.size(), std::size_t{threads * perThread});
    EXPECT_EQ(Random::bytes(32).size(), 32u);
}

} // namespace
} // namespace skeinwell

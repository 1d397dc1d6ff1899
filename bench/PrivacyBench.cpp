#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "SkeinwellCore/Foundation/Text.hpp"
#include "SkeinwellCore/Privacy/Privacy.hpp"

namespace {

// 3500 characters of an ordinary work screen: a CRM record with names,
// amounts, dates and some non-ASCII text, and nothing to mask.
std::string plainScreen()
{
    const std::string line = "Deal 2024-118 \xE2\x80\x93 M\xC3\xBCller GmbH, Stra\xC3\x9F"
                             "e 12, Stage: Proposal, "
                             "Amount 4,200.00 EUR, Owner Jana, next step Tuesday\n";
    std::string text;
    while (skeinwell::Text::graphemeCount(text) < 3500)
        text += line;
    return skeinwell::Text::graphemePrefix(text, 3500);
}

// The same screen with a few secrets and e-mail addresses among the lines.
std::string screenWithSecrets()
{
    const std::string secrets = "Contact: ann.berg@example.com, cc sales@m\xC3\xBCller.de\n"
                                "Authorization: Bearer eyJhbGciOiJIUzI1NiJ9.payload.sig\n"
                                "api_key=sk-live-abcdefghijklmnop1234 card 4111 1111 1111 1111\n"
                                "password: hunter2 token 9f8e7d6c5b4a39281716aabbccddeeff00112233\n";
    std::string text = secrets + plainScreen();
    return skeinwell::Text::graphemePrefix(text, 3500);
}

std::array<std::uint8_t, 32> scopeKey()
{
    std::array<std::uint8_t, 32> key{};
    for (std::size_t i = 0; i < key.size(); ++i)
        key[i] = static_cast<std::uint8_t>(i * 7);
    return key;
}

void BM_RedactPlainScreen(benchmark::State& state)
{
    const std::string text = plainScreen();
    const auto key = scopeKey();
    for (auto _ : state)
        benchmark::DoNotOptimize(skeinwell::Privacy::redact(text, key));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_RedactPlainScreen);

void BM_RedactScreenWithSecrets(benchmark::State& state)
{
    const std::string text = screenWithSecrets();
    const auto key = scopeKey();
    for (auto _ : state)
        benchmark::DoNotOptimize(skeinwell::Privacy::redact(text, key));
}
BENCHMARK(BM_RedactScreenWithSecrets);

// 100,000-character texts of the shapes that make a backtracking pattern
// quadratic; each should cost about as much per byte as the screens above
// (compare the bytes_per_second column).
std::string repeatedToLength(std::string_view piece, std::string_view tail = {})
{
    std::string text;
    while (text.size() + piece.size() + tail.size() <= 100000)
        text += piece;
    return text + std::string(tail);
}

const std::array<std::pair<const char*, std::string>, 9>& adversarialTexts()
{
    static const std::array<std::pair<const char*, std::string>, 9> texts = {{
        {"letters then at sign", repeatedToLength("a", "@")},
        {"dotted host name", "x@" + repeatedToLength("a.")},
        {"token run broken by hyphens", repeatedToLength("abc1-")},
        {"hyphen run after a key prefix", "sk-" + repeatedToLength("-")},
        {"labels inside one identifier", repeatedToLength("_secret", " ")},
        {"label runs of blanks", repeatedToLength("password ")},
        {"digits and blanks", repeatedToLength("1 ")},
        {"base64 blob", repeatedToLength("QUJDRGVmZ2gxMjM0NTY3OA+/")},
        {"key block without its end", "-----BEGIN PRIVATE KEY-----\n" + repeatedToLength("MIIEvQIBADANBgkqhkiG9w0BAQEF+/\n")},
    }};
    return texts;
}

void BM_RedactAdversarialText(benchmark::State& state)
{
    const auto& [shape, text] = adversarialTexts()[static_cast<std::size_t>(state.range(0))];
    state.SetLabel(shape);
    for (auto _ : state)
        benchmark::DoNotOptimize(skeinwell::Privacy::redact(text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_RedactAdversarialText)->DenseRange(0, 8)->Unit(benchmark::kMillisecond);

void BM_RedactScreenWithSecretsWithoutKey(benchmark::State& state)
{
    const std::string text = screenWithSecrets();
    for (auto _ : state)
        benchmark::DoNotOptimize(skeinwell::Privacy::redact(text));
}
BENCHMARK(BM_RedactScreenWithSecretsWithoutKey);

void BM_DefaultExclusions(benchmark::State& state)
{
    const auto& matcher = skeinwell::Privacy::defaultExclusions();
    for (auto _ : state)
        benchmark::DoNotOptimize(matcher.excludes("Firefox", "firefox", "Invoices \xE2\x80\x93 Mozilla Firefox"));
}
BENCHMARK(BM_DefaultExclusions);

} // namespace

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "SkeinwellCore/Foundation/Text.hpp"
#include "SkeinwellCore/Privacy/LiteralSearch.hpp"
#include "SkeinwellCore/Privacy/Privacy.hpp"
#include "tests/Support/OrdinaryScreens.hpp"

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

// The same screen with a few secrets and e-mail addresses among the lines,
// whole and in the pieces screens show of them.
std::string screenWithSecrets()
{
    const std::string secrets = "Contact: ann.berg@example.com, cc sales@m\xC3\xBCller.de\n"
                                "To: jane.doe@northwin\nd-example.com | omar.haddad@ | jo@north-\n"
                                "OPENAI_API_KEY=sk-proj-abcdefghijklmnopqrstuvwxyz0123456789 sk-live-9ZYx8WvU74\n"
                                "Authorization: Bearer eyJhbGciOiJIUzI1NiJ9.payload.sig\n"
                                "api_key=sk-live-abcdefghijklmnop1234 card 4111 1111 1111 1111\n"
                                "password: hunter2 token 9f8e7d6c5b4a39281716aabbccddeeff00112233\n"
                                "$ export GH_TOKEN=ghp_Qw7rT2yU6iO0 pA4sD9fGh3Jk 5Lz8Xc1Vb4Nm\n"
                                "\"key\": \"Ssk-proj-Qw7rT2yU6iO0pA4s\n8DT0Gh\", mara. lindqvist@example.com\n";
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

// Ordinary screens of every kind that must come out unchanged: prose,
// code, build output, web addresses, shell prompts.
void BM_RedactOrdinaryScreens(benchmark::State& state)
{
    const auto& screens = skeinwell::fixtures::ordinaryScreens();
    std::size_t bytes = 0;
    for (const std::string& screen : screens)
        bytes += screen.size();
    for (auto _ : state)
        for (const std::string& screen : screens)
            benchmark::DoNotOptimize(skeinwell::Privacy::redact(screen));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_RedactOrdinaryScreens);

void BM_RedactScreenWithSecrets(benchmark::State& state)
{
    const std::string text = screenWithSecrets();
    const auto key = scopeKey();
    for (auto _ : state)
        benchmark::DoNotOptimize(skeinwell::Privacy::redact(text, key));
}
BENCHMARK(BM_RedactScreenWithSecrets);

// Texts of the shapes that make a backtracking pattern quadratic, at 25,000
// and 100,000 bytes: each should cost about as much per byte as the screens
// above, and four times as much at four times the length (compare the
// bytes_per_second column of the two lengths).
std::string repeatedToLength(std::size_t length, std::string_view piece, std::string_view tail = {})
{
    std::string text;
    while (text.size() + piece.size() + tail.size() <= length)
        text += piece;
    return text + std::string(tail);
}

std::pair<const char*, std::string> adversarialText(std::size_t shape, std::size_t n)
{
    switch (shape) {
    case 0: return {"letters then at sign", repeatedToLength(n, "a", "@")};
    case 1: return {"dotted host name", "x@" + repeatedToLength(n, "a.")};
    case 2: return {"token run broken by hyphens", repeatedToLength(n, "abc1-")};
    case 3: return {"hyphen run after a key prefix", "sk-" + repeatedToLength(n, "-")};
    case 4: return {"labels inside one identifier", repeatedToLength(n, "_secret", " ")};
    case 5: return {"label runs of blanks", repeatedToLength(n, "password ")};
    case 6: return {"digits and blanks", repeatedToLength(n, "1 ")};
    case 7: return {"base64 blob", repeatedToLength(n, "QUJDRGVmZ2gxMjM0NTY3OA+/")};
    case 8: return {"key block without its end", "-----BEGIN PRIVATE KEY-----\n" + repeatedToLength(n, "MIIEvQIBADANBgkqhkiG9w0BAQEF+/\n")};
    case 9: return {"local parts before at signs", repeatedToLength(n, "ab.c@")};
    case 10: return {"addresses cut at every line end", repeatedToLength(n, "ab@cd.e\nf-g")};
    case 11: return {"one domain line after a cut", "a@\n" + repeatedToLength(n, "b.")};
    case 12: return {"keys split by blanks", repeatedToLength(n, "sk-abcdefgh12345678 a0d7e1 ")};
    case 13: return {"typed key starts", repeatedToLength(n, "sk-live-9ZYx8 ")};
    case 14: return {"label then placeholders", "password: " + repeatedToLength(n, "x[LONG TOKEN]")};
    case 15: return {"environment names on every line", repeatedToLength(n, "A_TOKEN=x y\n")};
    case 16: return {"stray glyphs before short keys", repeatedToLength(n, "Xsk-ab1 ")};
    case 17: return {"masks followed by key pieces", repeatedToLength(n, "[KEY] a1b2c3d4 ")};
    case 18: return {"a key's rest on every line", "sk-abcd1234" + repeatedToLength(n, "\na1b2")};
    case 19: return {"local parts cut after dots", repeatedToLength(n, "a. b@c.de ")};
    case 20: return {"prompts with at signs in the path", "a@b:~/" + repeatedToLength(n, "c@d:~/")};
    default: return {"hosts typed twice", repeatedToLength(n, "a@b.cd@b.cd ")};
    }
}

void BM_RedactAdversarialText(benchmark::State& state)
{
    const auto [shape, text]
        = adversarialText(static_cast<std::size_t>(state.range(0)), static_cast<std::size_t>(state.range(1)));
    state.SetLabel(shape);
    for (auto _ : state)
        benchmark::DoNotOptimize(skeinwell::Privacy::redact(text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_RedactAdversarialText)->ArgsProduct({benchmark::CreateDenseRange(0, 21, 1), {25'000, 100'000}})->Unit(benchmark::kMillisecond);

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

// The built-in exclusion terms in a screen that holds none of them, the
// question every queued observation's text is asked: each term searched
// alone, then all at once.
void BM_ExclusionTermsEachAlone(benchmark::State& state)
{
    const std::string text = skeinwell::Text::matchingForm(plainScreen());
    const auto& needles = skeinwell::Privacy::defaultExclusions().needles();
    for (auto _ : state)
        benchmark::DoNotOptimize(skeinwell::LiteralSearch::containsAny(needles, text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ExclusionTermsEachAlone);

void BM_ExclusionTermsAtOnce(benchmark::State& state)
{
    const std::string text = skeinwell::Text::matchingForm(plainScreen());
    const skeinwell::LiteralSearch::NeedleSet needles(skeinwell::Privacy::defaultExclusions().needles());
    for (auto _ : state)
        benchmark::DoNotOptimize(needles.foundIn(text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ExclusionTermsAtOnce);

} // namespace

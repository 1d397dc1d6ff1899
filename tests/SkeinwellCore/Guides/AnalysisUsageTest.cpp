#include <gtest/gtest.h>

#include "SkeinwellCore/Foundation/Json.hpp"
#include "SkeinwellCore/Guides/AnalysisUsage.hpp"
#include "tests/Support/RoundTrip.hpp"

namespace skeinwell {
namespace {

AnalysisUsage read(std::string_view text)
{
    const nlohmann::json parsed = JsonReader::parse(text);
    return AnalysisUsage::fromJson(JsonReader(parsed));
}

AnalysisUsage newRun()
{
    AnalysisUsage usage;
    usage.model = "gpt-6.1-sol";
    usage.started = Date{800'000'000};
    return usage;
}

TEST(AnalysisUsageTest, NewRunWritesOnlyTheRequiredKeys)
{
    EXPECT_EQ(JsonWriter().write(newRun().toJson()),
        R"({"elapsedSeconds":0.0,"inputTokens":0,"model":"gpt-6.1-sol","outputTokens":0,"rateLimitDetails":"",)"
        R"("reasoningTokens":0,"requests":0,"responsesWithUsage":0,"reusedSteps":0,"started":800000000.0})");
    fixtures::expectRoundTrip(newRun());
}

TEST(AnalysisUsageTest, EveryOptionalFigureRoundTripsIncludingZero)
{
    AnalysisUsage usage = newRun();
    usage.elapsedSeconds = 41.75;
    usage.requests = 3;
    usage.reusedSteps = 1;
    usage.responsesWithUsage = 2;
    usage.inputTokens = 9'000'000'000; // beyond 32 bits
    usage.outputTokens = 20;
    usage.reasoningTokens = 5;
    usage.cachedInputTokens = 0;
    usage.webSearchCalls = 2;
    usage.cacheWriteTokens = 60;
    usage.billableSearchActions = 1;
    usage.serverReplays = 1;
    usage.rateLimitDetails = "Token limit: 30000 · Requests remaining: 499";

    AnalysisUsage::Stage response;
    response.name = "Research";
    response.seconds = 2.5;
    response.outcome = "response";
    response.status = 200;
    response.inputTokens = 100;
    response.outputTokens = 20;
    response.model = "gpt-6.1-sol-2026";
    response.cachedInputTokens = 40;
    response.reasoningTokens = 0;
    response.webSearchCalls = 2;
    response.cacheWriteTokens = 60;
    response.billableSearchActions = 1;
    response.providerResponseIDHash = std::string(64, 'a');
    AnalysisUsage::Stage replay;
    replay.name = "Research";
    replay.outcome = "cached";
    replay.status = 200;
    replay.replayed = true;
    usage.stages = std::vector{response, replay};

    fixtures::expectRoundTrip(usage);
    const nlohmann::json json = JsonReader::parse(JsonWriter().write(usage.toJson()));
    EXPECT_EQ(json["cachedInputTokens"], 0);
    EXPECT_EQ(json["stages"][0].size(), 13u); // every key but "replayed"
    EXPECT_EQ(json["stages"][1],
        (nlohmann::json{{"name", "Research"}, {"seconds", 0.0}, {"outcome", "cached"}, {"status", 200},
            {"inputTokens", 0}, {"outputTokens", 0}, {"replayed", true}}));
}

TEST(AnalysisUsageTest, ReadingIsStrictForRequiredKeysAndTolerantOfNullOptionals)
{
    const std::string required
        = R"("model":"m","started":1,"elapsedSeconds":2,"requests":1,"reusedSteps":0,"responsesWithUsage":0,)"
          R"("inputTokens":0,"outputTokens":0,"reasoningTokens":0,"rateLimitDetails":"")";
    const AnalysisUsage usage = read("{" + required + R"(,"serverReplays":null,"stages":null,"future":1})");
    EXPECT_EQ(usage.started, Date{1});
    EXPECT_EQ(usage.elapsedSeconds, 2.0);
    EXPECT_FALSE(usage.serverReplays || usage.stages);

    const std::pair<std::string, std::string> failures[] = {
        {R"({"model":"m","started":1,"elapsedSeconds":2,"requests":1,"reusedSteps":0,"responsesWithUsage":0,)"
         R"("inputTokens":0,"outputTokens":0,"reasoningTokens":0})",
            "rateLimitDetails"},
        {"{" + required + R"(,"requests":1.5})", "requests"},
        {"{" + required + R"(,"cachedInputTokens":"4"})", "cachedInputTokens"},
        {"{" + required + R"(,"stages":[{"name":"s","seconds":1,"outcome":"failed","status":0,"inputTokens":0}]})",
            "stages[0].outputTokens"},
        {"{" + required
                + R"(,"stages":[{"name":"s","seconds":1,"outcome":"failed","status":0,"inputTokens":0,"outputTokens":0,"replayed":1}]})",
            "stages[0].replayed"},
    };
    for (const auto& [text, path] : failures)
        fixtures::expectDecodingFailure(AnalysisUsage::fromJson, text, path);
}

} // namespace
} // namespace skeinwell

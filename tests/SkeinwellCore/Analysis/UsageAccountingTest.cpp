#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "SkeinwellCore/Analysis/UsageAccounting.hpp"
#include "SkeinwellCore/Foundation/Digest.hpp"
#include "tests/Support/RoundTrip.hpp"

namespace skeinwell {
namespace {

constexpr Date usageRunStart{800'000'000};

AnalysisUsage freshUsageRun()
{
    return UsageAccounting::started("gpt-6.1-sol", usageRunStart);
}

// One recorded reply whose stage and totals a table row checks.
void recordReply(AnalysisUsage& usage, const std::string& body, bool replayed = false)
{
    UsageAccounting::recordStage(
        usage, "Understanding your work…", usageRunStart + 1, body, 200, "response", replayed, usageRunStart + 3);
}

TEST(UsageAccountingTest, ReportedFiguresCountOnlyWithinTheirRanges)
{
    struct Case {
        const char* name;
        std::string body;
        std::int64_t input, output, reasoning;
        std::optional<std::int64_t> cached, cacheWrite, searches, billable;
        std::int64_t responsesWithUsage;
    };
    const std::vector<Case> cases = {
        {"cached above input is ignored",
            R"({"usage":{"input_tokens":100,"output_tokens":20,"input_tokens_details":{"cached_tokens":150}}})", 100,
            20, 0, {}, {}, {}, {}, 1},
        {"cache write above input minus cached is ignored",
            R"({"usage":{"input_tokens":100,"output_tokens":20,"input_tokens_details":{"cached_tokens":40,"cache_write_tokens":70}}})",
            100, 20, 0, 40, {}, {}, {}, 1},
        {"cache write within input minus cached counts",
            R"({"usage":{"input_tokens":100,"output_tokens":20,"input_tokens_details":{"cached_tokens":40,"cache_write_tokens":60}}})",
            100, 20, 0, 40, 60, {}, {}, 1},
        {"cache write is checked against an out-of-range cached figure",
            R"({"usage":{"input_tokens":100,"output_tokens":1,"input_tokens_details":{"cached_tokens":150,"cache_write_tokens":0}}})",
            100, 1, 0, {}, {}, {}, {}, 1},
        {"negative counts add nothing",
            R"({"usage":{"input_tokens":-5,"output_tokens":-1,"output_tokens_details":{"reasoning_tokens":-3},"input_tokens_details":{"cached_tokens":-1}}})",
            0, 0, 0, {}, {}, {}, {}, 1},
        {"integral doubles are whole numbers, fractions and Booleans are not",
            R"({"usage":{"input_tokens":12.0,"output_tokens":3,"output_tokens_details":{"reasoning_tokens":2.5},"input_tokens_details":{"cached_tokens":true}}})",
            12, 3, 0, {}, {}, {}, {}, 1},
        {"a count beyond the 64-bit range is absent",
            R"({"usage":{"input_tokens":9223372036854775808,"output_tokens":3}})", 0, 0, 0, {}, {}, {}, {}, 0},
        {"searches count with a usage block",
            R"({"usage":{"input_tokens":10,"output_tokens":2,"output_tokens_details":{"reasoning_tokens":1}},"output":[{"type":"web_search_call","action":{"type":"search"}},{"type":"web_search_call","action":{"type":"open_page"}},{"type":"message"}]})",
            10, 2, 1, {}, {}, 2, 1, 1},
        {"an empty output array still reports searches",
            R"({"usage":{"input_tokens":1,"output_tokens":1},"output":[]})", 1, 1, 0, {}, {}, 0, 0, 1},
        {"searches without a usage block count nothing",
            R"({"output":[{"type":"web_search_call","action":{"type":"search"}}]})", 0, 0, 0, {}, {}, {}, {}, 0},
        {"a usage block missing the output count adds nothing",
            R"({"usage":{"input_tokens":10,"output_tokens":"2"}})", 0, 0, 0, {}, {}, {}, {}, 0},
        {"an empty body", "", 0, 0, 0, {}, {}, {}, {}, 0},
        {"a body that is not JSON", "rate limited, try later", 0, 0, 0, {}, {}, {}, {}, 0},
        {"a JSON array", "[1,2]", 0, 0, 0, {}, {}, {}, {}, 0},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        AnalysisUsage usage = freshUsageRun();
        recordReply(usage, row.body);
        EXPECT_EQ(usage.inputTokens, row.input);
        EXPECT_EQ(usage.outputTokens, row.output);
        EXPECT_EQ(usage.reasoningTokens, row.reasoning);
        EXPECT_EQ(usage.cachedInputTokens, row.cached);
        EXPECT_EQ(usage.cacheWriteTokens, row.cacheWrite);
        EXPECT_EQ(usage.webSearchCalls, row.searches);
        EXPECT_EQ(usage.billableSearchActions, row.billable);
        EXPECT_EQ(usage.responsesWithUsage, row.responsesWithUsage);
        EXPECT_EQ(usage.elapsedSeconds, 3);

        ASSERT_TRUE(usage.stages && usage.stages->size() == 1);
        const AnalysisUsage::Stage& stage = usage.stages->front();
        EXPECT_EQ(stage.inputTokens, row.input);
        EXPECT_EQ(stage.outputTokens, row.output);
        EXPECT_EQ(stage.cachedInputTokens, row.cached);
        EXPECT_EQ(stage.cacheWriteTokens, row.cacheWrite);
        EXPECT_EQ(stage.webSearchCalls, row.searches);
        EXPECT_EQ(stage.billableSearchActions, row.billable);
        EXPECT_EQ(stage.seconds, 2);
        EXPECT_FALSE(stage.replayed);
        fixtures::expectRoundTrip(usage);
    }
}

TEST(UsageAccountingTest, StageFiguresAreWhatTheReplyAddedToTheRun)
{
    AnalysisUsage usage = freshUsageRun();
    const std::string withWrite
        = R"({"usage":{"input_tokens":100,"output_tokens":10,"input_tokens_details":{"cached_tokens":40,"cache_write_tokens":10},"output_tokens_details":{"reasoning_tokens":4}}})";
    recordReply(usage, withWrite);
    recordReply(usage, withWrite);
    // Reported but out of range: the stage shows the 0 it added.
    recordReply(usage,
        R"({"usage":{"input_tokens":5,"output_tokens":1,"input_tokens_details":{"cached_tokens":1,"cache_write_tokens":9}}})");

    EXPECT_EQ(usage.inputTokens, 205);
    EXPECT_EQ(usage.cachedInputTokens, 81);
    EXPECT_EQ(usage.cacheWriteTokens, 20);
    EXPECT_EQ(usage.reasoningTokens, 8);
    const AnalysisUsage::Stage& second = usage.stages->at(1);
    EXPECT_EQ(second.inputTokens, 100);
    EXPECT_EQ(second.cachedInputTokens, 40);
    EXPECT_EQ(second.cacheWriteTokens, 10);
    EXPECT_EQ(second.reasoningTokens, 4);
    const AnalysisUsage::Stage& third = usage.stages->at(2);
    EXPECT_EQ(third.cachedInputTokens, 1);
    EXPECT_EQ(third.cacheWriteTokens, 0);
    EXPECT_FALSE(third.reasoningTokens);
}

TEST(UsageAccountingTest, ARepeatedResponseIDIsAServerReplay)
{
    const std::string reply
        = R"({"id":"resp_abc-123_X","model":"gpt-6.1-sol","usage":{"input_tokens":50,"output_tokens":5,"output_tokens_details":{"reasoning_tokens":2},"input_tokens_details":{"cached_tokens":10,"cache_write_tokens":1}}})";
    AnalysisUsage usage = freshUsageRun();
    recordReply(usage, reply);
    UsageAccounting::recordStage(usage, "Again", usageRunStart + 5, reply, 200, "response", false, usageRunStart + 9);

    EXPECT_EQ(usage.inputTokens, 50);
    EXPECT_EQ(usage.responsesWithUsage, 1);
    EXPECT_EQ(usage.serverReplays, 1);
    EXPECT_EQ(usage.elapsedSeconds, 9);
    const AnalysisUsage::Stage& replay = usage.stages->at(1);
    EXPECT_EQ(replay.inputTokens, 0);
    EXPECT_EQ(replay.outputTokens, 0);
    EXPECT_EQ(replay.reasoningTokens, 0);
    EXPECT_FALSE(replay.cachedInputTokens);
    EXPECT_FALSE(replay.cacheWriteTokens);
    EXPECT_EQ(replay.replayed, true);
    EXPECT_EQ(replay.providerResponseIDHash, sha256Hex("resp_abc-123_X"));
    EXPECT_EQ(replay.providerResponseIDHash, usage.stages->at(0).providerResponseIDHash);
    EXPECT_EQ(replay.model, "gpt-6.1-sol");

    // A replay flagged by the service counts the same way, without an id.
    recordReply(usage, R"({"usage":{"input_tokens":7,"output_tokens":7}})", true);
    EXPECT_EQ(usage.serverReplays, 2);
    EXPECT_EQ(usage.inputTokens, 50);
}

TEST(UsageAccountingTest, OnlyWellFormedIDsAndModelNamesAreKept)
{
    struct Case {
        std::string field;
        std::string value;
        bool kept;
    };
    const std::vector<Case> cases = {
        {"id", "resp_", false},
        {"id", "resp_a.b", false},
        {"id", "resp_" + std::string(180, 'a'), true},
        {"id", "resp_" + std::string(181, 'a'), false},
        {"id", "RESP_abc", false},
        {"model", "gpt-6.1-sol_2028-01-01", true},
        {"model", "GPT-6", false},
        {"model", "o4-mini", false},
        {"model", "gpt-6 mini", false},
        {"model", "gpt-", false},
        {"model", "gpt-" + std::string(96, 'x'), true},
        {"model", "gpt-" + std::string(97, 'x'), false},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.field + "=" + row.value);
        const std::string body = nlohmann::json{{row.field, row.value}}.dump();
        AnalysisUsage usage = freshUsageRun();
        recordReply(usage, body);
        recordReply(usage, body);
        const AnalysisUsage::Stage& stage = usage.stages->at(0);
        if (row.field == "id") {
            EXPECT_EQ(stage.providerResponseIDHash.has_value(), row.kept);
            // Without a hash the same reply is counted twice, not replayed.
            EXPECT_EQ(usage.serverReplays.has_value(), row.kept);
        } else {
            EXPECT_EQ(stage.model.has_value(), row.kept);
        }
    }
}

TEST(UsageAccountingTest, LocalCacheHitsAndFailedSendsAddEmptyStages)
{
    AnalysisUsage usage = freshUsageRun();
    UsageAccounting::recordStage(usage, "Saved observations", usageRunStart + 2, "", 0, "cached", false, usageRunStart + 2);
    UsageAccounting::recordStage(usage, "Understanding your work…", usageRunStart + 4, "", 503, "failed", false,
        usageRunStart + 1);
    const nlohmann::json expected = nlohmann::json::parse(R"([
        {"name":"Saved observations","seconds":0.0,"outcome":"cached","status":0,"inputTokens":0,"outputTokens":0},
        {"name":"Understanding your work…","seconds":0.0,"outcome":"failed","status":503,"inputTokens":0,"outputTokens":0}])");
    EXPECT_EQ(usage.toJson()["stages"], expected);
    // The latest recording sets the elapsed time, even when it is earlier.
    EXPECT_EQ(usage.elapsedSeconds, 1);
}

TEST(UsageAccountingTest, SumsStopAtTheEndOfTheRange)
{
    AnalysisUsage usage = freshUsageRun();
    usage.inputTokens = std::numeric_limits<std::int64_t>::max() - 1;
    usage.cachedInputTokens = std::numeric_limits<std::int64_t>::max();
    recordReply(usage,
        R"({"usage":{"input_tokens":9223372036854775807,"output_tokens":1,"input_tokens_details":{"cached_tokens":5}}})");
    EXPECT_EQ(usage.inputTokens, std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(usage.cachedInputTokens, std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(usage.stages->front().inputTokens, 1);
    EXPECT_EQ(usage.stages->front().cachedInputTokens, 0);
}

TEST(UsageAccountingTest, FinishNeverGoesNegative)
{
    AnalysisUsage usage = freshUsageRun();
    UsageAccounting::finish(usage, usageRunStart + 12.5);
    EXPECT_EQ(usage.elapsedSeconds, 12.5);
    UsageAccounting::finish(usage, usageRunStart - 10);
    EXPECT_EQ(usage.elapsedSeconds, 0);
}

TEST(UsageAccountingTest, DisplayOfANewRunAndOfAFullOne)
{
    EXPECT_EQ(UsageAccounting::display(freshUsageRun()),
        "Latest attempt: gpt-6.1-sol \u00B7 0s \u00B7 0 requests \u00B7 0 steps reused. Reported usage: 0 input / 0 "
        "output tokens (includes 0 reasoning). Usage supplied for 0 responses; missing usage and previous cached work "
        "are not included. ");

    AnalysisUsage usage = freshUsageRun();
    recordReply(usage,
        R"({"id":"resp_1","model":"gpt-6-luna","usage":{"input_tokens":1200,"output_tokens":300,"output_tokens_details":{"reasoning_tokens":100},"input_tokens_details":{"cached_tokens":1000,"cache_write_tokens":1}},"output":[{"type":"web_search_call","action":{"type":"search"}}]})");
    recordReply(usage, R"({"id":"resp_1","model":"gpt-6.1-sol"})");
    recordReply(usage, R"({"model":"gpt-6-luna"})");
    usage.requests = 3;
    usage.reusedSteps = 1;
    usage.elapsedSeconds = 61.99;
    usage.rateLimitDetails = "Requests remaining: 4";
    EXPECT_EQ(UsageAccounting::display(usage),
        "Latest attempt: gpt-6-luna, gpt-6.1-sol \u00B7 61s \u00B7 3 requests \u00B7 1 steps reused. Reported usage: "
        "1200 input / 300 output tokens (includes 100 reasoning). 1000 cached input tokens. 1 cache-write tokens. 1 "
        "billable search actions. 1 server responses reused without new usage. Usage supplied for 1 responses; "
        "missing usage and previous cached work are not included. Requests remaining: 4");
}

} // namespace
} // namespace skeinwell

#include "SkeinwellCore/Analysis/UsageAccounting.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <set>

#include "SkeinwellCore/Analysis/ReplyJson.hpp"
#include "SkeinwellCore/Foundation/Digest.hpp"
#include "SkeinwellCore/Foundation/Regex.hpp"
#include "SkeinwellCore/Foundation/Text.hpp"

namespace skeinwell::UsageAccounting {

namespace {

using ReplyJson::wholeNumber;

std::int64_t saturatingDifference(std::int64_t a, std::int64_t b)
{
    std::int64_t difference = 0;
    if (!__builtin_sub_overflow(a, b, &difference))
        return difference;
    return b < 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

void refreshElapsed(AnalysisUsage& usage, Date now)
{
    usage.elapsedSeconds = std::max(0.0, now - usage.started);
}

// The figures of one reply, read once for both the totals and the stage.
struct ReportedUsage {
    std::int64_t input = 0;
    std::int64_t output = 0;
    std::optional<std::int64_t> reasoning;
    std::optional<std::int64_t> cached;     // within 0…input
    std::optional<std::int64_t> cacheWrite; // any whole number
    std::int64_t cachedForCacheWrite = 0;   // without the range check
    bool searchesReported = false;
    std::int64_t searches = 0;
    std::int64_t billableSearches = 0;
};

// Nothing unless the reply has a usage block with whole input and output
// token counts.
std::optional<ReportedUsage> reportedUsage(const nlohmann::json& reply)
{
    const nlohmann::json* usage = ReplyJson::object(&reply, "usage");
    const std::optional<std::int64_t> input = wholeNumber(ReplyJson::member(usage, "input_tokens"));
    const std::optional<std::int64_t> output = wholeNumber(ReplyJson::member(usage, "output_tokens"));
    if (!input || !output)
        return std::nullopt;

    ReportedUsage reported;
    reported.input = *input;
    reported.output = *output;
    const nlohmann::json* inputDetails = ReplyJson::object(usage, "input_tokens_details");
    const nlohmann::json* outputDetails = ReplyJson::object(usage, "output_tokens_details");
    reported.reasoning = wholeNumber(ReplyJson::member(outputDetails, "reasoning_tokens"));
    const std::optional<std::int64_t> cached = wholeNumber(ReplyJson::member(inputDetails, "cached_tokens"));
    if (cached && *cached >= 0 && *cached <= *input)
        reported.cached = cached;
    reported.cachedForCacheWrite = cached.value_or(0);
    reported.cacheWrite = wholeNumber(ReplyJson::member(inputDetails, "cache_write_tokens"));

    const nlohmann::json* items = ReplyJson::arrayOfObjects(&reply, "output");
    if (items) {
        reported.searchesReported = true;
        for (const nlohmann::json& item : *items) {
            const std::string* type = ReplyJson::text(&item, "type");
            if (!type || *type != "web_search_call")
                continue;
            ++reported.searches;
            const std::string* action = ReplyJson::text(ReplyJson::object(&item, "action"), "type");
            if (action && *action == "search")
                ++reported.billableSearches;
        }
    }
    return reported;
}

void addReported(AnalysisUsage& usage, const ReportedUsage& reported)
{
    usage.responsesWithUsage = saturatingSum(usage.responsesWithUsage, 1);
    usage.inputTokens = saturatingSum(usage.inputTokens, std::max<std::int64_t>(0, reported.input));
    usage.outputTokens = saturatingSum(usage.outputTokens, std::max<std::int64_t>(0, reported.output));
    usage.reasoningTokens = saturatingSum(
        usage.reasoningTokens, reported.reasoning && *reported.reasoning >= 0 ? *reported.reasoning : 0);
    if (reported.cached)
        usage.cachedInputTokens = saturatingSum(usage.cachedInputTokens.value_or(0), *reported.cached);
    // w <= input - cached, compared without the subtraction leaving the range.
    if (reported.cacheWrite && *reported.cacheWrite >= 0
        && static_cast<__int128>(*reported.cacheWrite) + reported.cachedForCacheWrite
            <= static_cast<__int128>(reported.input))
        usage.cacheWriteTokens = saturatingSum(usage.cacheWriteTokens.value_or(0), *reported.cacheWrite);
    if (reported.searchesReported) {
        usage.webSearchCalls = saturatingSum(usage.webSearchCalls.value_or(0), reported.searches);
        usage.billableSearchActions
            = saturatingSum(usage.billableSearchActions.value_or(0), reported.billableSearches);
    }
}

std::optional<std::string> responseIDHash(const nlohmann::json& reply)
{
    static const Regex responseID("^resp_[A-Za-z0-9_-]{1,180}$");
    const std::string* id = ReplyJson::text(&reply, "id");
    if (!id || !responseID.fullMatch(*id))
        return std::nullopt;
    return sha256Hex(*id);
}

std::optional<std::string> stageModel(const nlohmann::json& reply)
{
    static const Regex modelName("^gpt-[a-zA-Z0-9._-]+$");
    const std::string* model = ReplyJson::text(&reply, "model");
    // The pattern admits ASCII only, so bytes are characters here.
    if (!model || model->size() > 100 || !modelName.fullMatch(*model))
        return std::nullopt;
    return *model;
}

// Which figures a reply reports, read from the body itself (so a replay that
// reports reasoning still gets a reasoning figure of 0 on its stage).
struct ReportedFigures {
    bool cached = false;
    bool reasoning = false;
    bool cacheWrite = false;
    bool searches = false;
};

ReportedFigures reportedFigures(const nlohmann::json& reply)
{
    const nlohmann::json* usage = ReplyJson::object(&reply, "usage");
    if (!usage)
        return {};
    const nlohmann::json* inputDetails = ReplyJson::object(usage, "input_tokens_details");
    const std::optional<std::int64_t> input = wholeNumber(ReplyJson::member(usage, "input_tokens"));
    const std::optional<std::int64_t> cached = wholeNumber(ReplyJson::member(inputDetails, "cached_tokens"));
    return {
        .cached = input && cached && *cached >= 0 && *cached <= *input,
        .reasoning = wholeNumber(ReplyJson::member(ReplyJson::object(usage, "output_tokens_details"), "reasoning_tokens"))
                         .has_value(),
        .cacheWrite = wholeNumber(ReplyJson::member(inputDetails, "cache_write_tokens")).has_value(),
        .searches = ReplyJson::arrayOfObjects(&reply, "output") != nullptr,
    };
}

std::string wholeSeconds(double seconds)
{
    // Adding 0 turns the -0 of a tiny negative value into 0.
    const double whole = std::trunc(seconds) + 0.0;
    std::array<char, 400> buffer{};
    const auto written = std::to_chars(buffer.data(), buffer.data() + buffer.size(), whole, std::chars_format::fixed, 0);
    return std::string(buffer.data(), written.ptr);
}

} // namespace

std::int64_t saturatingSum(std::int64_t a, std::int64_t b)
{
    std::int64_t sum = 0;
    if (!__builtin_add_overflow(a, b, &sum))
        return sum;
    return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}


AnalysisUsage started(std::string model, Date now)
{
    AnalysisUsage usage;
    usage.model = std::move(model);
    usage.started = now;
    return usage;
}

void finish(AnalysisUsage& usage, Date now)
{
    refreshElapsed(usage, now);
}

void record(AnalysisUsage& usage, std::string_view data, Date now)
{
    refreshElapsed(usage, now);
    if (const std::optional<ReportedUsage> reported = reportedUsage(ReplyJson::parse(data)))
        addReported(usage, *reported);
}

void recordStage(AnalysisUsage& usage, std::string name, Date started, std::string_view data, std::int64_t status,
    std::string outcome, bool replayed, Date now)
{
    AnalysisUsage before;
    before.inputTokens = usage.inputTokens;
    before.outputTokens = usage.outputTokens;
    before.reasoningTokens = usage.reasoningTokens;
    before.cachedInputTokens = usage.cachedInputTokens.value_or(0);
    before.webSearchCalls = usage.webSearchCalls.value_or(0);
    before.cacheWriteTokens = usage.cacheWriteTokens.value_or(0);
    before.billableSearchActions = usage.billableSearchActions.value_or(0);

    const nlohmann::json reply = ReplyJson::parse(data);
    std::optional<std::string> hash = responseIDHash(reply);
    const bool replay = replayed
        || (hash && usage.stages && std::any_of(usage.stages->begin(), usage.stages->end(), [&](const auto& stage) {
               return stage.providerResponseIDHash == hash;
           }));

    refreshElapsed(usage, now);
    if (replay)
        usage.serverReplays = saturatingSum(usage.serverReplays.value_or(0), 1);
    else if (const std::optional<ReportedUsage> reported = reportedUsage(reply))
        addReported(usage, *reported);

    const ReportedFigures reports = reportedFigures(reply);
    const auto added = [](std::optional<std::int64_t> total, std::optional<std::int64_t> previous) {
        return saturatingDifference(total.value_or(0), previous.value_or(0));
    };
    AnalysisUsage::Stage stage;
    stage.name = std::move(name);
    stage.seconds = std::max(0.0, now - started);
    stage.outcome = std::move(outcome);
    stage.status = status;
    stage.inputTokens = saturatingDifference(usage.inputTokens, before.inputTokens);
    stage.outputTokens = saturatingDifference(usage.outputTokens, before.outputTokens);
    stage.model = stageModel(reply);
    if (reports.cached && !replay)
        stage.cachedInputTokens = added(usage.cachedInputTokens, before.cachedInputTokens);
    if (reports.reasoning)
        stage.reasoningTokens = saturatingDifference(usage.reasoningTokens, before.reasoningTokens);
    if (reports.searches) {
        stage.webSearchCalls = added(usage.webSearchCalls, before.webSearchCalls);
        stage.billableSearchActions = added(usage.billableSearchActions, before.billableSearchActions);
    }
    if (reports.cacheWrite && !replay && usage.cacheWriteTokens)
        stage.cacheWriteTokens = added(usage.cacheWriteTokens, before.cacheWriteTokens);
    stage.providerResponseIDHash = std::move(hash);
    if (replay)
        stage.replayed = true;

    if (!usage.stages)
        usage.stages.emplace();
    usage.stages->push_back(std::move(stage));
}

std::string display(const AnalysisUsage& usage)
{
    std::set<std::string> models;
    if (usage.stages)
        for (const AnalysisUsage::Stage& stage : *usage.stages)
            if (stage.model)
                models.insert(*stage.model);
    const std::string modelList
        = models.empty() ? usage.model : Text::joined(std::vector<std::string>(models.begin(), models.end()), ", ");

    using Text::decimal;
    std::string text = "Latest attempt: " + modelList + " \u00B7 " + wholeSeconds(usage.elapsedSeconds) + "s \u00B7 "
        + decimal(usage.requests) + " requests \u00B7 " + decimal(usage.reusedSteps) + " steps reused. ";
    text += "Reported usage: " + decimal(usage.inputTokens) + " input / " + decimal(usage.outputTokens)
        + " output tokens (includes " + decimal(usage.reasoningTokens) + " reasoning). ";
    if (usage.cachedInputTokens)
        text += decimal(*usage.cachedInputTokens) + " cached input tokens. ";
    if (usage.cacheWriteTokens)
        text += decimal(*usage.cacheWriteTokens) + " cache-write tokens. ";
    if (usage.billableSearchActions)
        text += decimal(*usage.billableSearchActions) + " billable search actions. ";
    if (usage.serverReplays)
        text += decimal(*usage.serverReplays) + " server responses reused without new usage. ";
    text += "Usage supplied for " + decimal(usage.responsesWithUsage)
        + " responses; missing usage and previous cached work are not included. ";
    text += usage.rateLimitDetails;
    return text;
}

} // namespace skeinwell::UsageAccounting

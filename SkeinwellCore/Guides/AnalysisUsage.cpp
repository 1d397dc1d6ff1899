#include "SkeinwellCore/Guides/AnalysisUsage.hpp"

#include "SkeinwellCore/Foundation/Json.hpp"

namespace skeinwell {
nlohmann::json AnalysisUsage::Stage::toJson() const
{
    nlohmann::json object = {
        {"name", name},
        {"seconds", seconds},
        {"outcome", outcome},
        {"status", status},
        {"inputTokens", inputTokens},
        {"outputTokens", outputTokens},
    };
    setIfPresent(object, "model", model);
    setIfPresent(object, "cachedInputTokens", cachedInputTokens);
    setIfPresent(object, "reasoningTokens", reasoningTokens);
    setIfPresent(object, "webSearchCalls", webSearchCalls);
    setIfPresent(object, "cacheWriteTokens", cacheWriteTokens);
    setIfPresent(object, "billableSearchActions", billableSearchActions);
    setIfPresent(object, "providerResponseIDHash", providerResponseIDHash);
    setIfPresent(object, "replayed", replayed);
    return object;
}

AnalysisUsage::Stage AnalysisUsage::Stage::fromJson(const JsonReader& reader)
{
    return {
        .name = reader.string("name"),
        .seconds = reader.number("seconds"),
        .outcome = reader.string("outcome"),
        .status = reader.integer("status"),
        .inputTokens = reader.integer("inputTokens"),
        .outputTokens = reader.integer("outputTokens"),
        .model = reader.optionalString("model"),
        .cachedInputTokens = reader.optionalInteger("cachedInputTokens"),
        .reasoningTokens = reader.optionalInteger("reasoningTokens"),
        .webSearchCalls = reader.optionalInteger("webSearchCalls"),
        .cacheWriteTokens = reader.optionalInteger("cacheWriteTokens"),
        .billableSearchActions = reader.optionalInteger("billableSearchActions"),
        .providerResponseIDHash = reader.optionalString("providerResponseIDHash"),
        .replayed = reader.optionalBoolean("replayed"),
    };
}

nlohmann::json AnalysisUsage::toJson() const
{
    nlohmann::json object = {
        {"model", model},
        {"started", started.seconds},
        {"elapsedSeconds", elapsedSeconds},
        {"requests", requests},
        {"reusedSteps", reusedSteps},
        {"responsesWithUsage", responsesWithUsage},
        {"inputTokens", inputTokens},
        {"outputTokens", outputTokens},
        {"reasoningTokens", reasoningTokens},
        {"rateLimitDetails", rateLimitDetails},
    };
    setIfPresent(object, "cachedInputTokens", cachedInputTokens);
    setIfPresent(object, "webSearchCalls", webSearchCalls);
    setIfPresent(object, "cacheWriteTokens", cacheWriteTokens);
    setIfPresent(object, "billableSearchActions", billableSearchActions);
    setIfPresent(object, "serverReplays", serverReplays);
    setIfPresent(object, "stages", stages);
    return object;
}

AnalysisUsage AnalysisUsage::fromJson(const JsonReader& reader)
{
    return {
        .model = reader.string("model"),
        .started = reader.date("started"),
        .elapsedSeconds = reader.number("elapsedSeconds"),
        .requests = reader.integer("requests"),
        .reusedSteps = reader.integer("reusedSteps"),
        .responsesWithUsage = reader.integer("responsesWithUsage"),
        .inputTokens = reader.integer("inputTokens"),
        .outputTokens = reader.integer("outputTokens"),
        .reasoningTokens = reader.integer("reasoningTokens"),
        .cachedInputTokens = reader.optionalInteger("cachedInputTokens"),
        .webSearchCalls = reader.optionalInteger("webSearchCalls"),
        .cacheWriteTokens = reader.optionalInteger("cacheWriteTokens"),
        .billableSearchActions = reader.optionalInteger("billableSearchActions"),
        .serverReplays = reader.optionalInteger("serverReplays"),
        .rateLimitDetails = reader.string("rateLimitDetails"),
        .stages = reader.optionalObjects("stages", Stage::fromJson),
    };
}

} // namespace skeinwell

// The lists the header declares extern.
template class std::vector<skeinwell::AnalysisUsage::Stage>;

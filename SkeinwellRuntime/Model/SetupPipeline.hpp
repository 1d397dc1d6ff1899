#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "SkeinwellCore/BusinessKnowledge/BusinessMemory.hpp"
#include "SkeinwellCore/Foundation/HttpTransport.hpp"
#include "SkeinwellCore/GuideResearch/SetupExchange.hpp"
#include "SkeinwellCore/Guides/ResearchedSetup.hpp"
#include "SkeinwellCore/Review/Opportunity.hpp"

namespace skeinwell {

// Everything one guide preparation is given, gathered on the GUI thread so
// that the preparation itself never reads the model.
struct SetupPipelineRun {
    Opportunity item;
    std::string key; // the bearer key of the AI connection
    std::string model;
    // The AI connection's relay (or an isolated runtime's transport); none:
    // requests go directly to the Responses API.
    std::shared_ptr<HttpTransport> transport;
    // The "setup-checkpoints" reply cache of the open store; none without a
    // store.
    std::optional<std::filesystem::path> cacheFolder;
    std::string memory; // the owner's business notes
    // Receives the run's usage after every change; only posts.
    SetupUsageRecorder::Report usage;
    bool forceRefresh = false;
    std::string accountScope;
    std::optional<BusinessMemory> businessMemory;
};

// Prepares one guide, on a setup job's thread; ends with CancellationError
// once `stop` is requested.
using SetupPipeline = std::function<ResearchedSetup(const SetupPipelineRun& run, std::stop_token stop)>;

} // namespace skeinwell

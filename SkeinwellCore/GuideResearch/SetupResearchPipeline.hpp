#pragma once

#include <stop_token>
#include <string_view>

#include "SkeinwellCore/GuideResearch/SetupExchange.hpp"
#include "SkeinwellCore/Guides/ResearchedSetup.hpp"

namespace skeinwell {

struct BusinessMemory;
struct Opportunity;

namespace SetupResearch {

// Prepares the setup guide of one suggestion, from the cheapest source that
// yields one: the built-in recipe (no request, no usage report); else the
// research request, whose route is checked (a blocked route becomes a guide
// with its blocker or question); then the route's typed plan compiled
// locally; else the guide request, whose blueprint is compiled and checked.
// A researched guide is stamped with the requirements snapshot, the guide
// fingerprint, the trimmed model, the time and the run's usage, which is
// also reported through `usage` after every change (it must only post).
// A model answer that fails a check is set aside in the cache and the check
// error thrown; exchange failures pass unchanged; a stop passes as
// CancellationError. `connection.clock` gives the time; with `forceRefresh`
// neither request is answered from the cache. Blocking: run it on a worker.
ResearchedSetup build(const Opportunity& item, std::string_view key, std::string_view model,
    const SetupConnection& connection, std::string_view memory, SetupUsageRecorder::Report usage, bool forceRefresh,
    std::string_view accountScope, const BusinessMemory* businessMemory, std::stop_token stop);

} // namespace SetupResearch

} // namespace skeinwell

#pragma once

#include <string_view>

#include "SkeinwellCore/Foundation/KnownHosts.hpp"

namespace skeinwell::AnalysisAPI {

// The one address of direct model requests. The AI service relays only
// requests built for exactly this address.
inline constexpr std::string_view responsesEndpoint = "https://api.openai.com/v1/responses";
static_assert(responsesEndpoint.substr(8, KnownHosts::openAIAPI.size()) == KnownHosts::openAIAPI);

} // namespace skeinwell::AnalysisAPI

#pragma once

namespace skeinwell::AnalysisAPI {

// The version of the review pipeline. It enters every cache key and scope
// digest that must change when the pipeline's prompts or rules change.
inline constexpr int analysisVersion = 10;

} // namespace skeinwell::AnalysisAPI

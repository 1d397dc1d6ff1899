// The stored analysis result, with its suggestions, guides and diagnostics:
// whatever decodes encodes to the same bytes again.
#include "SkeinwellCore/Review/AnalysisResult.hpp"
#include "fuzz/FuzzSupport.hpp"

using namespace skeinwell;

namespace {

AnalysisResult readFuzzedResult(const JsonReader& reader) { return AnalysisResult::fromJson(reader, Date{800'000'000.5}); }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzzing::requireStableEncoding(fuzzing::textOf(data, size), readFuzzedResult);
    return 0;
}

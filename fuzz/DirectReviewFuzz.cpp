// The direct review answer as the model returns it: whatever decodes encodes
// to the same bytes again (the reply cache stores it re-encoded).
#include "SkeinwellCore/Analysis/AutomaticWorkflowReview.hpp"
#include "fuzz/FuzzSupport.hpp"

using namespace skeinwell;

namespace {

AutomaticWorkflowReview readFuzzedDirectReview(const JsonReader& reader)
{
    return AutomaticWorkflowReview::fromJson(reader);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzzing::requireStableEncoding(fuzzing::textOf(data, size), readFuzzedDirectReview);
    return 0;
}

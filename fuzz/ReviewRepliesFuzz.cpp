// The two replies of a review as the model sends them and the cache keeps
// them: the workflow review and the tool-evidence report. Whatever decodes
// encodes to the same bytes again.
#include "SkeinwellCore/Review/ToolEvidence.hpp"
#include "SkeinwellCore/Review/WorkflowReview.hpp"
#include "fuzz/FuzzSupport.hpp"

using namespace skeinwell;

namespace {

WorkflowReview readFuzzedReview(const JsonReader& reader) { return WorkflowReview::fromJson(reader); }

ToolEvidenceReport readFuzzedEvidence(const JsonReader& reader) { return ToolEvidenceReport::fromJson(reader); }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text = fuzzing::textOf(data, size);
    fuzzing::requireStableEncoding(text, readFuzzedReview);
    fuzzing::requireStableEncoding(text, readFuzzedEvidence);
    return 0;
}

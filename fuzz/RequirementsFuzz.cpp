// The requirements snapshot a guide stores: whatever decodes encodes to the
// same bytes again.
#include "SkeinwellCore/Requirements/WorkflowRequirements.hpp"
#include "fuzz/FuzzSupport.hpp"

using namespace skeinwell;

namespace {

WorkflowRequirements readFuzzedSnapshot(const JsonReader& reader) { return WorkflowRequirements::fromJson(reader); }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzzing::requireStableEncoding(fuzzing::textOf(data, size), readFuzzedSnapshot);
    return 0;
}

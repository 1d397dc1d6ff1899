// The review checkpoint and the last failure's diagnostic as the saved state
// reads them back: whatever decodes encodes to the same bytes again, also
// after pruning.
#include <string>
#include <vector>

#include "SkeinwellCore/Review/BackgroundFailureDiagnostic.hpp"
#include "SkeinwellCore/Review/BackgroundReviewCheckpoint.hpp"
#include "fuzz/FuzzSupport.hpp"

using namespace skeinwell;

namespace {

BackgroundReviewCheckpoint readFuzzedCheckpoint(const JsonReader& reader)
{
    return BackgroundReviewCheckpoint::fromJson(reader);
}

BackgroundFailureDiagnostic readFuzzedDiagnostic(const JsonReader& reader)
{
    return BackgroundFailureDiagnostic::fromJson(reader);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text = fuzzing::textOf(data, size);
    fuzzing::requireStableEncoding(text, readFuzzedDiagnostic);
    fuzzing::requireStableEncoding(text, readFuzzedCheckpoint);

    BackgroundReviewCheckpoint checkpoint;
    try {
        const nlohmann::json parsed = JsonReader::parse(text);
        checkpoint = readFuzzedCheckpoint(JsonReader(parsed));
    } catch (const DecodingError&) {
        return 0;
    }
    // Keep every other reviewed id.
    // The ids are copied: pruning replaces the maps whose keys they are.
    std::vector<std::string> keptIDs;
    bool keep = true;
    for (const auto& [id, revision] : checkpoint.reviewedRevisions) {
        if (keep)
            keptIDs.push_back(id);
        keep = !keep;
    }
    checkpoint.prune(ObservationIDViews(keptIDs.begin(), keptIDs.end()));
    fuzzing::require(!checkpoint.deferredRevisions || !checkpoint.deferredRevisions->empty(),
        "pruning leaves no empty set of deferrals");
    fuzzing::requireStableEncoding(JsonWriter().write(checkpoint.toJson()), readFuzzedCheckpoint);
    return 0;
}

// The saved review batch as storage reads it back: whatever decodes encodes
// to the same bytes again, and the checks that run on a loaded batch
// (validation, the permission test, the window size test) only ever refuse
// with their own messages.
#include "SkeinwellCore/Review/AutomaticReviewWindow.hpp"
#include "SkeinwellCore/Review/BackgroundReviewBatch.hpp"
#include "fuzz/FuzzSupport.hpp"

using namespace skeinwell;

namespace {

BackgroundReviewBatch readFuzzedBatch(const JsonReader& reader) { return BackgroundReviewBatch::fromJson(reader); }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text = fuzzing::textOf(data, size);
    fuzzing::requireStableEncoding(text, readFuzzedBatch);

    BackgroundReviewBatch batch;
    try {
        const nlohmann::json parsed = JsonReader::parse(text);
        batch = readFuzzedBatch(JsonReader(parsed));
    } catch (const DecodingError&) {
        return 0;
    }
    try {
        batch.validate();
    } catch (const AnalysisError&) {
    }
    ObservationIDViews permitted;
    for (const Activity& entry : batch.entries)
        permitted.insert(entry.id);
    batch.isPermitted(batch.model, batch.scopeIdentity, permitted, "", true);
    batch.isPermitted(batch.model, batch.scopeIdentity, permitted, "order\nvault", false);
    AutomaticReviewWindow::requiresPartition(
        batch.entries, AutomaticReviewWindow::maximumBytes, AutomaticReviewWindow::maximumNewObservations);
    return 0;
}

// The direct review answer as the model returns it: whatever decodes encodes
// to the same bytes again (the reply cache stores it re-encoded), and its
// checks over a small window, with and without fragments, only ever refuse
// with their own messages.
#include <vector>

#include "SkeinwellCore/Analysis/AutomaticWorkflowReview.hpp"
#include "SkeinwellCore/Observation/Activity.hpp"
#include "fuzz/FuzzSupport.hpp"

using namespace skeinwell;

namespace {

AutomaticWorkflowReview readFuzzedDirectReview(const JsonReader& reader)
{
    return AutomaticWorkflowReview::fromJson(reader);
}

const std::vector<Activity>& fuzzedReviewWindow()
{
    static const std::vector<Activity> window = fuzzing::reviewWindow(4);
    return window;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text = fuzzing::textOf(data, size);
    fuzzing::requireStableEncoding(text, readFuzzedDirectReview);

    AutomaticWorkflowReview answer;
    try {
        const nlohmann::json parsed = JsonReader::parse(text);
        answer = readFuzzedDirectReview(JsonReader(parsed));
    } catch (const DecodingError&) {
        return 0;
    }
    const std::vector<ToolRole> fragments = {
        {"f1", "Sheets", "reference", "Row visible", {}, {"obs-1"}, false, {}},
        {"f2", "Shop admin", "destination", "Tag set", {"Tag"}, {"obs-2", "obs-3"}, true, {"obs-2", "obs-3"}},
    };
    for (std::span<const ToolRole> sent : {std::span<const ToolRole>(), std::span<const ToolRole>(fragments)}) {
        try {
            const AnalysisResult result = answer.result(sent, fuzzedReviewWindow());
            fuzzing::require(result.diagnostics && !result.diagnostics->empty(), "a result explains itself");
        } catch (const AnalysisError&) {
        }
    }
    return 0;
}

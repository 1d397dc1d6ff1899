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
    static const std::vector<Activity> window = [] {
        std::vector<Activity> entries;
        for (int i = 1; i <= 4; ++i) {
            Activity entry;
            entry.id = "obs-" + std::to_string(i);
            entry.timestamp = Date{800'000'000.0 + i * 20};
            entry.lastSeen = entry.timestamp + 10;
            entry.app = "Firefox";
            entry.bundleID = "org.mozilla.firefox";
            entry.title = "Order 1042 - Shop admin";
            entry.text = "Order 1042 Tag VIP, seen as " + entry.id;
            entries.push_back(entry);
        }
        return entries;
    }();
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

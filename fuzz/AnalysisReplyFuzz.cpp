// A reply of the Responses API read as an analysis result, and the same
// bytes as the model's answer inside a completed reply: reading only ever
// refuses with the reply checks' sentence ("Analysis: …") or the decoder's
// error, a validated result explains itself with the direct review's stage,
// and whatever comes out encodes to stable bytes.
#include <string>
#include <vector>

#include "SkeinwellCore/Analysis/AnalysisExchange.hpp"
#include "SkeinwellCore/Observation/Activity.hpp"
#include "SkeinwellCore/Review/SuggestionValidation.hpp"
#include "fuzz/FuzzSupport.hpp"

using namespace skeinwell;

namespace {

constexpr Date fuzzedReplyNow{800'000'000};

const std::vector<Activity>& fuzzedReplyWindow()
{
    static const std::vector<Activity> window = fuzzing::reviewWindow(3);
    return window;
}

AnalysisResult readFuzzedReplyResult(const JsonReader& reader)
{
    return AnalysisResult::fromJson(reader, fuzzedReplyNow);
}

void parseFuzzedReply(std::string_view body, int status)
{
    for (const bool validate : {false, true}) {
        AnalysisResult result;
        try {
            result = AnalysisAPI::parse(body, status, fuzzedReplyWindow(), validate, fuzzedReplyNow);
        } catch (const AnalysisError& error) {
            fuzzing::require(error.message().starts_with("Analysis: "), "a refused reply says where it failed");
            continue;
        } catch (const DecodingError&) {
            continue;
        }
        if (validate)
            fuzzing::require(result.diagnostics && !result.diagnostics->empty()
                    && result.diagnostics->back().stage == SuggestionValidation::directReviewStage,
                "a validated result explains itself");
        fuzzing::requireStableEncoding(JsonWriter().write(result.toJson()), readFuzzedReplyResult);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text = fuzzing::textOf(data, size);
    parseFuzzedReply(text, 200);
    parseFuzzedReply(text, 429);

    // The input as the model's answer. Text that is not UTF-8 cannot be
    // put in a JSON reply, so it is repaired first, as a reply would be.
    const nlohmann::json completed = {
        {"status", "completed"}, {"output", {{{"content", {{{"type", "output_text"}, {"text", std::string(text)}}}}}}}};
    parseFuzzedReply(completed.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), 200);
    return 0;
}

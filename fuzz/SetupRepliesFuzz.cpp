// A guide stage's reply as the Responses API sends it: the answer text, the
// cited sources and the failure message, and the whole exchange over a
// transport that returns the input. A malformed reply ends in a sentence for
// the user or the JSON reader's refusal, never in anything else.
#include "SkeinwellCore/GuideResearch/SetupExchange.hpp"
#include "fuzz/FuzzSupport.hpp"

using namespace skeinwell;

namespace {

// Answers every request with the fuzzed body and a status of 200.
class FuzzedSetupReplies final : public HttpTransport {
public:
    explicit FuzzedSetupReplies(std::string_view body) : m_body(body) {}
    HttpResponse send(const HttpRequest&, std::stop_token) override { return {std::string(m_body), 200, {}}; }

private:
    std::string_view m_body;
};

void readFuzzedReply(const nlohmann::json& reply)
{
    try {
        fuzzing::require(!SetupResearch::outputText(reply).empty(), "an answer is never empty");
    } catch (const AnalysisError& error) {
        fuzzing::require(!error.message().empty(), "a refused answer has a sentence");
    }
    for (const std::string& url : SetupResearch::sourceURLs(reply))
        fuzzing::require(!url.empty() || reply.dump().find("\"url\":\"\"") != std::string::npos,
            "an empty source is one the reply named");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text = fuzzing::textOf(data, size);
    for (const int status : {0, 302, 401, 403, 429, 503, 600})
        fuzzing::require(!SetupResearch::responseError(status, text).message().empty(), "every status has a sentence");

    const nlohmann::json reply = nlohmann::json::parse(text, nullptr, false);
    if (!reply.is_discarded())
        readFuzzedReply(reply);

    ManualClock clock;
    FuzzedSetupReplies transport(text);
    SetupUsageRecorder recorder("m1", {}, clock);
    SetupResearch::SetupConnection connection;
    connection.platform = &transport;
    connection.clock = &clock;
    try {
        const SetupResearch::Response response = SetupResearch::send(
            "sk-fuzz", "m1", "i", "t", nlohmann::json::object(), connection, "Research", recorder, false, {});
        fuzzing::require(response.object.is_object(), "an accepted reply is an object");
    } catch (const AnalysisError&) {
    } catch (const DecodingError&) {
    }
    fuzzing::require(recorder.value().requests == 1, "one request per exchange");
    return 0;
}

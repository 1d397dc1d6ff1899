#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "SkeinwellCore/Foundation/HttpTransport.hpp"
#include "SkeinwellCore/Foundation/KnownHosts.hpp"

namespace skeinwell {

struct Activity;
struct AnalysisImage;
struct AnalysisInput;

// How review requests to the Responses API are put together. The body is
// written with sorted keys through the one JSON writer, so equal requests
// give byte-identical bodies: the reply cache is keyed by them and the size
// caps measure them.
namespace AnalysisAPI {

// Where every review request goes: the Responses API. Tests that need a
// server re-target it in their own transport, never through a setting.
inline constexpr auto responsesEndpointText = [] {
    constexpr std::string_view scheme = "https://";
    constexpr std::string_view path = "/v1/responses";
    std::array<char, scheme.size() + KnownHosts::openAIAPI.size() + path.size()> text{};
    auto end = std::copy(scheme.begin(), scheme.end(), text.begin());
    end = std::copy(KnownHosts::openAIAPI.begin(), KnownHosts::openAIAPI.end(), end);
    std::copy(path.begin(), path.end(), end);
    return text;
}();
inline constexpr std::string_view responsesEndpoint{responsesEndpointText.data(), responsesEndpointText.size()};

// The model that gets reasoning, a prompt cache key and larger defaults;
// compared by exact equality.
inline constexpr std::string_view solModel = "gpt-6.1-sol";
inline constexpr std::int64_t solMaximumOutput = 24'000;
inline constexpr std::int64_t defaultMaximumOutput = 8'000;
// Cap of the text-only body of extraction, grouping and design requests.
inline constexpr std::size_t solBodyCap = 256'000;
inline constexpr std::size_t defaultBodyCap = 48'000;
// Cap of the body once the images are in.
inline constexpr std::size_t maximumBodyWithImages = 12'000'000;
// The limit of one review exchange, carried by every review request.
inline constexpr double requestTimeoutSeconds = 90;

inline constexpr std::string_view extractionPhase = "Extract the factual tool-use fragments in this batch.";
inline constexpr std::string_view extractionHeader = "Observed activity (JSON lines):";
inline constexpr std::string_view extractionResponseName = "tool_evidence";
inline constexpr std::string_view extractionFallbackResponseName = "tool_evidence_fallback";

inline constexpr std::string_view oversizedRequestMessage
    = "This request exceeds the safe analysis size. No evidence was silently removed; select a shorter session.";
inline constexpr std::string_view oversizedScreenshotsMessage = "The selected screenshots are too large.";
inline constexpr std::string_view oversizedUploadMessage = "The selected images exceed the upload limit.";
inline constexpr std::string_view rejectedKeyMessage = "The API key was not accepted. Update it in Settings.";

// What one request asks of the model. Absent schema and base instructions
// mean the analysis schema and the analyst instructions; an absent output
// maximum means the model's default.
struct RequestContent {
    std::string_view text;
    std::string_view model;
    std::string_view phase;
    std::optional<nlohmann::json> outputSchema;
    std::optional<std::string_view> baseInstructions;
    std::size_t maximumBodyBytes = 0;
    std::span<const AnalysisImage> images;
    std::string_view responseName;
    std::optional<std::int64_t> maximumOutput;
    std::optional<std::string_view> cacheScope;
};

// The request body. The text-only body is checked against its cap before
// any image is looked at; then at most four images of at most 2,000,000
// bytes each are added as one user message and the whole is checked against
// 12,000,000 bytes. Throws AnalysisError with the size messages above.
std::string requestBody(const RequestContent& content);

// The text-only body cap of extraction, grouping and design requests.
std::size_t bodyCap(std::string_view model);

// The bytes `text` takes inside a request body: the text escaped as the
// body's writer escapes it, without the quotes around it.
std::size_t escapedBytes(std::string_view text);

// What the text-only body of one kind of request weighs for any text. The
// text is escaped once more inside the body (quotes, backslashes, control
// characters), so a text within its own budget can still make a body over
// the cap; pages and batches are fitted with this measure, not with the
// text's size. The body of a text is the body of the empty text plus the
// escaped text, so the fixed part is written once.
class BodyMeasure {
public:
    // `content.text` is not read; the cap is `content.maximumBodyBytes`.
    explicit BodyMeasure(const RequestContent& content);

    std::size_t bytes(std::string_view text) const { return m_fixedBytes + escapedBytes(text); }
    bool fits(std::string_view text) const { return bytes(text) <= m_cap; }
    std::size_t cap() const { return m_cap; }

private:
    std::size_t m_fixedBytes;
    std::size_t m_cap;
};

// The length of the longest leading run of `count` items that `fits`, or 0
// when not even the first item fits. `fits` must hold for every run up to
// some length and for none past it (a body grows with every item).
std::size_t longestFittingRun(std::size_t count, const std::function<bool(std::size_t length)>& fits);

// SHA-256 of "<scope>|<model>|<responseName>|v<analysisVersion>".
std::string promptCacheKey(std::string_view scope, std::string_view model, std::string_view responseName);

// The "Authorization" header value for `key`. A key holding a line break or
// another control character (a paste across two lines) would break the
// header line, so it is refused with the message the service gives a wrong
// key.
std::string authorization(std::string_view key);

// The input text of an extraction request: the header line, the
// observation format instructions and a line feed, then the compact
// observation text of the input's observations.
std::string extractionText(const AnalysisInput& input);

// The body of the evidence-extraction request for one input: the
// extraction schema and instructions, the model's body cap, no output
// maximum and no cache scope. The images are checked against the input's
// observations first; that failure is thrown unchanged.
std::string extractionBody(
    const AnalysisInput& input, std::string_view model, std::span<const AnalysisImage> images, bool fallback);

// The size of the text-only extraction body over these observations, as
// the request below writes it under the fallback response name (the longer
// of the two), which is what the body cap is checked against.
std::size_t extractionBodyBytes(std::span<const Activity> entries, std::string_view model);

// The batches with every one whose text-only extraction body is over the
// model's cap split, in order and without overlap, into the longest runs
// that fit. A batch within the cap stays as it is. The observation text of
// a batch is escaped once more inside the body, so a batch within its text
// budget can still make a body over the cap.
std::vector<AnalysisInput> fitExtractionBatches(std::vector<AnalysisInput> batches, std::string_view model);

// The POST request of `content` to the Responses endpoint with the bearer
// key and the JSON content type. The key is checked
// before anything else; then the body as requestBody() builds it.
HttpRequest request(const RequestContent& content, std::string_view key);

// The evidence-extraction request for one input (see extractionBody).
HttpRequest request(const AnalysisInput& input, std::string_view key, std::string_view model,
    std::span<const AnalysisImage> images, bool fallback);

} // namespace AnalysisAPI

} // namespace skeinwell

#include "SkeinwellCore/Analysis/AnalysisRequest.hpp"

#include "SkeinwellCore/Analysis/AnalysisAPI.hpp"
#include "SkeinwellCore/Foundation/Base64.hpp"
#include "SkeinwellCore/Foundation/Digest.hpp"
#include "SkeinwellCore/Foundation/Errors.hpp"
#include "SkeinwellCore/Foundation/Json.hpp"
#include "SkeinwellCore/Foundation/Text.hpp"
#include "SkeinwellCore/Observation/AnalysisInput.hpp"
#include "SkeinwellCore/Observation/ObservationCompression.hpp"
#include "SkeinwellCore/Review/ToolEvidence.hpp"
#include "SkeinwellCore/Screenshots/AnalysisImage.hpp"

namespace skeinwell::AnalysisAPI {

namespace {

bool isSolModel(std::string_view model) { return model == solModel; }

HttpRequest responsesRequest(std::string authorizationValue, std::string body)
{
    return {
        .method = "POST",
        .url = std::string(responsesEndpoint),
        .headers = {{"Authorization", std::move(authorizationValue)}, {"Content-Type", "application/json"}},
        .body = std::move(body),
        .timeout = requestTimeoutSeconds,
    };
}

std::string instructionsOf(const RequestContent& content)
{
    std::string text(content.baseInstructions.value_or(instructions()));
    text += '\n';
    text += content.phase;
    return text;
}

// The one user message of a request with images: the request text, then
// each image after its evidence label.
nlohmann::json imageMessage(const RequestContent& content)
{
    nlohmann::json parts = nlohmann::json::array();
    parts.push_back({{"type", "input_text"}, {"text", content.text}});
    for (const AnalysisImage& image : content.images) {
        parts.push_back({{"type", "input_text"}, {"text", image.evidenceLabel()}});
        parts.push_back({
            {"type", "input_image"},
            {"detail", "high"},
            {"image_url", "data:image/jpeg;base64," + Base64::encode(image.data)},
        });
    }
    return nlohmann::json::array({{{"role", "user"}, {"content", std::move(parts)}}});
}

} // namespace

std::size_t bodyCap(std::string_view model) { return isSolModel(model) ? solBodyCap : defaultBodyCap; }

std::string promptCacheKey(std::string_view scope, std::string_view model, std::string_view responseName)
{
    std::string text(scope);
    text += '|';
    text += model;
    text += '|';
    text += responseName;
    text += "|v";
    text += Text::decimal(analysisVersion);
    return sha256Hex(text);
}

std::string authorization(std::string_view key)
{
    for (const char c : key)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            throw AnalysisError(std::string(rejectedKeyMessage));
    return "Bearer " + std::string(key);
}

namespace {

// The text-only body, before any cap is checked: the size caps measure
// exactly these bytes once written.
nlohmann::json textOnlyBody(const RequestContent& content)
{
    const bool sol = isSolModel(content.model);
    nlohmann::json body = {
        {"model", content.model},
        {"store", false},
        {"instructions", instructionsOf(content)},
        {"input", content.text},
        {"max_output_tokens", content.maximumOutput.value_or(sol ? solMaximumOutput : defaultMaximumOutput)},
        {"text",
            {{"format",
                {
                    {"type", "json_schema"},
                    {"name", content.responseName},
                    {"strict", true},
                    {"schema", content.outputSchema ? *content.outputSchema : schema()},
                }}}},
    };
    if (sol)
        body["reasoning"] = {{"effort", "medium"}};
    if (sol && content.cacheScope)
        body["prompt_cache_key"] = promptCacheKey(*content.cacheScope, content.model, content.responseName);

    return body;
}

RequestContent extractionContent(
    std::string_view text, std::string_view model, std::span<const AnalysisImage> images, bool fallback)
{
    return {
        .text = text,
        .model = model,
        .phase = extractionPhase,
        .outputSchema = ToolEvidenceReport::schema(),
        .baseInstructions = ToolEvidenceReport::instructions(),
        .maximumBodyBytes = bodyCap(model),
        .images = images,
        .responseName = fallback ? extractionFallbackResponseName : extractionResponseName,
        .maximumOutput = std::nullopt,
        .cacheScope = std::nullopt,
    };
}

} // namespace

std::size_t escapedBytes(std::string_view text)
{
    // The writer repairs invalid UTF-8 as the body's writer does, so this is
    // the exact size, quotes aside.
    return JsonWriter::canonical().write(nlohmann::json(std::string(text))).size() - 2;
}

BodyMeasure::BodyMeasure(const RequestContent& content) : m_cap(content.maximumBodyBytes)
{
    RequestContent empty = content;
    empty.text = {};
    m_fixedBytes = JsonWriter::canonical().write(textOnlyBody(empty)).size();
}

std::size_t longestFittingRun(std::size_t count, const std::function<bool(std::size_t length)>& fits)
{
    std::size_t low = 0; // fits (the empty run always does)
    std::size_t high = count + 1; // does not fit
    while (high - low > 1) {
        const std::size_t middle = low + (high - low) / 2;
        (fits(middle) ? low : high) = middle;
    }
    return low;
}

std::string requestBody(const RequestContent& content)
{
    nlohmann::json body = textOnlyBody(content);
    const JsonWriter writer = JsonWriter::canonical();
    std::string bytes = writer.write(body);
    if (bytes.size() > content.maximumBodyBytes)
        throw AnalysisError(std::string(oversizedRequestMessage));
    if (content.images.empty())
        return bytes;

    if (content.images.size() > AnalysisImage::maximumCount)
        throw AnalysisError(std::string(oversizedScreenshotsMessage));
    for (const AnalysisImage& image : content.images)
        if (image.data.size() > AnalysisImage::maximumBytes)
            throw AnalysisError(std::string(oversizedScreenshotsMessage));
    body["instructions"] = instructionsOf(content) + "\n" + std::string(AnalysisImage::instructions);
    body["input"] = imageMessage(content);
    bytes = writer.write(body);
    if (bytes.size() > maximumBodyWithImages)
        throw AnalysisError(std::string(oversizedUploadMessage));
    return bytes;
}

std::string extractionText(const AnalysisInput& input)
{
    std::string text(extractionHeader);
    text += '\n';
    text += ObservationCompression::instructions;
    text += '\n';
    text += ObservationCompression::text(input.entries);
    return text;
}

std::string extractionBody(
    const AnalysisInput& input, std::string_view model, std::span<const AnalysisImage> images, bool fallback)
{
    AnalysisImage::validate(images, input.entries);
    const std::string text = extractionText(input);
    return requestBody(extractionContent(text, model, images, fallback));
}

std::size_t extractionBodyBytes(std::span<const Activity> entries, std::string_view model)
{
    const std::string text = extractionText(AnalysisInput(std::vector<Activity>(entries.begin(), entries.end())));
    return JsonWriter::canonical().write(textOnlyBody(extractionContent(text, model, {}, true))).size();
}

std::vector<AnalysisInput> fitExtractionBatches(std::vector<AnalysisInput> batches, std::string_view model)
{
    const std::size_t cap = bodyCap(model);
    std::vector<AnalysisInput> fitted;
    fitted.reserve(batches.size());
    for (AnalysisInput& batch : batches) {
        const std::span<const Activity> entries = batch.entries;
        if (extractionBodyBytes(entries, model) <= cap) {
            fitted.push_back(std::move(batch));
            continue;
        }
        // Longest runs that fit, front to back. The body grows with every
        // observation, so each run's length is found by halving; an
        // observation too large on its own is sent alone and refused with
        // the size message.
        std::size_t start = 0;
        while (start < entries.size()) {
            const std::span<const Activity> rest = entries.subspan(start);
            const std::size_t length = std::max<std::size_t>(1, longestFittingRun(rest.size(), [&](std::size_t n) {
                return extractionBodyBytes(rest.first(n), model) <= cap;
            }));
            const std::span<const Activity> run = rest.first(length);
            fitted.emplace_back(std::vector<Activity>(run.begin(), run.end()));
            start += length;
        }
    }
    return fitted;
}

HttpRequest request(const RequestContent& content, std::string_view key)
{
    std::string bearer = authorization(key);
    return responsesRequest(std::move(bearer), requestBody(content));
}

HttpRequest request(const AnalysisInput& input, std::string_view key, std::string_view model,
    std::span<const AnalysisImage> images, bool fallback)
{
    std::string bearer = authorization(key);
    return responsesRequest(std::move(bearer), extractionBody(input, model, images, fallback));
}

} // namespace skeinwell::AnalysisAPI

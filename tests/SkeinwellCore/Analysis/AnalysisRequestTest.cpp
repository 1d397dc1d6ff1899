#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "SkeinwellCore/Analysis/AnalysisAPI.hpp"
#include "SkeinwellCore/Analysis/AnalysisRequest.hpp"
#include "SkeinwellCore/Analysis/AutomaticWorkflowReview.hpp"
#include "SkeinwellCore/Foundation/Base64.hpp"
#include "SkeinwellCore/Foundation/Errors.hpp"
#include "SkeinwellCore/Foundation/Json.hpp"
#include "SkeinwellCore/Observation/AnalysisInput.hpp"
#include "SkeinwellCore/Observation/ObservationCompression.hpp"
#include "SkeinwellCore/Review/ToolEvidence.hpp"
#include "SkeinwellCore/Screenshots/AnalysisImage.hpp"
#include "tests/Support/ReviewFixtures.hpp"
#include "tests/Support/ScreenshotFixtures.hpp"

using namespace skeinwell;
using namespace skeinwell::fixtures;

namespace {

AnalysisAPI::RequestContent directContent(std::string_view model, std::span<const AnalysisImage> images = {})
{
    return {
        .text = "Observation text",
        .model = model,
        .phase = "",
        .outputSchema = AutomaticWorkflowReview::schema(),
        .baseInstructions = AutomaticWorkflowReview::instructions(),
        .maximumBodyBytes = 256'000,
        .images = images,
        .responseName = AutomaticWorkflowReview::responseName,
        .maximumOutput = std::nullopt,
        .cacheScope = std::nullopt,
    };
}

nlohmann::json parsedBody(const AnalysisAPI::RequestContent& content)
{
    return nlohmann::json::parse(AnalysisAPI::requestBody(content));
}

std::string failureOf(const AnalysisAPI::RequestContent& content)
{
    try {
        AnalysisAPI::requestBody(content);
    } catch (const AnalysisError& error) {
        return error.what();
    }
    return "";
}

// The length of the text-only body for `content` with a text of `length`
// bytes: the body grows one byte per plain character.
std::size_t textOnlyBodySize(AnalysisAPI::RequestContent content, std::string& text, std::size_t length)
{
    text.assign(length, 'x');
    content.text = text;
    content.images = {};
    content.maximumBodyBytes = SIZE_MAX;
    return AnalysisAPI::requestBody(content).size();
}

} // namespace

TEST(AnalysisRequestTest, BodyFieldsFollowTheModelOutputMaximumScopeAndImages)
{
    const std::vector<AnalysisImage> images = {automaticFrame("frame-1", "obs-1", 5), attachedImage("image-2", "obs-2")};
    const struct {
        std::string_view model;
        std::optional<std::int64_t> maximumOutput;
        std::optional<std::string_view> cacheScope;
        bool withImages;
        std::int64_t expectedMaximum;
        bool reasoning;
        bool cacheKey;
    } cases[] = {
        {"gpt-6.1-sol", std::nullopt, std::nullopt, false, 24'000, true, false},
        {"gpt-6.1-sol", 10'000, "scope-1", false, 10'000, true, true},
        {"gpt-6.1-sol", std::nullopt, "scope-1", true, 24'000, true, true},
        {"gpt-6.1-sol-2026", std::nullopt, "scope-1", false, 8'000, false, false},
        {"gpt-6-luna", 10'000, "scope-1", true, 10'000, false, false},
        {"GPT-6.1-SOL", std::nullopt, std::nullopt, false, 8'000, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.model) + (c.withImages ? " with images" : ""));
        AnalysisAPI::RequestContent content = directContent(c.model, c.withImages ? images : std::span<const AnalysisImage>());
        content.maximumOutput = c.maximumOutput;
        content.cacheScope = c.cacheScope;
        const nlohmann::json body = parsedBody(content);

        EXPECT_EQ(body["model"], c.model);
        EXPECT_EQ(body["store"], false);
        EXPECT_EQ(body["max_output_tokens"], c.expectedMaximum);
        EXPECT_EQ(body.contains("reasoning"), c.reasoning);
        if (c.reasoning) {
            EXPECT_EQ(body["reasoning"], nlohmann::json({{"effort", "medium"}}));
        }
        EXPECT_EQ(body.contains("prompt_cache_key"), c.cacheKey);
        EXPECT_EQ(body["text"]["format"]["name"], "automatic_workflow_review");
        EXPECT_EQ(body["text"]["format"]["type"], "json_schema");
        EXPECT_EQ(body["text"]["format"]["strict"], true);
        EXPECT_EQ(body["text"]["format"]["schema"], AutomaticWorkflowReview::schema());

        const std::string base(AutomaticWorkflowReview::instructions());
        if (!c.withImages) {
            EXPECT_EQ(body["instructions"], base + "\n") << "an empty phase leaves a final line feed";
            EXPECT_EQ(body["input"], "Observation text");
            continue;
        }
        EXPECT_EQ(body["instructions"], base + "\n\n" + std::string(AnalysisImage::instructions));
        ASSERT_EQ(body["input"].size(), 1u);
        EXPECT_EQ(body["input"][0]["role"], "user");
        const nlohmann::json& parts = body["input"][0]["content"];
        ASSERT_EQ(parts.size(), 5u);
        EXPECT_EQ(parts[0], nlohmann::json({{"type", "input_text"}, {"text", "Observation text"}}));
        for (std::size_t i = 0; i < images.size(); ++i) {
            EXPECT_EQ(parts[1 + 2 * i], nlohmann::json({{"type", "input_text"}, {"text", images[i].evidenceLabel()}}));
            EXPECT_EQ(parts[2 + 2 * i],
                nlohmann::json({{"type", "input_image"}, {"detail", "high"},
                    {"image_url", "data:image/jpeg;base64," + Base64::encode(images[i].data)}}));
        }
    }
}

TEST(AnalysisRequestTest, AbsentSchemaAndInstructionsMeanTheAnalystDefaults)
{
    AnalysisAPI::RequestContent content = directContent("gpt-6-luna");
    content.outputSchema.reset();
    content.baseInstructions.reset();
    content.phase = "Design each group.";
    const nlohmann::json body = parsedBody(content);
    EXPECT_EQ(body["instructions"], std::string(AnalysisAPI::instructions()) + "\nDesign each group.");
    EXPECT_EQ(body["text"]["format"]["schema"], AnalysisAPI::schema());
}

TEST(AnalysisRequestTest, IdenticalArgumentsGiveIdenticalSortedBytes)
{
    const std::vector<AnalysisImage> images = {automaticFrame("frame-1", "obs-1", 5)};
    AnalysisAPI::RequestContent content = directContent("gpt-6.1-sol", images);
    content.cacheScope = "scope-1";
    content.text = "a/b";
    const std::string body = AnalysisAPI::requestBody(content);
    EXPECT_EQ(AnalysisAPI::requestBody(content), body);
    EXPECT_EQ(body, JsonWriter::canonical().write(nlohmann::json::parse(body)));
    EXPECT_NE(body.find(R"("text":"a\/b")"), std::string::npos) << "slashes escaped as the caps measure them";
}

TEST(AnalysisRequestTest, PromptCacheKeyIsTheDigestOfScopeModelNameAndVersion)
{
    // sha256("scope-1|gpt-6.1-sol|automatic_workflow_review|v10"), computed outside the code.
    constexpr std::string_view expected = "daba4e07c0fceeb260de48ada047eae9822af70ef65a4764a41880ba7ab41a03";
    EXPECT_EQ(AnalysisAPI::promptCacheKey("scope-1", "gpt-6.1-sol", "automatic_workflow_review"), expected);
    AnalysisAPI::RequestContent content = directContent("gpt-6.1-sol");
    content.cacheScope = "scope-1";
    EXPECT_EQ(parsedBody(content)["prompt_cache_key"], expected);
}

TEST(AnalysisRequestTest, SizeLimitsAreCheckedInOrder)
{
    std::string text;
    const std::size_t atCap = textOnlyBodySize(directContent("gpt-6-luna"), text, 1000);
    const std::vector<AnalysisImage> one = {automaticFrame("frame-1", "obs-1", 5)};
    const std::vector<std::uint8_t> largest = jpegBytes(1, 2'000'000);
    const std::vector<AnalysisImage> fourLargest = {attachedImage("a", "obs-1", largest),
        attachedImage("b", "obs-1", largest), attachedImage("c", "obs-1", largest),
        attachedImage("d", "obs-1", largest)};
    std::vector<AnalysisImage> five = fourLargest;
    five.push_back(attachedImage("e", "obs-1"));
    const std::vector<AnalysisImage> oneOver = {attachedImage("a", "obs-1", jpegBytes(1, 2'000'001))};
    // Four images of the largest size take about 10,700,000 bytes in Base64;
    // a long text under a generous cap pushes the whole over 12,000,000.
    const std::string longText(1'400'000, 'x');

    const std::string safeSize(AnalysisAPI::oversizedRequestMessage);
    const std::string tooLarge(AnalysisAPI::oversizedScreenshotsMessage);
    const std::string upload(AnalysisAPI::oversizedUploadMessage);
    const struct {
        const char* name;
        std::string_view text;
        std::size_t cap;
        std::span<const AnalysisImage> images;
        std::string failure;
    } cases[] = {
        {"text at its cap", text, atCap, {}, ""},
        {"one byte over the cap", text, atCap - 1, {}, safeSize},
        {"at the cap with images", text, atCap, one, ""},
        {"over the cap before the image checks", text, atCap - 1, five, safeSize},
        {"four images of 2,000,000 bytes", text, atCap, fourLargest, ""},
        {"a fifth image", text, atCap, five, tooLarge},
        {"one image of 2,000,001 bytes", text, atCap, oneOver, tooLarge},
        {"a body over 12,000,000 bytes", longText, 2'000'000, fourLargest, upload},
    };
    for (const auto& c : cases) {
        AnalysisAPI::RequestContent content = directContent("gpt-6-luna", c.images);
        content.text = c.text;
        content.maximumBodyBytes = c.cap;
        EXPECT_EQ(failureOf(content), c.failure) << c.name;
    }
}

TEST(AnalysisRequestTest, RequestIsAPostToTheResponsesEndpoint)
{
    const AnalysisAPI::RequestContent content = directContent("gpt-6.1-sol");
    const HttpRequest request = AnalysisAPI::request(content, "sk-test-123");
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.url, "https://api.openai.com/v1/responses");
    EXPECT_EQ(request.headers,
        (HttpHeaders{{"Authorization", "Bearer sk-test-123"}, {"Content-Type", "application/json"}}));
    EXPECT_EQ(request.body, AnalysisAPI::requestBody(content));
    EXPECT_EQ(request.timeout, 90);
    // A reply moves no byte until the model is done: no idle limit may cut
    // it before the 90 seconds.
    EXPECT_EQ(request.idleTimeout, std::nullopt);

    const AnalysisInput input({reviewObservation("obs-1", 0, 20)});
    EXPECT_EQ(AnalysisAPI::request(input, "sk-test-123", "gpt-6-luna", {}, true).body,
        AnalysisAPI::extractionBody(input, "gpt-6-luna", {}, true));
}

TEST(AnalysisRequestTest, AKeyWithAControlCharacterIsRefusedBeforeItReachesAHeader)
{
    EXPECT_EQ(AnalysisAPI::authorization("sk-test-123"), "Bearer sk-test-123");
    // Refused first, even when the body would fail too.
    AnalysisAPI::RequestContent oversized = directContent("gpt-6-luna");
    oversized.maximumBodyBytes = 10;
    try {
        AnalysisAPI::request(oversized, "sk-test\n123");
        ADD_FAILURE() << "accepted a key with a line feed";
    } catch (const AnalysisError& error) {
        EXPECT_STREQ(error.what(), "The API key was not accepted. Update it in Settings.");
    }
    const std::string_view keys[] = {"sk-test\n123", "sk-test-123\r", std::string_view("sk\0test", 7), "sk\ttest"};
    for (std::string_view key : keys) {
        try {
            AnalysisAPI::authorization(key);
            ADD_FAILURE() << "accepted a key with a control character";
        } catch (const AnalysisError& error) {
            EXPECT_STREQ(error.what(), "The API key was not accepted. Update it in Settings.");
        }
    }
}

TEST(AnalysisRequestTest, ExtractionRequestCarriesTheHeaderFormatAndCompactText)
{
    const AnalysisInput input({reviewObservation("obs-2", 30, 40), reviewObservation("obs-1", 0, 20)});
    const nlohmann::json body = nlohmann::json::parse(AnalysisAPI::extractionBody(input, "gpt-6-luna", {}, false));
    EXPECT_EQ(body["input"],
        "Observed activity (JSON lines):\n" + std::string(ObservationCompression::instructions) + "\n"
            + ObservationCompression::text(input.entries));
    EXPECT_EQ(body["instructions"],
        std::string(ToolEvidenceReport::instructions()) + "\nExtract the factual tool-use fragments in this batch.");
    EXPECT_EQ(body["text"]["format"]["name"], "tool_evidence");
    EXPECT_EQ(body["text"]["format"]["schema"], ToolEvidenceReport::schema());
    EXPECT_EQ(body["max_output_tokens"], 8000);

    const nlohmann::json fallback
        = nlohmann::json::parse(AnalysisAPI::extractionBody(input, "gpt-6.1-sol", {}, true));
    EXPECT_EQ(fallback["text"]["format"]["name"], "tool_evidence_fallback");
    EXPECT_FALSE(fallback.contains("prompt_cache_key"));

    const std::vector<AnalysisImage> stranger = {attachedImage("image-1", "obs-9")};
    EXPECT_THROW(AnalysisAPI::extractionBody(input, "gpt-6-luna", stranger, false), AnalysisError);
    const std::vector<AnalysisImage> linked = {attachedImage("image-1", "obs-1")};
    EXPECT_EQ(nlohmann::json::parse(AnalysisAPI::extractionBody(input, "gpt-6-luna", linked, false))["input"][0]
                  ["content"]
                      .size(),
        3u);
}

TEST(AnalysisRequestTest, ExtractionBodyCapFollowsTheModel)
{
    Activity large = reviewObservation("obs-1", 0, 20);
    for (int i = 0; large.text.size() < 60'000; ++i)
        large.text += "Order line for the next customer\n";
    const AnalysisInput input({large});
    EXPECT_THROW(AnalysisAPI::extractionBody(input, "gpt-6-luna", {}, false), AnalysisError);
    EXPECT_NO_THROW(AnalysisAPI::extractionBody(input, "gpt-6.1-sol", {}, false));
}

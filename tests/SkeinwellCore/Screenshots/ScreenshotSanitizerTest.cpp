#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "SkeinwellCore/Foundation/Digest.hpp"
#include "SkeinwellCore/Privacy/Privacy.hpp"
#include "SkeinwellCore/Screenshots/JpegEncoder.hpp"
#include "SkeinwellCore/Screenshots/ScreenshotSanitizer.hpp"
#include "tests/Support/ScreenshotFixtures.hpp"

namespace skeinwell {
namespace {

using ScreenshotSanitizer::Line;
using ScreenshotSanitizer::NormalizedRect;

constexpr Rgba white = {255, 255, 255, 255};

RasterImage opaqueNoise(int width, int height)
{
    auto image = *RasterImage::make(width, height);
    std::uint32_t state = 12345;
    for (int y = 0; y < height; ++y) {
        auto row = image.row(y);
        for (std::size_t i = 0; i < row.size(); ++i) {
            state = state * 1103515245u + 12345u;
            row[i] = i % 4 == 3 ? 255 : static_cast<std::uint8_t>(state >> 16);
        }
    }
    return image;
}

Line textLine(std::string text) { return {std::move(text), {}, std::nullopt}; }

std::vector<Line> textLines(std::initializer_list<const char*> texts)
{
    std::vector<Line> lines;
    for (const char* text : texts)
        lines.push_back(textLine(text));
    return lines;
}

// Lines placed by their pixel box in a 512 × 256 image, measured from the
// upper left the way a picture is looked at; the helper turns them into the
// recogniser's normalised boxes with the origin at the lower left. Powers of
// two keep every edge an exact binary fraction.
constexpr int sceneWidth = 512;
constexpr int sceneHeight = 256;

Line placed(std::string text, PixelRect box)
{
    return {std::move(text),
        {static_cast<double>(box.x) / sceneWidth, static_cast<double>(sceneHeight - box.y - box.height) / sceneHeight,
            static_cast<double>(box.width) / sceneWidth, static_cast<double>(box.height) / sceneHeight},
        0.9f};
}

PixelRect padded(PixelRect box) { return {box.x - 4, box.y - 4, box.width + 8, box.height + 8}; }

bool contains(PixelRect rect, int x, int y)
{
    return x >= rect.x && x < rect.x + rect.width && y >= rect.y && y < rect.y + rect.height;
}

// Every pixel inside one of `masks` has the mask colour; every other pixel
// kept its colour.
void expectMaskedExactly(const RasterImage& image, Rgba original, const std::vector<PixelRect>& masks)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const bool masked = std::ranges::any_of(masks, [&](PixelRect r) { return contains(r, x, y); });
            ASSERT_EQ(image.pixel(x, y), masked ? ScreenshotSanitizer::maskColour : original) << "at " << x << "," << y;
        }
}

TEST(ScreenshotSanitizerTest, SensitiveScreens)
{
    const struct {
        std::vector<Line> lines;
        bool sensitive;
    } cases[] = {
        {textLines({"Sign in", "Password"}), true},
        {textLines({"Enter the verification code"}), true},
        {textLines({"One-time code sent"}), true},
        {textLines({"Settings", "Show API key"}), true},
        {textLines({"Write down your recovery phrase"}), true},
        {textLines({"Card number"}), false},
        {textLines({"Card number", "Expiry"}), true},
        {textLines({"Sign in to continue"}), false},
        {textLines({"Change password"}), false},
        {textLines({"LOG IN", "SECURITY CODE"}), true},
        {textLines({"Invoice 42", "Due Friday"}), false},
        {{}, false},
    };
    for (const auto& c : cases) {
        std::string texts;
        for (const auto& line : c.lines)
            texts += line.text + " | ";
        EXPECT_EQ(ScreenshotSanitizer::isSensitiveScreen(c.lines), c.sensitive) << texts;
    }
}

TEST(ScreenshotSanitizerTest, AmbiguousSelectionAndLowConfidenceFields)
{
    for (const auto& [text, ambiguous] : std::vector<std::pair<std::string, bool>>{
             {"Choose a category", true},
             {"Category: selected", false},
             {"Tags: VIP, Lead", true},
             {"Newsletter checkbox unchecked", false},
             {"Pick from the drop-down", true},
             {"Stagger the options", true},
             {"Staggered rollout", false},
             {"", false},
         })
        EXPECT_EQ(ScreenshotSanitizer::hasAmbiguousSelection(text), ambiguous) << text;

    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const auto& [text, confidence, low] : std::vector<std::tuple<std::string, std::optional<float>, bool>>{
             {"Status:", 0.5f, true},
             {"Status:", 0.6f, false},
             {"Status:", std::nullopt, false},
             {"Status:", nan, false},
             {"Radio button", 0.2f, true},
             {"Quarterly report", 0.1f, false},
         })
        EXPECT_EQ(ScreenshotSanitizer::hasLowConfidenceFields(std::vector<Line>{{text, {}, confidence}}), low)
            << text << " " << confidence.value_or(-1);
}

TEST(ScreenshotSanitizerTest, SecretLabelMasksItsRowAndTheValueBeneathAndNothingElse)
{
    const PixelRect label = {64, 64, 128, 16}; // "Password: …"
    const PixelRect value = {64, 88, 96, 16}; // 8 px (0.03) beneath, same left edge
    const PixelRect sameRow = {296, 66, 80, 12}; // 0.2 to the right of the label
    const PixelRect farBelow = {64, 106, 96, 16}; // 26 px (0.1) beneath the label
    const PixelRect email = {300, 200, 160, 16}; // redaction would change it
    const PixelRect plural = {64, 200, 96, 16}; // "passwords" is not the label
    const PixelRect topEdge = {0, 0, 64, 8}; // a label at the very top
    const PixelRect beside = {100, 2, 40, 4};
    const std::vector<Line> lines = {
        placed("Password: hunter2", label),
        placed("hunter2", value),
        placed("Show", sameRow),
        placed("Notes", farBelow),
        placed("Contact ann@example.com", email),
        placed("passwords", plural),
        placed("  API key = abc", topEdge),
        placed("xyz", beside),
    };
    const auto masked = ScreenshotSanitizer::maskedImage(fixtures::filled(sceneWidth, sceneHeight, white), lines);
    ASSERT_TRUE(masked);
    expectMaskedExactly(*masked, white,
        {padded(label), padded(value), padded(sameRow), padded(email), padded(topEdge), padded(beside)});
}

// Lines as recognition reads a terminal and an editor: a key whose rest was
// wrapped to the next line, a token broken by blanks behind a name the label
// words do not know, an address cut after a "." at a line's end. Every line
// that holds a part of a secret is painted over, as the observation's text
// masks it; a shell prompt and ordinary lines stay visible.
TEST(ScreenshotSanitizerTest, LinesHoldingAnyPartOfABrokenSecretAreMasked)
{
    const PixelRect keyStart = {16, 16, 320, 12};
    const PixelRect keyRest = {16, 32, 64, 12};
    const PixelRect nextKey = {16, 48, 200, 12};
    const PixelRect brokenToken = {16, 80, 400, 12};
    const PixelRect cutLocal = {16, 112, 48, 12};
    const PixelRect addressRest = {16, 128, 200, 12};
    const PixelRect prompt = {16, 160, 240, 12};
    const PixelRect version = {16, 176, 200, 12};
    const std::vector<Line> lines = {
        placed("\"key\": \"Ssk-proj-Qw7rT2yU6iO0pA4sD9fGh3Jk5Lz8Xc1As", keyStart),
        placed("8DT0Gh\",", keyRest),
        placed("\"region\": \"eu-north-1\"", nextKey),
        placed("$ export GH_TOKEN=ghp_Qw7rT2yU6iO0 pA4sD9fGh3Jk 5Lz8Xc1Vb4Nm", brokenToken),
        placed("mara.", cutLocal),
        placed("lindqvist@example.com", addressRest),
        placed("mara@build-01:~/src$ make test", prompt),
        placed("Version 2.4.1 for x86_64", version),
    };
    const auto masked = ScreenshotSanitizer::maskedImage(fixtures::filled(sceneWidth, sceneHeight, white), lines);
    ASSERT_TRUE(masked);
    expectMaskedExactly(*masked, white,
        {padded(keyStart), padded(keyRest), padded(brokenToken), padded(cutLocal), padded(addressRest)});
}

TEST(ScreenshotSanitizerTest, OnlyExactSecretLabelsMaskTheirNeighbours)
{
    const PixelRect labelBox = {64, 64, 128, 16};
    const PixelRect valueBox = {64, 88, 96, 16};
    for (const auto& [labelText, isLabel] : std::vector<std::pair<std::string, bool>>{
             {"Secret", true},
             {"ACCESS_TOKEN:", true},
             {"onboarding code = 7", true},
             {"passwords", false},
             {"api keys", false},
             {"password manager", false},
             {"secretary", false},
         }) {
        SCOPED_TRACE(labelText);
        const std::vector<Line> lines = {placed(labelText, labelBox), placed("abc", valueBox)};
        const auto masked = ScreenshotSanitizer::maskedImage(fixtures::filled(sceneWidth, sceneHeight, white), lines);
        ASSERT_TRUE(masked);
        expectMaskedExactly(*masked, white,
            isLabel ? std::vector<PixelRect>{padded(labelBox), padded(valueBox)} : std::vector<PixelRect>{});
    }
}

TEST(ScreenshotSanitizerTest, MaskedImageIsOpaqueAndKeepsUnmaskedPixels)
{
    auto image = fixtures::filled(8, 8, {10, 20, 30, 40});
    const auto masked = ScreenshotSanitizer::maskedImage(image, std::vector<Line>{});
    ASSERT_TRUE(masked);
    expectMaskedExactly(*masked, {10, 20, 30, 255}, {});
}

TEST(ScreenshotSanitizerTest, UnsoundBoxesOrSensitiveScreensGiveNoImage)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    const RasterImage image = fixtures::filled(64, 32, white);
    for (const NormalizedRect& box : std::vector<NormalizedRect>{
             {0.1, 0.5, 0.2, 0.52}, // maximum y 1.02
             {0.1, 0.5, 0, 0.1}, // no width
             {0.1, 0.5, 0.2, -0.1}, // negative height
             {-0.01, 0.5, 0.2, 0.1}, // left of the image
             {0.1, -0.2, 0.2, 0.1}, // below the image
             {0.9, 0.5, 0.2, 0.1}, // maximum x 1.1
             {nan, 0.5, 0.2, 0.1},
             {0.1, 0.5, infinity, 0.1},
         }) {
        SCOPED_TRACE(testing::Message() << box.x << " " << box.y << " " << box.width << " " << box.height);
        const std::vector<Line> lines = {{"Invoice", {0.1, 0.1, 0.2, 0.1}, 0.9f}, {"Total", box, 0.9f}};
        EXPECT_FALSE(ScreenshotSanitizer::maskedImage(image, lines));
        EXPECT_FALSE(ScreenshotSanitizer::prepare(image, lines, true));
    }

    // Boxes that overshoot the edge by up to 1 % are recogniser jitter and are
    // masked as far as the image reaches.
    const std::vector<Line> edge = {{"Password: x", {0.5, 0.5, 65.0 / 128, 65.0 / 128}, std::nullopt}};
    const auto masked = ScreenshotSanitizer::maskedImage(image, edge);
    ASSERT_TRUE(masked);
    expectMaskedExactly(*masked, white, {{28, 0, 36, 20}});

    const std::vector<Line> signIn
        = {{"Sign in", {0.1, 0.6, 0.3, 0.1}, 0.9f}, {"Password", {0.1, 0.4, 0.3, 0.1}, 0.9f}};
    EXPECT_FALSE(ScreenshotSanitizer::maskedImage(image, signIn));
    EXPECT_FALSE(ScreenshotSanitizer::prepare(image, signIn, false));
    EXPECT_FALSE(ScreenshotSanitizer::maskedImage(RasterImage(), std::vector<Line>{}));
    EXPECT_FALSE(ScreenshotSanitizer::prepare(RasterImage(), std::vector<Line>{}, false));
}

TEST(ScreenshotSanitizerTest, FramesAreDownsizedToTheMaximumDimension)
{
    for (const auto& [width, height, frameWidth, frameHeight] : std::vector<std::tuple<int, int, int, int>>{
             {3600, 1200, 1800, 600},
             {1000, 500, 1000, 500},
             {1, 5000, 1, 1800},
             {1801, 1801, 1800, 1800},
         }) {
        SCOPED_TRACE(testing::Message() << width << "x" << height);
        const auto frame
            = ScreenshotSanitizer::prepare(fixtures::filled(width, height, {90, 140, 200, 255}), std::vector<Line>{}, false);
        ASSERT_TRUE(frame);
        const auto decoded = decodeJpeg(frame->jpeg);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->width(), frameWidth);
        EXPECT_EQ(decoded->height(), frameHeight);
        EXPECT_EQ(frame->fingerprint, sha256Hex(std::span<const std::uint8_t>(frame->jpeg)));
        EXPECT_FALSE(frame->controlFingerprint);
    }
}

TEST(ScreenshotSanitizerTest, QualityStepsDownUntilTheJpegFits)
{
    // Noise compresses badly, so its size picks the step of the ladder.
    for (const auto& [width, height, quality] : std::vector<std::tuple<int, int, std::optional<int>>>{
             {800, 500, 72},
             {1400, 875, 55},
             {1600, 1000, 38},
             {1800, 1800, std::nullopt},
         }) {
        SCOPED_TRACE(testing::Message() << width << "x" << height);
        const RasterImage image = opaqueNoise(width, height);
        const auto frame = ScreenshotSanitizer::prepare(image, std::vector<Line>{}, false);
        std::optional<int> chosen;
        for (const int step : ScreenshotSanitizer::jpegQualities) {
            const auto jpeg = *encodeJpeg(image, step);
            if (jpeg.size() <= ScreenshotSanitizer::maximumBytes) {
                ASSERT_TRUE(frame);
                EXPECT_EQ(frame->jpeg, jpeg);
                chosen = step;
                break;
            }
        }
        EXPECT_EQ(chosen, quality) << "the noise no longer exercises this step";
        if (!chosen) {
            EXPECT_FALSE(frame);
        }
    }
}

TEST(ScreenshotSanitizerTest, PrepareIsDeterministicAndKeepsTheMaskInTheJpeg)
{
    RasterImage image = fixtures::filled(sceneWidth, sceneHeight, {240, 240, 240, 255});
    image.fill({300, 40, 60, 20}, {200, 30, 30, 255});
    const PixelRect secret = {64, 64, 200, 24};
    const std::vector<Line> lines
        = {placed("Token: sk-abcdefghijklmnopqrstuvwxyz123456", secret), placed("Tags: VIP", {64, 160, 96, 16})};
    const auto first = ScreenshotSanitizer::prepare(image, lines, false);
    const auto second = ScreenshotSanitizer::prepare(image, lines, false);
    ASSERT_TRUE(first);
    EXPECT_EQ(first, second);
    EXPECT_TRUE(first->controlFingerprint);

    const auto decoded = decodeJpeg(first->jpeg);
    ASSERT_TRUE(decoded);
    const Rgba centre = decoded->pixel(secret.x + secret.width / 2, secret.y + secret.height / 2);
    for (std::size_t c = 0; c < 3; ++c)
        EXPECT_LE(std::abs(centre[c] - ScreenshotSanitizer::maskColour[c]), 6);
}

TEST(ScreenshotSanitizerTest, ControlFingerprintPresence)
{
    const RasterImage image = fixtures::filled(sceneWidth, sceneHeight, white);
    const auto controlFingerprint = [&](std::vector<Line> lines, bool includeFields) {
        return ScreenshotSanitizer::prepare(image, lines, includeFields)->controlFingerprint;
    };
    EXPECT_FALSE(controlFingerprint({placed("Quarterly report", {10, 10, 100, 16})}, false));
    EXPECT_FALSE(controlFingerprint({}, true));
    EXPECT_FALSE(controlFingerprint({placed("Name: Ann", {10, 10, 100, 16})}, false));
    EXPECT_TRUE(controlFingerprint({placed("Name: Ann", {10, 10, 100, 16})}, true));
    EXPECT_TRUE(controlFingerprint({placed("Newsletter option", {10, 10, 100, 16})}, false));
}

TEST(ScreenshotSanitizerTest, ControlFingerprintFollowsTheControlNotTheRestOfTheScreen)
{
    // A checkbox 12 px left of its label, well inside the region read around it.
    const PixelRect label = {120, 100, 120, 16};
    const PixelRect checkbox = {96, 102, 12, 12};
    const std::vector<Line> lines = {placed("Newsletter checkbox", label)};
    RasterImage unchecked = fixtures::filled(sceneWidth, sceneHeight, white);
    unchecked.fill(checkbox, {120, 120, 120, 255});
    RasterImage checked = unchecked;
    checked.fill({checkbox.x + 3, checkbox.y + 3, 6, 6}, {20, 90, 220, 255});
    RasterImage elsewhere = unchecked;
    elsewhere.fill({400, 220, 40, 20}, {0, 0, 0, 255});

    const auto base = ScreenshotSanitizer::prepare(unchecked, lines, false);
    const auto toggled = ScreenshotSanitizer::prepare(checked, lines, false);
    const auto changedElsewhere = ScreenshotSanitizer::prepare(elsewhere, lines, false);
    ASSERT_TRUE(base && toggled && changedElsewhere);
    EXPECT_NE(base->controlFingerprint, toggled->controlFingerprint);
    EXPECT_EQ(base->controlFingerprint, changedElsewhere->controlFingerprint);
    EXPECT_NE(base->fingerprint, changedElsewhere->fingerprint);
    // Read without making the frame, the selection state is the frame's,
    // also where a masked line (an address below the label) and a field
    // reach into the control's region, and on a window drawn translucent.
    const std::vector<Line> withMaskedNeighbour = {placed("Newsletter checkbox", label),
        placed("Contact anna@example.com", {100, 118, 160, 14}), placed("Name: Ann", {96, 134, 90, 14})};
    RasterImage translucent = checked;
    translucent.fill({90, 96, 60, 30}, {40, 40, 90, 128});
    for (const auto* image : {&unchecked, &checked, &elsewhere, &translucent}) {
        for (const auto& shown : {lines, withMaskedNeighbour}) {
            for (const bool includeFields : {false, true}) {
                EXPECT_EQ(ScreenshotSanitizer::selectionState(*image, shown, includeFields),
                    ScreenshotSanitizer::prepare(*image, shown, includeFields)->controlFingerprint);
            }
        }
    }
    EXPECT_NE(ScreenshotSanitizer::selectionState(checked, withMaskedNeighbour, false),
        ScreenshotSanitizer::controlDigest(checked, withMaskedNeighbour, false))
        << "the address is masked in the region read";
    const std::vector<Line> noControl = {placed("Quarterly report", label)};
    EXPECT_FALSE(ScreenshotSanitizer::selectionState(unchecked, noControl, false));
}

TEST(ScreenshotSanitizerTest, ControlDigestFeedsRedactedTextSizeAndHighNibblesInScreenOrder)
{
    // Saved frames are compared with new ones across runs, so the bytes fed
    // to the digest are fixed: per control line from the bottom of the
    // screen up, the redacted text, "<width>x<height>:" and every pixel byte
    // shifted right by 4.
    const Rgba colour = {0x9C, 0x47, 0xF3, 0xFF};
    const RasterImage image = fixtures::filled(64, 64, colour);
    // Height 4/64: margins are 12/64 sideways and 3/64 up and down.
    const Line upper = {"Tags for ann@example.com", {16.0 / 64, 32.0 / 64, 16.0 / 64, 4.0 / 64}, 0.9f};
    // Near the lower-left corner, so its region is cut at the image's edge.
    const Line lower = {"Checkbox", {2.0 / 64, 1.0 / 64, 8.0 / 64, 4.0 / 64}, std::nullopt};

    const auto feedRegion = [&](Sha256Hasher& hasher, const std::string& text, int width, int height) {
        hasher.raw(Privacy::redact(text));
        hasher.raw(std::to_string(width) + "x" + std::to_string(height) + ":");
        const std::vector<std::uint8_t> pixel = {0x9, 0x4, 0xF, 0xF};
        for (int i = 0; i < width * height; ++i)
            hasher.raw(std::span<const std::uint8_t>(pixel));
    };
    Sha256Hasher expected;
    feedRegion(expected, lower.text, 22, 8); // x 0…22, y 0…8 from the bottom
    feedRegion(expected, upper.text, 40, 10); // x 4…44, y 29…39 from the bottom
    const std::string digest = expected.finalHex();

    EXPECT_NE(Privacy::redact(upper.text), upper.text);
    EXPECT_EQ(ScreenshotSanitizer::controlDigest(image, std::vector<Line>{upper, lower}, false), digest);
    EXPECT_EQ(ScreenshotSanitizer::controlDigest(image, std::vector<Line>{lower, upper}, false), digest);
}

TEST(ScreenshotSanitizerTest, LayoutDigestIsOfTheThumbnailsHighNibbles)
{
    const Rgba colour = {0x9C, 0x47, 0xF3, 0xFF};
    std::vector<std::uint8_t> thumbnail;
    for (int i = 0; i < 96 * 64; ++i)
        thumbnail.insert(thumbnail.end(), {0x9, 0x4, 0xF});
    const std::string expected = sha256Hex(std::span<const std::uint8_t>(thumbnail));
    EXPECT_EQ(ScreenshotSanitizer::layoutDigest(fixtures::filled(1280, 800, colour)), expected);
    EXPECT_EQ(ScreenshotSanitizer::layoutDigest(fixtures::filled(7, 3, colour)), expected);

    // The coarse appearance counts; a change too faint to see does not.
    RasterImage page = fixtures::filled(1280, 800, colour);
    RasterImage faint = page;
    faint.fill({0, 0, 1280, 800}, {0x9D, 0x47, 0xF3, 0xFF});
    RasterImage panel = page;
    panel.fill({0, 0, 640, 800}, {20, 20, 20, 255});
    EXPECT_EQ(ScreenshotSanitizer::layoutDigest(faint), expected);
    EXPECT_NE(ScreenshotSanitizer::layoutDigest(panel), expected);
}

} // namespace
} // namespace skeinwell

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "SkeinwellCore/Foundation/Base64.hpp"
#include "SkeinwellCore/Foundation/Digest.hpp"
#include "SkeinwellCore/Foundation/Errors.hpp"
#include "SkeinwellCore/Foundation/Json.hpp"
#include "SkeinwellCore/Screenshots/AnalysisImage.hpp"
#include "tests/Support/RoundTrip.hpp"
#include "tests/Support/ScreenshotFixtures.hpp"

namespace skeinwell {
namespace {

using fixtures::attachedImage;
using fixtures::automaticFrame;
using fixtures::jpegBytes;
using fixtures::screenshotObservation;

constexpr std::string_view invalidSet = "Choose up to four valid screenshots linked to observations in this session.";
constexpr std::string_view staleFrames = "The captured screenshots need to be refreshed before they can be used.";
constexpr std::string_view unmatchedFrame
    = "A captured screenshot no longer matches a permitted observation in this session.";

// The message of the AnalysisError that `check` throws, or none.
std::optional<std::string> refusal(const std::function<void()>& check)
{
    try {
        check();
        return std::nullopt;
    } catch (const AnalysisError& error) {
        return error.message();
    }
}

TEST(AnalysisImageRecord, RoundTripsEveryFieldAndOmitsAbsentOnes)
{
    const AnalysisImage frame = automaticFrame("F1", "obs-1", 12.5, 65);
    fixtures::expectRoundTrip(frame);
    const AnalysisImage attached = attachedImage("A1", "obs-1");
    fixtures::expectRoundTrip(attached);

    const nlohmann::json json = frame.toJson();
    EXPECT_EQ(json.at("data"), Base64::encode(frame.data));
    EXPECT_EQ(json.at("origin"), "automatic");
    EXPECT_EQ(json.at("capturedAt"), fixtures::screenshotEpoch.seconds + 12.5);
    EXPECT_EQ(json.at("selectionScore"), 65);
    EXPECT_EQ(json.at("sanitizationVersion"), 1);
    EXPECT_EQ(json.at("isSanitized"), true);

    const nlohmann::json plain = attached.toJson();
    EXPECT_EQ(plain.size(), 3u) << plain.dump();
    const nlohmann::json parsed = JsonReader::parse(JsonWriter().write(frame.toJson()));
    EXPECT_EQ(AnalysisImage::fromJson(JsonReader(parsed)), frame);
}

TEST(AnalysisImageRecord, DecodingStoresFieldsAsReadWithoutFillingTheFingerprint)
{
    const std::vector<std::uint8_t> data = jpegBytes(7);
    const nlohmann::json json = {{"id", "F1"}, {"observationID", "obs-1"}, {"data", Base64::encode(data)},
        {"origin", "automatic"}, {"isSanitized", true}, {"sanitizationVersion", 1},
        {"origin2", "unknown keys are ignored"}, {"selectionReason", nullptr}};
    const AnalysisImage image = AnalysisImage::fromJson(JsonReader(json));
    EXPECT_EQ(image.data, data);
    EXPECT_EQ(image.origin, AnalysisImage::Origin::automatic);
    EXPECT_FALSE(image.visualFingerprint);
    EXPECT_FALSE(image.selectionReason);

    const nlohmann::json manual = {{"id", "A"}, {"observationID", "o"}, {"data", "/9j/"}, {"origin", "manual"}};
    EXPECT_EQ(AnalysisImage::fromJson(JsonReader(manual)).origin, AnalysisImage::Origin::manual);
}

TEST(AnalysisImageRecord, DecodingRefusesMissingAndMistypedFields)
{
    struct Case {
        const char* json;
        const char* keyPath;
    };
    const Case cases[] = {
        {R"({"observationID":"o","data":"/9j/"})", "id"},
        {R"({"id":"A","data":"/9j/"})", "observationID"},
        {R"({"id":"A","observationID":"o"})", "data"},
        {R"({"id":"A","observationID":"o","data":"/9j"})", "data"},
        {R"({"id":"A","observationID":"o","data":"/9j/\n"})", "data"},
        {R"({"id":"A","observationID":"o","data":"/9j/","origin":"Automatic"})", "origin"},
        {R"({"id":"A","observationID":"o","data":"/9j/","origin":"attached"})", "origin"},
        {R"({"id":"A","observationID":"o","data":"/9j/","capturedAt":"2026-03-04T09:15:02Z"})", "capturedAt"},
        {R"({"id":"A","observationID":"o","data":"/9j/","selectionScore":50.5})", "selectionScore"},
        {R"({"id":"A","observationID":"o","data":"/9j/","isSanitized":"true"})", "isSanitized"},
        {R"({"id":"A","observationID":"o","data":"/9j/","sanitizationVersion":"1"})", "sanitizationVersion"},
    };
    for (const Case& c : cases)
        fixtures::expectDecodingFailure(AnalysisImage::fromJson, c.json, c.keyPath);
}

TEST(AnalysisImageRecord, ConstructorFillsTheFingerprintOfSanitisedAutomaticFramesOnly)
{
    const std::vector<std::uint8_t> data = jpegBytes(3);
    const std::string digest = sha256Hex(data);
    using Origin = AnalysisImage::Origin;
    struct Case {
        std::optional<Origin> origin;
        std::optional<bool> isSanitized;
        std::optional<std::int64_t> version;
        std::optional<std::string> given;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {Origin::automatic, true, 1, std::nullopt, digest},
        {Origin::automatic, true, 1, "given", "given"},
        {Origin::automatic, true, 2, std::nullopt, std::nullopt},
        {Origin::automatic, false, 1, std::nullopt, std::nullopt},
        {Origin::automatic, std::nullopt, 1, std::nullopt, std::nullopt},
        {Origin::automatic, true, std::nullopt, std::nullopt, std::nullopt},
        {Origin::manual, true, 1, std::nullopt, std::nullopt},
        {std::nullopt, true, 1, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        const AnalysisImage image(
            "I", "o", data, c.origin, std::nullopt, c.given, std::nullopt, std::nullopt, c.isSanitized, c.version);
        EXPECT_EQ(image.visualFingerprint, c.expected);
    }
    EXPECT_EQ(AnalysisImage::visualFingerprintOf(data), digest);
    EXPECT_EQ(digest.size(), 64u);
}

TEST(AnalysisImageLabel, NamesCaptureTimeOnlyForAutomaticFramesWithOne)
{
    AnalysisImage frame = automaticFrame("F1", "obs-1", 0);
    frame.capturedAt = *Date::fromISO8601("2026-03-04T09:15:02Z") + 0.9;
    EXPECT_EQ(frame.evidenceLabel(),
        "Automatically captured frame F1, linked observation obs-1, captured at 2026-03-04T09:15:02Z. This "
        "frame shows the screen at that time. Selected or checked controls are visible state, not proof they "
        "were applied or saved.");

    const std::string attachedForm = "User-attached image F1, linked observation obs-1. Attachment time is not the "
                                     "observation time; the image may have been taken later.";
    frame.capturedAt.reset();
    EXPECT_EQ(frame.evidenceLabel(), attachedForm);
    AnalysisImage attached = attachedImage("F1", "obs-1");
    attached.capturedAt = frame.capturedAt;
    EXPECT_EQ(attached.evidenceLabel(), attachedForm);
}

TEST(AnalysisImageLabel, InstructionsAreTwelveLinesWithoutATrailingLineFeed)
{
    const std::string_view text = AnalysisImage::instructions;
    EXPECT_EQ(text.size(), 1145u);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 11);
    EXPECT_NE(text.back(), '\n');
    EXPECT_TRUE(text.starts_with("Supplemental images have individual evidence labels."));
    EXPECT_TRUE(text.ends_with("cite linked observation IDs."));
}

TEST(AnalysisImageValidation, AutomaticFrameTestRefusesEveryBrokenField)
{
    struct Case {
        const char* name;
        std::function<void(AnalysisImage&)> change;
    };
    const auto withData = [](std::vector<std::uint8_t> data) {
        return [data](AnalysisImage& image) {
            image.data = data;
            image.visualFingerprint = sha256Hex(data);
        };
    };
    const Case cases[] = {
        {"manual origin", [](AnalysisImage& i) { i.origin = AnalysisImage::Origin::manual; }},
        {"no origin", [](AnalysisImage& i) { i.origin.reset(); }},
        {"not sanitised", [](AnalysisImage& i) { i.isSanitized = false; }},
        {"no sanitised flag", [](AnalysisImage& i) { i.isSanitized.reset(); }},
        {"version 2", [](AnalysisImage& i) { i.sanitizationVersion = 2; }},
        {"no version", [](AnalysisImage& i) { i.sanitizationVersion.reset(); }},
        {"no capture time", [](AnalysisImage& i) { i.capturedAt.reset(); }},
        {"capture time not finite",
            [](AnalysisImage& i) { i.capturedAt = Date{std::numeric_limits<double>::quiet_NaN()}; }},
        {"no reason", [](AnalysisImage& i) { i.selectionReason.reset(); }},
        {"reason of 161 characters", [](AnalysisImage& i) { i.selectionReason = std::string(161, 'a'); }},
        {"reason with a line feed", [](AnalysisImage& i) { i.selectionReason = "New work\nsurface"; }},
        {"reason of blanks", [](AnalysisImage& i) { i.selectionReason = " \t "; }},
        {"reason with an e-mail address", [](AnalysisImage& i) { i.selectionReason = "Sent to anna@example.com"; }},
        {"score -1", [](AnalysisImage& i) { i.selectionScore = -1; }},
        {"score 101", [](AnalysisImage& i) { i.selectionScore = 101; }},
        {"no score", [](AnalysisImage& i) { i.selectionScore.reset(); }},
        {"empty id", [](AnalysisImage& i) { i.id.clear(); }},
        {"empty observation id", [](AnalysisImage& i) { i.observationID.clear(); }},
        {"not a JPEG", withData({0xFF, 0xD8, 0x00, 0x01})},
        {"empty data", withData({})},
        {"too large", withData(jpegBytes(1, AnalysisImage::maximumBytes + 1))},
        {"fingerprint of other data", [](AnalysisImage& i) { i.visualFingerprint = sha256Hex(jpegBytes(99)); }},
        {"no fingerprint", [](AnalysisImage& i) { i.visualFingerprint.reset(); }},
    };
    for (const Case& c : cases) {
        AnalysisImage frame = automaticFrame("F1", "obs-1", 0);
        c.change(frame);
        EXPECT_EQ(refusal([&] { AnalysisImage::validateAutomatic(std::vector{frame}); }), staleFrames) << c.name;
    }
}

TEST(AnalysisImageValidation, AutomaticFrameTestAcceptsTheLimits)
{
    const auto passes = [](const std::vector<AnalysisImage>& frames) {
        return !refusal([&] { AnalysisImage::validateAutomatic(frames); });
    };
    EXPECT_TRUE(passes({}));
    AnalysisImage frame = automaticFrame("F1", "obs-1", 0, 0);
    EXPECT_TRUE(passes({frame}));
    frame.selectionScore = 100;
    // 160 characters of two bytes each: the limit counts characters.
    std::string reason;
    for (int i = 0; i < 160; ++i)
        reason += "é";
    frame.selectionReason = reason;
    EXPECT_TRUE(passes({frame}));
    frame.data = jpegBytes(5, AnalysisImage::maximumBytes);
    frame.visualFingerprint = sha256Hex(frame.data);
    EXPECT_TRUE(passes({frame}));
    EXPECT_TRUE(passes({frame, automaticFrame("F2", "obs-1", 0)}));
    EXPECT_FALSE(passes({frame, automaticFrame("F1", "obs-2", 5)}));
}

class AnalysisImageSetValidation : public ::testing::Test {
protected:
    std::vector<Activity> entries()
    {
        Activity work = screenshotObservation("work", 0, 60);
        Activity context = screenshotObservation("context", 0, 60, "ChatGPT");
        Activity excluded = screenshotObservation("excluded", 0, 60);
        excluded.app = "1Password";
        Activity twoWords = screenshotObservation("two-words", 0, 60);
        twoWords.text = "Order 1042";
        return {work, context, excluded, twoWords};
    }

    std::optional<std::string> refusalOf(const std::vector<AnalysisImage>& images)
    {
        const std::vector<Activity> observations = entries();
        return refusal([&] { AnalysisImage::validate(images, observations); });
    }
};

TEST_F(AnalysisImageSetValidation, RefusesTheSetForCountIdsLinksAndData)
{
    struct Case {
        const char* name;
        std::vector<AnalysisImage> images;
        std::optional<std::string_view> refusal;
    };
    const auto attachedWith = [](std::vector<std::uint8_t> data) { return attachedImage("A", "work", data); };
    const Case cases[] = {
        {"empty", {}, std::nullopt},
        {"four",
            {attachedImage("1", "work"), attachedImage("2", "work"), attachedImage("3", "work"),
                attachedImage("4", "work")},
            std::nullopt},
        {"five",
            {attachedImage("1", "work"), attachedImage("2", "work"), attachedImage("3", "work"),
                attachedImage("4", "work"), attachedImage("5", "work")},
            invalidSet},
        {"context observation", {attachedImage("A", "context")}, std::nullopt},
        {"excluded observation", {attachedImage("A", "excluded")}, invalidSet},
        {"unknown observation", {attachedImage("A", "missing")}, invalidSet},
        {"repeated id", {attachedImage("A", "work"), attachedImage("A", "context")}, invalidSet},
        {"exactly the byte limit", {attachedWith(jpegBytes(1, AnalysisImage::maximumBytes))}, std::nullopt},
        {"one byte over", {attachedWith(jpegBytes(1, AnalysisImage::maximumBytes + 1))}, invalidSet},
        {"wrong signature", {attachedWith({0xFF, 0xD8, 0x00, 0x10})}, invalidSet},
        {"automatic frame of an excluded observation", {automaticFrame("F", "excluded", 0)}, invalidSet},
        // The set stage runs before the frame stages.
        {"five with a stale frame",
            {attachedImage("1", "work"), attachedImage("2", "work"), attachedImage("3", "work"),
                attachedImage("4", "work"),
                AnalysisImage("5", "work", jpegBytes(1), AnalysisImage::Origin::automatic, std::nullopt, std::nullopt,
                    std::nullopt, std::nullopt, std::nullopt, std::nullopt)},
            invalidSet},
    };
    for (const Case& c : cases)
        EXPECT_EQ(refusalOf(c.images), c.refusal) << c.name;
}

TEST_F(AnalysisImageSetValidation, AutomaticFramesMustBeSoundAndCapturedDuringAnEligibleObservation)
{
    struct Case {
        const char* name;
        AnalysisImage frame;
        std::optional<std::string_view> refusal;
    };
    AnalysisImage stale = automaticFrame("F", "work", 0);
    stale.sanitizationVersion = 2;
    // The observation "work" was seen from 0 to 60 seconds.
    const Case cases[] = {
        {"half a second before", automaticFrame("F", "work", -0.5), std::nullopt},
        {"one second before", automaticFrame("F", "work", -1), std::nullopt},
        {"one and a half seconds before", automaticFrame("F", "work", -1.5), unmatchedFrame},
        {"one second after last seen", automaticFrame("F", "work", 61), std::nullopt},
        {"one and a half seconds after last seen", automaticFrame("F", "work", 61.5), unmatchedFrame},
        {"ineligible observation", automaticFrame("F", "two-words", 10), unmatchedFrame},
        {"stale frame", stale, staleFrames},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(refusalOf({c.frame}), c.refusal) << c.name;
        EXPECT_EQ(refusalOf({attachedImage("A", "context"), c.frame}), c.refusal) << c.name << " beside an image";
    }
}

} // namespace
} // namespace skeinwell

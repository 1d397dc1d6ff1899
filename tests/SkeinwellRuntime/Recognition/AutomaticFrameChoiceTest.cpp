#include <gtest/gtest.h>

#include "SkeinwellCore/Foundation/Errors.hpp"
#include "SkeinwellCore/Observation/Activity.hpp"
#include "SkeinwellRuntime/Recognition/AutomaticFrameChoice.hpp"
#include "tests/Support/ScreenshotFixtures.hpp"

using namespace skeinwell;

namespace {

// A sanitiser that hands out the frames a test scripts and counts its calls.
struct ScriptedFramePreparer {
    std::optional<ScreenshotSanitizer::Frame> frame;
    int calls = 0;
    bool lastIncludeFieldRegions = false;

    FramePreparer preparer()
    {
        return [this](const RasterImage&, std::span<const ScreenshotSanitizer::Line>, bool includeFieldRegions) {
            ++calls;
            lastIncludeFieldRegions = includeFieldRegions;
            return frame;
        };
    }

    // Reads the selection state of the frame it would hand out.
    SelectionStateReader selectionReader()
    {
        return [this](const RasterImage&, std::span<const ScreenshotSanitizer::Line>, bool) {
            ++selectionReads;
            return frame ? frame->controlFingerprint : std::nullopt;
        };
    }
    int selectionReads = 0;
};

ScreenshotSanitizer::Frame scriptedFrame(std::uint32_t seed, std::optional<std::string> controlFingerprint = {})
{
    return {fixtures::jpegBytes(seed), "fingerprint-" + std::to_string(seed), "layout", std::move(controlFingerprint)};
}

// A work observation whose selection controls show no state, so it needs a
// frame; `title` makes the surface.
Activity selectionObservation(std::string title, std::string text = "Shipping option checkbox for this order")
{
    Activity entry(
        "OBS-" + title, fixtures::screenshotEpoch, "Shop", "org.example.shop", title, text);
    entry.visualEvidenceNeeded = true;
    return entry;
}

const std::vector<ScreenshotSanitizer::Line> frameChoiceLines = {
    {"Shipping option checkbox for this order", {0.1, 0.8, 0.6, 0.05}, 0.9f}};

} // namespace

TEST(AutomaticFrameChoiceTest, TheFirstFrameOfASurfaceIsKeptWithoutContext)
{
    ScriptedFramePreparer sanitiser{scriptedFrame(1, "controls-1")};
    CaptureFrameMemory memory;
    auto entry = selectionObservation("Order 1042");
    const Date at = fixtures::screenshotEpoch + 3;

    const auto chosen = chooseAutomaticFrame(entry, frameChoiceLines, fixtures::filled(200, 120, {255, 255, 255, 255}),
        at, memory, {}, sanitiser.preparer(), sanitiser.selectionReader());

    ASSERT_TRUE(chosen.image);
    EXPECT_TRUE(chosen.contextImages.empty()) << "a first frame has no earlier frame, whatever the reason says";
    const auto& image = *chosen.image;
    EXPECT_EQ(image.observationID, entry.id);
    EXPECT_EQ(image.data, scriptedFrame(1).jpeg);
    EXPECT_EQ(image.origin, AnalysisImage::Origin::automatic);
    EXPECT_EQ(image.capturedAt, at);
    EXPECT_EQ(image.visualFingerprint, "fingerprint-1");
    EXPECT_TRUE(image.selectionReason && !image.selectionReason->empty());
    EXPECT_EQ(image.isSanitized, true);
    EXPECT_EQ(image.sanitizationVersion, 1);
    EXPECT_EQ(image.id.size(), 36u);
    EXPECT_EQ(entry.visualDigest, "controls-1") << "the control fingerprint goes first";

    const auto surface = AutomaticScreenshotPolicy::surfaceID(entry);
    ASSERT_EQ(memory.visualStates.size(), 1u);
    EXPECT_EQ(memory.visualStates.at(surface),
        (AutomaticScreenshotPolicy::CaptureState{
            surface, "fingerprint-1", "controls-1", at, entry.textEvidenceFingerprint()}));
    EXPECT_EQ(*memory.previousFrames.at(surface), image);
}

TEST(AutomaticFrameChoiceTest, AChangedSelectionBringsTheEarlierFrameOfItsSurface)
{
    ScriptedFramePreparer sanitiser{scriptedFrame(1, "controls-1")};
    CaptureFrameMemory memory;
    const auto screenshot = fixtures::filled(200, 120, {255, 255, 255, 255});
    auto first = selectionObservation("Order 1042");
    const auto earlier = chooseAutomaticFrame(first, frameChoiceLines, screenshot, fixtures::screenshotEpoch, memory,
        {}, sanitiser.preparer(), sanitiser.selectionReader());
    ASSERT_TRUE(earlier.image);

    sanitiser.frame = scriptedFrame(2, "controls-2");
    auto second = selectionObservation("Order 1042");
    const auto later = chooseAutomaticFrame(second, frameChoiceLines, screenshot, fixtures::screenshotEpoch + 2, memory,
        {}, sanitiser.preparer(), sanitiser.selectionReader());

    ASSERT_TRUE(later.image);
    EXPECT_EQ(later.image->selectionReason, std::string(AutomaticScreenshotPolicy::selectionChangedReason));
    ASSERT_EQ(later.contextImages.size(), 1u);
    EXPECT_EQ(later.contextImages[0].image, *earlier.image);
    // What finds the earlier observation again is the digest it was given,
    // its control fingerprint, never the frame's own fingerprint.
    EXPECT_EQ(later.contextImages[0].observationDigest, first.visualDigest);
    EXPECT_NE(later.contextImages[0].observationDigest, earlier.image->visualFingerprint);
    EXPECT_EQ(*memory.previousFrames.at(AutomaticScreenshotPolicy::surfaceID(second)), *later.image);
    EXPECT_EQ(second.visualDigest, "controls-2");
}

TEST(AutomaticFrameChoiceTest, NothingIsSanitisedOrRememberedWithoutNeedOrOnASensitiveScreen)
{
    const auto screenshot = fixtures::filled(200, 120, {255, 255, 255, 255});
    ScriptedFramePreparer sanitiser{scriptedFrame(1)};
    CaptureFrameMemory memory;

    auto plain = selectionObservation("Notes", "Meeting notes about the spring catalogue");
    plain.visualEvidenceNeeded = false;
    EXPECT_FALSE(chooseAutomaticFrame(plain, frameChoiceLines, screenshot, fixtures::screenshotEpoch, memory, {},
        sanitiser.preparer(), sanitiser.selectionReader())
                     .image);

    auto signIn = selectionObservation("Sign in", "Sign in with your password and keep the checkbox");
    const std::vector<ScreenshotSanitizer::Line> signInLines = {
        {"Sign in with your password", {0.1, 0.8, 0.6, 0.05}, 0.9f}, frameChoiceLines[0]};
    EXPECT_FALSE(chooseAutomaticFrame(signIn, signInLines, screenshot, fixtures::screenshotEpoch, memory, {},
        sanitiser.preparer(), sanitiser.selectionReader())
                     .image);

    EXPECT_EQ(sanitiser.calls, 0);
    EXPECT_TRUE(memory.empty());
    EXPECT_FALSE(signIn.visualDigest);

    // A frame the sanitiser cannot make leaves the memory as it was.
    sanitiser.frame.reset();
    auto unmade = selectionObservation("Order 1042");
    EXPECT_FALSE(chooseAutomaticFrame(unmade, frameChoiceLines, screenshot, fixtures::screenshotEpoch, memory, {},
        sanitiser.preparer(), sanitiser.selectionReader())
                     .image);
    EXPECT_TRUE(memory.empty());
}

namespace {

// Frames chosen one after another for one window, `seconds` after the
// fixtures' epoch, with a scripted sanitiser.
struct FrameChoiceRun {
    ScriptedFramePreparer sanitiser;
    CaptureFrameMemory memory;
    RasterImage screenshot = fixtures::filled(200, 120, {255, 255, 255, 255});

    AutomaticFrame choose(Activity& entry, double seconds)
    {
        return chooseAutomaticFrame(entry, frameChoiceLines, screenshot, fixtures::screenshotEpoch + seconds, memory,
            {}, sanitiser.preparer(), sanitiser.selectionReader());
    }
};

} // namespace

TEST(AutomaticFrameChoiceTest, AFrameThatCannotBeKeptIsNotMade)
{
    // No selection state to compare: within ten seconds of the last frame
    // of its surface, no frame adds evidence.
    FrameChoiceRun run{{scriptedFrame(1)}};
    auto first = selectionObservation("Order 1042");
    ASSERT_TRUE(run.choose(first, 0).image);

    run.sanitiser.frame = scriptedFrame(2);
    const char* typed = "Shipping option checkbox for this order and the next";
    auto soon = selectionObservation("Order 1042", typed);
    EXPECT_FALSE(run.choose(soon, 4).image);
    EXPECT_EQ(run.sanitiser.calls, 1) << "not made";
    EXPECT_FALSE(soon.visualDigest);

    auto later = selectionObservation("Order 1042", typed);
    EXPECT_TRUE(run.choose(later, 10).image);
    EXPECT_EQ(run.sanitiser.calls, 2);
}

TEST(AutomaticFrameChoiceTest, AFrameOnlyASelectionChangeCouldBringIsMadeOnceTheSelectionChanged)
{
    FrameChoiceRun run{{scriptedFrame(1, "controls-1")}};
    auto first = selectionObservation("Order 1042");
    ASSERT_TRUE(run.choose(first, 0).image);
    EXPECT_EQ(run.sanitiser.selectionReads, 0) << "a first frame is made whatever it shows";

    run.sanitiser.frame = scriptedFrame(2, "controls-1");
    auto same = selectionObservation("Order 1042", "Shipping option checkbox for this order and the next");
    EXPECT_FALSE(run.choose(same, 2).image);
    EXPECT_EQ(run.sanitiser.selectionReads, 1);
    EXPECT_EQ(run.sanitiser.calls, 1) << "the selection as before: not made";

    run.sanitiser.frame = scriptedFrame(3, "controls-2");
    auto changed = selectionObservation("Order 1042");
    const auto chosen = run.choose(changed, 3);
    ASSERT_TRUE(chosen.image);
    EXPECT_EQ(chosen.image->selectionReason, std::string(AutomaticScreenshotPolicy::selectionChangedReason));
    EXPECT_EQ(run.sanitiser.calls, 2);
}

TEST(AutomaticFrameChoiceTest, FieldRegionsAreDigestedForUnsureOrTruncatedText)
{
    const auto screenshot = fixtures::filled(200, 120, {255, 255, 255, 255});
    ScriptedFramePreparer sanitiser{scriptedFrame(1)};
    CaptureFrameMemory memory;
    auto entry = selectionObservation("Order 1042");
    chooseAutomaticFrame(entry, frameChoiceLines, screenshot, fixtures::screenshotEpoch, memory, {},
        sanitiser.preparer(), sanitiser.selectionReader());
    EXPECT_FALSE(sanitiser.lastIncludeFieldRegions);
    EXPECT_EQ(entry.visualDigest, "fingerprint-1") << "without a control fingerprint the frame's own is used";

    auto truncated = selectionObservation("Order 1043");
    truncated.textWasTruncated = true;
    chooseAutomaticFrame(truncated, frameChoiceLines, screenshot, fixtures::screenshotEpoch, memory, {},
        sanitiser.preparer(), sanitiser.selectionReader());
    EXPECT_TRUE(sanitiser.lastIncludeFieldRegions);
}

TEST(AutomaticFrameChoiceTest, AStopAfterSanitisingKeepsNoFrame)
{
    ScriptedFramePreparer sanitiser{scriptedFrame(1)};
    CaptureFrameMemory memory;
    auto entry = selectionObservation("Order 1042");
    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(
        chooseAutomaticFrame(entry, frameChoiceLines, fixtures::filled(200, 120, {255, 255, 255, 255}),
            fixtures::screenshotEpoch, memory, stop.get_token(), sanitiser.preparer(), sanitiser.selectionReader()),
        CancellationError);
    EXPECT_EQ(sanitiser.calls, 1);
    EXPECT_TRUE(memory.empty());
    EXPECT_FALSE(entry.visualDigest);
}

TEST(AutomaticFrameChoiceTest, TheFortyFirstSurfaceDropsTheOldestWithItsFrame)
{
    CaptureFrameMemory memory;
    // Surface 0 is the most recent; surface 40 would be next but 35 is the
    // oldest (captured first).
    for (int i = 0; i < 40; ++i) {
        const double offset = i == 35 ? -100 : 100 - i;
        const auto id = "surface-" + std::to_string(i);
        memory.remember({id, "v", std::nullopt, fixtures::screenshotEpoch + offset, std::nullopt},
            fixtures::automaticFrame("frame-" + id, "obs", offset));
    }
    ASSERT_EQ(memory.visualStates.size(), 40u);

    memory.remember({"surface-40", "v", std::nullopt, fixtures::screenshotEpoch, std::nullopt},
        fixtures::automaticFrame("frame-40", "obs", 0));

    EXPECT_EQ(memory.visualStates.size(), 40u);
    EXPECT_EQ(memory.previousFrames.size(), 40u);
    EXPECT_FALSE(memory.visualStates.contains("surface-35"));
    EXPECT_FALSE(memory.previousFrames.contains("surface-35"));
    EXPECT_TRUE(memory.visualStates.contains("surface-40"));
    EXPECT_TRUE(memory.previousFrames.contains("surface-40"));
}

TEST(AutomaticFrameChoiceTest, TiesAtTheTrimKeepTheSurfacesThatComeFirst)
{
    CaptureFrameMemory memory;
    for (int i = 0; i < 41; ++i) {
        char id[16];
        std::snprintf(id, sizeof id, "s%02d", i);
        memory.remember({id, "v", std::nullopt, fixtures::screenshotEpoch, std::nullopt},
            fixtures::automaticFrame(std::string("frame-") + id, "obs", 0));
    }
    EXPECT_EQ(memory.visualStates.size(), 40u);
    EXPECT_FALSE(memory.visualStates.contains("s40")) << "a stable sort keeps map order among equal times";
}

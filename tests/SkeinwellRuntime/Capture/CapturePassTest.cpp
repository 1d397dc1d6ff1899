#include <gtest/gtest.h>

#include "SkeinwellCore/Concurrency/Clock.hpp"
#include "SkeinwellCore/Foundation/Errors.hpp"
#include "SkeinwellRuntime/Capture/CapturePass.hpp"
#include "SkeinwellRuntime/Capture/CaptureRules.hpp"
#include "tests/Doubles/FakeDesktop.hpp"
#include "tests/Doubles/FakeTextRecognizer.hpp"
#include "tests/Support/ScreenshotFixtures.hpp"

using namespace skeinwell;

namespace {

constexpr std::int32_t passAppPID = 4242;
constexpr std::int32_t passOwnPID = 7;
constexpr std::uint32_t passWindow = 31;

} // namespace

// One work window of one application on a scripted desktop, a scripted
// recogniser and a control reader that answers at once.
struct CapturePassRig {
    CapturePassRig()
    {
        desktop.setFrontApplication(FrontApplication{passAppPID, "Shop", "org.example.shop"});
        setWindow(800, 600, "Orders");
        desktop.setWindowImage(passWindow, fixtures::filled(800, 600, {250, 250, 250, 255}));
        recognizer.setLines({{"Order 1042 for the Berlin customer", {0.1, 0.8, 0.5, 0.04}, 0.93f}});
    }

    void setWindow(double width, double height, std::optional<std::string> title)
    {
        desktop.setWindows({DesktopWindow{.windowNumber = passWindow, .ownerPID = passAppPID,
            .layer = DesktopWindow::normalLayer, .frame = {0, 0, width, height}, .title = std::move(title)}});
    }

    CapturePassOutcome pass(std::stop_token stop = {})
    {
        CapturePassServices services{desktop, recognizer,
            [this](AccessibilitySnapshot::Request read) {
                ++controlReads;
                lastRead = read;
                SharedOutcome<AccessibilitySnapshot::Result> done;
                done.complete(controls);
                return TaskHandle<AccessibilitySnapshot::Result>(std::stop_source(), done);
            },
            clock, passOwnPID, usualLanguage};
        auto outcome = runCapturePass(request, memory, services, stop);
        if (outcome.memory)
            memory = *outcome.memory;
        return outcome;
    }

    FakeDesktop desktop;
    FakeTextRecognizer recognizer;
    ManualClock clock;
    CaptureRequest request;
    CaptureMemory memory;
    TextLanguage usualLanguage = TextLanguage::english;
    AccessibilitySnapshot::Result controls{{}, false, ObservationControlCaptureReason::focusedUnavailable};
    int controlReads = 0;
    std::optional<AccessibilitySnapshot::Request> lastRead;
};

class CapturePassTest : public ::testing::Test, public CapturePassRig {
protected:
    TextLanguage readWindow(std::uint32_t number, TextLanguage found);
    std::uint8_t shade = 0;
};

TEST_F(CapturePassTest, UnchangedPixelsReuseTheObservationUntilTheTextIsExcluded)
{
    const auto first = pass();
    ASSERT_TRUE(first.observation) << first.skipReason.value_or("");
    const Activity& seen = first.observation->activity;
    EXPECT_EQ(seen.text, "Order 1042 for the Berlin customer");
    EXPECT_EQ(seen.title, "Orders");
    EXPECT_EQ(seen.timestamp, clock.now());
    EXPECT_EQ(first.observation->foregroundPID, passAppPID);
    EXPECT_EQ(first.controlRead->exactPixels, false);
    EXPECT_EQ(recognizer.callCount(), 1);
    ASSERT_TRUE(lastRead);
    EXPECT_EQ(lastRead->expectedWindowID, passWindow);

    clock.advance(5);
    const auto second = pass();
    ASSERT_TRUE(second.observation) << second.skipReason.value_or("");
    EXPECT_EQ(recognizer.callCount(), 1) << "nothing is recognised again";
    const Activity& reused = second.observation->activity;
    EXPECT_NE(reused.id, seen.id);
    EXPECT_EQ(reused.text, seen.text);
    EXPECT_EQ(reused.timestamp, clock.now());
    EXPECT_EQ(reused.lastSeen, clock.now());
    EXPECT_EQ(reused.samples, 1);
    EXPECT_FALSE(second.observation->image);
    EXPECT_EQ(second.controlRead->exactPixels, true);
    EXPECT_EQ(controlReads, 2);

    request.exclusions = "Berlin";
    EXPECT_EQ(pass().skipReason, "The reused window changed or is excluded");

    request.exclusions.clear();
    memory = {};
    pass();
    EXPECT_EQ(recognizer.callCount(), 2) << "a forgotten memory recognises again";
}

// Each window is read in the language its text was last found in, whatever
// was read in between; a window found in English again, or one of more than
// the windows kept since, starts from English.
// The language the recogniser was handed for window `number`, whose text it
// then finds in `found`.
TextLanguage CapturePassTest::readWindow(std::uint32_t number, TextLanguage found)
{
    desktop.setWindows({DesktopWindow{.windowNumber = number, .ownerPID = passAppPID,
        .layer = DesktopWindow::normalLayer, .frame = {0, 0, 800, 600}, .title = "Window"}});
    // Pixels of their own each time, so every pass reads.
    ++shade;
    desktop.setWindowImage(number, fixtures::filled(800, 600, {shade, shade, shade, 255}));
    recognizer.setFoundLanguage(found);
    const auto outcome = pass();
    EXPECT_TRUE(outcome.observation) << outcome.skipReason.value_or("");
    return recognizer.languagesHanded().back();
}

TEST_F(CapturePassTest, EachWindowIsReadInTheLanguageItWasLastFoundIn)
{
    constexpr auto english = TextLanguage::english;
    constexpr auto other = TextLanguage::other;
    EXPECT_EQ(readWindow(41, other), english);
    EXPECT_EQ(readWindow(42, english), english);
    EXPECT_EQ(readWindow(41, other), other);
    EXPECT_EQ(readWindow(42, english), english);
    EXPECT_EQ(readWindow(41, english), other);
    EXPECT_EQ(readWindow(41, other), english);

    for (std::uint32_t number = 100; number < 100 + CaptureMemory::unusualLanguageWindowsKept; ++number)
        readWindow(number, other);
    EXPECT_EQ(readWindow(41, other), english) << "the window read longest ago is forgotten";
    EXPECT_EQ(readWindow(100 + CaptureMemory::unusualLanguageWindowsKept - 1, other), other);
}

TEST_F(CapturePassTest, AWindowNotReadBeforeIsReadInTheDesktopsLanguage)
{
    constexpr auto english = TextLanguage::english;
    constexpr auto other = TextLanguage::other;
    usualLanguage = other;
    EXPECT_EQ(readWindow(51, english), other);
    EXPECT_EQ(readWindow(52, other), other);
    EXPECT_EQ(readWindow(51, other), english) << "found in English before";
    EXPECT_EQ(readWindow(52, other), other);
    for (std::uint32_t number = 100; number < 100 + CaptureMemory::unusualLanguageWindowsKept; ++number)
        readWindow(number, english);
    EXPECT_EQ(readWindow(51, english), other) << "forgotten, it is a new window again";
}

TEST_F(CapturePassTest, EachSkipComesWithItsText)
{
    struct Case {
        const char* label;
        std::function<void(CapturePassRig&)> arrange;
        std::string_view expected;
    };
    const std::vector<Case> cases = {
        {"no front application", [](CapturePassRig& t) { t.desktop.setFrontApplication(std::nullopt); },
            CaptureRules::noForegroundWorkApp},
        {"this application in front",
            [](CapturePassRig& t) { t.desktop.setFrontApplication(FrontApplication{passOwnPID, "Shop", "x"}); },
            CaptureRules::noForegroundWorkApp},
        {"an excluded application", [](CapturePassRig& t) { t.request.exclusions = "org.example.shop"; },
            CaptureRules::appExcluded},
        {"idle 120 s", [](CapturePassRig& t) { t.desktop.setSecondsSinceLastInput(120); },
            CaptureRules::noRecentActivity},
        {"a window 160 wide", [](CapturePassRig& t) { t.setWindow(160, 600, "Orders"); },
            CaptureRules::noEligibleWorkWindow},
        {"an excluded title", [](CapturePassRig& t) { t.request.exclusions = "Orders"; },
            CaptureRules::windowExcluded},
        {"an untitled window excluded by its name", [](CapturePassRig& t) {
             t.setWindow(800, 600, std::nullopt);
             t.request.exclusions = "Untitled window";
         },
            CaptureRules::windowExcluded},
        {"the window gone at the grab", [](CapturePassRig& t) { t.desktop.removeWindowImage(passWindow); },
            CaptureRules::foregroundWindowChanged},
        {"renamed during the grab", [](CapturePassRig& t) {
             t.desktop.setGrabHook([&t](std::uint32_t) { t.setWindow(800, 600, "Other"); });
         },
            CaptureRules::windowChangedOrExcluded},
        {"the control read finds an excluded context",
            [](CapturePassRig& t) { t.controls.excluded = true; }, CaptureRules::observedWindowChangedOrExcluded},
        {"no text, no control, no screenshots wanted", [](CapturePassRig& t) { t.recognizer.setLines({}); },
            CaptureRules::noReadableTextOrControls},
        {"an excluded word on screen", [](CapturePassRig& t) { t.request.exclusions = "Berlin"; },
            CaptureRules::visibleWorkExcluded},
        {"another window in front after recognition", [](CapturePassRig& t) {
             t.recognizer.setHook([&t] { t.setWindow(800, 600, "Other"); });
         },
            CaptureRules::observedWindowChangedOrExcluded},
    };
    for (const auto& c : cases) {
        CapturePassRig fresh;
        c.arrange(fresh);
        const auto outcome = fresh.pass();
        EXPECT_FALSE(outcome.observation) << c.label;
        EXPECT_EQ(outcome.skipReason, std::string(c.expected)) << c.label;
        EXPECT_FALSE(outcome.error) << c.label;
    }

    desktop.setSecondsSinceLastInput(119.9);
    EXPECT_TRUE(pass().observation) << "119.9 s idle still captures";
}

TEST_F(CapturePassTest, EmptyTextBecomesTheNoticeOnlyWhenScreenshotsAreWanted)
{
    recognizer.setLines({});
    request.includeAutomaticImage = true;
    const auto empty = pass();
    ASSERT_TRUE(empty.observation);
    EXPECT_EQ(empty.observation->activity.text, Activity::unreadableTextNotice);
    ASSERT_TRUE(empty.emptyDiagnostic);
    EXPECT_EQ(*empty.emptyDiagnostic,
        "Empty OCR: pixels=800x600, window=800x600, sampledRange=0, controls=0, AX="
            + std::string(rawValue(ObservationControlCaptureReason::focusedUnavailable)));

    recognizer.setLines({{"  ", {0.1, 0.8, 0.5, 0.04}, 0.5f}, {" ", {0.1, 0.7, 0.5, 0.04}, 0.5f}});
    memory = {};
    const auto blanks = pass();
    ASSERT_TRUE(blanks.observation);
    EXPECT_EQ(blanks.observation->activity.text, "  \n ");
    EXPECT_FALSE(blanks.emptyDiagnostic);
}

TEST_F(CapturePassTest, ErrorsAndStopsEndThePassWithoutMemory)
{
    recognizer.setError(std::make_exception_ptr(TextRecognitionError("failed")));
    const auto failed = pass();
    EXPECT_TRUE(errorAs<TextRecognitionError>(failed.error));
    EXPECT_FALSE(failed.memory);
    EXPECT_EQ(controlReads, 1);
    EXPECT_FALSE(failed.controlRead) << "a read whose result is not used is not counted";

    recognizer.setError(nullptr);
    std::stop_source stop;
    recognizer.setHook([&stop] { stop.request_stop(); });
    const auto stopped = pass(stop.get_token());
    EXPECT_TRUE(errorAs<CancellationError>(stopped.error));
    EXPECT_FALSE(memory.previousActivity);
}

TEST_F(CapturePassTest, WideWindowsAreComparedAndReadAsGrabbedAndScaledTo1800PixelsForTheirScreenshot)
{
    setWindow(2235, 400, "Orders");
    auto wide = fixtures::filled(2235, 400, {250, 250, 250, 255});
    desktop.setWindowImage(passWindow, wide);
    recognizer.setLines({});
    // Observed without text only when automatic screenshots are wanted.
    request.includeAutomaticImage = true;
    const auto first = pass();
    ASSERT_TRUE(first.observation) << first.skipReason.value_or("");
    ASSERT_TRUE(first.emptyDiagnostic);
    EXPECT_NE(first.emptyDiagnostic->find("pixels=1799x322,"), std::string::npos) << *first.emptyDiagnostic;
    EXPECT_EQ(recognizer.widthsHanded(), std::vector<int>{2235}) << "read in the grab's own pixels";
    EXPECT_EQ(memory.previousImageKey, std::to_string(passAppPID) + "|" + std::to_string(passWindow) + "|Orders|2235x400");

    // A caret blinking in a field is not a change of the window's text.
    wide.fill({1500, 200, 1, 18}, {20, 20, 20, 255});
    desktop.setWindowImage(passWindow, wide);
    EXPECT_TRUE(pass().observation);
    EXPECT_EQ(recognizer.callCount(), 1) << "the caret appeared";

    // One character typed beside it is.
    wide.fill({1490, 204, 6, 10}, {20, 20, 20, 255});
    desktop.setWindowImage(passWindow, wide);
    pass();
    EXPECT_EQ(recognizer.callCount(), 2) << "a character changed";
}

// A desktop that tells which part of each grab was redrawn since the last
// one lets the pass compare only that part and the part that already
// differed: every pass must decide as a comparison of the whole grab does.
TEST_F(CapturePassTest, GrabsComparedOnlyWhereRedrawnDecideAsWholeComparisons)
{
    const Rgba ink{20, 20, 20, 255};
    const Rgba page{250, 250, 250, 255};
    CapturePassRig whole;
    CapturePassRig redrawn;
    redrawn.desktop.numberGrabs();
    auto image = fixtures::filled(800, 600, page);
    image.fill({100, 100, 300, 16}, {120, 120, 120, 255});
    struct Step {
        const char* label;
        std::function<void(RasterImage&)> draw;
        const char* outcome;
        bool renamedDuringTheGrab = false;
    };
    const std::vector<Step> steps = {
        {"the first read", [](RasterImage&) {}, "recognised"},
        {"a caret shown", [&](RasterImage& i) { i.fill({60, 100, 1, 16}, ink); }, "reused"},
        {"nothing drawn", [](RasterImage&) {}, "reused"},
        {"a second bar far from the caret still shown",
            [&](RasterImage& i) { i.fill({500, 300, 1, 16}, ink); }, "recognised"},
        {"the second bar hidden", [&](RasterImage& i) { i.fill({500, 300, 1, 16}, page); }, "reused"},
        {"the caret hidden too, far from the hidden bar",
            [&](RasterImage& i) { i.fill({60, 100, 1, 16}, page); }, "recognised"},
        {"a word typed while a re-check skips the pass",
            [&](RasterImage& i) { i.fill({420, 104, 30, 8}, ink); }, "skipped", true},
        {"nothing drawn since the skipped pass's grab", [](RasterImage&) {}, "recognised"},
        {"a caret shown after the word", [&](RasterImage& i) { i.fill({455, 100, 2, 16}, ink); }, "reused"},
    };
    const auto outcomeOf = [](const CapturePassOutcome& outcome) -> std::string {
        if (!outcome.observation)
            return outcome.skipReason ? "skipped" : "failed";
        return outcome.controlRead->exactPixels ? "reused" : "recognised";
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.label);
        step.draw(image);
        for (CapturePassRig* rig : {&whole, &redrawn}) {
            SCOPED_TRACE(rig == &whole ? "compared whole" : "compared where redrawn");
            rig->setWindow(800, 600, "Orders");
            rig->desktop.setWindowImage(passWindow, image);
            rig->desktop.setGrabHook(step.renamedDuringTheGrab
                    ? std::function<void(std::uint32_t)>([rig](std::uint32_t) { rig->setWindow(800, 600, "Other"); })
                    : nullptr);
            EXPECT_EQ(outcomeOf(rig->pass()), step.outcome);
        }
    }
    EXPECT_EQ(redrawn.recognizer.callCount(), whole.recognizer.callCount());
}

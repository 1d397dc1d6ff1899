#include <gtest/gtest.h>

#include <future>

#include "SkeinwellCore/Concurrency/Clock.hpp"
#include "SkeinwellCore/Concurrency/ManualExecutor.hpp"
#include "SkeinwellCore/Foundation/Errors.hpp"
#include "SkeinwellRuntime/Capture/CaptureRules.hpp"
#include "SkeinwellRuntime/Capture/CaptureService.hpp"
#include "tests/Doubles/FakeDesktop.hpp"
#include "tests/Doubles/FakeTextRecognizer.hpp"
#include "tests/Support/CaptureFixtures.hpp"
#include "tests/Support/ScreenshotFixtures.hpp"

using namespace skeinwell;

namespace {

constexpr std::int32_t serviceAppPID = 5151;
constexpr std::uint32_t serviceWindow = 77;

} // namespace

// A service on a scripted desktop and recogniser, whose GUI thread is the
// test's own: outcomes are applied only when the test pumps.
class CaptureServiceTest : public ::testing::Test {
protected:
    CaptureServiceTest()
    {
        desktop.setFrontApplication(FrontApplication{serviceAppPID, "Ledger", "org.example.ledger"});
        desktop.setWindows({DesktopWindow{.windowNumber = serviceWindow, .ownerPID = serviceAppPID,
            .layer = DesktopWindow::normalLayer, .frame = {0, 0, 900, 700}, .title = "Invoices"}});
        desktop.setWindowImage(serviceWindow, fixtures::filled(900, 700, {240, 240, 240, 255}));
        recognizer.setLines({{"Invoice 88 paid in full", {0.1, 0.8, 0.5, 0.04}, 0.9f}});
        service = std::make_unique<CaptureService>(CaptureServiceParts{executor, desktop,
            [this] {
                ++desktopsMade;
                // Not owned: the test's fake serves every connection.
                return std::shared_ptr<Desktop>(std::shared_ptr<Desktop>(), &desktop);
            },
            recognizer,
            [](AccessibilitySnapshot::Request) {
                SharedOutcome<AccessibilitySnapshot::Result> done;
                done.complete(AccessibilitySnapshot::Result{{}, false, ObservationControlCaptureReason::focusedUnavailable});
                return TaskHandle<AccessibilitySnapshot::Result>(std::stop_source(), done);
            },
            clock, log, 3});
    }

    std::optional<CapturedObservation> captureNow(CaptureRequest request = {})
    {
        auto outcome = fixtures::startCapture(*service, std::move(request));
        executor.runUntil(outcome);
        return outcome.get();
    }

    ManualClock clock;
    ManualExecutor executor{clock};
    FakeDesktop desktop;
    FakeTextRecognizer recognizer;
    fixtures::RecordingCaptureLog log;
    int desktopsMade = 0;
    std::unique_ptr<CaptureService> service;
};

TEST_F(CaptureServiceTest, KeepsTheMemoryBetweenPassesUntilReset)
{
    ASSERT_TRUE(captureNow());
    EXPECT_TRUE(service->memory().previousImageKey);
    clock.advance(1);
    const auto reused = captureNow();
    ASSERT_TRUE(reused);
    EXPECT_EQ(reused->activity.text, "Invoice 88 paid in full");
    EXPECT_EQ(recognizer.callCount(), 1) << "unchanged pixels are not read again";

    service->resetCache();
    EXPECT_FALSE(service->memory().previousImageKey);
    EXPECT_FALSE(service->memory().previousActivity);
    ASSERT_TRUE(captureNow());
    EXPECT_EQ(recognizer.callCount(), 2);
    EXPECT_EQ(desktopsMade, 1) << "the capture thread keeps its connection";
    EXPECT_EQ(service->diagnostics().controlHealth.snapshots, 3);
}

TEST_F(CaptureServiceTest, TheCallerHasTheResultInTheSamePassOfTheEventLoopThatAppliesIt)
{
    std::optional<CaptureResult> received;
    service->capture({}, {}, [&received](CaptureResult result) { received = std::move(result); });
    executor.awaitPosted();
    ASSERT_TRUE(executor.runOnePosted());
    ASSERT_TRUE(received) << "a second hop would wake the GUI thread again for each capture";
    EXPECT_TRUE(received->take());
    EXPECT_TRUE(service->memory().previousImageKey);
}

TEST_F(CaptureServiceTest, AppliesControlHealthThenEmptyTextThenTheSkipAndLogsRepeatsOnce)
{
    recognizer.setLines({});
    EXPECT_FALSE(captureNow());
    EXPECT_FALSE(captureNow());
    EXPECT_EQ(service->diagnostics().lastSkipReason, CaptureRules::noReadableTextOrControls);
    EXPECT_EQ(service->diagnostics().lastControlDiagnostic, "Focused control unavailable");
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 3u) << "a repeated skip, empty line and reason are logged once";
    EXPECT_TRUE(lines[0].starts_with("App controls: Focused control unavailable. ")) << lines[0];
    EXPECT_TRUE(lines[1].starts_with("Empty OCR: pixels=900x700, window=900x700, ")) << lines[1];
    EXPECT_EQ(lines[2], std::string("Capture skipped: ") + std::string(CaptureRules::noReadableTextOrControls));
}

TEST_F(CaptureServiceTest, AResetDuringAPassIsNeverUndone)
{
    std::promise<void> reading;
    std::promise<void> release;
    auto released = release.get_future().share();
    recognizer.setHook([&reading, released] {
        reading.set_value();
        released.wait();
    });
    auto outcome = fixtures::startCapture(*service);
    reading.get_future().wait();
    service->resetCache();
    release.set_value();
    executor.runUntil(outcome);
    EXPECT_THROW(outcome.get(), CancellationError) << "nothing observed under the old settings is delivered";
    EXPECT_FALSE(service->memory().previousImageKey);
    EXPECT_EQ(service->diagnostics().controlHealth.snapshots, 0);

    recognizer.setHook({});
    ASSERT_TRUE(captureNow());
    EXPECT_EQ(recognizer.callCount(), 2) << "the next pass reads the text again";
}

TEST_F(CaptureServiceTest, APassThatOutlivesTheServiceEndsCancelled)
{
    auto outcome = fixtures::startCapture(*service);
    executor.awaitPosted();
    service.reset();
    executor.runUntil(outcome);
    EXPECT_THROW(outcome.get(), CancellationError);
}

TEST_F(CaptureServiceTest, TheCallersStopCancelsThePass)
{
    std::stop_source stop;
    recognizer.setHook([&stop] { stop.request_stop(); });
    auto outcome = fixtures::startCapture(*service, {}, stop.get_token());
    executor.runUntil(outcome);
    EXPECT_THROW(outcome.get(), CancellationError);
    EXPECT_FALSE(service->memory().previousImageKey);
}

TEST_F(CaptureServiceTest, AnUnreadableDesktopThrowsAndTheNextPassConnectsAgain)
{
    desktop.setGrabError(CaptureAccessError("xcb", 1, false, "connection lost"));
    EXPECT_THROW(captureNow(), CaptureAccessError);
    desktop.setGrabError(std::nullopt);
    EXPECT_TRUE(captureNow());
    EXPECT_EQ(desktopsMade, 2);
}

TEST_F(CaptureServiceTest, AccessChecksGoToTheDesktop)
{
    EXPECT_NO_THROW(service->verifyAccess());
    desktop.setAccessError(CaptureAccessError("xcb", 2, true, "not an X11 session"));
    try {
        service->verifyAccess();
        FAIL() << "a refusal must be thrown unchanged";
    } catch (const CaptureAccessError& error) {
        EXPECT_TRUE(error.declined());
        EXPECT_EQ(error.code(), 2);
    }
    service->openPermissionSettings();
    EXPECT_EQ(desktop.permissionSettingsOpenCount(), 1);
}

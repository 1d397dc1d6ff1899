#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <future>
#include <limits>
#include <string>
#include <vector>

#include "SkeinwellCore/Foundation/Errors.hpp"
#include "SkeinwellCore/Observation/ObservationPolicy.hpp"
#include "tests/Support/AppModelFixtures.hpp"

using namespace skeinwell;

namespace {

// A point inside the work window of the fixture's desktop.
constexpr ScreenPoint insideWorkWindow{400, 400};

class AppModelObservationTest : public ::testing::Test {
protected:
    AppModelObservationTest() : model(platform.model(platform.openStore())) {}

    // Watches, then returns the times of the capture attempts made while
    // `seconds` pass, counted from when watching began.
    std::vector<double> attemptsWhileWatching(double seconds)
    {
        platform.startWatching(*model);
        started = platform.clock.now();
        return attemptsDuring(seconds);
    }
    std::vector<double> attemptsDuring(double seconds)
    {
        std::vector<double> times;
        Date last = model->lastCaptureAttempt();
        for (int step = 0; step < std::lround(seconds / 0.05); ++step) {
            platform.advance(*model, 0.05);
            if (model->lastCaptureAttempt() != last) {
                last = model->lastCaptureAttempt();
                times.push_back(std::round((last - started) * 1000) / 1000);
            }
        }
        return times;
    }
    void click(std::optional<ScreenPoint> location = insideWorkWindow)
    {
        platform.clickSource.click(location);
        platform.executor.runUntilIdle();
    }

    fixtures::AppModelPlatform platform;
    std::unique_ptr<AppModel> model;
    Date started;
};

TEST_F(AppModelObservationTest, TheTimerCapturesByIdleTime)
{
    struct Case {
        double idle;
        std::vector<double> attempts;
    };
    const std::vector<Case> cases{
        {10, {0.5, 1.5, 2.5, 3.5, 4.5, 5.5}},
        {14.9, {0.5, 1.5, 2.5, 3.5, 4.5, 5.5}},
        {15, {0.5}},
        {30, {0.5}},
        {119.9, {0.5}},
        {120, {}},
        {std::numeric_limits<double>::infinity(), {}},
        {std::numeric_limits<double>::quiet_NaN(), {}},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE("idle " + std::to_string(item.idle));
        platform.desktop.setSecondsSinceLastInput(item.idle);
        model = platform.model(platform.openStore());
        EXPECT_EQ(attemptsWhileWatching(6), item.attempts);
        model->pause();
    }

    platform.desktop.setSecondsSinceLastInput(30);
    model = platform.model(platform.openStore());
    EXPECT_EQ(attemptsWhileWatching(31), (std::vector<double>{0.5, 15.5, 30.5})) << "once every 15 s when idle";
}

// The timer's tick right after an attempt cannot capture, so it does not
// run; a click makes it run again, and captures land where a tick every
// 0.5 s puts them.
TEST_F(AppModelObservationTest, OnlyTicksThatCanCaptureRunAndCapturesKeepTheirTimes)
{
    struct Case {
        std::vector<double> clicks;
        std::vector<double> attempts;
    };
    const std::vector<Case> cases{
        {{}, {0.5, 1.5, 2.5, 3.5, 4.5, 5.5}},
        // The tick half a second after the click's capture still finds the
        // click's position pending, so it captures too.
        {{0.6}, {0.5, 1.0, 1.5, 2.5, 3.5, 4.5, 5.5}},
        {{0.9}, {0.5, 1.0, 1.5, 2.5, 3.5, 4.5, 5.5}},
        {{0.55, 2.65}, {0.5, 1.0, 2.0, 3.0, 3.5, 4.5, 5.5}},
        {{1.6, 1.7}, {0.5, 1.5, 2.0, 2.5, 3.5, 4.5, 5.5}},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE("clicks at " + testing::PrintToString(item.clicks));
        platform.desktop.setSecondsSinceLastInput(10);
        model = platform.model(platform.openStore());
        platform.startWatching(*model);
        started = platform.clock.now();
        const std::size_t timersBefore = platform.executor.timersRun();
        std::vector<double> attempts;
        Date last = model->lastCaptureAttempt();
        for (int step = 1; step <= 120; ++step) {
            platform.advance(*model, 0.05);
            if (model->lastCaptureAttempt() != last) {
                last = model->lastCaptureAttempt();
                attempts.push_back(std::round((last - started) * 1000) / 1000);
            }
            if (std::ranges::any_of(item.clicks, [&](double at) { return std::lround(at / 0.05) == step; }))
                click();
        }
        EXPECT_EQ(attempts, item.attempts);
        if (item.clicks.empty()) {
            EXPECT_EQ(platform.executor.timersRun() - timersBefore, attempts.size() + 1)
                << "one tick per attempt, and the capture planned on activation";
        }
        model->pause();
    }
}

// Idle time read from a display whose idle time grows until the next input.
// The model asks it only when the last answer, grown by the time since,
// does not already make a capture due; the attempts are those of asking on
// every tick.
TEST_F(AppModelObservationTest, TheDisplayIsAskedForTheIdleTimeOnlyWhenTheAnswerCouldMatter)
{
    platform.desktop.setSecondsSinceLastInput(10, platform.clock);
    const int asksBefore = platform.desktop.idleQueryCount();
    const auto activeAttempts = attemptsWhileWatching(5);
    EXPECT_EQ(activeAttempts, (std::vector<double>{0.5, 1.5, 2.5, 3.5, 4.5}));
    EXPECT_EQ(platform.desktop.idleQueryCount() - asksBefore, static_cast<int>(activeAttempts.size()) + 1)
        << "each pass asks; the model asks only at the first tick";

    EXPECT_EQ(attemptsDuring(15), (std::vector<double>{19.5})) << "idle from 15 s: every 15 s";
    platform.desktop.setSecondsSinceLastInput(0, platform.clock);
    EXPECT_EQ(attemptsDuring(2), (std::vector<double>{20.5, 21.5})) << "input again: every second";
}

TEST_F(AppModelObservationTest, AClickInTheFrontApplicationBringsTheCaptureForward)
{
    platform.desktop.setSecondsSinceLastInput(30);
    EXPECT_EQ(attemptsWhileWatching(5), std::vector<double>{0.5});

    click();
    const Date clickedAt = platform.clock.now();
    ASSERT_EQ(model->pendingClicks().size(), 1u);
    ASSERT_TRUE(model->pendingControlPointer());
    EXPECT_TRUE(model->hasInteractionCaptureTask());
    platform.advance(*model, 0.1);
    click(); // finds the quick capture planned
    // The first click's capture comes 0.45 s after it; the newer click's
    // position has not settled then, so it gets a capture of its own once
    // it has, 0.45 s after that attempt.
    EXPECT_EQ(attemptsDuring(5), (std::vector<double>{5.45, 5.9}));

    const auto& cues = model->state().activities.back()->interactions;
    ASSERT_TRUE(cues);
    ASSERT_GE(cues->size(), 2u);
    EXPECT_EQ(cues->at(0), (ObservationInteraction{"mouseClick", clickedAt}));
    EXPECT_EQ(cues->at(1), (ObservationInteraction{"mouseClick", clickedAt + 0.1}));
    EXPECT_TRUE(model->pendingClicks().empty()) << "stored clicks are no longer pending";

    const auto requests = platform.controlRequests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_FALSE(requests[0].recentPointer);
    EXPECT_FALSE(requests[1].recentPointer) << "a position 0.35 s old has not settled";
    ASSERT_TRUE(requests[2].recentPointer);
    EXPECT_EQ(requests[2].recentPointer->at, clickedAt + 0.1);
    EXPECT_EQ(requests[2].recentPointer->point, insideWorkWindow);
    EXPECT_FALSE(model->pendingControlPointer()) << "a position serves one capture only";
}

TEST_F(AppModelObservationTest, ClicksAreKeptOnlyForTheFrontWorkApplication)
{
    // Away from the keyboard nothing is captured, so the clicks stay pending.
    platform.desktop.setSecondsSinceLastInput(120);
    attemptsWhileWatching(1);

    click();
    EXPECT_TRUE(model->pendingControlPointer());
    click(std::nullopt);
    EXPECT_FALSE(model->pendingControlPointer()) << "a click without a position replaces the last one";
    EXPECT_EQ(model->pendingClicks().size(), 2u);

    for (int count = 0; count < 10; ++count) {
        platform.advance(*model, 0.2);
        click();
    }
    ASSERT_EQ(model->pendingClicks().size(), 8u);
    EXPECT_EQ(model->pendingClicks().back().at, platform.clock.now());
    EXPECT_EQ(model->pendingClicks().front().at, platform.clock.now() - 1.4);
    EXPECT_TRUE(attemptsDuring(2).empty()) << "no capture after 120 s of idleness, even after a click";

    model->setExclusions("ledger");
    ASSERT_TRUE(model->pendingClicks().empty());
    click();
    EXPECT_TRUE(model->pendingClicks().empty()) << "a click in an excluded application is ignored";
    EXPECT_FALSE(model->pendingControlPointer());
}

TEST_F(AppModelObservationTest, PermissionChecksDecideWhetherWatchingBegins)
{
    struct Case {
        const char* name;
        std::optional<CaptureAccessError> failure;
        bool granted;
        std::string detail;
        bool watching;
        std::string tab;
    };
    const std::vector<Case> cases{
        {"readable", std::nullopt, true, "X11 screen access verified for this running app.", true, "Overview"},
        {"declined", CaptureAccessError("xcb", 0, true, "This is a Wayland session."), false,
            "This desktop denied screen access. Log in to an X11 desktop instead of Wayland, then restart Tavrin.",
            false, "Settings"},
        {"another failure", CaptureAccessError("xcb", 11, false, "The X11 display did not let Tavrin read the screen."),
            true,
            "Could not verify access: The X11 display did not let Tavrin read the screen. (xcb, 11). Try Check access "
            "again.",
            false, "Settings"},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        fixtures::AppModelPlatform fresh;
        const auto checked = fresh.model(fresh.openStore());
        ASSERT_TRUE(checked->permissionGranted()) << "the start-up preflight";
        fresh.desktop.setAccessError(item.failure);
        checked->start();
        EXPECT_TRUE(checked->isCheckingPermission());
        checked->requestPermission(); // a second check while one runs is not started
        fresh.settle(*checked);
        EXPECT_EQ(fresh.desktop.accessCheckCount(), 2) << "the preflight and one check";
        EXPECT_FALSE(checked->isCheckingPermission());
        EXPECT_EQ(checked->permissionGranted(), item.granted);
        EXPECT_EQ(checked->permissionDetail(), item.detail);
        EXPECT_EQ(checked->isWatching(), item.watching);
        EXPECT_EQ(checked->selectedTab(), item.tab);
    }
}

TEST_F(AppModelObservationTest, ACheckThatEndsAfterAPauseStartsNothing)
{
    model->start();
    model->pause(true);
    platform.settle(*model);
    EXPECT_TRUE(model->permissionGranted());
    EXPECT_FALSE(model->isWatching());
    EXPECT_EQ(model->status(), "Paused · nothing is being captured");

    model->startOnLaunch();
    EXPECT_FALSE(model->isCheckingPermission()) << "the user's pause holds at launch";
    model->start();
    EXPECT_TRUE(model->isCheckingPermission()) << "the user's own start clears it";
    platform.settle(*model);
    EXPECT_TRUE(model->isWatching());
    model->startOnLaunch();
    EXPECT_FALSE(model->isCheckingPermission()) << "already watching";
}

TEST_F(AppModelObservationTest, WatchingNeedsAnOpenStore)
{
    const auto storeless = platform.storelessModel();
    storeless->startOnLaunch();
    EXPECT_FALSE(storeless->isCheckingPermission());
    storeless->start();
    platform.settle(*storeless);
    EXPECT_FALSE(storeless->isWatching());
    EXPECT_EQ(storeless->error(), "Local storage is unavailable. Restart the app before observing.");
}

TEST_F(AppModelObservationTest, BeginningToWatchStartsASessionAndShowsANeededReviewFix)
{
    SavedState state;
    state.backgroundNeedsAttention = true;
    model->setState(state);
    model->setIsDemo(true);
    platform.startWatching(*model);
    EXPECT_FALSE(model->isDemo());
    EXPECT_TRUE(model->automaticFailure());
    EXPECT_EQ(model->backgroundError(), "Automatic review needs attention. Check Settings to continue.");
    EXPECT_EQ(model->backgroundSessionStart(), platform.clock.now());
    EXPECT_EQ(model->status(), "Watching locally · waiting for your next work window");
    EXPECT_EQ(model->captureTiming(), "Waiting for a readable work window.");
    EXPECT_TRUE(model->hasCaptureTimer());

    model->pause();
    state.backgroundFailureMessage = "The review needs your key.";
    model->setState(state);
    platform.startWatching(*model);
    EXPECT_EQ(model->backgroundError(), "The review needs your key.");
}

TEST_F(AppModelObservationTest, PausingCancelsTheRunningCaptureAndDropsItsResult)
{
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::promise<void> grabbing;
    bool first = true;
    platform.desktop.setGrabHook([&, released](std::uint32_t) {
        if (std::exchange(first, false)) {
            grabbing.set_value();
            released.wait();
        }
    });
    platform.startWatching(*model);
    platform.executor.advance(0.5);
    grabbing.get_future().wait();
    EXPECT_TRUE(model->hasCaptureTask());

    model->pause(true);
    EXPECT_EQ(model->status(), "Paused · nothing is being captured");
    EXPECT_FALSE(model->hasCaptureTimer());
    EXPECT_TRUE(model->hasCaptureTask()) << "the handle stays until the task ends";
    release.set_value();
    platform.settle(*model);
    EXPECT_TRUE(model->state().activities.empty());
    EXPECT_EQ(model->status(), "Paused · nothing is being captured");
    EXPECT_FALSE(model->error());
    EXPECT_FALSE(ObservationPolicy::shouldStartOnLaunch(platform.settings));
}

TEST_F(AppModelObservationTest, AccessibilityTrustIsAskedForAndCheckedAgainOnReturn)
{
    model->enableControlAccess();
    EXPECT_TRUE(model->shouldRecheckOnActivation());
    platform.settle(*model);
    EXPECT_EQ(platform.trustPrompts, 1);
    EXPECT_FALSE(model->controlPermissionGranted());
    EXPECT_EQ(platform.accessibilitySettingsOpened, 1);

    platform.trusted = true;
    model->applicationBecameActive();
    EXPECT_FALSE(model->shouldRecheckOnActivation());
    EXPECT_TRUE(model->isCheckingPermission()) << "the screen access is checked again once";
    platform.settle(*model);
    EXPECT_TRUE(model->controlPermissionGranted());
    EXPECT_TRUE(model->isWatching()) << "not paused by the user, so the check starts watching";
    model->applicationBecameActive();
    EXPECT_FALSE(model->isCheckingPermission());

    model->openPermissionSettings();
    EXPECT_EQ(platform.desktop.permissionSettingsOpenCount(), 1);
    EXPECT_TRUE(model->shouldRecheckOnActivation());
    model->enableControlAccess();
    platform.settle(*model);
    EXPECT_EQ(platform.accessibilitySettingsOpened, 1) << "already trusted";
    platform.trusted = false;
    model->checkControlAccess();
    platform.settle(*model);
    EXPECT_FALSE(model->controlPermissionGranted());
}

// The accessibility bus, or the session bus that leads to it, may be slow
// to answer or not answer at all: the GUI thread goes on meanwhile, and what
// was asked in the meantime is asked once the check ends.
TEST_F(AppModelObservationTest, AnUnansweredAccessibilityCheckLeavesTheGuiThreadFree)
{
    platform.settle(*model);
    platform.trustAnswers.emplace();
    platform.trusted = true;
    model->applicationBecameActive();
    model->checkControlAccess();
    model->enableControlAccess();
    model->checkControlAccess();
    platform.executor.runUntilIdle();
    EXPECT_TRUE(model->isCheckingControlAccess());
    EXPECT_FALSE(model->controlPermissionGranted());
    EXPECT_EQ(platform.trustPrompts, 0);

    platform.trustAnswers->open();
    platform.settle(*model);
    EXPECT_TRUE(model->controlPermissionGranted());
    EXPECT_EQ(platform.trustPrompts, 1) << "the three requests made meanwhile ran as one";
    EXPECT_EQ(platform.accessibilitySettingsOpened, 0) << "access was allowed";
}

TEST_F(AppModelObservationTest, SleepStopsCapturingAndWakeAllowsACaptureAtOnce)
{
    platform.desktop.setSecondsSinceLastInput(30);
    EXPECT_EQ(attemptsWhileWatching(1), std::vector<double>{0.5});
    model->sessionWentAway();
    EXPECT_FALSE(model->awake());
    EXPECT_TRUE(attemptsDuring(20).empty());
    click();
    EXPECT_TRUE(model->pendingClicks().empty()) << "clicks are ignored while away";
    model->sessionCameBack();
    EXPECT_EQ(attemptsDuring(0.5), std::vector<double>{21.5});
}

TEST(AppModelClicksTest, ClicksBelongToTheObservationUpToThreeSecondsBeforeIt)
{
    const Date observed{1000};
    constexpr std::int32_t pid = 7;
    struct Case {
        const char* name;
        AppModel::PendingClick click;
        bool attached;
        bool removed;
    };
    const std::vector<Case> cases{
        {"2 s before", {pid, observed - 2}, true, true},
        {"3 s before", {pid, observed - 3}, true, true},
        {"3.2 s before", {pid, observed - 3.2}, false, true},
        {"at the same time", {pid, observed}, true, true},
        {"0.2 s after", {pid, observed + 0.2}, false, false},
        {"another process", {pid + 1, observed - 1}, false, false},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        std::vector<AppModel::PendingClick> clicks{item.click};
        const auto cues = AppModel::clickCues(clicks, pid, observed);
        EXPECT_EQ(cues.size(), item.attached ? 1u : 0u);
        if (!cues.empty()) {
            EXPECT_EQ(cues.front(), (ObservationInteraction{"mouseClick", item.click.at}));
        }
        AppModel::dropRecordedClicks(clicks, pid, observed);
        EXPECT_EQ(clicks.empty(), item.removed);
    }
}

} // namespace

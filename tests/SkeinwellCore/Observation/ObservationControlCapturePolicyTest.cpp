#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "SkeinwellCore/Observation/ObservationControlCapturePolicy.hpp"
#include "tests/Support/Numbers.hpp"

namespace skeinwell {
namespace {

namespace Policy = ObservationControlCapturePolicy;
using Reason = ObservationControlCaptureReason;

using fixtures::infinity;
using fixtures::nan;
const Date click{800'000'000};

TEST(ObservationControlCapturePolicyTest, SettledPointerBoundsAreInclusive)
{
    const std::pair<Date, bool> cases[] = {
        {click + 0.44, false},
        {click + 0.45, true},
        {click + 1.0, true},
        {click + 1.5, true},
        {click + 1.51, false},
        {click - 0.5, false},
        {Date{nan}, false},
        {Date{infinity}, false},
    };
    for (const auto& [at, settled] : cases)
        EXPECT_EQ(Policy::isSettledPointer(click, at), settled) << at.seconds - click.seconds;
    EXPECT_FALSE(Policy::isSettledPointer(Date{nan}, click));
    EXPECT_FALSE(Policy::isSettledPointer(Date{-infinity}, click));
}

TEST(ObservationControlCapturePolicyTest, RecentPointerNeedsEveryCondition)
{
    const ScreenRect frame{100, 50, 800, 600};
    const ScreenPoint inside{400, 300};
    struct Case {
        const char* name;
        Date capturedAt;
        Date readAt;
        bool sameWindow;
        ScreenPoint point;
        ScreenRect frame;
        bool recent;
    };
    const Case cases[] = {
        {"settled capture, read soon after", click + 1.0, click + 1.2, true, inside, frame, true},
        {"read at the stale limit", click + 1.0, click + 1.5, true, inside, frame, true},
        {"read the moment of capture", click + 0.45, click + 0.45, true, inside, frame, true},
        {"read later than 1.5 s", click + 1.0, click + 1.6, true, inside, frame, false},
        {"read before the capture", click + 1.0, click + 0.9, true, inside, frame, false},
        {"capture before the click settled", click + 0.3, click + 0.6, true, inside, frame, false},
        {"another window", click + 1.0, click + 1.2, false, inside, frame, false},
        {"zero-width frame", click + 1.0, click + 1.2, true, inside, {100, 50, 0, 600}, false},
        {"negative height", click + 1.0, click + 1.2, true, inside, {100, 50, 800, -600}, false},
        {"point left of the frame", click + 1.0, click + 1.2, true, {99, 300}, frame, false},
        {"point on the far edge", click + 1.0, click + 1.2, true, {900, 300}, frame, false},
        {"point on the near corner", click + 1.0, click + 1.2, true, {100, 50}, frame, true},
        {"point not finite", click + 1.0, click + 1.2, true, {nan, 300}, frame, false},
        {"frame not finite", click + 1.0, click + 1.2, true, inside, {100, 50, infinity, 600}, false},
        {"capture time not finite", Date{nan}, click + 1.2, true, inside, frame, false},
        {"read time not finite", click + 1.0, Date{infinity}, true, inside, frame, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Policy::isRecentPointer(click, c.capturedAt, c.readAt, c.sameWindow, c.point, c.frame), c.recent)
            << c.name;
    EXPECT_FALSE(Policy::isRecentPointer(Date{nan}, click + 1.0, click + 1.2, true, inside, frame));
}

TEST(ObservationControlCapturePolicyTest, NearbyControlOnlyBehindASafeNeutralFocus)
{
    struct Case {
        const char* role;
        const char* subrole;
        const char* label;
        bool safelyRead;
        bool usefulFocus;
        bool permitted;
    };
    const Case cases[] = {
        {"AXWebArea", "", "Document", true, false, true},
        {"AXWebArea", "AXSecureTextField", "Document", true, false, false},
        {"AXWebArea", "AXSearchField", "Document", true, false, true},
        {"AXWebArea", "", "Password reset", true, false, false},
        {"AXWebArea", "", "Document", false, false, false},
        {"AXWebArea", "", "Document", true, true, false},
        {"AXTextField", "", "Document", true, false, false},
        {"webarea", "", "", true, false, true},
        {"AXGroup", "", "", true, false, true},
        {"AXScrollArea", "", "", true, false, true},
        {"AXList", "", "", true, false, true},
        {"AXTable", "", "", true, false, true},
        {"AXOutline", "", "", true, false, true},
        {"AXSplitGroup", "", "", true, false, true},
        {"AXLayoutArea", "", "", true, false, true},
        // Only case and one "ax" are forgiven: the reader passes the
        // platform's own role names.
        {"AXAXGroup", "", "", true, false, false},
        {"AX Web_Area", "", "", true, false, false},
        {" AXGroup", "", "", true, false, false},
        {"AXGroup", "secure", "", true, false, false},
        {"AXGroup", "api_key", "", true, false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Policy::permitsNearbyControl(c.role, c.subrole, c.label, c.safelyRead, c.usefulFocus), c.permitted)
            << c.role << " / " << c.subrole << " / " << c.label;
}

TEST(ObservationControlCaptureReasonTest, RawValuesAreTheLoggedTexts)
{
    const std::pair<Reason, std::string_view> cases[] = {
        {Reason::unavailable, "Accessibility unavailable"},
        {Reason::cancelled, "Control read cancelled"},
        {Reason::foregroundChanged, "Foreground app changed"},
        {Reason::excluded, "Excluded control context"},
        {Reason::readerBusy, "Control reader busy"},
        {Reason::focusedUnavailable, "Focused control unavailable"},
        {Reason::windowMismatch, "Focused window identity differs"},
        {Reason::unsafeFocus, "Focused control unsafe or unavailable"},
        {Reason::noUsefulFocusedState, "Focused control has no useful state"},
        {Reason::noRecentPointer, "No eligible recent click for control context"},
        {Reason::nearbyUnavailable, "Nearby control unavailable"},
        {Reason::nearbyWindowMismatch, "Nearby control window differs"},
        {Reason::nearbyNoUsefulState, "Nearby control has no useful state"},
        {Reason::identityOrBudgetChanged, "Control budget or window/focus changed"},
        {Reason::focusedContext, "Focused control context available"},
        {Reason::nearbyContext, "Nearby control context available"},
    };
    for (const auto& [reason, text] : cases)
        EXPECT_EQ(rawValue(reason), text);
}

TEST(ObservationControlCaptureHealthTest, StartsEmpty)
{
    const ObservationControlCaptureHealth health;
    EXPECT_EQ(health.snapshots, 0);
    EXPECT_TRUE(health.reasons.empty());
    EXPECT_EQ(health.summary(), "App controls: 0/0 useful snapshots (0 near a recent click); 0 unchanged frames.");
}

TEST(ObservationControlCaptureHealthTest, RecordCountsUsefulNearbyAndUnchangedReads)
{
    ObservationControlCaptureHealth health;
    health.record(Reason::focusedContext, 2, false);
    health.record(Reason::nearbyContext, 1, true);
    // A nearby outcome without a useful control is not a nearby snapshot.
    health.record(Reason::nearbyContext, 0, false);
    health.record(Reason::noRecentPointer, 0, true);
    health.record(Reason::noRecentPointer, 0, false);

    EXPECT_EQ(health.snapshots, 5);
    EXPECT_EQ(health.usefulSnapshots, 2);
    EXPECT_EQ(health.nearbySnapshots, 1);
    EXPECT_EQ(health.exactPixelSnapshots, 2);
    const std::map<Reason, std::int64_t> expectedReasons
        = {{Reason::focusedContext, 1}, {Reason::nearbyContext, 2}, {Reason::noRecentPointer, 2}};
    EXPECT_EQ(health.reasons, expectedReasons);
    EXPECT_EQ(health.summary(), "App controls: 2/5 useful snapshots (1 near a recent click); 2 unchanged frames.");
}

} // namespace
} // namespace skeinwell

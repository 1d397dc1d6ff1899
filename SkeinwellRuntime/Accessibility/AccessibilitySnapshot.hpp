#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "SkeinwellCore/Foundation/Date.hpp"
#include "SkeinwellCore/Observation/ObservationControl.hpp"
#include "SkeinwellCore/Observation/ObservationControlCapturePolicy.hpp"
#include "SkeinwellCore/Observation/RecentControlPointer.hpp"
#include "SkeinwellCore/Observation/ScreenRect.hpp"
#include "SkeinwellCore/Privacy/Privacy.hpp"
#include "SkeinwellRuntime/Accessibility/AccessibilityBackend.hpp"

namespace skeinwell {

class Clock;
class Desktop;

// Reads at most three small, redacted controls of the front application for
// one observation: the focused control, up to two selected items beside it,
// or the control under the last click when the focus tells nothing. Never
// throws: every refusal is a reason with no controls.
namespace AccessibilitySnapshot {

inline constexpr float messagingTimeout = 0.08F;
inline constexpr double readBudgetSeconds = 0.4;
inline constexpr int lastCallIndex = 47; // calls may go on while calls <= 47
inline constexpr int additionalControlCallLimit = 24;
inline constexpr double additionalControlReserve = 0.12;
inline constexpr std::size_t maximumSelectedItems = 2;
inline constexpr std::size_t maximumCollectedControls = 3;
inline constexpr int ancestorLevels = 2;
inline constexpr std::size_t labelCharacters = 120;
inline constexpr std::size_t roleCharacters = 40;

inline constexpr std::string_view secureTextFieldSubrole = "AXSecureTextField";

// The application being read.
struct Foreground {
    std::int32_t pid = 0;
    std::string app; // "Unknown app" when it has no name
    std::string bundleID; // "unknown" when it has none
};

// The answer of one read: controls only for the two "context" reasons.
struct Result {
    std::vector<ObservationControl> controls;
    bool excluded = false;
    ObservationControlCaptureReason reason = ObservationControlCaptureReason::unavailable;

    bool operator==(const Result&) const = default;
};

// What the capture pass knows of the window it captured.
struct Request {
    std::int32_t pid = 0;
    std::string expectedWindowTitle;
    ScreenRect expectedWindowFrame;
    // The same window with the window manager's decoration, which some
    // toolkits (GTK) report as their top level's frame; none when undecorated.
    std::optional<ScreenRect> expectedDecoratedFrame;
    std::optional<std::uint32_t> expectedWindowID;
    Date capturedAt;
    std::optional<RecentControlPointer> recentPointer;
    std::string exclusions;
    std::vector<std::uint8_t> emailScopeKey; // empty: no key
};

// The one process-wide reader lock: only ever tried, never waited for. The
// guard may be released on another thread than the one that took it.
class ReaderLockGuard {
public:
    ReaderLockGuard(ReaderLockGuard&& other) noexcept : m_held(std::exchange(other.m_held, false)) {}
    ReaderLockGuard& operator=(ReaderLockGuard&&) = delete;
    ~ReaderLockGuard();

    // None while another read holds the lock.
    static std::optional<ReaderLockGuard> tryLock();

private:
    ReaderLockGuard() = default;
    bool m_held = true;
};

// One read's budget, counters and the checks that make an element safe to
// keep. Lives for one read, on one thread.
class Reader final : public AccessibilityCallBudget {
public:
    // A safe control with the raw subrole, which only the nearby-control
    // decision reads.
    struct ControlMetadata {
        ObservationControl control;
        std::string subrole;
    };

    Reader(AccessibilityBackend& backend, const Clock& clock, Foreground foreground, std::string_view exclusions,
        Privacy::EmailScopeKey emailScopeKey);

    // The first step of every operation: not cancelled, no provider failure,
    // calls left and time left.
    bool passesGate() const;
    // Gate, count, time-out: what every call to the service costs.
    bool spend(const AccessibleElement& element) override;

    std::optional<AccessibleValue> attribute(const AccessibleElement& element, AccessibleAttribute name);
    std::optional<ScreenRect> frame(const AccessibleElement& element);
    bool belongsToApplication(const AccessibleElement& element);
    std::optional<ControlMetadata> control(const AccessibleElement& element);
    std::vector<AccessibleElement> selectedChildren(const AccessibleElement& element, std::size_t maximum);
    bool canReadAdditionalControl() const;
    std::optional<AccessibleElement> element(ScreenPoint point, const AccessibleElement& application);
    bool hasSafeAncestors(const AccessibleElement& element);
    std::optional<std::string> safeLabel(std::optional<std::string_view> text) const;

    const Foreground& foreground() const { return m_foreground; }
    AccessibilityBackend& backend() const { return m_backend; }
    int calls() const { return m_calls; }
    bool providerFailed() const { return m_providerFailed; }
    bool exclusionDetected() const { return m_exclusionDetected; }
    Date observedAt() const { return m_observedAt; }
    double deadline() const { return m_deadline; }

private:
    template <class T>
    std::optional<T> accept(AccessibilityAnswer<T> answer);
    std::optional<std::string> text(const AccessibleElement& element, AccessibleAttribute name);
    bool isExcludedText(std::string_view text) const;

    AccessibilityBackend& m_backend;
    const Clock& m_clock;
    const Foreground m_foreground;
    const std::string m_exclusions;
    const Privacy::EmailScopeKey m_emailScopeKey;
    const double m_deadline;
    const Date m_observedAt;
    int m_calls = 0;
    bool m_providerFailed = false;
    bool m_exclusionDetected = false;
};

// Steps 1 to 7 of a checked read, in the calling thread: trust, the stop
// token before and after, the front application before and after, the
// exclusions of the application and title, then the reader lock, tried
// once, and `read` under it. `ownPID` is this process, whose own windows are
// never read.
Result checkedSnapshot(AccessibilityBackend& backend, Desktop& desktop, const Clock& clock, const Request& request,
    std::stop_token stop, std::int32_t ownPID);

// One read of the front application's focused window.
Result read(AccessibilityBackend& backend, const Clock& clock, const Foreground& foreground, const Request& request);

// All eight coordinates finite and origin and size each within the window
// identity's tolerance.
bool sameFrame(const ScreenRect& first, const ScreenRect& second);

// Opens the desktop's accessibility settings when the desktop has a settings
// program that shows them; does nothing otherwise.
void openSettings();

} // namespace AccessibilitySnapshot

} // namespace skeinwell

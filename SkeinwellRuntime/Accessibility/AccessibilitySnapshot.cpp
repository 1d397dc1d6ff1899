#include "SkeinwellRuntime/Accessibility/AccessibilitySnapshot.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <glib.h>

#include "SkeinwellCore/Concurrency/Clock.hpp"
#include "SkeinwellCore/Foundation/Text.hpp"
#include "SkeinwellCore/Observation/ObservationWindowIdentity.hpp"
#include "SkeinwellRuntime/Desktop/Desktop.hpp"

namespace skeinwell::AccessibilitySnapshot {

namespace {

using Reason = ObservationControlCaptureReason;

std::atomic_flag readerLockFlag;

Result refusal(Reason reason, bool excluded = false)
{
    return Result{{}, excluded, reason};
}

const std::string* textOf(const std::optional<AccessibleValue>& value)
{
    return value ? std::get_if<std::string>(&*value) : nullptr;
}

std::optional<AccessibleElement> elementOf(std::optional<AccessibleValue> value)
{
    if (auto* element = value ? std::get_if<AccessibleElement>(&*value) : nullptr)
        return std::move(*element);
    return std::nullopt;
}

// A Boolean answers itself; another number only when it is exactly 0 or 1.
std::optional<bool> flagOf(const std::optional<AccessibleValue>& value)
{
    if (!value)
        return std::nullopt;
    if (auto* flag = std::get_if<bool>(&*value))
        return *flag;
    if (auto* number = std::get_if<std::int64_t>(&*value); number && (*number == 0 || *number == 1))
        return *number == 1;
    return std::nullopt;
}

std::optional<std::string> toggleStateOf(const std::optional<AccessibleValue>& value)
{
    auto* number = value ? std::get_if<std::int64_t>(&*value) : nullptr;
    if (!number)
        return std::nullopt;
    switch (*number) {
    case 0:
        return "off";
    case 1:
        return "on";
    case 2:
        return "mixed";
    default:
        return std::nullopt;
    }
}

bool isBlank(std::string_view text)
{
    return Text::trimmed(text).empty();
}

bool isUnsafeSubrole(std::string_view subrole)
{
    return subrole == secureTextFieldSubrole || ObservationContext::isSensitiveControlMetadata(subrole);
}

bool fitsFloat(double coordinate)
{
    return std::isfinite(coordinate) && std::abs(coordinate) <= std::numeric_limits<float>::max();
}

} // namespace

ReaderLockGuard::~ReaderLockGuard()
{
    if (m_held)
        readerLockFlag.clear(std::memory_order_release);
}

std::optional<ReaderLockGuard> ReaderLockGuard::tryLock()
{
    if (readerLockFlag.test_and_set(std::memory_order_acquire))
        return std::nullopt;
    return ReaderLockGuard();
}

Reader::Reader(AccessibilityBackend& backend, const Clock& clock, Foreground foreground, std::string_view exclusions,
    Privacy::EmailScopeKey emailScopeKey)
    : m_backend(backend)
    , m_clock(clock)
    , m_foreground(std::move(foreground))
    , m_exclusions(exclusions)
    , m_emailScopeKey(emailScopeKey)
    , m_deadline(clock.uptime() + readBudgetSeconds)
    , m_observedAt(clock.now())
{
}

// A started read is never cancelled from inside: the capture pass waits for
// it and tests its own cancellation around it.
bool Reader::passesGate() const
{
    return !m_providerFailed && m_calls <= lastCallIndex && m_clock.uptime() < m_deadline;
}

bool Reader::spend(const AccessibleElement& element)
{
    if (!passesGate())
        return false;
    ++m_calls;
    return m_backend.setMessagingTimeout(element, messagingTimeout);
}

template <class T>
std::optional<T> Reader::accept(AccessibilityAnswer<T> answer)
{
    if (answer.providerFailed)
        m_providerFailed = true;
    return std::move(answer.value);
}

std::optional<AccessibleValue> Reader::attribute(const AccessibleElement& element, AccessibleAttribute name)
{
    if (!spend(element))
        return std::nullopt;
    return accept(m_backend.copyAttribute(element, name, *this));
}

std::optional<std::string> Reader::text(const AccessibleElement& element, AccessibleAttribute name)
{
    auto value = attribute(element, name);
    if (auto* found = textOf(value))
        return std::move(*found);
    return std::nullopt;
}

std::optional<ScreenRect> Reader::frame(const AccessibleElement& element)
{
    auto position = attribute(element, AccessibleAttribute::position);
    auto size = attribute(element, AccessibleAttribute::size);
    auto* origin = position ? std::get_if<ScreenPoint>(&*position) : nullptr;
    auto* extent = size ? std::get_if<AccessibleSize>(&*size) : nullptr;
    if (!origin || !extent)
        return std::nullopt;
    ScreenRect rect{origin->x, origin->y, extent->width, extent->height};
    if (!rect.isFinite())
        return std::nullopt;
    return rect;
}

bool Reader::belongsToApplication(const AccessibleElement& element)
{
    return passesGate() && m_backend.processID(element) == m_foreground.pid;
}

std::vector<AccessibleElement> Reader::selectedChildren(const AccessibleElement& element, std::size_t maximum)
{
    if (!spend(element))
        return {};
    return accept(m_backend.selectedChildren(element, maximum, *this)).value_or(std::vector<AccessibleElement>{});
}

bool Reader::canReadAdditionalControl() const
{
    return passesGate() && m_calls <= additionalControlCallLimit
        && m_clock.uptime() < m_deadline - additionalControlReserve;
}

std::optional<AccessibleElement> Reader::element(ScreenPoint point, const AccessibleElement& application)
{
    if (!canReadAdditionalControl() || !fitsFloat(point.x) || !fitsFloat(point.y))
        return std::nullopt;
    if (!spend(application))
        return std::nullopt;
    auto found = accept(m_backend.elementAtPoint(
        application, static_cast<float>(point.x), static_cast<float>(point.y), *this));
    if (!found || !passesGate())
        return std::nullopt;
    return found;
}

bool Reader::hasSafeAncestors(const AccessibleElement& element)
{
    AccessibleElement current = element;
    for (int level = 0; level < ancestorLevels; ++level) {
        auto parent = elementOf(attribute(current, AccessibleAttribute::parent));
        if (!parent)
            break;
        if (!passesGate() || m_backend.processID(*parent) != m_foreground.pid)
            return false;
        if (isUnsafeSubrole(text(*parent, AccessibleAttribute::subrole).value_or("")))
            return false;
        current = std::move(*parent);
    }
    return passesGate();
}

bool Reader::isExcludedText(std::string_view text) const
{
    return Privacy::excluded(m_foreground.app, m_foreground.bundleID, text, m_exclusions);
}

std::optional<Reader::ControlMetadata> Reader::control(const AccessibleElement& element)
{
    if (!belongsToApplication(element) || !hasSafeAncestors(element))
        return std::nullopt;
    auto role = text(element, AccessibleAttribute::role);
    if (!role || role->empty())
        return std::nullopt;
    std::string subrole = text(element, AccessibleAttribute::subrole).value_or("");
    if (isUnsafeSubrole(subrole))
        return std::nullopt;

    // The title when it says something, else the title of a separate label
    // that names the element, else the description even when blank.
    std::optional<std::string> source = text(element, AccessibleAttribute::title);
    if (!source || isBlank(*source)) {
        source = text(element, AccessibleAttribute::labelTitle);
        if (!source || isBlank(*source))
            source = text(element, AccessibleAttribute::description);
    }
    if (source) {
        if (isExcludedText(*source)) {
            m_exclusionDetected = true;
            return std::nullopt;
        }
        if (ObservationContext::isSensitiveControlMetadata(*source))
            return std::nullopt;
    }

    ObservationControl control;
    control.label = safeLabel(source);
    control.selected = flagOf(attribute(element, AccessibleAttribute::selected));
    control.enabled = flagOf(attribute(element, AccessibleAttribute::enabled));
    if (*role == "AXCheckBox" || *role == "AXRadioButton")
        control.value = toggleStateOf(attribute(element, AccessibleAttribute::value));
    std::string_view bareRole = *role;
    if (bareRole.starts_with("AX"))
        bareRole.remove_prefix(2);
    control.role = Text::graphemePrefix(bareRole, roleCharacters);
    control.observedAt = m_observedAt;
    return ControlMetadata{std::move(control), std::move(subrole)};
}

std::optional<std::string> Reader::safeLabel(std::optional<std::string_view> text) const
{
    if (!text || isBlank(*text) || isExcludedText(*text))
        return std::nullopt;
    return Text::graphemePrefix(Text::collapsedWhitespace(Privacy::redact(*text, m_emailScopeKey)), labelCharacters);
}

namespace {

// Steps 8 to 10: the focused control, then up to two selected items of it
// (or of its parent), each read only while the further-control budget lasts.
std::vector<ObservationControl> collectFocusedControls(
    Reader& reader, const AccessibleElement& focused, const ObservationControl& focusedControl)
{
    std::vector<ObservationControl> collected{focusedControl};
    auto selected = reader.selectedChildren(focused, maximumSelectedItems);
    if (selected.empty()) {
        if (auto parent = elementOf(reader.attribute(focused, AccessibleAttribute::parent)))
            selected = reader.selectedChildren(*parent, maximumSelectedItems);
    }
    for (const AccessibleElement& item : selected) {
        if (reader.backend().sameElement(item, focused))
            continue;
        if (collected.size() >= maximumCollectedControls || !reader.canReadAdditionalControl())
            break;
        auto metadata = reader.control(item);
        if (!metadata)
            continue;
        metadata->control.selected = true;
        if (std::find(collected.begin(), collected.end(), metadata->control) != collected.end())
            continue;
        collected.push_back(std::move(metadata->control));
    }
    return collected;
}

struct NearbyOutcome {
    std::vector<ObservationControl> controls;
    Reason reason;
};

// Step 13: the control under a recent click in the captured window.
NearbyOutcome readNearbyControl(Reader& reader, const Clock& clock, const Request& request,
    const AccessibleElement& application, const AccessibleElement& focusedWindow)
{
    if (!request.recentPointer)
        return {{}, Reason::noRecentPointer};
    const RecentControlPointer& pointer = *request.recentPointer;
    const Date readAt = clock.now();
    const bool sameWindow = pointer.pid == reader.foreground().pid && request.expectedWindowID
        && *request.expectedWindowID == pointer.windowID && sameFrame(pointer.windowFrame, request.expectedWindowFrame);
    if (!ObservationControlCapturePolicy::isRecentPointer(
            pointer.at, request.capturedAt, readAt, sameWindow, pointer.point, request.expectedWindowFrame)
        || !reader.canReadAdditionalControl())
        return {{}, Reason::noRecentPointer};

    auto element = reader.element(pointer.point, application);
    if (!element)
        return {{}, Reason::nearbyUnavailable};
    if (!reader.belongsToApplication(*element))
        return {{}, Reason::nearbyWindowMismatch};
    auto window = elementOf(reader.attribute(*element, AccessibleAttribute::window));
    if (!window || !reader.backend().sameElement(*window, focusedWindow))
        return {{}, Reason::nearbyWindowMismatch};
    auto nearby = reader.control(*element);
    if (!nearby)
        return {{}, Reason::nearbyUnavailable};
    auto controls = ObservationContext::sanitizedControls(
        std::span<const ObservationControl>(&nearby->control, 1), Privacy::EmailScopeKey(request.emailScopeKey));
    Reason reason = controls.empty() ? Reason::nearbyNoUsefulState : Reason::nearbyContext;
    return {std::move(controls), reason};
}

// The captured window, as accessibility reports it: its client area (Qt,
// Firefox) or, as GTK reports its top levels, the client area with the
// window manager's decoration around it.
bool isCapturedWindow(const Request& request, std::string_view application,
    std::optional<std::string_view> reportedTitle, std::optional<ScreenRect> reportedFrame)
{
    const auto matchesFrame = [&](const ScreenRect& expected) {
        return ObservationWindowIdentity::matches(
            request.expectedWindowTitle, reportedTitle, application, expected, reportedFrame);
    };
    return matchesFrame(request.expectedWindowFrame)
        || (request.expectedDecoratedFrame && matchesFrame(*request.expectedDecoratedFrame));
}

// Step 16: the window, its title and frame and the focus are what they were,
// and the budget still holds.
bool passesFinalCheck(Reader& reader, const Request& request, const AccessibleElement& application,
    const AccessibleElement& window, const AccessibleElement& focused, const std::optional<std::string>& firstTitle,
    std::optional<std::string>& newTitle)
{
    if (!reader.passesGate())
        return false;
    auto windowAgain = elementOf(reader.attribute(application, AccessibleAttribute::focusedWindow));
    if (!windowAgain || !reader.backend().sameElement(*windowAgain, window))
        return false;
    auto titleValue = reader.attribute(window, AccessibleAttribute::title);
    if (auto* text = textOf(titleValue))
        newTitle = *text;
    if (!reader.passesGate() || firstTitle != newTitle)
        return false;
    std::optional<std::string_view> reported;
    if (newTitle)
        reported = *newTitle;
    if (!isCapturedWindow(request, reader.foreground().app, reported, reader.frame(window)))
        return false;
    auto focusedAgain = elementOf(reader.attribute(application, AccessibleAttribute::focusedElement));
    if (!focusedAgain || !reader.backend().sameElement(*focusedAgain, focused))
        return false;
    return reader.passesGate();
}

} // namespace

Result read(AccessibilityBackend& backend, const Clock& clock, const Foreground& foreground, const Request& request)
{
    if (!backend.isTrusted())
        return refusal(Reason::unavailable);
    const Privacy::EmailScopeKey emailScopeKey(request.emailScopeKey);
    Reader reader(backend, clock, foreground, request.exclusions, emailScopeKey);
    auto excludedTitle = [&](const std::optional<std::string>& title) {
        return Privacy::excluded(
            foreground.app, foreground.bundleID, title.value_or(request.expectedWindowTitle), request.exclusions);
    };

    auto applicationAnswer = backend.applicationElement(foreground.pid);
    if (!applicationAnswer.value || !backend.setMessagingTimeout(*applicationAnswer.value, messagingTimeout))
        return refusal(Reason::focusedUnavailable);
    const AccessibleElement application = std::move(*applicationAnswer.value);

    auto window = elementOf(reader.attribute(application, AccessibleAttribute::focusedWindow));
    if (!window)
        return refusal(Reason::focusedUnavailable);
    auto focused = elementOf(reader.attribute(application, AccessibleAttribute::focusedElement));
    if (!focused)
        return refusal(Reason::focusedUnavailable);

    std::optional<std::string> title;
    const auto titleValue = reader.attribute(*window, AccessibleAttribute::title);
    if (auto* text = textOf(titleValue))
        title = *text;
    std::optional<std::string_view> reportedTitle;
    if (title)
        reportedTitle = *title;
    if (!isCapturedWindow(request, foreground.app, reportedTitle, reader.frame(*window))
        || !reader.belongsToApplication(*focused))
        return refusal(Reason::windowMismatch);
    if (excludedTitle(title))
        return refusal(Reason::excluded, true);

    auto focusedMetadata = reader.control(*focused);
    if (!focusedMetadata) {
        const bool excluded = reader.exclusionDetected();
        return refusal(excluded ? Reason::excluded : Reason::unsafeFocus, excluded);
    }
    const ObservationControl& focusedControl = focusedMetadata->control;
    auto collected = collectFocusedControls(reader, *focused, focusedControl);
    auto useful = ObservationContext::sanitizedControls(collected, emailScopeKey);
    const bool safelyReadFocus = reader.passesGate() && !reader.exclusionDetected();

    std::vector<ObservationControl> controls;
    Reason reason;
    if (ObservationControlCapturePolicy::permitsNearbyControl(focusedControl.role, focusedMetadata->subrole,
            focusedControl.label.value_or(""), safelyReadFocus, !useful.empty())) {
        auto nearby = readNearbyControl(reader, clock, request, application, *window);
        controls = nearby.reason == Reason::noRecentPointer ? std::move(useful) : std::move(nearby.controls);
        reason = nearby.reason;
    } else {
        reason = useful.empty() ? Reason::noUsefulFocusedState : Reason::focusedContext;
        controls = std::move(useful);
    }
    if (reader.exclusionDetected())
        return refusal(Reason::excluded, true);

    std::optional<std::string> newTitle;
    if (!passesFinalCheck(reader, request, application, *window, *focused, title, newTitle))
        return refusal(Reason::identityOrBudgetChanged);
    if (excludedTitle(newTitle))
        return refusal(Reason::excluded, true);
    return Result{std::move(controls), false, reason};
}

Result checkedSnapshot(AccessibilityBackend& backend, Desktop& desktop, const Clock& clock, const Request& request,
    std::stop_token stop, std::int32_t ownPID)
{
    if (!backend.isTrusted())
        return refusal(Reason::unavailable);
    if (stop.stop_requested())
        return refusal(Reason::cancelled);
    auto front = desktop.frontApplication();
    if (!front || front->processID != request.pid || front->processID == ownPID)
        return refusal(Reason::foregroundChanged);
    const Foreground foreground{
        front->processID, front->name.value_or("Unknown app"), front->bundleID.value_or("unknown")};
    if (Privacy::excluded(foreground.app, foreground.bundleID, request.expectedWindowTitle, request.exclusions))
        return refusal(Reason::excluded, true);

    // Tried only now: a refusal above says why this read could not run,
    // which a busy lock would hide.
    std::optional<ReaderLockGuard> lock = ReaderLockGuard::tryLock();
    if (!lock)
        return refusal(Reason::readerBusy);
    Result result = read(backend, clock, foreground, request);
    lock.reset();

    if (stop.stop_requested())
        return refusal(Reason::cancelled);
    auto frontAfter = desktop.frontApplication();
    if (!frontAfter || frontAfter->processID != request.pid)
        return refusal(Reason::foregroundChanged);
    return result;
}

bool sameFrame(const ScreenRect& first, const ScreenRect& second)
{
    if (!first.isFinite() || !second.isFinite())
        return false;
    auto near = [](double a, double b) { return std::abs(a - b) <= ObservationWindowIdentity::frameTolerance; };
    return near(first.x, second.x) && near(first.y, second.y) && near(first.width, second.width)
        && near(first.height, second.height);
}

void openSettings()
{
    gchar* program = g_find_program_in_path("gnome-control-center");
    if (!program)
        return;
    gchar* argv[] = {program, const_cast<gchar*>("universal-access"), nullptr};
    // Without DO_NOT_REAP_CHILD GLib reaps the settings program itself.
    GError* error = nullptr;
    if (!g_spawn_async(nullptr, argv, nullptr, G_SPAWN_STDOUT_TO_DEV_NULL, nullptr, nullptr, nullptr, &error))
        g_error_free(error);
    g_free(program);
}

} // namespace skeinwell::AccessibilitySnapshot

#pragma once

#include <optional>

typedef struct _GDBusConnection GDBusConnection;
typedef struct _GMainContext GMainContext;

namespace skeinwell::AccessibilityTrust {

// Whether this process may read other applications' controls: the desktop's
// accessibility bus is running, reachable and switched on (org.a11y.Status
// IsEnabled). With `prompt` it is switched on first, as asking the user for
// access would do. Blocks for at most about a second per bus call and as
// long again to open the accessibility bus, so it is for a thread that may
// wait, never the GUI thread; it uses none of the caller's main contexts.
bool isTrusted(bool prompt = false);
// The same, asked over a given connection to the session bus.
bool isTrusted(GDBusConnection* session, bool prompt);

// `isTrusted()` for a reader that asks on every read. Asking costs up to two
// session-bus calls and a fresh connection to the accessibility bus, so the
// verdict is kept until the session bus says something that can end it:
// org.a11y.Status's properties changed, or the bus launcher left or came.
// Access switched on or off therefore counts at the next read. A verdict that
// no signal would end (a call that failed, a bus switched on that did not
// answer) is asked again at every read. Used by one thread at a time.
class Watch {
public:
    Watch();
    ~Watch();
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;

    bool isTrusted();

private:
    void applyArrivedSignals();

    // The signals are handed to a context of the watch's own, so taking them
    // never runs the owner's other sources.
    GMainContext* m_context = nullptr;
    GDBusConnection* m_session = nullptr;
    unsigned m_statusSubscription = 0;
    unsigned m_launcherSubscription = 0;
    // None: ask.
    std::optional<bool> m_kept;
};

} // namespace skeinwell::AccessibilityTrust

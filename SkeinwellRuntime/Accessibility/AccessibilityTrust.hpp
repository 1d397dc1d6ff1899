#pragma once

namespace skeinwell::AccessibilityTrust {

// Whether this process may read other applications' controls: the desktop's
// accessibility bus is running, reachable and switched on (org.a11y.Status
// IsEnabled). With `prompt` it is switched on first, as asking the user for
// access would do. Blocks for at most about a second per bus call; safe on
// any thread (it uses none of the caller's main contexts).
bool isTrusted(bool prompt = false);

} // namespace skeinwell::AccessibilityTrust

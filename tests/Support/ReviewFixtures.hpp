#pragma once

#include <string>
#include <string_view>

#include "SkeinwellCore/Observation/Activity.hpp"

namespace skeinwell::fixtures {

inline constexpr Date reviewEpoch{800'000'000};

enum class ObservedKind { work, context, excluded };

// An observation seen from `start` to `end` seconds after reviewEpoch: work
// in a shop's admin pages, context in a chat assistant, or excluded in a
// password manager. `title` tells surfaces apart.
inline Activity reviewObservation(std::string id, double start, double end, ObservedKind kind = ObservedKind::work,
    std::string title = "Order 1042 - Shop admin")
{
    Activity activity;
    activity.timestamp = reviewEpoch + start;
    activity.lastSeen = reviewEpoch + end;
    activity.text = "Order 1042 for the Berlin customer is waiting for review, seen as " + id;
    activity.id = std::move(id);
    activity.title = std::move(title);
    switch (kind) {
    case ObservedKind::work:
        activity.app = "Firefox";
        activity.bundleID = "org.mozilla.firefox";
        break;
    case ObservedKind::context:
        activity.app = "ChatGPT";
        activity.bundleID = "com.openai.chat";
        break;
    case ObservedKind::excluded:
        activity.app = "1Password";
        activity.bundleID = "com.1password.1password";
        break;
    }
    return activity;
}

} // namespace skeinwell::fixtures

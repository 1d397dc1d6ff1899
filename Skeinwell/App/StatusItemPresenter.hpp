#pragma once

#include <string_view>

namespace skeinwell {

// How the tray icon shows whether Tavrin observes.
struct StatusItemPresenter {
    static constexpr std::string_view accessibleDescription = "Tavrin";

    // The symbol drawn in the tray: "eye.circle.fill" while observing,
    // "pause.circle" (a ring with a pause mark, so the two states differ in
    // shape, not only in shade) otherwise.
    static std::string_view symbol(bool observing);
    static std::string_view tooltip(bool observing);
};

} // namespace skeinwell

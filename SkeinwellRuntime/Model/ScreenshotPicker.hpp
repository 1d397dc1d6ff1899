#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "SkeinwellCore/Foundation/UniqueFunction.hpp"

namespace skeinwell {

// The file chooser in which the user picks one image to attach to an
// observation. The dashboard shows it and answers later, so the model never
// waits in a nested event loop.
class ScreenshotPicker {
public:
    // The chosen file, or none when the user cancelled. Called at most once,
    // on the GUI thread, after pick() has returned; an answer never called
    // (a chooser already open, or closed with the window) is a cancel.
    using Answer = UniqueFunction<void(std::optional<std::filesystem::path>)>;

    virtual ~ScreenshotPicker() = default;

    // Offers one PNG, JPEG, HEIC or TIFF file, showing `message`.
    virtual void pick(std::string_view message, Answer answer) = 0;
};

} // namespace skeinwell

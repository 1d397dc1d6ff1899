#pragma once

#include <algorithm>
#include <memory>
#include <optional>
#include <string>

#include "SkeinwellRuntime/Desktop/Desktop.hpp"
#include "tests/Support/AccessibleFormProcess.hpp"
#include "tests/Support/RecognitionScenes.hpp"
#include "tests/Support/XcbTestDisplay.hpp"

namespace skeinwell::fixtures {

// The scene window (tests/Programs/SceneWindow.cpp) as the application in
// front, showing one recognition scene.
class SceneWindowProcess : public DrivenProgram {
public:
    SceneWindowProcess()
        : DrivenProgram(SKEINWELL_SCENE_WINDOW)
    {
    }

    // Shows the scene (its caret shown or not, the character beside the
    // caret changed or not) and waits until the window in front shows
    // exactly the pixels the program drew; false when it never did.
    bool show(Desktop& desktop, const RecognitionScene& scene, bool caret = false, bool edited = false)
    {
        send("scene " + scene.name);
        send(std::string("caret ") + (caret ? "1" : "0"));
        const std::string answer = send(std::string("edit ") + (edited ? "1" : "0"));
        if (answer.rfind("ok ", 0) != 0)
            return false;
        const std::string drawn = answer.substr(3);
        return waitUntil([&] {
            const auto shown = grabFront(desktop);
            return shown && hexDigest(*shown) == drawn;
        });
    }

    // The window's pixels while it is in front.
    std::shared_ptr<const RasterImage> grabFront(Desktop& desktop)
    {
        const auto front = desktop.frontApplication();
        if (!front || front->processID != pid())
            return nullptr;
        for (const auto& candidate : desktop.windowList()) {
            if (candidate.ownerPID == pid())
                return desktop.grabWindow(candidate.windowNumber);
        }
        return nullptr;
    }

private:
    // The scene window's digest of a grab, as 16 hexadecimal digits.
    static std::string hexDigest(const RasterImage& image)
    {
        const std::uint64_t digest = pixelDigest(image.width(), image.height(), [&image](int x, int y) {
            const auto pixel = image.pixel(x, y);
            return std::uint32_t(pixel[0]) << 16 | std::uint32_t(pixel[1]) << 8 | pixel[2];
        });
        static constexpr char digits[] = "0123456789abcdef";
        std::string text(16, '0');
        for (int i = 0; i < 16; ++i)
            text[15 - i] = digits[(digest >> (4 * i)) & 0xF];
        return text;
    }
};

} // namespace skeinwell::fixtures

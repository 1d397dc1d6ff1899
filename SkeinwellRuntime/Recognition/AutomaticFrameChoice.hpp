#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

#include "SkeinwellCore/Foundation/Date.hpp"
#include "SkeinwellCore/Screenshots/AnalysisImage.hpp"
#include "SkeinwellCore/Screenshots/AutomaticScreenshotPolicy.hpp"
#include "SkeinwellCore/Screenshots/ScreenshotSanitizer.hpp"

namespace skeinwell {

struct Activity;

// What capture keeps between passes to decide whether a new frame of a work
// surface adds anything: the last decision and the last frame per surface.
// Frames are shared, so a pass starts from a copy of the memory cheaply.
struct CaptureFrameMemory {
    static constexpr std::size_t maximumSurfaces = 40;

    std::map<std::string, AutomaticScreenshotPolicy::CaptureState> visualStates;
    std::map<std::string, std::shared_ptr<const AnalysisImage>> previousFrames;

    // Stores a surface's new state and frame; past 40 surfaces keeps those
    // captured last (ties in surface order) and drops the others' frames.
    void remember(AutomaticScreenshotPolicy::CaptureState state, AnalysisImage frame);
    bool empty() const { return visualStates.empty() && previousFrames.empty(); }
};

// An earlier frame of a surface offered beside a new one, with the visual
// digest it gave its own observation: the frame's control fingerprint when
// it had one, else its own fingerprint. Only that digest finds the
// observation again; the frame's fingerprint is not always it.
struct ContextImage {
    AnalysisImage image;
    std::string observationDigest;

    bool operator==(const ContextImage&) const = default;
};

// The automatic screenshot chosen for a new observation, with at most one
// earlier frame of the same surface beside it.
struct AutomaticFrame {
    std::optional<AnalysisImage> image;
    std::vector<ContextImage> contextImages;
};

// The sanitiser, injectable so tests see whether it ran.
using FramePreparer = std::function<std::optional<ScreenshotSanitizer::Frame>(
    const RasterImage& image, std::span<const ScreenshotSanitizer::Line> lines, bool includeFieldRegions)>;

// The selection state the sanitiser would give a frame, injectable with it.
using SelectionStateReader = std::function<std::optional<std::string>(
    const RasterImage& image, std::span<const ScreenshotSanitizer::Line> lines, bool includeFieldRegions)>;

// Decides whether `entry` (its recognition flags already set) gets an
// automatic frame of `screenshot`: only observations that need visual
// evidence, never a sensitive screen, only a sanitised frame the capture
// decision accepts. A chosen frame sets the observation's visual digest and
// is remembered in `memory`; nothing else changes `memory`. A frame the
// decision could not keep, whatever it showed, is not made; one that only a
// changed selection could bring is made once the selection state is read
// and found changed. Throws CancellationError when `stop` is requested once
// the frame is sanitised.
AutomaticFrame chooseAutomaticFrame(Activity& entry, std::span<const ScreenshotSanitizer::Line> lines,
    const RasterImage& screenshot, Date capturedAt, CaptureFrameMemory& memory, std::stop_token stop,
    const FramePreparer& prepare = &ScreenshotSanitizer::prepare,
    const SelectionStateReader& readSelectionState = &ScreenshotSanitizer::selectionState);

} // namespace skeinwell

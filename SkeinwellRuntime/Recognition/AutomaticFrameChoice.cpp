#include "SkeinwellRuntime/Recognition/AutomaticFrameChoice.hpp"

#include <algorithm>

#include "SkeinwellCore/Foundation/Errors.hpp"
#include "SkeinwellCore/Foundation/Random.hpp"
#include "SkeinwellCore/Observation/Activity.hpp"

namespace skeinwell {

namespace {

// The visual digest a frame gives its observation: the control fingerprint
// goes first.
std::string observationDigest(const std::string& fingerprint, const std::optional<std::string>& controlFingerprint)
{
    return controlFingerprint.value_or(fingerprint);
}

} // namespace

void CaptureFrameMemory::remember(AutomaticScreenshotPolicy::CaptureState state, AnalysisImage frame)
{
    const std::string surface = state.surfaceID;
    visualStates.insert_or_assign(surface, std::move(state));
    previousFrames.insert_or_assign(surface, std::make_shared<const AnalysisImage>(std::move(frame)));
    if (visualStates.size() <= maximumSurfaces)
        return;
    std::vector<AutomaticScreenshotPolicy::CaptureState> states;
    for (auto& [id, kept] : visualStates)
        states.push_back(std::move(kept));
    std::stable_sort(states.begin(), states.end(),
        [](const auto& a, const auto& b) { return a.capturedAt > b.capturedAt; });
    states.resize(maximumSurfaces);
    visualStates.clear();
    for (auto& kept : states)
        visualStates.emplace(kept.surfaceID, std::move(kept));
    std::erase_if(previousFrames, [this](const auto& entry) { return !visualStates.contains(entry.first); });
}

AutomaticFrame chooseAutomaticFrame(Activity& entry, std::span<const ScreenshotSanitizer::Line> lines,
    const RasterImage& screenshot, Date capturedAt, CaptureFrameMemory& memory, std::stop_token stop,
    const FramePreparer& prepare, const SelectionStateReader& readSelectionState)
{
    if (!AutomaticScreenshotPolicy::requiresVisualEvidence(entry) || ScreenshotSanitizer::isSensitiveScreen(lines))
        return {};
    const std::string surface = AutomaticScreenshotPolicy::surfaceID(entry);
    std::optional<AutomaticScreenshotPolicy::CaptureState> previous;
    if (const auto found = memory.visualStates.find(surface); found != memory.visualStates.end())
        previous = found->second;
    // Masking, scaling and encoding a frame costs more than reading a
    // typed line: a frame that cannot be kept is not made.
    const auto need = AutomaticScreenshotPolicy::frameNeed(entry, previous, capturedAt);
    if (need == AutomaticScreenshotPolicy::FrameNeed::none)
        return {};
    const bool includeFieldRegions
        = entry.lowConfidenceFieldOCR.value_or(false) || entry.textWasTruncated.value_or(false);
    if (need == AutomaticScreenshotPolicy::FrameNeed::newSelectionState) {
        const auto selection = readSelectionState(screenshot, lines, includeFieldRegions);
        if (!selection || selection->empty() || selection == previous->selectionStateFingerprint)
            return {};
    }
    const auto frame = prepare(screenshot, lines, includeFieldRegions);
    if (!frame)
        return {};
    if (stop.stop_requested())
        throw CancellationError();

    const auto decision = AutomaticScreenshotPolicy::decision(
        entry, frame->fingerprint, frame->controlFingerprint, previous, capturedAt);
    if (!decision)
        return {};

    entry.visualDigest = observationDigest(frame->fingerprint, frame->controlFingerprint);
    AutomaticFrame chosen;
    if (decision->reason.find("selection") != std::string::npos && previous) {
        if (const auto earlier = memory.previousFrames.find(surface); earlier != memory.previousFrames.end())
            chosen.contextImages.push_back({*earlier->second,
                observationDigest(previous->visualFingerprint, previous->selectionStateFingerprint)});
    }
    chosen.image = AnalysisImage(Random::uuidUpper(), entry.id, frame->jpeg, AnalysisImage::Origin::automatic,
        capturedAt, frame->fingerprint, decision->reason, decision->score, true,
        AnalysisImage::automaticSanitizationVersion);
    memory.remember({surface, frame->fingerprint, frame->controlFingerprint, capturedAt, entry.textEvidenceFingerprint()},
        *chosen.image);
    return chosen;
}

} // namespace skeinwell

#include "SkeinwellCore/Screenshots/AnalysisImage.hpp"

#include <algorithm>
#include <array>
#include <set>
#include <utility>
#include <vector>

#include "SkeinwellCore/Concurrency/ParallelWork.hpp"
#include "SkeinwellCore/Foundation/Base64.hpp"
#include "SkeinwellCore/Foundation/Digest.hpp"
#include "SkeinwellCore/Foundation/Errors.hpp"
#include "SkeinwellCore/Foundation/Json.hpp"
#include "SkeinwellCore/Foundation/Text.hpp"
#include "SkeinwellCore/Observation/Activity.hpp"
#include "SkeinwellCore/Observation/EvidencePolicy.hpp"
#include "SkeinwellCore/Privacy/Privacy.hpp"
#include "SkeinwellCore/Screenshots/AutomaticScreenshotPolicy.hpp"

namespace skeinwell {

namespace {

constexpr std::string_view invalidSetMessage
    = "Choose up to four valid screenshots linked to observations in this session.";
constexpr std::string_view staleFramesMessage
    = "The captured screenshots need to be refreshed before they can be used.";
constexpr std::string_view unmatchedFrameMessage
    = "A captured screenshot no longer matches a permitted observation in this session.";

constexpr std::array<std::uint8_t, 3> jpegSignature = {0xFF, 0xD8, 0xFF};
// A reason is one short sentence for the model.
constexpr std::size_t maximumReasonCharacters = 160;
constexpr std::int64_t maximumSelectionScore = 100;
// Capture and recording stamp the frame and the observation separately.
constexpr double captureWindowSlackSeconds = 1;

std::string_view originText(AnalysisImage::Origin origin)
{
    return origin == AnalysisImage::Origin::automatic ? "automatic" : "manual";
}

// Only the signature is checked: the image is decoded by whoever displays or
// reads it, never here.
bool isValidJpegData(std::span<const std::uint8_t> data)
{
    return !data.empty() && data.size() <= AnalysisImage::maximumBytes
        && std::ranges::equal(data.first(std::min(data.size(), jpegSignature.size())), jpegSignature);
}

bool hasDistinctIDs(std::span<const AnalysisImage> images)
{
    std::set<std::string_view> seen;
    return std::ranges::all_of(images, [&](const AnalysisImage& image) { return seen.insert(image.id).second; });
}

// A reason goes to the model verbatim, so it must be one plain line with
// nothing that redaction would mask.
bool isSoundReason(const std::optional<std::string>& reason)
{
    return reason && !Text::trimmed(*reason).empty() && Text::graphemeCount(*reason) <= maximumReasonCharacters
        && reason->find('\n') == std::string::npos && Privacy::redact(*reason) == *reason;
}

bool isSoundAutomaticFrame(const AnalysisImage& image)
{
    return image.isAutomatic() && image.isSanitized == true
        && image.sanitizationVersion == AnalysisImage::automaticSanitizationVersion && image.capturedAt
        && image.capturedAt->isFinite() && isSoundReason(image.selectionReason) && image.selectionScore
        && *image.selectionScore >= 0 && *image.selectionScore <= maximumSelectionScore && !image.id.empty()
        && !image.observationID.empty() && isValidJpegData(image.data)
        && image.visualFingerprint == AnalysisImage::visualFingerprintOf(image.data);
}

bool isPermittedObservation(std::string_view observationID, std::span<const Activity> entries)
{
    return std::ranges::any_of(entries, [&](const Activity& entry) {
        return entry.id == observationID && EvidencePolicy::role(entry) != EvidencePolicy::excluded;
    });
}

bool isCapturedDuringItsObservation(const AnalysisImage& frame, std::span<const Activity> entries)
{
    const auto entry = std::ranges::find(entries, frame.observationID, &Activity::id);
    if (entry == entries.end() || !AutomaticScreenshotPolicy::isEligible(*entry))
        return false;
    const Date capturedAt = *frame.capturedAt;
    return capturedAt >= entry->timestamp - captureWindowSlackSeconds
        && capturedAt <= entry->lastSeen + captureWindowSlackSeconds;
}

} // namespace

AnalysisImage::AnalysisImage(std::string id, std::string observationID, std::vector<std::uint8_t> data,
    std::optional<Origin> origin, std::optional<Date> capturedAt, std::optional<std::string> visualFingerprint,
    std::optional<std::string> selectionReason, std::optional<std::int64_t> selectionScore,
    std::optional<bool> isSanitized, std::optional<std::int64_t> sanitizationVersion)
    : id(std::move(id)),
      observationID(std::move(observationID)),
      data(std::move(data)),
      origin(origin),
      capturedAt(capturedAt),
      visualFingerprint(std::move(visualFingerprint)),
      selectionReason(std::move(selectionReason)),
      selectionScore(selectionScore),
      isSanitized(isSanitized),
      sanitizationVersion(sanitizationVersion)
{
    if (!this->visualFingerprint && isAutomatic() && this->isSanitized == true
        && this->sanitizationVersion == automaticSanitizationVersion)
        this->visualFingerprint = visualFingerprintOf(this->data);
}

nlohmann::json AnalysisImage::toJson() const
{
    nlohmann::json json = {{"id", id}, {"observationID", observationID}, {"data", Base64::encode(data)}};
    if (origin)
        json["origin"] = originText(*origin);
    setIfPresent(json, "capturedAt", capturedAt);
    setIfPresent(json, "visualFingerprint", visualFingerprint);
    setIfPresent(json, "selectionReason", selectionReason);
    setIfPresent(json, "selectionScore", selectionScore);
    setIfPresent(json, "isSanitized", isSanitized);
    setIfPresent(json, "sanitizationVersion", sanitizationVersion);
    return json;
}

AnalysisImage AnalysisImage::fromJson(const JsonReader& reader)
{
    AnalysisImage image;
    image.id = reader.string("id");
    image.observationID = reader.string("observationID");
    std::optional<std::vector<std::uint8_t>> data = Base64::decode(reader.string("data"));
    if (!data)
        reader.fail("data", "is not Base64 text");
    image.data = std::move(*data);
    if (const std::optional<std::string> origin = reader.optionalString("origin")) {
        if (*origin == originText(Origin::automatic))
            image.origin = Origin::automatic;
        else if (*origin == originText(Origin::manual))
            image.origin = Origin::manual;
        else
            reader.fail("origin", "is neither \"automatic\" nor \"manual\"");
    }
    image.capturedAt = reader.optionalDate("capturedAt");
    image.visualFingerprint = reader.optionalString("visualFingerprint");
    image.selectionReason = reader.optionalString("selectionReason");
    image.selectionScore = reader.optionalInteger("selectionScore");
    image.isSanitized = reader.optionalBoolean("isSanitized");
    image.sanitizationVersion = reader.optionalInteger("sanitizationVersion");
    return image;
}

std::string AnalysisImage::visualFingerprintOf(std::span<const std::uint8_t> data) { return sha256Hex(data); }

std::string AnalysisImage::evidenceLabel() const
{
    if (isAutomatic() && capturedAt)
        return "Automatically captured frame " + id + ", linked observation " + observationID + ", captured at "
            + capturedAt->iso8601()
            + ". This frame shows the screen at that time. Selected or checked controls are visible state, not "
              "proof they were applied or saved.";
    return "User-attached image " + id + ", linked observation " + observationID
        + ". Attachment time is not the observation time; the image may have been taken later.";
}

void AnalysisImage::validate(std::span<const AnalysisImage> images, std::span<const Activity> entries)
{
    const bool setIsSound = images.size() <= maximumCount && hasDistinctIDs(images)
        && std::ranges::all_of(images, [&](const AnalysisImage& image) {
               return isPermittedObservation(image.observationID, entries) && isValidJpegData(image.data);
           });
    if (!setIsSound)
        throw AnalysisError(std::string(invalidSetMessage));

    // The ids are already known to be distinct, so the automatic frames pass
    // validateAutomatic exactly when each of them is sound on its own; this
    // avoids copying their data into a list of their own.
    for (const AnalysisImage& image : images)
        if (image.isAutomatic() && !isSoundAutomaticFrame(image))
            throw AnalysisError(std::string(staleFramesMessage));
    for (const AnalysisImage& image : images)
        if (image.isAutomatic() && !isCapturedDuringItsObservation(image, entries))
            throw AnalysisError(std::string(unmatchedFrameMessage));
}

namespace {

// Most of a frame's check is hashing its bytes, and a scope keeps up to 120
// frames of a few hundred kilobytes each: they are checked on a few threads,
// one frame at a time.
bool allSoundAutomaticFrames(std::span<const AnalysisImage> images)
{
    std::vector<char> sound(images.size(), 0);
    ParallelWork::forEachIndex(
        images.size(), [&](std::size_t index) { sound[index] = isSoundAutomaticFrame(images[index]) ? 1 : 0; }, 1);
    return std::ranges::all_of(sound, [](char frameIsSound) { return frameIsSound == 1; });
}

} // namespace

void AnalysisImage::validateAutomatic(std::span<const AnalysisImage> images)
{
    if (!hasDistinctIDs(images) || !allSoundAutomaticFrames(images))
        throw AnalysisError(std::string(staleFramesMessage));
}

} // namespace skeinwell

// The lists the header declares extern.
template class std::vector<skeinwell::AnalysisImage>;

#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "SkeinwellCore/Foundation/Date.hpp"
#include "SkeinwellCore/Observation/Activity.hpp"
#include "SkeinwellCore/Observation/SharedActivity.hpp"
#include "SkeinwellCore/Screenshots/AnalysisImage.hpp"

namespace skeinwell {

class JsonReader;

// The in-flight automatic review: exactly the observations, screenshots and
// task context of one review request. It is saved before it is sent, so a
// review interrupted by a crash, a quit or a failure resumes later with the
// same input.
struct BackgroundReviewBatch {
    static constexpr std::int64_t currentVersion = 1;
    static constexpr std::int64_t currentWindowVersion = 1;
    static constexpr std::size_t minimumEntries = 2;
    static constexpr std::size_t maximumEntries = 4000;
    static constexpr std::size_t maximumTaskContextBytes = 24'000;
    static constexpr std::size_t maximumImages = 2;
    // A window batch: its new observations, context and observation text.
    static constexpr std::size_t maximumNewObservations = 60;
    static constexpr std::size_t maximumContextEntries = 8;
    static constexpr std::size_t maximumCompressedBytes = 48'000;

    static constexpr std::string_view readMessage
        = "The saved review could not be read. Your observed work is still saved.";
    static constexpr std::string_view windowMessage
        = "The saved review window is too large. Your observed work is still saved.";

    std::int64_t version = currentVersion;
    // 1 for a batch cut from a review window; absent in the earlier format,
    // which may hold a larger selection.
    std::optional<std::int64_t> windowVersion;
    std::optional<std::vector<std::string>> newObservationIDs; // sorted ascending
    std::string model; // trimmed by the caller
    std::string scopeIdentity;
    Date createdAt;
    std::vector<Activity> entries; // context first
    std::vector<AnalysisImage> images; // automatic frames only
    std::string taskContext;

    BackgroundReviewBatch() = default;
    // A batch of the earlier format: no window version, no new ids.
    BackgroundReviewBatch(std::string model, std::string scopeIdentity, Date createdAt, std::vector<Activity> entries,
        std::vector<AnalysisImage> images, std::string taskContext);

    bool operator==(const BackgroundReviewBatch&) const = default;

    // Throws AnalysisError with the read message, the window message, or the
    // error of the observation or screenshot check it delegates to. The first
    // failing check decides the message.
    void validate() const;

    // Whether the saved batch may still be sent: the same model and history
    // scope, every entry still permitted and not matched by the exclusion
    // terms (one per line; the built-in ones when empty), and screenshots
    // only when they are allowed.
    bool isPermitted(std::string_view model, std::string_view scopeIdentity,
        const ObservationIDViews& permittedIDs, std::string_view exclusions, bool includeImages) const;

    nlohmann::json toJson() const;
    // Strict: every key but "windowVersion" and "newObservationIDs" required.
    static BackgroundReviewBatch fromJson(const JsonReader& reader);
};

} // namespace skeinwell

#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "SkeinwellCore/Foundation/Date.hpp"
#include "SkeinwellCore/Observation/ObservationControl.hpp"
#include "SkeinwellCore/Privacy/Privacy.hpp"

namespace skeinwell {

class JsonBuffer;
class JsonReader;

// One observation of the user's foreground work window: which application
// and window, the redacted text visible in it, when it was first and last
// seen, and the capture details later stages read.
struct Activity {
    static constexpr std::size_t maximumTextCharacters = 3500;
    // 58 characters with the line feed.
    static constexpr std::string_view truncationNotice = "\n[Captured text truncated; remaining content unavailable.]";
    static constexpr std::string_view unreadableTextNotice = "[No readable text in this work window.]";

    std::string id;
    Date timestamp;
    Date lastSeen;
    std::string app;
    std::string bundleID;
    std::string title;
    std::string text;
    std::int64_t samples = 1;
    std::optional<bool> textWasTruncated;
    std::optional<std::int64_t> capturedTextCharacterCount;
    std::optional<std::string> fullTextDigest;
    std::optional<std::string> visualDigest;
    std::optional<float> ocrConfidence;
    std::optional<bool> lowConfidenceFieldOCR;
    std::optional<bool> visualEvidenceNeeded;
    std::optional<std::vector<ObservationControl>> controls;
    std::optional<std::vector<ObservationInteraction>> interactions;

    Activity() = default;
    // A fresh capture: title and text are redacted (e-mail addresses keyed
    // under `emailScopeKey`), and the text is cut to 3500 characters with the
    // truncation notice, keeping the digest of the whole redacted text.
    Activity(std::string id, Date timestamp, std::string app, std::string bundleID, std::string_view title,
        std::string_view text, Privacy::EmailScopeKey emailScopeKey = {});

    bool operator==(const Activity&) const = default;

    nlohmann::json toJson() const;
    // The bytes JsonWriter writes for toJson() in the sorted form, written
    // straight into `out`: observations are the bulk of the saved state.
    void writeJson(JsonBuffer& out) const;
    static Activity fromJson(const JsonReader& reader);

    // The text holds something besides the unreadable-text notice and blanks.
    bool hasReadableText() const;
    // Readable text, or at least one control that survives sanitising.
    bool hasObservedContent() const;

    // Identity of the visible screen, for merging repeated captures; the
    // application name is not part of it.
    std::string fingerprint() const;
    // Identity as review evidence, including name, role and surface.
    std::string evidenceFingerprint(bool includeVisual) const;
    std::string textEvidenceFingerprint() const { return evidenceFingerprint(false); }

    // Attaches sanitised controls and the click cues of this observation's
    // time span; an observation whose evidence role is "excluded" keeps
    // neither.
    void attachObservationContext(std::span<const ObservationControl> controls,
        std::span<const ObservationInteraction> interactions, Privacy::EmailScopeKey emailScopeKey = {});
};

} // namespace skeinwell

// Lists of these are compiled once, in Activity.cpp, rather than in every unit
// that copies or grows one: a debug build spent much of its time on such copies.
extern template class std::vector<skeinwell::Activity>;

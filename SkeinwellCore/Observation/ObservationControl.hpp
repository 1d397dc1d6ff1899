#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "SkeinwellCore/Foundation/Date.hpp"
#include "SkeinwellCore/Privacy/Privacy.hpp"

namespace skeinwell {

class JsonBuffer;
class JsonReader;
class Regex;
struct Activity;

// One accessibility control kept with an observation: the focused control, a
// selected item of it, or the control near the last click.
struct ObservationControl {
    std::string role; // normalised (see ObservationContext::normalizedRole)
    std::optional<std::string> label;
    std::optional<std::string> value; // kept for state roles only
    std::optional<bool> selected;
    std::optional<bool> enabled;
    std::optional<Date> observedAt;

    bool operator==(const ObservationControl&) const = default;

    nlohmann::json toJson() const;
    // The same bytes as toJson() in the sorted form, without a tree.
    void writeJson(JsonBuffer& out) const;
    // "role" is required; every other key may be missing or null.
    static ObservationControl fromJson(const JsonReader& reader);
};

// One interaction cue of an observation. The system produces and keeps only
// mouse clicks in the front application.
struct ObservationInteraction {
    static constexpr std::string_view mouseClick = "mouseClick";

    std::string kind;
    Date timestamp;

    bool operator==(const ObservationInteraction&) const = default;

    nlohmann::json toJson() const;
    void writeJson(JsonBuffer& out) const;
    // "kind" and "timestamp" are required.
    static ObservationInteraction fromJson(const JsonReader& reader);
};

// The rules that make controls and click cues safe to keep, and the forms in
// which they enter fingerprints and the model's input.
namespace ObservationContext {

inline constexpr std::size_t maximumControls = 3;
inline constexpr std::size_t maximumInteractions = 8;
inline constexpr std::size_t maximumFieldCharacters = 120;
// Raw controls examined per sanitising pass.
inline constexpr std::size_t maximumExaminedControls = 24;

inline constexpr std::string_view interpretation
    = "Accessibility controls are separately timed state snapshots; they may be read shortly after the screenshot and "
      "do not identify a clicked target or prove a same-state write. Mouse clicks are app-level capture cues, not "
      "window or target receipts: they do not establish completed actions, successful updates or task counts.";

// The normalised role of a raw accessibility role ("AXCheckBox", " ax_check_box "
// → "checkbox"), or nothing for a role the rules do not keep.
std::optional<std::string_view> normalizedRole(std::string_view rawRole);
// Normalised roles whose value may be kept (checkbox, radio, popup, …).
bool isStateRole(std::string_view role);
// True when a role, subrole or label names a password, code, key or other
// secret; such controls are never kept.
bool isSensitiveControlMetadata(std::string_view text);
// The pattern that decides it, which runs only on texts a cheap test cannot
// rule out.
const Regex& sensitiveLabelPattern();

// At most three safe controls out of the first 24: known role, no sensitive
// label, redacted and trimmed texts of at most 120 characters, a value only
// for state roles, no duplicates; input order kept.
std::vector<ObservationControl> sanitizedControls(
    std::span<const ObservationControl> controls, Privacy::EmailScopeKey emailScopeKey = {});
// The sanitised controls of a stored observation; none when its evidence
// role is "excluded".
std::vector<ObservationControl> controls(const Activity& activity);
// The mouse clicks within [from − 3 s, max(from, through) + 1 s], one per
// timestamp, ascending, the latest eight.
std::vector<ObservationInteraction> interactions(std::span<const ObservationInteraction> cues, Date from, Date through);
// Labels and values of `controls(activity)` joined by line feeds, for the
// user's exclusion terms.
std::string exclusionText(const Activity& activity);
// What the user's exclusion terms are matched against besides the
// application's name and id: title, visible text and `exclusionText`, joined
// by line feeds.
std::string exclusionSubject(const Activity& activity);
// The same for an observation whose evidence role the caller has already
// read, which is the costly part.
std::string exclusionSubject(const Activity& activity, std::string_view role);
// Canonical JSON of each control without its read time, sorted, so re-reading
// an unchanged control in another order leaves fingerprints unchanged.
std::vector<std::string> controlFingerprintFields(const Activity& activity);
// "observation_context_note", "accessibility_controls" and "capture_cues" for
// the model's line of this observation; an empty object when it has neither
// controls nor cues.
nlohmann::json sourceFields(const Activity& activity);

} // namespace ObservationContext

} // namespace skeinwell

// Lists of these are compiled once, in ObservationControl.cpp, rather than in every unit
// that copies or grows one: a debug build spent much of its time on such copies.
extern template class std::vector<skeinwell::ObservationControl>;
extern template class std::vector<skeinwell::ObservationInteraction>;

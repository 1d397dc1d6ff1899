#include "SkeinwellCore/Observation/ObservationControl.hpp"

#include <algorithm>
#include <array>
#include <unordered_map>
#include <utility>

#include "SkeinwellCore/Foundation/Json.hpp"
#include "SkeinwellCore/Foundation/Regex.hpp"
#include "SkeinwellCore/Foundation/Text.hpp"
#include "SkeinwellCore/Observation/Activity.hpp"
#include "SkeinwellCore/Observation/EvidencePolicy.hpp"

namespace skeinwell {

nlohmann::json ObservationControl::toJson() const
{
    nlohmann::json json = {{"role", role}};
    setIfPresent(json, "label", label);
    setIfPresent(json, "value", value);
    setIfPresent(json, "selected", selected);
    setIfPresent(json, "enabled", enabled);
    setIfPresent(json, "observedAt", observedAt);
    return json;
}

void ObservationControl::writeJson(JsonBuffer& out) const
{
    out.beginObject()
        .member("enabled", enabled)
        .member("label", label)
        .member("observedAt", observedAt)
        .member("role", role)
        .member("selected", selected)
        .member("value", value)
        .endObject();
}

ObservationControl ObservationControl::fromJson(const JsonReader& reader)
{
    ObservationControl control;
    control.role = reader.string("role");
    control.label = reader.optionalString("label");
    control.value = reader.optionalString("value");
    control.selected = reader.optionalBoolean("selected");
    control.enabled = reader.optionalBoolean("enabled");
    control.observedAt = reader.optionalDate("observedAt");
    return control;
}

nlohmann::json ObservationInteraction::toJson() const { return {{"kind", kind}, {"timestamp", timestamp.seconds}}; }

void ObservationInteraction::writeJson(JsonBuffer& out) const
{
    out.beginObject().member("kind", kind).member("timestamp", timestamp).endObject();
}

ObservationInteraction ObservationInteraction::fromJson(const JsonReader& reader)
{
    return ObservationInteraction{reader.string("kind"), reader.date("timestamp")};
}

namespace ObservationContext {

namespace {

struct RoleEntry {
    std::string_view lookedUp;
    std::string_view role;
};

// Looked-up forms of the accessibility vocabulary, after trimming,
// lower-casing and removing "ax", "_" and blanks.
constexpr std::array<RoleEntry, 17> roleTable = {{
    {"button", "button"},
    {"checkbox", "checkbox"},
    {"radiobutton", "radio"},
    {"radio", "radio"},
    {"popupbutton", "popup"},
    {"popup", "popup"},
    {"menuitem", "menuItem"},
    {"row", "row"},
    {"cell", "cell"},
    {"textfield", "textField"},
    {"textarea", "textArea"},
    {"combobox", "comboBox"},
    {"slider", "slider"},
    {"tab", "tab"},
    {"tabbutton", "tab"},
    {"switch", "switch"},
    {"link", "link"},
}};

// Roles whose value is a state the user picked, not text the user typed.
constexpr std::array<std::string_view, 9> stateRoles = {
    "checkbox",
    "radio",
    "popup",
    "menuItem",
    "row",
    "cell",
    "tab",
    "switch",
    "slider",
};

// Every match of the sensitive-label pattern holds one of these in its case
// folding (the form the pattern compares in), so a text whose folded form
// holds none cannot match: most labels are ruled out without the pattern.
constexpr std::array<std::string_view, 11> sensitiveLabelFragments
    = {"pass", "cred", "secret", "cv", "code", "card", "social", "private", "seed", "key", "token"};

bool mayNameASecret(std::string_view text)
{
    const std::string folded = Text::caseFolded(text);
    return std::any_of(sensitiveLabelFragments.begin(), sensitiveLabelFragments.end(),
        [&](std::string_view fragment) { return folded.find(fragment) != std::string::npos; });
}

// Redacted, trimmed and cut to 120 characters; nothing when that leaves no text.
std::optional<std::string> freshlySanitizedText(const std::string& raw, Privacy::EmailScopeKey emailScopeKey)
{
    std::string text = Text::trimmed(Privacy::redact(raw, emailScopeKey));
    if (text.empty())
        return std::nullopt;
    return Text::graphemePrefix(text, maximumFieldCharacters);
}

// Stored controls repeat a few labels and values across thousands of
// observations, and every check of an observation sanitises them again,
// each time through all the redaction patterns. The answer depends only on
// the text and the key, so each thread keeps its answers for short texts
// sanitised without a key (the form the checks of stored observations use).
constexpr std::size_t maximumRememberedTexts = 4096;
constexpr std::size_t maximumRememberedTextBytes = 256;

std::optional<std::string> sanitizedText(const std::string& raw, Privacy::EmailScopeKey emailScopeKey)
{
    if (!emailScopeKey.empty() || raw.size() > maximumRememberedTextBytes)
        return freshlySanitizedText(raw, emailScopeKey);
    thread_local std::unordered_map<std::string, std::optional<std::string>> remembered;
    if (const auto found = remembered.find(raw); found != remembered.end())
        return found->second;
    if (remembered.size() >= maximumRememberedTexts)
        remembered.clear();
    std::optional<std::string> sanitized = freshlySanitizedText(raw, emailScopeKey);
    remembered.emplace(raw, sanitized);
    return sanitized;
}

std::optional<ObservationControl> sanitizedControl(const ObservationControl& raw, Privacy::EmailScopeKey emailScopeKey)
{
    const std::optional<std::string_view> role = normalizedRole(raw.role);
    if (!role || isSensitiveControlMetadata(raw.label.value_or(std::string())))
        return std::nullopt;
    ObservationControl control;
    control.role = std::string(*role);
    if (raw.label)
        control.label = sanitizedText(*raw.label, emailScopeKey);
    if (raw.value && isStateRole(*role) && !isSensitiveControlMetadata(*raw.value))
        control.value = sanitizedText(*raw.value, emailScopeKey);
    control.selected = raw.selected;
    control.enabled = raw.enabled;
    if (raw.observedAt && raw.observedAt->isFinite())
        control.observedAt = raw.observedAt;
    // A role and an enabled flag alone say nothing about the work.
    if (!control.label && !control.value && !control.selected)
        return std::nullopt;
    return control;
}

bool sameReading(const ObservationControl& a, const ObservationControl& b)
{
    return a.role == b.role && a.label == b.label && a.value == b.value && a.selected == b.selected
        && a.enabled == b.enabled;
}

bool isExcluded(const Activity& activity) { return EvidencePolicy::role(activity) == EvidencePolicy::excluded; }

std::vector<ObservationControl> controlsUnlessExcluded(const Activity& activity, bool excluded)
{
    if (excluded || !activity.controls)
        return {};
    return sanitizedControls(*activity.controls);
}

std::vector<ObservationInteraction> cuesUnlessExcluded(const Activity& activity, bool excluded)
{
    if (excluded || !activity.interactions)
        return {};
    return interactions(*activity.interactions, activity.timestamp, activity.lastSeen);
}

std::string joinedControlTexts(const std::vector<ObservationControl>& controls)
{
    std::string text;
    auto add = [&text](const std::optional<std::string>& part) {
        if (!part)
            return;
        if (!text.empty())
            text += '\n';
        text += *part;
    };
    for (const ObservationControl& control : controls) {
        add(control.label);
        add(control.value);
    }
    return text;
}

std::string subjectWith(const Activity& activity, const std::string& controlTexts)
{
    return activity.title + '\n' + activity.text + '\n' + controlTexts;
}

} // namespace

std::optional<std::string_view> normalizedRole(std::string_view rawRole)
{
    std::string folded = Text::lowercased(Text::trimmed(rawRole));
    if (folded.starts_with("ax"))
        folded.erase(0, 2);
    std::erase_if(folded, [](char c) { return c == '_' || c == ' '; });
    for (const RoleEntry& entry : roleTable)
        if (entry.lookedUp == folded)
            return entry.role;
    return std::nullopt;
}

bool isStateRole(std::string_view role)
{
    return std::find(stateRoles.begin(), stateRoles.end(), role) != stateRoles.end();
}

const Regex& sensitiveLabelPattern()
{
    static const Regex pattern(
        R"((?i)(?:\b(?:password|passwd|passcode|credential|secret|cvv|cvc|security code|verification code|one[- ]time code|credit card|card number|social security|private key|seed phrase)\b|\b(?:api|access|refresh|auth)[_ -]?(?:key|token)\b))");
    return pattern;
}

bool isSensitiveControlMetadata(std::string_view text)
{
    return !text.empty() && mayNameASecret(text) && sensitiveLabelPattern().search(text);
}

std::vector<ObservationControl> sanitizedControls(
    std::span<const ObservationControl> controls, Privacy::EmailScopeKey emailScopeKey)
{
    std::vector<ObservationControl> kept;
    const std::size_t examined = std::min(controls.size(), maximumExaminedControls);
    for (std::size_t i = 0; i < examined && kept.size() < maximumControls; ++i) {
        std::optional<ObservationControl> control = sanitizedControl(controls[i], emailScopeKey);
        if (!control)
            continue;
        const bool duplicate = std::any_of(
            kept.begin(), kept.end(), [&](const ObservationControl& other) { return sameReading(other, *control); });
        if (!duplicate)
            kept.push_back(std::move(*control));
    }
    return kept;
}

std::vector<ObservationControl> controls(const Activity& activity)
{
    // Without stored controls there is nothing to classify for.
    return activity.controls ? controlsUnlessExcluded(activity, isExcluded(activity))
                             : std::vector<ObservationControl>();
}

std::vector<ObservationInteraction> interactions(std::span<const ObservationInteraction> cues, Date from, Date through)
{
    const Date windowStart = from - 3;
    const Date windowEnd = std::max(from, through) + 1;
    std::vector<ObservationInteraction> kept;
    for (const ObservationInteraction& cue : cues)
        if (cue.kind == ObservationInteraction::mouseClick && cue.timestamp.isFinite() && cue.timestamp >= windowStart
            && cue.timestamp <= windowEnd)
            kept.push_back(cue);
    // A stable sort keeps the input order among equal times, so removing
    // repeated times afterwards keeps the first cue of each time.
    std::stable_sort(kept.begin(), kept.end(),
        [](const ObservationInteraction& a, const ObservationInteraction& b) { return a.timestamp < b.timestamp; });
    kept.erase(std::unique(kept.begin(), kept.end(),
                   [](const ObservationInteraction& a, const ObservationInteraction& b) {
                       return a.timestamp == b.timestamp;
                   }),
        kept.end());
    if (kept.size() > maximumInteractions)
        kept.erase(kept.begin(), kept.end() - static_cast<std::ptrdiff_t>(maximumInteractions));
    return kept;
}

std::string exclusionText(const Activity& activity) { return joinedControlTexts(controls(activity)); }

std::string exclusionSubject(const Activity& activity) { return subjectWith(activity, exclusionText(activity)); }

std::string exclusionSubject(const Activity& activity, std::string_view role)
{
    return subjectWith(activity, joinedControlTexts(controlsUnlessExcluded(activity, role == EvidencePolicy::excluded)));
}

std::vector<std::string> controlFingerprintFields(const Activity& activity)
{
    std::vector<std::string> fields;
    for (ObservationControl control : controls(activity)) {
        // The read time changes on every capture of an unchanged control.
        control.observedAt.reset();
        fields.push_back(JsonWriter::canonical().write(control.toJson()));
    }
    std::sort(fields.begin(), fields.end());
    return fields;
}

nlohmann::json sourceFields(const Activity& activity)
{
    const bool excluded = isExcluded(activity);
    const std::vector<ObservationControl> kept = controlsUnlessExcluded(activity, excluded);
    const std::vector<ObservationInteraction> cues = cuesUnlessExcluded(activity, excluded);
    nlohmann::json fields = nlohmann::json::object();
    if (kept.empty() && cues.empty())
        return fields;
    fields["observation_context_note"] = interpretation;
    if (!kept.empty()) {
        nlohmann::json list = nlohmann::json::array();
        for (const ObservationControl& control : kept) {
            nlohmann::json entry = {{"role", control.role}};
            if (control.label)
                entry["label"] = *control.label;
            if (control.value)
                entry["value"] = *control.value;
            if (control.selected)
                entry["selected"] = *control.selected;
            if (control.enabled)
                entry["enabled"] = *control.enabled;
            if (control.observedAt)
                entry["observed_at"] = control.observedAt->iso8601();
            list.push_back(std::move(entry));
        }
        fields["accessibility_controls"] = std::move(list);
    }
    if (!cues.empty()) {
        nlohmann::json list = nlohmann::json::array();
        for (const ObservationInteraction& cue : cues)
            list.push_back({{"kind", cue.kind}, {"at", cue.timestamp.iso8601()}});
        fields["capture_cues"] = std::move(list);
    }
    return fields;
}

} // namespace ObservationContext

} // namespace skeinwell

// The lists the header declares extern.
template class std::vector<skeinwell::ObservationControl>;
template class std::vector<skeinwell::ObservationInteraction>;

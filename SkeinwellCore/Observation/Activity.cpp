#include "SkeinwellCore/Observation/Activity.hpp"

#include <utility>

#include "SkeinwellCore/Foundation/Digest.hpp"
#include "SkeinwellCore/Foundation/Json.hpp"
#include "SkeinwellCore/Foundation/Regex.hpp"
#include "SkeinwellCore/Foundation/Text.hpp"
#include "SkeinwellCore/Observation/EvidencePolicy.hpp"

namespace skeinwell {

namespace {

// The notice the capture writes when recognition found nothing, also in its
// shortened form, in any letter case.
const Regex& unreadableTextPattern()
{
    static const Regex pattern(R"((?i)\[no readable text(?: in this work window\.)?\])");
    return pattern;
}

} // namespace

Activity::Activity(std::string id, Date timestamp, std::string app, std::string bundleID, std::string_view title,
    std::string_view text, Privacy::EmailScopeKey emailScopeKey)
    : id(std::move(id)),
      timestamp(timestamp),
      lastSeen(timestamp),
      app(std::move(app)),
      bundleID(std::move(bundleID)),
      title(Privacy::redact(title, emailScopeKey))
{
    // Redaction runs before counting, so masking may keep a text under the cap.
    std::string redacted = Privacy::redact(text, emailScopeKey);
    const std::size_t characters = Text::graphemeCount(redacted);
    capturedTextCharacterCount = static_cast<std::int64_t>(characters);
    textWasTruncated = characters > maximumTextCharacters;
    if (*textWasTruncated) {
        static const std::size_t noticeCharacters = Text::graphemeCount(truncationNotice);
        fullTextDigest = sha256Hex(redacted);
        this->text = Text::graphemePrefix(redacted, maximumTextCharacters - noticeCharacters);
        this->text += truncationNotice;
    } else {
        this->text = std::move(redacted);
    }
}

nlohmann::json Activity::toJson() const
{
    nlohmann::json json = {
        {"id", id},
        {"timestamp", timestamp.seconds},
        {"lastSeen", lastSeen.seconds},
        {"app", app},
        {"bundleID", bundleID},
        {"title", title},
        {"text", text},
        {"samples", samples},
    };
    setIfPresent(json, "textWasTruncated", textWasTruncated);
    setIfPresent(json, "capturedTextCharacterCount", capturedTextCharacterCount);
    setIfPresent(json, "fullTextDigest", fullTextDigest);
    setIfPresent(json, "visualDigest", visualDigest);
    setIfPresent(json, "ocrConfidence", ocrConfidence);
    setIfPresent(json, "lowConfidenceFieldOCR", lowConfidenceFieldOCR);
    setIfPresent(json, "visualEvidenceNeeded", visualEvidenceNeeded);
    setIfPresent(json, "controls", controls);
    setIfPresent(json, "interactions", interactions);
    return json;
}

namespace {

template <class Record>
void writeRecordList(JsonBuffer& out, std::string_view key, const std::optional<std::vector<Record>>& records)
{
    if (!records)
        return;
    out.key(key).beginArray();
    for (const Record& record : *records)
        record.writeJson(out);
    out.endArray();
}

} // namespace

void Activity::writeJson(JsonBuffer& out) const
{
    // Keys in ascending byte order, as the sorted tree writer puts them.
    out.beginObject()
        .member("app", app)
        .member("bundleID", bundleID)
        .member("capturedTextCharacterCount", capturedTextCharacterCount);
    writeRecordList(out, "controls", controls);
    out.member("fullTextDigest", fullTextDigest).member("id", id);
    writeRecordList(out, "interactions", interactions);
    out.member("lastSeen", lastSeen)
        .member("lowConfidenceFieldOCR", lowConfidenceFieldOCR)
        .member("ocrConfidence", ocrConfidence)
        .member("samples", samples)
        .member("text", text)
        .member("textWasTruncated", textWasTruncated)
        .member("timestamp", timestamp)
        .member("title", title)
        .member("visualDigest", visualDigest)
        .member("visualEvidenceNeeded", visualEvidenceNeeded)
        .endObject();
}

Activity Activity::fromJson(const JsonReader& reader)
{
    Activity activity;
    activity.id = reader.string("id");
    activity.timestamp = reader.date("timestamp");
    activity.lastSeen = reader.date("lastSeen");
    activity.app = reader.string("app");
    activity.bundleID = reader.string("bundleID");
    activity.title = reader.string("title");
    activity.text = reader.string("text");
    activity.samples = reader.integer("samples");
    activity.textWasTruncated = reader.optionalBoolean("textWasTruncated");
    activity.capturedTextCharacterCount = reader.optionalInteger("capturedTextCharacterCount");
    activity.fullTextDigest = reader.optionalString("fullTextDigest");
    activity.visualDigest = reader.optionalString("visualDigest");
    activity.ocrConfidence = reader.optionalFloat("ocrConfidence");
    activity.lowConfidenceFieldOCR = reader.optionalBoolean("lowConfidenceFieldOCR");
    activity.visualEvidenceNeeded = reader.optionalBoolean("visualEvidenceNeeded");
    activity.controls = reader.optionalObjects("controls", ObservationControl::fromJson);
    activity.interactions = reader.optionalObjects("interactions", ObservationInteraction::fromJson);
    return activity;
}

bool Activity::hasReadableText() const
{
    // The notice starts with a bracket; text without one needs no pattern.
    // Most texts start with a visible ASCII character, which no trimming
    // takes away: they need no copy either.
    if (text.find('[') == std::string::npos)
        return (!text.empty() && text.front() > ' ' && text.front() < 0x7F) || !Text::trimmed(text).empty();
    return !Text::trimmed(unreadableTextPattern().replaceAll(text, "")).empty();
}

bool Activity::hasObservedContent() const
{
    return hasReadableText() || (controls && !ObservationContext::sanitizedControls(*controls).empty());
}

std::string Activity::fingerprint() const
{
    Sha256Hasher hasher;
    hasher.field(bundleID).field(title).field(text).field(fullTextDigest.value_or(std::string()));
    if (visualDigest)
        hasher.raw("visual:").field(*visualDigest);
    for (const std::string& control : ObservationContext::controlFingerprintFields(*this))
        hasher.raw("control:").field(control);
    return hasher.finalHex();
}

std::string Activity::evidenceFingerprint(bool includeVisual) const
{
    const std::string_view role = EvidencePolicy::role(*this);
    Sha256Hasher hasher;
    hasher.field(app).field(bundleID).field(title).field(text).field(fullTextDigest.value_or(std::string()));
    hasher.field(role).field(EvidencePolicy::surface(*this, role));
    if (lowConfidenceFieldOCR.value_or(false))
        hasher.field("low-confidence-field-ocr");
    if (includeVisual) {
        hasher.field(visualDigest.value_or(std::string()));
        if (visualEvidenceNeeded.value_or(false))
            hasher.field("visual-evidence-needed");
    }
    for (const std::string& control : ObservationContext::controlFingerprintFields(*this))
        hasher.field("control:" + control);
    return hasher.finalHex();
}

void Activity::attachObservationContext(std::span<const ObservationControl> newControls,
    std::span<const ObservationInteraction> newInteractions, Privacy::EmailScopeKey emailScopeKey)
{
    std::vector<ObservationControl> sanitized = ObservationContext::sanitizedControls(newControls, emailScopeKey);
    controls = sanitized.empty() ? std::nullopt : std::optional(std::move(sanitized));
    if (EvidencePolicy::role(*this) == EvidencePolicy::excluded) {
        controls.reset();
        interactions.reset();
        return;
    }
    std::vector<ObservationInteraction> cues = ObservationContext::interactions(newInteractions, timestamp, lastSeen);
    interactions = cues.empty() ? std::nullopt : std::optional(std::move(cues));
}

} // namespace skeinwell

// The lists the header declares extern.
template class std::vector<skeinwell::Activity>;

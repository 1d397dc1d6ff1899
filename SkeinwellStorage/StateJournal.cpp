#include "SkeinwellStorage/StateJournal.hpp"

#include <algorithm>
#include <charconv>
#include <functional>
#include <optional>

#include <nlohmann/json.hpp>

#include "SkeinwellCore/Foundation/Digest.hpp"
#include "SkeinwellCore/Foundation/Errors.hpp"
#include "SkeinwellCore/Foundation/Json.hpp"
#include "SkeinwellCore/Observation/ActivityHistory.hpp"
#include "SkeinwellStorage/StoredFile.hpp"

namespace skeinwell {

namespace {

bool isObservationList(std::string_view key)
{
    return key == "activities" || key == "pendingActivities" || key == "reviewedActivities";
}

StateDocumentIdentity readIdentity(const JsonReader& reader)
{
    reader.requireOnlyKeys({"bytes", "sha256"});
    const std::int64_t bytes = reader.integer("bytes");
    if (bytes < 0)
        reader.fail("bytes", "is negative");
    std::string digest = reader.string("sha256");
    if (digest.size() != 64 || !isLowerHexText(digest))
        reader.fail("sha256", "is not a SHA-256 digest in lower-case hexadecimal");
    return {static_cast<std::uint64_t>(bytes), std::move(digest)};
}

SavedState::ReplacedEntry readEntry(const JsonReader& reader)
{
    reader.requireOnlyKeys({"index", "list", "record"});
    std::string list = reader.string("list");
    if (!isObservationList(list))
        reader.fail("list", "is not an observation list");
    const std::int64_t index = reader.integer("index");
    if (index < 0)
        reader.fail("index", "is negative");
    const JsonReader record = reader.object("record");
    return {std::move(list), static_cast<std::size_t>(index), SharedActivity(Activity::fromJson(record))};
}

SavedState::GrownList readGrown(const JsonReader& reader)
{
    reader.requireOnlyKeys({"appended", "dropped", "list"});
    std::string list = reader.string("list");
    if (!isObservationList(list))
        reader.fail("list", "is not an observation list");
    const std::int64_t dropped = reader.integer("dropped");
    if (dropped < 0)
        reader.fail("dropped", "is negative");
    std::vector<Activity> appended = reader.objects("appended", Activity::fromJson);
    return {std::move(list), static_cast<std::size_t>(dropped), sharedActivities(std::move(appended))};
}

JournalGrowth readGrowth(const JsonReader& reader)
{
    reader.requireOnlyKeys({"bytes", "sha256"});
    const StateDocumentIdentity extent = readIdentity(reader);
    return {extent.bytes, extent.sha256};
}

void writeEntries(JsonBuffer& out, const std::vector<SavedState::ReplacedEntry>& entries)
{
    out.key("entries").beginArray();
    for (const SavedState::ReplacedEntry& entry : entries) {
        out.beginObject();
        out.key("index").integer(static_cast<std::int64_t>(entry.index));
        out.key("list").string(entry.list);
        out.key("record").raw(entry.entry.storedJson());
        out.endObject();
    }
    out.endArray();
}

constexpr std::string_view recordMark = "journal-record ";
constexpr std::size_t numberDigits = 16;
// The mark, the number and the length with a space after each.
constexpr std::size_t digestedHeaderBytes = recordMark.size() + 2 * (numberDigits + 1);
static_assert(StateJournal::recordHeaderBytes == digestedHeaderBytes + 64 + 1);

std::string fixedHex(std::uint64_t value)
{
    std::string text(numberDigits, '0');
    for (std::size_t i = numberDigits; i-- > 0; value >>= 4)
        text[i] = "0123456789abcdef"[value & 0xF];
    return text;
}

std::optional<std::uint64_t> readFixedHex(std::string_view text)
{
    std::uint64_t value = 0;
    if (!isLowerHexText(text) || std::from_chars(text.data(), text.data() + text.size(), value, 16).ptr
            != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::string recordDigest(std::string_view header, std::string_view text)
{
    Sha256Hasher digest;
    digest.raw(header);
    digest.raw(text);
    return digest.finalHex();
}

struct SlotRecord {
    std::uint64_t sequence = 0;
    std::string_view text;
};

// The whole record in `slot` (the bytes from its start, at most a slot's),
// or none with the reason.
std::optional<SlotRecord> wholeRecordIn(std::string_view slot, std::uint64_t slotIndex, std::string& reason)
{
    if (slot.size() < StateJournal::recordHeaderBytes) {
        reason = "its header is cut short";
        return std::nullopt;
    }
    const std::string_view header = slot.substr(0, digestedHeaderBytes);
    const std::optional<std::uint64_t> sequence = readFixedHex(header.substr(recordMark.size(), numberDigits));
    const std::optional<std::uint64_t> length
        = readFixedHex(header.substr(recordMark.size() + numberDigits + 1, numberDigits));
    const std::string_view digest = slot.substr(digestedHeaderBytes, 64);
    if (!header.starts_with(recordMark) || header[recordMark.size() + numberDigits] != ' '
        || header.back() != ' ' || !sequence || !length || !isLowerHexText(digest)
        || slot[StateJournal::recordHeaderBytes - 1] != '\n') {
        reason = "its header is not a record's";
        return std::nullopt;
    }
    if (*sequence % 2 != slotIndex) {
        reason = "its record belongs in the other slot";
        return std::nullopt;
    }
    if (*length > StateJournal::maximumEncodedBytes || *length > slot.size() - StateJournal::recordHeaderBytes) {
        reason = "its record is cut short";
        return std::nullopt;
    }
    const std::string_view text = slot.substr(StateJournal::recordHeaderBytes, *length);
    if (recordDigest(header, text) != digest) {
        reason = "its record does not match its digest";
        return std::nullopt;
    }
    return SlotRecord{*sequence, text};
}

} // namespace

StateDocumentIdentity StateDocumentIdentity::of(std::string_view document)
{
    return {document.size(), sha256Hex(document)};
}

std::string StateJournal::encoded() const
{
    std::string text;
    JsonBuffer out(text);
    out.beginObject();
    out.key("base").beginObject();
    out.key("bytes").integer(static_cast<std::int64_t>(base.bytes));
    out.key("sha256").string(base.sha256);
    out.endObject();
    writeEntries(out, changes.entries);
    if (growth) {
        out.key("growth").beginObject();
        out.key("bytes").integer(static_cast<std::int64_t>(growth->bytes));
        out.key("sha256").string(growth->sha256);
        out.endObject();
    }
    out.key("properties").beginObject();
    for (const SavedState::ChangedProperty& property : changes.properties)
        out.key(property.key).raw(property.json);
    out.endObject();
    out.endObject();
    return text;
}

StateJournal StateJournal::decode(std::string_view text)
{
    const nlohmann::json parsed = JsonReader::parse(text);
    const JsonReader reader(parsed);
    reader.requireOnlyKeys({"base", "entries", "growth", "properties"});
    StateJournal journal;
    journal.base = readIdentity(reader.object("base"));
    journal.growth = reader.optionalObject("growth", readGrowth);
    journal.changes.entries = reader.objects("entries", readEntry);
    const JsonReader properties = reader.object("properties");
    for (const auto& item : properties.json().items()) {
        if (isObservationList(item.key()))
            properties.fail(item.key(), "is an observation list");
        journal.changes.properties.push_back({item.key(), JsonWriter().write(item.value())});
    }
    return journal;
}

std::string StateJournal::record(std::uint64_t sequence, std::string_view encoded)
{
    std::string header(recordMark);
    header += fixedHex(sequence);
    header += ' ';
    header += fixedHex(encoded.size());
    header += ' ';
    std::string bytes = header;
    bytes += recordDigest(header, encoded);
    bytes += '\n';
    bytes += encoded;
    return bytes;
}

std::string StateJournal::Step::encoded() const
{
    std::string text;
    JsonBuffer out(text);
    out.beginObject();
    writeEntries(out, lists.replaced);
    out.key("grown").beginArray();
    for (const SavedState::GrownList& grown : lists.grown) {
        out.beginObject();
        out.key("appended").beginArray();
        for (const SharedActivity& entry : grown.appended)
            out.raw(entry.storedJson());
        out.endArray();
        out.key("dropped").integer(static_cast<std::int64_t>(grown.dropped));
        out.key("list").string(grown.list);
        out.endObject();
    }
    out.endArray();
    out.key("queuedIDs").beginArray();
    for (const std::string& id : queuedIDs)
        out.string(id);
    out.endArray();
    out.endObject();
    return text;
}

StateJournal::Step StateJournal::Step::decode(std::string_view text)
{
    const nlohmann::json parsed = JsonReader::parse(text);
    const JsonReader reader(parsed);
    reader.requireOnlyKeys({"entries", "grown", "queuedIDs"});
    Step step;
    step.lists.grown = reader.objects("grown", readGrown);
    step.lists.replaced = reader.objects("entries", readEntry);
    step.queuedIDs = reader.strings("queuedIDs");
    return step;
}

namespace {

constexpr std::string_view stepMark = "journal-step ";
constexpr std::size_t digestedStepHeaderBytes = stepMark.size() + numberDigits + 1;
static_assert(StateJournal::stepHeaderBytes == digestedStepHeaderBytes + 64 + 1);

std::string stepDigest(std::string_view previous, std::string_view header, std::string_view text)
{
    Sha256Hasher digest;
    digest.raw(previous);
    digest.raw(header);
    digest.raw(text);
    return digest.finalHex();
}

// The texts of the steps `growth` names in `area`, the file from the
// growth offset on, or none with the reason.
std::optional<std::vector<std::string_view>> stepsIn(
    std::string_view area, const JournalGrowth& growth, std::string& reason)
{
    if (growth.bytes > area.size()) {
        reason = "its steps are cut short";
        return std::nullopt;
    }
    std::vector<std::string_view> texts;
    std::string previous;
    for (std::uint64_t at = 0; at < growth.bytes;) {
        const std::string_view rest = area.substr(at, growth.bytes - at);
        if (rest.size() < StateJournal::stepHeaderBytes) {
            reason = "a step's header is cut short";
            return std::nullopt;
        }
        const std::string_view header = rest.substr(0, digestedStepHeaderBytes);
        const std::optional<std::uint64_t> length = readFixedHex(header.substr(stepMark.size(), numberDigits));
        const std::string_view digest = rest.substr(digestedStepHeaderBytes, 64);
        if (!header.starts_with(stepMark) || header.back() != ' ' || !length || !isLowerHexText(digest)
            || rest[StateJournal::stepHeaderBytes - 1] != '\n') {
            reason = "a step's header is not a step's";
            return std::nullopt;
        }
        if (*length > rest.size() - StateJournal::stepHeaderBytes) {
            reason = "a step is cut short";
            return std::nullopt;
        }
        const std::string_view text = rest.substr(StateJournal::stepHeaderBytes, *length);
        std::string expected = stepDigest(previous, header, text);
        if (expected != digest) {
            reason = "a step does not match its digest";
            return std::nullopt;
        }
        previous = std::move(expected);
        texts.push_back(text);
        at += StateJournal::stepHeaderBytes + *length;
    }
    if (previous != growth.sha256) {
        reason = "its steps do not match its digest";
        return std::nullopt;
    }
    return texts;
}

} // namespace

std::string StateJournal::step(std::string_view previous, std::string_view text, std::string& digest)
{
    std::string header(stepMark);
    header += fixedHex(text.size());
    header += ' ';
    digest = stepDigest(previous, header, text);
    std::string bytes = header;
    bytes += digest;
    bytes += '\n';
    bytes += text;
    return bytes;
}

StateJournal StateJournal::fromFile(std::string_view file)
{
    if (file.starts_with('{')) {
        StateJournal journal = decode(file);
        if (journal.growth)
            throw DecodingError("growth", "names steps that a journal of this form cannot hold");
        return journal;
    }
    std::vector<SlotRecord> whole;
    std::string reasons;
    const auto note = [&reasons](std::uint64_t slot, const std::string& reason) {
        reasons += (reasons.empty() ? "in slot " : "; in slot ") + std::to_string(slot + 1) + ", " + reason;
    };
    for (std::uint64_t slot = 0; slot < 2 && slot * slotBytes < file.size(); ++slot) {
        std::string reason;
        if (const std::optional<SlotRecord> found = wholeRecordIn(file.substr(slot * slotBytes, slotBytes), slot, reason))
            whole.push_back(*found);
        else
            note(slot, reason);
    }
    std::ranges::sort(whole, std::ranges::greater(), &SlotRecord::sequence);
    const std::string_view area = file.size() > growthOffset ? file.substr(growthOffset) : std::string_view();
    // A record whose steps are not all there was cut short with its newest
    // step: the record before it names only steps written before.
    for (const SlotRecord& record : whole) {
        StateJournal journal = decode(record.text);
        if (!journal.growth)
            return journal;
        std::string reason;
        const std::optional<std::vector<std::string_view>> texts = stepsIn(area, *journal.growth, reason);
        if (!texts) {
            note(record.sequence % 2, reason);
            continue;
        }
        for (std::size_t i = 0; i < texts->size(); ++i) {
            try {
                journal.steps.push_back(Step::decode((*texts)[i]));
            } catch (const DecodingError& error) {
                throw DecodingError("steps[" + std::to_string(i) + "]" + (error.keyPath().empty() ? "" : ".")
                        + error.keyPath(),
                    error.reason());
            }
        }
        return journal;
    }
    throw DecodingError("", "holds no whole record: " + (reasons.empty() ? "it is empty" : reasons));
}

bool StateJournal::holdsNoRecord(std::string_view file)
{
    const std::string_view slots = file.substr(0, growthOffset);
    return slots.find_first_not_of('\0') == std::string_view::npos;
}

void StateJournal::applyTo(SavedState& state, Date now) const
{
    if (steps.empty()) {
        state.applyInPlaceChanges(changes, now);
        return;
    }
    SavedState changed = state;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const std::string path = "steps[" + std::to_string(i) + "]";
        try {
            changed.applyEntryChanges(steps[i].lists);
        } catch (const DecodingError& error) {
            throw DecodingError(path + "." + error.keyPath(), error.reason());
        }
        if (steps[i].queuedIDs.empty())
            continue;
        SharedIDList& queued
            = changed.automaticObservationIDs ? *changed.automaticObservationIDs : changed.automaticObservationIDs.emplace();
        for (const std::string& id : steps[i].queuedIDs) {
            if (queued.contains(id))
                throw DecodingError(path + ".queuedIDs", "queues the id \"" + id + "\" a second time");
            queued.push_back(id);
        }
    }
    // Each list holds an id once, as a document read whole must.
    for (const auto* list : {&changed.activities, changed.pendingActivities ? &*changed.pendingActivities : nullptr,
             changed.reviewedActivities ? &*changed.reviewedActivities : nullptr})
        if (list && firstRepeatedID(*list) < list->size())
            throw DecodingError("steps", "appends an observation that its list holds already");
    changed.applyInPlaceChanges(changes, now);
    state = std::move(changed);
}

} // namespace skeinwell

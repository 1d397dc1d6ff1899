#include "SkeinwellStorage/StateJournal.hpp"

#include <charconv>
#include <optional>

#include <nlohmann/json.hpp>

#include "SkeinwellCore/Foundation/Digest.hpp"
#include "SkeinwellCore/Foundation/Errors.hpp"
#include "SkeinwellCore/Foundation/Json.hpp"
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
    out.key("entries").beginArray();
    for (const SavedState::ReplacedEntry& entry : changes.entries) {
        out.beginObject();
        out.key("index").integer(static_cast<std::int64_t>(entry.index));
        out.key("list").string(entry.list);
        out.key("record").raw(entry.entry.storedJson());
        out.endObject();
    }
    out.endArray();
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
    reader.requireOnlyKeys({"base", "entries", "properties"});
    StateJournal journal;
    journal.base = readIdentity(reader.object("base"));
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

StateJournal StateJournal::fromFile(std::string_view file)
{
    if (file.starts_with('{'))
        return decode(file);
    if (file.size() > 2 * slotBytes)
        throw DecodingError("", "is longer than two record slots");
    std::optional<SlotRecord> newest;
    std::string reasons;
    for (std::uint64_t slot = 0; slot < 2 && slot * slotBytes < file.size(); ++slot) {
        std::string reason;
        const std::optional<SlotRecord> found
            = wholeRecordIn(file.substr(slot * slotBytes, slotBytes), slot, reason);
        if (!found)
            reasons += (reasons.empty() ? "in slot " : "; in slot ") + std::to_string(slot + 1) + ", " + reason;
        else if (!newest || found->sequence > newest->sequence)
            newest = found;
    }
    if (!newest)
        throw DecodingError("", "holds no whole record: " + (reasons.empty() ? "it is empty" : reasons));
    return decode(newest->text);
}

} // namespace skeinwell

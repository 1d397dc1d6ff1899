#include "SkeinwellStorage/StateJournal.hpp"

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

} // namespace skeinwell

#include "SkeinwellCore/TaskMemory/TaskMemory.hpp"

#include <cmath>
#include <unordered_set>

#include "SkeinwellCore/Foundation/Identical.hpp"
#include "SkeinwellCore/Foundation/Json.hpp"
#include "SkeinwellCore/Foundation/Text.hpp"

namespace skeinwell {

namespace {

// The identity of an archived revision for duplicate removal. A time that is
// not finite cannot come from a stored memory, but one built in code still
// gets a key instead of an exception.
std::string archivedRevisionKey(const TaskMemory::ArchivedRevision& revision)
{
    const double unixSeconds = revision.lastSeen.unixSeconds();
    std::string time;
    if (std::isnan(unixSeconds))
        time = "nan";
    else if (std::isinf(unixSeconds))
        time = unixSeconds > 0 ? "inf" : "-inf";
    else
        time = JsonWriter::formatDouble(unixSeconds);
    return revision.id + ":" + Text::decimal(revision.revision) + ":" + time;
}

// A record and an archived revision share six fields and their keys.
template <class Version>
nlohmann::json taskVersionJson(const Version& version)
{
    nlohmann::json json{
        {"id", version.id},
        {"current", version.current.toJson()},
        {"lastSeen", version.lastSeen.seconds},
        {"revision", version.revision},
    };
    setIfPresent(json, "pending", version.pending);
    setIfPresent(json, "publicationPending", version.publicationPending);
    return json;
}

template <class Version>
Version readTaskVersion(const JsonReader& reader, Date now)
{
    Version version;
    version.id = reader.string("id");
    version.current = Opportunity::fromJson(reader.object("current"), now);
    version.pending = reader.optionalObject(
        "pending", [now](const JsonReader& nested) { return Opportunity::fromJson(nested, now); });
    version.lastSeen = reader.date("lastSeen");
    version.revision = reader.integer("revision");
    // Revisions count changes from 1; one beyond what any history reaches is
    // damage, and every later change could no longer count up from it.
    if (version.revision > TaskMemory::maximumRevision)
        reader.fail("revision", "is beyond any revision a task reaches");
    version.publicationPending = reader.optionalBoolean("publicationPending");
    return version;
}

} // namespace

nlohmann::json TaskMemory::ArchivedRevision::toJson() const { return taskVersionJson(*this); }

TaskMemory::ArchivedRevision TaskMemory::ArchivedRevision::fromJson(const JsonReader& reader, Date now)
{
    return readTaskVersion<ArchivedRevision>(reader, now);
}

nlohmann::json TaskMemory::Record::toJson() const
{
    nlohmann::json json = taskVersionJson(*this);
    setIfPresent(json, "history", history);
    return json;
}

TaskMemory::Record TaskMemory::Record::fromJson(const JsonReader& reader, Date now)
{
    Record record = readTaskVersion<Record>(reader, now);
    record.history = reader.optionalObjects(
        "history", [now](const JsonReader& nested) { return ArchivedRevision::fromJson(nested, now); });
    return record;
}

std::string TaskMemory::newTaskID(const UUIDSource& uuid) { return "task-" + uuid(); }

bool TaskMemory::initialPublicationPending(const Opportunity& suggestion)
{
    if (suggestion.researchedSetup && suggestion.researchedSetup->ready())
        return false;
    if (suggestion.asksForClarification() || !suggestion.confirmedSetupRecipe)
        return true;
    return *suggestion.confirmedSetupRecipe != builtInRecipe;
}

std::map<std::string, std::string> TaskMemory::taskAliases() const
{
    std::map<std::string, std::string> aliases;
    for (const Record& record : records)
        for (const ArchivedRevision& revision : record.archived())
            if (revision.id != record.id)
                aliases[revision.id] = record.id;
    return aliases;
}

std::vector<TaskMemory::ArchivedRevision> TaskMemory::uniqueHistory(std::vector<ArchivedRevision> history)
{
    std::unordered_set<std::string> seen;
    std::vector<ArchivedRevision> unique;
    unique.reserve(history.size());
    for (ArchivedRevision& revision : history)
        if (seen.insert(archivedRevisionKey(revision)).second)
            unique.push_back(std::move(revision));
    return unique;
}

bool TaskMemory::ArchivedRevision::identical(const ArchivedRevision& a, const ArchivedRevision& b)
{
    return a == b && identicalValues(a.current, b.current) && identicalValues(a.pending, b.pending);
}

bool TaskMemory::Record::identical(const Record& a, const Record& b)
{
    return a == b && identicalValues(a.current, b.current) && identicalValues(a.pending, b.pending)
        && identicalValues(a.history, b.history);
}

bool TaskMemory::identical(const TaskMemory& a, const TaskMemory& b)
{
    return a == b && identicalValues(a.records, b.records);
}

nlohmann::json TaskMemory::toJson() const
{
    return {
        {"records", toJsonArray(records)},
        {"hasSeededHistory", hasSeededHistory},
    };
}

TaskMemory TaskMemory::fromJson(const JsonReader& reader, Date now)
{
    TaskMemory memory;
    memory.records
        = reader.objects("records", [now](const JsonReader& nested) { return Record::fromJson(nested, now); });
    memory.hasSeededHistory = reader.boolean("hasSeededHistory");
    return memory;
}

} // namespace skeinwell

// The lists the header declares extern.
template class std::vector<skeinwell::TaskMemory::Record>;
template class std::vector<skeinwell::TaskMemory::ArchivedRevision>;

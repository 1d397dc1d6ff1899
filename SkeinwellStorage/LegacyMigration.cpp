#include "SkeinwellStorage/LegacyMigration.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <system_error>

#include <nlohmann/json.hpp>

#include "SkeinwellCore/Files/LocalFiles.hpp"
#include "SkeinwellCore/Foundation/Json.hpp"
#include "SkeinwellStorage/LocalStore.hpp"
#include "SkeinwellStorage/StoredFile.hpp"

namespace skeinwell {

namespace fs = std::filesystem;

namespace {

template <std::size_t count>
bool anyPresent(const LocalFiles& files, const fs::path& folder, const std::array<std::string_view, count>& names)
{
    return std::ranges::any_of(
        names, [&](std::string_view name) { return files.status(folder / name).kind != FileKind::none; });
}

bool anyLegacyFileIn(const LocalFiles& files, const fs::path& root)
{
    return anyPresent(files, root, LocalStore::legacyHistoryFiles)
        || anyPresent(files, root, LocalStore::legacyCacheFolders);
}

// Moves `name` when it is in the root and not yet in the scope. One that
// appeared in the scope meanwhile stays in the root.
void moveWhenFree(const LocalFiles& files, const fs::path& root, const fs::path& destination, std::string_view name)
{
    const fs::path from = root / name;
    const fs::path to = destination / name;
    if (files.status(from).kind == FileKind::none || files.status(to).kind != FileKind::none)
        return;
    try {
        files.move(from, to, true);
    } catch (const FileError& error) {
        if (error.code() != std::errc::file_exists)
            throw;
    }
}

// Finishes a move that the marker says stopped part way: what is still in
// the root belongs to the scope the move began for.
bool finishMarkedMove(const LocalFiles& files, const fs::path& root, const fs::path& destination)
{
    const fs::path marker = destination / LegacyOwner::migrationMarkerName;
    if (files.status(marker).kind == FileKind::none)
        return false;
    for (std::string_view name : LocalStore::legacyHistoryFiles)
        moveWhenFree(files, root, destination, name);
    files.remove(marker);
    return true;
}

// The history files move as one: a state document without its workflow
// copies, screenshots, capture journal or privacy key would be another
// history. The marker is created before the first move and removed after
// the last, so a move cut short is told apart from a scope that had a
// history of its own, and the next opening finishes it. Until then the root
// keeps a loadable history: the state document leaves last.
void moveLegacyHistory(const LocalFiles& files, const fs::path& root, const fs::path& destination)
{
    if (finishMarkedMove(files, root, destination))
        return;
    if (!anyPresent(files, root, LocalStore::legacyHistoryFiles)
        || anyPresent(files, destination, LocalStore::legacyHistoryFiles))
        return;
    files.createExclusive(destination / LegacyOwner::migrationMarkerName, "");
    finishMarkedMove(files, root, destination);
}

// A move by an earlier version left the capture journal in the root: its
// captures belong to the state document that moved, and the scope's load
// applies them, where the root would have dropped them with a document
// of its own.
void handOverLeftJournal(const LocalFiles& files, const fs::path& root, const fs::path& destination)
{
    const auto present = [&](const fs::path& path) { return files.status(path).kind != FileKind::none; };
    if (present(root / LocalStore::journalFileName) && !present(root / LocalStore::stateFileName)
        && present(destination / LocalStore::stateFileName))
        moveWhenFree(files, root, destination, LocalStore::journalFileName);
}

// "account-" and 64 lower-case hexadecimal digits: the only folder name an
// owner record may lead to.
bool isAccountIdentity(std::string_view scope)
{
    constexpr std::string_view prefix = "account-";
    return scope.size() == prefix.size() + 64 && scope.starts_with(prefix) && isLowerHexText(scope.substr(prefix.size()));
}

// A kill while a record or marker is created leaves its temporary file.
void removeOrphanedMigrationFiles(const LocalFiles& files, const fs::path& root, const fs::path& destination)
{
    removeOrphanedTemporaries(files, root, [](std::string_view name) {
        return isOrphanedTemporaryOf(name, LocalStore::legacyOwnerFileName);
    });
    removeOrphanedTemporaries(files, destination, [](std::string_view name) {
        return isOrphanedTemporaryOf(name, LegacyOwner::migrationMarkerName);
    });
}

bool ownedBy(const std::optional<LegacyOwner>& record, const std::string& owner)
{
    return record && record->version == LegacyOwner::currentVersion && record->scope == owner;
}

// Claims the legacy files for `owner`. Created whole or not at all: a
// record cut short by a crash would make every later opening fail.
void claimLegacyFiles(const LocalFiles& files, const fs::path& path, const std::string& owner)
{
    const LegacyOwner record {LegacyOwner::currentVersion, owner};
    if (files.createExclusive(path, record.encoded()) == CreateOutcome::alreadyExists) {
        // Another opener got there first; that is fine when it opened this
        // same scope. A record that cannot be read back is not this
        // owner's, and the refused creation is the error to report.
        std::optional<LegacyOwner> existing;
        try {
            existing = LegacyOwner::read(files, path);
        } catch (const DecodingError&) {
            existing.reset();
        } catch (const FileError&) {
            existing.reset();
        }
        if (!ownedBy(existing, owner))
            throw FileError(std::make_error_code(std::errc::file_exists), path, "create");
    }
    files.setMode(path, 0600);
}

} // namespace

nlohmann::ordered_json LegacyOwner::toJson() const
{
    nlohmann::ordered_json json;
    json["version"] = version;
    json["scope"] = scope;
    return json;
}

std::string LegacyOwner::encoded() const
{
    return JsonWriter({JsonWriter::KeyOrder::declaration, true}).write(toJson());
}

LegacyOwner LegacyOwner::fromJson(const JsonReader& reader)
{
    return {reader.integer("version"), reader.string("scope")};
}

std::optional<LegacyOwner> LegacyOwner::read(const LocalFiles& files, const fs::path& path)
{
    const std::optional<std::string> bytes = readStoredFile(files, path, maximumFileBytes);
    if (!bytes)
        return std::nullopt;
    return decodingStoredFile(path, [&] {
        const nlohmann::json parsed = JsonReader::parse(*bytes);
        return fromJson(JsonReader(parsed));
    });
}

bool migrateLegacy(const LocalFiles& files, const fs::path& root, const fs::path& destination, const std::string& owner)
{
    const fs::path recordPath = root / LocalStore::legacyOwnerFileName;
    removeOrphanedMigrationFiles(files, root, destination);
    const std::optional<LegacyOwner> record = LegacyOwner::read(files, recordPath);
    if (record) {
        if (!ownedBy(record, owner))
            return false;
    } else {
        if (!anyLegacyFileIn(files, root))
            return false;
        claimLegacyFiles(files, recordPath, owner);
    }
    moveLegacyHistory(files, root, destination);
    handOverLeftJournal(files, root, destination);
    for (std::string_view name : LocalStore::legacyCacheFolders)
        moveWhenFree(files, root, destination, name);
    return true;
}

void settleLegacyMoveFromRoot(const LocalFiles& files, const fs::path& root)
{
    std::optional<LegacyOwner> record;
    try {
        record = LegacyOwner::read(files, root / LocalStore::legacyOwnerFileName);
    } catch (const DecodingError&) {
        return;
    } catch (const FileError&) {
        return;
    }
    if (!record || record->version != LegacyOwner::currentVersion || !isAccountIdentity(record->scope))
        return;
    const fs::path destination = root / LocalStore::accountsFolderName / record->scope;
    if (files.status(destination).kind != FileKind::directory)
        return;
    finishMarkedMove(files, root, destination);
    handOverLeftJournal(files, root, destination);
}

} // namespace skeinwell

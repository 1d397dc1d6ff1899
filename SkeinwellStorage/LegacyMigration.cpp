#include "SkeinwellStorage/LegacyMigration.hpp"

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

bool anyLegacyFileIn(const LocalFiles& files, const fs::path& root)
{
    for (std::string_view name : LocalStore::legacyFiles)
        if (files.status(root / name).kind != FileKind::none)
            return true;
    return false;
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
    const nlohmann::json parsed = JsonReader::parse(*bytes);
    return fromJson(JsonReader(parsed));
}

void migrateLegacy(const LocalFiles& files, const fs::path& root, const fs::path& destination, const std::string& owner)
{
    const fs::path recordPath = root / LocalStore::legacyOwnerFileName;
    const std::optional<LegacyOwner> record = LegacyOwner::read(files, recordPath);
    if (record) {
        if (!ownedBy(record, owner))
            return;
    } else {
        if (!anyLegacyFileIn(files, root))
            return;
        claimLegacyFiles(files, recordPath, owner);
    }
    for (std::string_view name : LocalStore::legacyFiles) {
        const fs::path from = root / name;
        const fs::path to = destination / name;
        if (files.status(from).kind == FileKind::none || files.status(to).kind != FileKind::none)
            continue;
        try {
            files.move(from, to, true);
        } catch (const FileError& error) {
            // It appeared in the scope meanwhile: present in both places,
            // so it stays in the root.
            if (error.code() != std::errc::file_exists)
                throw;
        }
    }
}

} // namespace skeinwell

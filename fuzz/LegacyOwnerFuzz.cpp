// The legacy owner record as an opening finds it at the storage root: it
// either decodes to a record whose bytes are stable, or the opening stops
// with DecodingError (FileError when it is too large) and moves nothing; a record of this owner lets the
// legacy files move, any other leaves them where they are.
#include <filesystem>
#include <fstream>
#include <string>

#include "SkeinwellCore/Files/LocalFiles.hpp"
#include "SkeinwellStorage/LegacyMigration.hpp"
#include "fuzz/FuzzSupport.hpp"

using namespace skeinwell;
namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text = fuzzing::textOf(data, size);
    fuzzing::requireStableEncoding(text, [](const JsonReader& reader) { return LegacyOwner::fromJson(reader); });

    const fs::path root = fuzzing::scratchFolder() / "root";
    const fs::path scope = root / "accounts" / "account-owner";
    fs::remove_all(root);
    fs::create_directories(scope);
    std::ofstream(root / "legacy-owner.json", std::ios::binary).write(text.data(), static_cast<std::streamsize>(size));
    std::ofstream(root / "activity.json", std::ios::binary) << "{}";

    const LocalFiles files;
    std::optional<LegacyOwner> record;
    try {
        record = LegacyOwner::read(files, root / "legacy-owner.json");
    } catch (const DecodingError&) {
    } catch (const FileError&) { // larger than any record
    }
    bool migrated = false;
    try {
        migrateLegacy(files, root, scope, "account-owner");
        migrated = true;
    } catch (const DecodingError&) {
    } catch (const FileError&) {
    }
    fuzzing::require(migrated == record.has_value(), "only an undecodable record stops the migration");
    const bool owned = record && record->version == 1 && record->scope == "account-owner";
    fuzzing::require(fs::exists(scope / "activity.json") == owned, "only this owner's record moves files");
    fuzzing::require(fs::exists(root / "activity.json") == !owned, "nothing is lost");
    return 0;
}

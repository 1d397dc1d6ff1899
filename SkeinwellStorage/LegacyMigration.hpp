#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace skeinwell {

class JsonReader;
class LocalFiles;

// The record at the storage root naming the scope that owns the files of
// the older single-folder layout: "legacy-owner.json", keys "version" and
// "scope" in that order, both required.
struct LegacyOwner {
    static constexpr std::int64_t currentVersion = 1;
    // Bigger than any record this store writes; a larger file is refused
    // unread.
    static constexpr std::uint64_t maximumFileBytes = 64 * 1024;
    // In the scope folder while its history files are moving in.
    static constexpr std::string_view migrationMarkerName = "legacy-migration.pending";

    std::int64_t version = currentVersion;
    std::string scope;

    nlohmann::ordered_json toJson() const;
    // The bytes of the file: default key order, no white space.
    std::string encoded() const;
    static LegacyOwner fromJson(const JsonReader& reader);

    // The record at `path`, none when nothing is there. A link or anything
    // but a regular file is a read failure (FileError); content that does
    // not decode throws DecodingError.
    static std::optional<LegacyOwner> read(const LocalFiles& files, const std::filesystem::path& path);
};

// Moves the older layout's files from `root` into the scope folder
// `destination` when the scope `owner` owns them: the first scope that finds
// legacy files and no owner record claims them by writing the record; a
// record naming another scope or version moves nothing. The history files
// move together, or stay in the root together when the scope already holds
// any of them; a move that stopped part way (a marker file in the scope
// says so) is finished by the owner's next opening before anything else.
// Each cache folder moves on its own unless the scope has one already. The
// first failed move is thrown; what moved stays moved. Returns whether
// `owner` owns the older layout.
bool migrateLegacy(
    const LocalFiles& files, const std::filesystem::path& root, const std::filesystem::path& destination,
    const std::string& owner);

// For the scope whose folder is the storage root itself: the root is also
// where the older layout lay, so a move of it into the owning account that
// stopped part way is finished before the root is read as this scope's
// history (its other half, already moved, would be emptied by this scope's
// first writes), and a capture journal that an earlier move left in the
// root goes to the account whose document it belongs to. An owner record
// that cannot be read, or that names no account folder, leaves everything
// as it is; the first failed move is thrown.
void settleLegacyMoveFromRoot(const LocalFiles& files, const std::filesystem::path& root);

} // namespace skeinwell

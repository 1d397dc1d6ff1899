#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "SkeinwellCore/Concurrency/Clock.hpp"
#include "SkeinwellCore/Files/LocalFiles.hpp"
#include "SkeinwellCore/TaskMemory/TaskMemory.hpp"
#include "SkeinwellStorage/SavedState.hpp"

namespace skeinwell {

class JsonReader;

// The saved workflows of a scope as a copy kept apart from the state
// document, so that a damaged or lost document never takes them along.
struct SavedWorkflowSnapshot {
    // The summary of the result a merge makes for a state that had none.
    static constexpr std::string_view mergedResultSummary = "Saved workflows";

    std::string scopeIdentity;
    TaskMemory taskMemory; // saved records only, sorted by id
    std::optional<Date> lastAnalyzed;
    std::optional<std::int64_t> analysisVersion;

    SavedWorkflowSnapshot() = default;
    // The copy of `state` that `owner` keeps: its saved records, and the
    // result's suggestions with a checked guide that no record holds.
    SavedWorkflowSnapshot(const SavedState& state, const std::string& owner);

    // Merges the copy into a state just loaded, so that saved workflows
    // missing from the state document reappear: a record the state already
    // holds wins, the memory is pruned at `now`, and every saved record's
    // suggestion joins the result. A copy without records changes nothing.
    void merging(SavedState& state, Date now) const;

    nlohmann::json toJson() const;
    // `now` stands in for the preparation time of a stored guide lacking one.
    static SavedWorkflowSnapshot fromJson(const JsonReader& reader, Date now);
};

// The two verified copies of a scope's saved workflows: "saved-workflows.json"
// and, after the workflows last changed, the copy before it. Every copy is an
// envelope with the checksum of its payload and must belong to the owner; a
// copy that fails any check is refused and never repaired or replaced. Runs
// on the owning store's storage queue.
class WorkflowSnapshotStore {
public:
    static constexpr std::string_view verificationFailure
        = "Saved workflow files could not be verified. They have not been replaced.";
    static constexpr std::string_view currentFileName = "saved-workflows.json";
    static constexpr std::string_view previousFileName = "saved-workflows.previous.json";
    static constexpr std::string_view temporaryPrefix = ".workflow-write-";
    // The local store's bound for one copy.
    static constexpr std::uint64_t defaultMaximumBytes = 64'000'000;

    struct Copies {
        std::optional<SavedWorkflowSnapshot> current;
        std::optional<SavedWorkflowSnapshot> previous;
    };

    // `files` and `clock` (whose time stands in for a stored guide's missing
    // preparation time) must outlive the store. Copies and guides of the
    // `adopted` identity count as the owner's too: an account that took over
    // the older layout's history keeps the workflows saved under it, and the
    // next change rewrites the copies under the owner.
    WorkflowSnapshotStore(std::filesystem::path directory, std::string owner, std::uint64_t maximumBytes,
        const LocalFiles& files, const Clock& clock, std::optional<std::string> adopted = std::nullopt);

    // Both copies, read and verified; a previous copy without a current one
    // is refused. Every refusal is an AnalysisError with
    // `verificationFailure` and the copy's file name (storedFileFailure); text that is not JSON or does not decode throws
    // its DecodingError, and a file-system failure its FileError.
    Copies loadValidated() const;
    // Brings the copies up to date with the state about to be written:
    // verifies both first (any failure stops the save before anything is
    // written), then rewrites what changed. Throws as loadValidated, and
    // FileError for a failed write, which leaves the earlier file in place.
    void save(const SavedState& state) const;
    // Removes both copies and any leftover temporary file; the first
    // failure passes through.
    void clear() const;
    // The verified copy at `file`, or none when nothing is there; throws as
    // loadValidated.
    std::optional<SavedWorkflowSnapshot> read(const std::filesystem::path& file) const;

    // Whether `name` is the temporary file of a write, in either letter case.
    static bool isUncommittedWrite(std::string_view name);

private:
    void write(const SavedWorkflowSnapshot& payload, const std::filesystem::path& file) const;
    // Refuses `payload`, read from or about to go to `file`, naming the file.
    void validate(const SavedWorkflowSnapshot& payload, const std::filesystem::path& file) const;
    static std::string payloadData(const SavedWorkflowSnapshot& payload);
    static std::string workflowContentData(const SavedWorkflowSnapshot& payload);
    static Opportunity rotationContent(Opportunity suggestion);
    void removeUncommittedWrites() const;
    bool isOwnIdentity(const std::string& identity) const;

    std::filesystem::path m_directory;
    std::string m_owner;
    std::optional<std::string> m_adopted;
    std::uint64_t m_maximumBytes;
    const LocalFiles& m_files;
    const Clock& m_clock;
};

} // namespace skeinwell

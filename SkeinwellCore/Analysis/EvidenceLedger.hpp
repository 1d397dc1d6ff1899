#pragma once

#include <compare>
#include <filesystem>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "SkeinwellCore/Analysis/EntryFolder.hpp"
#include "SkeinwellCore/Foundation/Date.hpp"
#include "SkeinwellCore/Observation/AnalysisInput.hpp"
#include "SkeinwellCore/Observation/SharedActivity.hpp"
#include "SkeinwellCore/Review/ToolEvidence.hpp"
#include "SkeinwellCore/Screenshots/AnalysisImage.hpp"

namespace skeinwell {

struct Activity;
class JsonReader;

// Stored results of evidence extraction, one part per extracted batch, so a
// later review over the same observations takes the facts from disk instead
// of asking the model again. Each part carries stamps of exactly what its
// facts came from (every observation, every screenshot, the model and the
// three prompt texts); a part is valid only while all of them are unchanged.
// The ledger keeps nothing in memory: every operation works on the files.
class EvidenceLedger {
public:
    // Manual reviews reuse whole parts only; automatic reviews may narrow a
    // part to its unchanged observations.
    enum class ReuseMode { strict, automaticAdditive };

    // An observation id with a digest of what was seen of it. A screenshot
    // stamp carries the id of the observation the screenshot is linked to.
    struct Stamp {
        std::string id;
        std::string digest; // 64 lowercase hexadecimal characters

        auto operator<=>(const Stamp&) const = default;
    };

    struct Part {
        std::string id; // also the file name, with ".json"
        std::string policy;
        std::vector<Stamp> screens; // exact stamps, in batch order
        std::vector<Stamp> attachments; // screenshot stamps, sorted
        // Present only on parts made the semantic way (automatic reviews
        // over automatic screenshots only).
        std::optional<std::vector<Stamp>> automaticAttachments;
        std::optional<std::vector<Stamp>> semanticScreens;
        std::optional<bool> semanticIncludesVisual;
        ToolEvidenceReport facts;
        Date created;

        bool operator==(const Part&) const = default;

        // The part file: the fields in the order above, the three optional
        // ones left out when absent.
        std::string encoded() const;
        // Six keys are required; unknown keys are ignored.
        static Part fromJson(const JsonReader& reader);
    };

    // What a review can take from the ledger before extracting.
    struct ExtractionPlan {
        std::vector<Part> parts; // chosen for reuse, possibly narrowed, in the order of choice
        std::set<std::string> coveredObservationIDs; // whose evidence the parts supply
        std::vector<AnalysisImage> pendingImages; // still to send, in the given order
    };

    // How long a part is reused and kept.
    static constexpr double lifetime = 604'800;
    // Thrown by part() for facts that do not hold up against the batch.
    static constexpr std::string_view factCheckMessage
        = "The evidence extraction needs checking before it can be reused. Your saved work is unchanged.";
    // The summary a report without fragments gets when the model left it
    // blank: no evidence is a valid finding.
    static constexpr std::string_view emptyReportSummary = "No tool-use evidence was found in this batch.";

    // Touches nothing on disk. `calls` replaces the system calls (tests).
    explicit EvidenceLedger(std::filesystem::path directory, FileCalls* calls = nullptr);

    const std::filesystem::path& directory() const { return m_folder.directory(); }

    // A new part for one extracted batch, not yet saved, created at `now`.
    // Throws AnalysisError with factCheckMessage when the facts fail the
    // fact check, and the screenshot check's error for a semantic part.
    static Part part(std::span<const Activity> entries, std::span<const AnalysisImage> images, std::string_view model,
        ToolEvidenceReport facts, ReuseMode reuseMode, Date now);
    // Writes "<id>.json" atomically, replacing a part of the same id.
    void save(const Part& part) const;

    // The exact stamp: the observation's own text for the model, then its
    // full-text and visual revisions when it has them.
    static Stamp stamp(const Activity& entry);
    // Semantic stamps, without and with visual content.
    static Stamp textStamp(const Activity& entry);
    static Stamp reviewStamp(const Activity& entry);
    // One stamp per image, sorted by id, then digest.
    static std::vector<Stamp> attachments(std::span<const AnalysisImage> images);
    // The digest of the model and the three prompt texts facts depend on.
    static std::string policy(std::string_view model);
    // The digest of exactly which observations, screenshots, model and
    // prompts a review covered.
    static std::string reviewScope(std::span<const Activity> entries, std::string_view model,
        std::span<const AnalysisImage> images, ReuseMode reuseMode);

    // Which stored parts a review over these observations and screenshots
    // can reuse, and what is left to extract. Reads every part file and
    // writes nothing; takes no lock. Throws when the folder cannot be listed
    // (a missing folder is an empty ledger), the screenshot check's error
    // when the run is semantic, and a fragment that cannot be encoded.
    ExtractionPlan extractionPlan(std::span<const Activity> entries, std::span<const AnalysisImage> images,
        std::string_view model, ReuseMode reuseMode, Date now) const;
    // The plan's parts alone.
    std::vector<Part> reusable(std::span<const Activity> entries, std::span<const AnalysisImage> images,
        std::string_view model, ReuseMode reuseMode, Date now) const;
    // The batches still to extract given the observations already covered,
    // each small enough for the extraction request's size cap.
    static std::vector<AnalysisInput> pendingBatches(std::span<const Activity> entries,
        const std::set<std::string>& covered, std::string_view model, ReuseMode reuseMode);
    // The narrowed part's fixed summary.
    static constexpr std::string_view narrowedSummary = "Previously checked facts for matching selected observations.";

    // Removes every entry that is not a readable part created within the
    // last seven days whose screens are all among `retaining`.
    void prune(const ObservationIDViews& retaining, Date now) const;
    // Removes the folder with every part.
    void clear() const;
    // Removes every part that cites one of the observations or screenshot
    // stamps, and every ".json" entry that is not a readable part. With both
    // sets empty the folder is not even listed.
    void removeReferencing(const std::set<std::string>& observationIDs, const std::set<Stamp>& attachments) const;

    // Lowercase hex SHA-256 of the text's bytes.
    static std::string hash(std::string_view text);
    // Whether the facts hold up against the batch's observation ids.
    static bool validFacts(const ToolEvidenceReport& facts, const std::set<std::string>& screenIDs);
    // A stamp list exactly as the part files write it (reuse planning hashes
    // it, so it never changes).
    static std::string stampListJson(std::span<const Stamp> stamps);

private:
    // The part in one entry, or none when it cannot be read or decoded; a
    // vanished entry is reported as such so it is neither kept nor removed.
    struct StoredPart {
        bool vanished = false;
        std::optional<Part> part;
    };
    StoredPart readStored(const std::string& name) const;

    EntryFolder m_folder;
};

} // namespace skeinwell

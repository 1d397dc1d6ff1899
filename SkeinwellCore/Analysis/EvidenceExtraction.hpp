#pragma once

#include <cstddef>
#include <optional>
#include <set>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "SkeinwellCore/Analysis/EvidenceLedger.hpp"
#include "SkeinwellCore/Observation/ActivityView.hpp"
#include "SkeinwellCore/Review/AnalysisResult.hpp"
#include "SkeinwellCore/Review/ToolEvidence.hpp"

namespace skeinwell {

class AnalysisRequestSession;
class Clock;
struct AnalysisImage;
struct AnalysisInput;
struct AnalysisPlan;

// The first stage of a staged review, inside the analysis client: every
// observation of the plan becomes covered by a checked extraction report,
// taken from the evidence ledger, from the reply cache or from the model,
// and the reports' fragments get ids that grouping can cite.
namespace AnalysisAPI {

inline constexpr std::string_view savedObservationsStage = "Saved observations";
inline constexpr std::string_view understandingStage = "Understanding your work…";
inline constexpr std::string_view checkingDetailsStage = "Checking the details…";
inline constexpr std::string_view toolRoleEvidenceStage = "Tool-role evidence";

inline constexpr std::string_view unmatchedReportMessage
    = "The observation report did not match the saved work. No incomplete review was published.";
inline constexpr std::string_view unreadableReportMessage
    = "The observation report could not be read. Your work is saved.";
inline constexpr std::string_view unmatchedSavedReportMessage
    = "The saved observation report did not match the work. No incomplete review was published.";
inline constexpr std::string_view uncoveredObservationsMessage
    = "Some observations still need checking. Saved work is retained; no incomplete report was published.";

// What extraction hands to grouping and design.
struct CollectedEvidence {
    std::vector<ToolRole> fragments; // with their assigned ids, in source order
    std::vector<AnalysisDiagnostic> diagnostics; // one per source, in source order
    std::set<std::string> coveredIDs;
    std::size_t newParts = 0; // batches of the extraction pass
    std::size_t reusedParts = 0; // ledger parts held before the extraction pass
};

// What the extraction of one batch reads of its run.
struct ExtractionRun {
    std::string_view key;
    std::string_view model;
    AnalysisRequestSession& session;
    std::stop_token stop;
};

// The report with its summary redacted and only the fragments the
// observations support, each as grounding returns it.
ToolEvidenceReport checked(const ToolEvidenceReport& report, ActivityView entries);

// Whether a report from the weaker extraction model should be asked again of
// the stronger one: grounding drops a fragment, or a substantial observation
// (40 or more characters of text, or a linked image; excluded ones never
// count) is cited by no fragment.
bool needsStrongerCheck(
    const ToolEvidenceReport& report, ActivityView entries, std::span<const AnalysisImage> images);

// The checked report of one batch: `saved` when the saved-report pass found
// one, else the model's answer. On the strong model a weak answer from the
// extraction model, or one it could not read, is asked once more under the
// fallback name; never a third time. A report refused by its checks, saved
// or fresh, is taken out of the reply cache before the error goes on.
ToolEvidenceReport extract(const ExtractionRun& run, const AnalysisInput& batch, std::span<const AnalysisImage> images,
    std::optional<ToolEvidenceReport> saved);

// One decision line of the evidence diagnostic.
std::string fragmentDescription(const ToolRole& fragment);

// One report with the observations it is grounded against and the id its
// fragments are numbered under ("part-…" or "batch-N"). The observations
// are held elsewhere and must outlive the source.
struct EvidenceSource {
    std::string id;
    std::vector<const Activity*> observations;
    ToolEvidenceReport report;
};

// A source per ledger part: its screens that are among `entries` (the first
// observation of a repeated id), in the part's order.
std::vector<EvidenceSource> partSources(std::span<const EvidenceLedger::Part> parts, std::span<const Activity> entries);

// The sources in order of their first observation's time (a source without
// one first), then of their ids as text; each source's grounded fragments
// numbered under its id and described in one diagnostic. `coveredIDs` is
// every observation of a source; the part counts are left at zero.
CollectedEvidence assembledEvidence(std::vector<EvidenceSource> sources);

// The stage itself. Parts are saved to `ledger` (when given) one by one, as
// each batch is answered, so a cancelled or failed run keeps them. `clock`
// dates the parts and decides which stored parts are fresh. Throws the
// messages above, the ledger's and the session's errors unchanged, and
// CancellationError when `stop` is requested.
CollectedEvidence collectEvidence(const AnalysisPlan& plan, std::string_view key, std::string_view model,
    std::span<const AnalysisImage> images, const EvidenceLedger* ledger, AnalysisRequestSession& session,
    EvidenceLedger::ReuseMode reuseMode, const Clock& clock, std::stop_token stop);

} // namespace AnalysisAPI

} // namespace skeinwell

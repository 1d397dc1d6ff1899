#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "SkeinwellCore/Foundation/Date.hpp"
#include "SkeinwellCore/Foundation/Random.hpp"
#include "SkeinwellCore/Observation/ActivityView.hpp"
#include "SkeinwellCore/Observation/SharedActivity.hpp"
#include "SkeinwellCore/Review/Opportunity.hpp"

namespace skeinwell {

struct AnalysisResult;
struct BusinessMemory;
class JsonReader;
namespace WorkflowTiming {
class Timeline;
}

// Every task a review has recognised, across reviews and launches, so that a
// later review refines a suggestion instead of repeating it. A plain value
// with no lock and no identity: callers copy it out of their state, change
// the copy and store it back, so it holds nothing shared and moves cheaply.
//
// JSON is read strictly: a missing or mistyped required key anywhere fails
// the whole memory, null reads as absent, unknown keys are dropped, and
// absent optionals are never written, so a decoded memory encodes to the
// same bytes it came from.
struct TaskMemory {
    // Built-in setup recipe whose tasks need no further publication check.
    static constexpr std::string_view builtInRecipe = "tally-existing-contact-tags-v1";

    // The largest revision a stored task may carry, far more changes than
    // any history makes: a larger one is refused as damage, and counting
    // stops there, so what is written always reads back.
    static constexpr std::int64_t maximumRevision = std::int64_t {1} << 53;
    static constexpr std::int64_t nextRevision(std::int64_t revision)
    {
        return revision < maximumRevision ? revision + 1 : maximumRevision;
    }

    // A record as it stood when it was archived, without its own history.
    struct ArchivedRevision {
        // The record it was taken from; after a merge, a retired record's id.
        std::string id;
        Opportunity current;
        std::optional<Opportunity> pending{};
        Date lastSeen{};
        std::int64_t revision = 1;
        std::optional<bool> publicationPending{};

        // Absent counts as false.
        bool isPublicationPending() const { return publicationPending.value_or(false); }

        nlohmann::json toJson() const;
        // `now` stands in for the preparation time of a stored guide lacking one.
        static ArchivedRevision fromJson(const JsonReader& reader, Date now);

        bool operator==(const ArchivedRevision&) const = default;
        // As ==, with the texts of its guides' requirements and bindings compared
        // byte for byte, so that identical values are written alike.
        static bool identical(const ArchivedRevision& a, const ArchivedRevision& b);
    };

    // One remembered task.
    struct Record {
        // "task-" and a lower-case UUID for a task reconciliation created; a
        // task copied from a saved result keeps that suggestion's id.
        std::string id;
        Opportunity current; // the accepted version; its id equals `id`
        // A newer version held back while the accepted one keeps its guide.
        std::optional<Opportunity> pending{};
        Date lastSeen{};
        std::int64_t revision = 1;
        std::optional<bool> publicationPending{};
        std::optional<std::vector<ArchivedRevision>> history{}; // oldest first

        bool isPublicationPending() const { return publicationPending.value_or(false); }
        // The record as it stands, without its history, for archiving.
        ArchivedRevision archivedCopy() const;
        // The archived revisions; absent reads as none.
        std::span<const ArchivedRevision> archived() const
        {
            return history ? std::span<const ArchivedRevision>(*history) : std::span<const ArchivedRevision>();
        }

        nlohmann::json toJson() const;
        static Record fromJson(const JsonReader& reader, Date now);

        bool operator==(const Record&) const = default;
        // As ==, with the texts of its guides' requirements and bindings compared
        // byte for byte, so that identical values are written alike.
        static bool identical(const Record& a, const Record& b);
    };

    // Where the UUID of a new task id comes from; tests pass a fixed one.
    using UUIDSource = std::function<std::string()>;

    std::vector<Record> records;
    bool hasSeededHistory = false;

    // "task-" followed by a fresh UUID from `uuid`.
    static std::string newTaskID(const UUIDSource& uuid = Random::uuidLower);

    // The publication flag a record starts with, from its suggestion alone:
    // a ready guide needs no hold; a question or an unconfirmed recipe does;
    // of the confirmed recipes only the built-in one is trusted.
    static bool initialPublicationPending(const Opportunity& suggestion);

    // Retired task id -> id of the record now holding that task, from the
    // archived revisions whose id differs from their record's; a later
    // record overwrites an earlier one's entry.
    std::map<std::string, std::string> taskAliases() const;

    // `history` without later duplicates, order kept. Two revisions are
    // duplicates when their id, revision and lastSeen (as Unix seconds in
    // the shortest round-trip text) agree; their suggestions are not looked at.
    static std::vector<ArchivedRevision> uniqueHistory(std::vector<ArchivedRevision> history);

    // Forgets what was not seen for seven days (`now` minus 604,800 s, that
    // instant included): drafts, and archived revisions without a checked
    // guide. Then keeps the 60 most recently seen drafts. Saved records
    // always stay; the order of what remains is unchanged.
    void prune(Date now);
    // Merges the records that describe one task into the one preferred (a
    // checked guide, a guide that may replace the others', not held back,
    // seen first, smaller id), archiving the others, after pruning. Returns
    // `taskAliases` afterwards: where each retired id lives on.
    std::map<std::string, std::string> consolidate(const ObservationIDViews& retaining, Date now);
    // Merges a review result into the memory: each suggestion citing a
    // retained observation refines the one task it describes (waiting beside
    // an accepted version with a checked guide) or becomes a new task. The
    // first call also copies `previous` in. Returns the result with the
    // accepted version of every task, in memory order.
    AnalysisResult reconcile(const AnalysisResult& result, const AnalysisResult* previous,
        const ObservationIDViews& retaining, Date now, const UUIDSource& uuid = Random::uuidLower);

    // Whether b describes the task a describes, in other words: the same
    // observed work with the same rules, the same tool roles with similar
    // task and outcome, or failing those enough shared destination tools,
    // evidence and terms. `retaining`, when given, limits the evidence that
    // counts. b may not map one of a's sources elsewhere. Not symmetric.
    static bool sameTask(const Opportunity& a, const Opportunity& b, const ObservationIDViews* retaining);

    // Whether `suggestion` carries a checked guide: the built-in recipe
    // without an open question, or a guide comparable as an automation whose
    // stored requirements snapshot is older than version 3 or passes the
    // guide checks.
    static bool hasCheckedGuide(const Opportunity& suggestion);
    // Whether the record is a saved workflow: its accepted version or one of
    // its archived ones has a checked guide.
    static bool isSaved(const Record& record);

    // The version of the task a guide is prepared for: the held-back one,
    // else the accepted one; none for an unknown id. Points into the memory
    // and is valid while the memory is unchanged.
    const Opportunity* candidate(std::string_view id) const;
    // Stores the user's feedback on the task's accepted and held-back
    // versions.
    void setFeedback(std::string_view id, const std::string& value);
    // For a task whose guide no longer matches its requirements: archives
    // the record, makes its held-back version (else a copy of the accepted
    // one) the accepted version without a guide, and holds it back from
    // publication. A task without a guide is left alone.
    void holdForChangedRequirements(std::string_view id);
    // Binds the finished guide `setup`, prepared for `opportunity`, to its
    // task and returns the task's accepted version afterwards. Refused (none,
    // nothing changed) for an unknown task, a draft not seen for seven days,
    // a guide for another version of the task or one whose stored snapshot
    // or hash does not match. While the accepted version has a checked guide
    // that the new one may not replace, the new guide waits on the held-back
    // version. `memory`, `accountScope` and `businessMemory` are what the
    // task's requirements snapshot is built with.
    std::optional<Opportunity> apply(const ResearchedSetup& setup, const Opportunity& opportunity, Date now,
        std::string_view memory, std::string_view accountScope, const BusinessMemory* businessMemory);
    // Completes what older versions wrote: a publication flag on every
    // record, and a requirements snapshot with its hash on ready guides that
    // have neither.
    void bindLegacyGuides(std::string_view memory, std::string_view accountScope);
    // The result as the user is shown it: only the suggestions whose task is
    // remembered, not held back, and carries a checked guide.
    AnalysisResult publishedResult(const AnalysisResult& result) const;
    // One line per task (at most 12, in record order) whose accepted version
    // names one of `tools`, ignoring case; empty when none does.
    std::string context(const std::set<std::string>& tools) const;
    // `context` of the remembered tools that the observations show in their
    // app, title or the start of their text.
    std::string context(ActivityView entries) const;
    // Brings the manual-time estimates of every accepted and held-back
    // version up to date: drops the `excluding` observations from them,
    // takes a higher valid estimate of the same work from `result` and, with
    // `recompute`, estimates again from `entries` without the excluded ones.
    void refreshWorkflowTiming(const AnalysisResult* result, ActivityView entries,
        const std::unordered_set<std::string>& excluding, bool recompute);
    // The same, estimating again from `timeline` when there is one: a
    // timeline of the observations without the excluded ones, shared with
    // the caller's other estimates.
    void refreshWorkflowTiming(const AnalysisResult* result, const WorkflowTiming::Timeline* timeline,
        const std::unordered_set<std::string>& excluding);

    nlohmann::json toJson() const;
    static TaskMemory fromJson(const JsonReader& reader, Date now);

    bool operator==(const TaskMemory&) const = default;
    // As ==, with the texts of its guides' requirements and bindings compared
    // byte for byte, so that identical values are written alike.
    static bool identical(const TaskMemory& a, const TaskMemory& b);

private:
    // Removes the drafts beyond the 60 seen most recently (equal times by
    // id), given whether each record is saved.
    void trimDrafts(const std::vector<bool>& saved);
    void trimDrafts();
    // Copies the previous result's suggestions in as tasks, once in the
    // memory's life.
    void seedOnce(const AnalysisResult* previous, Date now);
    // Folds `version`, a suggestion matched to the record, into it.
    static void updateTask(Record& record, Opportunity version, const ObservationIDViews& retaining, Date now);
};

} // namespace skeinwell

// Lists of these are compiled once, in TaskMemory.cpp, rather than in every unit
// that copies or grows one: a debug build spent much of its time on such copies.
extern template class std::vector<skeinwell::TaskMemory::Record>;
extern template class std::vector<skeinwell::TaskMemory::ArchivedRevision>;

#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "SkeinwellCore/Foundation/Date.hpp"
#include "SkeinwellCore/Foundation/Random.hpp"
#include "SkeinwellCore/Review/Opportunity.hpp"

namespace skeinwell {

class JsonReader;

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
        // The archived revisions; absent reads as none.
        std::span<const ArchivedRevision> archived() const
        {
            return history ? std::span<const ArchivedRevision>(*history) : std::span<const ArchivedRevision>();
        }

        nlohmann::json toJson() const;
        static Record fromJson(const JsonReader& reader, Date now);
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

    // Whether b describes the task a describes, in other words: the same
    // observed work with the same rules, the same tool roles with similar
    // task and outcome, or failing those enough shared destination tools,
    // evidence and terms. `retaining`, when given, limits the evidence that
    // counts. b may not map one of a's sources elsewhere. Not symmetric.
    static bool sameTask(const Opportunity& a, const Opportunity& b, const std::set<std::string>* retaining);

    // Whether `suggestion` carries a checked guide: the built-in recipe
    // without an open question, or a guide comparable as an automation whose
    // stored requirements snapshot is older than version 3 or passes the
    // guide checks.
    static bool hasCheckedGuide(const Opportunity& suggestion);
    // Whether the record is a saved workflow: its accepted version or one of
    // its archived ones has a checked guide.
    static bool isSaved(const Record& record);

    nlohmann::json toJson() const;
    static TaskMemory fromJson(const JsonReader& reader, Date now);

private:
    // Removes the drafts beyond the 60 seen most recently (equal times by
    // id), given whether each record is saved.
    void trimDrafts(const std::vector<bool>& saved);
};

} // namespace skeinwell

#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "SkeinwellCore/Observation/Activity.hpp"
#include "SkeinwellCore/Observation/SharedActivity.hpp"

namespace skeinwell {

class JsonReader;

// Which observations automatic review has covered and which it has set
// aside, each by a revision of the observation's content, so that an
// observation is offered again only once it changed. Lives in the saved
// state of a history scope.
struct BackgroundReviewCheckpoint {
    // Observation id → revision. Every copy of the saved state copies the
    // checkpoint, whose maps hold an entry per queued observation: copies
    // share one map that is never changed in place (a writer puts a new one
    // in), so a copy costs a pointer and two copies of one map compare
    // equal without walking it.
    class Revisions {
    public:
        using Map = std::map<std::string, std::string>;
        using const_iterator = Map::const_iterator;

        Revisions() = default;
        explicit Revisions(Map map);

        const Map& map() const;
        bool contains(const std::string& id) const { return map().contains(id); }
        const_iterator find(const std::string& id) const { return map().find(id); }
        const std::string& at(const std::string& id) const { return map().at(id); }
        const_iterator begin() const { return map().begin(); }
        const_iterator end() const { return map().end(); }
        std::size_t size() const { return map().size(); }
        bool empty() const { return map().empty(); }
        // The same map is equal at once; others entry by entry.
        bool operator==(const Revisions& other) const { return m_map == other.m_map || map() == other.map(); }
        nlohmann::json toJson() const;

    private:
        std::shared_ptr<const Map> m_map; // none when empty
    };

    // Close neighbours of a pending observation are reviewed with it: at
    // most this many seconds between one's end and the other's beginning.
    static constexpr double neighbourGap = 90;

    // Digest of the whole stored observation when it was reviewed.
    Revisions reviewedRevisions;
    // Evidence fingerprint when it was reviewed, so a screen seen again
    // later (new lastSeen, more samples) stays reviewed. Absent in
    // checkpoints saved before it existed.
    std::optional<Revisions> reviewedSemanticRevisions;
    // Deferral scope → evidence fingerprints of observations whose direct
    // review was rejected for that model, history scope and analysis version.
    std::optional<std::map<std::string, Revisions>> deferredRevisions;

    BackgroundReviewCheckpoint() = default;

    bool operator==(const BackgroundReviewCheckpoint&) const = default;

    bool isReviewed(const Activity& observation) const;
    // The same for a list entry, from the stored bytes it already holds.
    bool isReviewed(const SharedActivity& entry) const;
    void markReviewed(std::span<const Activity> observations);
    bool isDeferred(const Activity& observation, std::string_view model, std::string_view accountScope,
        std::int64_t analysisVersion) const;
    void markDeferred(std::span<const Activity> observations, std::string_view model, std::string_view accountScope,
        std::int64_t analysisVersion);
    // Forgets every observation not in `ids`; scopes left empty go, while a
    // present semantic map stays even when empty.
    void prune(const ObservationIDViews& ids);
    // Whether a revision of `id` is kept, under any of the maps: a prune
    // that keeps every id the checkpoint mentions changes nothing.
    bool mentions(const std::string& id) const;
    // The observations not yet reviewed, with the neighbours that ended or
    // began within 90 s of them, in observation order.
    std::vector<Activity> pendingEntries(std::span<const Activity> observations) const;

    // SHA-256 of the observation's canonical JSON, the bytes storage writes;
    // none when the observation cannot be encoded (a time that is not finite).
    static std::optional<std::string> revisionDigest(const Activity& observation);
    // The same from the stored bytes a list entry holds.
    static std::optional<std::string> revisionDigest(const SharedActivity& entry);
    // SHA-256 over the framed scope identity, trimmed model name and version.
    static std::string deferralScope(std::string_view model, std::string_view accountScope, std::int64_t analysisVersion);

    nlohmann::json toJson() const;
    // "reviewedRevisions" required; the other two maps optional.
    static BackgroundReviewCheckpoint fromJson(const JsonReader& reader);

private:
    // Whether either map holds a revision of the observation at all: one it
    // does not name is pending, and its revision need not be computed.
    bool namesObservation(const std::string& id) const;
    bool holdsReviewed(const Activity& observation, const std::optional<std::string>& digest) const;
};

} // namespace skeinwell

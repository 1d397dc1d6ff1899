#include "SkeinwellCore/Review/BackgroundReviewCheckpoint.hpp"

#include <algorithm>
#include <iterator>
#include <set>
#include <stdexcept>

#include "SkeinwellCore/Foundation/Digest.hpp"
#include "SkeinwellCore/Foundation/Json.hpp"
#include "SkeinwellCore/Foundation/Text.hpp"
#include "SkeinwellCore/Observation/ActivityHistory.hpp"

namespace skeinwell {

namespace {

bool holdsRevision(const BackgroundReviewCheckpoint::Revisions& revisions, const std::string& id, std::string_view value)
{
    const auto found = revisions.find(id);
    return found != revisions.end() && found->second == value;
}

// A map that loses nothing stays the one its copies share.
void keepOnly(BackgroundReviewCheckpoint::Revisions& revisions, const ObservationIDViews& ids)
{
    const auto kept = [&](const auto& item) { return ids.contains(item.first); };
    if (std::ranges::all_of(revisions, kept))
        return;
    BackgroundReviewCheckpoint::Revisions::Map map;
    std::ranges::copy_if(revisions, std::inserter(map, map.end()), kept);
    revisions = BackgroundReviewCheckpoint::Revisions(std::move(map));
}

BackgroundReviewCheckpoint::Revisions revisionsFrom(const JsonReader& reader)
{
    BackgroundReviewCheckpoint::Revisions::Map revisions;
    for (const auto& [id, value] : reader.json().items())
        revisions.emplace(id, JsonReader::stringValue(value, reader.path() + "." + id));
    return BackgroundReviewCheckpoint::Revisions(std::move(revisions));
}

} // namespace

BackgroundReviewCheckpoint::Revisions::Revisions(Map map)
    : m_map(map.empty() ? nullptr : std::make_shared<const Map>(std::move(map)))
{
}

const BackgroundReviewCheckpoint::Revisions::Map& BackgroundReviewCheckpoint::Revisions::map() const
{
    static const Map none;
    return m_map ? *m_map : none;
}

nlohmann::json BackgroundReviewCheckpoint::Revisions::toJson() const { return map(); }

std::optional<std::string> BackgroundReviewCheckpoint::revisionDigest(const Activity& observation)
{
    try {
        return sha256Hex(JsonWriter::canonical().write(observation.toJson()));
    } catch (const std::domain_error&) {
        return std::nullopt;
    }
}

std::string BackgroundReviewCheckpoint::deferralScope(
    std::string_view model, std::string_view accountScope, std::int64_t analysisVersion)
{
    return Sha256Hasher()
        .field(accountScope)
        .field(Text::trimmed(model))
        .field(Text::decimal(analysisVersion))
        .finalHex();
}

bool BackgroundReviewCheckpoint::isReviewed(const Activity& observation) const
{
    if (!namesObservation(observation.id))
        return false;
    return holdsReviewed(observation, revisionDigest(observation));
}

bool BackgroundReviewCheckpoint::isReviewed(const SharedActivity& entry) const
{
    return namesObservation(entry.id()) && holdsReviewed(*entry, revisionDigest(entry));
}

// The entry's stored bytes are the canonical JSON the revision digests.
std::optional<std::string> BackgroundReviewCheckpoint::revisionDigest(const SharedActivity& entry)
{
    try {
        return sha256Hex(entry.storedJson());
    } catch (const std::domain_error&) {
        return std::nullopt;
    }
}

bool BackgroundReviewCheckpoint::namesObservation(const std::string& id) const
{
    return reviewedRevisions.contains(id) || (reviewedSemanticRevisions && reviewedSemanticRevisions->contains(id));
}

bool BackgroundReviewCheckpoint::holdsReviewed(const Activity& observation, const std::optional<std::string>& digest) const
{
    // An observation that cannot be encoded has no revision and stays pending.
    if (!digest)
        return false;
    if (holdsRevision(reviewedRevisions, observation.id, *digest))
        return true;
    return reviewedSemanticRevisions
        && holdsRevision(*reviewedSemanticRevisions, observation.id, observation.evidenceFingerprint(true));
}

void BackgroundReviewCheckpoint::markReviewed(std::span<const Activity> observations)
{
    Revisions::Map reviewed = reviewedRevisions.map();
    Revisions::Map semantic = reviewedSemanticRevisions ? reviewedSemanticRevisions->map() : Revisions::Map();
    for (const Activity& observation : observations) {
        if (std::optional<std::string> digest = revisionDigest(observation))
            reviewed[observation.id] = std::move(*digest);
        semantic[observation.id] = observation.evidenceFingerprint(true);
    }
    reviewedRevisions = Revisions(std::move(reviewed));
    reviewedSemanticRevisions = Revisions(std::move(semantic));
}

bool BackgroundReviewCheckpoint::isDeferred(
    const Activity& observation, std::string_view model, std::string_view accountScope, std::int64_t analysisVersion) const
{
    if (!deferredRevisions)
        return false;
    const auto scope = deferredRevisions->find(deferralScope(model, accountScope, analysisVersion));
    return scope != deferredRevisions->end()
        && holdsRevision(scope->second, observation.id, observation.evidenceFingerprint(true));
}

void BackgroundReviewCheckpoint::markDeferred(std::span<const Activity> observations, std::string_view model,
    std::string_view accountScope, std::int64_t analysisVersion)
{
    if (observations.empty())
        return;
    if (!deferredRevisions)
        deferredRevisions.emplace();
    Revisions& scope = (*deferredRevisions)[deferralScope(model, accountScope, analysisVersion)];
    Revisions::Map deferred = scope.map();
    for (const Activity& observation : observations)
        deferred[observation.id] = observation.evidenceFingerprint(true);
    scope = Revisions(std::move(deferred));
}

void BackgroundReviewCheckpoint::prune(const ObservationIDViews& ids)
{
    keepOnly(reviewedRevisions, ids);
    if (reviewedSemanticRevisions)
        keepOnly(*reviewedSemanticRevisions, ids);
    if (!deferredRevisions)
        return;
    for (auto& [scope, revisions] : *deferredRevisions)
        keepOnly(revisions, ids);
    std::erase_if(*deferredRevisions, [](const auto& scope) { return scope.second.empty(); });
    if (deferredRevisions->empty())
        deferredRevisions.reset();
}

bool BackgroundReviewCheckpoint::mentions(const std::string& id) const
{
    if (reviewedRevisions.contains(id) || (reviewedSemanticRevisions && reviewedSemanticRevisions->contains(id)))
        return true;
    return deferredRevisions
        && std::ranges::any_of(*deferredRevisions, [&](const auto& scope) { return scope.second.contains(id); });
}

std::vector<Activity> BackgroundReviewCheckpoint::pendingEntries(std::span<const Activity> observations) const
{
    std::vector<Activity> sorted(observations.begin(), observations.end());
    std::ranges::sort(sorted, PendingActivityHistory::comesBefore);
    std::vector<bool> included(sorted.size(), false);
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        if (isReviewed(sorted[i]))
            continue;
        included[i] = true;
        // A negative gap (overlapping visits) counts as close.
        if (i > 0 && sorted[i].timestamp - sorted[i - 1].lastSeen <= neighbourGap)
            included[i - 1] = true;
        if (i + 1 < sorted.size() && sorted[i + 1].timestamp - sorted[i].lastSeen <= neighbourGap)
            included[i + 1] = true;
    }
    std::vector<Activity> pending;
    for (std::size_t i = 0; i < sorted.size(); ++i)
        if (included[i])
            pending.push_back(std::move(sorted[i]));
    return pending;
}

nlohmann::json BackgroundReviewCheckpoint::toJson() const
{
    nlohmann::json json = {{"reviewedRevisions", reviewedRevisions.toJson()}};
    setIfPresent(json, "reviewedSemanticRevisions", reviewedSemanticRevisions);
    if (deferredRevisions) {
        nlohmann::json& scopes = json["deferredRevisions"] = nlohmann::json::object();
        for (const auto& [scope, revisions] : *deferredRevisions)
            scopes[scope] = revisions.toJson();
    }
    return json;
}

BackgroundReviewCheckpoint BackgroundReviewCheckpoint::fromJson(const JsonReader& reader)
{
    BackgroundReviewCheckpoint checkpoint;
    checkpoint.reviewedRevisions = revisionsFrom(reader.object("reviewedRevisions"));
    checkpoint.reviewedSemanticRevisions = reader.optionalObject("reviewedSemanticRevisions", revisionsFrom);
    checkpoint.deferredRevisions = reader.optionalObject("deferredRevisions", [](const JsonReader& scopes) {
        std::map<std::string, Revisions> deferred;
        for (const auto& [scope, value] : scopes.json().items())
            deferred.emplace(scope, revisionsFrom(JsonReader(value, scopes.path() + "." + scope)));
        return deferred;
    });
    return checkpoint;
}

} // namespace skeinwell

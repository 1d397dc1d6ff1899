#include "SkeinwellCore/Review/BackgroundReviewBatch.hpp"

#include <algorithm>
#include <unordered_set>

#include "SkeinwellCore/Foundation/Errors.hpp"
#include "SkeinwellCore/Foundation/Json.hpp"
#include "SkeinwellCore/Observation/ActivityHistory.hpp"
#include "SkeinwellCore/Observation/EvidencePolicy.hpp"
#include "SkeinwellCore/Observation/ObservationCompression.hpp"
#include "SkeinwellCore/Observation/ObservationControl.hpp"
#include "SkeinwellCore/Privacy/Privacy.hpp"

namespace skeinwell {

namespace {

[[noreturn]] void failBatchRead() { throw AnalysisError(std::string(BackgroundReviewBatch::readMessage)); }
[[noreturn]] void failBatchWindow() { throw AnalysisError(std::string(BackgroundReviewBatch::windowMessage)); }

template <class Items, class Key>
bool holdsRepeatedKey(const Items& items, Key&& key)
{
    std::unordered_set<std::string_view> seen;
    for (const auto& item : items)
        if (!seen.insert(key(item)).second)
            return true;
    return false;
}

void checkBatchRecord(const BackgroundReviewBatch& batch)
{
    if (batch.version != BackgroundReviewBatch::currentVersion || batch.model.empty() || batch.scopeIdentity.empty()
        || !batch.createdAt.isFinite() || batch.entries.size() < BackgroundReviewBatch::minimumEntries
        || batch.entries.size() > BackgroundReviewBatch::maximumEntries
        || (batch.windowVersion && *batch.windowVersion != BackgroundReviewBatch::currentWindowVersion)
        || holdsRepeatedKey(batch.entries, [](const Activity& entry) -> std::string_view { return entry.id; }))
        failBatchRead();
    if (std::ranges::any_of(batch.entries,
            [](const Activity& entry) { return EvidencePolicy::role(entry) == EvidencePolicy::excluded; })
        || batch.taskContext.size() > BackgroundReviewBatch::maximumTaskContextBytes
        || batch.images.size() > BackgroundReviewBatch::maximumImages
        || !std::ranges::all_of(batch.images, &AnalysisImage::isAutomatic))
        failBatchRead();
}

void checkWindow(const BackgroundReviewBatch& batch)
{
    const std::vector<std::string> newIDs = batch.newObservationIDs.value_or(std::vector<std::string>());
    if (newIDs.empty() || newIDs.size() > BackgroundReviewBatch::maximumNewObservations
        || holdsRepeatedKey(newIDs, [](const std::string& id) -> std::string_view { return id; }))
        failBatchWindow();
    std::unordered_set<std::string_view> entryIDs;
    for (const Activity& entry : batch.entries)
        entryIDs.insert(entry.id);
    if (!std::ranges::all_of(newIDs, [&](const std::string& id) { return entryIDs.contains(id); }))
        failBatchWindow();
    // Every new id names an entry and entries are distinct, so the rest are
    // context.
    if (batch.entries.size() > BackgroundReviewBatch::maximumNewObservations
                + BackgroundReviewBatch::maximumContextEntries
        || batch.entries.size() - newIDs.size() > BackgroundReviewBatch::maximumContextEntries)
        failBatchWindow();
    if (ObservationCompression::text(batch.entries).size() > BackgroundReviewBatch::maximumCompressedBytes)
        failBatchWindow();
}

} // namespace

BackgroundReviewBatch::BackgroundReviewBatch(std::string model, std::string scopeIdentity, Date createdAt,
    std::vector<Activity> entries, std::vector<AnalysisImage> images, std::string taskContext)
    : model(std::move(model)), scopeIdentity(std::move(scopeIdentity)), createdAt(createdAt),
      entries(std::move(entries)), images(std::move(images)), taskContext(std::move(taskContext))
{
}

void BackgroundReviewBatch::validate() const
{
    checkBatchRecord(*this);
    PendingActivityHistory::validate(entries);
    AnalysisImage::validate(images, entries);
    if (windowVersion == currentWindowVersion)
        checkWindow(*this);
}

bool BackgroundReviewBatch::isPermitted(std::string_view model, std::string_view scopeIdentity,
    const ObservationIDViews& permittedIDs, std::string_view exclusions, bool includeImages) const
{
    if (model != this->model || scopeIdentity != this->scopeIdentity || (!includeImages && !images.empty()))
        return false;
    const std::optional<Privacy::ExclusionMatcher> userTerms
        = exclusions.empty() ? std::nullopt : std::optional(Privacy::ExclusionMatcher(exclusions));
    const Privacy::ExclusionMatcher& matcher = userTerms ? *userTerms : Privacy::defaultExclusions();
    return std::ranges::all_of(entries, [&](const Activity& entry) {
        return permittedIDs.contains(entry.id) && !matcher.excludes(entry.app, entry.bundleID, ObservationContext::exclusionSubject(entry));
    });
}

nlohmann::json BackgroundReviewBatch::toJson() const
{
    nlohmann::json json = {
        {"version", version},
        {"model", model},
        {"scopeIdentity", scopeIdentity},
        {"createdAt", createdAt.seconds},
        {"entries", toJsonArray(entries)},
        {"images", toJsonArray(images)},
        {"taskContext", taskContext},
    };
    setIfPresent(json, "windowVersion", windowVersion);
    setIfPresent(json, "newObservationIDs", newObservationIDs);
    return json;
}

BackgroundReviewBatch BackgroundReviewBatch::fromJson(const JsonReader& reader)
{
    BackgroundReviewBatch batch;
    batch.version = reader.integer("version");
    batch.windowVersion = reader.optionalInteger("windowVersion");
    batch.newObservationIDs = reader.optionalStrings("newObservationIDs");
    batch.model = reader.string("model");
    batch.scopeIdentity = reader.string("scopeIdentity");
    batch.createdAt = reader.date("createdAt");
    batch.entries = reader.objects("entries", [](const JsonReader& entry) { return Activity::fromJson(entry); });
    batch.images = reader.objects("images", [](const JsonReader& image) { return AnalysisImage::fromJson(image); });
    batch.taskContext = reader.string("taskContext");
    return batch;
}

} // namespace skeinwell

#include "SkeinwellCore/Analysis/EvidenceLedger.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <utility>

#include "SkeinwellCore/Analysis/AnalysisRequest.hpp"
#include "SkeinwellCore/Foundation/Json.hpp"
#include "SkeinwellCore/Observation/Activity.hpp"
#include "SkeinwellCore/Observation/EvidencePolicy.hpp"
#include "SkeinwellCore/Observation/ObservationCompression.hpp"

namespace skeinwell {

namespace {

using PlanStamp = EvidenceLedger::Stamp;
using PlanPart = EvidenceLedger::Part;

// A stored part as it would be reused, with the observations whose
// evidence it would supply.
struct ReuseCandidate {
    PlanPart part;
    std::set<std::string> covered;
};

// The observations a plan may take evidence for, with their stamps worked
// out at most once per plan and only for the ids some part names (each
// costs a pass of the screen text through redaction).
class PlanObservations {
public:
    explicit PlanObservations(std::span<const Activity> entries)
    {
        for (const Activity& entry : entries) {
            if (EvidencePolicy::role(entry) == EvidencePolicy::excluded)
                continue;
            m_eligible.push_back(&entry);
            m_first.try_emplace(entry.id, &entry);
        }
    }

    const std::vector<const Activity*>& eligible() const { return m_eligible; }

    const std::string* exactDigest(const std::string& id)
    {
        const auto entry = m_first.find(id);
        if (entry == m_first.end())
            return nullptr;
        std::optional<std::string>& memo = m_exact[id];
        if (!memo)
            memo = EvidenceLedger::stamp(*entry->second).digest;
        return &*memo;
    }

    const std::string* semanticDigest(const std::string& id, bool includeVisual)
    {
        const auto entry = m_first.find(id);
        if (entry == m_first.end())
            return nullptr;
        std::optional<std::string>& memo = m_semantic[id][includeVisual ? 1 : 0];
        if (!memo)
            memo = entry->second->evidenceFingerprint(includeVisual);
        return &*memo;
    }

private:
    std::vector<const Activity*> m_eligible;
    std::map<std::string, const Activity*> m_first;
    std::map<std::string, std::optional<std::string>> m_exact;
    std::map<std::string, std::array<std::optional<std::string>, 2>> m_semantic;
};

bool hasStampFor(std::span<const PlanStamp> stamps, const std::string& id)
{
    return std::any_of(stamps.begin(), stamps.end(), [&](const PlanStamp& stamp) { return stamp.id == id; });
}

std::vector<PlanStamp> stampsWithin(std::span<const PlanStamp> stamps, const std::set<std::string>& ids)
{
    std::vector<PlanStamp> kept;
    for (const PlanStamp& stamp : stamps)
        if (ids.contains(stamp.id))
            kept.push_back(stamp);
    return kept;
}

std::set<std::string> screenIDsOf(const PlanPart& part)
{
    std::set<std::string> ids;
    for (const PlanStamp& screen : part.screens)
        ids.insert(screen.id);
    return ids;
}

// Whether a decoded part is one the plan may consider at all.
bool isConsistentCandidate(const PlanPart& part, const std::string& policy, Date now)
{
    if (!(part.created > now - EvidenceLedger::lifetime) || part.policy != policy || part.screens.empty())
        return false;
    const std::set<std::string> screenIDs = screenIDsOf(part);
    if (screenIDs.size() != part.screens.size() || !EvidenceLedger::validFacts(part.facts, screenIDs))
        return false;
    if (!std::all_of(part.attachments.begin(), part.attachments.end(),
            [&](const PlanStamp& stamp) { return screenIDs.contains(stamp.id); }))
        return false;
    if (part.automaticAttachments && *part.automaticAttachments != part.attachments)
        return false;
    if (part.semanticScreens) {
        std::set<std::string> semanticIDs;
        for (const PlanStamp& stamp : *part.semanticScreens)
            semanticIDs.insert(stamp.id);
        if (semanticIDs != screenIDs || part.semanticScreens->size() != part.screens.size()
            || part.semanticIncludesVisual != std::optional<bool>(!part.attachments.empty()))
            return false;
    }
    return true;
}

// The screens still showing what the part's facts came from, in the part's
// order.
std::vector<PlanStamp> matchedScreens(const PlanPart& part, bool treatedSemantically, PlanObservations& observations)
{
    std::map<std::string, std::string> stored;
    if (treatedSemantically && part.semanticScreens)
        for (const PlanStamp& stamp : *part.semanticScreens)
            stored.try_emplace(stamp.id, stamp.digest);

    std::vector<PlanStamp> matched;
    for (const PlanStamp& screen : part.screens) {
        bool matches = false;
        if (treatedSemantically && part.semanticScreens) {
            const std::string* current
                = observations.semanticDigest(screen.id, hasStampFor(part.attachments, screen.id));
            const auto storedDigest = stored.find(screen.id);
            matches = current != nullptr && storedDigest != stored.end() && *current == storedDigest->second;
        } else {
            const std::string* current = observations.exactDigest(screen.id);
            matches = current != nullptr && *current == screen.digest;
        }
        if (matches)
            matched.push_back(screen);
    }
    return matched;
}

// The part cut down to its matched screens, keeping only the fragments
// still grounded in them.
std::optional<ReuseCandidate> narrowedCandidate(
    const PlanPart& part, const std::vector<PlanStamp>& matched, const PlanObservations& observations)
{
    if (matched.empty())
        return std::nullopt;
    std::set<std::string> matchedIDs;
    for (const PlanStamp& screen : matched)
        matchedIDs.insert(screen.id);
    std::vector<Activity> matchedEntries;
    for (const Activity* entry : observations.eligible())
        if (matchedIDs.contains(entry->id))
            matchedEntries.push_back(*entry);

    std::vector<ToolRole> kept;
    std::set<std::string> dropped;
    const auto allMatched = [&](const std::vector<std::string>& ids) {
        return std::all_of(ids.begin(), ids.end(), [&](const std::string& id) { return matchedIDs.contains(id); });
    };
    for (const ToolRole& fragment : part.facts.observations) {
        std::optional<ToolRole> grounded;
        if (allMatched(fragment.evidenceIDs) && allMatched(fragment.changeEvidenceIDs))
            grounded = fragment.grounded(matchedEntries);
        if (grounded) {
            kept.push_back(std::move(*grounded));
            continue;
        }
        for (const std::vector<std::string>* ids : {&fragment.evidenceIDs, &fragment.changeEvidenceIDs})
            for (const std::string& id : *ids)
                if (matchedIDs.contains(id))
                    dropped.insert(id);
    }

    ReuseCandidate candidate{part, {}};
    PlanPart& narrowed = candidate.part;
    if (matched.size() < part.screens.size())
        narrowed.id = EvidenceLedger::hash(part.id + "\nselected-screens\n" + EvidenceLedger::stampListJson(matched));
    narrowed.screens = matched;
    narrowed.attachments = stampsWithin(part.attachments, matchedIDs);
    if (part.automaticAttachments)
        narrowed.automaticAttachments = stampsWithin(*part.automaticAttachments, matchedIDs);
    if (part.semanticScreens)
        narrowed.semanticScreens = stampsWithin(*part.semanticScreens, matchedIDs);
    narrowed.facts = {std::string(EvidenceLedger::narrowedSummary), std::move(kept), std::nullopt};
    for (const std::string& id : matchedIDs)
        if (!dropped.contains(id))
            candidate.covered.insert(id);
    return candidate;
}

// A fragment's content regardless of its id and the order of its lists.
std::string fragmentContentDigest(const ToolRole& fragment)
{
    ToolRole normalised = fragment;
    normalised.id.clear();
    std::sort(normalised.visibleFields.begin(), normalised.visibleFields.end());
    std::sort(normalised.evidenceIDs.begin(), normalised.evidenceIDs.end());
    std::sort(normalised.changeEvidenceIDs.begin(), normalised.changeEvidenceIDs.end());
    return EvidenceLedger::hash(JsonWriter::canonical().write(normalised.toJson()));
}

bool coversNothingNew(const std::set<std::string>& ids, const std::set<std::string>& covered)
{
    return std::all_of(ids.begin(), ids.end(), [&](const std::string& id) { return covered.contains(id); });
}

} // namespace

EvidenceLedger::ExtractionPlan EvidenceLedger::extractionPlan(std::span<const Activity> entries,
    std::span<const AnalysisImage> images, std::string_view model, ReuseMode reuseMode, Date now) const
{
    const bool semantic = reuseMode == ReuseMode::automaticAdditive
        && std::all_of(images.begin(), images.end(), [](const AnalysisImage& image) { return image.isAutomatic(); });
    if (semantic)
        AnalysisImage::validate(images, entries);

    PlanObservations observations(entries);
    const std::string currentPolicy = policy(model);
    const std::vector<Stamp> currentAttachments = attachments(images);

    // A missing folder lists as empty: no candidates, everything pending.
    std::vector<ReuseCandidate> candidates;
    for (const DirectoryEntry& entry : m_folder.jsonEntries()) {
        StoredPart stored = readStored(entry.name);
        if (!stored.part || !isConsistentCandidate(*stored.part, currentPolicy, now))
            continue;
        Part& part = *stored.part;
        const bool treatedSemantically = semantic && (part.automaticAttachments || part.attachments.empty());
        const std::vector<Stamp> matched = matchedScreens(part, treatedSemantically, observations);
        if (treatedSemantically) {
            if (std::optional<ReuseCandidate> narrowed = narrowedCandidate(part, matched, observations))
                candidates.push_back(std::move(*narrowed));
            continue;
        }
        const std::set<std::string> screenIDs = screenIDsOf(part);
        if (matched.size() != part.screens.size() || part.attachments != stampsWithin(currentAttachments, screenIDs))
            continue;
        if (semantic)
            part.automaticAttachments = part.attachments;
        candidates.push_back({std::move(part), screenIDs});
    }

    std::stable_sort(candidates.begin(), candidates.end(), [&](const ReuseCandidate& a, const ReuseCandidate& b) {
        if (a.part.screens.size() != b.part.screens.size())
            return a.part.screens.size() > b.part.screens.size();
        if (semantic && a.part.created != b.part.created)
            return a.part.created < b.part.created;
        return a.part.id < b.part.id;
    });

    ExtractionPlan plan;
    std::set<Stamp> attached;
    std::set<std::string> fragmentDigests;
    for (ReuseCandidate& candidate : candidates) {
        if (!semantic) {
            if (coversNothingNew(candidate.covered, plan.coveredObservationIDs))
                continue;
            plan.coveredObservationIDs.insert(candidate.covered.begin(), candidate.covered.end());
            plan.parts.push_back(std::move(candidate.part));
            continue;
        }
        std::vector<ToolRole> fresh;
        for (const ToolRole& fragment : candidate.part.facts.observations)
            if (fragmentDigests.insert(fragmentContentDigest(fragment)).second)
                fresh.push_back(fragment);
        const std::vector<Stamp> automatic = candidate.part.automaticAttachments.value_or(std::vector<Stamp>{});
        const bool attachesNothingNew = std::all_of(
            automatic.begin(), automatic.end(), [&](const Stamp& stamp) { return attached.contains(stamp); });
        if (coversNothingNew(candidate.covered, plan.coveredObservationIDs) && attachesNothingNew && fresh.empty())
            continue;
        candidate.part.facts.observations = std::move(fresh);
        attached.insert(automatic.begin(), automatic.end());
        plan.coveredObservationIDs.insert(candidate.covered.begin(), candidate.covered.end());
        plan.parts.push_back(std::move(candidate.part));
    }

    if (!semantic) {
        plan.pendingImages.assign(images.begin(), images.end());
        return plan;
    }
    std::set<std::string> uncovered;
    for (const AnalysisImage& image : images) {
        const Stamp own = attachments(std::span<const AnalysisImage>(&image, 1)).front();
        if (attached.contains(own) && plan.coveredObservationIDs.contains(image.observationID))
            continue;
        plan.pendingImages.push_back(image);
        uncovered.insert(image.observationID);
    }
    for (const std::string& id : uncovered)
        plan.coveredObservationIDs.erase(id);
    return plan;
}

std::vector<EvidenceLedger::Part> EvidenceLedger::reusable(std::span<const Activity> entries,
    std::span<const AnalysisImage> images, std::string_view model, ReuseMode reuseMode, Date now) const
{
    return extractionPlan(entries, images, model, reuseMode, now).parts;
}

std::vector<AnalysisInput> EvidenceLedger::pendingBatches(std::span<const Activity> entries,
    const std::set<std::string>& covered, std::string_view model, ReuseMode reuseMode)
{
    std::vector<Activity> sorted(entries.begin(), entries.end());
    std::stable_sort(sorted.begin(), sorted.end(), AnalysisInput::isEarlier);
    const bool sol = model == AnalysisAPI::solModel;
    const auto isCovered = [&](const Activity& entry) { return covered.contains(entry.id); };

    // One automatic extraction over the whole short review, covered
    // observations included, when the larger model can take it at once.
    constexpr std::size_t singleBatchLimit = 68;
    constexpr std::size_t singleBatchBytes = 48'000;
    if (reuseMode == ReuseMode::automaticAdditive && sol && !sorted.empty() && sorted.size() <= singleBatchLimit
        && std::none_of(sorted.begin(), sorted.end(),
            [](const Activity& entry) { return EvidencePolicy::role(entry) == EvidencePolicy::excluded; })
        && !std::all_of(sorted.begin(), sorted.end(), isCovered)
        && ObservationCompression::text(sorted).size() <= singleBatchBytes) {
        std::vector<AnalysisInput> single;
        single.emplace_back(std::move(sorted));
        return AnalysisAPI::fitExtractionBatches(std::move(single), model);
    }

    // Every run of uncovered observations with one neighbour on each side,
    // so the model sees what came just before and after.
    const std::int64_t budget = sol ? 96'000 : 24'000;
    std::vector<AnalysisInput> batches;
    std::size_t index = 0;
    while (index < sorted.size()) {
        if (isCovered(sorted[index])) {
            ++index;
            continue;
        }
        std::size_t end = index;
        while (end < sorted.size() && !isCovered(sorted[end]))
            ++end;
        const std::size_t first = index > 0 ? index - 1 : 0;
        const std::size_t last = std::min(end + 1, sorted.size());
        AnalysisPlan plan(std::vector<Activity>(sorted.begin() + static_cast<std::ptrdiff_t>(first),
                              sorted.begin() + static_cast<std::ptrdiff_t>(last)),
            budget, "");
        for (AnalysisInput& batch : plan.batches)
            batches.push_back(std::move(batch));
        index = end;
    }
    return AnalysisAPI::fitExtractionBatches(std::move(batches), model);
}

} // namespace skeinwell

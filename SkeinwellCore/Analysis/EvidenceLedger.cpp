#include "SkeinwellCore/Analysis/EvidenceLedger.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include <nlohmann/json.hpp>

#include "SkeinwellCore/Analysis/AnalysisVersion.hpp"
#include "SkeinwellCore/Foundation/Digest.hpp"
#include "SkeinwellCore/Foundation/Errors.hpp"
#include "SkeinwellCore/Foundation/Json.hpp"
#include "SkeinwellCore/Foundation/Text.hpp"
#include "SkeinwellCore/Observation/Activity.hpp"
#include "SkeinwellCore/Observation/ObservationCompression.hpp"
#include "SkeinwellCore/Screenshots/AnalysisImage.hpp"

namespace skeinwell {

namespace fs = std::filesystem;

namespace {

// Part files keep their key order forever: reuse planning hashes stamp
// lists written this way.
JsonWriter ledgerPartWriter() { return JsonWriter({.keyOrder = JsonWriter::KeyOrder::declaration}); }

nlohmann::ordered_json ledgerStampsJson(std::span<const EvidenceLedger::Stamp> stamps)
{
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    for (const EvidenceLedger::Stamp& stamp : stamps)
        array.push_back({{"id", stamp.id}, {"digest", stamp.digest}});
    return array;
}

// The part identifier's form of a stamp list: sorted keys, so "digest"
// comes before "id".
std::string ledgerCanonicalStamps(std::span<const EvidenceLedger::Stamp> stamps)
{
    nlohmann::json array = nlohmann::json::array();
    for (const EvidenceLedger::Stamp& stamp : stamps)
        array.push_back({{"id", stamp.id}, {"digest", stamp.digest}});
    return JsonWriter::canonical().write(array);
}

EvidenceLedger::Stamp readLedgerStamp(const JsonReader& reader)
{
    return {reader.string("id"), reader.string("digest")};
}

std::string ledgerStampLines(std::span<const EvidenceLedger::Stamp> stamps)
{
    std::string lines;
    for (const EvidenceLedger::Stamp& stamp : stamps) {
        if (!lines.empty())
            lines += '\n';
        lines += stamp.id;
        lines += ':';
        lines += stamp.digest;
    }
    return lines;
}

std::string ledgerOptionalValue(bool present, std::string_view value)
{
    return present ? "value:" + std::string(value) : std::string("absent");
}

std::string screenshotStampDigest(const AnalysisImage& image)
{
    Sha256Hasher hasher;
    hasher.field("image-scope-v2").field(image.id).field(image.observationID);
    hasher.field(ledgerOptionalValue(
        image.origin.has_value(), image.origin == AnalysisImage::Origin::automatic ? "automatic" : "manual"));
    hasher.field(ledgerOptionalValue(image.capturedAt.has_value(),
        image.capturedAt ? Text::unsignedDecimal(std::bit_cast<std::uint64_t>(image.capturedAt->seconds)) : ""));
    hasher.field(ledgerOptionalValue(image.visualFingerprint.has_value(), image.visualFingerprint.value_or("")));
    hasher.field(
        ledgerOptionalValue(image.isSanitized.has_value(), image.isSanitized.value_or(false) ? "true" : "false"));
    hasher.field(ledgerOptionalValue(
        image.sanitizationVersion.has_value(), Text::decimal(image.sanitizationVersion.value_or(0))));
    hasher.raw("bytes:" + Text::unsignedDecimal(image.data.size()) + ":");
    hasher.raw(std::span<const std::uint8_t>(image.data));
    return hasher.finalHex();
}

// One lock per ledger folder for the whole process: a prune removes every
// entry it cannot decode, which includes the temporary file of a save in
// progress, so the two must never overlap. Reading for reuse takes no lock.
std::mutex& ledgerFolderLock(const fs::path& directory)
{
    static std::mutex tableLock;
    static std::map<std::string, std::unique_ptr<std::mutex>> locks;
    const std::string key = fs::absolute(directory).lexically_normal().string();
    const std::lock_guard guard(tableLock);
    std::unique_ptr<std::mutex>& lock = locks[key];
    if (!lock)
        lock = std::make_unique<std::mutex>();
    return *lock;
}

} // namespace

// ---- Part file ----------------------------------------------------------------

std::string EvidenceLedger::Part::encoded() const
{
    nlohmann::ordered_json json;
    json["id"] = id;
    json["policy"] = policy;
    json["screens"] = ledgerStampsJson(screens);
    json["attachments"] = ledgerStampsJson(attachments);
    if (automaticAttachments)
        json["automaticAttachments"] = ledgerStampsJson(*automaticAttachments);
    if (semanticScreens)
        json["semanticScreens"] = ledgerStampsJson(*semanticScreens);
    if (semanticIncludesVisual)
        json["semanticIncludesVisual"] = *semanticIncludesVisual;
    json["facts"] = nlohmann::ordered_json(facts.toJson());
    json["created"] = created.seconds;
    return ledgerPartWriter().write(json);
}

EvidenceLedger::Part EvidenceLedger::Part::fromJson(const JsonReader& reader)
{
    return {
        .id = reader.string("id"),
        .policy = reader.string("policy"),
        .screens = reader.objects("screens", readLedgerStamp),
        .attachments = reader.objects("attachments", readLedgerStamp),
        .automaticAttachments = reader.optionalObjects("automaticAttachments", readLedgerStamp),
        .semanticScreens = reader.optionalObjects("semanticScreens", readLedgerStamp),
        .semanticIncludesVisual = reader.optionalBoolean("semanticIncludesVisual"),
        .facts = ToolEvidenceReport::fromJson(reader.object("facts")),
        .created = reader.date("created"),
    };
}

std::string EvidenceLedger::stampListJson(std::span<const Stamp> stamps)
{
    return ledgerPartWriter().write(ledgerStampsJson(stamps));
}

// ---- Stamps and digests ---------------------------------------------------------

EvidenceLedger::EvidenceLedger(fs::path directory, FileCalls* calls) : m_folder(std::move(directory), calls) {}

std::string EvidenceLedger::hash(std::string_view text) { return sha256Hex(text); }

EvidenceLedger::Stamp EvidenceLedger::stamp(const Activity& entry)
{
    std::string text = ObservationCompression::text(std::span<const Activity>(&entry, 1));
    if (entry.fullTextDigest)
        text += "\nfull-text-revision:" + *entry.fullTextDigest;
    if (entry.visualDigest)
        text += "\nvisual-revision:" + *entry.visualDigest;
    return {entry.id, hash(text)};
}

EvidenceLedger::Stamp EvidenceLedger::textStamp(const Activity& entry)
{
    return {entry.id, entry.evidenceFingerprint(false)};
}

EvidenceLedger::Stamp EvidenceLedger::reviewStamp(const Activity& entry)
{
    return {entry.id, entry.evidenceFingerprint(true)};
}

std::vector<EvidenceLedger::Stamp> EvidenceLedger::attachments(std::span<const AnalysisImage> images)
{
    std::vector<Stamp> stamps;
    stamps.reserve(images.size());
    for (const AnalysisImage& image : images)
        stamps.push_back({image.observationID, screenshotStampDigest(image)});
    std::stable_sort(stamps.begin(), stamps.end());
    return stamps;
}

std::string EvidenceLedger::policy(std::string_view model)
{
    std::string text = "evidence-ledger-v1\n";
    text += model;
    text += '\n';
    text += ToolEvidenceReport::instructions();
    text += '\n';
    text += ObservationCompression::instructions;
    text += '\n';
    text += AnalysisImage::instructions;
    return hash(text);
}

std::string EvidenceLedger::reviewScope(std::span<const Activity> entries, std::string_view model,
    std::span<const AnalysisImage> images, ReuseMode reuseMode)
{
    std::vector<Stamp> stamps;
    stamps.reserve(entries.size());
    for (const Activity& entry : entries)
        stamps.push_back(reuseMode == ReuseMode::automaticAdditive ? reviewStamp(entry) : stamp(entry));
    std::stable_sort(stamps.begin(), stamps.end(), [](const Stamp& a, const Stamp& b) { return a.id < b.id; });

    std::string text = policy(model);
    text += "\nreview-" + Text::decimal(AnalysisAPI::analysisVersion) + "\n";
    text += ledgerStampLines(stamps);
    if (!images.empty())
        text += "\nattachments\n" + ledgerStampLines(attachments(images));
    return hash(text);
}

bool EvidenceLedger::validFacts(const ToolEvidenceReport& facts, const std::set<std::string>& screenIDs)
{
    if (facts.observations.empty())
        return !Text::trimmed(facts.summary).empty();
    const auto inBatch = [&](const std::string& id) { return screenIDs.contains(id); };
    return std::all_of(facts.observations.begin(), facts.observations.end(), [&](const ToolRole& fragment) {
        const auto citedAsEvidence = [&](const std::string& id) {
            return std::find(fragment.evidenceIDs.begin(), fragment.evidenceIDs.end(), id)
                != fragment.evidenceIDs.end();
        };
        return !Text::trimmed(fragment.tool).empty() && !Text::trimmed(fragment.observation).empty()
            && !fragment.evidenceIDs.empty()
            && std::all_of(fragment.evidenceIDs.begin(), fragment.evidenceIDs.end(), inBatch)
            && std::all_of(fragment.changeEvidenceIDs.begin(), fragment.changeEvidenceIDs.end(),
                [&](const std::string& id) { return inBatch(id) && citedAsEvidence(id); });
    });
}

// ---- Making and saving parts -----------------------------------------------------

EvidenceLedger::Part EvidenceLedger::part(std::span<const Activity> entries, std::span<const AnalysisImage> images,
    std::string_view model, ToolEvidenceReport facts, ReuseMode reuseMode, Date now)
{
    std::vector<Stamp> screens;
    screens.reserve(entries.size());
    std::set<std::string> screenIDs;
    for (const Activity& entry : entries) {
        screens.push_back(stamp(entry));
        screenIDs.insert(entry.id);
    }
    std::vector<Stamp> imageStamps = attachments(images);

    // The extraction prompt allows an empty answer when nothing is evident;
    // without a summary it would fail the check below, and since the reply
    // stays cached, every retry would fail the same way.
    if (facts.observations.empty() && Text::trimmed(facts.summary).empty())
        facts.summary = emptyReportSummary;
    if (!validFacts(facts, screenIDs))
        throw AnalysisError(std::string(factCheckMessage));

    const bool semantic = reuseMode == ReuseMode::automaticAdditive
        && std::all_of(images.begin(), images.end(), [](const AnalysisImage& image) { return image.isAutomatic(); });
    if (semantic)
        AnalysisImage::validate(images, entries);

    Part made;
    made.policy = policy(model);
    std::string identity
        = made.policy + "\n" + ledgerCanonicalStamps(screens) + "\n" + ledgerCanonicalStamps(imageStamps);
    if (semantic)
        identity += "\nautomatic-additive";
    made.id = hash(identity);
    if (semantic) {
        std::vector<Stamp> semanticScreens;
        semanticScreens.reserve(entries.size());
        for (const Activity& entry : entries) {
            const bool linked = std::any_of(images.begin(), images.end(),
                [&](const AnalysisImage& image) { return image.observationID == entry.id; });
            semanticScreens.push_back({entry.id, entry.evidenceFingerprint(linked)});
        }
        made.automaticAttachments = imageStamps;
        made.semanticScreens = std::move(semanticScreens);
        made.semanticIncludesVisual = !images.empty();
    }
    made.screens = std::move(screens);
    made.attachments = std::move(imageStamps);
    made.facts = std::move(facts);
    made.created = now;
    return made;
}

void EvidenceLedger::save(const Part& part) const
{
    const std::string bytes = part.encoded();
    const std::lock_guard guard(ledgerFolderLock(m_folder.directory()));
    m_folder.create();
    m_folder.write(part.id + ".json", bytes);
}

// ---- Maintenance -------------------------------------------------------------------

EvidenceLedger::StoredPart EvidenceLedger::readStored(const std::string& name) const
{
    const EntryFolder::Read read = m_folder.read(name);
    if (read.outcome == EntryFolder::Read::Outcome::vanished)
        return {true, std::nullopt};
    if (read.outcome == EntryFolder::Read::Outcome::unreadable)
        return {};
    try {
        const nlohmann::json json = JsonReader::parse(read.bytes);
        return {false, Part::fromJson(JsonReader(json))};
    } catch (const DecodingError&) {
        return {};
    }
}

void EvidenceLedger::prune(const ObservationIDViews& retaining, Date now) const
{
    const std::lock_guard guard(ledgerFolderLock(m_folder.directory()));
    for (const DirectoryEntry& entry : m_folder.list()) {
        const StoredPart read = readStored(entry.name);
        if (read.vanished)
            continue;
        const bool keep = read.part && read.part->created > now - lifetime
            && std::all_of(read.part->screens.begin(), read.part->screens.end(),
                [&](const Stamp& screen) { return retaining.contains(screen.id); });
        if (!keep)
            m_folder.remove(entry.name);
    }
}

void EvidenceLedger::clear() const
{
    const std::lock_guard guard(ledgerFolderLock(m_folder.directory()));
    m_folder.clear();
}

void EvidenceLedger::removeReferencing(
    const std::set<std::string>& observationIDs, const std::set<Stamp>& attachments) const
{
    if (observationIDs.empty() && attachments.empty())
        return;
    const std::lock_guard guard(ledgerFolderLock(m_folder.directory()));
    for (const DirectoryEntry& entry : m_folder.jsonEntries()) {
        const StoredPart read = readStored(entry.name);
        if (read.vanished)
            continue;
        const auto cites = [&](const Part& part) {
            return std::any_of(part.screens.begin(), part.screens.end(), [&](const Stamp& screen) {
                return observationIDs.contains(screen.id);
            }) || std::any_of(part.attachments.begin(), part.attachments.end(), [&](const Stamp& image) {
                return observationIDs.contains(image.id) || attachments.contains(image);
            });
        };
        if (!read.part || cites(*read.part))
            m_folder.remove(entry.name);
    }
}

} // namespace skeinwell

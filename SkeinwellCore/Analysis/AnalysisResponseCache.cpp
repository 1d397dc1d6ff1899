#include "SkeinwellCore/Analysis/AnalysisResponseCache.hpp"

#include <stdexcept>
#include <utility>

#include "SkeinwellCore/Foundation/Base64.hpp"
#include "SkeinwellCore/Foundation/Digest.hpp"

namespace skeinwell {

namespace fs = std::filesystem;

namespace {

const Clock& replyCacheSystemClock()
{
    static const SystemClock clock;
    return clock;
}

// Walks the whole document without recursion, so a deeply nested file
// cannot exhaust the stack.
bool replyMentionsAny(const nlohmann::json& document, const std::set<std::string>& ids)
{
    std::vector<const nlohmann::json*> pending{&document};
    while (!pending.empty()) {
        const nlohmann::json* value = pending.back();
        pending.pop_back();
        if (value->is_string()) {
            if (ids.contains(value->get_ref<const std::string&>()))
                return true;
        } else if (value->is_structured()) {
            for (const nlohmann::json& child : *value) // an object yields its values
                pending.push_back(&child);
        }
    }
    return false;
}

} // namespace

// ---- Codecs -----------------------------------------------------------------

nlohmann::json CachedAnswerCodec<WorkflowDesignAnswer>::encode(const WorkflowDesignAnswer& answer)
{
    nlohmann::json json = nlohmann::json::object();
    for (const auto& [slot, opportunity] : answer)
        json[slot] = opportunity ? opportunity->toJson() : nlohmann::json();
    return json;
}

WorkflowDesignAnswer CachedAnswerCodec<WorkflowDesignAnswer>::decode(const nlohmann::json& json, Date now)
{
    const JsonReader reader(json);
    WorkflowDesignAnswer answer;
    for (const auto& [slot, value] : json.items()) {
        if (value.is_null())
            answer.emplace(slot, std::nullopt);
        else
            answer.emplace(slot, Opportunity::fromJson(reader.object(slot), now));
    }
    return answer;
}

nlohmann::json CachedAnswerCodec<std::vector<std::uint8_t>>::encode(const std::vector<std::uint8_t>& bytes)
{
    return Base64::encode(bytes);
}

std::vector<std::uint8_t> CachedAnswerCodec<std::vector<std::uint8_t>>::decode(const nlohmann::json& json, Date)
{
    std::optional<std::vector<std::uint8_t>> bytes = Base64::decode(JsonReader::stringValue(json, {}));
    if (!bytes)
        throw DecodingError({}, "The stored reply is not Base64.");
    return std::move(*bytes);
}

// ---- The cache ----------------------------------------------------------------

AnalysisResponseCache::AnalysisResponseCache(fs::path directory, const Clock* clock, FileCalls* calls)
    : m_folder(std::move(directory), calls), m_clock(clock != nullptr ? clock : &replyCacheSystemClock())
{
}

std::string AnalysisResponseCache::key(std::string_view requestBody)
{
    const nlohmann::json body = JsonReader::parse(requestBody);
    try {
        return sha256Hex(JsonWriter::canonical().write(body));
    } catch (const std::domain_error&) {
        // A number too large for a double parses as infinity.
        throw DecodingError({}, "The request body holds a number that cannot be written again.");
    }
}

std::optional<nlohmann::json> AnalysisResponseCache::freshJson(const std::string& name) const
{
    try {
        const FileStatus status = m_folder.files().status(m_folder.path(name));
        if (status.kind != FileKind::regular || !(status.modified > m_clock->now() - lifetime))
            return std::nullopt;
    } catch (const FileError&) {
        return std::nullopt;
    }
    EntryFolder::Read read = m_folder.read(name);
    if (read.outcome != EntryFolder::Read::Outcome::read)
        return std::nullopt;
    try {
        return JsonReader::parse(read.bytes);
    } catch (const DecodingError&) {
        return std::nullopt;
    }
}

void AnalysisResponseCache::reject(std::string_view requestBody) const
{
    const std::string requestKey = key(requestBody);
    const std::string name = requestKey + ".json";
    const std::string setAside = requestKey + ".rejected.json";
    const LocalFiles files = m_folder.files();
    if (files.status(m_folder.path(name)).kind == FileKind::none)
        return;
    m_folder.remove(setAside);
    try {
        files.move(m_folder.path(name), m_folder.path(setAside), false);
    } catch (const FileError& error) {
        if (!LocalFiles::isMissing(error)) // removed meanwhile: nothing left to set aside
            throw;
    }
}

void AnalysisResponseCache::remove(std::string_view requestBody) const { m_folder.remove(key(requestBody) + ".json"); }

void AnalysisResponseCache::removeReferencing(const std::set<std::string>& observationIDs) const
{
    if (observationIDs.empty())
        return;
    for (const DirectoryEntry& entry : m_folder.jsonEntries()) {
        const EntryFolder::Read read = m_folder.read(entry.name);
        if (read.outcome == EntryFolder::Read::Outcome::vanished)
            continue;
        bool remove = read.outcome == EntryFolder::Read::Outcome::unreadable;
        if (!remove) {
            try {
                const nlohmann::json document = JsonReader::parse(read.bytes);
                remove = !document.is_structured() || replyMentionsAny(document, observationIDs);
            } catch (const DecodingError&) {
                remove = true;
            }
        }
        if (remove)
            m_folder.remove(entry.name);
    }
}

void AnalysisResponseCache::prune() const
{
    for (const DirectoryEntry& entry : m_folder.list()) {
        if (entry.modified < m_clock->now() - lifetime)
            m_folder.remove(entry.name);
    }
}

void AnalysisResponseCache::clear() const { m_folder.clear(); }

} // namespace skeinwell

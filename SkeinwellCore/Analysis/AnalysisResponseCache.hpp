#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "SkeinwellCore/Analysis/EntryFolder.hpp"
#include "SkeinwellCore/Concurrency/Clock.hpp"
#include "SkeinwellCore/Foundation/Errors.hpp"
#include "SkeinwellCore/Foundation/Json.hpp"
#include "SkeinwellCore/Review/Opportunity.hpp"

namespace skeinwell {

// The design stage's answer: one suggestion per slot name, or none for a
// slot the model left empty.
using WorkflowDesignAnswer = std::map<std::string, std::optional<Opportunity>>;

// How an answer type is written to and read from a cache file. Records with
// toJson() and fromJson(const JsonReader&) need nothing more; other answer
// types specialise it.
template <class Answer>
struct CachedAnswerCodec {
    static nlohmann::json encode(const Answer& answer) { return answer.toJson(); }
    static Answer decode(const nlohmann::json& json, Date) { return Answer::fromJson(JsonReader(json)); }
};

// An empty slot is written as null and read back as an empty slot, its name
// kept.
template <>
struct CachedAnswerCodec<WorkflowDesignAnswer> {
    static nlohmann::json encode(const WorkflowDesignAnswer& answer);
    // `now` stands in for the preparation time of a stored guide that lacks
    // one.
    static WorkflowDesignAnswer decode(const nlohmann::json& json, Date now);
};

// Raw reply bytes (guide research): one JSON string holding their Base64.
template <>
struct CachedAnswerCodec<std::vector<std::uint8_t>> {
    static nlohmann::json encode(const std::vector<std::uint8_t>& bytes);
    static std::vector<std::uint8_t> decode(const nlohmann::json& json, Date);
};

// Model answers kept on disk for a day, so a review or guide run again over
// the same input does not ask the model again. An entry is named after the
// request body alone; an answer that fails a check is set aside, no longer
// served but still available for checking again. The cache keeps nothing in
// memory and takes no lock: every entry is replaced atomically, and two
// values over one folder are the same cache.
//
// Every operation that takes a request body computes its key first and
// throws the JSON reader's DecodingError for a body that is not JSON, before
// any entry is touched (save() creates the folder before that).
class AnalysisResponseCache {
public:
    // How long an entry is served, from its last write.
    static constexpr double lifetime = 86'400;

    // Touches nothing on disk. `clock` decides what is fresh; `calls`
    // replaces the system calls (tests). Both must outlive the cache.
    explicit AnalysisResponseCache(
        std::filesystem::path directory, const Clock* clock = nullptr, FileCalls* calls = nullptr);

    const std::filesystem::path& directory() const { return m_folder.directory(); }

    // The key of a request: the lowercase hex SHA-256 of its body written
    // again with sorted keys and no white space, so bodies that differ only
    // in key order share it. The relay sends the same digest as the
    // request's id.
    static std::string key(std::string_view requestBody);

    // The fresh answer for the request, or nothing when the entry is
    // missing, stale, unreadable or does not decode as `Answer`. Never
    // removes a file.
    template <class Answer>
    std::optional<Answer> load(std::string_view requestBody) const
    {
        return decodeFresh<Answer>(key(requestBody) + ".json");
    }

    // Stores the answer, replacing an older one. Failures are thrown.
    template <class Answer>
    void save(const Answer& answer, std::string_view requestBody) const
    {
        m_folder.create();
        const std::string name = key(requestBody) + ".json";
        m_folder.write(name, JsonWriter().write(CachedAnswerCodec<Answer>::encode(answer)));
    }

    // The fresh answer, or else the fresh set-aside one.
    template <class Answer>
    std::optional<Answer> loadForRevalidation(std::string_view requestBody) const
    {
        const std::string requestKey = key(requestBody);
        if (std::optional<Answer> answer = decodeFresh<Answer>(requestKey + ".json"))
            return answer;
        return decodeFresh<Answer>(requestKey + ".rejected.json");
    }

    // Sets the request's answer aside as "<key>.rejected.json" (replacing an
    // older set-aside copy), keeping its date. Nothing stored: nothing done.
    void reject(std::string_view requestBody) const;
    // Deletes the request's answer; a set-aside copy stays.
    void remove(std::string_view requestBody) const;
    // Deletes every ".json" entry that holds one of the ids as a text value
    // anywhere (object keys are not examined), and every one that cannot be
    // read or is not a JSON object or array. No ids: nothing is listed.
    void removeReferencing(const std::set<std::string>& observationIDs) const;
    // Deletes every item of the folder, whatever its name, older than a day.
    // The first failure stops it.
    void prune() const;
    // Deletes the folder with everything in it.
    void clear() const;

private:
    // The entry's JSON when it is fresh, readable and parses.
    std::optional<nlohmann::json> freshJson(const std::string& name) const;

    template <class Answer>
    std::optional<Answer> decodeFresh(const std::string& name) const
    {
        const std::optional<nlohmann::json> json = freshJson(name);
        if (!json)
            return std::nullopt;
        try {
            return CachedAnswerCodec<Answer>::decode(*json, m_clock->now());
        } catch (const DecodingError&) {
            return std::nullopt;
        } catch (const nlohmann::json::exception&) {
            return std::nullopt;
        }
    }

    EntryFolder m_folder;
    const Clock* m_clock;
};

} // namespace skeinwell

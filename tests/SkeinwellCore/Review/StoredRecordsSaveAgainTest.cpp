#include <algorithm>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "SkeinwellCore/Analysis/EvidenceLedger.hpp"
#include "SkeinwellCore/BusinessKnowledge/BusinessMemory.hpp"
#include "SkeinwellCore/Foundation/Errors.hpp"
#include "SkeinwellCore/Foundation/Json.hpp"
#include "SkeinwellCore/Guides/ResearchedSetup.hpp"
#include "SkeinwellCore/Observation/Activity.hpp"
#include "SkeinwellCore/Requirements/WorkflowRequirements.hpp"
#include "SkeinwellCore/Review/AnalysisResult.hpp"
#include "SkeinwellCore/Review/BackgroundFailureDiagnostic.hpp"
#include "SkeinwellCore/Review/BackgroundReviewBatch.hpp"
#include "SkeinwellCore/Review/BackgroundReviewCheckpoint.hpp"
#include "SkeinwellCore/Review/ToolEvidence.hpp"
#include "SkeinwellCore/Review/WorkflowManualTiming.hpp"
#include "SkeinwellCore/Review/WorkflowReview.hpp"
#include "SkeinwellCore/TaskMemory/TaskMemory.hpp"
#include "tests/Support/ObservationFixtures.hpp"

using namespace skeinwell;

// One odd value in a stored file must never make every later save fail: a
// decoder either refuses the value, naming its key, or yields a record that
// encodes again.
TEST(StoredRecordsSaveAgainTest, WhatDecodesEncodes)
{
    struct Record {
        const char* name;
        nlohmann::json stored;
        std::function<std::string(const JsonReader&)> decodeAndEncode;
        std::vector<const char*> numberKeys;
    };
    Activity observation = fixtures::storedObservation("a1", "2026-03-02T09:00:00Z", "Mail", "mail", "Inbox", "text");
    observation.ocrConfidence = 0.8f;
    const auto encode = [](const auto& record) { return JsonWriter().write(record.toJson()); };
    const std::vector<Record> records = {
        {"observation", observation.toJson(),
            [&](const JsonReader& reader) { return encode(Activity::fromJson(reader)); },
            {"timestamp", "lastSeen", "ocrConfidence"}},
        {"manual timing", WorkflowManualTiming{.seconds = 30, .evidenceIDs = {"a1"}}.toJson(),
            [&](const JsonReader& reader) { return encode(WorkflowManualTiming::fromJson(reader)); }, {"seconds"}},
    };
    const char* oddNumbers[] = {"1e39", "-1e39", "1e999", "-1e999", "1e300", "-1e300", "3.4028235e38", "1e-50",
        "-0.0", "123456789012345678901234567890"};
    for (const Record& record : records) {
        for (const char* key : record.numberKeys) {
            for (const char* odd : oddNumbers) {
                nlohmann::json edited = record.stored;
                edited[key] = nullptr;
                std::string text = edited.dump();
                const std::string placeholder = std::string("\"") + key + "\":null";
                text.replace(text.find(placeholder), placeholder.size(), std::string("\"") + key + "\":" + odd);
                SCOPED_TRACE(std::string(record.name) + " " + text);
                nlohmann::json parsed;
                try {
                    parsed = JsonReader::parse(text);
                } catch (const DecodingError&) {
                    continue; // a number beyond any double is no JSON the parser accepts
                }
                try {
                    record.decodeAndEncode(JsonReader(parsed));
                } catch (const DecodingError& error) {
                    EXPECT_EQ(error.keyPath(), key);
                } catch (const std::exception& error) {
                    ADD_FAILURE() << "decoded but did not encode: " << error.what();
                }
            }
        }
    }
}

TEST(StoredRecordsSaveAgainTest, FloatsAreWrittenAsTheirShortestText)
{
    Activity observation = fixtures::storedObservation("a1", "2026-03-02T09:00:00Z", "Mail", "mail", "Inbox", "text");
    observation.ocrConfidence = 0.8f;
    const std::string written = JsonWriter().write(observation.toJson());
    EXPECT_NE(written.find("\"ocrConfidence\":0.8,"), std::string::npos) << written;
    const nlohmann::json parsed = JsonReader::parse(written);
    EXPECT_EQ(Activity::fromJson(JsonReader(parsed)).ocrConfidence, 0.8f);
    EXPECT_EQ(JsonWriter::formatDouble(JsonWriter::floatValue(3.0f)), "3.0");
    EXPECT_EQ(JsonWriter::formatDouble(JsonWriter::floatValue(1e-7f)), "0.0000001");
}

namespace {

// Numbers a file may hold that no writer would have written.
const char* const oddStoredNumbers[] = {"1e39", "-1e39", "1e999", "-1e999", "1e300", "-1e300", "3.4028235e38", "1e-50",
    "-0.0", "123456789012345678901234567890", "1.5", "-1"};

// Every number of a document with the key path a reader reports for it:
// "steps[0].bindings[1].fromStep".
void collectStoredNumberPaths(
    const nlohmann::json& value, const std::string& path, const nlohmann::json::json_pointer& pointer,
    std::vector<std::pair<std::string, nlohmann::json::json_pointer>>& out)
{
    if (value.is_number()) {
        out.emplace_back(path, pointer);
    } else if (value.is_object()) {
        for (const auto& [key, member] : value.items())
            collectStoredNumberPaths(member, path.empty() ? key : path + "." + key, pointer / key, out);
    } else if (value.is_array()) {
        for (std::size_t i = 0; i < value.size(); ++i)
            collectStoredNumberPaths(value[i], path + "[" + std::to_string(i) + "]", pointer / i, out);
    }
}

std::vector<std::filesystem::path> storedRecordSeeds(const std::string& corpus)
{
    // The fuzz targets' seeds: stored records of every shape the tests know.
    const std::filesystem::path folder
        = std::filesystem::path(__FILE__).parent_path() / "../../../fuzz/corpus" / corpus;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace

// Every stored record reader, on every seed it decodes, with each number of
// the seed in turn replaced by an odd one: the reader refuses it naming its
// key, or the record encodes again, to bytes that read back the same.
TEST(StoredRecordsSaveAgainTest, EveryReaderOnEveryNumberOfItsSeeds)
{
    struct Reader {
        const char* corpus;
        const char* record;
        std::function<std::string(const JsonReader&)> decodeAndEncode;
        // A record checked as a whole after reading may refuse a value
        // without naming its key.
        bool refusesWhole = false;
    };
    constexpr Date readingTime{800'000'000.5};
    const auto encode = [](const auto& record) { return JsonWriter().write(record.toJson()); };
    const Reader readers[] = {
        {"observation", "observation", [&](const JsonReader& r) { return encode(Activity::fromJson(r)); }},
        {"analysis-result", "analysis result",
            [&](const JsonReader& r) { return encode(AnalysisResult::fromJson(r, readingTime)); }},
        {"review-replies", "workflow review", [&](const JsonReader& r) { return encode(WorkflowReview::fromJson(r)); }},
        {"review-replies", "tool evidence",
            [&](const JsonReader& r) { return encode(ToolEvidenceReport::fromJson(r)); }},
        {"guide", "guide", [&](const JsonReader& r) { return encode(ResearchedSetup::fromJson(r, readingTime)); }},
        {"requirements", "requirements", [&](const JsonReader& r) { return encode(WorkflowRequirements::fromJson(r)); }},
        {"task-memory", "task memory", [&](const JsonReader& r) { return encode(TaskMemory::fromJson(r, readingTime)); }},
        {"business-memory", "business memory", [&](const JsonReader& r) { return encode(BusinessMemory::fromJson(r)); }},
        {"review-batch", "review batch",
            [&](const JsonReader& r) { return encode(BackgroundReviewBatch::fromJson(r)); }},
        {"review-checkpoint", "review checkpoint",
            [&](const JsonReader& r) { return encode(BackgroundReviewCheckpoint::fromJson(r)); }},
        {"review-checkpoint", "failure diagnostic",
            [&](const JsonReader& r) { return encode(BackgroundFailureDiagnostic::fromJson(r)); }, true},
        {"evidence-ledger", "ledger part", [](const JsonReader& r) { return EvidenceLedger::Part::fromJson(r).encoded(); }},
    };
    const std::string marker = "\x01odd number\x01";
    for (const Reader& reader : readers) {
        std::size_t decodedSeeds = 0;
        for (const std::filesystem::path& seed : storedRecordSeeds(reader.corpus)) {
            std::ifstream in(seed, std::ios::binary);
            const std::string seedText{std::istreambuf_iterator<char>(in), {}};
            nlohmann::json document;
            try {
                document = JsonReader::parse(seedText);
                reader.decodeAndEncode(JsonReader(document));
            } catch (const DecodingError&) {
                continue; // a seed for another reader, or one that is refused as a whole
            }
            ++decodedSeeds;
            std::vector<std::pair<std::string, nlohmann::json::json_pointer>> numbers;
            collectStoredNumberPaths(document, "", nlohmann::json::json_pointer(), numbers);
            for (const auto& [path, pointer] : numbers) {
                for (const char* odd : oddStoredNumbers) {
                    nlohmann::json edited = document;
                    edited[pointer] = marker;
                    std::string text = edited.dump();
                    const std::string quoted = nlohmann::json(marker).dump();
                    text.replace(text.find(quoted), quoted.size(), odd);
                    SCOPED_TRACE(std::string(reader.record) + " " + seed.filename().string() + " " + path + " = " + odd);
                    nlohmann::json parsed;
                    try {
                        parsed = JsonReader::parse(text);
                    } catch (const DecodingError&) {
                        continue;
                    }
                    try {
                        const std::string once = reader.decodeAndEncode(JsonReader(parsed));
                        const nlohmann::json reread = JsonReader::parse(once);
                        EXPECT_EQ(reader.decodeAndEncode(JsonReader(reread)), once);
                    } catch (const DecodingError& error) {
                        if (!(reader.refusesWhole && error.keyPath().empty())) {
                            EXPECT_EQ(error.keyPath(), path) << error.what();
                        }
                    } catch (const std::exception& error) {
                        ADD_FAILURE() << "decoded but did not encode: " << error.what();
                    }
                }
            }
        }
        EXPECT_GT(decodedSeeds, 0u) << reader.record << " has no seed that decodes";
    }
}

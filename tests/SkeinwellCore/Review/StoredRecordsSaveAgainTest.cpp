#include <exception>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "SkeinwellCore/Foundation/Errors.hpp"
#include "SkeinwellCore/Foundation/Json.hpp"
#include "SkeinwellCore/Observation/Activity.hpp"
#include "SkeinwellCore/Review/WorkflowManualTiming.hpp"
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

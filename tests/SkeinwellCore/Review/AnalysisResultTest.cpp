#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SkeinwellCore/Foundation/Json.hpp"
#include "SkeinwellCore/Review/AnalysisResult.hpp"
#include "tests/Support/FullSuggestion.hpp"
#include "tests/Support/RoundTrip.hpp"

namespace skeinwell {
namespace {

constexpr Date readingTime{800'000'000.5};

AnalysisResult readResult(const JsonReader& reader) { return AnalysisResult::fromJson(reader, readingTime); }

nlohmann::json reencoded(const nlohmann::json& document)
{
    const nlohmann::json parsed = JsonReader::parse(JsonWriter().write(document));
    return readResult(JsonReader(parsed)).toJson();
}

AnalysisResult fullResult()
{
    AnalysisResult result{.summary = "Enquiries are logged by hand.", .opportunities = {fixtures::fullSuggestion()}};
    result.diagnostics = std::vector<AnalysisDiagnostic>{{
        .stage = "Opportunity evidence checks",
        .observationIDs = {"obs-1", "obs-2"},
        .modelSummary = "Two screens",
        .proposed = {fixtures::fullSuggestion()},
        .decisions = {"S-1: retained as a likely opportunity; no task count required"},
    }};
    return result;
}

// Where each record sits inside the full result document, as a JSON pointer
// and as the key path a decoding error names, with its keys.
struct RecordKeys {
    std::string pointer;
    std::string path;
    std::vector<std::string> required;
    std::vector<std::string> optional;
};

const std::vector<RecordKeys>& keyTable()
{
    static const std::vector<RecordKeys> table = {
        {"", "", {"summary", "opportunities"}, {"diagnostics"}},
        {"/opportunities/0", "opportunities[0].",
            {"id", "title", "summary", "tools", "trigger", "steps", "evidenceIDs", "question", "caveat", "feedback"},
            {"confirmedSetupRecipe", "researchedSetup", "manualAction", "presentationNote", "quickSteps",
                "automationChain", "workflowMap", "manualTiming", "needsClarification", "workflow", "hypothesis",
                "episodes"}},
        {"/opportunities/0/hypothesis", "opportunities[0].hypothesis.",
            {"pattern", "confidence", "observedSteps", "assumptions", "feasibilityChecks", "benefit"}, {}},
        {"/opportunities/0/hypothesis/observedSteps/1", "opportunities[0].hypothesis.observedSteps[1].",
            {"tool", "observation", "evidenceIDs"}, {}},
        {"/opportunities/0/episodes/0", "opportunities[0].episodes[0].", {"sourceID", "destinationID"}, {}},
        {"/opportunities/0/workflowMap/0", "opportunities[0].workflowMap[0].", {"apps", "action"}, {}},
        {"/opportunities/0/manualTiming", "opportunities[0].manualTiming.", {"version", "seconds", "evidenceIDs"}, {}},
        {"/diagnostics/0", "diagnostics[0].", {"stage", "observationIDs", "modelSummary", "proposed", "decisions"}, {}},
        {"/diagnostics/0/proposed/0", "diagnostics[0].proposed[0].", {"feedback", "question"}, {"hypothesis"}},
    };
    return table;
}

TEST(AnalysisResultTest, FullResultSurvivesARoundTrip)
{
    fixtures::expectRoundTripReading(fullResult(), readResult);
    EXPECT_EQ(reencoded(fullResult().toJson()), fullResult().toJson());
}

TEST(AnalysisResultTest, MissingRequiredKeyFailsTheWholeResult)
{
    const nlohmann::json full = fullResult().toJson();
    for (const RecordKeys& record : keyTable()) {
        for (const std::string& key : record.required) {
            nlohmann::json document = full;
            document.at(nlohmann::json::json_pointer(record.pointer)).erase(key);
            fixtures::expectDecodingFailure(readResult, JsonWriter().write(document), record.path + key);
        }
    }
}

TEST(AnalysisResultTest, MissingOrNullOptionalKeyReadsAsAbsentAndStaysOut)
{
    const nlohmann::json full = fullResult().toJson();
    for (const RecordKeys& record : keyTable()) {
        const nlohmann::json::json_pointer pointer(record.pointer);
        for (const std::string& key : record.optional) {
            nlohmann::json withoutKey = full;
            withoutKey.at(pointer).erase(key);
            nlohmann::json withNull = full;
            withNull.at(pointer)[key] = nullptr;
            EXPECT_EQ(reencoded(withoutKey), withoutKey) << record.path << key;
            EXPECT_EQ(reencoded(withNull), withoutKey) << record.path << key;
        }
    }
}

TEST(AnalysisResultTest, WrongTypeFailsForRequiredAndOptionalKeysAlike)
{
    const nlohmann::json full = fullResult().toJson();
    for (const RecordKeys& record : keyTable()) {
        std::vector<std::string> keys = record.required;
        keys.insert(keys.end(), record.optional.begin(), record.optional.end());
        for (const std::string& key : keys) {
            nlohmann::json document = full;
            // A text becomes a boolean and anything else a text: the wrong
            // type for every key of these records.
            nlohmann::json& value = document.at(nlohmann::json::json_pointer(record.pointer)).at(key);
            value = value.is_string() ? nlohmann::json(true) : nlohmann::json("text");
            fixtures::expectDecodingFailure(readResult, JsonWriter().write(document), record.path + key);
        }
    }
}

TEST(AnalysisResultTest, UnknownKeysAreDroppedOnReencoding)
{
    const nlohmann::json full = fullResult().toJson();
    nlohmann::json document = full;
    document["reviewedBy"] = "someone";
    document["opportunities"][0]["legacyScore"] = 3;
    document["opportunities"][0]["hypothesis"]["extra"] = {1, 2};
    document["diagnostics"][0]["model"] = "gpt";
    EXPECT_EQ(reencoded(document), full);
}

TEST(AnalysisResultTest, StrictReadingRefusesLooseNumbersAndNestedLists)
{
    const nlohmann::json full = fullResult().toJson();
    struct Case {
        const char* pointer;
        nlohmann::json value;
        const char* path;
    };
    const std::vector<Case> cases = {
        {"/opportunities/0/manualTiming/version", 1.5, "opportunities[0].manualTiming.version"},
        {"/opportunities/0/automationChain/0", "Gmail", "opportunities[0].automationChain[0]"},
        {"/opportunities/0/automationChain/0/1", 4, "opportunities[0].automationChain[0][1]"},
        {"/opportunities/0/needsClarification", "true", "opportunities[0].needsClarification"},
    };
    for (const Case& entry : cases) {
        nlohmann::json document = full;
        document.at(nlohmann::json::json_pointer(entry.pointer)) = entry.value;
        fixtures::expectDecodingFailure(readResult, JsonWriter().write(document), entry.path);
    }
}

TEST(AnalysisResultTest, ResultWithoutDiagnosticsLeavesTheKeyOut)
{
    const AnalysisResult result{.summary = "Nothing yet.", .opportunities = {}};
    EXPECT_EQ(JsonWriter().write(result.toJson()), R"({"opportunities":[],"summary":"Nothing yet."})");
}

TEST(AnalysisResultTest, GuideWithoutPreparationTimeReadsTheReadingTime)
{
    nlohmann::json document = fullResult().toJson();
    document["opportunities"][0]["researchedSetup"].erase("researchedAt");
    const nlohmann::json parsed = JsonReader::parse(JsonWriter().write(document));
    const AnalysisResult result = readResult(JsonReader(parsed));
    EXPECT_EQ(result.opportunities[0].researchedSetup->researchedAt, readingTime);
}

} // namespace
} // namespace skeinwell

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SkeinwellCore/Analysis/AnalysisAPI.hpp"
#include "SkeinwellCore/Foundation/Errors.hpp"
#include "SkeinwellCore/Observation/AnalysisInput.hpp"
#include "SkeinwellCore/Review/Opportunity.hpp"
#include "tests/Support/ReviewFixtures.hpp"

using namespace skeinwell;
using namespace skeinwell::fixtures;

namespace {

Opportunity candidateSuggestion(std::string id)
{
    Opportunity opportunity;
    opportunity.id = std::move(id);
    opportunity.title = "Copy orders to https://sheets.example/orders";
    opportunity.tools = {"Shop admin", "Sheets"};
    opportunity.evidenceIDs = {"obs-1"};
    opportunity.feedback = "unreviewed";
    return opportunity;
}

} // namespace

TEST(AnalysisTextsTest, JsonTextIsCompactSortedAndLeavesAbsentFieldsOut)
{
    const std::string text = AnalysisAPI::jsonText(candidateSuggestion("s1"));
    EXPECT_EQ(text,
        R"({"caveat":"","evidenceIDs":["obs-1"],"feedback":"unreviewed","id":"s1","question":"","steps":[],)"
        R"("summary":"","title":"Copy orders to https:\/\/sheets.example\/orders","tools":["Shop admin","Sheets"],)"
        R"("trigger":""})");
    EXPECT_EQ(AnalysisAPI::jsonText(std::vector<Opportunity>{}), "[]");
}

TEST(AnalysisTextsTest, SynthesisTextPutsCandidatesBeforeTheReviewableObservations)
{
    const std::vector<Activity> entries = {reviewObservation("obs-2", 30, 40, ObservedKind::context),
        reviewObservation("obs-x", 20, 25, ObservedKind::excluded), reviewObservation("obs-1", 0, 20)};
    const std::vector<Opportunity> candidates = {candidateSuggestion("s1"), candidateSuggestion("s2")};

    const struct {
        const char* name;
        std::vector<Opportunity> candidates;
        std::string expected;
    } cases[] = {
        {"no candidates", {},
            "UNVERIFIED CANDIDATES:\n[]\nACTUAL SESSION OBSERVATIONS (authoritative over candidate claims):\n"
                + AnalysisInput({entries[0], entries[2]}).text},
        {"two candidates", candidates,
            "UNVERIFIED CANDIDATES:\n" + AnalysisAPI::jsonText(candidates)
                + "\nACTUAL SESSION OBSERVATIONS (authoritative over candidate claims):\n"
                + AnalysisInput({entries[0], entries[2]}).text},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AnalysisAPI::synthesisText(c.candidates, entries), c.expected) << c.name;
}

TEST(AnalysisTextsTest, SynthesisTextOverItsByteLimitFails)
{
    std::vector<Activity> entries;
    for (int i = 0; i < 80; ++i) {
        Activity activity = reviewObservation("obs-" + std::to_string(i), i * 10, i * 10 + 5);
        for (int line = 0; activity.text.size() < 3400; ++line)
            activity.text += "\nRow " + std::to_string(line) + " of order " + std::to_string(i) + " waits";
        entries.push_back(activity);
    }
    try {
        AnalysisAPI::synthesisText({}, entries);
        FAIL() << "an oversized session was accepted";
    } catch (const AnalysisError& error) {
        EXPECT_STREQ(error.what(),
            "This session produced too much evidence for a reliable combined review. Select a shorter work session. "
            "Nothing was silently omitted.");
    }
    entries.resize(40);
    EXPECT_NO_THROW(AnalysisAPI::synthesisText({}, entries));
}

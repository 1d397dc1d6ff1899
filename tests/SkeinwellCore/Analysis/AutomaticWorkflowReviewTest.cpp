#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "SkeinwellCore/Analysis/AnalysisResponseCache.hpp"
#include "SkeinwellCore/Analysis/AutomaticReviewRejection.hpp"
#include "SkeinwellCore/Analysis/AutomaticWorkflowReview.hpp"
#include "SkeinwellCore/Foundation/Json.hpp"
#include "SkeinwellCore/Foundation/Text.hpp"
#include "tests/Support/FileFixtures.hpp"
#include "tests/Support/RoundTrip.hpp"

using namespace skeinwell;
using namespace skeinwell::fixtures;

namespace {

constexpr std::string_view directGroupJson = R"({"id":"g1","candidateIDs":[],"task":"Tag new orders",)"
                                             R"("outcome":"Orders tagged","groupingReason":"Same tag rule",)"
                                             R"("distinctFromOtherGroups":"Only group","evidenceIDs":["obs-1"],)"
                                             R"("fieldRelationships":[]})";

constexpr std::string_view directSuggestionJson
    = R"({"title":"Tag orders as they arrive","manualWork":"You tag each order by hand.","manualAction":"Tag",)"
      R"("trigger":"A new order","steps":["Read the order","Add the tag"],)"
      R"("workflow":[{"apps":["Shop admin"],"action":"Add the tag"}],"benefit":"Orders are tagged at once.",)"
      R"("confidence":"likely","assumptions":[],"feasibilityChecks":["Tag API"],"question":"",)"
      R"("needsClarification":false})";

std::string answerWith(std::string_view suggestion)
{
    std::string decision = R"({"observed":)" + std::string(directGroupJson);
    if (!suggestion.empty())
        decision += R"(,"suggestion":)" + std::string(suggestion);
    return R"({"summary":"One job","decisions":[)" + decision + R"(}],"discardedCandidates":[],"extra":1})";
}

AutomaticWorkflowReview readAnswer(std::string_view text)
{
    const nlohmann::json parsed = JsonReader::parse(text);
    return AutomaticWorkflowReview::fromJson(JsonReader(parsed));
}

} // namespace

TEST(AutomaticWorkflowReviewTest, ReadsStrictlyWithAnOptionalSuggestion)
{
    const AutomaticWorkflowReview full = readAnswer(answerWith(directSuggestionJson));
    ASSERT_EQ(full.decisions.size(), 1u);
    ASSERT_TRUE(full.decisions[0].suggestion);
    EXPECT_EQ(full.decisions[0].suggestion->workflow, (std::vector<WorkflowMapStep>{{{"Shop admin"}, "Add the tag"}}));
    EXPECT_EQ(full.decisions[0].observed.evidenceIDs, (std::vector<std::string>{"obs-1"}));
    expectRoundTrip(full);

    for (std::string_view none : {std::string_view(), std::string_view("null")}) {
        const AutomaticWorkflowReview empty = readAnswer(answerWith(none));
        EXPECT_FALSE(empty.decisions.at(0).suggestion);
        EXPECT_FALSE(empty.decisions[0].toJson().contains("suggestion")) << "an absent suggestion is left out";
        expectRoundTrip(empty);
    }
}

TEST(AutomaticWorkflowReviewTest, AMissingOrMistypedKeyFailsTheAnswer)
{
    const auto read = [](const JsonReader& reader) { return AutomaticWorkflowReview::fromJson(reader); };
    const struct {
        std::string text;
        std::string_view keyPath;
    } cases[] = {
        {R"({"summary":"x","discardedCandidates":[]})", "decisions"},
        {R"({"decisions":[],"discardedCandidates":[]})", "summary"},
        {R"({"summary":"x","decisions":[]})", "discardedCandidates"},
        {R"({"summary":"x","decisions":[{}],"discardedCandidates":[]})", "decisions[0].observed"},
        {R"({"summary":"x","decisions":[],"discardedCandidates":[{"candidateID":"f1"}]})",
            "discardedCandidates[0].reason"},
        {answerWith(R"({"title":"t"})"), "decisions[0].suggestion.manualWork"},
        {answerWith(std::string(directSuggestionJson).replace(
             std::string(directSuggestionJson).find("false"), 5, "\"no\"")),
            "decisions[0].suggestion.needsClarification"},
        {answerWith("[]"), "decisions[0].suggestion"},
    };
    for (const auto& c : cases)
        expectDecodingFailure(read, c.text, c.keyPath);
}

TEST(AutomaticWorkflowReviewTest, TheReplyCacheKeepsADirectAnswer)
{
    TemporaryFolder root;
    AnalysisResponseCache cache(root.path() / "analysis-checkpoints");
    const std::string body = R"({"model":"gpt-6.1-sol","text":{"format":{"name":"automatic_workflow_review"}}})";
    const AutomaticWorkflowReview answer = readAnswer(answerWith(directSuggestionJson));
    cache.save(answer, body);
    EXPECT_EQ(cache.load<AutomaticWorkflowReview>(body), answer);
}

TEST(AutomaticWorkflowReviewTest, RejectionRedactsThenKeepsTheFirst600Characters)
{
    const std::string plain(1000, 'a');
    const std::string spaced = [] {
        std::string text;
        while (text.size() < 1000)
            text += "word ";
        return text;
    }();
    EXPECT_EQ(AutomaticReviewRejection(std::runtime_error(spaced)).message(), spaced.substr(0, 600));

    // An address across the 600th character: cut first, its start would
    // escape the pattern.
    const std::string address = "owner@example.com";
    const std::string text = spaced.substr(0, 590) + address + " " + spaced.substr(0, 400);
    const AutomaticReviewRejection rejection{AnalysisError(text)};
    EXPECT_EQ(rejection.message().find("owner@"), std::string::npos);
    EXPECT_EQ(rejection.message(), Text::graphemePrefix(spaced.substr(0, 590) + "[EMAIL] " + spaced, 600));
    EXPECT_STREQ(rejection.what(), rejection.message().c_str());
    EXPECT_LE(Text::graphemeCount(AutomaticReviewRejection(std::runtime_error(plain)).message()), 600u);
}

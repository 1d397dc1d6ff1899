#include <gtest/gtest.h>

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "SkeinwellCore/Analysis/AnalysisExchange.hpp"
#include "SkeinwellCore/Analysis/ReplyJson.hpp"
#include "SkeinwellCore/Analysis/AnalysisRequestSession.hpp"
#include "SkeinwellCore/Analysis/AutomaticWorkflowReview.hpp"
#include "tests/Support/DirectReviewFixtures.hpp"
#include "tests/Support/ErrorText.hpp"
#include "tests/Support/FakeResponsesTransport.hpp"
#include "tests/Support/TemporaryFolder.hpp"

namespace skeinwell {
namespace {

using fixtures::FakeResponsesTransport;

constexpr const char* directStage = "Reviewing your work…";

AutomaticWorkflowReview decodedDirectAnswer(std::string_view text)
{
    const nlohmann::json parsed = JsonReader::parse(text);
    return AutomaticWorkflowReview::fromJson(JsonReader(parsed));
}

// A session on the fake transport with a reply cache in a fresh folder.
struct DirectReviewRun {
    fixtures::TemporaryFolder folder;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<FakeResponsesTransport> transport = std::make_shared<FakeResponsesTransport>();
    std::shared_ptr<const AnalysisResponseCache> cache
        = std::make_shared<const AnalysisResponseCache>(folder.path() / "replies", clock.get());
    HttpRequest request = fixtures::directReviewRequest("Observed activity");

    AnalysisRequestSession session()
    {
        return AnalysisRequestSession(std::string(AnalysisAPI::solModel), clock,
            {.transport = transport, .platform = nullptr, .cache = cache, .progress = {}, .usage = {}, .retryWait = {}});
    }
};

TEST(DirectReviewRepliesTest, AValidAnswerIsDecodedCachedAndReadBack)
{
    DirectReviewRun run;
    run.transport->reply(std::string(AutomaticWorkflowReview::responseName), 200,
        FakeResponsesTransport::completedReply(fixtures::directReviewAnswer));
    AnalysisRequestSession first = run.session();
    const AutomaticWorkflowReview answer = first.response<AutomaticWorkflowReview>(run.request, directStage, {});
    EXPECT_EQ(answer, decodedDirectAnswer(fixtures::directReviewAnswer));

    // A later run asks the cache first and never sends.
    AnalysisRequestSession second = run.session();
    EXPECT_EQ(second.response<AutomaticWorkflowReview>(run.request, directStage, {}), answer);
    EXPECT_EQ(run.transport->sent().size(), 1u);
    EXPECT_EQ(second.stats().reusedSteps, 1);
}

TEST(DirectReviewRepliesTest, BrokenAnswersFailWithTheirOwnErrorAndNothingIsCached)
{
    const std::string stage(directStage);
    struct Case {
        const char* name;
        std::string reply;
        std::string failure;
    };
    const std::vector<Case> cases = {
        {"answer text that is not JSON", FakeResponsesTransport::completedReply(R"({"summary":"One job",)"),
            std::string(ReplyJson::notJsonMessage)},
        {"an answer without decisions",
            FakeResponsesTransport::completedReply(R"({"summary":"One job","discardedCandidates":[]})"),
            "decisions: required key is missing"},
        {"a reply cut off by its output limit",
            FakeResponsesTransport::incompleteReply("max_output_tokens", fixtures::directReviewAnswer.substr(0, 80)),
            stage + ": " + std::string(AnalysisAPI::outOfResponseSpaceMessage)},
        {"a reply stopped for another reason", FakeResponsesTransport::incompleteReply("timeout", ""),
            stage + ": " + std::string(AnalysisAPI::incompleteResponseMessage)},
        {"a refusal", FakeResponsesTransport::refusalReply(), stage + ": " + std::string(AnalysisAPI::refusalMessage)},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        DirectReviewRun run;
        run.transport->reply(std::string(AutomaticWorkflowReview::responseName), 200, row.reply);
        AnalysisRequestSession session = run.session();
        std::exception_ptr failure;
        try {
            session.response<AutomaticWorkflowReview>(run.request, directStage, {});
        } catch (...) {
            failure = std::current_exception();
        }
        EXPECT_EQ(fixtures::errorText(failure), row.failure);
        EXPECT_FALSE(run.cache->load<AutomaticWorkflowReview>(run.request.body));
    }
}

} // namespace
} // namespace skeinwell

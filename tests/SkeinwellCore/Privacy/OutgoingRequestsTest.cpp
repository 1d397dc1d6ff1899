#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "SkeinwellCore/Analysis/AnalysisAPI.hpp"
#include "SkeinwellCore/Analysis/AnalysisRequest.hpp"
#include "SkeinwellCore/Analysis/AnalysisResponseCache.hpp"
#include "SkeinwellCore/Analysis/AnalysisRun.hpp"
#include "SkeinwellCore/Analysis/AutomaticWorkflowReview.hpp"
#include "SkeinwellCore/Analysis/EvidenceLedger.hpp"
#include "SkeinwellCore/Concurrency/Clock.hpp"
#include "SkeinwellCore/Foundation/Errors.hpp"
#include "SkeinwellCore/Foundation/Regex.hpp"
#include "SkeinwellCore/GuideResearch/SetupResearchPipeline.hpp"
#include "SkeinwellCore/Observation/AnalysisInput.hpp"
#include "tests/Support/DirectReviewFixtures.hpp"
#include "tests/Support/FakeResponsesTransport.hpp"
#include "tests/Support/ObservationFixtures.hpp"
#include "tests/Support/ResearchAnswers.hpp"
#include "tests/Support/ResearchPipelineFixtures.hpp"
#include "tests/Support/StagedReviewFixtures.hpp"
#include "tests/Support/TemporaryFolder.hpp"

// Every kind of request body the core sends to the model, built from one
// realistic session whose screens, notes and model answers hold what real
// screens show of addresses and keys: an address wrapped by a mail window,
// one cut by a table column, one being typed, a key being typed and a key
// that text recognition split with a blank. None of it may leave the machine.
namespace skeinwell {
namespace {

using fixtures::FakeResponsesTransport;

const std::string splitKey = "sk-" + std::string("Qw8rT2yU6iO0pA4sD9fG") + " a0d7e513c";
const std::string projectKey = "sk-proj-" + std::string("Lm3Nb7Vc1Xz5Kj9Hg2Fd6Sa0Pq4Wo8Ei3Ru7Ty1");

// The texts of the session, as screens and answers hold them.
const std::vector<std::string>& sessionTexts()
{
    static const std::vector<std::string> texts = {
        "From: Jane Doe\nTo: jane.doe@northwin\nd-example.com\nSubject: Invoice 2024-118 is paid",
        "| Customer | E-mail | Status |\n| Jane Doe | jane.doe@northwind- | Paid |\n| Omar Haddad | omar.haddad@ "
        "| Open |",
        "Notes: call omar.haddad@\nKey being set up: sk-live-9ZYx8WvU74\nOPENAI_API_KEY=" + projectKey
            + "\ntoken " + splitKey,
    };
    return texts;
}

// What must not reach a request body in any form.
constexpr std::string_view leaks[] = {"jane.doe", "omar.haddad", "northwin", "d-example", "9ZYx8WvU74", "a0d7e513c",
    "Qw8rT2yU6iO0pA4sD9fG", "Lm3Nb7Vc1Xz5", "[REDACTED] TOKEN]"};

void collectStrings(const nlohmann::json& value, std::vector<std::string>& out)
{
    if (value.is_string())
        out.push_back(value.get<std::string>());
    else if (value.is_structured())
        for (const nlohmann::json& item : value)
            collectStrings(item, out);
}

// The body as sent, and every text inside it as the model reads it: no
// listed secret, and no word character, "@" and a word character or a line
// end, which is how any part of an address looks.
void expectNothingLeaks(const HttpRequest& request)
{
    static const Regex fragment(R"((?m)\w@(?:\w|$))");
    const std::string name = FakeResponsesTransport::responseName(request.body).value_or("?");
    SCOPED_TRACE(name);
    std::vector<std::string> texts = {request.body};
    collectStrings(nlohmann::json::parse(request.body), texts);
    for (const std::string& text : texts) {
        for (const std::string_view leak : leaks)
            EXPECT_EQ(text.find(leak), std::string::npos) << leak << " in " << text;
        const auto found = fragment.firstMatch(text);
        EXPECT_FALSE(found) << (found ? found->text : "") << " in " << text;
    }
}

// An answer text that repeats the screens, as a model's answers do.
std::string echo(std::string_view what) { return std::string(what) + ": " + sessionTexts()[2]; }

struct Session {
    fixtures::TemporaryFolder root{"outgoing-requests"};
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date{815'000'000});
    std::shared_ptr<FakeResponsesTransport> api = std::make_shared<FakeResponsesTransport>();
    std::shared_ptr<const AnalysisResponseCache> cache
        = std::make_shared<AnalysisResponseCache>(root.path() / "replies", clock.get());
    const std::string businessContext = "Invoices go to jane.doe@northwin\nd-example.com. " + echo("Setup");

    // Observations as an earlier version stored them: unmasked.
    std::vector<Activity> screens(std::vector<std::string> ids) const
    {
        std::vector<Activity> out;
        for (std::size_t i = 0; i < ids.size(); ++i)
            out.push_back(fixtures::storedObservation(ids[i], "2026-03-02T10:0" + std::to_string(i + 1) + ":00Z",
                "Thunderbird", "org.mozilla.Thunderbird", "Re: quote for omar.haddad@",
                sessionTexts()[i % sessionTexts().size()]));
        return out;
    }

    void review(const std::vector<Activity>& observed, std::string_view model, EvidenceLedger::ReuseMode mode)
    {
        const AnalysisPlan plan(observed, 24'000, "Reply to omar.haddad@ " + echo("Clarification"));
        AnalysisAPI::analyze(
            {
                .plan = plan,
                .key = "sk-test",
                .model = model,
                .transport = api,
                .cache = cache,
                .images = {},
                .ledger = nullptr,
                .taskContext = echo("Task"),
                .businessContext = businessContext,
                .accountScope = "scope-digest",
                .reuseMode = mode,
                .progress = {},
                .usage = {},
                .retryWait = {},
            },
            {.platform = nullptr, .clock = clock, .stop = {}});
    }
};

std::vector<std::string> sentNames(const FakeResponsesTransport& api)
{
    std::vector<std::string> names;
    for (const HttpRequest& request : api.sent())
        names.push_back(FakeResponsesTransport::responseName(request.body).value_or("?"));
    return names;
}

TEST(OutgoingRequestsTest, NoPartOfAnAddressOrKeyLeavesInAnyRequestBody)
{
    Session session;
    const std::string direct(AutomaticWorkflowReview::responseName);
    const std::string extraction(AnalysisAPI::extractionResponseName);
    const std::string grouping(AnalysisAPI::groupingResponseName);
    const std::string design(AnalysisAPI::designResponseName);

    // The direct review, on the large model.
    session.api->reply(direct, 200, FakeResponsesTransport::completedReply(fixtures::directReviewAnswer));
    session.review(session.screens({"obs-1", "obs-2"}), AnalysisAPI::solModel, EvidenceLedger::ReuseMode::automaticAdditive);

    // The staged review, whose later stages read the model's own answers,
    // which repeat what the screens showed.
    const auto fragment = [](std::string id, std::string tool, std::string screen) {
        ToolRole role = fixtures::stagedFragment(std::move(id), std::move(tool), "reference", std::move(screen));
        role.observation = echo("Seen");
        return role;
    };
    const ToolEvidenceReport report{.summary = echo("Summary"),
        .observations = {fragment("a", "Mail", "work-1"), fragment("b", "Ledger", "work-2"),
            fragment("c", "Mail", "work-3")},
        .extractionModel = std::nullopt};
    session.api->reply(extraction, 200,
        FakeResponsesTransport::completedReply(AnalysisAPI::jsonText(report), fixtures::stagedModel));
    session.api->answer(grouping, [](const HttpRequest& request, std::stop_token) {
        const std::string source = fixtures::stagedFragmentSource(request.body);
        WorkflowReview answer = fixtures::stagedGrouping(echo("Grouping"),
            {source + "-fragment-1", source + "-fragment-2", source + "-fragment-3"});
        answer.groups[0].task = echo("Task");
        answer.groups[0].outcome = "Replies reach jane.doe@northwind-";
        return HttpResponse{
            FakeResponsesTransport::completedReply(AnalysisAPI::jsonText(answer), fixtures::stagedModel), 200, {}};
    });
    nlohmann::json designAnswer = nlohmann::json::object();
    Opportunity designed = fixtures::stagedDesign();
    designed.summary = echo("Design");
    designAnswer["workflow-1"] = designed.toJson();
    session.api->reply(design, 200,
        FakeResponsesTransport::completedReply(AnalysisAPI::jsonText(designAnswer), fixtures::stagedModel));
    session.review(session.screens({"work-1", "work-2", "work-3"}), fixtures::stagedModel, EvidenceLedger::ReuseMode::strict);

    // Guide research for a suggestion whose texts repeat the screens: the
    // research route, then the guide blueprint (this route's plan does not
    // compile on its own, so the guide stage is asked).
    Opportunity item = fixtures::paymentSuggestion();
    item.summary = echo("Summary");
    item.trigger = "A reply from jane.doe@northwin\nd-example.com";
    item.workflow->task = echo("Task");
    item.workflow->outcome = "Answers reach omar.haddad@";
    session.api->reply("setup_route", 200, fixtures::researchReply(fixtures::buildableRouteAnswer));
    session.api->reply("setup_blueprint", 200, fixtures::guideReply("{}"));
    SetupResearch::SetupConnection connection;
    connection.platform = session.api.get();
    connection.cache = session.cache.get();
    connection.clock = session.clock.get();
    // The made-up blueprint answer is refused; only what was sent matters.
    EXPECT_THROW(SetupResearch::build(item, "sk-test", "m", connection, session.businessContext, {}, true, "scope-1",
                     nullptr, {}),
        AnalysisError);

    const std::vector<std::string> expectedNames
        = {direct, extraction, grouping, design, "setup_route", "setup_blueprint"};
    EXPECT_EQ(sentNames(*session.api), expectedNames);
    for (const HttpRequest& request : session.api->sent())
        expectNothingLeaks(request);
}

} // namespace
} // namespace skeinwell

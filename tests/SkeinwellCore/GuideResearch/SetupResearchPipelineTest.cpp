#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "SkeinwellCore/Analysis/AnalysisResponseCache.hpp"
#include "SkeinwellCore/Foundation/Json.hpp"
#include "SkeinwellCore/GuideResearch/SetupResearchInput.hpp"
#include "SkeinwellCore/GuideResearch/SetupResearchPipeline.hpp"
#include "SkeinwellCore/Guides/SetupCapabilityCompiler.hpp"
#include "SkeinwellCore/Guides/SetupFingerprint.hpp"
#include "SkeinwellCore/Requirements/WorkflowRequirementsFingerprint.hpp"
#include "SkeinwellCore/Requirements/OfficialDocumentationSources.hpp"
#include "SkeinwellCore/Review/MakeTaggingGuide.hpp"
#include "SkeinwellCore/TaskMemory/WorkflowRequirementsBuilder.hpp"
#include "tests/Support/CapabilityPlanFixtures.hpp"
#include "tests/Support/ErrorText.hpp"
#include "tests/Support/FakeResponsesTransport.hpp"
#include "tests/Support/ResearchAnswers.hpp"
#include "tests/Support/ResearchPipelineFixtures.hpp"
#include "tests/Support/SuggestionFixtures.hpp"
#include "tests/Support/TemporaryFolder.hpp"

namespace skeinwell {
namespace {

using fixtures::FakeResponsesTransport;

constexpr std::string_view pipelineScope = "scope-1";

// One preparation's world: the fake API behind the direct client, a cache
// in a temporary folder, and the usage reports.
struct PipelineBench {
    ManualClock clock{Date{815'000'000}};
    fixtures::TemporaryFolder folder{"setup-pipeline"};
    AnalysisResponseCache cache{folder / "setup-checkpoints", &clock};
    FakeResponsesTransport api;
    std::vector<AnalysisUsage> reports;
    Opportunity item = fixtures::paymentSuggestion();
    std::string memory;
    std::stop_source stop;

    ResearchedSetup build(bool forceRefresh = false, std::string_view model = " m ")
    {
        SetupResearch::SetupConnection connection;
        connection.platform = &api;
        connection.cache = &cache;
        connection.clock = &clock;
        return SetupResearch::build(item, "sk-test", model, connection, memory,
            [this](const AnalysisUsage& usage) { reports.push_back(usage); }, forceRefresh, pipelineScope, nullptr,
            stop.get_token());
    }
    std::string failure(bool forceRefresh = false)
    {
        return fixtures::analysisErrorText([&] { build(forceRefresh); });
    }

    WorkflowRequirements requirements() const { return buildWorkflowRequirements(item, memory, pipelineScope); }
    std::string researchText() const
    {
        return SetupResearch::workflowResearchText(item, memory, pipelineScope, nullptr, requirements());
    }
    std::vector<HttpRequest> sent(std::string_view name) const
    {
        std::vector<HttpRequest> matching;
        for (const HttpRequest& request : api.sent())
            if (FakeResponsesTransport::responseName(request.body) == name)
                matching.push_back(request);
        return matching;
    }
    bool rejected(const HttpRequest& request) const
    {
        return std::filesystem::exists(
            folder / "setup-checkpoints" / (AnalysisResponseCache::key(request.body) + ".rejected.json"));
    }
    std::string plannedGuideAnswer(const SetupBlueprint::SourceTable& table) const
    {
        return fixtures::plannedGuideAnswer(requirements(), table);
    }
    // What research collects without web search: the catalogue pages of the
    // apps the workflow names.
    std::set<std::string> cataloguePages() const { return SetupResearch::cataloguePages(researchText()); }
};

std::string inputOf(const HttpRequest& request)
{
    return nlohmann::json::parse(request.body).at("input").get<std::string>();
}

TEST(SetupResearchPipelineTest, BuiltInRecipeNeedsNoRequestNoKeyAndNoUsage)
{
    PipelineBench bench;
    bench.item = fixtures::groupedSuggestion({"Tally", "Mailchimp"},
        {fixtures::toolRole("Tally", "reference", {}, {"e1"}), fixtures::toolRole("Mailchimp", "destination", {}, {"e2"})});
    bench.item.workflow->task = "Tag new signups";
    bench.item.workflow->outcome = "Contact tagged";
    bench.item.confirmedSetupRecipe = std::string(MakeTaggingGuide::recipeID);
    SetupResearch::SetupConnection connection;
    connection.clock = &bench.clock;
    const ResearchedSetup guide = SetupResearch::build(bench.item, "", "m", connection, "",
        [&](const AnalysisUsage& usage) { bench.reports.push_back(usage); }, true, pipelineScope, nullptr, {});
    EXPECT_TRUE(guide.ready());
    EXPECT_EQ(guide.platform, "Make");
    EXPECT_TRUE(bench.api.sent().empty());
    EXPECT_TRUE(bench.reports.empty());
    EXPECT_FALSE(guide.usage);
}

TEST(SetupResearchPipelineTest, QuestionRouteBecomesAStampedGuideAfterOneRequest)
{
    PipelineBench bench;
    bench.api.reply("setup_route", 200, fixtures::researchReply(fixtures::questionRouteAnswer));
    const ResearchedSetup guide = bench.build();
    const WorkflowRequirements requirements = bench.requirements();

    EXPECT_EQ(guide.question, "Which Mailchimp audience holds your customers?");
    EXPECT_TRUE(guide.steps.empty());
    EXPECT_EQ(guide.requirements, requirements);
    EXPECT_EQ(guide.requirementsHash, fingerprint(requirements));
    EXPECT_EQ(guide.fingerprint, SetupResearch::fingerprint(requirements, "m"));
    EXPECT_EQ(guide.model, "m");
    EXPECT_EQ(guide.sourcePolicyRevision, "official-docs-2026-10-12-v2");
    EXPECT_EQ(guide.researchedAt.seconds, bench.clock.now().seconds);
    ASSERT_TRUE(guide.usage);
    EXPECT_EQ(guide.usage->requests, 1);
    EXPECT_EQ(bench.api.sent().size(), 1u);
    ASSERT_FALSE(bench.reports.empty());
    EXPECT_EQ(bench.reports.back().requests, 1);

    // The research request: its tools, its schema, its input.
    const nlohmann::json body = nlohmann::json::parse(bench.api.sent().at(0).body);
    EXPECT_EQ(body.at("tool_choice"), "required");
    EXPECT_EQ(body.at("max_tool_calls"), 5);
    EXPECT_EQ(body.at("include"), nlohmann::json::array({"web_search_call.action.sources"}));
    EXPECT_EQ(body.at("tools").at(0).at("type"), "web_search");
    EXPECT_EQ(body.at("tools").at(0).at("filters").at("allowed_domains"), SetupResearch::domains());
    EXPECT_EQ(body.at("text").at("format").at("strict"), true);
    EXPECT_EQ(body.at("text").at("format").at("schema"), SetupRoute::schema());
    EXPECT_EQ(body.at("input"), SetupResearch::researchInput(bench.researchText(), ""));
}

TEST(SetupResearchPipelineTest, TypedPlanThatKeepsTheRouteSavesTheGuideRequest)
{
    PipelineBench bench;
    bench.api.reply("setup_route", 200, fixtures::researchReply(fixtures::compilingRouteAnswer()));
    const ResearchedSetup guide = bench.build();
    EXPECT_TRUE(guide.ready());
    EXPECT_EQ(guide.steps.size(), 8u);
    EXPECT_EQ(bench.api.sent().size(), 1u);
    EXPECT_EQ(guide.usage->requests, 1);
    ASSERT_TRUE(guide.recommendation);
    EXPECT_EQ(guide.recommendation->workflow,
        (std::vector<WorkflowMapStep>{{{"Stripe"}, "A paid invoice arrives"}, {{"Make"}, "Run the workflow"},
            {{"Mailchimp"}, "Find the subscriber by e-mail"}}));
    EXPECT_EQ(guide.fingerprint, SetupResearch::fingerprint(bench.requirements(), "m"));
}

TEST(SetupResearchPipelineTest, PlanThatDoesNotCompileLeadsToTheGuideRequest)
{
    PipelineBench bench;
    // Ten documentation pages read besides the catalogue's two: twelve
    // sources, and one page outside the official hosts left out.
    std::vector<std::string> read;
    for (int i = 0; i < 10; ++i)
        read.push_back("https://help.make.com/page-" + std::to_string(i));
    read.push_back("https://blog.example.com/make-stripe");
    std::set<std::string> sources = bench.cataloguePages();
    ASSERT_EQ(sources, (std::set<std::string>{fixtures::makeMailchimpPage, fixtures::makeStripePage}));
    sources.insert(read.begin(), read.end() - 1);
    const SetupBlueprint::SourceTable table = SetupBlueprint::sourceTable({sources.begin(), sources.end()});

    // The recorded answer's plan covers a mapping this workflow lacks.
    bench.api.reply("setup_route", 200, fixtures::researchReply(fixtures::buildableRouteAnswer, read));
    bench.api.reply("setup_blueprint", 200, fixtures::guideReply(bench.plannedGuideAnswer(table)));
    const ResearchedSetup guide = bench.build();

    EXPECT_TRUE(guide.ready());
    EXPECT_EQ(guide.usage->requests, 2);
    ASSERT_EQ(bench.sent("setup_blueprint").size(), 1u);
    const std::string input = inputOf(bench.sent("setup_blueprint").at(0));
    const std::string text = bench.researchText();
    EXPECT_TRUE(input.starts_with(text + "\nChecked module definitions:\n"));
    const nlohmann::json agreedJson = JsonReader::parse(fixtures::buildableRouteAnswer);
    const SetupRoute agreed = SetupRoute::fromJson(JsonReader(agreedJson));
    EXPECT_NE(input.find("\nAgreed research route:\n" + JsonWriter::canonical().write(agreed.toJson()) + "\n"),
        std::string::npos);
    std::string lines = "\nSource IDs:\n";
    for (const std::string id : {"S0", "S1", "S10", "S11", "S2", "S3", "S4", "S5", "S6", "S7", "S8", "S9"})
        lines += id + " = " + table.at(id) + (id == std::string("S9") ? "" : "\n");
    EXPECT_TRUE(input.ends_with(lines)) << input.substr(input.find("Source IDs"));
    EXPECT_EQ(input.find("example.com"), std::string::npos);

    const nlohmann::json body = nlohmann::json::parse(bench.sent("setup_blueprint").at(0).body);
    EXPECT_EQ(body.at("text").at("format").at("schema"),
        SetupBlueprint::bindingRequirements(bench.requirements(), agreed.guideSchema(table)));
    EXPECT_FALSE(body.contains("tools"));
    ASSERT_TRUE(guide.recommendation);
    EXPECT_EQ(guide.recommendation->workflow.back().action, "Find the subscriber by e-mail");
}

TEST(SetupResearchPipelineTest, GuideThatAsksAQuestionKeepsTheCompilersCard)
{
    PipelineBench bench;
    const nlohmann::json blueprint = {
        {"platform", "Make"},
        {"blocker", ""},
        {"question", "Which Mailchimp audience holds your customers?"},
        {"modules", nlohmann::json::array()},
        {"pages", nlohmann::json::array()},
        {"requirementsHash", fingerprint(bench.requirements())},
        {"requirementBindings", nlohmann::json::array()},
        {"resultBindings", nlohmann::json::array()},
        {"test", nlohmann::json::array()},
        {"runPlan", {{"mode", "event"}, {"summary", ""}, {"activation", nlohmann::json::array()},
                        {"sources", nlohmann::json::array()}}},
    };
    bench.api.reply("setup_route", 200, fixtures::researchReply(fixtures::buildableRouteAnswer));
    bench.api.reply("setup_blueprint", 200, fixtures::guideReply(blueprint.dump()));
    const ResearchedSetup guide = bench.build();
    EXPECT_EQ(guide.question, "Which Mailchimp audience holds your customers?");
    EXPECT_FALSE(guide.recommendation);
    EXPECT_EQ(guide.usage->requests, 2);
    EXPECT_EQ(guide.fingerprint, SetupResearch::fingerprint(bench.requirements(), "m"));
}

TEST(SetupResearchPipelineTest, AnswersThatFailTheirChecksAreSetAside)
{
    {
        PipelineBench bench;
        bench.api.reply("setup_route", 200, fixtures::researchReply("Here is the route: Make."));
        EXPECT_EQ(bench.failure(), "The guide needs a correction before it can be shown. Check: route-json.");
        EXPECT_TRUE(bench.rejected(bench.api.sent().at(0)));
    }
    {
        PipelineBench bench;
        bench.api.reply("setup_route", 200, fixtures::researchReply(fixtures::sourcelessModuleAnswer));
        EXPECT_EQ(bench.failure(), "The guide needs a correction before it can be shown. Check: route-json.");
    }
    {
        PipelineBench bench;
        bench.api.reply("setup_route", 200, fixtures::researchReply(fixtures::cardlessRouteAnswer));
        EXPECT_EQ(bench.failure(),
            "The setup plan needs a correction before it can be shown. Check: route-missing-recommendation.");
        EXPECT_TRUE(bench.rejected(bench.api.sent().at(0)));
        // Read again from its set-aside copy, it fails the same way without
        // a new request.
        EXPECT_EQ(bench.failure(),
            "The setup plan needs a correction before it can be shown. Check: route-missing-recommendation.");
        EXPECT_EQ(bench.api.sent().size(), 1u);
    }
    {
        PipelineBench bench;
        const std::set<std::string> sources = bench.cataloguePages();
        std::string answer = bench.plannedGuideAnswer(SetupBlueprint::sourceTable({sources.begin(), sources.end()}));
        const std::string cited = R"("sources":["S1"])";
        answer.replace(answer.find(cited), cited.size(), R"("sources":["S7"])");
        bench.api.reply("setup_route", 200, fixtures::researchReply(fixtures::buildableRouteAnswer));
        bench.api.reply("setup_blueprint", 200, fixtures::guideReply(answer));
        EXPECT_EQ(bench.failure(), "The guide needs a correction before it can be shown. Check: blueprint-sources.");
        EXPECT_TRUE(bench.rejected(bench.sent("setup_blueprint").at(0)));
        EXPECT_FALSE(bench.rejected(bench.sent("setup_route").at(0)));
    }
    {
        PipelineBench bench;
        bench.api.reply("setup_route", 200, fixtures::researchReply(fixtures::buildableRouteAnswer));
        bench.api.reply("setup_blueprint", 200, fixtures::guideReply(R"({"platform":"Make"})"));
        EXPECT_EQ(bench.failure(), "The guide needs a correction before it can be shown. Check: blueprint-json.");
        EXPECT_TRUE(bench.rejected(bench.sent("setup_blueprint").at(0)));
    }
}

TEST(SetupResearchPipelineTest, ResearchTextLimitIsCheckedBeforeAnyRequest)
{
    PipelineBench bench;
    bench.api.reply("setup_route", 200, fixtures::researchReply(fixtures::questionRouteAnswer));
    // The manual work is in the text twice, once as written and once
    // trimmed in the requirements: each " a" adds four bytes, each trailing
    // space one.
    const std::size_t missing = SetupResearch::maximumResearchTextBytes - bench.researchText().size();
    for (std::size_t i = 0; i < missing / 4; ++i)
        bench.item.summary += " a";
    bench.item.summary += std::string(missing % 4, ' ');
    ASSERT_EQ(bench.researchText().size(), SetupResearch::maximumResearchTextBytes);
    EXPECT_NO_THROW(bench.build());
    EXPECT_EQ(bench.api.sent().size(), 1u);

    PipelineBench over;
    over.item = bench.item;
    over.item.summary += " ";
    ASSERT_EQ(over.researchText().size(), SetupResearch::maximumResearchTextBytes + 1);
    EXPECT_EQ(over.failure(), "This workflow description is too large for setup research.");
    EXPECT_TRUE(over.api.sent().empty());
    EXPECT_TRUE(over.reports.empty());
}

TEST(SetupResearchPipelineTest, RerunsAreAnsweredFromTheCacheUnlessForced)
{
    PipelineBench bench;
    bench.api.reply("setup_route", 200, fixtures::researchReply(fixtures::questionRouteAnswer));
    bench.build();
    const ResearchedSetup again = bench.build();
    EXPECT_EQ(bench.api.sent().size(), 1u);
    EXPECT_EQ(again.usage->requests, 0);
    EXPECT_EQ(again.usage->reusedSteps, 1);

    bench.build(true);
    bench.build(true);
    ASSERT_EQ(bench.api.sent().size(), 3u);
    const std::string first = inputOf(bench.api.sent().at(1));
    const std::string second = inputOf(bench.api.sent().at(2));
    EXPECT_NE(first, second);
    const std::string refresh = "\nRefresh request bookkeeping (not workflow requirements): ";
    EXPECT_EQ(first.size() - first.rfind(refresh), refresh.size() + 36);
}

TEST(SetupResearchPipelineTest, StopAfterTheReplyIsACancellation)
{
    PipelineBench bench;
    bench.api.answer("setup_route", [&](const HttpRequest&, std::stop_token) {
        bench.stop.request_stop();
        return HttpResponse{fixtures::researchReply(fixtures::questionRouteAnswer), 200, {}};
    });
    EXPECT_THROW(bench.build(), CancellationError);
    ASSERT_FALSE(bench.reports.empty());
    EXPECT_EQ(bench.reports.back().requests, 1);
}

} // namespace
} // namespace skeinwell

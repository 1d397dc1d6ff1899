#include <gtest/gtest.h>

#include "SkeinwellCore/Foundation/Json.hpp"
#include "SkeinwellCore/Guides/ResearchedSetup.hpp"
#include "tests/Support/RoundTrip.hpp"

namespace skeinwell {
namespace {

constexpr Date readingTime{800'000'000.5};

ResearchedSetup readGuide(std::string_view text)
{
    const nlohmann::json parsed = JsonReader::parse(text);
    return ResearchedSetup::fromJson(JsonReader(parsed), readingTime);
}

nlohmann::json written(const ResearchedSetup& guide) { return JsonReader::parse(JsonWriter().write(guide.toJson())); }

ResearchedSetup::Step tagStep()
{
    ResearchedSetup::Step step;
    step.app = "Mailchimp";
    step.action = "Add/Remove Member Tags";
    step.heading = "Tag the contact";
    step.lines = {"In Tags, create one array item; map the Tag field.", "Save the module."};
    step.inputs = {"Email", "Tags"};
    step.sourceURLs = {"https://mailchimp.com/developer/marketing/api/list-member-tags/"};
    step.bindings
        = std::vector<ResearchedSetup::Binding>{{"Email", 0, "Respondent email"}, {"Audience", -1, "Main list"}};
    step.moduleID = "mailchimp:addRemoveATag";
    step.moduleInstance = "m2";
    step.target = ResearchedSetup::Target{"module", ""};
    step.location = "Mailchimp module settings";
    step.providerApp = "Mailchimp";
    return step;
}

// Every field of the guide and of its nested records present.
ResearchedSetup fullGuide()
{
    WorkflowRequirements requirements;
    requirements.snapshotVersion = 3;
    requirements.taskID = "task-1";
    requirements.task = "Tag new form respondents";
    requirements.tools = {{"Tally", "reference", {"Email"}}, {"Mailchimp", "destination", {"Tags"}}};
    requirements.unresolvedResults = {"tag name"};
    requirements.userContextHash = WorkflowRequirements::digest("");

    AnalysisUsage usage;
    usage.model = "gpt-6.1-sol";
    usage.started = Date{799'999'000};
    usage.elapsedSeconds = 12.25;
    usage.requests = 2;
    usage.cachedInputTokens = 0;
    AnalysisUsage::Stage stage;
    stage.name = "Research";
    stage.seconds = 3.5;
    stage.outcome = "response";
    stage.status = 200;
    stage.replayed = true;
    usage.stages = std::vector{stage};

    ResearchedSetup guide(Date{799'999'999.25});
    guide.preserveSetupOrder = true;
    guide.runPlan = ResearchedSetup::RunPlan{"event", "Runs when a form is submitted.",
        {"Switch it on.", "Submit a test."}, {"https://help.make.com/scheduling"}};
    guide.platform = "Make";
    guide.steps = {tagStep()};
    guide.test = {"Submit the form.", "Check the tag."};
    guide.fingerprint = "f00d";
    guide.model = "gpt-6.1-sol";
    guide.recommendation = SetupRecommendation{
        "Tag respondents", {{{"Tally"}, "New response"}}, "No manual tagging", "", {"https://tally.so/help"}};
    guide.usage = usage;
    guide.requirements = requirements;
    guide.requirementsHash = "abc";
    guide.requirementBindings = std::vector<WorkflowRequirementBinding>{{"map-1", 0, 1, "Map Email"}};
    guide.resultBindings
        = std::vector<WorkflowResultBinding>{{"result-1", 1, "Add the tag", {"Tags"}, {}, {"map-1"}, {}}};
    guide.sourcePolicyRevision = "official-docs-2026-10-12-v2";
    return guide;
}

TEST(ResearchedSetupTest, FullGuideRoundTripsWithEveryKey)
{
    const ResearchedSetup guide = fullGuide();
    fixtures::expectRoundTripReading(
        guide, [](const JsonReader& reader) { return ResearchedSetup::fromJson(reader, readingTime); });

    const nlohmann::json json = written(guide);
    for (const char* key : {"preserveSetupOrder", "runPlan", "platform", "blocker", "question", "steps", "test",
             "fingerprint", "model", "researchedAt", "recommendation", "usage", "requirements", "requirementsHash",
             "requirementBindings", "resultBindings", "sourcePolicyRevision"})
        EXPECT_TRUE(json.contains(key)) << key;
    EXPECT_EQ(json.size(), 17u);
    EXPECT_EQ(json["steps"][0].size(), 13u);
    EXPECT_EQ(json["steps"][0]["target"], (nlohmann::json{{"kind", "module"}, {"toModule", ""}}));
    EXPECT_EQ(json["researchedAt"], 799'999'999.25);

    // The stored time is kept, not replaced by the time of reading.
    EXPECT_EQ(readGuide(JsonWriter().write(guide.toJson())).researchedAt, guide.researchedAt);
}

TEST(ResearchedSetupTest, OldMinimalGuideReadsWithDefaultsAndWritesTheCurrentForm)
{
    const ResearchedSetup guide = readGuide(R"({"platform":"Zapier","blocker":"","test":["a","b"],
        "steps":[{"app":"Gmail","action":"Send","heading":"Send it","lines":["x"],"inputs":[],"outputs":[],"sourceURLs":[]}]})");

    EXPECT_EQ(guide.question, "");
    EXPECT_EQ(guide.fingerprint, "");
    EXPECT_EQ(guide.model, "");
    EXPECT_FALSE(guide.preserveSetupOrder);
    EXPECT_EQ(guide.researchedAt, readingTime);
    EXPECT_FALSE(guide.runPlan || guide.recommendation || guide.usage || guide.requirements || guide.requirementsHash
        || guide.requirementBindings || guide.resultBindings || guide.sourcePolicyRevision);
    const ResearchedSetup::Step& step = guide.steps.at(0);
    EXPECT_FALSE(
        step.bindings || step.moduleID || step.moduleInstance || step.target || step.location || step.providerApp);

    const nlohmann::json json = written(guide);
    EXPECT_EQ(json, JsonReader::parse(R"({"platform":"Zapier","blocker":"","question":"","fingerprint":"","model":"",
        "researchedAt":800000000.5,"preserveSetupOrder":false,"test":["a","b"],
        "steps":[{"app":"Gmail","action":"Send","heading":"Send it","lines":["x"],"inputs":[],"outputs":[],"sourceURLs":[]}]})"));
    fixtures::expectRoundTripReading(
        guide, [](const JsonReader& reader) { return ResearchedSetup::fromJson(reader, readingTime); });
}

TEST(ResearchedSetupTest, NullReadsAsMissingOnlyWhereAKeyMayBeMissing)
{
    const ResearchedSetup guide = readGuide(R"({"platform":"Make","blocker":"","steps":[],"test":[],
        "question":null,"fingerprint":null,"model":null,"researchedAt":null,"preserveSetupOrder":null,"runPlan":null,
        "recommendation":null,"usage":null,"requirements":null,"requirementsHash":null,"requirementBindings":null,
        "resultBindings":null,"sourcePolicyRevision":null,"unknown":{"ignored":true}})");
    EXPECT_EQ(guide.question, "");
    EXPECT_EQ(guide.researchedAt, readingTime);
    EXPECT_FALSE(guide.runPlan || guide.usage || guide.requirements || guide.sourcePolicyRevision);
}

TEST(ResearchedSetupTest, MissingRequiredKeyOrWrongTypeFailsTheWholeGuide)
{
    const std::string step
        = R"({"app":"A","action":"B","heading":"C","lines":[],"inputs":[],"outputs":[],"sourceURLs":[]})";
    const std::pair<std::string, std::string> cases[] = {
        {R"({"platform":"Make","steps":[],"test":[]})", "blocker"},
        {R"({"platform":"Make","blocker":null,"steps":[],"test":[]})", "blocker"},
        {R"({"blocker":"","steps":[],"test":[]})", "platform"},
        {R"({"platform":"Make","blocker":"","test":[]})", "steps"},
        {R"({"platform":"Make","blocker":"","steps":[]})", "test"},
        {R"({"platform":"Make","blocker":"","steps":[],"test":[],"question":7})", "question"},
        {R"({"platform":"Make","blocker":"","steps":[],"test":[],"researchedAt":"2026-01-01"})", "researchedAt"},
        {R"({"platform":"Make","blocker":"","steps":[],"test":[],"preserveSetupOrder":"true"})", "preserveSetupOrder"},
        {R"({"platform":"Make","blocker":"","steps":[],"test":[],"runPlan":{"mode":"event","summary":"s","activation":[]}})",
            "runPlan.sourceURLs"},
        {R"({"platform":"Make","blocker":"","steps":[],"test":[],"recommendation":{"title":"t","workflow":[],"benefit":"b","sourceURLs":[]}})",
            "recommendation.outputNote"},
        {R"({"platform":"Make","blocker":"","steps":[{"app":"A","action":"B","heading":"C","lines":[],"inputs":[],"outputs":[]}],"test":[]})",
            "steps[0].sourceURLs"},
        {R"({"platform":"Make","blocker":"","test":[],"steps":[)" + step.substr(0, step.size() - 1)
                + R"(,"target":{"kind":"filter"}}]})",
            "steps[0].target.toModule"},
        {R"({"platform":"Make","blocker":"","test":[],"steps":[)" + step.substr(0, step.size() - 1)
                + R"(,"bindings":[{"input":"i","fromStep":1.5,"output":"o"}]}]})",
            "steps[0].bindings[0].fromStep"},
        {R"({"platform":"Make","blocker":"","test":[],"steps":[)" + step.substr(0, step.size() - 1)
                + R"(,"moduleInstance":3}]})",
            "steps[0].moduleInstance"},
    };
    for (const auto& [text, path] : cases)
        fixtures::expectDecodingFailure(
            [](const JsonReader& reader) { ResearchedSetup::fromJson(reader, readingTime); }, text, path);
}

TEST(ResearchedSetupTest, ReadyNeedsEmptyBlockerAndQuestionAndAStep)
{
    struct Case {
        std::string blocker;
        std::string question;
        bool hasStep;
        bool ready;
    };
    const Case cases[] = {
        {"", "", true, true},
        {"", "", false, false},
        {" ", "", true, false},
        {"", "\n", true, false},
        {"Needs a paid plan.", "", true, false},
        {"", "Which list?", true, false},
    };
    for (const Case& c : cases) {
        ResearchedSetup guide(Date{800'000'000});
        guide.blocker = c.blocker;
        guide.question = c.question;
        if (c.hasStep)
            guide.steps = {tagStep()};
        EXPECT_EQ(guide.ready(), c.ready) << '"' << c.blocker << "\" \"" << c.question << '"' << c.hasStep;
    }
}

TEST(ResearchedSetupTest, DisplayLinesSplitOnlyTheExactTagInstruction)
{
    using Lines = std::vector<std::string>;
    const std::string prefix = "In Tags, create one array item; ";
    struct Case {
        std::optional<std::string> moduleID;
        Lines lines;
        Lines shown;
    };
    const Case cases[] = {
        {"mailchimp:addRemoveATag", {prefix + "map the Tag field.", "ignored"},
            {"Beside Tags, turn Map off and click Add item.", "Map the Tag field."}},
        // The first character is one user-perceived character, upper-cased in full.
        {"mailchimp:addRemoveATag",
            {prefix
                    + "e\xCC\x81"
                      "crire",
                "x"},
            {"Beside Tags, turn Map off and click Add item.",
                "E\xCC\x81"
                "crire"}},
        {"mailchimp:addRemoveATag",
            {prefix
                    + "\xC3\x9F"
                      "x",
                "x"},
            {"Beside Tags, turn Map off and click Add item.", "SSx"}},
        {"mailchimp:addRemoveATag", {prefix, "x"}, {"Beside Tags, turn Map off and click Add item.", ""}},
        {"mailchimp:addRemoveATag", {prefix + "a", "b", "c"}, {prefix + "a", "b", "c"}},
        {"mailchimp:addRemoveATag", {prefix + "a"}, {prefix + "a"}},
        {"mailchimp:addRemoveATag", {"in tags, create one array item; a", "b"},
            {"in tags, create one array item; a", "b"}},
        {"mailchimp:addRemoveATag", {"Open Tags; a", "b"}, {"Open Tags; a", "b"}},
        {"mailchimp:AddRemoveATag", {prefix + "a", "b"}, {prefix + "a", "b"}},
        {std::nullopt, {prefix + "a", "b"}, {prefix + "a", "b"}},
    };
    for (const Case& c : cases) {
        ResearchedSetup::Step step = tagStep();
        step.moduleID = c.moduleID;
        step.lines = c.lines;
        EXPECT_EQ(ResearchedSetup::displayLines(step), c.shown) << c.lines.front();
    }
}

} // namespace
} // namespace skeinwell

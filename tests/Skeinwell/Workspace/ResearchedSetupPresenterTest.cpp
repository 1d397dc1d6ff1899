#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "Skeinwell/Workspace/ResearchedSetupPresenter.hpp"
#include "SkeinwellCore/Concurrency/ManualExecutor.hpp"
#include "tests/Support/SuggestionFixtures.hpp"

namespace skeinwell {
namespace {

using Area = ResearchedSetupPresenter::Area;
using PageKind = ResearchedSetupPresenter::PageKind;
using Outcome = ResearchedSetupPresenter::Outcome;
using Section = ResearchedSetup::SetupSection;
using Node = ResearchedSetup::SetupNode;

// Freshness in these tests: a guide is current for the workflow its
// fingerprint names.
bool currentByFingerprint(const ResearchedSetup& guide, const Opportunity& workflow)
{
    return guide.fingerprint == "for-" + workflow.id;
}

ResearchedSetup readyOn(std::string platform, std::string fingerprint = "stale")
{
    ResearchedSetup guide = fixtures::readyGuide();
    guide.platform = std::move(platform);
    guide.fingerprint = std::move(fingerprint);
    return guide;
}

ResearchedSetup asking(std::string question, std::string fingerprint)
{
    ResearchedSetup guide = fixtures::readyGuide();
    guide.platform = "Asked";
    guide.question = std::move(question);
    guide.fingerprint = std::move(fingerprint);
    return guide;
}

ResearchedSetup blocked(std::string fingerprint)
{
    ResearchedSetup guide = fixtures::readyGuide();
    guide.platform = "Blocked";
    guide.blocker = "No module reads the form.";
    guide.fingerprint = std::move(fingerprint);
    return guide;
}

Opportunity workflowWith(std::string id, std::optional<ResearchedSetup> saved)
{
    Opportunity item = fixtures::plainSuggestion(std::move(id), "Enquiries to the tracker");
    item.researchedSetup = std::move(saved);
    return item;
}

TEST(ResearchedSetupPresenterTest, GuideChoice)
{
    const struct {
        const char* name;
        std::optional<ResearchedSetup> loaded;
        std::optional<ResearchedSetup> saved;
        std::optional<ResearchedSetup> candidateGuide; // the candidate exists when this or its flag is set
        bool hasCandidate;
        bool preferSaved;
        std::optional<std::string> shown; // the platform of the guide shown
    } cases[] = {
        {"nothing", std::nullopt, std::nullopt, std::nullopt, false, false, std::nullopt},
        {"a stale ready saved guide still shows", std::nullopt, readyOn("Saved"), std::nullopt, false, false, "Saved"},
        {"a current question wins over the ready saved guide", asking("Which list?", "for-w"), readyOn("Saved"),
            std::nullopt, false, false, "Asked"},
        {"unless the saved guide is preferred", asking("Which list?", "for-w"), readyOn("Saved"), std::nullopt, false,
            true, "Saved"},
        {"a stale question gives way", asking("Which list?", "stale"), readyOn("Saved"), std::nullopt, false, false,
            "Saved"},
        {"a stale question alone is no guide", asking("Which list?", "stale"), std::nullopt, std::nullopt, false, false,
            std::nullopt},
        {"the candidate's current question", std::nullopt, readyOn("Saved"), asking("Which list?", "for-c"), true,
            false, "Asked"},
        {"with a candidate a question must be current for the candidate", asking("Which list?", "for-w"),
            readyOn("Saved"), std::nullopt, true, false, "Saved"},
        {"both ready: the saved guide", readyOn("Loaded"), readyOn("Saved"), std::nullopt, false, false, "Saved"},
        {"only the returned guide", readyOn("Loaded"), std::nullopt, std::nullopt, false, false, "Loaded"},
        {"a current blocker is shown", std::nullopt, blocked("for-w"), std::nullopt, false, false, "Blocked"},
        {"a stale blocker gives way to the returned ready guide", readyOn("Loaded"), blocked("stale"), std::nullopt,
            false, false, "Loaded"},
        {"an empty question is a blocker, shown only while current", blocked("for-w"), std::nullopt, std::nullopt,
            false, false, "Blocked"},
    };
    for (const auto& c : cases) {
        const Opportunity item = workflowWith("w", c.saved);
        std::optional<Opportunity> candidate;
        if (c.hasCandidate)
            candidate = workflowWith("c", c.candidateGuide);
        const std::optional<ResearchedSetup> shown
            = ResearchedSetupPresenter::chooseGuide(c.loaded, item, candidate, c.preferSaved, currentByFingerprint);
        EXPECT_EQ(shown ? std::optional(shown->platform) : std::nullopt, c.shown) << c.name;
    }
}

TEST(ResearchedSetupPresenterTest, ReadyGuidesAreNeverCheckedForFreshness)
{
    int checks = 0;
    const auto counting = [&checks](const ResearchedSetup&, const Opportunity&) {
        ++checks;
        return false;
    };
    ResearchedSetupPresenter::chooseGuide(
        readyOn("Loaded"), workflowWith("w", readyOn("Saved")), std::nullopt, false, counting);
    EXPECT_EQ(checks, 0);
}

TEST(ResearchedSetupPresenterTest, TitleAndIntroduction)
{
    EXPECT_EQ(ResearchedSetupPresenter::title(readyOn("Make")), "Build this in Make");
    EXPECT_EQ(ResearchedSetupPresenter::title(readyOn("make")), "Build with make");
    EXPECT_EQ(ResearchedSetupPresenter::title(readyOn("Zapier")), "Build with Zapier");

    const auto withRecommendation = [](std::string benefit, std::string note, bool runPlan, bool card = true) {
        ResearchedSetup guide = readyOn("Make");
        if (runPlan)
            guide.runPlan = ResearchedSetup::RunPlan{"event", "Runs on each new answer.", {}, {}};
        if (card) {
            guide.recommendation = SetupRecommendation{};
            guide.recommendation->benefit = std::move(benefit);
            guide.recommendation->outputNote = std::move(note);
        }
        return guide;
    };
    const struct {
        const char* name;
        ResearchedSetup guide;
        std::string introduction;
    } cases[] = {
        {"benefit and note, line feeds become spaces",
            withRecommendation("No more copying\nby hand.", "Tags\r\narrive later.", true),
            "No more copying by hand. Tags\r arrive later."},
        {"a blank note is left out", withRecommendation("Saves time.", " \n ", true), "Saves time."},
        {"both blank: empty even with a run plan", withRecommendation(" ", "\n", true), ""},
        {"without a card: the run plan's summary", withRecommendation("", "", true, false), "Runs on each new answer."},
        {"neither", withRecommendation("", "", false, false), ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ResearchedSetupPresenter::introduction(c.guide), c.introduction) << c.name;
}

TEST(ResearchedSetupPresenterTest, AnswerLimits)
{
    std::string combining;
    for (int i = 0; i < 1200; ++i)
        combining += "e\u0301";
    const struct {
        const char* name;
        std::string answer;
        bool running;
        bool enabled;
    } cases[] = {
        {"1,200 characters of two code points each", combining, false, true},
        {"1,201 characters", combining + "a", false, false},
        {"spaces and line breaks", "  \n\t\r\n ", false, false},
        {"empty", "", false, false},
        {"while research runs", "Mailchimp", true, false},
        {"surrounding white space is counted but allowed", "  Mailchimp\n", false, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ResearchedSetupPresenter::canRemember(c.answer, c.running), c.enabled) << c.name;
}

TEST(ResearchedSetupPresenterTest, ErrorSplitsAtTheFirstCheck)
{
    using Split = std::pair<std::string, std::optional<std::string>>;
    EXPECT_EQ(ResearchedSetupPresenter::splitError(
                  "The guide needs a correction before it can be shown. Check: requirements-mapping-coverage."),
        (Split{"The guide needs a correction before it can be shown.", "requirements-mapping-coverage."}));
    EXPECT_EQ(ResearchedSetupPresenter::splitError("A. Check: one. Check: two."), (Split{"A.", "one. Check: two."}));
    EXPECT_EQ(ResearchedSetupPresenter::splitError("No connection.Check: x"), (Split{"No connection.Check: x", {}}));
}

ResearchedSetup::Step sectionStep(std::string app, std::string instance, std::string heading,
    std::vector<std::string> lines, std::string kind = "module", std::string toModule = "")
{
    ResearchedSetup::Step step;
    step.app = std::move(app);
    step.action = "Act";
    step.heading = std::move(heading);
    step.lines = std::move(lines);
    step.moduleInstance = std::move(instance);
    step.target = ResearchedSetup::Target{std::move(kind), std::move(toModule)};
    return step;
}

// Two sections: the form's module, then Mailchimp's with two steps.
ResearchedSetup twoSectionGuide(std::optional<std::string> runMode)
{
    ResearchedSetup guide = readyOn("Make");
    guide.steps = {
        sectionStep("Tally", "form", "Watch answers", {"Add Tally.", "Pick the form."}),
        sectionStep("Mailchimp", "tag", "Choose the audience", {"Pick the audience."}),
        sectionStep("Mailchimp", "tag", "Add the tag", {"Map the tag."}),
    };
    guide.test = {"Submit the form.", "Open the contact."};
    if (runMode)
        guide.runPlan = ResearchedSetup::RunPlan{*runMode, "Runs on each answer.", {"Save.", "Switch it on."}, {}};
    return guide;
}

TEST(ResearchedSetupPresenterTest, Pages)
{
    using Rows = std::vector<ScenarioSetting>;
    const ResearchedSetup event = twoSectionGuide("event");
    const ResearchedSetup manual = twoSectionGuide("manual");
    const ResearchedSetup noRun = twoSectionGuide(std::nullopt);
    ResearchedSetup noTests = noRun;
    noTests.test.clear();
    ASSERT_EQ(setupSections(event).size(), 2u);

    const struct {
        const char* name;
        const ResearchedSetup& guide;
        std::optional<std::int64_t> selected;
        PageKind kind;
        Rows rows;
        std::string finishTitle;
        std::optional<std::int64_t> finishTarget;
    } cases[] = {
        {"first section", event, 0, PageKind::section, {{"Watch answers", "Add Tally.\nPick the form."}}, "Next \u2192",
            1},
        {"last section", event, 1, PageKind::section,
            {{"Choose the audience", "Pick the audience."}, {"Add the tag", "Map the tag."}}, "Try it \u2192", 2},
        {"test page with a run plan", event, 2, PageKind::test,
            {{"Try one test", "Submit the form.\nOpen the contact."}}, "Next \u2192", 3},
        {"test page without one", noRun, 2, PageKind::test, {{"Try one test", "Submit the form.\nOpen the contact."}},
            "Done", std::nullopt},
        {"test page without tests", noTests, 2, PageKind::test, {{"Try one test", ""}}, "Done", std::nullopt},
        {"event run page", event, 3, PageKind::run, {{"Switch it on in Make", "Save.\nSwitch it on."}}, "Done",
            std::nullopt},
        {"manual run page", manual, 3, PageKind::run, {{"Run when you need it", "Save.\nSwitch it on."}}, "Done",
            std::nullopt},
        {"N + 1 without a run plan", noRun, 3, PageKind::none, {}, "", std::nullopt},
        {"past the pages", event, 4, PageKind::none, {}, "", std::nullopt},
        {"no page", event, std::nullopt, PageKind::none, {}, "", std::nullopt},
    };
    for (const auto& c : cases) {
        const ResearchedSetupPresenter::Page page
            = ResearchedSetupPresenter::page(c.guide, setupSections(c.guide), c.selected);
        EXPECT_EQ(page.kind, c.kind) << c.name;
        EXPECT_EQ(page.rows, c.rows) << c.name;
        EXPECT_EQ(page.finishTitle, c.finishTitle) << c.name;
        EXPECT_EQ(page.finishTarget, c.finishTarget) << c.name;
    }
    const ResearchedSetupPresenter::Page test = ResearchedSetupPresenter::page(noTests, setupSections(noTests), 2);
    EXPECT_EQ(test.instructionLines, std::vector<std::vector<std::string>>{{}}) << "one entry, even when empty";
}

TEST(ResearchedSetupPresenterTest, ModuleDetails)
{
    Section section;
    section.kind = "module";
    ResearchedSetup::Step first = sectionStep("Mailchimp", "tag", "a", {});
    first.inputs = {"Email", "Tag"};
    first.outputs = {"Contact"};
    first.sourceURLs = {"https://mailchimp.com/help/b", "https://apps.make.com/mailchimp", "not an address",
        "file:///home/me/notes.txt"};
    ResearchedSetup::Step second = sectionStep("Mailchimp", "tag", "b", {});
    second.inputs = {"Email"};
    second.sourceURLs = {"https://apps.make.com/mailchimp", "https:no-host", " "};
    section.steps = {first, second};

    const ResearchedSetupPresenter::ModuleDetails details = ResearchedSetupPresenter::moduleDetails(section);
    EXPECT_EQ(details.uses, "Uses: Email, Tag, Email");
    EXPECT_EQ(details.provides, "Provides: Contact");
    const std::vector<GuideLink> links{
        {false, "file:///home/me/notes.txt", ""},
        {true, "https://apps.make.com/mailchimp", "apps.make.com"},
        {true, "https://mailchimp.com/help/b", "mailchimp.com"},
        {true, "https:no-host", ""},
    };
    EXPECT_EQ(details.links, links);

    Section bare;
    bare.steps = {sectionStep("Tally", "form", "a", {})};
    EXPECT_EQ(ResearchedSetupPresenter::moduleDetails(bare), ResearchedSetupPresenter::ModuleDetails{});
}

Section mapSection(std::string kind, std::string owner, std::string destination = "")
{
    Section section;
    section.kind = std::move(kind);
    section.owner = std::move(owner);
    section.destination = std::move(destination);
    return section;
}

struct MapFixture {
    std::vector<Node> nodes{
        {"A", "Tally", "Watch"}, {"B", "Mailchimp", "Get"}, {"C", "Mailchimp", "Tag"}, {"D", "Slack", "Post"}};
    std::vector<Section> sections{
        mapSection("module", "A"), // 0
        mapSection("module", "B"), // 1
        mapSection("filter", "B", "C"), // 2
        mapSection("module", "C"), // 3
        mapSection("retry", "C"), // 4
        mapSection("settings", ""), // 5
        mapSection("external", "A"), // 6
        mapSection("module", "A"), // 7: a later module section of A
        mapSection("retry", "D"), // 8: D has no module section
    };
};

TEST(ResearchedSetupPresenterTest, MapNodesTargetsAndRings)
{
    const MapFixture map;
    const std::vector<ResearchedSetupPresenter::MapNode> closed
        = ResearchedSetupPresenter::mapNodes(map.nodes, map.sections, std::nullopt);
    ASSERT_EQ(closed.size(), 4u);
    EXPECT_EQ(closed[0].target, 0);
    EXPECT_EQ(closed[1].target, 1);
    EXPECT_EQ(closed[2].target, 3);
    EXPECT_EQ(closed[2].filter, 2);
    EXPECT_EQ(closed[3].target, -1) << "a node without a module section closes the pages";
    EXPECT_EQ(closed[1].filter, std::nullopt);

    const struct {
        std::int64_t selected;
        std::vector<std::string> ringed;
        bool filterOpen;
    } cases[] = {
        {0, {"A"}, false},
        {2, {}, true},
        {4, {"C"}, false},
        {5, {}, false},
        {6, {"A"}, false},
        {8, {"D"}, false},
        {9, {}, false},
    };
    for (const auto& c : cases) {
        std::vector<std::string> ringed;
        bool filterOpen = false;
        for (const auto& node : ResearchedSetupPresenter::mapNodes(map.nodes, map.sections, c.selected)) {
            if (node.ringed)
                ringed.push_back(node.id);
            filterOpen = filterOpen || node.filterOpen;
        }
        EXPECT_EQ(ringed, c.ringed) << c.selected;
        EXPECT_EQ(filterOpen, c.filterOpen) << c.selected;
    }
}

TEST(ResearchedSetupPresenterTest, ScrollTargets)
{
    const MapFixture map;
    const struct {
        std::optional<std::int64_t> selected;
        std::optional<std::int64_t> target;
    } cases[] = {
        {0, 0},
        {1, 1},
        {2, 2},
        {3, 3},
        {4, 3}, // a retry scrolls to its owner's module
        {5, std::nullopt}, // settings have no map item
        {6, std::nullopt}, // nor external sections
        {7, std::nullopt}, // nor an owner's later module section
        {8, std::nullopt}, // a retry whose owner has no module section
        {9, std::nullopt}, // the pages after the sections
        {std::nullopt, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ResearchedSetupPresenter::scrollTarget(map.nodes, map.sections, c.selected), c.target)
            << (c.selected ? *c.selected : -1);
}

// Research answered on a manual GUI thread, as the model answers it.
struct FakeWorkspaceResearch {
    struct Call {
        std::string question;
        std::string answer;
        bool forceRefresh;
        std::stop_token stop;
        ResearchedSetupPresenter::Reply reply;
    };

    ManualClock clock;
    ManualExecutor main{clock};
    std::vector<Call> calls;
    int cancels = 0;

    void attach(ResearchedSetupPresenter& view)
    {
        view.setCurrentTest(currentByFingerprint);
        view.setResearch([this](std::string question, std::string answer, bool force, std::stop_token stop,
                             ResearchedSetupPresenter::Reply reply) {
            calls.push_back({std::move(question), std::move(answer), force, std::move(stop), std::move(reply)});
        });
        view.setCancelResearch([this] { ++cancels; });
    }

    void answer(std::size_t call, Outcome outcome)
    {
        main.post([reply = calls.at(call).reply, outcome = std::move(outcome)] { reply(outcome); });
        main.runUntilIdle();
    }
};

ResearchedSetupPresenter::Inputs inputsFor(Opportunity item)
{
    ResearchedSetupPresenter::Inputs inputs;
    inputs.item = std::move(item);
    inputs.modelName = "gpt-test";
    return inputs;
}

TEST(ResearchedSetupPresenterTest, AppearingStartsResearchOnceWithoutAGuide)
{
    FakeWorkspaceResearch research;
    ResearchedSetupPresenter view;
    research.attach(view);
    view.setInputs(inputsFor(workflowWith("w", std::nullopt)));
    view.appear();
    view.appear();
    ASSERT_EQ(research.calls.size(), 1u);
    EXPECT_EQ(research.calls[0].question, "");
    EXPECT_FALSE(research.calls[0].forceRefresh);
    EXPECT_TRUE(view.running());
    EXPECT_FALSE(view.canResearch());

    view.startResearch("", "", true);
    EXPECT_EQ(research.calls.size(), 1u) << "a second press while research runs";

    research.answer(0, Outcome{std::nullopt, "No connection."});
    EXPECT_FALSE(view.running());
    EXPECT_EQ(view.error(), "No connection.");
    EXPECT_TRUE(view.showsTryAgain());
    view.appear();
    EXPECT_EQ(research.calls.size(), 1u);
}

TEST(ResearchedSetupPresenterTest, AGuideOnShowStartsNothing)
{
    FakeWorkspaceResearch research;
    ResearchedSetupPresenter view;
    research.attach(view);
    view.setInputs(inputsFor(workflowWith("w", readyOn("Make"))));
    view.appear();
    EXPECT_TRUE(research.calls.empty());
    EXPECT_EQ(view.area(), Area::ready);
}

TEST(ResearchedSetupPresenterTest, TheDemonstrationNeverResearches)
{
    FakeWorkspaceResearch research;
    ResearchedSetupPresenter view;
    research.attach(view);
    view.setDemo(true);
    view.setInputs(inputsFor(workflowWith("w", std::nullopt)));
    view.appear();
    view.research(true);
    EXPECT_TRUE(research.calls.empty());
    EXPECT_FALSE(view.canResearch());
    EXPECT_FALSE(view.attemptedResearch());
}

TEST(ResearchedSetupPresenterTest, AReturnedQuestionIsAnsweredAndTheAnswerSent)
{
    FakeWorkspaceResearch research;
    ResearchedSetupPresenter view;
    research.attach(view);
    view.setInputs(inputsFor(workflowWith("w", readyOn("Make"))));
    view.appear();
    view.select(1);
    view.research(true);
    research.answer(0, Outcome{asking("Which audience?", "for-w"), ""});
    EXPECT_EQ(view.area(), Area::question);
    EXPECT_EQ(view.selected(), std::nullopt) << "a returned guide closes the page";

    view.showSavedGuide();
    EXPECT_EQ(view.area(), Area::ready);
    view.setAnswer(" Newsletter ");
    // Research clears the preference again, so the still-current question returns.
    view.research(false);
    EXPECT_EQ(view.area(), Area::question);
    research.answer(1, Outcome{std::nullopt, "Later."});

    view.remember();
    ASSERT_EQ(research.calls.size(), 3u);
    EXPECT_EQ(research.calls[2].question, "Which audience?");
    EXPECT_EQ(research.calls[2].answer, " Newsletter ");
    research.answer(2, Outcome{readyOn("Make", "for-w"), ""});
    EXPECT_EQ(view.answer(), "");
    EXPECT_EQ(view.area(), Area::ready);
}

TEST(ResearchedSetupPresenterTest, AFailureKeepsGuidePageAndAnswer)
{
    FakeWorkspaceResearch research;
    ResearchedSetupPresenter view;
    research.attach(view);
    view.setInputs(inputsFor(workflowWith("w", twoSectionGuide("event"))));
    view.select(1);
    view.setAnswer("draft");
    view.research(true);
    research.answer(0,
        Outcome{std::nullopt,
            "The guide needs a correction before it can be shown. Check: requirements-mapping-coverage."});
    EXPECT_EQ(view.area(), Area::ready);
    EXPECT_EQ(view.selected(), 1);
    EXPECT_EQ(view.answer(), "draft");
    EXPECT_EQ(
        view.property("errorText").toString().toStdString(), "The guide needs a correction before it can be shown.");
    EXPECT_EQ(view.property("errorDetails").toString().toStdString(), "requirements-mapping-coverage.");
}

TEST(ResearchedSetupPresenterTest, CancelDropsTheResultAndStopsTheModelOnce)
{
    FakeWorkspaceResearch research;
    ResearchedSetupPresenter view;
    research.attach(view);
    view.setInputs(inputsFor(workflowWith("w", std::nullopt)));
    view.appear();
    view.cancel();
    EXPECT_EQ(research.cancels, 1);
    EXPECT_FALSE(view.running());
    EXPECT_TRUE(research.calls[0].stop.stop_requested());
    view.cancel();
    EXPECT_EQ(research.cancels, 1);

    // The model's answer to the dropped task changes nothing.
    research.answer(0, Outcome{readyOn("Make"), ""});
    EXPECT_EQ(view.area(), Area::none);
    EXPECT_EQ(view.error(), std::nullopt);

    view.research(true);
    ASSERT_EQ(research.calls.size(), 2u);
    research.answer(1, Outcome{});
    EXPECT_FALSE(view.running());
    EXPECT_EQ(view.error(), std::nullopt) << "a cancellation shows no message";
}

TEST(ResearchedSetupPresenterTest, DisappearingDropsWithoutStoppingTheModel)
{
    FakeWorkspaceResearch research;
    auto view = std::make_unique<ResearchedSetupPresenter>();
    research.attach(*view);
    view->setInputs(inputsFor(workflowWith("w", std::nullopt)));
    view->appear();
    view.reset();
    EXPECT_EQ(research.cancels, 0);
    EXPECT_TRUE(research.calls[0].stop.stop_requested());
    // Delivered to a presenter that is gone.
    research.answer(0, Outcome{readyOn("Make"), ""});
}

TEST(ResearchedSetupPresenterTest, MapScrollsOnlyOnLaterChanges)
{
    ResearchedSetupPresenter view;
    view.setInputs(inputsFor(workflowWith("w", twoSectionGuide("event"))));
    std::vector<int> scrolled;
    QObject::connect(
        &view, &ResearchedSetupPresenter::scrollRequested, [&scrolled](int identity) { scrolled.push_back(identity); });
    view.select(0);
    view.appear();
    view.select(1);
    view.finishPage();
    view.finishPage();
    view.select(0);
    EXPECT_EQ(scrolled, (std::vector<int>{1, 0}));
    EXPECT_EQ(view.selected(), 0);
}

TEST(ResearchedSetupPresenterTest, AboutTheGuide)
{
    ResearchedSetup guide = twoSectionGuide("event");
    guide.model = "gpt-5";
    guide.researchedAt = Date::fromUnix(1'765'700'000); // 14 Dec 2025, 08:13 UTC
    ResearchedSetupPresenter view;
    view.setInputs(inputsFor(workflowWith("w", guide)));
    const std::vector<std::string> closed{
        "Based on documentation. You'll still need to test it in your own accounts.",
        "Prepared Dec 14, 2025 using gpt-5.",
        "Module definitions were checked on 7 October 2026. Your account's fields are checked during setup.",
        "Runs on each answer.",
    };
    EXPECT_EQ(view.aboutLines(), closed);
    view.select(0);
    // With a page open the introduction moves here, and the same summary is
    // not repeated.
    std::vector<std::string> open = closed;
    open.pop_back();
    open.insert(open.begin(), "Runs on each answer.");
    EXPECT_EQ(view.aboutLines(), open);
}

} // namespace
} // namespace skeinwell

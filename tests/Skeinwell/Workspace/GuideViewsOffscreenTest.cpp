#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QAccessible>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include "Skeinwell/App/ShellEngine.hpp"
#include "Skeinwell/Workspace/ToolIcons.hpp"
#include "Skeinwell/Workspace/ResearchedSetupPresenter.hpp"
#include "Skeinwell/Workspace/SetupDetailsPresenter.hpp"
#include "Skeinwell/Workspace/WorkflowWorkspacePresenter.hpp"
#include "SkeinwellCore/Concurrency/ManualExecutor.hpp"
#include "SkeinwellCore/Concurrency/WorkerPool.hpp"
#include "SkeinwellCore/Review/ToolVisual.hpp"
#include "tests/Support/ObservationFixtures.hpp"
#include "tests/Support/ShellFixtures.hpp"
#include "tests/Support/SuggestionFixtures.hpp"

namespace skeinwell {
namespace {

// One view at a time in a window of its own, drawn by the software renderer.
class GuideViewsOffscreenTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        fixtures::startShellApplication();
        // The shipped tool images, as the application finds them, so the
        // pictures show the maps as the owner sees them.
        BrandCatalog::useFolder(SKEINWELL_BRAND_ICONS_DIR);
        ToolIconStore::configure(std::filesystem::path(SKEINWELL_BRAND_ICONS_DIR), {});
    }

    void SetUp() override
    {
        ShellEngine::prepare(engine);
        window.resize(1180, 760);
        window.show();
    }
    void TearDown() override { root.reset(); }

    // `body` placed on the workspace surface at `width`, with `initial`
    // properties given to the root.
    QQuickItem* load(const QString& body, int width, const QVariantMap& initial = {}, int height = 760)
    {
        root.reset();
        QQmlComponent component(&engine);
        component.setData(("import QtQuick\nimport Skeinwell\nRectangle {\ncolor: Theme.workspaceSurface\nwidth: "
                              + QString::number(width) + "\nheight: " + QString::number(height) + "\n" + body + "\n}")
                              .toUtf8(),
            QUrl(QStringLiteral("qrc:/guide-views/View.qml")));
        root.reset(qobject_cast<QQuickItem*>(component.createWithInitialProperties(initial)));
        EXPECT_NE(root, nullptr) << component.errorString().toStdString();
        if (root) {
            window.resize(width, height);
            root->setParentItem(window.contentItem());
        }
        settle();
        return root.get();
    }
    void settle() { fixtures::settleWindow(window); }
    QImage picture(const std::string& name)
    {
        settle();
        QImage image = window.grabWindow();
        image.save(QString::fromStdString((fixtures::viewPictureFolder() / (name + ".png")).string()));
        return image;
    }
    std::vector<std::string> texts() const
    {
        std::vector<std::string> found;
        guideViewTexts(window.contentItem(), found);
        return found;
    }
    bool shows(const std::string& text) const
    {
        const std::vector<std::string> all = texts();
        return std::find(all.begin(), all.end(), text) != all.end();
    }
    QQuickItem* accessible(const QString& name) const { return guideViewAccessible(window.contentItem(), name); }
    // The first item in the item tree under `item` with this object name;
    // repeated delegates have no QObject parent to find them by.
    static QQuickItem* named(QQuickItem* item, const QString& name)
    {
        if (item == nullptr)
            return nullptr;
        if (item->objectName() == name)
            return item;
        for (QQuickItem* child : item->childItems())
            if (QQuickItem* found = named(child, name))
                return found;
        return nullptr;
    }
    void click(QQuickItem* item)
    {
        ASSERT_NE(item, nullptr);
        QTest::mouseClick(&window, Qt::LeftButton, Qt::NoModifier,
            item->mapToScene(QPointF(std::min(20.0, item->width() / 2), item->height() / 2)).toPoint());
        settle();
    }
    void click(const QString& name)
    {
        QQuickItem* item = accessible(name);
        ASSERT_NE(item, nullptr) << name.toStdString();
        click(item);
    }

    static void guideViewTexts(QQuickItem* item, std::vector<std::string>& found)
    {
        if (item == nullptr || !item->isVisible() || item->opacity() == 0)
            return;
        const QVariant text = item->property("text");
        if (text.isValid() && (item->inherits("QQuickText") || item->inherits("QQuickTextEdit"))) {
            const QString value = text.toString();
            if (!value.isEmpty())
                found.push_back(value.toStdString());
        }
        for (QQuickItem* child : item->childItems())
            guideViewTexts(child, found);
    }
    static QQuickItem* guideViewAccessible(QQuickItem* item, const QString& name)
    {
        if (item == nullptr || !item->isVisible())
            return nullptr;
        if (QAccessibleInterface* node = QAccessible::queryAccessibleInterface(item))
            if (node->text(QAccessible::Name) == name)
                return item;
        for (QQuickItem* child : item->childItems())
            if (QQuickItem* found = guideViewAccessible(child, name))
                return found;
        return nullptr;
    }

    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> root;
};

constexpr const char* pagerBody = R"(
property alias pager: pager
property int finishes: 0
property int closes: 0
SetupInstructionPager {
    id: pager
    x: 20; y: 20; width: parent.width - 40
    rows: [{ "label": "Add Tally", "value": "Create a scenario in Make.\nAdd Tally \u2192 Watch New Responses." },
           { "label": "Choose your form", "value": "Pick the onboarding form." }]
    finishTitle: "Next setup step \u2192"
    finishable: true
    onFinishRequested: parent.finishes += 1
    onCloseRequested: parent.closes += 1
}
)";

TEST_F(GuideViewsOffscreenTest, PagerWithAndWithoutItsCloseButton)
{
    for (const int width : {1180, 640}) {
        for (const bool closable : {true, false}) {
            SCOPED_TRACE(std::to_string(width) + (closable ? " with close" : " without close"));
            QQuickItem* view = load(pagerBody, width);
            ASSERT_NE(view, nullptr);
            auto* pager = view->property("pager").value<QQuickItem*>();
            pager->setProperty("closable", closable);
            settle();
            EXPECT_TRUE(shows("Add Tally"));
            EXPECT_TRUE(shows("Add Tally \u2192 Watch New Responses."));
            EXPECT_TRUE(shows("Step 1 of 2"));
            EXPECT_EQ(accessible("Close setup") != nullptr, closable);
            auto* heading = pager->findChild<QQuickItem*>(QStringLiteral("pageHeading"));
            ASSERT_NE(heading, nullptr);
            EXPECT_DOUBLE_EQ(heading->width(), pager->width() - 40 - (closable ? 32 : 0));
            picture("guide-pager-" + std::to_string(width) + (closable ? "-close" : "-plain"));

            click("Continue \u2192");
            EXPECT_TRUE(shows("Step 2 of 2"));
            EXPECT_TRUE(shows("Pick the onboarding form."));
            click("Next setup step \u2192");
            EXPECT_EQ(view->property("finishes").toInt(), 1);
            if (closable) {
                click("Close setup");
                EXPECT_EQ(view->property("closes").toInt(), 1);
            }
        }
    }
}

constexpr const char* taggingBody = R"(
property int page: -1
MakeTaggingSetupView {
    x: 20; y: 20; width: parent.width - 40
    selected: parent.page
    onSelectRequested: (value) => parent.page = value
}
)";

TEST_F(GuideViewsOffscreenTest, TaggingGuideStates)
{
    for (const int width : {1180, 640}) {
        SCOPED_TRACE(width);
        // Tall enough that the test card's last button can be pressed.
        QQuickItem* view = load(taggingBody, width, {}, 1000);
        ASSERT_NE(view, nullptr);
        EXPECT_NE(accessible("Step 1. Tally: Watch New Responses"), nullptr);
        const std::string size = std::to_string(width);
        picture("guide-tagging-" + size + "-start");

        click("Start setup");
        EXPECT_EQ(view->property("page").toInt(), 1);
        EXPECT_TRUE(shows("Step 1 of 3"));
        click("Need help?");
        EXPECT_TRUE(shows("Hidden field empty?"));
        EXPECT_TRUE(shows("Make's instructions \u2197"));
        picture("guide-tagging-" + size + "-step-1-help");

        click("Step 3. Mailchimp: Add/Remove Member Tags");
        EXPECT_TRUE(shows("Add the tag module"));
        EXPECT_FALSE(shows("Hidden field empty?")) << "another step starts with its help closed";
        for (int page = 0; page < 4; ++page)
            click("Continue \u2192");
        click("Test the workflow \u2192");
        EXPECT_EQ(view->property("page").toInt(), 4);
        EXPECT_TRUE(shows("Try it with one contact"));
        click("More checks, if you need them");
        EXPECT_TRUE(shows("Different answers: Try another contact with different answers. Their tags should follow "
                          "the form values."));
        picture("guide-tagging-" + size + "-test-checks");

        click("It worked \u2014 finish");
        EXPECT_EQ(view->property("page").toInt(), -1);
        EXPECT_NE(accessible("Start setup"), nullptr);
    }
}

ResearchedSetup::Step guideViewStep(
    std::string app, std::string instance, std::string heading, std::string kind = "module", std::string toModule = "")
{
    ResearchedSetup::Step step;
    step.app = std::move(app);
    step.action = "Watch new records and pass each one on to the next module";
    step.heading = std::move(heading);
    step.lines = {"Open the module.", "Choose the connection."};
    step.inputs = {"Email"};
    step.outputs = {"Record ID"};
    step.sourceURLs = {"https://apps.make.com/" + instance, "file:///home/owner/notes.txt"};
    step.moduleInstance = std::move(instance);
    step.target = ResearchedSetup::Target{std::move(kind), std::move(toModule)};
    return step;
}

// A ready Make guide of twelve modules, with a filter on the line into the
// ninth.
ResearchedSetup twelveModuleGuide()
{
    static const char* apps[] = {"Tally", "Mailchimp", "Google Sheets", "Slack", "Airtable", "Notion"};
    ResearchedSetup guide = fixtures::readyGuide();
    guide.platform = "Make";
    guide.steps.clear();
    for (int i = 0; i < 12; ++i) {
        if (i == 8)
            guide.steps.push_back(guideViewStep("Make", "m7", "Only complete records", "filter", "m8"));
        guide.steps.push_back(
            guideViewStep(apps[i % 6], "m" + std::to_string(i), "Set up module " + std::to_string(i + 1)));
    }
    guide.preserveSetupOrder = true;
    guide.test = {"Submit one record.", "Check the last module."};
    guide.runPlan = ResearchedSetup::RunPlan{"event", "Runs on every new record.", {"Save.", "Switch it on."}, {}};
    guide.model = "gpt-5";
    return guide;
}

ResearchedSetup guideViewQuestion()
{
    ResearchedSetup guide = fixtures::readyGuide();
    guide.question = "Which Mailchimp audience holds your members?";
    return guide;
}

ResearchedSetup guideViewBlocker()
{
    ResearchedSetup guide = fixtures::readyGuide();
    guide.blocker = "No documented module reads the form's answers.";
    return guide;
}

// The guide view with research answered by the test.
struct GuideViewState {
    explicit GuideViewState(std::optional<ResearchedSetup> saved, bool withResearch = true)
    {
        ResearchedSetupPresenter::Inputs inputs;
        inputs.item = fixtures::plainSuggestion("w", "Enquiries to the tracker");
        inputs.item.researchedSetup = std::move(saved);
        inputs.modelName = "gpt-5";
        presenter.setCurrentTest([](const ResearchedSetup&, const Opportunity&) { return true; });
        presenter.setInputs(std::move(inputs));
        if (withResearch)
            presenter.setResearch([this](std::string, std::string, bool, std::stop_token,
                                      ResearchedSetupPresenter::Reply reply) { replies.push_back(std::move(reply)); });
        presenter.setCancelResearch([this] { ++cancels; });
    }

    ResearchedSetupPresenter presenter;
    std::vector<ResearchedSetupPresenter::Reply> replies;
    int cancels = 0;
};

constexpr const char* guideBody = R"(
required property ResearchedSetupPresenter presenter
property alias view: view
Flickable {
    anchors.fill: parent
    contentHeight: view.height + 40
    ResearchedSetupView { id: view; x: 20; y: 20; width: parent.width - 40; guide: presenter }
}
)";

TEST_F(GuideViewsOffscreenTest, GuideViewPreparationStates)
{
    const struct {
        const char* name;
        std::optional<ResearchedSetup> saved;
        bool withResearch;
        std::vector<std::string> shown;
        std::vector<std::string> absent;
    } cases[] = {
        {"no-guide", std::nullopt, false, {"Enquiries to the tracker", "What gets shared?"},
            {"Try again", "Checking the setup\u2026"}},
        {"running", std::nullopt, true, {"Checking the setup\u2026", "Cancel"}, {"Try again"}},
        {"question", guideViewQuestion(), true,
            {"Which Mailchimp audience holds your members?", "Remember and continue",
                "Saved in Business knowledge. You can edit or remove it in Settings."},
            {"Checking the setup\u2026"}},
        {"blocked", guideViewBlocker(), true,
            {"Tavrin hasn't found a complete build guide for this workflow yet.", "What needs checking"}, {}},
    };
    for (const int width : {1180, 640}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(width));
            GuideViewState state(c.saved, c.withResearch);
            state.presenter.appear();
            QQuickItem* view = load(guideBody, width, {{"presenter", QVariant::fromValue<QObject*>(&state.presenter)}});
            ASSERT_NE(view, nullptr);
            for (const std::string& text : c.shown)
                EXPECT_TRUE(shows(text)) << text;
            for (const std::string& text : c.absent)
                EXPECT_FALSE(shows(text)) << text;
            if (std::string(c.name) == "question") {
                EXPECT_NE(accessible("Your answer"), nullptr);
                EXPECT_FALSE(accessible("Remember and continue")->isEnabled());
            }
            picture("guide-view-" + std::string(c.name) + "-" + std::to_string(width));
            if (std::string(c.name) == "running") {
                click("Cancel");
                EXPECT_EQ(state.cancels, 1);
                EXPECT_FALSE(shows("Checking the setup\u2026"));
                EXPECT_FALSE(state.presenter.error()) << "a cancellation shows no message";
                EXPECT_TRUE(shows("Try again")) << "research was attempted";
            }
            root.reset();
        }
    }
}

TEST_F(GuideViewsOffscreenTest, GuideViewFailureShowsItsCheckBehindTechnicalDetails)
{
    GuideViewState state(std::nullopt);
    state.presenter.appear();
    QQuickItem* view = load(guideBody, 1180, {{"presenter", QVariant::fromValue<QObject*>(&state.presenter)}});
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(state.replies.size(), 1u);
    state.replies[0](ResearchedSetupPresenter::Outcome{
        std::nullopt, "The guide needs a correction before it can be shown. Check: requirements-mapping-coverage."});
    settle();
    EXPECT_TRUE(shows("The guide needs a correction before it can be shown."));
    EXPECT_FALSE(shows("requirements-mapping-coverage."));
    click("Technical details");
    EXPECT_TRUE(shows("requirements-mapping-coverage."));
    EXPECT_TRUE(shows("Try again"));
    picture("guide-view-failed-1180");
    root.reset();
}

TEST_F(GuideViewsOffscreenTest, ReadyGuideMapPagesAndScrolling)
{
    for (const int width : {1180, 640}) {
        SCOPED_TRACE(width);
        GuideViewState state(twelveModuleGuide());
        QQuickItem* view = load(guideBody, width, {{"presenter", QVariant::fromValue<QObject*>(&state.presenter)}});
        ASSERT_NE(view, nullptr);
        state.presenter.appear();
        EXPECT_TRUE(state.replies.empty());
        EXPECT_TRUE(shows("Build this in Make"));
        EXPECT_TRUE(shows("Runs on every new record."));
        EXPECT_NE(accessible("Tally, Watch new records and pass each one on to the next module"), nullptr);
        auto* map = view->findChild<QQuickItem*>(QStringLiteral("moduleMap"));
        ASSERT_NE(map, nullptr);
        EXPECT_GT(map->property("contentWidth").toDouble(), map->width());
        // A map wider than its card fades where it goes on, not where it starts.
        QQuickItem* fadeLeft = named(view, QStringLiteral("mapFadeLeft"));
        QQuickItem* fadeRight = named(view, QStringLiteral("mapFadeRight"));
        ASSERT_NE(fadeLeft, nullptr);
        ASSERT_NE(fadeRight, nullptr);
        EXPECT_FALSE(fadeLeft->isVisible());
        EXPECT_TRUE(fadeRight->isVisible());
        const std::string size = std::to_string(width);
        picture("guide-view-ready-" + size);

        click("Start setup");
        EXPECT_TRUE(fixtures::ShellOnFakes::waitFor(
            [&] { return shows("Set up module 1") && !map->property("moving").toBool(); }));
        EXPECT_DOUBLE_EQ(map->property("contentX").toDouble(), 0) << "the first module stays at the start";
        EXPECT_TRUE(shows("Set up module 1"));
        EXPECT_TRUE(shows("Step 1 of 1"));
        click("Module details");
        EXPECT_TRUE(shows("Uses: Email"));
        EXPECT_TRUE(shows("apps.make.com"));
        EXPECT_TRUE(shows("file:///home/owner/notes.txt")) << "another scheme is shown as text";
        picture("guide-view-ready-details-" + size);

        // Tab focus brings the filter far along the map into view first.
        QQuickItem* filter = named(view, QStringLiteral("filter8"));
        ASSERT_NE(filter, nullptr);
        // Where the map comes to rest: the filter in its middle.
        const auto centredOnFilter = [&] {
            const QPointF centre = filter->mapToItem(
                map->property("contentItem").value<QQuickItem*>(), QPointF(filter->width() / 2, 0));
            const double expected = std::clamp(
                centre.x() - map->width() / 2, 0.0, map->property("contentWidth").toDouble() - map->width());
            return std::abs(map->property("contentX").toDouble() - expected) <= 1.0;
        };
        filter->forceActiveFocus(Qt::TabFocusReason);
        EXPECT_TRUE(fixtures::ShellOnFakes::waitFor(centredOnFilter)) << "focus brings the filter into view";
        EXPECT_TRUE(fadeLeft->isVisible()) << "scrolled along, the start fades too";
        EXPECT_EQ(fadeRight->isVisible(),
            map->property("contentX").toDouble() < map->property("contentWidth").toDouble() - map->width() - 1);
        click(filter);
        EXPECT_TRUE(fixtures::ShellOnFakes::waitFor([&] { return shows("Only complete records"); }));
        EXPECT_EQ(named(view, QStringLiteral("filter8")), filter) << "the map's items stay through a change of page";
        EXPECT_TRUE(fixtures::ShellOnFakes::waitFor(centredOnFilter));
        EXPECT_TRUE(shows("Only complete records"));
        picture("guide-view-ready-filter-" + size);
        root.reset();
    }
}

// A suggestion with everything the setup details can show.
Opportunity detailedSuggestion()
{
    Opportunity item = fixtures::plainSuggestion("w", "Tag new signups", {"o1", "gone", "o2"});
    item.summary = "Tags members in Mailchimp from their Tally answers.";
    item.tools = {"Make", "Tally", "Mailchimp", "Webflow"};
    item.trigger = "New Tally submission";
    item.steps = {"Open the answer", "Tag the contact"};
    item.caveat = "Only new answers are handled.";
    item.question = "Which audience holds your members?";
    item.hypothesis = fixtures::hypothesis("Weekly tagging", "Saves an hour each week.");
    item.hypothesis->observedSteps = {ObservedWorkflowStep{"Tally", "Read the answer", {}}};
    item.hypothesis->assumptions = {"Every member has an email."};
    item.hypothesis->feasibilityChecks = {"The audience accepts tags."};
    item.workflow = WorkflowGroup{};
    item.workflow->toolRoles = std::vector<ToolRole>{fixtures::toolRole("Mailchimp", "destination")};
    (*item.workflow->toolRoles)[0].observation = "Tags were edited by hand.";
    item.workflow->fieldRelationships = {fixtures::fieldRelationship("Level", "Pro", "Member tags", "Pro")};
    return item;
}

constexpr const char* detailsBody = R"(
required property WorkflowWorkspacePresenter workspace
Flickable {
    anchors.fill: parent
    contentHeight: details.height + 40
    SetupDetails { id: details; x: 20; y: 20; width: parent.width - 40; presenter: workspace }
}
)";

TEST_F(GuideViewsOffscreenTest, SetupDetailsFullyOpenAndInTheDemo)
{
    for (const bool demo : {false, true}) {
        SCOPED_TRACE(demo ? "demo" : "own workflow");
        ManualClock clock;
        ManualExecutor executor{clock};
        WorkerPool workers{1};
        WorkflowWorkspaceInput input;
        input.item = detailedSuggestion();
        input.entries = std::make_shared<const SavedState::Observations>(sharedActivities({
            fixtures::storedObservation("o1", "2026-03-05T14:07:00Z", "Tally", "so.tally", "Answers", "Level: Pro"),
            fixtures::storedObservation("o2", "2026-03-05T15:30:00Z", "Mailchimp", "mc", "Contact", "Tags: Pro"),
        }));
        input.isDemo = demo;
        input.diagnostics.emplace_back();
        input.diagnostics.back().stage = "Evidence";
        WorkflowWorkspacePresenter workspace(
            WorkflowWorkspacePresenter::Environment{executor, workers}, std::move(input));
        int researched = 0;
        WorkflowWorkspaceOperations operations;
        operations.researchSetup = [&researched](std::string, std::string, bool, std::stop_token,
                                       DashboardModelAccess::ResearchReply) { ++researched; };
        workspace.setOperations(operations);
        QQuickItem* view = load(detailsBody, 1180, {{"workspace", QVariant::fromValue<QObject*>(&workspace)}}, 3200);
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(researched, demo ? 0 : 1) << "the guide view researches when it first appears, never in the demo";
        auto* details = view->findChild<SetupDetailsPresenter*>();
        ASSERT_NE(details, nullptr);
        for (const char* path : {"observed", "observed/apps", "notes", "notes/confirm", "notes/checks", "notes/fields",
                 "notes/earlier", "evidence", "time", "technical"})
            details->setOpen(QString::fromUtf8(path), true);
        click("More info");
        for (const char* text : {"Observed work", "Tally: Read the answer", "Mailchimp \u2014 possible destination",
                 "Tally setup guide \u2197", "List Items / Get an Item", "Add/Remove Member Tags",
                 "Module reference \u2197", "Level: Pro \u2192 Member tags: Pro", "Trigger: New Tally submission",
                 "1. Open the answer", "Things to confirm", "Every member has an email.", "Supporting observations (3)",
                 "Tags: Pro"})
            EXPECT_TRUE(shows(text)) << text;
        // Two rows for the three references, dated in the desktop's locale.
        const std::vector<std::string> all = texts();
        EXPECT_EQ(std::count_if(all.begin(), all.end(),
                      [](const std::string& text) {
                          return text.starts_with("Tally \u00B7 ") || text.starts_with("Mailchimp \u00B7 ");
                      }),
            2);
        EXPECT_EQ(shows("Technical details"), !demo);
        picture(std::string("setup-details-open") + (demo ? "-demo" : ""));
        root.reset();
    }
}

TEST_F(GuideViewsOffscreenTest, SetupDetailsAskForClarificationFirst)
{
    ManualClock clock;
    ManualExecutor executor{clock};
    WorkerPool workers{1};
    WorkflowWorkspaceInput input;
    input.item = detailedSuggestion();
    input.item.needsClarification = true;
    input.item.researchedSetup = fixtures::readyGuide();
    WorkflowWorkspacePresenter workspace(WorkflowWorkspacePresenter::Environment{executor, workers}, std::move(input));
    std::vector<bool> clarified;
    WorkflowWorkspaceOperations operations;
    operations.clarify = [&] { clarified.push_back(workspace.showingWhy()); };
    workspace.setOperations(operations);
    workspace.setShowingWhy(true);
    QQuickItem* view = load(detailsBody, 640, {{"workspace", QVariant::fromValue<QObject*>(&workspace)}});
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(shows("One detail to confirm first"));
    EXPECT_TRUE(shows("Which audience holds your members?"));
    EXPECT_FALSE(shows("Build this in Make")) << "no guide while the suggestion needs clarifying";
    picture("setup-details-clarification-640");
    click("Clarify this session");
    EXPECT_EQ(clarified, std::vector<bool>{false});
    root.reset();
}

} // namespace
} // namespace skeinwell

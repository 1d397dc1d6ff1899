#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "SkeinwellCore/Guides/GuideDelivery.hpp"
#include "SkeinwellCore/Guides/GuideRequirementsCheck.hpp"
#include "SkeinwellCore/Requirements/OfficialDocumentationSources.hpp"
#include "tests/Support/GuideFixtures.hpp"

namespace skeinwell {
namespace {

using fixtures::honouredGuide;
using fixtures::SnapshotAndGuide;

ResearchedSetup deliveryGuide(std::string platform, std::optional<std::string> mode)
{
    ResearchedSetup guide(Date{800'000'000});
    guide.platform = std::move(platform);
    ResearchedSetup::Step step;
    step.app = "Google Sheets";
    step.action = "Sort rows";
    guide.steps = {step};
    if (mode) {
        guide.runPlan.emplace();
        guide.runPlan->mode = *mode;
    }
    return guide;
}

struct DeliveryCase {
    const char* name;
    ResearchedSetup guide;
    GuideDeliveryKind expected;
};

TEST(GuideDelivery, KindFollowsReadinessPlatformAndRunMode)
{
    using K = GuideDeliveryKind;
    const auto blocked = [](ResearchedSetup guide, std::function<void(ResearchedSetup&)> change) {
        change(guide);
        return guide;
    };
    const std::vector<DeliveryCase> cases = {
        {"Make, manual", deliveryGuide("Make", "manual"), K::manualWorkflow},
        {"Apple Shortcuts, event", deliveryGuide("Apple Shortcuts", "event"), K::automaticWorkflow},
        {"APPLE shortcuts, manual", deliveryGuide("APPLE shortcuts", "manual"), K::manualWorkflow},
        {"Google Sheets, manual", deliveryGuide("Google Sheets", "manual"), K::simplification},
        {"Excel, scheduled", deliveryGuide("Excel", "scheduled"), K::automaticWorkflow},
        {"Make, hourly", deliveryGuide("Make", "hourly"), K::unavailable},
        {"Google Sheets, empty mode", deliveryGuide("Google Sheets", ""), K::unavailable},
        {"Make, Event", deliveryGuide("Make", "Event"), K::unavailable},
        {"Make, manual with a space", deliveryGuide("Make", "manual "), K::unavailable},
        {"Make and a word after two spaces", deliveryGuide("Make  Scenarios", "manual"), K::manualWorkflow},
        {"Makers", deliveryGuide("Makers", "manual"), K::simplification},
        {"the Make domain", deliveryGuide(" make.com ", "manual"), K::manualWorkflow},
        {"Power Automate Desktop", deliveryGuide("Power Automate\tDesktop", "manual"), K::manualWorkflow},
        {"Automatorium", deliveryGuide("Automatorium", "manual"), K::simplification},
        {"n8n without a run plan", deliveryGuide("n8n", std::nullopt), K::manualWorkflow},
        {"Excel without a run plan", deliveryGuide("Excel", std::nullopt), K::simplification},
        {"a question of one space",
            blocked(deliveryGuide("Make", "event"), [](ResearchedSetup& g) { g.question = " "; }), K::unavailable},
        {"a blocker", blocked(deliveryGuide("Zapier", "event"), [](ResearchedSetup& g) { g.blocker = "No account."; }),
            K::unavailable},
        {"no steps", blocked(deliveryGuide("Zapier", "event"), [](ResearchedSetup& g) { g.steps.clear(); }),
            K::unavailable},
    };
    for (const DeliveryCase& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(rawValue(deliveryKind(row.guide)), rawValue(row.expected));
        const bool comparable = row.expected == K::automaticWorkflow || row.expected == K::manualWorkflow;
        EXPECT_EQ(canBeComparedAsAutomation(row.guide), comparable);
    }
}

TEST(GuideDelivery, RawValuesAreTheCaseNamesAndNothingElseReads)
{
    for (GuideDeliveryKind kind : {GuideDeliveryKind::automaticWorkflow, GuideDeliveryKind::manualWorkflow,
             GuideDeliveryKind::simplification, GuideDeliveryKind::unavailable})
        EXPECT_EQ(deliveryKindFromRawValue(rawValue(kind)), kind);
    EXPECT_EQ(rawValue(GuideDeliveryKind::manualWorkflow), "manualWorkflow");
    for (std::string_view raw : {"", "ManualWorkflow", "manual", "automaticWorkflow "})
        EXPECT_EQ(deliveryKindFromRawValue(raw), std::nullopt) << raw;
}

const std::string sheetsDocumentation = "https://developers.google.com/sheets/api/guides/values";
const std::string importInstruction = "Copy Order ID into Order Number (A-17 stays A-17).";

// A one-module Google Sheets import run by hand, honouring a snapshot with
// one field mapping, and the capability that covers it.
struct NativeImport {
    SnapshotAndGuide made;
    NativeBulkCapability capability;
};

NativeImport nativeImport()
{
    NativeImport fixture;
    WorkflowRequirements& requirements = fixture.made.requirements;
    requirements.snapshotVersion = 2;
    requirements.tools = {{"Google Sheets", "destination", {}}};
    requirements.fieldMappings = {
        fixtures::fieldMapping("m1", {"Order ID", "A-17"}, {"Order Number", "A-17"}, "Google Sheets", "Google Sheets")};

    ResearchedSetup& guide = fixture.made.guide;
    guide.platform = "Google Sheets";
    guide.runPlan.emplace();
    guide.runPlan->mode = "manual";
    ResearchedSetup::Step step;
    step.app = "Google Sheets";
    step.action = "Import rows";
    step.lines = {importInstruction};
    step.inputs = {"Order File"};
    step.outputs = {"Order ID", "Order  Number"};
    step.sourceURLs = {sheetsDocumentation};
    step.bindings = std::vector<ResearchedSetup::Binding>{{"order file", -1, "orders.csv"}};
    step.moduleInstance = "sheets-1";
    guide.steps = {step};
    guide.requirementBindings = std::vector<WorkflowRequirementBinding>{{"m1", 0, 0, importInstruction}};
    fixture.made.seal();

    fixture.capability
        = {"sheets-import", "Sheets", "Import rows", {"order   file"}, {"ORDER NUMBER"}, sheetsDocumentation};
    return fixture;
}

TEST(GuideDelivery, ACheckedNativeBulkOperationMakesAManualGuideAWorkflow)
{
    {
        const NativeImport fixture = nativeImport();
        ASSERT_EQ(failedGuideCheck(fixture.made.requirements, fixture.made.guide), std::nullopt);
        ASSERT_TRUE(SetupResearch::sourceSupports("Sheets", sheetsDocumentation, std::nullopt));
    }
    const std::vector<std::pair<const char*, std::function<void(NativeImport&)>>> misses = {
        {"empty output fields", [](NativeImport& f) { f.capability.outputFields.clear(); }},
        {"empty id", [](NativeImport& f) { f.capability.id.clear(); }},
        {"another app", [](NativeImport& f) { f.capability.app = "Excel"; }},
        {"action in another case", [](NativeImport& f) { f.capability.action = "Import Rows"; }},
        {"source not cited by the page", [](NativeImport& f) { f.made.guide.steps[0].sourceURLs.clear(); }},
        {"source outside the app's documentation",
            [](NativeImport& f) {
                f.capability.sourceURL = "https://example.com/sheets";
                f.made.guide.steps[0].sourceURLs = {f.capability.sourceURL};
            }},
        {"input field without a wire", [](NativeImport& f) { f.made.guide.steps[0].bindings.reset(); }},
        {"input field wired from nothing",
            [](NativeImport& f) { (*f.made.guide.steps[0].bindings)[0].output.clear(); }},
        {"mapped destination field not produced",
            [](NativeImport& f) {
                f.made.guide.steps[0].outputs = {"Order ID", "Order Number Copy"};
            }},
        {"page that is not the module",
            [](NativeImport& f) {
                f.made.guide.steps[0].target = {"settings", ""};
            }},
        {"guide refused by its snapshot", [](NativeImport& f) { f.made.guide.requirementsHash.reset(); }},
        {"snapshot without field mappings",
            [](NativeImport& f) {
                f.made.requirements.fieldMappings.clear();
                f.made.guide.requirementBindings.reset();
                f.made.seal();
            }},
        {"two modules",
            [](NativeImport& f) {
                ResearchedSetup::Step second = f.made.guide.steps[0];
                second.moduleInstance = "sheets-2";
                f.made.guide.steps.push_back(second);
            }},
    };
    const NativeImport fixture = nativeImport();
    EXPECT_EQ(deliveryKind(fixture.made.guide, std::span(&fixture.capability, 1)), GuideDeliveryKind::manualWorkflow);
    // The built-in catalogue is empty: the same guide is a simplification.
    EXPECT_EQ(deliveryKind(fixture.made.guide), GuideDeliveryKind::simplification);
    for (const auto& [name, change] : misses) {
        SCOPED_TRACE(name);
        NativeImport changed = nativeImport();
        change(changed);
        EXPECT_EQ(rawValue(deliveryKind(changed.made.guide, std::span(&changed.capability, 1))), "simplification");
    }
}

TEST(GuideDelivery, PublicationValidatesOnlyFromSnapshotVersionThree)
{
    for (std::int64_t version : {2, 3}) {
        SCOPED_TRACE(version);
        SnapshotAndGuide made = honouredGuide(version);
        ASSERT_TRUE(canBeComparedAsAutomation(made.guide));
        EXPECT_TRUE(GuidePublication::canPublish(made.guide));
        made.guide.requirementsHash = std::string(64, '0');
        EXPECT_EQ(GuidePublication::canPublish(made.guide), version < 3);
        made.guide.requirements.reset();
        EXPECT_TRUE(GuidePublication::canPublish(made.guide));
        made.guide.question = "Which audience?";
        EXPECT_FALSE(GuidePublication::canPublish(made.guide));
    }
}

// A guide whose route is its recommendation's map, each step one app.
void routeThrough(ResearchedSetup& guide, std::vector<std::string> apps)
{
    guide.recommendation.emplace();
    for (std::string& app : apps)
        guide.recommendation->workflow.push_back({{std::move(app)}, "Do the step"});
}

void runMode(ResearchedSetup& guide, std::string mode)
{
    guide.runPlan.emplace();
    guide.runPlan->mode = std::move(mode);
}

TEST(GuideDelivery, ReplacementMustBePublishableKeepAutomaticRunsAndAddNoHumanSteps)
{
    using Change = std::function<void(ResearchedSetup & published, ResearchedSetup & candidate)>;
    struct Case {
        const char* name;
        Change change;
        bool replaces;
    };
    const std::vector<Case> cases = {
        {"the same guide", [](auto&, auto&) {}, true},
        {"candidate not ready", [](auto&, auto& c) { c.question = "Which list?"; }, false},
        {"candidate a simplification",
            [](auto&, auto& c) {
                c.platform = "Google Sheets";
                runMode(c, "manual");
            },
            false},
        {"candidate fails its snapshot", [](auto&, auto& c) { c.requirementsHash = std::string(64, '0'); }, false},
        {"candidate without a snapshot", [](auto&, auto& c) { c.requirements.reset(); }, true},
        {"scheduled to manual",
            [](auto& p, auto& c) {
                runMode(p, "scheduled");
                runMode(c, "manual");
            },
            false},
        {"event to manual",
            [](auto& p, auto& c) {
                runMode(p, "event");
                runMode(c, "manual");
            },
            false},
        {"modes compare exactly",
            [](auto& p, auto& c) {
                runMode(p, "Scheduled");
                runMode(c, "manual");
            },
            true},
        {"manual to manual",
            [](auto& p, auto& c) {
                runMode(p, "manual");
                runMode(c, "manual");
            },
            true},
        {"manual to scheduled",
            [](auto& p, auto& c) {
                runMode(p, "manual");
                runMode(c, "scheduled");
            },
            true},
        {"a reviewer step added",
            [](auto& p, auto& c) {
                routeThrough(p, {"Tally", "Mailchimp"});
                routeThrough(c, {"Tally", "Reviewer", "Mailchimp"});
            },
            false},
        {"as many human steps",
            [](auto& p, auto& c) {
                routeThrough(p, {"Tally", "you", "Mailchimp"});
                routeThrough(c, {"Tally", "HUMAN", "Mailchimp"});
            },
            true},
        {"fewer human steps",
            [](auto& p, auto& c) {
                routeThrough(p, {"User", "Reviewer"});
                routeThrough(c, {"Tally", "user", "Mailchimp"});
            },
            true},
        {"names are not trimmed",
            [](auto& p, auto& c) {
                routeThrough(p, {"Tally", "Mailchimp"});
                routeThrough(c, {"Tally", " user", "Mailchimp"});
            },
            true},
        {"a person among the modules",
            [](auto&, auto& c) {
                c.requirements.reset();
                ResearchedSetup::Step check;
                check.app = "Reviewer";
                check.action = "Approve the tag";
                check.moduleInstance = "review-1";
                c.steps.push_back(check);
            },
            false},
        {"the map counts, not the modules",
            [](auto& p, auto& c) {
                routeThrough(p, {"Tally", "Mailchimp"});
                c.requirements.reset();
                ResearchedSetup::Step check;
                check.app = "Reviewer";
                check.action = "Approve the tag";
                check.moduleInstance = "review-1";
                c.steps.push_back(check);
                routeThrough(c, {"Tally", "Mailchimp"});
            },
            true},
    };
    for (const Case& c : cases) {
        ResearchedSetup published = honouredGuide(3).guide;
        ResearchedSetup candidate = honouredGuide(3).guide;
        c.change(published, candidate);
        EXPECT_EQ(GuidePublication::canReplace(published, candidate), c.replaces) << c.name;
    }
}

} // namespace
} // namespace skeinwell

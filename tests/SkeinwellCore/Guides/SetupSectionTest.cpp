#include <gtest/gtest.h>

#include "SkeinwellCore/Guides/SetupSection.hpp"

namespace skeinwell {
namespace {

using Step = ResearchedSetup::Step;
using Target = ResearchedSetup::Target;
using Lines = std::vector<std::string>;

const std::string filterLine = "Add a filter on the outgoing connection: only paid orders.";
const std::string retryLine
    = "Attach a Retry error handler to Mailchimp; set Interval to 15; set Number of attempts to 3.";
const std::string storeLine = "In Scenario settings, turn on Store incomplete executions.";

// A page whose heading names it, so a section's steps can be read off.
Step page(std::string app, std::string heading, std::optional<std::string> instance, std::optional<Target> target = {},
    Lines lines = {"Open the module."})
{
    Step step;
    step.app = std::move(app);
    step.action = heading + " action";
    step.heading = std::move(heading);
    step.lines = std::move(lines);
    step.inputs = {"Email"};
    step.outputs = {"Contact"};
    step.moduleInstance = std::move(instance);
    step.target = std::move(target);
    return step;
}

ResearchedSetup guideOf(std::string platform, bool preserveOrder, std::vector<Step> steps)
{
    ResearchedSetup guide(Date{800'000'000});
    guide.platform = std::move(platform);
    guide.preserveSetupOrder = preserveOrder;
    guide.steps = std::move(steps);
    return guide;
}

std::string describe(const ResearchedSetup::SetupSection& section)
{
    std::string text = section.id + " | " + section.title + " | " + section.location + " |";
    for (const Step& step : section.steps)
        text += " " + step.heading + ";";
    return text;
}

std::vector<std::string> describeSections(const ResearchedSetup& guide)
{
    std::vector<std::string> out;
    for (const auto& section : setupSections(guide))
        out.push_back(describe(section));
    return out;
}

std::vector<std::string> nodeIDs(const ResearchedSetup& guide)
{
    std::vector<std::string> out;
    for (const auto& node : setupNodes(guide))
        out.push_back(node.id + "=" + node.app + "/" + node.action);
    return out;
}

struct Case {
    const char* name;
    ResearchedSetup guide;
    std::vector<std::string> nodes;
    std::vector<std::string> sections;
};

TEST(SetupSectionTest, NodesAndSectionsFollowTheRules)
{
    const Case cases[] = {
        {"no steps", guideOf("Make", false, {}), {}, {}},
        {"one module configured twice shares a node and a section",
            guideOf("Make", false,
                {page("Tally", "Trigger", "m1"), page("Tally", "Fields", "m1"), page("Mailchimp", "Tag", "m2")}),
            {"m1=Tally/Trigger action", "m2=Mailchimp/Tag action"},
            {"module:m1: | Tally | Inside Tally · Trigger action | Trigger; Fields;",
                "module:m2: | Mailchimp | Inside Mailchimp · Tag action | Tag;"}},
        {"an empty instance still counts as an instance",
            guideOf("Make", false, {page("Tally", "A", ""), page("Mailchimp", "B", "")}), {"=Tally/A action"},
            {"module:: | Tally | Inside Tally · A action | A; B;"}},
        {"guide without instances: a legacy filter owns no node, so it is a module section placed last",
            guideOf("Make", false,
                {page("Tally", "Watch", {}), page("Filter", "Paid", {}, {}, {filterLine}),
                    page("Mailchimp", "Tag", {})}),
            {"legacy-0=Tally/Watch action", "legacy-2=Mailchimp/Tag action"},
            {"module:legacy-0: | Tally | Inside Tally · Watch action | Watch;",
                "module:legacy-2: | Mailchimp | Inside Mailchimp · Tag action | Tag;",
                "module:legacy-1: | Filter | Inside Filter · Paid action | Paid;"}},
        {"legacy filter on Make leads to the next node and gets the click instruction first",
            guideOf("Make", false,
                {page("Tally", "Watch", "m1"), page("Tally", "Paid", "m1", {}, {filterLine}),
                    page("Mailchimp", "Tag", "m2")}),
            {"m1=Tally/Watch action", "m2=Mailchimp/Tag action"},
            {"module:m1: | Tally | Inside Tally · Watch action | Watch;",
                "module:m2: | Mailchimp | Inside Mailchimp · Tag action | Tag;",
                "filter:m1:m2 | Filter | On the line: Tally → Mailchimp | Choose which records can continue; Paid;"}},
        {"filter with a target gets no click instruction",
            guideOf("Make", false,
                {page("Tally", "Watch", "m1"), page("Tally", "Paid", "m1", Target{"filter", "m2"}),
                    page("Mailchimp", "Tag", "m2")}),
            {"m1=Tally/Watch action", "m2=Mailchimp/Tag action"},
            {"module:m1: | Tally | Inside Tally · Watch action | Watch;",
                "module:m2: | Mailchimp | Inside Mailchimp · Tag action | Tag;",
                "filter:m1:m2 | Filter | On the line: Tally → Mailchimp | Paid;"}},
        {"filter to a module that is no node names the next module",
            guideOf("Make", false, {page("Tally", "Watch", "m1"), page("Tally", "Paid", "m1", Target{"filter", "m9"})}),
            {"m1=Tally/Watch action"},
            {"module:m1: | Tally | Inside Tally · Watch action | Watch;",
                "filter:m1:m9 | Filter | On the line: Tally → next module | Paid;"}},
        {"legacy filter of the last node has no destination",
            guideOf("Make", false, {page("Tally", "Watch", "m1"), page("Tally", "Paid", "m1", {}, {filterLine})}),
            {"m1=Tally/Watch action"}, {"module:m1: | Tally | Inside Tally · Watch action | Watch; Paid;"}},
        {"filter target with an empty destination is a module section",
            guideOf("Make", false,
                {page("Tally", "Watch", "m1"), page("Tally", "Paid", "m1", Target{"filter", ""}),
                    page("Gmail", "Send", "m2")}),
            {"m1=Tally/Watch action", "m2=Gmail/Send action"},
            {"module:m1: | Tally | Inside Tally · Watch action | Watch; Paid;",
                "module:m2: | Gmail | Inside Gmail · Send action | Send;"}},
        {"kept order: only consecutive steps of one base share a section; no reordering or rewriting after building",
            guideOf("Make", true,
                {page("Tally", "A", "m1"), page("Gmail", "B", "m2"), page("Tally", "C", "m1"), page("Tally", "D", "m1"),
                    page("Tally", "Paid", "m1", {}, {filterLine}),
                    page("Mailchimp", "Retry", "m2", {}, {retryLine, storeLine})}),
            {"m1=Tally/A action", "m2=Gmail/B action"},
            {"module:m1:#0 | Tally | Inside Tally · A action | A;",
                "module:m2:#1 | Gmail | Inside Gmail · B action | B;",
                "module:m1:#2 | Tally | Inside Tally · C action | C; D;",
                "filter:m1:m2#4 | Filter | On the line: Tally → Gmail | Paid;",
                "retry:m2:#5 | Retry | Right-click Gmail → Add error handler | Try again if this step fails;"}},
        {"old Make retry moves the stored-executions setting to a settings section before the retry",
            guideOf("Make", false,
                {page("Mailchimp", "Retry", "m2", {}, {retryLine, storeLine}), page("Mailchimp", "Tag", "m2")}),
            {"m2=Mailchimp/Tag action"},
            {"module:m2: | Mailchimp | Inside Mailchimp · Tag action | Tag;",
                "settings:legacy-retry | Settings | Scenario settings in Make | Let Make save a task for retry;",
                "retry:m2: | Retry | Right-click Mailchimp → Add error handler | Try again if this step fails;"}},
        {"a retry that does not mention the setting is left as written",
            guideOf("Make", false, {page("Mailchimp", "Retry", "m2", {}, {retryLine}), page("Mailchimp", "Tag", "m2")}),
            {"m2=Mailchimp/Tag action"},
            {"module:m2: | Mailchimp | Inside Mailchimp · Tag action | Tag;",
                "retry:m2: | Retry | Right-click Mailchimp → Add error handler | Retry;"}},
        {"a retry with a target is never rewritten",
            guideOf("Make", false,
                {page("Mailchimp", "Tag", "m2"),
                    page("Mailchimp", "Retry", "m2", Target{"retry", ""}, {retryLine, storeLine})}),
            {"m2=Mailchimp/Tag action"},
            {"module:m2: | Mailchimp | Inside Mailchimp · Tag action | Tag;",
                "retry:m2: | Retry | Right-click Mailchimp → Add error handler | Retry;"}},
        {"an existing settings section is not doubled",
            guideOf("Make", false,
                {page("Mailchimp", "Tag", "m2"), page("Make", "Store", "s", Target{"settings", ""}),
                    page("Mailchimp", "Retry", "m2", {}, {retryLine, storeLine})}),
            {"m2=Mailchimp/Tag action"},
            {"module:m2: | Mailchimp | Inside Mailchimp · Tag action | Tag;",
                "settings:s: | Settings | Scenario settings in Make | Store;",
                "retry:m2: | Retry | Right-click Mailchimp → Add error handler | Try again if this step fails;"}},
        {"another platform keeps retry and filter steps as written and still orders",
            guideOf("Zapier", false,
                {page("Mailchimp", "Retry", "m2", {}, {retryLine, storeLine}),
                    page("Tally", "Paid", "m1", {}, {filterLine}), page("Tally", "Watch", "m1"),
                    page("Mailchimp", "Tag", "m2"), page("Zapier", "Schedule", "z", Target{"settings", ""})}),
            {"m1=Tally/Watch action", "m2=Mailchimp/Tag action"},
            {"module:m1: | Tally | Inside Tally · Watch action | Watch;",
                "module:m2: | Mailchimp | Inside Mailchimp · Tag action | Tag;",
                "filter:m1:m2 | Filter | On the line: Tally → Mailchimp | Paid;",
                "settings:z: | Settings | Scenario settings in Zapier | Schedule;",
                "retry:m2: | Retry | Right-click Mailchimp → Add error handler | Retry;"}},
        {"external pages sit with their owner; unknown kinds are carried through and placed last",
            guideOf("Make", false,
                {page("Slack", "Custom", "m3", Target{"trigger", ""}), page("Tally", "Watch", "m1"),
                    page("Google Drive", "Share", "m1", Target{"external", ""})}),
            {"m1=Tally/Watch action"},
            {"module:m1: | Tally | Inside Tally · Watch action | Watch;",
                "external:m1: | Google Drive | In Google Drive | Share;",
                "trigger:m3: | Slack | Inside Slack · Custom action | Custom;"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(nodeIDs(c.guide), c.nodes) << c.name;
        EXPECT_EQ(describeSections(c.guide), c.sections) << c.name;
    }
}

TEST(SetupSectionTest, RewrittenPagesTellWhereToClickAndFillNothing)
{
    const ResearchedSetup guide = guideOf("Make", false,
        {page("Tally", "Watch", "m1"), page("Tally", "Paid", "m1", {}, {filterLine}), page("Mailchimp", "Tag", "m2"),
            page("Mailchimp", "Retry", "m2", {}, {retryLine, storeLine}),
            page("Mailchimp", "Retry again", "m2", {}, {"Attach a Retry error handler to Gmail.", storeLine})});
    const auto sections = setupSections(guide);
    ASSERT_EQ(sections.size(), 5u);

    const Step& click = sections[2].steps.at(0);
    EXPECT_EQ(click.lines,
        (Lines{"Close the module settings. Click the line between Tally and Mailchimp.",
            "The filter settings open. Choose which records can continue to the next step."}));
    EXPECT_TRUE(click.inputs.empty() && click.outputs.empty());
    ASSERT_TRUE(click.bindings);
    EXPECT_TRUE(click.bindings->empty());
    EXPECT_EQ(click.moduleInstance, "m1");
    EXPECT_EQ(sections[2].steps.at(1).lines, Lines{filterLine}); // the filter page itself is unchanged

    const Step& settings = sections[3].steps.at(0);
    EXPECT_EQ(settings.app, "Mailchimp"); // a copy of the first retry step
    EXPECT_EQ(settings.lines,
        (Lines{"Close the module settings. Open Scenario settings using the gear in Make’s bottom toolbar.",
            "Set Store incomplete executions to Yes, then save."}));
    EXPECT_TRUE(settings.bindings && settings.bindings->empty() && settings.inputs.empty());

    const auto& retries = sections[4].steps;
    ASSERT_EQ(retries.size(), 2u);
    EXPECT_EQ(retries[0].lines,
        (Lines{"Close the settings. Right-click the Mailchimp circle → Add error handler → Retry.",
            "Automatically complete execution: Yes. Set Number of attempts to 3."}));
    EXPECT_EQ(retries[0].inputs, Lines{"Email"}); // a rewritten retry keeps its fields
    // Without "; set " the whole first line is carried over.
    EXPECT_EQ(
        retries[1].lines.at(1), "Automatically complete execution: Yes. Set Attach a Retry error handler to Gmail.");

    // The stored guide is never changed.
    EXPECT_EQ(guide.steps[3].lines, (Lines{retryLine, storeLine}));
}

} // namespace
} // namespace skeinwell

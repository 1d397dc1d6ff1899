#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "SkeinwellCore/Review/ManualWorkflowPresentation.hpp"
#include "SkeinwellCore/Review/Opportunity.hpp"
#include "tests/Support/SuggestionFixtures.hpp"

namespace skeinwell {
namespace {

namespace MWP = ManualWorkflowPresentation;
using fixtures::toolRole;

TEST(ManualWorkflowPresentationTest, FixedTablesKeepTheirEntriesAndOrder)
{
    const std::vector<std::string_view> phrases(std::begin(MWP::dialogPhrases), std::end(MWP::dialogPhrases));
    EXPECT_EQ(phrases,
        (std::vector<std::string_view>{"file save dialog", "system save dialog", "save dialog", "file open dialog",
            "system open dialog", "open file dialog"}));
    const std::vector<std::string_view> separators(std::begin(MWP::nameSeparators), std::end(MWP::nameSeparators));
    EXPECT_EQ(separators, (std::vector<std::string_view>{" \xE2\x80\x94", " \xE2\x80\x93", " -", ":", " ("}));
    EXPECT_EQ(MWP::userNode, "You");
}

TEST(ManualWorkflowPresentationTest, RecognisesFileDialogs)
{
    const struct {
        std::string title;
        bool dialog;
    } cases[] = {
        {"Save dialog", true},
        {"system open dialog / Finder", true},
        {"Files / OPEN FILE DIALOG", true},
        {"Save dialog box", true}, // a phrase, then a blank
        {"  File Save Dialog\n", true}, // trimmed after lower-casing
        {"Invoices / save dialog - Ledger", true}, // the matching part need not be first
        {"Autosave dialog", false},
        {"Dialog", false},
        {"save dialogs", false}, // the phrase must end at a blank
        {"save dialog/Finder", false}, // parts are split at " / " only
        {"Orders — Save dialog", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MWP::isDialog(c.title), c.dialog) << c.title;
}

TEST(ManualWorkflowPresentationTest, CanonicalToolPrefersTheLongestNamedTool)
{
    Opportunity item;
    item.tools = {"Google", "Google Sheets", "Notion", "", "Mail", "MAIL"};
    const struct {
        std::string name;
        std::string expected;
    } cases[] = {
        {"  google sheets \n", "Google Sheets"},
        {"Google Sheets \xE2\x80\x94 Orders", "Google Sheets"},
        {"GOOGLE SHEETS \xE2\x80\x93 Orders", "Google Sheets"},
        {"google sheets - Orders", "Google Sheets"},
        {"Google: Drive", "Google"},
        {"Google (Workspace)", "Google"},
        {"Sheets", "Sheets"},
        {"Googleplex", "Googleplex"}, // a tool's name must end where a separator starts
        {"Google-Drive", "Google-Drive"}, // "-" counts only after a blank
        {"Notion:", "Notion"},
        {"  Airtable  ", "Airtable"},
        {": draft", ": draft"}, // an empty tool names nothing
        {"mail: inbox", "Mail"}, // equal lengths keep the listed order
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MWP::canonicalTool(c.name, item), c.expected) << c.name;

    item.tools = {"MAIL", "Mail"};
    EXPECT_EQ(MWP::canonicalTool("mail", item), "MAIL");
}

WorkflowMapStep mapStep(std::vector<std::string> apps, std::string action = "")
{
    return {.apps = std::move(apps), .action = std::move(action)};
}

WorkflowHypothesis hypothesisThrough(std::vector<std::string> tools)
{
    WorkflowHypothesis hypothesis;
    for (std::string& tool : tools)
        hypothesis.observedSteps.push_back({.tool = std::move(tool), .observation = "", .evidenceIDs = {}});
    return hypothesis;
}

TEST(ManualWorkflowPresentationTest, MapsTheManualWork)
{
    const std::string action = "Tag each new signup";
    const std::vector<ToolRole> signupRoles
        = {toolRole("Tally", "reference"), toolRole("Mailchimp", "destination"), toolRole("Gmail", "context")};
    const struct {
        std::string name;
        std::vector<ToolRole> roles;
        std::optional<bool> needsClarification;
        std::optional<WorkflowHypothesis> hypothesis;
        std::vector<WorkflowMapStep> expected;
        bool direction;
    } cases[] = {
        {"sources, the user, destinations", signupRoles, std::nullopt, std::nullopt,
            {mapStep({"Tally"}), mapStep({"You"}, action), mapStep({"Mailchimp"})}, true},
        {"an explicit false is no clarification", signupRoles, false, std::nullopt,
            {mapStep({"Tally"}), mapStep({"You"}, action), mapStep({"Mailchimp"})}, true},
        {"a clarification removes the direction", signupRoles, true, std::nullopt,
            {mapStep({"You"}, action), mapStep({"Tally"}), mapStep({"Mailchimp"})}, false},
        {"observed steps come first; a context-only tool stays out, by its tool key", signupRoles, true,
            hypothesisThrough({"Google Mail", "Sheets"}),
            {mapStep({"You"}, action), mapStep({"Sheets"}), mapStep({"Tally"}), mapStep({"Mailchimp"})}, false},
        {"a trailing uncertain role removes the direction",
            {toolRole("Tally", "reference"), toolRole("Mailchimp", "destination"), toolRole("Gmail", "context"),
                toolRole("Airtable", "uncertain")},
            std::nullopt, std::nullopt,
            {mapStep({"You"}, action), mapStep({"Tally"}), mapStep({"Mailchimp"}), mapStep({"Airtable"})}, false},
        {"both counts only as a destination; sources share one step",
            {toolRole("Tally", "reference"), toolRole("Typeform", "reference"), toolRole("Airtable", "both")},
            std::nullopt, std::nullopt,
            {mapStep({"Tally", "Typeform"}), mapStep({"You"}, action), mapStep({"Airtable"})}, true},
        {"a tool both read and written is no pure source",
            {toolRole("Sheets", "reference"), toolRole("sheets", "destination")}, std::nullopt, std::nullopt,
            {mapStep({"You"}, action), mapStep({"Sheets"})}, false},
        {"a context tool that also works stays",
            {toolRole("Gmail", "context"), toolRole("Gmail", "reference"), toolRole("Notion", "uncertain")},
            std::nullopt, std::nullopt, {mapStep({"You"}, action), mapStep({"Gmail"}), mapStep({"Notion"})}, false},
        {"dialogs are left out of the roles",
            {toolRole("Tally", "reference"), toolRole("Save dialog", "destination"), toolRole("Mailchimp", "both")},
            std::nullopt, std::nullopt, {mapStep({"Tally"}), mapStep({"You"}, action), mapStep({"Mailchimp"})}, true},
        {"a dialog is no destination",
            {toolRole("Tally", "reference"), toolRole("system save dialog / Files", "destination")}, std::nullopt,
            hypothesisThrough({"open file dialog", "Tally"}), {mapStep({"You"}, action), mapStep({"Tally"})}, false},
        {"names map to the suggestion's tools, once each",
            {toolRole("google sheets \xE2\x80\x94 Orders", "reference"),
                toolRole("Google Sheets: Archive", "reference"), toolRole("mailchimp (Audience)", "destination")},
            std::nullopt, std::nullopt, {mapStep({"Google Sheets"}), mapStep({"You"}, action), mapStep({"Mailchimp"})},
            true},
    };
    for (const auto& c : cases) {
        Opportunity item = fixtures::groupedSuggestion({"Google Sheets", "Mailchimp"}, c.roles);
        item.manualAction = action;
        item.needsClarification = c.needsClarification;
        item.hypothesis = c.hypothesis;
        EXPECT_EQ(MWP::map(item), c.expected) << c.name;
        EXPECT_EQ(MWP::hasDirection(item), c.direction) << c.name;
    }
}

TEST(ManualWorkflowPresentationTest, WithoutRolesOrHypothesisTheMapIsTheUserAlone)
{
    Opportunity item;
    item.tools = {"Tally", "Mailchimp"};
    EXPECT_EQ(MWP::map(item), std::vector<WorkflowMapStep>{mapStep({"You"})});
    EXPECT_FALSE(MWP::hasDirection(item));

    item.manualAction = "Copy orders";
    item.workflow = WorkflowGroup{}; // a group without roles
    EXPECT_EQ(MWP::map(item), std::vector<WorkflowMapStep>{mapStep({"You"}, "Copy orders")});
}

} // namespace
} // namespace skeinwell

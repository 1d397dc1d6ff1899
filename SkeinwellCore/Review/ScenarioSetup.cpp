#include "SkeinwellCore/Review/ScenarioSetup.hpp"

#include <algorithm>
#include <array>

#include "SkeinwellCore/Foundation/KnownHosts.hpp"
#include "SkeinwellCore/Foundation/Regex.hpp"
#include "SkeinwellCore/Foundation/Text.hpp"
#include "SkeinwellCore/Guides/WorkflowMapStep.hpp"
#include "SkeinwellCore/Review/Opportunity.hpp"

namespace skeinwell {

namespace {

bool scenarioHas(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

bool isMakeItself(const std::string& app)
{
    const std::string lowered = Text::lowercased(app);
    return lowered == "make" || lowered == KnownHosts::make;
}

std::string makeAppPage(std::string_view path) { return "https://" + std::string(KnownHosts::makeModulePages) + std::string(path); }

// Actions that change or drop data need checking before any component is
// proposed for them.
bool isRiskyAction(const std::string& action)
{
    static const std::vector<Regex> patterns = [] {
        std::vector<Regex> list;
        for (std::string_view word : {"delete", "remove", "replace", "don't", "do not", "never"})
            list.emplace_back("\\b" + Regex::escape(word) + "\\b");
        return list;
    }();
    return std::any_of(patterns.begin(), patterns.end(), [&action](const Regex& word) { return word.search(action); });
}

ScenarioComponent setupToFinish(const WorkflowMapStep& step)
{
    return {
        .app = "Setup to finish",
        .module = "Define this step",
        .purpose = step.action,
        .detail = "The saved recommendation describes this job but does not specify its Make components. Choose the "
                  "actual module and any branches before building.\n\nPlanned job: "
            + step.action,
        .reference = std::nullopt,
        .symbol = "wrench.and.screwdriver",
        .unresolved = true,
    };
}

ScenarioComponent componentFor(const std::string& app, const WorkflowMapStep& step, const std::string& action,
                               const Opportunity& opportunity)
{
    const std::string lowerApp = Text::lowercased(app);
    if (isRiskyAction(action))
        return {app, "Action to check", step.action, "The exact action and its effect need checking before setup.",
            std::nullopt, std::nullopt, true};
    const bool looksUp = scenarioHas(action, "find") || scenarioHas(action, "lookup") || scenarioHas(action, "match");
    if (lowerApp == "make" || (lowerApp == "mailchimp" && looksUp)) {
        const bool usesMailchimp = std::any_of(opportunity.tools.begin(), opportunity.tools.end(),
            [](const std::string& tool) { return Text::lowercased(tool) == "mailchimp"; });
        if (looksUp && scenarioHas(action, "contact") && usesMailchimp)
            return {"Mailchimp", "Get a Subscriber", "Find the existing contact",
                "Choose your audience and map the source email into Email. This option needs the same email in both "
                "records. If no email is available, choose another matching approach before building. A missing "
                "contact must not create a subscriber.",
                makeAppPage("/mailchimp-modules"), std::nullopt, false};
        return setupToFinish(step);
    }
    if (lowerApp == "mailchimp" && scenarioHas(action, "tag") && scenarioHas(action, "add"))
        return {"Mailchimp", "Add/Remove Member Tags", "Apply the tags",
            "Choose the same audience and email as the contact lookup. Map each tag name and choose Add for its "
            "Status. Agree which source wins when fields disagree. Keep unrelated tags and subscription settings "
            "unchanged.",
            makeAppPage("/mailchimp-modules"), std::nullopt, false};
    if ((lowerApp == "webflow" || lowerApp == "webflow cms") && (scenarioHas(action, "read") || scenarioHas(action, "list")))
        return {"Webflow", "List Items", "Read existing profiles",
            "Connect Webflow and select the collection. Read all pages and match the source record using a shared "
            "field such as email. Continue only for one exact match. Choose which source wins when values disagree. "
            "If you already have the Webflow item ID, Get an Item is the simpler alternative.",
            makeAppPage("/webflow"), std::nullopt, false};
    if (lowerApp == "tally") {
        const std::string trigger = Text::lowercased(opportunity.trigger);
        if (scenarioHas(trigger, "new") && scenarioHas(trigger, "tally") && !scenarioHas(trigger, "schedule")
            && !scenarioHas(trigger, "existing"))
            return {"Tally", "Watch New Responses", "Start with a new response",
                "Create the Tally connection and webhook, then choose your form. Submit a test response to expose its "
                "fields for mapping. This trigger handles new responses, not historical records.",
                "https://" + std::string(KnownHosts::makeWebsite) + "/en/integrations/tally", std::nullopt, false};
        return {"Tally", "Read existing responses", "Read saved responses",
            "This workflow uses saved responses. A new-response trigger would change the job. The method for "
            "retrieving existing records still needs checking.",
            "https://" + std::string(KnownHosts::tally) + "/help/api", std::nullopt, true};
    }
    return {app, "Identify the module", step.action.empty() ? "Set up this action" : step.action,
        "An exact module has not been checked for this saved step. Find the matching action in the app's Make "
        "connector before building.\n\n"
            + step.action,
        std::nullopt, std::nullopt, true};
}

} // namespace

std::vector<ScenarioSetting> ScenarioComponent::settings() const
{
    if (unresolved)
        return {};
    if (app == "Mailchimp" && module == "Get a Subscriber")
        return {
            {"Connect your account", "Choose your Mailchimp connection.\nUse the account containing your contacts."},
            {"Choose your audience", "Turn Map OFF beside List ID.\nSelect the audience from the dropdown."},
            {"Find the contact", "Choose By Email and map the source address.\nLeave the field's Map switch ON, if shown."},
        };
    if (app == "Mailchimp" && module == "Add/Remove Member Tags")
        return {
            {"Choose the contact", "List ID: Map OFF, then select the audience.\nEmail: map the matching contact's address."},
            {"Create a tag entry", "Turn Map OFF beside Tags and click Add item.\nYou'll see Name and Status inside the item."},
            {"Choose the tag", "Map the source value into Name.\nUse the tag name you agreed for that value."},
            {"Add it", "Set Status to Add.\nRepeat Add item for each additional tag."},
        };
    if (app == "Webflow" && module == "List Items")
        return {
            {"Connect Webflow", "Choose your Webflow connection.\nSelect the site and collection you need."},
            {"Choose the limit",
                "Set the limit above the number of items you need.\nCheck that all expected records are returned."},
        };
    if (app == "Tally" && module == "Watch New Responses")
        return {
            {"Connect your form", "Create a webhook and connect Tally.\nChoose the form that starts this workflow."},
            {"Load a sample", "Click Run once, then submit a test response.\nIts fields will appear for the next step."},
        };
    return {};
}

std::optional<std::string> ScenarioComponent::expectedResult() const
{
    if (unresolved)
        return std::nullopt;
    if (app == "Mailchimp" && module == "Get a Subscriber")
        return "The existing contact's email and details appear in the module output.";
    if (app == "Mailchimp" && module == "Add/Remove Member Tags")
        return "The test contact has the intended tags. Other tags and subscription settings stay unchanged.";
    if (app == "Webflow" && module == "List Items")
        return "The profile fields are available for the next step.";
    if (app == "Tally" && module == "Watch New Responses")
        return "Your test response appears, with fields you can map into the next module.";
    return std::nullopt;
}

std::string ScenarioComponent::missingSetup() const
{
    if (app == "Tally")
        return "How to read the existing Tally responses. The new-response trigger won't retrieve them.";
    if (app == "Setup to finish")
        return "The modules for: " + purpose + ".";
    return "The exact " + app + " module for: " + purpose + ".";
}

std::vector<ScenarioComponent> ScenarioSetup::components(const WorkflowMapStep& step, const Opportunity& opportunity)
{
    const std::string action = Text::lowercased(step.action);
    const bool namesAnotherApp = std::any_of(step.apps.begin(), step.apps.end(),
        [](const std::string& app) { return !isMakeItself(app); });
    std::vector<ScenarioComponent> components;
    for (const std::string& app : step.apps)
        if (!namesAnotherApp || !isMakeItself(app))
            components.push_back(componentFor(app, step, action, opportunity));
    return components;
}

} // namespace skeinwell

#include "SkeinwellCore/Review/MakeTaggingGuide.hpp"

#include "SkeinwellCore/Foundation/KnownHosts.hpp"
#include "SkeinwellCore/Review/Opportunity.hpp"

namespace skeinwell::MakeTaggingGuide {

namespace {

std::string tallyModulesPage() { return "https://" + std::string(KnownHosts::makeModulePages) + "/tally"; }
std::string mailchimpModulesPage() { return "https://" + std::string(KnownHosts::makeModulePages) + "/mailchimp-modules"; }

const ScenarioSetting& aboutThisSetup()
{
    static const ScenarioSetting row{"About this setup",
        "This setup tags new onboarding submissions. Your signup connection should already create the Mailchimp "
        "contact. It won't process old Tally responses."};
    return row;
}

} // namespace

bool supports(const Opportunity& item)
{
    return !item.asksForClarification() && item.confirmedSetupRecipe == recipeID;
}

const std::vector<ScenarioSetting>& preparation()
{
    static const std::vector<ScenarioSetting> rows{aboutThisSetup()};
    return rows;
}

const std::vector<ScenarioSetting>& tests()
{
    static const std::vector<ScenarioSetting> rows{{"Try it once",
        "Click Run once and submit a test form. Open that contact in Mailchimp: do Gender and Level match the "
        "answers?"}};
    return rows;
}

const std::vector<ScenarioSetting>& extraChecks()
{
    static const std::vector<ScenarioSetting> rows{
        {"Different answers", "Try another contact with different answers. Their tags should follow the form values."},
        {"Signup timing",
            "Try a full signup. Check that the signup connection creates the Mailchimp contact before this workflow "
            "looks for it."},
        {"Missing contact",
            "Try an email absent from Mailchimp. The lookup should fail without creating a contact or changing someone "
            "else."},
        {"Incomplete answers",
            "If you've added the filter, test a blank or unexpected value. It should stop before adding tags."},
    };
    return rows;
}

const std::vector<MakeGuideStep>& steps()
{
    static const std::vector<MakeGuideStep> list{
        {
            .id = 1,
            .app = "Tally",
            .module = "Watch New Responses",
            .moduleID = "tally:watchNewResponse",
            .purpose = "Connect your Tally form",
            .symbol = std::nullopt,
            .settings =
                {
                    {"Add Tally", "Create a new scenario in Make.\nAdd Tally \u2192 Watch New Responses."},
                    {"Choose your form", "Click Create a webhook and connect Tally.\nChoose your onboarding form."},
                    {"Load a sample",
                        "Click Run once, then submit a test form through your signup page.\nMake will receive the "
                        "fields you need for the next step."},
                },
            .check = "Your test contact's email, Gender and Level appear in Make.",
            .reference = tallyModulesPage(),
        },
        {
            .id = 2,
            .app = "Mailchimp",
            .module = "Get a Subscriber",
            .moduleID = "mailchimp:getASubscriber",
            .purpose = "Find their Mailchimp contact",
            .symbol = std::nullopt,
            .settings =
                {
                    {"Find an existing contact", "Click + and add Mailchimp \u2192 Get a Subscriber.\nConnect your account."},
                    {"Choose your audience",
                        "Turn Map OFF beside List ID.\nChoose the audience where your contacts are saved."},
                    {"Find the contact",
                        "Choose By Email and map Tally's hidden email field.\nLeave its Map switch ON, if shown."},
                },
            .check = "Make finds the existing contact for your test contact.",
            .reference = mailchimpModulesPage(),
        },
        {
            .id = 3,
            .app = "Mailchimp",
            .module = "Add/Remove Member Tags",
            .moduleID = "mailchimp:addRemoveATag",
            .purpose = "Add Gender and Level tags",
            .symbol = std::nullopt,
            .settings =
                {
                    {"Add the tag module", "Click + and choose Mailchimp.\nSelect Add/Remove Member Tags."},
                    {"Choose the contact",
                        "List ID: turn Map OFF and choose the same audience.\nEmail: map this field from the previous "
                        "module."},
                    {"Create the tag entries",
                        "Turn Map OFF beside Tags, then click Add item.\nYou'll see Name and Status inside the item."},
                    {"Gender tag", "In Name, select Tally's Gender answer.\nSet Status to Add."},
                    {"Level tag",
                        "Click Add item again; select Tally's Level answer in Name.\nSet Status to Add, then save the "
                        "module."},
                },
            .check = "The matching contact has both tags. Other tags and subscription settings are unchanged.",
            .reference = mailchimpModulesPage(),
        },
    };
    return list;
}

std::vector<ScenarioSetting> help(std::int64_t step)
{
    if (step == 1)
        return {
            aboutThisSetup(),
            {"Hidden field empty?",
                "Submit through the signup page so it includes the signed-in contact's address. If that's still "
                "missing, pause here\u2014we need a way to identify their contact."},
            {"Answers look like codes?",
                "Use readable Gender and Level answers. If Tally sends option IDs or a list, inspect the sample before "
                "mapping those values to tags."},
        };
    if (step == 2)
        return {
            {"Only seeing Tally fields?", "Turn Map OFF beside List ID to see your Mailchimp audiences."},
            {"Contact not found?",
                "Check the email and audience. If the signup connection hasn't added the contact yet, wait and retry "
                "the failed run. This scenario doesn't create contacts."},
        };
    return {
        {"Array of objects expected?",
            "Turn Map OFF beside Tags. Add two items, each with a Name and Status. Map the answers inside Name, not "
            "into the whole Tags field."},
        {"Tag names don't match?",
            "Use the exact tag names you want. If Tally's wording differs, translate it with Make's switch() function "
            "in Name. Keep the answer mapped so it changes for each contact."},
        {"Some answers can be blank?",
            "Add a filter before the tag module: Gender and Level must each be non-empty and match an allowed form "
            "choice. Join the field checks with AND."},
        {"Changing existing tags?",
            "This setup adds tags. It doesn't remove an older category tag when someone's answers change; that needs a "
            "separate rule."},
    };
}

} // namespace skeinwell::MakeTaggingGuide

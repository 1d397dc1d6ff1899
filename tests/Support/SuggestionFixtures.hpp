#pragma once

#include <string>
#include <utility>
#include <vector>

#include "SkeinwellCore/Review/MakeTaggingGuide.hpp"
#include "SkeinwellCore/Review/Opportunity.hpp"

namespace skeinwell::fixtures {

// A proposal every evidence rule accepts over two distinct work screens
// "work-1" (orders in a shop) and "work-2" (invoices in a ledger), with the
// explaining context "context".
inline Opportunity groundedProposal(std::string id = "P")
{
    return {
        .id = std::move(id),
        .title = "Log orders in the ledger",
        .summary = "Orders are copied into the ledger by hand.",
        .tools = {"Shop", "Ledger"},
        .trigger = "New order",
        .steps = {"Copy the order into a new invoice"},
        .evidenceIDs = {"work-1", "context"},
        .question = "Is every order copied?",
        .caveat = "Check ledger access.",
        .hypothesis = WorkflowHypothesis{
            .pattern = "Each order reappears as an invoice",
            .confidence = "likely",
            .observedSteps = {{"Shop", "An order", {"work-2"}}, {"Ledger", "Its invoice", {"work-1", "work-2"}}},
            .assumptions = {"Invoices are typed by hand"},
            .feasibilityChecks = {"Check the ledger API"},
            .benefit = "Invoices appear by themselves",
        },
        .episodes = std::vector<EvidenceEpisode>{{"work-1", "work-2"}},
        .feedback = "useful",
    };
}

// A validated suggestion with only its required fields, citing `evidenceIDs`.
inline Opportunity plainSuggestion(std::string id, std::string title, std::vector<std::string> evidenceIDs = {})
{
    return Opportunity{
        .id = std::move(id),
        .title = std::move(title),
        .summary = "Copying each enquiry into the tracker by hand",
        .tools = {"Gmail", "Google Sheets"},
        .trigger = "A new enquiry arrives",
        .steps = {"Read the enquiry", "Add a row"},
        .evidenceIDs = std::move(evidenceIDs),
        .question = "Does every enquiry go to the tracker?",
        .caveat = "Concept only.",
        .feedback = "unreviewed",
    };
}

// A grouped fragment that names only its tool and role.
inline ToolRole toolRole(std::string tool, std::string role)
{
    ToolRole fragment;
    fragment.tool = std::move(tool);
    fragment.role = std::move(role);
    return fragment;
}

// A grouped fragment with the fields it showed and the screens it cites.
inline ToolRole toolRole(
    std::string tool, std::string role, std::vector<std::string> visibleFields, std::vector<std::string> evidenceIDs)
{
    ToolRole fragment = toolRole(std::move(tool), std::move(role));
    fragment.visibleFields = std::move(visibleFields);
    fragment.evidenceIDs = std::move(evidenceIDs);
    return fragment;
}

// A field rule the model proposed, with its four visible parts.
inline FieldRelationship fieldRelationship(
    std::string sourceField, std::string sourceValue, std::string destinationField, std::string destinationValue)
{
    FieldRelationship relationship;
    relationship.sourceField = std::move(sourceField);
    relationship.sourceValue = std::move(sourceValue);
    relationship.destinationField = std::move(destinationField);
    relationship.destinationValue = std::move(destinationValue);
    return relationship;
}

// A suggestion with a workflow group holding the given roles, and nothing
// else beyond its tools; callers fill what their rule reads.
inline Opportunity groupedSuggestion(std::vector<std::string> tools, std::vector<ToolRole> roles)
{
    Opportunity suggestion;
    suggestion.id = "suggestion";
    suggestion.tools = std::move(tools);
    suggestion.workflow = WorkflowGroup{};
    suggestion.workflow->toolRoles = std::move(roles);
    return suggestion;
}

// Paid invoices copied from the payment tool into the CRM's deals; both
// versions of a pair start as this one.
inline Opportunity invoiceCopying()
{
    Opportunity suggestion = fixtures::groupedSuggestion({"Stripe", "HubSpot"},
        {toolRole("Stripe", "reference", {"Invoice", "Total"}, {"obs-1"}),
            toolRole("HubSpot \xE2\x80\x94 Deals", "destination", {"Deal name", "Amount", "Close date"},
                {"obs-2", "obs-3"})});
    suggestion.evidenceIDs = {"obs-1", "obs-2"};
    WorkflowGroup& group = *suggestion.workflow;
    group.task = "Copy paid invoice totals into deals";
    group.outcome = "Each deal shows the customer amount";
    group.candidateIDs = {"c1", "c2", "c3"};
    group.fieldRelationships = {fieldRelationship("Total", "120.00", "Amount", "120.00")};
    return suggestion;
}

// A hypothesis with only its pattern and benefit.
inline WorkflowHypothesis hypothesis(std::string pattern, std::string benefit = "")
{
    WorkflowHypothesis hypothesis;
    hypothesis.pattern = std::move(pattern);
    hypothesis.benefit = std::move(benefit);
    return hypothesis;
}

// A guide that counts as ready: no blocker, no question, one step.
inline ResearchedSetup readyGuide()
{
    ResearchedSetup guide(Date{800'000'000});
    guide.platform = "Make";
    ResearchedSetup::Step step;
    step.app = "Mailchimp";
    step.action = "Add a tag";
    guide.steps.push_back(std::move(step));
    return guide;
}

// A plain suggestion on the built-in tagging recipe: published without a
// guide of its own, so its row keeps the suggestion's title.
inline Opportunity recipeSuggestion(std::string id, std::string title, std::vector<std::string> evidenceIDs = {})
{
    Opportunity suggestion = plainSuggestion(std::move(id), std::move(title), std::move(evidenceIDs));
    suggestion.confirmedSetupRecipe = std::string(MakeTaggingGuide::recipeID);
    suggestion.question = "";
    return suggestion;
}

// A plain suggestion carrying a ready guide, so the model publishes it.
inline Opportunity checkedSuggestion(std::string id, std::string title, std::vector<std::string> evidenceIDs = {})
{
    Opportunity suggestion = plainSuggestion(std::move(id), std::move(title), std::move(evidenceIDs));
    suggestion.researchedSetup = readyGuide();
    return suggestion;
}

} // namespace skeinwell::fixtures

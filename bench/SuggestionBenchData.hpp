#pragma once

#include <string>
#include <vector>

#include "SkeinwellCore/Review/Opportunity.hpp"

// A large suggestion, shared by the benchmarks of everything that reads a
// whole suggestion: requirements snapshots and task matching.
namespace skeinwell::benchdata {

// A large suggestion: 12 tool roles over 6 tools, 10 field relationships
// and 12 required results with 4 source inputs each.
inline Opportunity largeSuggestion()
{
    Opportunity item;
    item.id = "opportunity-bench";
    item.summary = "Copying order details from the shop into the CRM and the sheet by hand";
    item.trigger = "A new order arrives";
    item.tools = {"Stripe", "Google Sheets", "Mailchimp", "HubSpot", "Gmail", "Tool3"};
    item.question = "Does every order go to the CRM?";
    item.caveat = "Concept only.";
    WorkflowGroup group;
    group.task = "Record new orders";
    group.outcome = "Order recorded in the CRM, the sheet and the mailing list";
    const char* roles[] = {"reference", "destination"};
    group.toolRoles.emplace();
    for (std::size_t i = 0; i < 12; ++i) {
        ToolRole role;
        role.tool = item.tools[i % item.tools.size()] + (i >= 6 ? " — Orders" : "");
        role.role = roles[i % 2];
        role.visibleFields = {"Order id", "Customer email", "Amount " + std::to_string(i), "Status"};
        role.evidenceIDs = {"e" + std::to_string(i), "e" + std::to_string(i + 1)};
        group.toolRoles->push_back(std::move(role));
    }
    for (std::size_t i = 0; i < 10; ++i) {
        FieldRelationship relationship;
        relationship.sourceField = "Field " + std::to_string(i);
        relationship.sourceValue = "Value " + std::to_string(i) + " https://example.com/orders/" + std::to_string(i);
        relationship.sourceEvidenceIDs = {"e" + std::to_string(i)};
        relationship.destinationField = i % 3 == 0 ? "Tags" : "Field " + std::to_string(i);
        relationship.destinationValue = "Value " + std::to_string(i);
        relationship.destinationEvidenceIDs = {"e" + std::to_string(i + 1)};
        relationship.proposedRule = "Copy the value";
        group.fieldRelationships.push_back(std::move(relationship));
    }
    group.requiredResults.emplace();
    for (std::size_t i = 0; i < 12; ++i) {
        WorkflowResult result;
        result.kind = i % 2 ? "field" : "tag";
        result.destinationTool = item.tools[(i + 1) % item.tools.size()];
        result.field = "Field " + std::to_string(i % 10);
        result.value = "Value " + std::to_string(i % 10);
        result.requirement = "Keep the value of field " + std::to_string(i);
        result.evidenceIDs = {"e" + std::to_string(i)};
        result.sourceInputs.emplace();
        for (std::size_t k = 0; k < 4; ++k)
            result.sourceInputs->push_back(
                {item.tools[(i + k) % item.tools.size()], "Input " + std::to_string(k), {"e" + std::to_string(k)}});
        group.requiredResults->push_back(std::move(result));
    }
    group.unresolvedResults = std::vector<std::string>{"Welcome mail"};
    item.workflow = std::move(group);
    return item;
}

} // namespace skeinwell::benchdata

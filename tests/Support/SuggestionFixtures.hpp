#pragma once

#include <string>
#include <utility>
#include <vector>

#include "SkeinwellCore/Review/Opportunity.hpp"

namespace skeinwell::fixtures {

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

} // namespace skeinwell::fixtures

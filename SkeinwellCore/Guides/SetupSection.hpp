#pragma once

#include <string>
#include <vector>

#include "SkeinwellCore/Guides/ResearchedSetup.hpp"

// Two derived views of a guide's steps, recomputed on every read and never
// stored: the modules of the automation in the order the guide first sets
// them up, and the steps grouped into the page sections the user meets on the
// platform (a module's page, a filter on a connection, a Retry error handler,
// the scenario settings). Both are pure functions of the guide.
namespace skeinwell {

// One module of the automation.
struct ResearchedSetup::SetupNode {
    // The module instance of the step that introduced the node, or "legacy-"
    // and that step's index for guides written without instances.
    std::string id;
    std::string app;
    std::string action;
};

// One page section of the guide view.
struct ResearchedSetup::SetupSection {
    // Kind, owner and destination joined by colons; with a kept setup order,
    // followed by "#" and the index of the section's first step.
    std::string id;
    std::string kind; // "module", "filter", "retry", "settings", "external", …
    std::string owner; // owner id of the section's first step
    std::string destination; // the module a filter leads to; empty otherwise
    std::string title;
    std::string location; // where on the platform the section is done
    // Copies of the guide's steps, some reworded for the page; never empty.
    std::vector<Step> steps;
};

// One node per module, first step of each module wins.
std::vector<ResearchedSetup::SetupNode> setupNodes(const ResearchedSetup& guide);

// The steps as page sections in the order the user works through them.
std::vector<ResearchedSetup::SetupSection> setupSections(const ResearchedSetup& guide);

} // namespace skeinwell

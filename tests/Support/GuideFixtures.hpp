#pragma once

#include <string>
#include <utility>
#include <vector>

#include "SkeinwellCore/Guides/ResearchedSetup.hpp"
#include "SkeinwellCore/Requirements/WorkflowRequirements.hpp"
#include "SkeinwellCore/Requirements/WorkflowRequirementsFingerprint.hpp"

namespace skeinwell::fixtures {

// A requirements snapshot with a guide prepared for it.
struct SnapshotAndGuide {
    WorkflowRequirements requirements;
    ResearchedSetup guide{Date{800'000'000}};

    // Stores the snapshot and its fingerprint in the guide, as guide
    // research does once a guide is compiled.
    void seal()
    {
        guide.requirements = requirements;
        guide.requirementsHash = fingerprint(requirements);
    }
};

// One field and its value on one side of a field mapping.
struct MappedField {
    std::string field;
    std::string value;
};

inline WorkflowRequirements::FieldMapping fieldMapping(
    std::string id, MappedField source, MappedField destination, std::string sourceTool, std::string destinationTool)
{
    WorkflowRequirements::FieldMapping mapping;
    mapping.id = std::move(id);
    mapping.sourceField = std::move(source.field);
    mapping.sourceValue = std::move(source.value);
    mapping.destinationField = std::move(destination.field);
    mapping.destinationValue = std::move(destination.value);
    mapping.relationship = "copied";
    mapping.sourceTools = {std::move(sourceTool)};
    mapping.destinationTools = {std::move(destinationTool)};
    return mapping;
}

inline const std::string mappingInstruction = "Map Email to Email Address (ada@example.com becomes ada@example.com).";
inline const std::string resultInstruction = "Set Contact Tags to VIP for new contacts.";

// The smallest Make guide that honours its snapshot: a Tally form feeds
// Mailchimp, whose page maps the email and tags new contacts VIP from the
// form's "contact tag". Version 2 snapshots carry no required results, so
// the guide then has no result bindings.
inline SnapshotAndGuide honouredGuide(std::int64_t snapshotVersion)
{
    SnapshotAndGuide made;
    WorkflowRequirements& requirements = made.requirements;
    requirements.snapshotVersion = snapshotVersion;
    requirements.task = "Tag new VIP signups";
    requirements.outcome = "Signups tagged in Mailchimp";
    requirements.tools
        = {{"Tally", "reference", {"Email", "contact tag"}}, {"Mailchimp", "destination", {"Email Address"}}};
    requirements.fieldMappings = {
        fieldMapping("m1", {"Email", "ada@example.com"}, {"Email Address", "ada@example.com"}, "Tally", "Mailchimp")};

    ResearchedSetup& guide = made.guide;
    guide.platform = "Make";
    ResearchedSetup::Step form;
    form.app = "Tally";
    form.action = "Watch new responses";
    form.heading = "Tally";
    form.lines = {"Choose the signup form."};
    form.outputs = {"Email", "contact tag"};
    form.moduleInstance = "tally-1";
    ResearchedSetup::Step list;
    list.app = "Mailchimp";
    list.action = "Add or update a subscriber";
    list.heading = "Mailchimp";
    list.lines = {mappingInstruction, resultInstruction};
    list.inputs = {"Email Address", "Tags"};
    list.outputs = {"Contact Tags: VIP"};
    list.bindings = std::vector<ResearchedSetup::Binding>{{"Email Address", 0, "Email"}, {"Tags", 0, "contact tag"}};
    list.moduleInstance = "mailchimp-1";
    guide.steps = {form, list};
    guide.requirementBindings = std::vector<WorkflowRequirementBinding>{{"m1", 0, 1, mappingInstruction}};

    if (snapshotVersion >= 3) {
        WorkflowRequirements::RequiredResult result;
        result.id = "r1";
        result.kind = "tag";
        result.destinationTool = "Mailchimp";
        result.field = "Contact Tags";
        result.value = "VIP";
        result.requirement = "new contacts";
        result.sourceInputs = {{"s1", "Tally", "contact tag", {"e1"}, std::nullopt}};
        requirements.requiredResults = {result};
        guide.resultBindings = std::vector<WorkflowResultBinding>{
            {"r1", 1, resultInstruction, {"Tags"}, {"Contact Tags: VIP"}, {}, {"s1"}}};
    }
    made.seal();
    return made;
}

// Puts `count` relay pages between the form and the Mailchimp page of an
// honoured guide, each passing "contact tag" on from the page before it.
// The caller seals the guide again.
inline void insertRelayPages(SnapshotAndGuide& made, std::int64_t count)
{
    auto& steps = made.guide.steps;
    std::vector<ResearchedSetup::Step> relays;
    for (std::int64_t k = 1; k <= count; ++k) {
        ResearchedSetup::Step relay;
        relay.app = "Formatter";
        relay.action = "Pass on";
        relay.lines = {"Pass the tag on."};
        relay.inputs = {"contact tag"};
        relay.outputs = {"contact tag"};
        relay.bindings = std::vector<ResearchedSetup::Binding>{{"contact tag", k - 1, "contact tag"}};
        relay.moduleInstance = "relay-" + std::to_string(k);
        relays.push_back(relay);
    }
    steps.insert(steps.begin() + 1, relays.begin(), relays.end());
    ResearchedSetup::Step& page = steps.back();
    (*page.bindings)[1].fromStep = count;
    made.guide.requirementBindings->front().toStep = count + 1;
    if (made.guide.resultBindings)
        made.guide.resultBindings->front().toStep = count + 1;
}

} // namespace skeinwell::fixtures

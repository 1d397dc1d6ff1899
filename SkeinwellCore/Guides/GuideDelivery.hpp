#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "SkeinwellCore/Guides/ResearchedSetup.hpp"

// How a prepared guide is delivered, and whether it may be compared with the
// manual way as an automation or published for its task. Pure functions over
// the guide; the only data is the built-in catalogue of checked native bulk
// operations, which is empty.
namespace skeinwell {

enum class GuideDeliveryKind {
    automaticWorkflow, // runs by itself, on an event or a schedule
    manualWorkflow, // an automation platform's workflow run by hand, or a checked native bulk operation
    simplification, // a simpler manual procedure, not an automation
    unavailable, // blocked, waiting for an answer, empty, or an unknown run mode
};

// The raw values are the case names.
std::string_view rawValue(GuideDeliveryKind kind);
// None for a text that is not one of the four raw values.
std::optional<GuideDeliveryKind> deliveryKindFromRawValue(std::string_view raw);

// A bulk operation an app offers itself, established by its official
// documentation, so that a manual job is done in one native step.
struct NativeBulkCapability {
    std::string id; // must be non-empty to count
    std::string app;
    std::string action; // the operation's exact action name in the app
    std::vector<std::string> inputFields; // must be non-empty to count
    std::vector<std::string> outputFields; // must be non-empty to count
    std::string sourceURL;
};

namespace NativeCapabilityCatalog {
// The built-in checked operations: none yet.
std::span<const NativeBulkCapability> bulkOperations();
} // namespace NativeCapabilityCatalog

// The delivery kind of a guide, judged with `nativeCapabilities`.
GuideDeliveryKind deliveryKind(const ResearchedSetup& guide, std::span<const NativeBulkCapability> nativeCapabilities);
// The same with the built-in catalogue.
GuideDeliveryKind deliveryKind(const ResearchedSetup& guide);

// Ready, and delivered as an automatic or a manual workflow.
bool canBeComparedAsAutomation(const ResearchedSetup& guide);

namespace GuidePublication {
// Comparable as an automation, and its stored snapshot (if any, from
// version 3 on) still passes the guide checks.
bool canPublish(const ResearchedSetup& guide);
// Whether `candidate` may take the place of the `published` guide: it can
// be published itself, does not turn an event or scheduled run into a
// manual one, and leaves no more steps to a person ("you", "human", "user"
// or "reviewer" along its route).
bool canReplace(const ResearchedSetup& published, const ResearchedSetup& candidate);
// What the replacement rule reads of one guide. Working out whether a guide
// can be published runs its checks, so code that compares many guides with
// each other works it out once per guide.
struct ReplacementProfile {
    bool publishable = false;
    bool automaticRun = false; // an "event" or "scheduled" run plan
    bool manualRun = false; // a "manual" run plan
    std::size_t humanSteps = 0;
};
ReplacementProfile replacementProfile(const ResearchedSetup& guide);
// `canReplace` for the guides the two profiles were made of.
bool canReplace(const ReplacementProfile& published, const ReplacementProfile& candidate);
} // namespace GuidePublication

} // namespace skeinwell

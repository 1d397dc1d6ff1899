#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "SkeinwellCore/Foundation/Date.hpp"
#include "SkeinwellCore/Guides/AnalysisUsage.hpp"
#include "SkeinwellCore/Guides/SetupRecommendation.hpp"
#include "SkeinwellCore/Requirements/WorkflowRequirements.hpp"

namespace skeinwell {

class JsonReader;

// The prepared setup guide of one suggested automation: either a blocker, a
// question for the owner, or ordered setup steps with two test lines, plus
// what proves what the guide was built from (fingerprint, model, the
// requirements snapshot and its hash, the source-policy revision).
//
// Guides written by older versions stay readable: the reader fills defaults
// for keys that did not exist then, while the writer always writes the full
// current form.
struct ResearchedSetup {
    // What a step configures: "module", "filter", "retry", "settings" or
    // "external". Other kinds are carried through unchanged and treated as a
    // module.
    struct Target {
        std::string kind;
        std::string toModule; // a filter's receiving module instance, else empty

        nlohmann::json toJson() const;
        static Target fromJson(const JsonReader& reader);

        bool operator==(const Target&) const = default;
    };

    // One input wire of a step.
    struct Binding {
        std::string input;
        // Zero-based index of the earlier step producing the value, or -1 for
        // a setup choice of the owner (account, folder, schedule).
        std::int64_t fromStep = 0;
        std::string output;

        nlohmann::json toJson() const;
        static Binding fromJson(const JsonReader& reader);

        bool operator==(const Binding&) const = default;
    };

    // One setup page.
    struct Step {
        std::string app;
        std::string action;
        std::string heading;
        std::vector<std::string> lines;
        std::vector<std::string> inputs;
        std::vector<std::string> outputs;
        std::vector<std::string> sourceURLs;
        std::optional<std::vector<Binding>> bindings;
        std::optional<std::string> moduleID; // catalogue module, e.g. "mailchimp:addRemoveATag"
        // The same on every step of one module on the canvas; a filter or retry
        // step carries the instance of the module it belongs to.
        std::optional<std::string> moduleInstance;
        std::optional<Target> target;
        std::optional<std::string> location; // shown instead of a derived location
        std::optional<std::string> providerApp;

        nlohmann::json toJson() const;
        static Step fromJson(const JsonReader& reader);

        bool operator==(const Step&) const = default;
    };

    // How the finished automation runs.
    struct RunPlan {
        std::string mode; // "event", "scheduled" or "manual"
        std::string summary;
        std::vector<std::string> activation;
        std::vector<std::string> sourceURLs;

        nlohmann::json toJson() const;
        static RunPlan fromJson(const JsonReader& reader);

        bool operator==(const RunPlan&) const = default;
    };

    // Derived views of the steps, never stored; defined with their rules in
    // SetupSection.hpp.
    struct SetupNode;
    struct SetupSection;

    // Every guide is made with the time it was prepared: there is no default
    // that a producer could forget to replace.
    explicit ResearchedSetup(Date researchedAt) : researchedAt(researchedAt) {}

    // The steps come from the typed page structure and their stored order is
    // the order of work.
    bool preserveSetupOrder = false;
    std::optional<RunPlan> runPlan;
    std::string platform; // "Make", "Zapier", "n8n", … as the guide names it
    std::string blocker; // empty when there is none
    std::string question; // empty when there is none
    std::vector<Step> steps;
    std::vector<std::string> test;
    std::string fingerprint;
    std::string model;
    // When the guide was prepared, from the producer's clock; there is no
    // hidden "now" in a record.
    Date researchedAt;
    std::optional<SetupRecommendation> recommendation;
    std::optional<AnalysisUsage> usage;
    std::optional<WorkflowRequirements> requirements;
    std::optional<std::string> requirementsHash;
    std::optional<std::vector<WorkflowRequirementBinding>> requirementBindings;
    std::optional<std::vector<WorkflowResultBinding>> resultBindings;
    std::optional<std::string> sourcePolicyRevision;

    // A working setup: no blocker, no question (a blank counts as content)
    // and at least one step.
    bool ready() const;

    // The instruction lines to show for a step. The Mailchimp tag step
    // written as "In Tags, create one array item; …" is shown as the two
    // actions it takes in the editor: add the item, then fill it.
    static std::vector<std::string> displayLines(const Step& step);

    // Every member, and so every member added later. The requirements
    // snapshot and the bindings compare texts as composed Unicode.
    bool operator==(const ResearchedSetup&) const = default;
    // As ==, with the requirements and bindings compared byte for byte, so
    // that identical values are written alike.
    static bool identical(const ResearchedSetup& a, const ResearchedSetup& b);

    // Always writes the keys that have defaults; omits absent optionals.
    nlohmann::json toJson() const;
    // "platform", "blocker", "steps" and "test" are required. A missing
    // "researchedAt" reads as `now`, the time of reading.
    static ResearchedSetup fromJson(const JsonReader& reader, Date now);
};

} // namespace skeinwell

// Lists of these are compiled once, in ResearchedSetup.cpp, rather than in every unit
// that copies or grows one: a debug build spent much of its time on such copies.
extern template class std::vector<skeinwell::ResearchedSetup::Step>;
extern template class std::vector<skeinwell::ResearchedSetup::Binding>;

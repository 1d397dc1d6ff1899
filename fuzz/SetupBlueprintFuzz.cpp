// A guide blueprint as the model answers it, read and compiled against a
// fixed source table, with and without a requirements snapshot. Any decoded
// blueprint ends in a guide or one refusal sentence, never in anything else;
// a blueprint refused by a blueprint rule is refused by compiling with that
// rule's code.
#include "SkeinwellCore/Guides/SetupBlueprint.hpp"
#include "SkeinwellCore/Guides/SetupQualityChecks.hpp"
#include "fuzz/FuzzSupport.hpp"

using namespace skeinwell;

namespace {

const SetupBlueprint::SourceTable& fuzzedBlueprintSources()
{
    static const SetupBlueprint::SourceTable table = SetupBlueprint::sourceTable({
        "https://apps.make.com/tally",
        "https://apps.make.com/mailchimp-modules",
        "https://help.make.com/scenario-settings",
        "https://apps.make.com/webhooks",
        "https://tally.so/help/webhooks",
    });
    return table;
}

WorkflowRequirements fuzzedBlueprintSnapshot()
{
    WorkflowRequirements r;
    r.snapshotVersion = 2;
    r.tools = {{"Tally", "reference", {}}, {"Mailchimp", "destination", {}}};
    r.fieldMappings = {{"m1", "Gender", "Female", "Tags", "Female", "copied", {"Tally"}, {"Mailchimp"}, std::nullopt}};
    return r;
}

void compileFuzzedBlueprint(const SetupBlueprint& blueprint, const std::optional<WorkflowRequirements>& requirements)
{
    const std::optional<std::string_view> code = blueprint.failedCheck(fuzzedBlueprintSources());
    try {
        const ResearchedSetup guide = blueprint.compile(fuzzedBlueprintSources(), requirements, Date{0});
        fuzzing::require(!code, "a compiled blueprint broke no blueprint rule");
        fuzzing::require(guide.preserveSetupOrder, "a compiled guide keeps its page order");
        fuzzing::require(guide.steps.size() == blueprint.pages.size(), "one step per page");
    } catch (const AnalysisError& error) {
        if (code)
            fuzzing::require(error.message() == SetupResearch::rejected(*code).message(),
                "a broken blueprint rule is the refusal");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const nlohmann::json json = nlohmann::json::parse(fuzzing::textOf(data, size), nullptr, false);
    if (json.is_discarded() || !json.is_object())
        return 0;
    try {
        const SetupBlueprint blueprint = SetupBlueprint::fromJson(JsonReader(json));
        compileFuzzedBlueprint(blueprint, std::nullopt);
        compileFuzzedBlueprint(blueprint, fuzzedBlueprintSnapshot());
    } catch (const DecodingError&) {
    }
    return 0;
}

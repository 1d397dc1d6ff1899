#include "SkeinwellCore/Guides/ResearchedSetup.hpp"

#include <string_view>

#include "SkeinwellCore/Foundation/Identical.hpp"
#include "SkeinwellCore/Foundation/Json.hpp"
#include "SkeinwellCore/Foundation/Text.hpp"

namespace skeinwell {

nlohmann::json ResearchedSetup::Target::toJson() const { return {{"kind", kind}, {"toModule", toModule}}; }

ResearchedSetup::Target ResearchedSetup::Target::fromJson(const JsonReader& reader)
{
    return {reader.string("kind"), reader.string("toModule")};
}

nlohmann::json ResearchedSetup::Binding::toJson() const
{
    return {{"input", input}, {"fromStep", fromStep}, {"output", output}};
}

ResearchedSetup::Binding ResearchedSetup::Binding::fromJson(const JsonReader& reader)
{
    return {reader.string("input"), reader.integer("fromStep"), reader.string("output")};
}

nlohmann::json ResearchedSetup::Step::toJson() const
{
    nlohmann::json object = {
        {"app", app},
        {"action", action},
        {"heading", heading},
        {"lines", lines},
        {"inputs", inputs},
        {"outputs", outputs},
        {"sourceURLs", sourceURLs},
    };
    setIfPresent(object, "bindings", bindings);
    setIfPresent(object, "moduleID", moduleID);
    setIfPresent(object, "moduleInstance", moduleInstance);
    setIfPresent(object, "target", target);
    setIfPresent(object, "location", location);
    setIfPresent(object, "providerApp", providerApp);
    return object;
}

ResearchedSetup::Step ResearchedSetup::Step::fromJson(const JsonReader& reader)
{
    return {
        .app = reader.string("app"),
        .action = reader.string("action"),
        .heading = reader.string("heading"),
        .lines = reader.strings("lines"),
        .inputs = reader.strings("inputs"),
        .outputs = reader.strings("outputs"),
        .sourceURLs = reader.strings("sourceURLs"),
        .bindings = reader.optionalObjects("bindings", Binding::fromJson),
        .moduleID = reader.optionalString("moduleID"),
        .moduleInstance = reader.optionalString("moduleInstance"),
        .target = reader.optionalObject("target", Target::fromJson),
        .location = reader.optionalString("location"),
        .providerApp = reader.optionalString("providerApp"),
    };
}

nlohmann::json ResearchedSetup::RunPlan::toJson() const
{
    return {{"mode", mode}, {"summary", summary}, {"activation", activation}, {"sourceURLs", sourceURLs}};
}

ResearchedSetup::RunPlan ResearchedSetup::RunPlan::fromJson(const JsonReader& reader)
{
    return {
        .mode = reader.string("mode"),
        .summary = reader.string("summary"),
        .activation = reader.strings("activation"),
        .sourceURLs = reader.strings("sourceURLs"),
    };
}

bool ResearchedSetup::identical(const ResearchedSetup& a, const ResearchedSetup& b)
{
    return a == b && identicalValues(a.requirements, b.requirements)
        && identicalValues(a.requirementBindings, b.requirementBindings)
        && identicalValues(a.resultBindings, b.resultBindings);
}

bool ResearchedSetup::ready() const { return blocker.empty() && question.empty() && !steps.empty(); }

std::vector<std::string> ResearchedSetup::displayLines(const Step& step)
{
    static constexpr std::string_view tagPrefix = "In Tags, create one array item; ";
    if (step.moduleID != "mailchimp:addRemoveATag" || step.lines.size() != 2 || !step.lines[0].starts_with(tagPrefix))
        return step.lines;
    const std::string_view rest = std::string_view(step.lines[0]).substr(tagPrefix.size());
    const std::string first = Text::graphemePrefix(rest, 1);
    return {"Beside Tags, turn Map off and click Add item.",
        Text::uppercased(first) + std::string(rest.substr(first.size()))};
}

nlohmann::json ResearchedSetup::toJson() const
{
    nlohmann::json object = {
        {"preserveSetupOrder", preserveSetupOrder},
        {"platform", platform},
        {"blocker", blocker},
        {"question", question},
        {"steps", toJsonArray(steps)},
        {"test", test},
        {"fingerprint", fingerprint},
        {"model", model},
        {"researchedAt", researchedAt.seconds},
    };
    setIfPresent(object, "runPlan", runPlan);
    setIfPresent(object, "recommendation", recommendation);
    setIfPresent(object, "usage", usage);
    setIfPresent(object, "requirements", requirements);
    setIfPresent(object, "requirementsHash", requirementsHash);
    setIfPresent(object, "requirementBindings", requirementBindings);
    setIfPresent(object, "resultBindings", resultBindings);
    setIfPresent(object, "sourcePolicyRevision", sourcePolicyRevision);
    return object;
}

ResearchedSetup ResearchedSetup::fromJson(const JsonReader& reader, Date now)
{
    ResearchedSetup guide(reader.optionalDate("researchedAt").value_or(now));
    guide.preserveSetupOrder = reader.optionalBoolean("preserveSetupOrder").value_or(false);
    guide.runPlan = reader.optionalObject("runPlan", RunPlan::fromJson);
    guide.platform = reader.string("platform");
    guide.blocker = reader.string("blocker");
    guide.question = reader.optionalString("question").value_or("");
    guide.steps = reader.objects("steps", Step::fromJson);
    guide.test = reader.strings("test");
    guide.fingerprint = reader.optionalString("fingerprint").value_or("");
    guide.model = reader.optionalString("model").value_or("");
    guide.recommendation = reader.optionalObject("recommendation", SetupRecommendation::fromJson);
    guide.usage = reader.optionalObject("usage", AnalysisUsage::fromJson);
    guide.requirements = reader.optionalObject("requirements", WorkflowRequirements::fromJson);
    guide.requirementsHash = reader.optionalString("requirementsHash");
    guide.requirementBindings = reader.optionalObjects("requirementBindings", WorkflowRequirementBinding::fromJson);
    guide.resultBindings = reader.optionalObjects("resultBindings", WorkflowResultBinding::fromJson);
    guide.sourcePolicyRevision = reader.optionalString("sourcePolicyRevision");
    return guide;
}

} // namespace skeinwell

// The lists the header declares extern.
template class std::vector<skeinwell::ResearchedSetup::Step>;
template class std::vector<skeinwell::ResearchedSetup::Binding>;

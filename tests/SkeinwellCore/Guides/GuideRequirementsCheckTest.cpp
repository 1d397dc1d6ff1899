#include <gtest/gtest.h>

#include <clocale>
#include <functional>
#include <string>
#include <vector>

#include <unicode/locid.h>

#include "SkeinwellCore/Foundation/Errors.hpp"
#include "SkeinwellCore/Guides/GuideRequirementsCheck.hpp"
#include "tests/Support/GuideFixtures.hpp"

namespace skeinwell {
namespace {

using fixtures::honouredGuide;
using fixtures::SnapshotAndGuide;

std::string verdict(const SnapshotAndGuide& made)
{
    const auto failed = failedGuideCheck(made.requirements, made.guide);
    return failed ? std::string(*failed) : "passes";
}

ResearchedSetup::Step& resultPage(SnapshotAndGuide& made) { return made.guide.steps[1]; }
WorkflowRequirementBinding& mappingBinding(SnapshotAndGuide& made) { return made.guide.requirementBindings->front(); }
WorkflowResultBinding& resultBinding(SnapshotAndGuide& made) { return made.guide.resultBindings->front(); }
WorkflowRequirements::RequiredResult& requiredResult(SnapshotAndGuide& made)
{
    return made.requirements.requiredResults.front();
}

// A line of `count` characters, each "e" with a combining acute accent: three
// bytes and two code points per character.
std::string accentedLine(std::size_t count)
{
    std::string line;
    for (std::size_t i = 0; i < count; ++i)
        line += "e\xCC\x81";
    return line;
}

TEST(GuideRequirementsCheck, TheHonouredGuidePassesForEachSnapshotVersion)
{
    for (std::int64_t version : {2, 3}) {
        SCOPED_TRACE(version);
        EXPECT_EQ(verdict(honouredGuide(version)), "passes");
    }
}

TEST(GuideRequirementsCheck, ValidateThrowsTheSentenceOfTheFirstFailedCheck)
{
    SnapshotAndGuide made = honouredGuide(3);
    EXPECT_NO_THROW(validate(made.requirements, made.guide));
    made.guide.requirementsHash.reset();
    try {
        validate(made.requirements, made.guide);
        FAIL() << "the guide without a hash passed";
    } catch (const AnalysisError& error) {
        EXPECT_STREQ(error.what(), "The guide needs a correction before it can be shown. Check: requirements-hash.");
    }
}

struct MutationCase {
    const char* name;
    std::int64_t version;
    std::function<void(SnapshotAndGuide&)> mutate;
    std::string expected;
    // Most rows change the snapshot and store it again; the identity rows
    // keep what the guide stored.
    bool reseal = true;
};

TEST(GuideRequirementsCheck, EachCheckRefusesItsFaultInOrder)
{
    const std::vector<MutationCase> cases = {
        {"no hash", 3, [](SnapshotAndGuide& m) { m.guide.requirementsHash.reset(); }, "requirements-hash", false},
        {"hash of another snapshot", 3, [](SnapshotAndGuide& m) { m.guide.requirementsHash = std::string(64, 'a'); },
            "requirements-hash", false},
        {"stored snapshot with another fingerprint", 3,
            [](SnapshotAndGuide& m) {
                m.guide.requirements->tools.push_back({"Airtable", "destination", {}});
            },
            "requirements-hash", false},
        {"no stored snapshot, right hash", 3, [](SnapshotAndGuide& m) { m.guide.requirements.reset(); }, "passes",
            false},
        {"blocked guide with the right hash", 3,
            [](SnapshotAndGuide& m) {
                m.requirements.needsClarification = true;
                m.guide.blocker = "Mailchimp needs an audience first.";
                m.guide.resultBindings.reset();
            },
            "passes"},
        {"blocked guide without a hash", 3,
            [](SnapshotAndGuide& m) {
                m.guide.blocker = "Mailchimp needs an audience first.";
                m.seal();
                m.guide.requirementsHash.reset();
            },
            "requirements-hash", false},
        {"direction unresolved", 3, [](SnapshotAndGuide& m) { m.requirements.needsClarification = true; },
            "requirements-unresolved-direction"},
        {"destination tool off the route", 3,
            [](SnapshotAndGuide& m) {
                m.requirements.tools.push_back({"Airtable", "destination", {}});
            },
            "requirements-destination-route"},
        {"feeding reference tool off the route", 3,
            [](SnapshotAndGuide& m) {
                m.requirements.tools.push_back({"Airtable", "reference", {}});
                m.requirements.fieldMappings[0].sourceTools.push_back("Airtable");
            },
            "requirements-source-route"},
        {"reference page after the destination page", 3,
            [](SnapshotAndGuide& m) { std::swap(m.guide.steps[0], m.guide.steps[1]); }, "requirements-source-route"},
        {"no requirement bindings", 3, [](SnapshotAndGuide& m) { m.guide.requirementBindings.reset(); },
            "requirements-mapping-coverage"},
        {"a mapping bound twice", 3,
            [](SnapshotAndGuide& m) { m.guide.requirementBindings->push_back(mappingBinding(m)); },
            "requirements-mapping-coverage"},
        {"binding of an unknown mapping", 3, [](SnapshotAndGuide& m) { mappingBinding(m).mappingID = "m2"; },
            "requirements-mapping-coverage"},
        {"toStep before fromStep", 3,
            [](SnapshotAndGuide& m) {
                mappingBinding(m).fromStep = 1;
                mappingBinding(m).toStep = 0;
            },
            "requirements-mapping-order"},
        {"toStep past the last step", 3, [](SnapshotAndGuide& m) { mappingBinding(m).toStep = 2; },
            "requirements-mapping-order"},
        {"negative fromStep", 3, [](SnapshotAndGuide& m) { mappingBinding(m).fromStep = -1; },
            "requirements-mapping-order"},
        // Equal steps are in order; the Mailchimp page is just no Tally page.
        {"toStep equal to fromStep", 3, [](SnapshotAndGuide& m) { mappingBinding(m).fromStep = 1; },
            "requirements-mapping-app"},
        {"destination page of another tool", 3,
            [](SnapshotAndGuide& m) { m.requirements.fieldMappings[0].destinationTools = {"Gmail"}; },
            "requirements-mapping-app"},
        {"source page without the source field", 3,
            [](SnapshotAndGuide& m) { m.guide.steps[0].outputs = {"contact tag"}; },
            "requirements-mapping-instruction"},
        {"empty source value", 3, [](SnapshotAndGuide& m) { m.requirements.fieldMappings[0].sourceValue.clear(); },
            "requirements-mapping-instruction"},
        {"instruction equal after white-space runs collapse", 3,
            [](SnapshotAndGuide& m) {
                mappingBinding(m).instruction
                    = "  Map Email  to\tEmail Address\n(ada@example.com becomes ada@example.com). ";
            },
            "passes"},
        {"instruction differing in case", 3,
            [](SnapshotAndGuide& m) {
                mappingBinding(m).instruction = "Map email to Email Address (ada@example.com becomes ada@example.com).";
            },
            "requirements-mapping-instruction"},
        {"destination value in another case", 3,
            [](SnapshotAndGuide& m) { m.requirements.fieldMappings[0].destinationValue = "Ada@example.com"; },
            "requirements-mapping-instruction"},
        {"unresolved result", 3, [](SnapshotAndGuide& m) { m.requirements.unresolvedResults = {"Order total"}; },
            "requirements-result-unresolved"},
        {"version 3 without results", 3,
            [](SnapshotAndGuide& m) {
                m.requirements.requiredResults.clear();
                m.guide.resultBindings.reset();
            },
            "requirements-result-coverage"},
        {"version 2 ignores results", 2,
            [](SnapshotAndGuide& m) { m.requirements.unresolvedResults = {"Order total"}; }, "passes"},
        {"result binding of another result", 3, [](SnapshotAndGuide& m) { resultBinding(m).resultID = "r2"; },
            "requirements-result-coverage"},
        {"result page past the last step", 3, [](SnapshotAndGuide& m) { resultBinding(m).toStep = 2; },
            "requirements-result-page"},
        {"result page of another tool", 3, [](SnapshotAndGuide& m) { requiredResult(m).destinationTool = "Gmail"; },
            "requirements-result-destination"},
        {"result instruction not on the page", 3,
            [](SnapshotAndGuide& m) { resultBinding(m).instruction = "Set Contact Tags to VIP."; },
            "requirements-result-instruction"},
        {"result value in another case", 3,
            [](SnapshotAndGuide& m) { resultBinding(m).outputs = {"Contact Tags: vip"}; },
            "requirements-result-instruction"},
        {"no result outputs", 3, [](SnapshotAndGuide& m) { resultBinding(m).outputs.clear(); },
            "requirements-result-instruction"},
        {"content result with a line of 180 characters", 3,
            [](SnapshotAndGuide& m) {
                requiredResult(m).kind = "content";
                resultPage(m).lines.push_back(accentedLine(180));
            },
            "passes"},
        {"content result with a line of 181 characters", 3,
            [](SnapshotAndGuide& m) {
                requiredResult(m).kind = "content";
                resultPage(m).lines.push_back(accentedLine(181));
            },
            "requirements-result-instruction"},
        {"tag result with a line of 181 characters", 3,
            [](SnapshotAndGuide& m) { resultPage(m).lines.push_back(accentedLine(181)); }, "passes"},
        {"content result with a blank line", 3,
            [](SnapshotAndGuide& m) {
                requiredResult(m).kind = "content";
                resultPage(m).lines.push_back(" \t");
            },
            "requirements-result-instruction"},
        {"content result whose requirement the page does not state", 3,
            [](SnapshotAndGuide& m) {
                requiredResult(m).kind = "content";
                requiredResult(m).requirement = "returning customers";
            },
            "requirements-result-instruction"},
        {"result binding with a mapping the result lacks", 3,
            [](SnapshotAndGuide& m) { resultBinding(m).sourceMappingIDs = {"m1"}; }, "requirements-result-provenance"},
        {"tag result without sources", 3,
            [](SnapshotAndGuide& m) {
                requiredResult(m).sourceInputs.clear();
                resultBinding(m).sourceInputIDs.clear();
            },
            "requirements-result-unknown-source"},
        {"content result without sources beside a reference tool", 3,
            [](SnapshotAndGuide& m) {
                requiredResult(m).kind = "content";
                requiredResult(m).sourceInputs.clear();
                resultBinding(m).sourceInputIDs.clear();
            },
            "requirements-result-missing-inputs"},
        {"tag result whose input means another field", 3,
            [](SnapshotAndGuide& m) { requiredResult(m).sourceInputs[0].field = "plan tag"; },
            "requirements-result-input-meaning"},
        {"tag result whose field is only 'Tags'", 3, [](SnapshotAndGuide& m) { requiredResult(m).field = "Tags"; },
            "requirements-result-input-meaning"},
        {"source input bound twice", 3,
            [](SnapshotAndGuide& m) {
                resultBinding(m).sourceInputIDs = {"s1", "s1"};
            },
            "requirements-result-input-provenance"},
        {"source input of a tool with no page", 3,
            [](SnapshotAndGuide& m) { requiredResult(m).sourceInputs[0].tool = "Typeform"; },
            "requirements-result-input-source"},
        {"page binding into an input the page does not list", 3,
            [](SnapshotAndGuide& m) { (*resultPage(m).bindings)[1].input = "Tag"; },
            "requirements-result-input-source"},
        {"origin reached within the budget", 3, [](SnapshotAndGuide& m) { fixtures::insertRelayPages(m, 255); },
            "passes"},
        {"origin only reachable past the budget", 3, [](SnapshotAndGuide& m) { fixtures::insertRelayPages(m, 256); },
            "requirements-result-input-source"},
        {"result input unaccounted for", 3, [](SnapshotAndGuide& m) { resultBinding(m).inputs.push_back("Unrelated"); },
            "requirements-result-inputs"},
        {"result input named after the source field", 3,
            [](SnapshotAndGuide& m) { resultBinding(m).inputs.push_back("The contact tag from the form"); }, "passes"},
    };
    for (const MutationCase& row : cases) {
        SCOPED_TRACE(row.name);
        SnapshotAndGuide made = honouredGuide(row.version);
        row.mutate(made);
        if (row.reseal)
            made.seal();
        EXPECT_EQ(verdict(made), row.expected);
    }
}

// A one-module guide whose platform may name the tool's own integration.
struct OneNodeCase {
    const char* platform;
    const char* nodeApp;
    std::vector<WorkflowRequirements::Tool> tools;
    std::string expected;
};

TEST(GuideRequirementsCheck, NativeOneNodeGuidesMayPlaceToolsThroughTheRouteText)
{
    const std::vector<OneNodeCase> cases = {
        {"HubSpot native integration", "Workflows", {{"HubSpot", "destination", {}}}, "passes"},
        {"HubSpot workflows", "Workflows", {{"HubSpot", "destination", {}}}, "requirements-destination-route"},
        {"Native integration", "Workflows", {{"HubSpot", "destination", {}}}, "requirements-destination-route"},
        // "Sheets" and "Google Sheets" are one tool: the reference sits at the
        // anchor itself, which only a native guide allows.
        {"Google Sheets", "Google Sheets", {{"Google Sheets", "destination", {}}, {"Sheets", "reference", {}}},
            "requirements-source-route"},
        {"Sheets native", "Google Sheets", {{"Google Sheets", "destination", {}}, {"Sheets", "reference", {}}},
            "passes"},
    };
    for (const OneNodeCase& row : cases) {
        SCOPED_TRACE(row.platform);
        SnapshotAndGuide made;
        made.requirements.snapshotVersion = 2;
        made.requirements.tools = row.tools;
        made.guide.platform = row.platform;
        ResearchedSetup::Step step;
        step.app = row.nodeApp;
        step.action = "Enroll contacts in a list";
        step.lines = {"Open the list settings."};
        step.moduleInstance = "only";
        made.guide.steps = {step};
        made.seal();
        EXPECT_EQ(verdict(made), row.expected);
    }
}

TEST(GuideRequirementsCheck, NativeIsFoundInAnyCaseWhateverTheLocale)
{
    // A Turkish locale lower-cases "I" to a dotless "ı"; the verdict must not
    // follow it.
    const icu::Locale previousIcu = icu::Locale::getDefault();
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale("tr", "TR"), status);
    const char* previousC = std::setlocale(LC_ALL, nullptr);
    const std::string savedC = previousC ? previousC : "C";
    std::setlocale(LC_ALL, "tr_TR.UTF-8");

    const std::vector<std::pair<std::string, bool>> cases = {
        {"Mailchimp native", true},
        {"HubSpot NATIVE", true},
        {"Nativeflow Builder", true},
        {"INTEGRATION", true},
        {"Shopify Integrations", true},
        {"Make", false},
        {"Nat ive", false},
        {"", false},
    };
    for (const auto& [platform, expected] : cases)
        EXPECT_EQ(isNative(platform), expected) << platform;

    std::setlocale(LC_ALL, savedC.c_str());
    icu::Locale::setDefault(previousIcu, status);
}

} // namespace
} // namespace skeinwell

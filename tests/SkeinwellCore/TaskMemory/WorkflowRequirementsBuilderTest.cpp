#include <algorithm>

#include <gtest/gtest.h>

#include "SkeinwellCore/BusinessKnowledge/BusinessMemory.hpp"
#include "SkeinwellCore/Foundation/Digest.hpp"
#include "SkeinwellCore/Foundation/Json.hpp"
#include "SkeinwellCore/Requirements/WorkflowRequirementsFingerprint.hpp"
#include "SkeinwellCore/TaskMemory/WorkflowRequirementsBuilder.hpp"
#include "tests/Support/BusinessFixtures.hpp"
#include "tests/Support/SuggestionFixtures.hpp"

namespace skeinwell {
namespace {

using R = WorkflowRequirements;
using Strings = std::vector<std::string>;
using fixtures::fieldRelationship;
using fixtures::groupedSuggestion;
using fixtures::toolRole;

ToolRole citedRole(std::string tool, std::string role, Strings evidence, Strings fields = {})
{
    ToolRole fragment = toolRole(std::move(tool), std::move(role));
    fragment.evidenceIDs = std::move(evidence);
    fragment.visibleFields = std::move(fields);
    return fragment;
}

FieldRelationship citedRelationship(std::string sourceField, std::string sourceValue, std::string destinationField,
    std::string destinationValue, Strings sourceEvidence, Strings destinationEvidence)
{
    FieldRelationship relationship =
        fieldRelationship(std::move(sourceField), std::move(sourceValue), std::move(destinationField), std::move(destinationValue));
    relationship.sourceEvidenceIDs = std::move(sourceEvidence);
    relationship.destinationEvidenceIDs = std::move(destinationEvidence);
    return relationship;
}

WorkflowResult result(std::string kind, std::string tool, std::string field, std::string value, std::string requirement = "")
{
    WorkflowResult r;
    r.kind = std::move(kind);
    r.destinationTool = std::move(tool);
    r.field = std::move(field);
    r.value = std::move(value);
    r.requirement = std::move(requirement);
    return r;
}

// Leads read in a sheet and tagged in Mailchimp: a reference and a
// destination role with their own evidence, one relationship between them.
Opportunity taggingSuggestion()
{
    Opportunity item = groupedSuggestion({"Google Sheets", "Mailchimp"},
        {citedRole("Sheets", "reference", {"e1"}, {"Lead Status"}), citedRole("Mailchimp", "destination", {"e2"}, {"Tags"})});
    item.summary = "Copying lead statuses into Mailchimp";
    item.trigger = "A row changes";
    item.question = "Are all leads tagged?";
    item.workflow->task = "Tag leads";
    item.workflow->outcome = "Lead tagged";
    item.workflow->fieldRelationships = {citedRelationship("Lead Status", "Hot", "Tags", "Hot", {"e1"}, {"e2"})};
    return item;
}

R build(const Opportunity& item, const BusinessMemory* memory = nullptr, std::string_view scope = "")
{
    return buildWorkflowRequirements(item, "", scope, memory);
}

TEST(WorkflowRequirementsBuilder, VersionFollowsTheResultListAndConfirmedFacts)
{
    const BusinessMemory withRule = fixtures::memoryWithFacts(
        {fixtures::ownerRule("f1", "tags", "Mailchimp tags name the lead status.", {"Mailchimp"})});
    Opportunity noGroup = taggingSuggestion();
    noGroup.workflow.reset();
    const Opportunity noList = taggingSuggestion();
    Opportunity emptyList = taggingSuggestion();
    emptyList.workflow->requiredResults.emplace();
    struct Case {
        const char* name;
        const Opportunity& item;
        const BusinessMemory* memory;
        std::int64_t version;
    };
    const Case cases[] = {
        {"no group", noGroup, nullptr, 2},
        {"no group, confirmed fact", noGroup, &withRule, 2},
        {"group without a result list", noList, &withRule, 2},
        {"present empty result list", emptyList, nullptr, 3},
        {"with a confirmed fact", emptyList, &withRule, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const R r = build(c.item, c.memory);
        EXPECT_EQ(r.snapshotVersion, c.version);
        EXPECT_EQ(r.toJson().contains("requiredResults"), c.version >= 3);
    }
    EXPECT_EQ(build(emptyList).accountScope, "");
    EXPECT_EQ(build(emptyList, nullptr, "person@example.com").accountScope, sha256Hex("person@example.com"));
}

TEST(WorkflowRequirementsBuilder, WithoutGroupTheSuggestionsToolsAreUncertain)
{
    Opportunity item = fixtures::plainSuggestion("opportunity-7", "Leads");
    item.tools = {"Sheets", "File Save Dialog", "Gmail", "Google Sheets"};
    item.hypothesis = fixtures::hypothesis("Leads are copied by hand");
    item.hypothesis->assumptions = {"Leads arrive daily", "  "};
    item.caveat = "Token sk-abcdefghijklmnopqrstuvwxyz0123 seen";
    item.needsClarification = true;
    const R r = build(item);
    const std::vector<R::Tool> tools = {{"Gmail", "uncertain", {}}, {"Google Sheets", "uncertain", {}}};
    EXPECT_EQ(r.tools, tools);
    EXPECT_EQ(r.taskID, "opportunity-7");
    EXPECT_EQ(r.task, "Leads are copied by hand");
    EXPECT_EQ(r.outcome, "");
    EXPECT_EQ(r.manualWork, item.summary);
    EXPECT_TRUE(r.fieldMappings.empty());
    EXPECT_TRUE(r.requiredResults.empty());
    EXPECT_TRUE(r.unresolvedResults.empty());
    EXPECT_TRUE(r.needsClarification);
    // Question, caveat and assumptions, redacted, without empty entries.
    ASSERT_EQ(r.uncertainties.size(), 3u);
    EXPECT_EQ(std::count_if(r.uncertainties.begin(), r.uncertainties.end(),
                            [](const std::string& u) { return u.find("sk-abc") != std::string::npos; }),
              0);

    // A group whose roles are all file dialogs falls back the same way.
    Opportunity dialogs = groupedSuggestion({"Gmail"}, {toolRole("System Open Dialog / Files", "reference")});
    EXPECT_EQ(build(dialogs).tools, (std::vector<R::Tool>{{"Gmail", "uncertain", {}}}));
}

TEST(WorkflowRequirementsBuilder, RolesOfOneToolAndRoleMergeTheirFields)
{
    Opportunity item = groupedSuggestion({"Google Sheets", "Mailchimp"},
        {citedRole("Google Sheets — Leads", "reference", {}, {"Status", "Email"}),
         citedRole("Mailchimp", "destination", {}, {"Tags"}),
         citedRole("sheets", "Reference", {}, {"email", "Owner"}),
         citedRole("Google Sheets", "destination", {}, {"Row"})});
    const std::vector<R::Tool> expected = {
        {"Google Sheets", "destination", {"Row"}},
        {"sheets", "reference", {"Email", "Owner", "Status"}}, // named by the later role
        {"Mailchimp", "destination", {"Tags"}},
    };
    EXPECT_EQ(build(item).tools, expected);
}

TEST(WorkflowRequirementsBuilder, OwnersComeFromSharedEvidenceOrASingleCandidateTool)
{
    struct Case {
        const char* name;
        std::vector<ToolRole> roles;
        Strings sourceEvidence;
        Strings sourceOwners;
        Strings destinationOwners;
    };
    const Case cases[] = {
        {"shared evidence picks the role",
         {citedRole("Gmail", "reference", {"e1"}), citedRole("Sheets", "reference", {"e2"}),
          citedRole("Mailchimp", "destination", {"e9"})},
         {"e2"}, {"Sheets"}, {"Mailchimp"}},
        {"one candidate tool owns the side without shared evidence",
         {citedRole("Sheets", "reference", {"e1"}), citedRole("Google Sheets", "both", {"e2"}),
          citedRole("Mailchimp", "destination", {"e9"})},
         {"e7"}, {"Google Sheets", "Sheets"}, {"Mailchimp"}},
        {"two candidate tools without shared evidence give none",
         {citedRole("Gmail", "reference", {"e1"}), citedRole("Sheets", "reference", {"e2"}),
          citedRole("Mailchimp", "destination", {"e9"})},
         {"e7"}, {}, {"Mailchimp"}},
        {"a dialog is never a candidate",
         {citedRole("Gmail", "reference", {"e1"}), citedRole("File Open Dialog", "reference", {"e2"}),
          citedRole("Mailchimp", "destination", {"e9"})},
         {"e7"}, {"Gmail"}, {"Mailchimp"}},
        {"roles must be spelled exactly",
         {citedRole("Gmail", "Reference", {"e1"}), citedRole("Mailchimp", "destination", {"e9"})},
         {"e1"}, {}, {"Mailchimp"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Opportunity item = groupedSuggestion({"Gmail", "Google Sheets", "Mailchimp"}, c.roles);
        item.workflow->fieldRelationships = {citedRelationship("Status", "Hot", "Tags", "Hot", c.sourceEvidence, {"e9"})};
        const R r = build(item);
        ASSERT_EQ(r.fieldMappings.size(), 1u);
        EXPECT_EQ(r.fieldMappings[0].sourceTools, c.sourceOwners);
        EXPECT_EQ(r.fieldMappings[0].destinationTools, c.destinationOwners);
    }
}

TEST(WorkflowRequirementsBuilder, MappingIdentityIsTakenBeforeRedaction)
{
    Opportunity item = taggingSuggestion();
    item.workflow->fieldRelationships = {
        citedRelationship("Lead Status", "https://example.com/a", "Tags", "Hot / Warm", {"e1"}, {"e2"})};
    item.workflow->fieldRelationships[0].proposedRule = "Copy the status";
    const R r = build(item);
    ASSERT_EQ(r.fieldMappings.size(), 1u);
    const R::FieldMapping& mapping = r.fieldMappings[0];
    // The identity written out by hand: six keys in order, "/" escaped,
    // owners as tool keys.
    const std::string identity = R"({"destinationField":"tags","destinationTools":["mailchimp"],)"
                                 R"("destinationValue":"Hot \/ Warm","sourceField":"lead status",)"
                                 R"("sourceTools":["google sheets"],"sourceValue":"https:\/\/example.com\/a"})";
    EXPECT_EQ(mapping.id, sha256Hex(identity));
    EXPECT_EQ(mapping.literalValueHash, sha256Hex(std::string("https://example.com/a\0Hot / Warm", 32)));
    EXPECT_EQ(mapping.sourceValue, "[URL]");
    EXPECT_EQ(mapping.sourceTools, Strings{"Sheets"});
    EXPECT_EQ(mapping.relationship, "Copy the status");

    // Two addresses redact alike but stay two mappings.
    item.workflow->fieldRelationships.push_back(
        citedRelationship("Lead Status", "https://example.com/b", "Tags", "Hot / Warm", {"e1"}, {"e2"}));
    EXPECT_EQ(build(item).fieldMappings.size(), 2u);
}

TEST(WorkflowRequirementsBuilder, RelationshipsDifferingOnlyInLabelSpellingGiveOneMapping)
{
    Opportunity item = taggingSuggestion();
    item.workflow->fieldRelationships = {
        citedRelationship("Lead Status", "Hot  Lead", "Tags", "Hot", {"e1"}, {"e2"}),
        citedRelationship(" lead   STATUS", "Hot Lead ", "TAGS", "Hot", {"e1"}, {"e2"}),
    };
    R r = build(item);
    ASSERT_EQ(r.fieldMappings.size(), 1u);
    EXPECT_EQ(r.fieldMappings[0].sourceField, "lead   STATUS"); // the later one's texts, trimmed
    EXPECT_EQ(r.fieldMappings[0].destinationField, "TAGS");

    item.workflow->fieldRelationships[1].sourceValue = "hot lead";
    r = build(item);
    ASSERT_EQ(r.fieldMappings.size(), 2u);
    EXPECT_LT(r.fieldMappings[0].id, r.fieldMappings[1].id);
}

TEST(WorkflowRequirementsBuilder, ResultsTakeTheirMappingsAndInputs)
{
    Opportunity item = taggingSuggestion();
    WorkflowResult tag = result("tag", "mailchimp", "Lead status", "Hot", "Tag hot leads");
    tag.evidenceIDs = {"e2", "e1"};
    WorkflowResult field = result("field", "Mailchimp", "Lead status", "Hot");
    field.sourceInputs = {{"Sheets", "Status", {"e1", "e1"}}, {"Google Sheets — Leads", "Owner", {"e3"}}};
    item.workflow->requiredResults = {tag, field};
    item.workflow->unresolvedResults = {"Welcome mail", "welcome  MAIL", ""};
    const R r = build(item);
    ASSERT_EQ(r.fieldMappings.size(), 1u);
    ASSERT_EQ(r.requiredResults.size(), 2u);
    EXPECT_LT(r.requiredResults[0].id, r.requiredResults[1].id);
    const auto byKind = [&r](std::string_view kind) {
        return *std::find_if(r.requiredResults.begin(), r.requiredResults.end(),
                             [kind](const R::RequiredResult& x) { return x.kind == kind; });
    };
    // The tag result takes the "Tags" mapping because 'Lead Status' and
    // 'Lead status' mean the same field; the field result does not.
    const R::RequiredResult tagged = byKind("tag");
    EXPECT_EQ(tagged.destinationTool, "Mailchimp");
    EXPECT_EQ(tagged.sourceMappingIDs, Strings{r.fieldMappings[0].id});
    EXPECT_EQ(tagged.evidenceIDs, (Strings{"e1", "e2"}));
    EXPECT_EQ(tagged.id, sha256Hex(std::string("tag\0mailchimp\0lead status\0Hot\0tag hot leads", 43)));
    const R::RequiredResult copied = byKind("field");
    EXPECT_TRUE(copied.sourceMappingIDs.empty());
    ASSERT_EQ(copied.sourceInputs.size(), 2u);
    EXPECT_LT(copied.sourceInputs[0].id, copied.sourceInputs[1].id);
    for (const R::RequiredResult::SourceInput& input : copied.sourceInputs) {
        EXPECT_TRUE(input.tool == "Sheets" || input.tool == "Google Sheets") << input.tool;
        EXPECT_EQ(input.evidenceIDs.size(), 1u);
        EXPECT_EQ(input.id, sha256Hex("google sheets" + std::string(1, '\0') + R::normalized(input.field)));
        EXPECT_FALSE(input.confirmationID);
    }
    EXPECT_EQ(r.unresolvedResults, Strings{"Welcome mail"});
}

// Version-4 suggestions whose "field" result has no source in the
// evidence, and bound owner answers for it.
class OwnerConfirmedInputs : public ::testing::Test {
protected:
    static constexpr std::string_view scope = "person@example.com";

    OwnerConfirmedInputs()
    {
        item = taggingSuggestion();
        item.workflow->requiredResults = {result("field", "Mailchimp", "Lead Status", "Hot")};
        item.workflow->fieldRelationships.clear();
        item.tools.push_back("Gmail");
        item.workflow->toolRoles->push_back(citedRole("Gmail", "reference", {"e5"}));
        resultID = build(item).requiredResults.at(0).id;
    }

    BusinessFact answer(std::string id, std::string key, std::string sourceTool, std::string sourceField) const
    {
        BusinessFact fact = fixtures::workflowAnswer(std::move(id), "Where does the status come from?", "From the sheet", item.id);
        fact.key = std::move(key);
        fact.accountScope = std::string(scope);
        fact.inputBinding = BusinessFact::InputBinding{resultID, "Mailchimp", "Lead Status", std::move(sourceTool), std::move(sourceField)};
        return fact;
    }

    std::vector<R::RequiredResult::SourceInput> inputsWith(std::vector<BusinessFact> facts, std::string_view buildScope = scope) const
    {
        const BusinessMemory memory = fixtures::memoryWithFacts(std::move(facts));
        const R r = build(item, &memory, buildScope);
        EXPECT_EQ(r.snapshotVersion, 4);
        return r.requiredResults.at(0).sourceInputs;
    }

    Opportunity item;
    std::string resultID;
};

TEST_F(OwnerConfirmedInputs, OneSourceGivesOneConfirmedInput)
{
    const auto inputs = inputsWith({answer("f2", "a-2", "Sheets", "lead status"), answer("f1", "a-1", "Google Sheets", "Lead  Status")});
    ASSERT_EQ(inputs.size(), 1u);
    EXPECT_EQ(inputs[0].confirmationID, "f1"); // the first in the context's order
    EXPECT_EQ(inputs[0].tool, "Google Sheets");
    EXPECT_EQ(inputs[0].field, "Lead  Status");
    EXPECT_EQ(inputs[0].id, sha256Hex(std::string("google sheets\0lead status", 25)));
    EXPECT_TRUE(inputs[0].evidenceIDs.empty());
}

TEST_F(OwnerConfirmedInputs, TwoSourcesOrAnUnobservedOneGiveNone)
{
    EXPECT_TRUE(inputsWith({answer("f1", "a-1", "Google Sheets", "Lead Status"), answer("f2", "a-2", "Gmail", "Lead Status")}).empty());
    // Mailchimp is no reference tool of this workflow.
    EXPECT_TRUE(inputsWith({answer("f1", "a-1", "Mailchimp", "Lead Status")}).empty());
    // Another field meaning.
    EXPECT_TRUE(inputsWith({answer("f1", "a-1", "Google Sheets", "Owner")}).empty());
    // The fact's scope is the identity text, not its digest.
    BusinessFact hashedScope = answer("f1", "a-1", "Google Sheets", "Lead Status");
    hashedScope.accountScope = sha256Hex(scope);
    EXPECT_TRUE(inputsWith({hashedScope, fixtures::ownerRule("r", "k", "Mailchimp tags leads.", {"Mailchimp"})}).empty());
}

TEST(WorkflowRequirementsBuilder, UserContextDropsWorkflowLinesAndHashesTheTextBeforeRedaction)
{
    const Opportunity item = taggingSuggestion();
    const auto built = [&item](const std::string& address) {
        return buildWorkflowRequirements(item,
            "Google Sheets keeps leads at " + address + "\xE2\x80\xA8Workflow context: suggestion\r\nsecond  line", "");
    };
    const R r = built("https://example.com/a");
    EXPECT_EQ(r.snapshotVersion, 2);
    const std::string joined = "Google Sheets keeps leads at https://example.com/a\n\nsecond  line";
    EXPECT_EQ(r.userContext, "Google Sheets keeps leads at [URL]\n\nsecond  line");
    EXPECT_EQ(r.userContextHash, sha256Hex(R::compact(joined)));
    // The redacted text is the same, the hash is not.
    const R other = built("https://example.com/b");
    EXPECT_EQ(other.userContext, r.userContext);
    EXPECT_NE(other.userContextHash, r.userContextHash);
    EXPECT_NE(semanticFingerprint(other), semanticFingerprint(r));

    // From version 3 the scoped requirements context is used.
    Opportunity withResults = item;
    withResults.workflow->requiredResults.emplace();
    const R scoped = buildWorkflowRequirements(withResults, "Google Sheets stores the lead status.", "");
    EXPECT_EQ(scoped.userContext, std::string(BusinessMemory::Context::supportingHeader) + "\nGoogle Sheets stores the lead status.");
}

TEST(WorkflowRequirementsBuilder, ModelOrderDoesNotChangeTheSnapshot)
{
    Opportunity item = groupedSuggestion({"Gmail", "Google Sheets", "Mailchimp"},
        {citedRole("Gmail", "reference", {"e1"}, {"Subject"}), citedRole("Sheets", "reference", {"e2"}, {"Status", "Email"}),
         citedRole("Mailchimp", "destination", {"e3"}, {"Tags"}), citedRole("Mailchimp", "both", {"e4"}, {"Email"})});
    item.workflow->task = "Tag leads";
    item.workflow->fieldRelationships = {
        citedRelationship("Status", "Hot", "Tags", "Hot", {"e2"}, {"e3"}),
        citedRelationship("Email", "[EMAIL]", "Email", "[EMAIL]", {"e2"}, {"e4"}),
        citedRelationship("Subject", "Order 12", "Tags", "Order", {"e1"}, {"e3"}),
    };
    WorkflowResult tag = result("tag", "Mailchimp", "Status", "Hot", "Tag hot leads");
    tag.sourceInputs = {{"Sheets", "Status", {"e2"}}, {"Gmail", "Subject", {"e1"}}};
    item.workflow->requiredResults = {tag, result("field", "Mailchimp", "Email", "[EMAIL]"), result("tag", "Mailchimp", "Tags", "Order")};
    item.workflow->unresolvedResults = {"Welcome mail", "Owner"};
    item.hypothesis = fixtures::hypothesis("Pattern");
    item.hypothesis->assumptions = {"B", "A"};

    Opportunity shuffled = item;
    std::reverse(shuffled.workflow->toolRoles->begin(), shuffled.workflow->toolRoles->end());
    std::reverse(shuffled.workflow->fieldRelationships.begin(), shuffled.workflow->fieldRelationships.end());
    std::reverse(shuffled.workflow->requiredResults->begin(), shuffled.workflow->requiredResults->end());
    std::reverse(shuffled.workflow->requiredResults->back().sourceInputs->begin(),
                 shuffled.workflow->requiredResults->back().sourceInputs->end());
    std::reverse(shuffled.workflow->unresolvedResults->begin(), shuffled.workflow->unresolvedResults->end());
    std::reverse(shuffled.hypothesis->assumptions.begin(), shuffled.hypothesis->assumptions.end());

    const R a = build(item);
    const R b = build(shuffled);
    EXPECT_EQ(a, b);
    EXPECT_EQ(fingerprint(a), fingerprint(b));
    EXPECT_EQ(a.tools.size(), 4u);
    EXPECT_EQ(a.fieldMappings.size(), 3u);
    EXPECT_EQ(a.requiredResults.size(), 3u);
    // Built twice from the same input, the snapshot is the same.
    EXPECT_EQ(context(build(item), true), context(a, true));
}

} // namespace
} // namespace skeinwell

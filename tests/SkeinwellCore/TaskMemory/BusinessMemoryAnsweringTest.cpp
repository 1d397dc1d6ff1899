#include <algorithm>

#include <gtest/gtest.h>

#include "SkeinwellCore/BusinessKnowledge/BusinessMemory.hpp"
#include "SkeinwellCore/Review/Opportunity.hpp"
#include "SkeinwellCore/TaskMemory/BusinessMemoryLearning.hpp"
#include "tests/Support/BusinessFixtures.hpp"
#include "tests/Support/ErrorText.hpp"
#include "tests/Support/SuggestionFixtures.hpp"

namespace skeinwell {
namespace {

using Fact = BusinessFact;
using Strings = std::vector<std::string>;

const std::string answerScope = "scope-a";
const std::string companyQuestion = "Which Ledgerly field holds the company?";

ToolRole answeringRole(std::string tool, std::string role, Strings fields, Strings evidence)
{
    return fixtures::toolRole(std::move(tool), std::move(role), std::move(fields), std::move(evidence));
}

WorkflowResult crmResult(std::string kind, std::string field)
{
    WorkflowResult result;
    result.kind = std::move(kind);
    result.destinationTool = "Crmly";
    result.field = std::move(field);
    return result;
}

// Ledgerly and Billable are read, Crmly receives a company field, a tier tag
// and a contract file.
Opportunity answeredWorkflow(Strings ledgerlyFields = {"Company", "tier"})
{
    Opportunity item = fixtures::groupedSuggestion({"Ledgerly", "Billable", "Crmly"},
        {answeringRole("Ledgerly", "reference", std::move(ledgerlyFields), {"e1"}),
            answeringRole("Billable", "reference", {"Company"}, {"e2"}),
            answeringRole("Crmly", "destination", {"Company"}, {"e3"})});
    item.id = "workflow-1";
    item.workflow->requiredResults = std::vector<WorkflowResult>{
        crmResult("field", "Company"), crmResult("tag", "Tier Tags"), crmResult("file", "Company")};
    return item;
}

BusinessMemory emptyMemory() { return {.notes = "", .updatedAt = Date{0}}; }

std::vector<const Fact*> activeBindings(const BusinessMemory& memory)
{
    std::vector<const Fact*> out;
    if (memory.facts)
        for (const Fact& fact : *memory.facts)
            if (fact.inputBinding && fact.status != Fact::Status::superseded)
                out.push_back(&fact);
    return out;
}

// "destination field <- source tool.source field" of each active binding.
Strings boundFields(const BusinessMemory& memory)
{
    Strings out;
    for (const Fact* fact : activeBindings(memory)) {
        const Fact::InputBinding& b = *fact->inputBinding;
        out.push_back(b.destinationField + " <- " + b.sourceTool + "." + b.sourceField);
    }
    return out;
}

BusinessMemory answered(const Opportunity& item, std::string_view question, std::string_view answer,
    const BusinessMemory& memory = emptyMemory(), Date now = Date{500})
{
    return answering(memory, question, answer, item, answerScope, now, fixtures::sequentialFactIDs());
}

TEST(OwnerAnswerBindings, OnlyAnAnswerThatPlainlyNamesTheSourceFieldBindsIt)
{
    const Strings company = {"Company <- Ledgerly.Company"};
    const std::string tierQuestion = "Which Ledgerly field gives the tier?";
    const std::string bothQuestion = "Which Ledgerly fields hold the company and the tier?";
    struct Case {
        std::string question;
        std::string answer;
        Strings expected;
    };
    const Case cases[] = {
        {companyQuestion, "Ledgerly has the company field.", company},
        {companyQuestion, "LEDGERLY HAS THE COMPANY FIELD", company},
        {companyQuestion, "The company field is in Ledgerly", company},
        {companyQuestion, "Yes, it comes from Ledgerly.", company},
        {companyQuestion, "Ledgerly has the company field. Notably so.", company},
        {tierQuestion, "Ledgerly has the tier field.", {"Tier Tags <- Ledgerly.tier"}},
        // "it" is no filler word, and "keeps" and "company" remain.
        {companyQuestion, "Ledgerly keeps it in the company field.", {}},
        // Naming only the tool answers one field, not two.
        {bothQuestion, "Ledgerly", {}},
        {companyQuestion, "Maybe Ledgerly has the company field.", {}},
        {companyQuestion, "Ledgerly has the company field, I think.", {}},
        {companyQuestion, "Ledgerly has the company field, isn't it?", {}},
        {companyQuestion, "Ledgerly has the company field, don\u2019t you see.", {}},
        {companyQuestion, "Ledgerly has the company field, based on the domain.", {}},
        {companyQuestion, "Derive it from the Ledgerly company field.", {}},
        {companyQuestion, "Ledgerly or Billable has the company field.", {}},
        {companyQuestion, "The CRM has the company field.", {}},
        {companyQuestion, "Ledgerlys has the company field.", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(boundFields(answered(answeredWorkflow(), c.question, c.answer)), c.expected) << c.answer;
}

TEST(OwnerAnswerBindings, TagDestinationTakesTheBareSourceFieldOrItsOwnLabelWithoutTheTagWord)
{
    const std::string question = "Which Ledgerly field gives the tier?";
    EXPECT_EQ(
        boundFields(answered(answeredWorkflow({"tier"}), question, "Ledgerly")), Strings{"Tier Tags <- Ledgerly.tier"});
    EXPECT_EQ(boundFields(answered(answeredWorkflow({"Company"}), question, "Ledgerly")),
        Strings{"Tier Tags <- Ledgerly.Tier"});
}

TEST(OwnerAnswerBindings, ResultsWithASourceAlreadyAreNeverBound)
{
    Opportunity withInput = answeredWorkflow();
    withInput.workflow->requiredResults->at(0).sourceInputs
        = std::vector<WorkflowResult::Input>{{"Billable", "Company", {"e2"}}};
    Opportunity withMapping = answeredWorkflow();
    withMapping.workflow->requiredResults->at(0).value = "Acme";
    FieldRelationship relationship = fixtures::fieldRelationship("Company", "Acme", "Company", "Acme");
    relationship.sourceEvidenceIDs = {"e1"};
    relationship.destinationEvidenceIDs = {"e3"};
    withMapping.workflow->fieldRelationships = {relationship};
    for (const Opportunity& item : {withInput, withMapping})
        EXPECT_EQ(boundFields(answered(item, companyQuestion, "Ledgerly has the company field.")), Strings{});
}

TEST(OwnerAnswerBindings, CatalogueNamesCountAndTheLongestIsStrippedFirst)
{
    const auto workflowReading = [](std::string tool) {
        Opportunity item = fixtures::groupedSuggestion({tool, "Crmly"},
            {answeringRole(tool, "reference", {"Company"}, {"e1"}), answeringRole("Crmly", "destination", {}, {"e3"})});
        item.id = "workflow-1";
        item.workflow->requiredResults = std::vector<WorkflowResult>{crmResult("field", "Company")};
        return item;
    };
    // "Webflow CMS" must go whole: stripping "Webflow" first would leave "cms".
    EXPECT_EQ(
        boundFields(answered(workflowReading("Webflow"), "Which Webflow field holds the company?", "Webflow CMS")),
        Strings{"Company <- Webflow.Company"});
    EXPECT_EQ(
        boundFields(answered(workflowReading("Google Sheets"), "Where is the company?", "Sheets has the company")),
        Strings{"Company <- Google Sheets.Company"});
}

TEST(OwnerAnswerBindings, SameAnswerKeepsTheFactsAndAChangedOneSupersedesThem)
{
    const Opportunity item = answeredWorkflow();
    const BusinessMemory first = answered(item, companyQuestion, "Ledgerly has the company field.");
    ASSERT_EQ(first.facts->size(), 2u);
    const Fact firstBinding = *activeBindings(first).front();
    EXPECT_EQ(firstBinding.key, Fact::questionKey(companyQuestion) + "-input-" + firstBinding.inputBinding->resultID);
    EXPECT_EQ(firstBinding.tools, (Strings{"Crmly", "Ledgerly"}));
    EXPECT_EQ(firstBinding.sourceReference, companyQuestion);
    EXPECT_EQ(firstBinding.accountScope, answerScope);
    EXPECT_FALSE(firstBinding.mirroredInNotes.has_value());
    EXPECT_TRUE(firstBinding.isOwnerConfirmed());

    const BusinessMemory again = answered(item, companyQuestion, "Ledgerly has the company field.", first, Date{900});
    ASSERT_EQ(again.facts->size(), 2u);
    EXPECT_EQ(activeBindings(again).front()->id, firstBinding.id);
    EXPECT_EQ(activeBindings(again).front()->lastConfirmedAt, Date{900});

    struct Case {
        std::string answer;
        Strings bound;
    };
    const Case changes[] = {
        {"Ledgerly has the Company field!", {"Company <- Ledgerly.Company"}},
        {"Maybe Ledgerly has the company field.", {}},
    };
    for (const Case& change : changes) {
        const BusinessMemory changed = answered(item, companyQuestion, change.answer, first, Date{900});
        const Fact& earlier = *std::find_if(
            changed.facts->begin(), changed.facts->end(), [&](const Fact& fact) { return fact.id == firstBinding.id; });
        const Fact& newAnswer = *std::find_if(changed.facts->begin(), changed.facts->end(),
            [](const Fact& fact) { return !fact.inputBinding && fact.status == Fact::Status::confirmed; });
        EXPECT_EQ(earlier.status, Fact::Status::superseded) << change.answer;
        EXPECT_EQ(earlier.supersededByID, newAnswer.id) << change.answer;
        EXPECT_EQ(boundFields(changed), change.bound) << change.answer;
        for (const Fact* binding : activeBindings(changed))
            EXPECT_EQ(binding->statement, change.answer);
    }
}

TEST(OwnerAnswerBindings, BindingsFollowTheAnswerFactOrMarkTheChangeWithoutOne)
{
    const Opportunity item = answeredWorkflow();
    const BusinessMemory earlier = answered(item, companyQuestion, "Ledgerly has the company field.");
    const std::string earlierBindingID = activeBindings(earlier).front()->id;

    // Notes too full for the answer: it is kept only as a fact, and so are
    // its bindings.
    BusinessMemory full = earlier;
    full.notes += "\n\n" + std::string(5900, 'x');
    const BusinessMemory ledgerOnly = answered(item, companyQuestion, "Ledgerly has the company field!", full);
    ASSERT_EQ(activeBindings(ledgerOnly).size(), 1u);
    EXPECT_EQ(activeBindings(ledgerOnly).front()->mirroredInNotes, false);

    // A stored answer of the same meaning that does not count as the owner's
    // (a workflow answer under the owner-confirmation source) absorbs the new
    // answer, so there is no owner-confirmed answer fact to point to.
    BusinessMemory odd = full;
    for (Fact& fact : odd.facts.value())
        if (!fact.inputBinding) {
            fact.status = Fact::Status::superseded;
            fact.supersededByID = std::string(BusinessMemory::ownerNoteEdit);
        }
    Fact stray = fixtures::workflowAnswer("stray", companyQuestion, "Ledgerly has the company field!", item.id);
    stray.source = Fact::Source::ownerConfirmation;
    stray.accountScope = answerScope;
    odd.facts->push_back(stray);
    const BusinessMemory unmatched = answered(item, companyQuestion, "Ledgerly has the company field!", odd);
    const Fact& replaced = *std::find_if(unmatched.facts->begin(), unmatched.facts->end(),
        [&](const Fact& fact) { return fact.id == earlierBindingID; });
    EXPECT_EQ(replaced.supersededByID, BusinessMemory::ownerAnswerChanged);
    ASSERT_EQ(activeBindings(unmatched).size(), 1u);
    EXPECT_FALSE(activeBindings(unmatched).front()->mirroredInNotes.has_value());
}

TEST(OwnerAnswerBindings, AnAnswerWithBlankLinesKeepsItsBindingThroughANotesEdit)
{
    for (const std::string answer :
        {"Ledgerly has the company field.\n\nThanks", "Ledgerly has the company field.\r\nThanks"}) {
        const BusinessMemory memory = answered(answeredWorkflow(), companyQuestion, answer);
        ASSERT_EQ(activeBindings(memory).size(), 1u);
        EXPECT_EQ(activeBindings(memory).front()->statement, "Ledgerly has the company field.\nThanks");
        const BusinessMemory edited = memory.replacingNotes(memory.notes + "\n\nOur own note.", false, Date{900});
        EXPECT_EQ(boundFields(edited), Strings{"Company <- Ledgerly.Company"}) << answer;
    }
}

TEST(OwnerAnswerBindings, RefusedAnswersLeaveNothing)
{
    EXPECT_EQ(fixtures::analysisErrorText([] { answered(answeredWorkflow(), companyQuestion, "  \n "); }),
        BusinessMemory::answerMissing);
    EXPECT_EQ(fixtures::analysisErrorText(
                  [] { answering(emptyMemory(), companyQuestion, "Ledgerly", answeredWorkflow(), "", Date{1}); }),
        BusinessMemory::factShapeInvalid);
}

} // namespace
} // namespace skeinwell

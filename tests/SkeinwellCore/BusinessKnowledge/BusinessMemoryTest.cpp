#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "SkeinwellCore/BusinessKnowledge/BusinessMemory.hpp"
#include "SkeinwellCore/Foundation/Errors.hpp"
#include "SkeinwellCore/Foundation/Json.hpp"
#include "tests/Support/BusinessFixtures.hpp"
#include "tests/Support/RoundTrip.hpp"

namespace skeinwell {
namespace {

using Fact = BusinessFact;
using fixtures::memoryWithFacts;
using fixtures::observedHint;
using fixtures::ownerRule;

// The sentence `operation` throws, or "" when it does not throw; the
// receiver must come out unchanged either way.
std::string businessRefusal(const BusinessMemory& memory, const std::function<void(const BusinessMemory&)>& operation)
{
    const BusinessMemory before = memory;
    try {
        operation(memory);
    } catch (const AnalysisError& error) {
        EXPECT_EQ(memory, before);
        return error.message();
    }
    return {};
}

std::string recordingRefusal(const Fact& fact)
{
    return businessRefusal(memoryWithFacts({ownerRule("old", "k", "Stripe keeps k", {"Stripe"})}),
        [&](const BusinessMemory& memory) { (void)memory.recording(fact); });
}

TEST(BusinessMemoryRecording, CleansKeyStatementAndTools)
{
    Fact fact = ownerRule("f-1", "  CRM   Record ID ", "  Stripe holds the CRM id.\n", {" Stripe", "Stripe", "", "Airtable"});
    const BusinessMemory memory = BusinessMemory{}.recording(fact);
    ASSERT_EQ(memory.facts->size(), 1u);
    const Fact& stored = memory.facts->front();
    EXPECT_EQ(stored.key, "crm record id");
    EXPECT_EQ(stored.statement, "Stripe holds the CRM id.");
    EXPECT_EQ(stored.tools, (std::vector<std::string>{"Airtable", "Stripe"}));
    EXPECT_EQ(memory.updatedAt, Date{1000});
}

TEST(BusinessMemoryRecording, LimitsAtAndOnePastEachBound)
{
    const auto rule = [] { return ownerRule("f-1", "key", "Stripe holds it", {"Stripe"}); };
    const auto tools = [](std::size_t count) {
        std::vector<std::string> out;
        for (std::size_t i = 0; i < count; ++i)
            out.push_back("tool " + std::to_string(i));
        return out;
    };
    const auto ids = [](std::size_t count) {
        std::vector<std::string> out;
        for (std::size_t i = 0; i < count; ++i)
            out.push_back("e-" + std::to_string(i));
        return out;
    };
    const std::string shape(BusinessMemory::factShapeInvalid);
    struct Case {
        const char* name;
        std::function<void(Fact&)> change;
        std::string refusal;
    } cases[] = {
        {"20 tools", [&](Fact& f) { f.tools = tools(20); }, ""},
        {"21 tools", [&](Fact& f) { f.tools = tools(21); }, shape},
        {"100-character tool", [](Fact& f) { f.tools = {std::string(100, 't')}; }, ""},
        {"101-character tool", [](Fact& f) { f.tools = {std::string(101, 't')}; }, shape},
        {"1,200-character statement", [](Fact& f) { f.statement = std::string(1200, 's'); }, ""},
        {"1,201-character statement", [](Fact& f) { f.statement = std::string(1201, 's'); }, shape},
        {"statement counted in characters", [](Fact& f) {
             f.statement.clear();
             for (int i = 0; i < 1200; ++i)
                 f.statement += "e\xCC\x81"; // e and a combining accent: one character
         }, ""},
        {"200-character key after normalising", [](Fact& f) { f.key = "  " + std::string(200, 'K') + "  "; }, ""},
        {"201-character key", [](Fact& f) { f.key = std::string(201, 'k'); }, shape},
        {"blank key", [](Fact& f) { f.key = " \n "; }, shape},
        {"100-character id", [](Fact& f) { f.id = std::string(100, 'i'); }, ""},
        {"101-character id", [](Fact& f) { f.id = std::string(101, 'i'); }, shape},
        {"300-character reference", [](Fact& f) { f.sourceReference = std::string(300, 'r'); }, ""},
        {"301-character reference", [](Fact& f) { f.sourceReference = std::string(301, 'r'); }, shape},
        {"32 evidence ids", [&](Fact& f) { f.evidenceIDs = ids(32); }, ""},
        {"33 evidence ids", [&](Fact& f) { f.evidenceIDs = ids(33); }, shape},
        {"an empty evidence id", [](Fact& f) { f.evidenceIDs = {"e-1", ""}; }, shape},
        {"201-character evidence id", [](Fact& f) { f.evidenceIDs = {std::string(201, 'e')}; }, shape},
        {"already superseded", [](Fact& f) { f.status = Fact::Status::superseded; }, shape},
        {"pointing to a successor", [](Fact& f) { f.supersededByID = "other"; }, shape},
        {"time not finite", [](Fact& f) { f.lastConfirmedAt = Date{std::numeric_limits<double>::infinity()}; }, shape},
        {"empty workflow id", [](Fact& f) { f.workflowID = ""; }, shape},
        {"workflow id with a line break", [](Fact& f) { f.workflowID = "task\r1"; }, shape},
        {"201-character account scope", [](Fact& f) { f.accountScope = std::string(201, 'a'); }, shape},
        {"200-character account scope", [](Fact& f) { f.accountScope = std::string(200, 'a'); }, ""},
    };
    for (const Case& c : cases) {
        Fact fact = rule();
        c.change(fact);
        EXPECT_EQ(recordingRefusal(fact), c.refusal) << c.name;
    }
}

TEST(BusinessMemoryRecording, RefusesMixedKindsAndUnlinkedBindings)
{
    using Kind = Fact::Kind;
    const std::string mixed(BusinessMemory::factKindsMixed);
    const std::string unlinked(BusinessMemory::bindingUnlinked);
    const auto answer = [] {
        Fact fact = fixtures::workflowAnswer("a-1", "Which field?", "Company", "task-1");
        fact.accountScope = "scope";
        return fact;
    };
    struct Case {
        const char* name;
        Fact fact;
        std::function<void(Fact&)> change;
        std::string refusal;
    } cases[] = {
        {"answer source with rule kind", answer(), [](Fact& f) { f.kind = Kind::businessRule; }, mixed},
        {"hint kind from the owner", ownerRule("f", "k", "s", {"Stripe"}), [](Fact& f) { f.kind = Kind::observationHint; }, mixed},
        {"observed rule", observedHint("h", "k", "s", {"Stripe"}, {"e"}), [](Fact& f) { f.kind = Kind::businessRule; }, mixed},
        {"answer kind from the owner", ownerRule("f", "k", "s", {"Stripe"}), [](Fact& f) { f.kind = Kind::workflowAnswer; f.workflowID = "t"; }, mixed},
        {"answer without workflow", answer(), [](Fact& f) { f.workflowID.reset(); }, mixed},
        {"empty reference", answer(), [](Fact& f) { f.sourceReference = ""; }, mixed},
        {"owner rule without tools", ownerRule("f", "k", "s", {" ", ""}), [](Fact&) {}, mixed},
        {"answer with binding", answer(), [](Fact& f) { f.inputBinding = Fact::InputBinding{"r", "Q", "Company", "P", "Company"}; }, ""},
        {"binding without scope", answer(), [](Fact& f) {
             f.accountScope.reset();
             f.inputBinding = Fact::InputBinding{"r", "Q", "Company", "P", "Company"};
         }, unlinked},
        {"binding with an empty field", answer(), [](Fact& f) { f.inputBinding = Fact::InputBinding{"r", "Q", "", "P", "Company"}; }, unlinked},
        {"binding field with a line break", answer(), [](Fact& f) { f.inputBinding = Fact::InputBinding{"r", "Q", "Company", "P\n", "Company"}; }, unlinked},
        {"binding on an owner rule", ownerRule("f", "k", "s", {"Stripe"}), [](Fact& f) {
             f.workflowID = "t";
             f.accountScope = "scope";
             f.inputBinding = Fact::InputBinding{"r", "Q", "Company", "P", "Company"};
         }, unlinked},
    };
    for (Case& c : cases) {
        c.change(c.fact);
        EXPECT_EQ(recordingRefusal(c.fact), c.refusal) << c.name;
    }
}

TEST(BusinessMemoryRecording, ObservedHintsStayTentativeForgottenAndBelowConfirmedKnowledge)
{
    Fact hint = observedHint("h-1", "company", "Stripe shows Company", {"Stripe"}, {"e-1"});
    hint.status = Fact::Status::confirmed;
    const BusinessMemory learned = BusinessMemory{}.recording(hint);
    EXPECT_EQ(learned.facts->back().status, Fact::Status::tentative);

    Fact forgotten = observedHint("h-0", "Company", "Stripe showed Company", {"Stripe"}, {"e-0"});
    forgotten.status = Fact::Status::superseded;
    forgotten.supersededByID = std::string(BusinessMemory::ownerForgotten);
    const BusinessMemory withForgotten = memoryWithFacts({forgotten});
    EXPECT_EQ(withForgotten.recording(hint), withForgotten);

    const BusinessMemory withRule = memoryWithFacts({ownerRule("r-1", "COMPANY", "Stripe holds the company", {"Stripe"})});
    EXPECT_EQ(withRule.recording(hint), withRule);
    // A rule of another meaning (other workflow) does not stop the hint.
    Fact elsewhere = hint;
    elsewhere.workflowID = "task-2";
    EXPECT_EQ(withRule.recording(elsewhere).facts->size(), 2u);
    // A replaced rule does not win any more.
    BusinessMemory replacedRule = withRule;
    // value(), not *: the optimiser cannot tell the list is there and warns.
    replacedRule.facts.value().front().status = Fact::Status::superseded;
    EXPECT_EQ(replacedRule.recording(hint).facts->size(), 2u);
}

TEST(BusinessMemoryRecording, SeenAgainMergesEvidenceAndTime)
{
    std::vector<std::string> first;
    std::vector<std::string> second;
    for (int i = 0; i < 30; ++i)
        first.push_back("a" + std::to_string(i));
    for (int i = 0; i < 6; ++i)
        second.push_back("b" + std::to_string(i));
    second.push_back("a29");
    Fact rule = ownerRule("r-1", "crm id", "Stripe holds the CRM id", {"Stripe", "Airtable"}, 100);
    rule.evidenceIDs = first;
    const BusinessMemory once = BusinessMemory{}.recording(rule);

    Fact again = ownerRule("r-2", " CRM  ID", "Stripe holds the CRM id", {"airtable ", "STRIPE"}, 500);
    again.evidenceIDs = second;
    again.mirroredInNotes = false;
    const BusinessMemory twice = once.recording(again);
    ASSERT_EQ(twice.facts->size(), 1u);
    const Fact& merged = twice.facts->front();
    EXPECT_EQ(merged.id, "r-1");
    EXPECT_EQ(merged.lastConfirmedAt, Date{500});
    EXPECT_EQ(merged.createdAt, Date{100});
    EXPECT_EQ(merged.tools, (std::vector<std::string>{"Airtable", "Stripe"}));
    ASSERT_EQ(merged.evidenceIDs.size(), 32u);
    EXPECT_EQ(merged.evidenceIDs.front(), "a4"); // a0…a29, b0…b5 without the repeat: the last 32
    EXPECT_EQ(merged.evidenceIDs.back(), "b5");
    EXPECT_EQ(merged.mirroredInNotes, false);
    EXPECT_EQ(twice.updatedAt, Date{500});

    // An older sighting keeps the later time.
    Fact older = again;
    older.lastConfirmedAt = Date{50};
    EXPECT_EQ(twice.recording(older).facts->front().lastConfirmedAt, Date{500});
}

TEST(BusinessMemoryRecording, ChangedFactSupersedesAndCollidingIDsAreRenewed)
{
    const BusinessMemory once = BusinessMemory{}.recording(ownerRule("r-1", "crm id", "Stripe holds the CRM id", {"Stripe"}));
    const BusinessMemory changed = once.recording(ownerRule("r-2", "crm id", "Airtable holds the CRM id", {"Airtable"}, 2000));
    ASSERT_EQ(changed.facts->size(), 2u);
    EXPECT_EQ(changed.facts->at(0).status, Fact::Status::superseded);
    EXPECT_EQ(changed.facts->at(0).supersededByID, "r-2");
    EXPECT_EQ(changed.facts->at(1).id, "r-2");

    // The new fact reuses the id of the replaced one: it gets a fresh id, and
    // every fact it replaces points to that one.
    const BusinessMemory reused = changed.recording(ownerRule("r-1", "crm id", "Sheets holds the CRM id", {"Sheets"}, 3000),
        fixtures::sequentialFactIDs());
    ASSERT_EQ(reused.facts->size(), 3u);
    EXPECT_EQ(reused.facts->at(2).id, "id-1");
    EXPECT_EQ(reused.facts->at(0).supersededByID, "r-2"); // already replaced: untouched
    EXPECT_EQ(reused.facts->at(1).supersededByID, "id-1");

    // Without a replaced source the fresh id is a lower-case UUID.
    const BusinessMemory random = changed.recording(ownerRule("r-2", "other", "Sheets holds rows", {"Sheets"}));
    EXPECT_EQ(random.facts->back().id.size(), 36u);
    EXPECT_NE(random.facts->back().id, "r-2");
}

TEST(BusinessMemoryRecording, CapDropsOnlyTheOldestReplacedFacts)
{
    const auto fullMemory = [](std::size_t replacedCount) {
        std::vector<Fact> facts;
        for (std::size_t i = 0; i < 512; ++i) {
            Fact fact = ownerRule("f-" + std::to_string(i), "key " + std::to_string(i), "Stripe holds it", {"Stripe"},
                static_cast<double>(1000 + i));
            if (i < replacedCount) {
                fact.status = Fact::Status::superseded;
                fact.lastConfirmedAt = Date{static_cast<double>(500 - i)}; // later in the list, older
            }
            facts.push_back(fact);
        }
        return memoryWithFacts(facts);
    };
    const Fact fresh = ownerRule("new", "fresh key", "Stripe holds more", {"Stripe"}, 9000);

    BusinessMemory threeReplaced = fullMemory(3);
    threeReplaced.facts->at(2).supersededByID = std::string(BusinessMemory::ownerForgotten); // kept whatever its age
    const BusinessMemory capped = threeReplaced.recording(fresh);
    ASSERT_EQ(capped.facts->size(), 512u);
    EXPECT_EQ(capped.facts->at(0).id, "f-0");
    EXPECT_EQ(capped.facts->at(1).id, "f-2"); // f-1 was the oldest replaced fact
    EXPECT_EQ(capped.facts->back().id, "new");

    const BusinessMemory grown = fullMemory(0).recording(fresh);
    EXPECT_EQ(grown.facts->size(), 513u);

    // Equal times: list order decides.
    BusinessMemory tied = fullMemory(2);
    tied.facts->at(0).lastConfirmedAt = tied.facts->at(1).lastConfirmedAt;
    EXPECT_EQ(tied.recording(fresh).facts->at(0).id, "f-1");
}

TEST(BusinessMemoryAnswers, ReplaceTheParagraphInPlaceAndRecordAFact)
{
    const BusinessMemory start{.notes = "Stripe keeps the customer id.\n\nWorkflow context: task-1\nQuestion: Which field?\n"
                                        "Your answer: Company\n\nAirtable is the CRM.",
        .updatedAt = Date{0}};
    const BusinessMemory answered = start.adding("  WHICH  field?", "\n  Company name\n\n\nfrom Stripe  ", "task-1",
        std::string("scope"), false, Date{50}, fixtures::sequentialFactIDs());
    EXPECT_EQ(answered.notes, "Stripe keeps the customer id.\n\nWorkflow context: task-1\nQuestion:   WHICH  field?\n"
                              "Your answer: Company name\nfrom Stripe\n\nAirtable is the CRM.");
    ASSERT_EQ(answered.facts->size(), 1u);
    const Fact& fact = answered.facts->front();
    EXPECT_EQ(fact.id, "id-1");
    EXPECT_EQ(fact.key, Fact::questionKey("which field?"));
    EXPECT_EQ(fact.statement, "Company name\nfrom Stripe");
    EXPECT_EQ(fact.sourceReference, "  WHICH  field?");
    EXPECT_EQ(fact.workflowID, "task-1");
    EXPECT_EQ(fact.accountScope, "scope");
    EXPECT_FALSE(fact.mirroredInNotes.has_value());
    EXPECT_TRUE(fact.isOwnerConfirmed());
    EXPECT_EQ(answered.updatedAt, Date{50});

    // Another workflow gets its own paragraph; a later duplicate is removed.
    const BusinessMemory other = answered.adding("Which field?", "Name", "task-2", std::nullopt, false, Date{60});
    EXPECT_TRUE(other.notes.ends_with("Airtable is the CRM.\n\nWorkflow context: task-2\nQuestion: Which field?\nYour answer: Name"));
    const BusinessMemory duplicated{.notes = other.notes + "\n\nWorkflow context: task-1\nQuestion: which field?\nYour answer: x",
        .updatedAt = Date{0}};
    const BusinessMemory cleaned = duplicated.adding("Which field?", "Email", "task-1", std::nullopt, false, Date{70});
    EXPECT_EQ(cleaned.notes.find("Your answer: x"), std::string::npos);
    EXPECT_NE(cleaned.notes.find("task-1\nQuestion: Which field?\nYour answer: Email\n\nAirtable"), std::string::npos);

    // A question over several lines is written on one.
    EXPECT_EQ(BusinessMemory{}.adding("Which\nfield?", "A", "t", std::nullopt, false, Date{1}).notes,
        "Workflow context: t\nQuestion: Which field?\nYour answer: A");
}

TEST(BusinessMemoryAnswers, RefuseBadAnswersAndKeepLongOnesAsFactsOnly)
{
    const BusinessMemory nearlyFull{.notes = std::string(5950, 'n'), .updatedAt = Date{0}};
    const auto add = [](std::string question, std::string answer, std::string workflow = "task-1", bool ledger = false) {
        return [=](const BusinessMemory& memory) {
            (void)memory.adding(question, answer, workflow, std::nullopt, ledger, Date{1});
        };
    };
    const BusinessMemory empty;
    EXPECT_EQ(businessRefusal(empty, add("Q?", " \n ")), BusinessMemory::answerMissing);
    EXPECT_EQ(businessRefusal(empty, add("Q?", std::string(1201, 'a'))), BusinessMemory::answerMissing);
    EXPECT_EQ(businessRefusal(empty, add("Q?", std::string(1200, 'a'))), "");
    EXPECT_EQ(businessRefusal(empty, add("Q?", std::string(6001, 'a'))), BusinessMemory::notesTooLong);
    EXPECT_EQ(businessRefusal(empty, add(std::string(200, 'q'), "A")), "");
    EXPECT_EQ(businessRefusal(empty, add(std::string(199, 'q') + " ", "A")), "");
    EXPECT_EQ(businessRefusal(empty, add(std::string(200, 'q') + " ", "A")), BusinessMemory::answerMissing);
    EXPECT_EQ(businessRefusal(empty, add("", "A")), BusinessMemory::factKindsMixed);
    EXPECT_EQ(businessRefusal(empty, add("Q?", "A", "")), BusinessMemory::factShapeInvalid);
    EXPECT_EQ(businessRefusal(nearlyFull, add("Which field?", "A long enough answer")), BusinessMemory::notesTooLong);

    const BusinessMemory ledger = nearlyFull.adding("Which field?", "A long enough answer", "task-1", std::nullopt, true, Date{9});
    EXPECT_EQ(ledger.notes, nearlyFull.notes);
    ASSERT_EQ(ledger.facts->size(), 1u);
    EXPECT_EQ(ledger.facts->front().mirroredInNotes, false);
    EXPECT_EQ(ledger.facts->front().statement, "A long enough answer");
    // A ledger-only answer survives any notes edit.
    const BusinessMemory edited = ledger.replacingNotes("fresh notes", false, Date{10});
    EXPECT_EQ(edited.facts->front().status, Fact::Status::confirmed);
}

TEST(BusinessMemoryNotes, EditsSupersedeOnlyAnswersWhoseParagraphChanged)
{
    const BusinessMemory answered =
        BusinessMemory{}.adding("Which field holds the company?", "Company\nfrom Stripe", "task-1", std::nullopt, false, Date{5});
    const std::string paragraph = answered.notes;
    struct Case {
        const char* name;
        std::string notes;
        bool kept;
    } cases[] = {
        {"unchanged, with free text around", "Intro.\n\n" + paragraph + "\n\nOutro.", true},
        {"question re-cased and re-spaced",
            "Workflow context: task-1\nQuestion: WHICH field  holds the company?\nYour answer: Company\nfrom Stripe", true},
        {"spaces around the answer", "Workflow context: task-1\nQuestion: Which field holds the company?\nYour answer:   Company\nfrom Stripe  ", true},
        {"paragraph deleted", "Only free text now.", false},
        {"answer reworded", "Workflow context: task-1\nQuestion: Which field holds the company?\nYour answer: Company name\nfrom Stripe", false},
        {"moved to another workflow", "Workflow context: task-2\nQuestion: Which field holds the company?\nYour answer: Company\nfrom Stripe", false},
        {"question changed", "Workflow context: task-1\nQuestion: Which field holds the name?\nYour answer: Company\nfrom Stripe", false},
        {"answer line removed", "Workflow context: task-1\nQuestion: Which field holds the company?\nCompany\nfrom Stripe", false},
    };
    for (const Case& c : cases) {
        const BusinessMemory edited = answered.replacingNotes(c.notes, false, Date{9});
        const Fact& fact = edited.facts->front();
        EXPECT_EQ(fact.status == Fact::Status::confirmed, c.kept) << c.name;
        EXPECT_EQ(fact.supersededByID, c.kept ? std::nullopt : std::optional<std::string>("owner-note-edit")) << c.name;
        EXPECT_EQ(edited.updatedAt, Date{9});
    }

    const BusinessMemory cleared = answered.replacingNotes("  new notes \n", true, Date{9});
    EXPECT_EQ(cleared.notes, "new notes");
    EXPECT_FALSE(cleared.facts.has_value());
    EXPECT_EQ(businessRefusal(answered, [](const BusinessMemory& m) { (void)m.replacingNotes(std::string(6001, 'x'), false, Date{1}); }),
        BusinessMemory::notesTooLong);
    EXPECT_EQ(BusinessMemory::checked("  " + std::string(6000, 'x') + "\n"), std::string(6000, 'x'));
}

TEST(BusinessMemoryEvidence, RemovingIDsDropsOnlyHintsLeftWithoutEvidence)
{
    Fact rule = ownerRule("r", "k1", "Stripe holds ids", {"Stripe"});
    rule.evidenceIDs = {"e-1"};
    const BusinessMemory memory = memoryWithFacts({
        rule,
        observedHint("h-1", "k2", "Stripe shows Company", {"Stripe"}, {"e-1", "e-2"}),
        observedHint("h-2", "k3", "Stripe shows Email", {"Stripe"}, {"e-2"}),
        observedHint("h-3", "k4", "Stripe shows Phone", {"Stripe"}, {}),
    });
    const BusinessMemory removed = memory.removingEvidenceIDs({"e-2", "e-9"});
    ASSERT_EQ(removed.facts->size(), 3u);
    EXPECT_EQ(removed.facts->at(0).evidenceIDs, (std::vector<std::string>{"e-1"}));
    EXPECT_EQ(removed.facts->at(1).evidenceIDs, (std::vector<std::string>{"e-1"}));
    EXPECT_EQ(removed.facts->at(2).id, "h-3"); // never had evidence: stays
    const BusinessMemory ruleLeftBare = memory.removingEvidenceIDs({"e-1", "e-2"});
    EXPECT_EQ(ruleLeftBare.facts->front().id, "r");
    EXPECT_TRUE(ruleLeftBare.facts->front().evidenceIDs.empty());
    EXPECT_EQ(memory.removingEvidenceIDs({}), memory);
}

TEST(BusinessMemoryRemapping, FollowsChainsAndRefusesCyclesAndBadTargets)
{
    const auto remapped = [](const std::map<std::string, std::string>& renames, const std::string& id) {
        Fact answer = fixtures::workflowAnswer("a", "Q?", "A", id);
        const BusinessMemory memory =
            memoryWithFacts({answer}, "Workflow context: " + id + "\nQuestion: Q?\nYour answer: A\n\n\nFree text.\n");
        const BusinessMemory result = memory.remappingWorkflowIDs(renames);
        const std::string fromNotes = result.notes.substr(18, result.notes.find('\n') - 18);
        EXPECT_EQ(fromNotes, *result.facts->front().workflowID);
        EXPECT_TRUE(result.notes.ends_with("\nYour answer: A\n\n\nFree text.\n")) << "notes are not trimmed";
        EXPECT_EQ(result.updatedAt, memory.updatedAt);
        return fromNotes;
    };
    struct Case {
        const char* name;
        std::map<std::string, std::string> renames;
        const char* from;
        const char* to;
    } cases[] = {
        {"chain from the start", {{"A", "B"}, {"B", "C"}}, "A", "C"},
        {"chain from the middle", {{"A", "B"}, {"B", "C"}}, "B", "C"},
        {"cycle", {{"A", "B"}, {"B", "A"}}, "A", "A"},
        {"cycle seen from the other end", {{"A", "B"}, {"B", "A"}}, "B", "B"},
        {"maps to itself", {{"A", "A"}}, "A", "A"},
        {"ends on a self map", {{"A", "B"}, {"B", "B"}}, "A", "B"},
        {"target with a leading space", {{"A", " B"}}, "A", "A"},
        {"bad target further on", {{"A", "B"}, {"B", "C\n"}}, "A", "A"},
        {"empty target", {{"A", ""}}, "A", "A"},
        {"not in the map", {{"X", "Y"}}, "A", "A"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(remapped(c.renames, c.from), c.to) << c.name;

    const BusinessMemory noFacts{.notes = "text", .updatedAt = Date{0}};
    EXPECT_FALSE(noFacts.remappingWorkflowIDs({{"A", "B"}}).facts.has_value());
}

TEST(BusinessMemoryJson, RoundTripsAndFailsWholeOnOneBadFact)
{
    const BusinessMemory memory =
        BusinessMemory{.notes = "Stripe keeps ids.", .updatedAt = Date{12.5}}.recording(ownerRule("r", "k", "Stripe holds k", {"Stripe"}));
    fixtures::expectRoundTrip(memory);
    fixtures::expectRoundTrip(BusinessMemory{.notes = "", .updatedAt = Date{3}});
    fixtures::expectRoundTrip(BusinessMemory{.notes = "", .updatedAt = Date{3}, .facts = std::vector<Fact>()});
    EXPECT_FALSE(BusinessMemory{}.toJson().contains("facts"));

    const auto read = [](const JsonReader& reader) { return BusinessMemory::fromJson(reader); };
    const nlohmann::json good = ownerRule("r", "k", "s", {"Stripe"}).toJson();
    nlohmann::json bad = good;
    bad["source"] = "guess";
    const nlohmann::json spoiled = {{"notes", ""}, {"updatedAt", 1}, {"facts", {good, bad}}};
    fixtures::expectDecodingFailure(read, spoiled.dump(), "facts[1].source");
    fixtures::expectDecodingFailure(read, R"({"updatedAt": 1})", "notes");
    fixtures::expectDecodingFailure(read, R"({"notes": "", "updatedAt": "today"})", "updatedAt");
    const nlohmann::json nullFacts = {{"notes", "n"}, {"updatedAt", 1}, {"facts", nullptr}};
    EXPECT_FALSE(BusinessMemory::fromJson(JsonReader(nullFacts)).facts.has_value());
}

} // namespace
} // namespace skeinwell

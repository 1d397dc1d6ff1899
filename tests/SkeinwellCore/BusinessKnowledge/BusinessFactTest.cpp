#include <functional>

#include <gtest/gtest.h>

#include "SkeinwellCore/BusinessKnowledge/BusinessFact.hpp"
#include "SkeinwellCore/BusinessKnowledge/BusinessMemory.hpp"
#include "SkeinwellCore/BusinessKnowledge/BusinessNotes.hpp"
#include "SkeinwellCore/Foundation/Digest.hpp"
#include "SkeinwellCore/Foundation/Json.hpp"
#include "tests/Support/BusinessFixtures.hpp"
#include "tests/Support/RoundTrip.hpp"

namespace skeinwell {
namespace {

using Fact = BusinessFact;

TEST(BusinessKnowledgeTexts, AreExactlyTheSystemsOwn)
{
    EXPECT_EQ(BusinessMemory::notesTooLong, "Keep business knowledge under 6,000 characters.");
    EXPECT_EQ(BusinessMemory::answerMissing, "Add a short answer before continuing.");
    EXPECT_EQ(BusinessMemory::factShapeInvalid, "Keep this business fact short and give it a source.");
    EXPECT_EQ(BusinessMemory::factKindsMixed, "Keep business facts and workflow answers separate.");
    EXPECT_EQ(BusinessMemory::bindingUnlinked, "Keep this confirmation linked to its workflow.");
    EXPECT_EQ(BusinessMemory::ownerNoteEdit, "owner-note-edit");
    EXPECT_EQ(BusinessMemory::ownerForgotten, "owner-forgotten");
    EXPECT_EQ(BusinessMemory::ownerAnswerChanged, "owner-answer-changed");
    EXPECT_EQ(BusinessNotes::workflowContextPrefix, "Workflow context: ");
    EXPECT_EQ(BusinessNotes::questionPrefix, "Question: ");
    EXPECT_EQ(BusinessNotes::answerPrefix, "Your answer: ");
    EXPECT_EQ(BusinessMemory::Context::supportingHeader,
        "Business/schema context (supporting facts only; do not replace the selected task's outcomes):");
    EXPECT_EQ(BusinessMemory::Context::answersHeader, "Owner's answers for this workflow only:");
    EXPECT_EQ(BusinessMemory::Context::hintPrefix, "Unconfirmed observation: ");

    EXPECT_EQ(rawValue(Fact::Kind::schemaField), "schemaField");
    EXPECT_EQ(rawValue(Fact::Kind::recordLink), "recordLink");
    EXPECT_EQ(rawValue(Fact::Kind::businessRule), "businessRule");
    EXPECT_EQ(rawValue(Fact::Kind::workflowAnswer), "workflowAnswer");
    EXPECT_EQ(rawValue(Fact::Kind::observationHint), "observationHint");
    EXPECT_EQ(rawValue(Fact::Source::ownerConfirmation), "ownerConfirmation");
    EXPECT_EQ(rawValue(Fact::Source::workflowAnswer), "workflowAnswer");
    EXPECT_EQ(rawValue(Fact::Source::observedSchema), "observedSchema");
    EXPECT_EQ(rawValue(Fact::Status::confirmed), "confirmed");
    EXPECT_EQ(rawValue(Fact::Status::tentative), "tentative");
    EXPECT_EQ(rawValue(Fact::Status::superseded), "superseded");

    EXPECT_EQ(BusinessNotes::historyPattern,
        "^(?:example\\b|for example\\b|e\\.g\\.|previous(?:ly)?\\b|histor(?:y|ical)\\b|earlier\\b|past "
        "(?:task|workflow)\\b|for\\b.+\\b(?:task|workflow)\\b|(?:i|we) (?:used|did|previously|earlier)\\b)");
    EXPECT_EQ(BusinessNotes::instructionPattern,
        "^(?:please\\s+)?(?:use|add|apply|set|filter|map|send|create|update|match|read|select|choose|watch|run|"
        "connect|schedule|download|rename|save|delete|remove|move|copy|check|then|when|if)\\b");
    EXPECT_EQ(BusinessNotes::sentencePattern, "(?<=[.!?])\\s+(?=[A-Z])");
    EXPECT_EQ(BusinessNotes::listMarkerPattern, "^\\s*(?:[-*\xE2\x80\xA2]|\\d+[.)])\\s+");
    EXPECT_EQ(BusinessNotes::continuationPattern,
        "^(?:(?:it|they|these|those|that|this|no)\\b|the (?:same|record|field|identifier|connection)\\b)");
    EXPECT_EQ(BusinessNotes::hedgePattern,
        "\\b(?:maybe|perhaps|might|could|possibly|unclear|unknown|not sure|unsure|seems?|appears?)\\b");
    EXPECT_EQ(BusinessNotes::possessionPattern,
        "\\b(?:stores?|holds?|contains?|keeps?|retains?|provides?|has|have|adds|creates|links?|connects?|"
        "identifies|references)\\b");
    EXPECT_EQ(BusinessNotes::storagePattern,
        "\\b(?:is|are)\\s+(?:not\\s+)?(?:stored|held|kept|saved|recorded|linked|available|created|added)\\b");
}

TEST(BusinessFact, QuestionKeysIgnoreCaseAndSpacingButNotPunctuation)
{
    const std::string base = Fact::questionKey("which field holds the company?");
    EXPECT_EQ(base, "answer-" + sha256Hex("which field holds the company?"));
    struct Case {
        const char* question;
        bool sameKey;
    } cases[] = {
        {"  Which FIELD   holds\tthe company?\n", true},
        {"WHICH field holds the\n\ncompany?", true},
        {"which field holds the company", false},
        {"which field holds the company ?", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Fact::questionKey(c.question) == base, c.sameKey) << c.question;
    EXPECT_EQ(Fact::questionKey(""), "answer-" + sha256Hex(""));
    EXPECT_EQ(Fact::normalized("  Ünïcode  LABEL:\u00a0x "), "ünïcode label: x");
}

TEST(BusinessFact, OwnerConfirmationDependsOnSourceKindStatusWorkflowAndTools)
{
    using Kind = Fact::Kind;
    using Source = Fact::Source;
    using Status = Fact::Status;
    struct Case {
        const char* name;
        Source source;
        Kind kind;
        Status status;
        bool workflow;
        bool tools;
        bool superseded;
        bool confirmed;
    } cases[] = {
        {"owner rule with a tool", Source::ownerConfirmation, Kind::businessRule, Status::confirmed, false, true, false, true},
        {"owner rule without tools", Source::ownerConfirmation, Kind::businessRule, Status::confirmed, false, false, false, false},
        {"owner schema field", Source::ownerConfirmation, Kind::schemaField, Status::confirmed, true, true, false, true},
        {"tentative owner rule", Source::ownerConfirmation, Kind::recordLink, Status::tentative, false, true, false, false},
        {"replaced owner rule", Source::ownerConfirmation, Kind::businessRule, Status::confirmed, false, true, true, false},
        {"answer tied to a workflow", Source::workflowAnswer, Kind::workflowAnswer, Status::confirmed, true, false, false, true},
        {"answer without workflow", Source::workflowAnswer, Kind::workflowAnswer, Status::confirmed, false, true, false, false},
        {"replaced answer", Source::workflowAnswer, Kind::workflowAnswer, Status::confirmed, true, false, true, false},
        {"answer from the owner source", Source::ownerConfirmation, Kind::workflowAnswer, Status::confirmed, true, true, false, false},
        {"answer source, rule kind", Source::workflowAnswer, Kind::businessRule, Status::confirmed, true, true, false, false},
        {"observed hint", Source::observedSchema, Kind::observationHint, Status::confirmed, true, true, false, false},
        {"owner hint kind", Source::ownerConfirmation, Kind::observationHint, Status::confirmed, false, true, false, false},
        {"observed rule", Source::observedSchema, Kind::businessRule, Status::confirmed, false, true, false, false},
    };
    for (const Case& c : cases) {
        Fact fact = fixtures::ownerRule("f", "k", "s", {});
        fact.source = c.source;
        fact.kind = c.kind;
        fact.status = c.status;
        if (c.workflow)
            fact.workflowID = "task-1";
        if (c.tools)
            fact.tools = {"Stripe"};
        if (c.superseded)
            fact.supersededByID = "other";
        EXPECT_EQ(fact.isOwnerConfirmed(), c.confirmed) << c.name;
    }
}

Fact boundFact()
{
    Fact fact = fixtures::workflowAnswer("f-1", "Where does the company come from?", "Stripe has the company field", "task-1");
    fact.tools = {"Stripe", "Mailchimp"};
    fact.accountScope = "personal-openai";
    fact.inputBinding = Fact::InputBinding{"r-1", "Mailchimp", "Company", "Stripe", "Company"};
    fact.evidenceIDs = {"e-1"};
    fact.mirroredInNotes = false;
    return fact;
}

TEST(BusinessFact, FingerprintFollowsMeaningOnly)
{
    const Fact base = boundFact();
    const std::string fingerprint = base.semanticFingerprint();
    EXPECT_EQ(fingerprint,
        sha256Hex("answer-" + sha256Hex("where does the company come from?")
            + "\nworkflowAnswer\nStripe has the company field\nmailchimp|stripe\ntask-1\npersonal-openai\nworkflowAnswer"
              "\nconfirmed\nr-1|mailchimp|company|stripe|company"));

    const auto changed = [&](auto&& change) {
        Fact copy = base;
        change(copy);
        return copy.semanticFingerprint();
    };
    // Not part of the meaning.
    EXPECT_EQ(changed([](Fact& f) { f.id = "other"; }), fingerprint);
    EXPECT_EQ(changed([](Fact& f) { f.createdAt = Date{5}; f.lastConfirmedAt = Date{9}; }), fingerprint);
    EXPECT_EQ(changed([](Fact& f) { f.evidenceIDs = {"x", "y"}; f.sourceReference = "elsewhere"; }), fingerprint);
    EXPECT_EQ(changed([](Fact& f) { f.supersededByID = "owner-note-edit"; f.mirroredInNotes.reset(); }), fingerprint);
    EXPECT_EQ(changed([](Fact& f) { f.tools = {" MAILCHIMP ", "stripe"}; }), fingerprint);
    EXPECT_EQ(changed([](Fact& f) { f.key = "  " + f.key + " "; }), fingerprint);
    EXPECT_EQ(changed([](Fact& f) { f.inputBinding->sourceField = " COMPANY"; }), fingerprint);
    // Part of the meaning.
    EXPECT_NE(changed([](Fact& f) { f.status = Fact::Status::tentative; }), fingerprint);
    EXPECT_NE(changed([](Fact& f) { f.statement = "Stripe has the  company field"; }), fingerprint);
    EXPECT_NE(changed([](Fact& f) { f.inputBinding->resultID = "R-1"; }), fingerprint);
    EXPECT_NE(changed([](Fact& f) { f.accountScope.reset(); }), fingerprint);
    EXPECT_NE(changed([](Fact& f) { f.inputBinding.reset(); }), fingerprint);
    EXPECT_NE(changed([](Fact& f) { f.tools.push_back("Sheets"); }), fingerprint);
}

TEST(BusinessFact, JsonRoundTripsAndOmitsAbsentOptionals)
{
    fixtures::expectRoundTrip(boundFact());
    const Fact minimal = fixtures::ownerRule("f-2", "crm id", "Stripe holds the CRM id", {"Stripe"});
    fixtures::expectRoundTrip(minimal);
    const nlohmann::json written = minimal.toJson();
    for (const char* key : {"workflowID", "accountScope", "supersededByID", "inputBinding", "mirroredInNotes"})
        EXPECT_FALSE(written.contains(key)) << key;

    nlohmann::json withNulls = written;
    for (const char* key : {"workflowID", "accountScope", "supersededByID", "inputBinding", "mirroredInNotes"})
        withNulls[key] = nullptr;
    EXPECT_EQ(Fact::fromJson(JsonReader(withNulls)), minimal);
    const nlohmann::json full = boundFact().toJson();
    EXPECT_EQ(Fact::fromJson(JsonReader(full)), boundFact());
}

TEST(BusinessFact, DecodingNamesTheFirstBadKeyInFieldOrder)
{
    nlohmann::json good = boundFact().toJson();
    const auto read = [](const JsonReader& reader) { return Fact::fromJson(reader); };
    struct Case {
        const char* name;
        std::function<void(nlohmann::json&)> spoil;
        const char* keyPath;
    } cases[] = {
        {"unknown status", [](nlohmann::json& j) { j["status"] = "retired"; }, "status"},
        {"unknown kind before a bad status",
            [](nlohmann::json& j) {
                j["kind"] = "rule";
                j["status"] = "retired";
            },
            "kind"},
        {"missing id before a bad key", [](nlohmann::json& j) { j.erase("id"); j.erase("key"); }, "id"},
        {"tools not a list", [](nlohmann::json& j) { j["tools"] = "Stripe"; }, "tools"},
        {"missing lastConfirmedAt", [](nlohmann::json& j) { j.erase("lastConfirmedAt"); }, "lastConfirmedAt"},
        {"workflow id of the wrong type", [](nlohmann::json& j) { j["workflowID"] = 7; }, "workflowID"},
        {"binding without a field", [](nlohmann::json& j) { j["inputBinding"].erase("sourceField"); }, "inputBinding.sourceField"},
        {"mirrored flag of the wrong type", [](nlohmann::json& j) { j["mirroredInNotes"] = "no"; }, "mirroredInNotes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        nlohmann::json spoiled = good;
        c.spoil(spoiled);
        fixtures::expectDecodingFailure(read, spoiled.dump(), c.keyPath);
    }
}

} // namespace
} // namespace skeinwell

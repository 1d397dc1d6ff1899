#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "SkeinwellCore/Foundation/Digest.hpp"
#include "SkeinwellCore/Review/AnalysisResult.hpp"
#include "SkeinwellCore/Review/AutomaticSuggestions.hpp"
#include "tests/Support/SuggestionFixtures.hpp"

namespace skeinwell {
namespace {

namespace AS = AutomaticSuggestions;
using fixtures::fieldRelationship;
using fixtures::toolRole;

// Signups from a form are tagged in the mailing list with their plan.
Opportunity signupTagging()
{
    Opportunity suggestion = fixtures::groupedSuggestion({"Tally", "Mailchimp", "Google Sheets"},
        {toolRole("Tally", "reference"), toolRole("Mailchimp \xE2\x80\x94 Audience", "destination"),
            toolRole("Gmail", "context")});
    suggestion.summary = "Signups are tagged by hand";
    suggestion.evidenceIDs = {"obs-1", "obs-2", "obs-3"};
    WorkflowGroup& group = *suggestion.workflow;
    group.task = "Tag new signups";
    group.outcome = "Subscribers carry their plan";
    group.candidateIDs = {"c1", "c2", "c3", "c4", "c5"};
    group.fieldRelationships = {fieldRelationship("Plan", "Pro Yearly", "Tags", "Pro"),
        fieldRelationship("Email", "ada@example.com", "Email Address", "ada@example.com")};
    return suggestion;
}

TEST(AutomaticSuggestionsTest, KeyHashesTheNormalisedLines)
{
    // Tool lines through the canonical name and tool key, roles as stored;
    // field names lower-cased, values keep their case; both sorted bytewise.
    EXPECT_EQ(AS::key(signupTagging()),
        sha256Hex("tag new signups\n"
                  "subscribers carry their plan\n"
                  "gmail:context\n"
                  "mailchimp:destination\n"
                  "tally:reference\n"
                  "email|ada@example.com|email address|ada@example.com\n"
                  "plan|Pro Yearly|tags|Pro"));
}

TEST(AutomaticSuggestionsTest, KeyWithoutAGroupFallsBackToTheHypothesisThenTheSummary)
{
    Opportunity suggestion = signupTagging();
    suggestion.workflow.reset();
    suggestion.tools = {"Tally", "Sheets", "Tally"};
    suggestion.hypothesis = fixtures::hypothesis("Each  Signup", "No Typing");
    EXPECT_EQ(AS::key(suggestion), sha256Hex("each signup\nno typing\ngoogle sheets\ntally\ntally"));

    suggestion.hypothesis.reset();
    EXPECT_EQ(AS::key(suggestion), sha256Hex("signups are tagged by hand\n\ngoogle sheets\ntally\ntally"));

    // A group without roles keys its tools but keeps its task and rules.
    suggestion = signupTagging();
    suggestion.workflow->toolRoles = std::vector<ToolRole>{};
    suggestion.workflow->fieldRelationships.pop_back();
    EXPECT_EQ(AS::key(suggestion),
        sha256Hex("tag new signups\nsubscribers carry their plan\n"
                  "google sheets\nmailchimp\ntally\nplan|Pro Yearly|tags|Pro"));
}

TEST(AutomaticSuggestionsTest, KeyIgnoresWordingButNotWhatIsProposed)
{
    const std::string original = AS::key(signupTagging());
    const struct {
        std::string name;
        std::function<void(Opportunity&)> change;
        bool sameKey;
    } cases[] = {
        {"task case and spacing", [](Opportunity& s) { s.workflow->task = "  TAG new\tsignups "; }, true},
        {"outcome case", [](Opportunity& s) { s.workflow->outcome = "SUBSCRIBERS carry  their plan"; }, true},
        {"field name case and spacing",
            [](Opportunity& s) { s.workflow->fieldRelationships[0].destinationField = " TAGS"; }, true},
        {"value spacing", [](Opportunity& s) { s.workflow->fieldRelationships[0].sourceValue = "Pro \n Yearly"; },
            true},
        {"role order", [](Opportunity& s) { std::swap(s.workflow->toolRoles->at(0), s.workflow->toolRoles->at(2)); },
            true},
        {"relationship order",
            [](Opportunity& s) { std::swap(s.workflow->fieldRelationships[0], s.workflow->fieldRelationships[1]); },
            true},
        {"id, title and evidence",
            [](Opportunity& s) {
                s.id = "other";
                s.title = "Another title";
                s.evidenceIDs = {"obs-9"};
            },
            true},
        {"tool spelled as a part of it", [](Opportunity& s) { s.workflow->toolRoles->at(0).tool = "tally: Signups"; },
            true},
        {"source value case", [](Opportunity& s) { s.workflow->fieldRelationships[0].sourceValue = "pro yearly"; },
            false},
        {"destination value", [](Opportunity& s) { s.workflow->fieldRelationships[0].destinationValue = "Basic"; },
            false},
        {"role changed", [](Opportunity& s) { s.workflow->toolRoles->at(0).role = "both"; }, false},
        {"role case", [](Opportunity& s) { s.workflow->toolRoles->at(0).role = "Reference"; }, false},
        {"repeated role", [](Opportunity& s) { s.workflow->toolRoles->push_back(toolRole("Tally", "reference")); },
            false},
        {"dialog role",
            [](Opportunity& s) { s.workflow->toolRoles->push_back(toolRole("Save dialog", "destination")); }, false},
        {"outcome", [](Opportunity& s) { s.workflow->outcome = "Subscribers carry their country"; }, false},
    };
    for (const auto& c : cases) {
        Opportunity changed = signupTagging();
        c.change(changed);
        EXPECT_EQ(AS::key(changed) == original, c.sameKey) << c.name;
    }
}

TEST(AutomaticSuggestionsTest, SameObservedWork)
{
    const struct {
        std::string name;
        std::function<void(Opportunity& a, Opportunity& b)> change;
        bool same;
    } cases[] = {
        {"the same suggestion", [](Opportunity&, Opportunity&) {}, true},
        {"a needs clarification", [](Opportunity& a, Opportunity&) { a.needsClarification = true; }, false},
        {"b needs clarification", [](Opportunity&, Opportunity& b) { b.needsClarification = true; }, false},
        {"b has no group", [](Opportunity&, Opportunity& b) { b.workflow.reset(); }, false},
        {"one shared candidate",
            [](Opportunity& a, Opportunity& b) {
                a.workflow->candidateIDs = {"c1"};
                b.workflow->candidateIDs = {"c1"};
            },
            false},
        {"3 of a's 4 candidates",
            [](Opportunity& a, Opportunity& b) {
                a.workflow->candidateIDs = {"c1", "c2", "c3", "c4"};
                b.workflow->candidateIDs = {"c1", "c2", "c3", "c9"};
            },
            false},
        {"4 of a's 5 candidates, b with more of its own",
            [](Opportunity&, Opportunity& b) {
                b.workflow->candidateIDs = {"c1", "c2", "c3", "c4", "c7", "c8", "c9"};
            },
            true},
        {"a's repeated candidates count once",
            [](Opportunity& a, Opportunity& b) {
                a.workflow->candidateIDs = {"c1", "c1", "c2", "c2", "c3", "c4", "c5"};
                b.workflow->candidateIDs = {"c1", "c2", "c3", "c4"};
            },
            true},
        {"one shared evidence id",
            [](Opportunity&, Opportunity& b) {
                b.evidenceIDs = {"obs-1", "obs-1", "obs-7"};
            },
            false},
        {"only dialog roles",
            [](Opportunity& a, Opportunity& b) {
                a.workflow->toolRoles = {toolRole("Save dialog", "destination")};
                b.workflow->toolRoles = a.workflow->toolRoles;
            },
            false},
        {"a has no roles",
            [](Opportunity& a, Opportunity& b) {
                a.workflow->toolRoles.reset();
                b.workflow->toolRoles.reset();
            },
            false},
        {"an extra dialog role is ignored",
            [](Opportunity&, Opportunity& b) {
                b.workflow->toolRoles->push_back(toolRole("open file dialog", "reference"));
            },
            true},
        {"the same roles spelled otherwise and repeated",
            [](Opportunity&, Opportunity& b) {
                b.workflow->toolRoles = {toolRole("gmail", "context"), toolRole("MAILCHIMP", "destination"),
                    toolRole("Tally (Form)", "reference"), toolRole("Tally", "reference")};
            },
            true},
        {"a role differs", [](Opportunity&, Opportunity& b) { b.workflow->toolRoles->at(2).role = "reference"; },
            false},
        {"b's rules a subset of a's", [](Opportunity&, Opportunity& b) { b.workflow->fieldRelationships.pop_back(); },
            true},
        {"b's rules written otherwise",
            [](Opportunity&, Opportunity& b) { b.workflow->fieldRelationships[0].sourceField = "PLAN"; }, true},
        {"a's rules a subset of b's", [](Opportunity& a, Opportunity&) { a.workflow->fieldRelationships.pop_back(); },
            false},
        {"a value's case differs",
            [](Opportunity&, Opportunity& b) { b.workflow->fieldRelationships[0].destinationValue = "pro"; }, false},
    };
    for (const auto& c : cases) {
        Opportunity a = signupTagging();
        Opportunity b = signupTagging();
        c.change(a, b);
        EXPECT_EQ(AS::sameObservedWork(a, b), c.same) << c.name;
    }
}

// Publishing: a previous result holding a guided suggestion, an unguided one
// whose evidence was reviewed, an unguided one with unreviewed evidence, and
// one citing only observations that are no longer retained.
class PublishTest : public ::testing::Test {
protected:
    static Opportunity previousSuggestion(std::string id, std::string task, std::vector<std::string> evidence)
    {
        Opportunity suggestion = signupTagging();
        suggestion.id = std::move(id);
        suggestion.workflow->task = std::move(task);
        suggestion.evidenceIDs = std::move(evidence);
        return suggestion;
    }

    AnalysisResult previous = [] {
        AnalysisResult result{.summary = "Before", .opportunities = {}};
        Opportunity guided = previousSuggestion("guided", "Tag new signups", {"obs-1", "obs-2", "gone"});
        guided.researchedSetup = fixtures::readyGuide();
        result.opportunities = {guided, previousSuggestion("reviewed", "Archive invoices", {"obs-4"}),
            previousSuggestion("unreviewed", "Copy orders", {"obs-4", "obs-5"}),
            previousSuggestion("dropped", "Log refunds", {"gone"})};
        return result;
    }();
    std::set<std::string> retaining = {"obs-1", "obs-2", "obs-3", "obs-4", "obs-5", "obs-6"};
    std::set<std::string> reviewed = {"obs-1", "obs-2", "obs-3", "obs-4"};

    static AnalysisResult newResult(std::vector<Opportunity> suggestions)
    {
        AnalysisDiagnostic diagnostic;
        diagnostic.stage = "Combined workflow review";
        return {.summary = "After", .opportunities = std::move(suggestions), .diagnostics = std::vector{diagnostic}};
    }

    static std::vector<std::string> ids(const AnalysisResult& result)
    {
        std::vector<std::string> out;
        for (const Opportunity& suggestion : result.opportunities)
            out.push_back(suggestion.id);
        return out;
    }
};

TEST_F(PublishTest, WithoutAppendOnlyTheNewSuggestionsArePublished)
{
    Opportunity fresh = previousSuggestion("random-id", "Send receipts", {"obs-6", "gone", "obs-3"});
    const AnalysisResult published = AS::publish(newResult({fresh}), previous, retaining, false, reviewed);

    EXPECT_EQ(published.summary, "After");
    ASSERT_TRUE(published.diagnostics.has_value());
    EXPECT_EQ(published.diagnostics->at(0).stage, "Combined workflow review");
    ASSERT_EQ(published.opportunities.size(), 1u);
    EXPECT_EQ(published.opportunities[0].id, "opportunity-" + AS::key(fresh));
    EXPECT_EQ(published.opportunities[0].evidenceIDs, (std::vector<std::string>{"obs-6", "obs-3"}));

    // Without a previous result the same holds.
    EXPECT_EQ(ids(AS::publish(newResult({fresh}), std::nullopt, retaining, true, std::nullopt)),
        std::vector<std::string>{"opportunity-" + AS::key(fresh)});
}

TEST_F(PublishTest, AppendCarriesGuidedAndUnreviewedSuggestions)
{
    const Opportunity fresh = previousSuggestion("random-id", "Send receipts", {"obs-6"});
    const std::string freshID = "opportunity-" + AS::key(fresh);
    EXPECT_EQ(ids(AS::publish(newResult({fresh}), previous, retaining, true, reviewed)),
        (std::vector<std::string>{"guided", "unreviewed", freshID}));
    EXPECT_EQ(ids(AS::publish(newResult({fresh}), previous, retaining, true, std::nullopt)),
        (std::vector<std::string>{"guided", "reviewed", "unreviewed", freshID}));
}

TEST_F(PublishTest, AnEarlierVersionWithTheSameKeyIsUpdatedInPlace)
{
    // The same key as "unreviewed", with a new hypothesis and new evidence.
    Opportunity update = previousSuggestion("random-id", "COPY  orders", {"obs-6", "obs-5", "gone"});
    update.title = "A new title";
    update.hypothesis = fixtures::hypothesis("Orders reappear");
    const AnalysisResult published = AS::publish(newResult({update}), previous, retaining, true, reviewed);

    ASSERT_EQ(ids(published), (std::vector<std::string>{"guided", "unreviewed"}));
    const Opportunity& updated = published.opportunities[1];
    EXPECT_EQ(updated.title, previous.opportunities[2].title); // the earlier version stays
    EXPECT_EQ(updated.evidenceIDs, (std::vector<std::string>{"obs-4", "obs-5", "obs-6"}));
    EXPECT_EQ(updated.workflow->task, "COPY  orders"); // unguided: the new grouping replaces the old
    ASSERT_TRUE(updated.hypothesis.has_value());
    EXPECT_EQ(updated.hypothesis->pattern, "Orders reappear");

    // Without append the earlier version still gives its id.
    EXPECT_EQ(ids(AS::publish(newResult({update}), previous, retaining, false, reviewed)),
        std::vector<std::string>{"unreviewed"});
}

TEST_F(PublishTest, AGuidedSuggestionOfTheSameObservedWorkKeepsItsGrouping)
{
    // Another task wording, so another key, but drawn from the same work.
    Opportunity update
        = previousSuggestion("random-id", "Label subscribers from the form", {"obs-2", "obs-1", "obs-3"});
    update.hypothesis = fixtures::hypothesis("New pattern");
    ASSERT_NE(AS::key(update), AS::key(previous.opportunities[0]));
    const AnalysisResult published = AS::publish(newResult({update}), previous, retaining, true, reviewed);

    ASSERT_EQ(ids(published), (std::vector<std::string>{"guided", "unreviewed"}));
    const Opportunity& updated = published.opportunities[0];
    EXPECT_EQ(updated.evidenceIDs, (std::vector<std::string>{"obs-1", "obs-2", "obs-3"}));
    EXPECT_EQ(updated.workflow->task, "Tag new signups"); // a ready guide keeps what it was built for
    EXPECT_FALSE(updated.hypothesis.has_value());

    // Only with append, and only when exactly one guided suggestion matches.
    EXPECT_EQ(ids(AS::publish(newResult({update}), previous, retaining, false, reviewed)),
        std::vector<std::string>{"opportunity-" + AS::key(update)});
    AnalysisResult twoGuided = previous;
    twoGuided.opportunities[1] = twoGuided.opportunities[0];
    twoGuided.opportunities[1].id = "guided-twin";
    twoGuided.opportunities[1].workflow->outcome = "Another outcome";
    EXPECT_EQ(ids(AS::publish(newResult({update}), twoGuided, retaining, true, reviewed)),
        (std::vector<std::string>{"guided", "guided-twin", "unreviewed", "opportunity-" + AS::key(update)}));
}

TEST_F(PublishTest, NewSuggestionsWithOneKeyArePublishedOnce)
{
    const Opportunity first = previousSuggestion("a", "Send receipts", {"obs-6"});
    Opportunity second = previousSuggestion("b", "send receipts", {"obs-5"});
    second.title = "Second";
    const AnalysisResult published
        = AS::publish(newResult({first, second}), std::nullopt, retaining, false, std::nullopt);
    ASSERT_EQ(published.opportunities.size(), 1u);
    EXPECT_EQ(published.opportunities[0].title, "Second");
}

} // namespace
} // namespace skeinwell

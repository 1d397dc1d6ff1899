#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "SkeinwellCore/Foundation/Errors.hpp"
#include "SkeinwellCore/Observation/Activity.hpp"
#include "SkeinwellCore/Observation/EvidencePolicy.hpp"
#include "SkeinwellCore/Review/WorkflowReviewValidation.hpp"

namespace skeinwell {
namespace {

const std::string incompleteGroup
    = "A workflow group lacked its task, outcome, distinction or valid screen references. No report was replaced; "
      "try again.";
const std::string overLimit = "The workflow result details exceeded the review limit. No report was replaced.";
const std::string unretained = "Grouping did not retain this candidate; no supported group was supplied for it.";
const std::string overlap
    = " Some extraction candidates contributed to more than one outcome; review the recorded distinctions.";

Activity reviewScreen(std::string id, std::string bundle, std::string title, std::string text)
{
    Activity activity;
    activity.id = std::move(id);
    activity.timestamp = Date{800'000'000};
    activity.lastSeen = activity.timestamp;
    activity.app = "Browser";
    activity.bundleID = std::move(bundle);
    activity.title = std::move(title);
    activity.text = std::move(text);
    return activity;
}

// A sign-up form (the source), a mailing list (the destination, with a plan
// shown only in a control), a mail inbox, a spreadsheet and a billing page
// that is never evidence.
std::vector<Activity> reviewEntries()
{
    std::vector<Activity> entries = {
        reviewScreen("f1", "org.example.Forms", "Sign-ups", "Sign-up form\nLevel: Beginner\nName: Jo   Smith"),
        reviewScreen("m1", "org.example.Lists", "Contacts", "Contact Jo Smith\nTags: beginner\nCountry: Spain"),
        reviewScreen("g1", "org.example.Browser", "Gmail \xE2\x80\x94 Inbox", "New sign-up Jo Smith, level Beginner"),
        reviewScreen("s1", "org.example.Browser", "Google Sheets \xE2\x80\x94 Tracker", "Row: Jo Smith, Beginner"),
        reviewScreen("x1", "org.example.Browser", "Billing overview", "Invoice Jo Smith"),
    };
    entries[1].controls = std::vector<ObservationControl>{{"popup", "Plan", "Gold", true, true, std::nullopt}};
    return entries;
}

ToolRole roleOf(std::string tool, std::string role, std::vector<std::string> evidence)
{
    return {.id = "r-" + tool, .tool = tool, .role = std::move(role), .observation = tool + " screen",
        .visibleFields = {}, .evidenceIDs = std::move(evidence), .changeObserved = false, .changeEvidenceIDs = {}};
}

FieldRelationship mapping(std::string field, std::string value, std::string destinationValue)
{
    return {.sourceField = std::move(field), .sourceValue = std::move(value), .sourceEvidenceIDs = {"f1"},
        .destinationField = "Tags", .destinationValue = std::move(destinationValue), .destinationEvidenceIDs = {"m1"},
        .proposedRule = "Copy the level"};
}

WorkflowResult result(std::string field, std::string value, std::vector<std::string> evidence = {"m1"})
{
    return {.kind = "tag", .destinationTool = "Lists", .field = std::move(field), .value = std::move(value),
        .requirement = "Tag the contact", .evidenceIDs = std::move(evidence), .sourceInputs = std::nullopt};
}

WorkflowGroup group()
{
    return {
        .id = "g",
        .candidateIDs = {"c1"},
        .task = "Tag new sign-ups",
        .outcome = "Each contact has its level tag",
        .groupingReason = "Same contact",
        .distinctFromOtherGroups = "Only job",
        .evidenceIDs = {"m1", "f1"},
        .fieldRelationships = {mapping("Level", "Beginner", "beginner")},
        .requiredResults = std::vector<WorkflowResult>{result("Tags", "beginner")},
        .unresolvedResults = std::nullopt,
        .toolRoles = std::vector<ToolRole>{roleOf("Forms", "reference", {"f1"}), roleOf("Lists", "destination", {"m1"})},
    };
}

WorkflowReview answer(std::vector<WorkflowGroup> groups)
{
    return {.summary = "Found one job.", .groups = std::move(groups), .discardedCandidates = {}};
}

WorkflowReview validate(const WorkflowReview& review, std::set<std::string> fragments = {"c1"})
{
    return validated(review, {}, fragments, reviewEntries());
}

TEST(WorkflowReviewValidationTest, FixtureScreensHaveTheSurfacesTheCasesRelyOn)
{
    const std::vector<Activity> entries = reviewEntries();
    const auto surface = [](const Activity& a) { return EvidencePolicy::surface(a, EvidencePolicy::role(a)); };
    EXPECT_EQ(surface(entries[0]), "org.example.forms");
    EXPECT_EQ(surface(entries[2]), "gmail");
    EXPECT_EQ(surface(entries[3]), "sheets");
    EXPECT_EQ(EvidencePolicy::role(entries[4]), EvidencePolicy::excluded);
}

TEST(WorkflowReviewValidationTest, SupportedGroupIsKeptWithItsEvidenceGathered)
{
    WorkflowGroup supported = group();
    supported.unresolvedResults = std::vector<std::string>{"Zone"};
    supported.requiredResults->front().sourceInputs
        = std::vector<WorkflowResult::Input>{{.tool = "Forms", .field = "LEVEL", .evidenceIDs = {"f1"}}};
    supported.requiredResults->push_back(result("Plan", "Gold"));
    supported.toolRoles->push_back(roleOf("Nowhere", "reference", {"zz"}));

    const WorkflowReview review = validate(answer({supported}));

    EXPECT_EQ(review.summary, "Found one job.");
    ASSERT_EQ(review.groups.size(), 1u);
    const WorkflowGroup& kept = review.groups[0];
    EXPECT_EQ(kept.id, "workflow-1");
    EXPECT_EQ(kept.evidenceIDs, (std::vector<std::string>{"f1", "m1"}));
    EXPECT_EQ(kept.toolRoles->size(), 2u);
    EXPECT_EQ(kept.fieldRelationships, supported.fieldRelationships);
    EXPECT_EQ(kept.requiredResults, std::vector<WorkflowResult>(supported.requiredResults->begin(),
                                        supported.requiredResults->end()));
    EXPECT_EQ(kept.unresolvedResults, std::vector<std::string>{"Zone"});
}

TEST(WorkflowReviewValidationTest, BrokenGroupsRefuseTheWholeAnswer)
{
    const std::string long160(160, 'a');
    const std::string long161(161, 'a');
    struct Case {
        const char* name;
        std::function<void(std::vector<WorkflowGroup>&)> edit;
        std::optional<std::string> message;
    };
    const std::vector<Case> cases = {
        {"empty task", [](auto& g) { g[0].task = ""; }, incompleteGroup},
        {"empty distinction", [](auto& g) { g[0].distinctFromOtherGroups = ""; }, incompleteGroup},
        {"a task of spaces is not empty", [](auto& g) { g[0].task = "  "; }, std::nullopt},
        {"excluded evidence", [](auto& g) { g[0].evidenceIDs = {"f1", "x1"}; }, incompleteGroup},
        {"unknown evidence", [](auto& g) { g[0].evidenceIDs = {"zz"}; }, incompleteGroup},
        {"no evidence", [](auto& g) { g[0].evidenceIDs = {}; }, incompleteGroup},
        {"13 results", [](auto& g) { g[0].requiredResults->resize(13, result("Tags", "beginner")); }, overLimit},
        {"12 results", [](auto& g) { g[0].requiredResults->resize(12, result("Tags", "beginner")); }, std::nullopt},
        {"field of 160", [&](auto& g) { g[0].requiredResults->front().field = long160; }, std::nullopt},
        {"field of 161", [&](auto& g) { g[0].requiredResults->front().field = long161; }, overLimit},
        {"160 characters, not bytes",
            [&](auto& g) {
                std::string accented;
                for (int i = 0; i < 160; ++i)
                    accented += "e\xCC\x81";
                g[0].requiredResults->front().value = accented;
            },
            std::nullopt},
        {"value of 161", [&](auto& g) { g[0].requiredResults->front().value = long161; }, overLimit},
        {"requirement of 240",
            [](auto& g) { g[0].requiredResults->front().requirement = std::string(240, 'r'); }, std::nullopt},
        {"requirement of 241",
            [](auto& g) { g[0].requiredResults->front().requirement = std::string(241, 'r'); }, overLimit},
        {"13 evidence ids",
            [](auto& g) { g[0].requiredResults->front().evidenceIDs = std::vector<std::string>(13, "m1"); },
            overLimit},
        {"5 source inputs",
            [](auto& g) {
                g[0].requiredResults->front().sourceInputs
                    = std::vector<WorkflowResult::Input>(5, {.tool = "Forms", .field = "Level", .evidenceIDs = {"f1"}});
            },
            overLimit},
        {"input field of 161",
            [&](auto& g) {
                g[0].requiredResults->front().sourceInputs
                    = std::vector<WorkflowResult::Input>{{.tool = "Forms", .field = long161, .evidenceIDs = {"f1"}}};
            },
            overLimit},
        {"limits come before every other result check",
            [](auto& g) {
                g[0].requiredResults->resize(13, result("", ""));
                g[0].toolRoles = std::nullopt;
            },
            overLimit},
        {"the first failing group decides",
            [](auto& g) {
                g[0].requiredResults->resize(13, result("Tags", "beginner"));
                g.push_back(group());
                g[1].task = "";
            },
            overLimit},
        {"the first failing group decides, the other way",
            [](auto& g) {
                g[0].outcome = "";
                g.push_back(group());
                g[1].requiredResults->resize(13, result("Tags", "beginner"));
            },
            incompleteGroup},
    };
    for (const Case& c : cases) {
        std::vector<WorkflowGroup> groups = {group()};
        c.edit(groups);
        try {
            validate(answer(groups));
            EXPECT_FALSE(c.message) << c.name;
        } catch (const AnalysisError& error) {
            EXPECT_EQ(std::optional<std::string>(error.what()), c.message) << c.name;
        }
    }
}

TEST(WorkflowReviewValidationTest, MappingsStayOnlyWhereTheCitedScreensShowThem)
{
    struct Case {
        const char* name;
        std::function<void(WorkflowGroup&)> edit;
        bool kept;
    };
    const std::vector<Case> cases = {
        {"as shown", [](WorkflowGroup&) {}, true},
        {"value in another case", [](WorkflowGroup& g) { g.fieldRelationships[0].sourceValue = "beginner"; }, false},
        {"label in another case", [](WorkflowGroup& g) { g.fieldRelationships[0].sourceField = "LEVEL"; }, true},
        {"label not shown", [](WorkflowGroup& g) { g.fieldRelationships[0].sourceField = "Grade"; }, false},
        {"white space collapses on both sides",
            [](WorkflowGroup& g) { g.fieldRelationships[0].sourceValue = "Beginner\nName:  Jo Smith"; }, true},
        {"empty value", [](WorkflowGroup& g) { g.fieldRelationships[0].sourceValue = " "; }, false},
        {"destination value not shown",
            [](WorkflowGroup& g) { g.fieldRelationships[0].destinationValue = "advanced"; }, false},
        {"source cites a screen outside the source role",
            [](WorkflowGroup& g) { g.fieldRelationships[0].sourceEvidenceIDs = {"f1", "m1"}; }, false},
        {"no grounded roles", [](WorkflowGroup& g) { g.toolRoles = std::nullopt; }, false},
        {"source role only as destination",
            [](WorkflowGroup& g) { (*g.toolRoles)[0].role = "destination"; }, false},
        {"a role for both sides", [](WorkflowGroup& g) { (*g.toolRoles)[0] = roleOf("Forms", "both", {"f1"}); }, true},
        {"older group: screens alone decide",
            [](WorkflowGroup& g) {
                g.requiredResults = std::nullopt;
                g.toolRoles = std::nullopt;
            },
            true},
        {"older group: value in another case",
            [](WorkflowGroup& g) {
                g.requiredResults = std::nullopt;
                g.fieldRelationships[0].sourceValue = "BEGINNER";
            },
            false},
    };
    for (const Case& c : cases) {
        WorkflowGroup edited = group();
        c.edit(edited);
        const WorkflowReview review = validate(answer({edited}));
        EXPECT_EQ(review.groups[0].fieldRelationships.size(), c.kept ? 1u : 0u) << c.name;
        EXPECT_EQ(review.summary.find("field mappings") != std::string::npos, !c.kept) << c.name;
    }
}

TEST(WorkflowReviewValidationTest, ResultsStayOnlyWithASupportingDestination)
{
    struct Case {
        const char* name;
        std::function<void(WorkflowGroup&)> edit;
        bool kept;
    };
    const auto onGmail = [](std::string tool) {
        return [tool](WorkflowGroup& g) {
            g.evidenceIDs = {"g1"};
            g.toolRoles = std::vector<ToolRole>{roleOf(tool, "destination", {"g1"})};
            g.requiredResults = std::vector<WorkflowResult>{result("Level", "Beginner", {"g1"})};
            g.requiredResults->front().destinationTool = tool;
        };
    };
    const std::vector<Case> cases = {
        {"as shown", [](WorkflowGroup&) {}, true},
        {"value only in a control", [](WorkflowGroup& g) { g.requiredResults->front().value = "Gold"; }, true},
        {"no value needs no screen match", [](WorkflowGroup& g) { g.requiredResults->front().value = ""; }, true},
        {"value not shown", [](WorkflowGroup& g) { g.requiredResults->front().value = "Advanced"; }, false},
        {"unknown kind", [](WorkflowGroup& g) { g.requiredResults->front().kind = "Tag"; }, false},
        {"blank field", [](WorkflowGroup& g) { g.requiredResults->front().field = " \n"; }, false},
        {"blank requirement", [](WorkflowGroup& g) { g.requiredResults->front().requirement = " "; }, false},
        {"another destination tool", [](WorkflowGroup& g) { g.requiredResults->front().destinationTool = "Forms"; },
            false},
        {"no destination role", [](WorkflowGroup& g) { (*g.toolRoles)[1].role = "reference"; }, false},
        {"excluded evidence", [](WorkflowGroup& g) { g.requiredResults->front().evidenceIDs = {"m1", "x1"}; }, false},
        {"mail surface through a mail role", onGmail("Gmail"), true},
        {"mail surface through a spreadsheet role", onGmail("Sheets"), false},
    };
    for (const Case& c : cases) {
        WorkflowGroup edited = group();
        c.edit(edited);
        const WorkflowReview review = validate(answer({edited}));
        const WorkflowGroup& checked = review.groups[0];
        EXPECT_EQ(checked.requiredResults->size(), c.kept ? 1u : 0u) << c.name;
        EXPECT_EQ(checked.unresolvedResults->empty(), c.kept) << c.name;
    }
}

TEST(WorkflowReviewValidationTest, RemovalsAreCountedAndUnresolvedNamesSorted)
{
    WorkflowGroup first = group();
    first.fieldRelationships.push_back(mapping("Level", "Expert", "expert"));
    first.unresolvedResults = std::vector<std::string>{"Tags", "Zone"};
    first.requiredResults->front().sourceInputs = std::vector<WorkflowResult::Input>{
        {.tool = "Forms", .field = "Level", .evidenceIDs = {"f1"}},
        {.tool = "Forms", .field = "Colour", .evidenceIDs = {"f1"}},
        {.tool = "Lists", .field = "Level", .evidenceIDs = {"f1"}},
    };
    WorkflowGroup second = group();
    second.candidateIDs = {"c1", "c2"};
    second.toolRoles = std::vector<ToolRole>{roleOf("Forms", "reference", {"f1"})}; // no destination
    second.fieldRelationships = {};
    second.requiredResults = std::vector<WorkflowResult>{result("Tags", "x"), result("Country", "")};

    const WorkflowReview review = validate(answer({first, second}), {"c1", "c2"});

    EXPECT_EQ(review.summary,
        "Found one job. Removed 1 field mappings whose values or references were not supported by their cited "
        "screens; workflow evidence is checked separately. Removed 2 destination results without supported values, "
        "tools or screen references."
            + overlap);
    EXPECT_EQ(review.groups[0].requiredResults->front().sourceInputs,
        (std::vector<WorkflowResult::Input>{{.tool = "Forms", .field = "Level", .evidenceIDs = {"f1"}}}));
    EXPECT_EQ(review.groups[0].unresolvedResults, (std::vector<std::string>{"Tags", "Zone"}));
    EXPECT_EQ(review.groups[1].id, "workflow-2");
    EXPECT_EQ(review.groups[1].requiredResults, std::vector<WorkflowResult>{});
    EXPECT_EQ(review.groups[1].unresolvedResults, (std::vector<std::string>{"Country", "Tags"}));

    WorkflowGroup inputsGone = group();
    inputsGone.requiredResults->front().sourceInputs
        = std::vector<WorkflowResult::Input>{{.tool = "Forms", .field = "Colour", .evidenceIDs = {"f1"}}};
    EXPECT_EQ(validate(answer({inputsGone})).groups[0].requiredResults->front().sourceInputs,
        std::vector<WorkflowResult::Input>{});
}

TEST(WorkflowReviewValidationTest, EveryFragmentEndsInAGroupOrAmongTheDiscarded)
{
    WorkflowGroup grouped = group();
    grouped.candidateIDs = {"c2", "c1", "c2", "x"};
    WorkflowReview review = answer({grouped});
    review.discardedCandidates = {
        {.candidateID = "c3", .reason = "Browsing"},
        {.candidateID = "c1", .reason = "Also grouped"},
        {.candidateID = "x", .reason = "Not a fragment"},
        {.candidateID = "c3", .reason = "Said twice"},
    };
    const std::vector<WorkflowReview::DiscardedCandidate> expectedDiscards = {
        {.candidateID = "c3", .reason = "Browsing"},
        {.candidateID = "c3", .reason = "Said twice"},
        {.candidateID = "C5", .reason = unretained},
        {.candidateID = "c4", .reason = unretained},
    };

    const WorkflowReview checked = validate(review, {"c1", "c2", "c3", "c4", "C5"});
    EXPECT_EQ(checked.groups[0].candidateIDs, (std::vector<std::string>{"c1", "c2"}));
    EXPECT_EQ(checked.discardedCandidates, expectedDiscards);
    EXPECT_EQ(checked.summary, "Found one job.");

    // Without fragment ids the candidates' ids stand in for them.
    std::vector<Opportunity> candidates(2);
    candidates[0].id = "c2";
    candidates[1].id = "c9";
    const WorkflowReview fromCandidates = validated(review, candidates, std::nullopt, reviewEntries());
    EXPECT_EQ(fromCandidates.groups[0].candidateIDs, std::vector<std::string>{"c2"});
    EXPECT_EQ(fromCandidates.discardedCandidates,
        (std::vector<WorkflowReview::DiscardedCandidate>{{.candidateID = "c9", .reason = unretained}}));

    // No fragments at all: every group keeps no candidates, nothing is discarded.
    const WorkflowReview none = validate(review, {});
    EXPECT_TRUE(none.groups[0].candidateIDs.empty());
    EXPECT_TRUE(none.discardedCandidates.empty());
}

} // namespace
} // namespace skeinwell

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "SkeinwellCore/Foundation/Json.hpp"
#include "SkeinwellCore/Requirements/WorkflowRequirementsFingerprint.hpp"
#include "SkeinwellCore/Review/AnalysisResult.hpp"
#include "SkeinwellCore/TaskMemory/TaskMemory.hpp"
#include "SkeinwellCore/TaskMemory/WorkflowRequirementsBuilder.hpp"
#include "tests/Support/ObservationFixtures.hpp"
#include "tests/Support/SuggestionFixtures.hpp"

namespace skeinwell {
namespace {

constexpr std::string_view ownerNotes = "Every enquiry goes to the tracker.";
constexpr std::string_view ownerScope = "account-7";
constexpr Date applyTime{800'000'000};
constexpr double sevenDays = 604'800;

WorkflowManualTiming estimateOf(double seconds, std::vector<std::string> evidence = {"obs-1"})
{
    return {.version = 1, .seconds = seconds, .evidenceIDs = std::move(evidence)};
}

Opportunity enquirySuggestion(std::string title = "Log enquiries")
{
    Opportunity suggestion = fixtures::plainSuggestion("task-1", std::move(title), {"obs-1"});
    suggestion.feedback = "useful";
    return suggestion;
}

// Another version of the task: other tools, so other requirements.
Opportunity otherWork()
{
    Opportunity suggestion = enquirySuggestion("Tag enquiries");
    suggestion.tools = {"Gmail", "Mailchimp"};
    return suggestion;
}

// A ready Make guide sealed with the requirements of `suggestion` as the
// owner's notes and scope give them.
ResearchedSetup sealedGuide(
    const Opportunity& suggestion, std::string_view notes = ownerNotes, std::string_view scope = ownerScope)
{
    ResearchedSetup guide = fixtures::readyGuide();
    guide.requirements = buildWorkflowRequirements(suggestion, notes, scope);
    guide.requirementsHash = fingerprint(*guide.requirements);
    return guide;
}

ResearchedSetup withReviewerStep(ResearchedSetup guide)
{
    guide.recommendation.emplace();
    guide.recommendation->workflow = {{{"Gmail"}, "Read"}, {{"Reviewer"}, "Approve"}, {{"Mailchimp"}, "Tag"}};
    return guide;
}

ResearchedSetup simplification(ResearchedSetup guide)
{
    guide.platform = "Google Sheets";
    guide.runPlan.emplace();
    guide.runPlan->mode = "manual";
    return guide;
}

ResearchedSetup unready(ResearchedSetup guide)
{
    guide.question = "Which sheet?";
    return guide;
}

TaskMemory::Record draftRecord(Opportunity current = enquirySuggestion())
{
    return {.id = "task-1", .current = std::move(current), .lastSeen = applyTime - 60, .revision = 4};
}

// A record whose accepted version already carries a checked guide.
TaskMemory::Record publishedRecord()
{
    TaskMemory::Record record = draftRecord();
    record.current.researchedSetup = sealedGuide(record.current);
    record.publicationPending = false;
    return record;
}

std::string memoryJson(const TaskMemory& memory) { return JsonWriter().write(memory.toJson()); }

std::optional<Opportunity> applyGuide(TaskMemory& memory, const ResearchedSetup& guide, const Opportunity& suggestion)
{
    return memory.apply(guide, suggestion, applyTime, ownerNotes, ownerScope, nullptr);
}

TEST(TaskMemoryGuides, RefusedGuideChangesNothing)
{
    const Opportunity suggestion = enquirySuggestion();
    struct Case {
        const char* name;
        TaskMemory::Record record;
        ResearchedSetup guide;
        Opportunity preparedFor;
    };
    TaskMemory::Record stale = draftRecord();
    stale.lastSeen = applyTime - sevenDays - 1;
    TaskMemory::Record waitingForOther = draftRecord();
    waitingForOther.pending = otherWork();
    ResearchedSetup noSnapshot = sealedGuide(suggestion);
    noSnapshot.requirements.reset();
    ResearchedSetup noHash = sealedGuide(suggestion);
    noHash.requirementsHash.reset();
    ResearchedSetup wrongHash = sealedGuide(suggestion);
    wrongHash.requirementsHash = fingerprint(*sealedGuide(otherWork()).requirements);
    Opportunity unknown = suggestion;
    unknown.id = "task-2";
    const std::vector<Case> cases = {
        {"unknown task", draftRecord(), sealedGuide(unknown), unknown},
        {"draft seen more than seven days ago", stale, sealedGuide(suggestion), suggestion},
        {"prepared for the accepted version while another waits", waitingForOther, sealedGuide(suggestion), suggestion},
        {"prepared for another version", draftRecord(), sealedGuide(otherWork()), otherWork()},
        {"no stored snapshot", draftRecord(), noSnapshot, suggestion},
        {"no hash", draftRecord(), noHash, suggestion},
        {"hash of another snapshot", draftRecord(), wrongHash, suggestion},
        {"snapshot of another scope", draftRecord(), sealedGuide(suggestion, ownerNotes, "account-8"), suggestion},
        {"snapshot of other work", draftRecord(), sealedGuide(otherWork()), suggestion},
        {"snapshot without the owner's notes", draftRecord(), sealedGuide(suggestion, "", ""), suggestion},
    };
    for (const Case& c : cases) {
        TaskMemory memory;
        memory.records = {c.record};
        const std::string before = memoryJson(memory);
        EXPECT_EQ(applyGuide(memory, c.guide, c.preparedFor), std::nullopt) << c.name;
        EXPECT_EQ(memoryJson(memory), before) << c.name;
    }
}

TEST(TaskMemoryGuides, OldTaskTakesAGuideWhenSeenAtTheLimitOrSaved)
{
    TaskMemory::Record atLimit = draftRecord();
    atLimit.lastSeen = applyTime - sevenDays;
    TaskMemory::Record savedLongAgo = draftRecord();
    savedLongAgo.lastSeen = applyTime - 10 * sevenDays;
    Opportunity recipe = enquirySuggestion();
    recipe.confirmedSetupRecipe = std::string(TaskMemory::builtInRecipe);
    savedLongAgo.history = std::vector<TaskMemory::ArchivedRevision>{{.id = "task-1", .current = recipe}};
    for (const TaskMemory::Record& record : {atLimit, savedLongAgo}) {
        TaskMemory memory;
        memory.records = {record};
        const std::optional<Opportunity> accepted = applyGuide(memory, sealedGuide(record.current), record.current);
        ASSERT_TRUE(accepted);
        EXPECT_TRUE(accepted->researchedSetup);
        EXPECT_EQ(memory.records[0].lastSeen, applyTime);
    }
}

TEST(TaskMemoryGuides, GuideWaitsBesideAPublishedCheckedGuideItMayNotReplace)
{
    Opportunity recipeOnly = enquirySuggestion();
    recipeOnly.confirmedSetupRecipe = std::string(TaskMemory::builtInRecipe);
    TaskMemory::Record withPending = publishedRecord();
    Opportunity waiting = enquirySuggestion("Log every enquiry");
    waiting.feedback = "unreviewed";
    withPending.pending = waiting;
    struct Case {
        const char* name;
        TaskMemory::Record record;
        ResearchedSetup guide;
        Opportunity preparedFor;
        bool held;
    };
    const Opportunity suggestion = enquirySuggestion("Log the enquiries");
    const std::vector<Case> cases = {
        {"new guide not ready", publishedRecord(), unready(sealedGuide(suggestion)), suggestion, true},
        {"new guide adds a reviewer", publishedRecord(), withReviewerStep(sealedGuide(suggestion)), suggestion, true},
        {"held on the version already waiting", withPending, unready(sealedGuide(waiting)), waiting, true},
        {"recipe-only task and an unready guide", draftRecord(recipeOnly), unready(sealedGuide(suggestion)), suggestion,
            true},
        {"recipe-only task takes a ready guide", draftRecord(recipeOnly), withReviewerStep(sealedGuide(suggestion)),
            suggestion, false},
        {"replaceable guide", publishedRecord(), sealedGuide(suggestion), suggestion, false},
    };
    for (const Case& c : cases) {
        TaskMemory memory;
        memory.records = {c.record};
        const TaskMemory::Record before = c.record;
        const std::optional<Opportunity> returned = applyGuide(memory, c.guide, c.preparedFor);
        ASSERT_TRUE(returned) << c.name;
        const TaskMemory::Record& after = memory.records[0];
        if (!c.held) {
            EXPECT_EQ(after.revision, before.revision + 1) << c.name;
            continue;
        }
        EXPECT_EQ(JsonWriter().write(returned->toJson()), JsonWriter().write(before.current.toJson())) << c.name;
        ASSERT_TRUE(after.pending) << c.name;
        EXPECT_EQ(after.pending->title, before.pending ? before.pending->title : c.preparedFor.title) << c.name;
        EXPECT_EQ(after.pending->researchedSetup->question, c.guide.question) << c.name;
        // Nothing but the waiting version changed.
        TaskMemory::Record rest = after;
        rest.pending = before.pending;
        EXPECT_EQ(JsonWriter().write(rest.toJson()), JsonWriter().write(before.toJson())) << c.name;
    }
}

TEST(TaskMemoryGuides, ReplacementKeepsTheHighestEstimateOfTheSameWork)
{
    struct Case {
        const char* name;
        std::optional<double> accepted; // on the accepted version
        std::optional<double> waiting; // on the held-back version, when there is one
        std::optional<double> prepared; // on the version the guide was prepared for
        bool acceptedIsOtherWork;
        std::optional<double> expected;
    };
    const std::vector<Case> cases = {
        {"from the waiting version", std::nullopt, 300, std::nullopt, false, 300},
        {"waiting version's beats a smaller one", std::nullopt, 300, 100, false, 300},
        {"own higher one kept", std::nullopt, 300, 500, false, 500},
        {"from the accepted version", 600, std::nullopt, std::nullopt, false, 600},
        {"the accepted version's is higher still", 600, 300, std::nullopt, false, 600},
        {"not from the accepted version of other work", 600, 300, std::nullopt, true, 300},
        {"unusable estimates are not taken", 3, 700'000, std::nullopt, false, std::nullopt},
    };
    const auto timed = [](Opportunity suggestion, std::optional<double> seconds) {
        if (seconds)
            suggestion.manualTiming = estimateOf(*seconds);
        return suggestion;
    };
    for (const Case& c : cases) {
        TaskMemory::Record record
            = draftRecord(timed(c.acceptedIsOtherWork ? otherWork() : enquirySuggestion(), c.accepted));
        Opportunity prepared = timed(enquirySuggestion("Log every enquiry"), c.prepared);
        if (c.waiting || c.acceptedIsOtherWork)
            record.pending = timed(enquirySuggestion("Log every enquiry"), c.waiting);
        TaskMemory memory;
        memory.records = {record};
        const std::optional<Opportunity> accepted = applyGuide(memory, sealedGuide(prepared), prepared);
        ASSERT_TRUE(accepted) << c.name;
        const std::optional<double> seconds
            = accepted->manualTiming ? std::optional(accepted->manualTiming->seconds) : std::nullopt;
        EXPECT_EQ(seconds, c.expected) << c.name;
    }
}

TEST(TaskMemoryGuides, ReplacementArchivesAGuidedVersionAndSetsTheFlag)
{
    TaskMemory::Record guided = publishedRecord();
    guided.history
        = std::vector<TaskMemory::ArchivedRevision>{{.id = "task-0", .current = enquirySuggestion(), .revision = 2}};
    TaskMemory::Record held = draftRecord();
    held.publicationPending = true;
    TaskMemory::Record waiting = draftRecord();
    waiting.pending = enquirySuggestion("Log every enquiry");
    struct Case {
        const char* name;
        TaskMemory::Record record;
        std::function<ResearchedSetup(ResearchedSetup)> guide;
        std::optional<bool> flag;
        std::vector<std::string> historyIDs;
    };
    const auto same = [](ResearchedSetup guide) { return guide; };
    const std::vector<Case> cases = {
        {"checked guide replaces a guided version", guided, same, false, {"task-1", "task-0"}},
        {"checked guide on a draft", held, same, false, {}},
        {"simplification", draftRecord(), simplification, true, {}},
        {"unready guide leaves the flag absent", draftRecord(), unready, std::nullopt, {}},
        {"unready guide leaves the flag set", held, unready, true, {}},
        {"the waiting version is published", waiting, same, false, {}},
    };
    for (const Case& c : cases) {
        TaskMemory memory;
        memory.records = {c.record};
        const Opportunity prepared = c.record.pending ? *c.record.pending : enquirySuggestion("Log the enquiries");
        Opportunity sent = prepared;
        sent.feedback = "unreviewed";
        const ResearchedSetup guide = c.guide(sealedGuide(prepared));
        const std::optional<Opportunity> accepted = applyGuide(memory, guide, sent);
        ASSERT_TRUE(accepted) << c.name;
        const TaskMemory::Record& after = memory.records[0];
        EXPECT_EQ(JsonWriter().write(after.current.toJson()), JsonWriter().write(accepted->toJson())) << c.name;
        EXPECT_EQ(accepted->title, prepared.title) << c.name;
        EXPECT_EQ(accepted->feedback, "useful") << c.name;
        EXPECT_EQ(accepted->researchedSetup->question, guide.question) << c.name;
        EXPECT_EQ(after.publicationPending, c.flag) << c.name;
        EXPECT_FALSE(after.pending.has_value()) << c.name;
        EXPECT_EQ(after.revision, 5) << c.name;
        EXPECT_EQ(after.lastSeen, applyTime) << c.name;
        std::vector<std::string> historyIDs;
        for (const TaskMemory::ArchivedRevision& revision : after.archived())
            historyIDs.push_back(revision.id);
        EXPECT_EQ(historyIDs, c.historyIDs) << c.name;
        if (!c.historyIDs.empty()) {
            const TaskMemory::ArchivedRevision& archived = after.archived().front();
            EXPECT_EQ(archived.revision, 4) << c.name;
            EXPECT_EQ(archived.lastSeen, c.record.lastSeen) << c.name;
            EXPECT_EQ(archived.publicationPending, c.record.publicationPending) << c.name;
            EXPECT_EQ(
                archived.current.researchedSetup->requirementsHash, c.record.current.researchedSetup->requirementsHash)
                << c.name;
        }
    }
}

TEST(TaskMemoryGuides, HoldForChangedRequirementsPublishesTheNextVersionWithoutAGuide)
{
    TaskMemory::Record withPending = publishedRecord();
    Opportunity waiting = enquirySuggestion("Log every enquiry");
    waiting.id = "suggestion-9";
    waiting.feedback = "unreviewed";
    waiting.researchedSetup = sealedGuide(waiting);
    withPending.pending = waiting;
    struct Case {
        const char* name;
        TaskMemory::Record record;
        std::string title; // of the new accepted version; empty when nothing happens
    };
    const std::vector<Case> cases = {
        {"held-back version moves up", withPending, "Log every enquiry"},
        {"accepted version stays without its guide", publishedRecord(), "Log enquiries"},
        {"no guide, nothing to hold", draftRecord(), ""},
    };
    for (const Case& c : cases) {
        TaskMemory memory;
        memory.records = {c.record};
        const std::string before = memoryJson(memory);
        memory.holdForChangedRequirements("task-2");
        EXPECT_EQ(memoryJson(memory), before) << c.name;
        memory.holdForChangedRequirements("task-1");
        const TaskMemory::Record& after = memory.records[0];
        if (c.title.empty()) {
            EXPECT_EQ(memoryJson(memory), before) << c.name;
            continue;
        }
        EXPECT_EQ(after.current.title, c.title) << c.name;
        EXPECT_EQ(after.current.id, "task-1") << c.name;
        EXPECT_EQ(after.current.feedback, "useful") << c.name;
        EXPECT_FALSE(after.current.researchedSetup.has_value()) << c.name;
        EXPECT_FALSE(after.pending.has_value()) << c.name;
        EXPECT_EQ(after.publicationPending, true) << c.name;
        EXPECT_EQ(after.revision, 5) << c.name;
        EXPECT_EQ(after.lastSeen, c.record.lastSeen) << c.name;
        ASSERT_EQ(after.archived().size(), 1u) << c.name;
        EXPECT_EQ(
            JsonWriter().write(after.archived()[0].toJson()), JsonWriter().write(c.record.archivedCopy().toJson()))
            << c.name;
        EXPECT_TRUE(TaskMemory::isSaved(after)) << c.name;
    }
}

TEST(TaskMemoryGuides, LegacyRecordsGetAFlagAndReadyGuidesTheirRequirements)
{
    Opportunity recipe = enquirySuggestion();
    recipe.confirmedSetupRecipe = std::string(TaskMemory::builtInRecipe);
    Opportunity askingRecipe = recipe;
    askingRecipe.needsClarification = true;
    const auto guided = [](ResearchedSetup guide) {
        Opportunity suggestion = enquirySuggestion();
        suggestion.researchedSetup = std::move(guide);
        return suggestion;
    };
    ResearchedSetup hashOnly = fixtures::readyGuide();
    hashOnly.requirementsHash = "legacy";
    ResearchedSetup blocked = fixtures::readyGuide();
    blocked.blocker = "No API access";
    struct Case {
        const char* name;
        Opportunity current;
        std::optional<bool> flag; // before
        std::optional<bool> expectedFlag;
        std::optional<std::string> expectedHash;
    };
    const std::string boundHash = fingerprint(buildWorkflowRequirements(enquirySuggestion(), ownerNotes, ownerScope));
    const std::vector<Case> cases = {
        {"nothing attached", enquirySuggestion(), std::nullopt, true, std::nullopt},
        {"flag already there", enquirySuggestion(), false, false, std::nullopt},
        {"built-in recipe", recipe, std::nullopt, std::nullopt, std::nullopt},
        {"built-in recipe with a question", askingRecipe, std::nullopt, true, std::nullopt},
        {"ready guide is bound", guided(fixtures::readyGuide()), std::nullopt, std::nullopt, boundHash},
        {"ready guide with a hash is left", guided(hashOnly), std::nullopt, std::nullopt, "legacy"},
        {"blocked guide is left", guided(blocked), std::nullopt, true, std::nullopt},
    };
    for (const Case& c : cases) {
        TaskMemory memory;
        memory.records = {draftRecord(c.current)};
        memory.records[0].publicationPending = c.flag;
        memory.bindLegacyGuides(ownerNotes, ownerScope);
        const TaskMemory::Record& after = memory.records[0];
        EXPECT_EQ(after.publicationPending, c.expectedFlag) << c.name;
        const std::optional<ResearchedSetup>& guide = after.current.researchedSetup;
        EXPECT_EQ(guide ? guide->requirementsHash : std::nullopt, c.expectedHash) << c.name;
        if (c.expectedHash == boundHash) {
            EXPECT_EQ(fingerprint(*guide->requirements), boundHash) << c.name;
        } else if (guide) {
            EXPECT_FALSE(guide->requirements.has_value()) << c.name;
        }
    }
}

TEST(TaskMemoryGuides, PublishedResultKeepsRememberedUnheldCheckedSuggestions)
{
    const auto suggestion = [](std::string id, bool checked) {
        Opportunity made = fixtures::plainSuggestion(std::move(id), "Log enquiries");
        if (checked)
            made.confirmedSetupRecipe = std::string(TaskMemory::builtInRecipe);
        return made;
    };
    const auto record = [&](std::string id, std::optional<bool> flag) {
        TaskMemory::Record made{.id = id, .current = suggestion(id, true), .publicationPending = flag};
        return made;
    };
    TaskMemory memory;
    memory.records = {record("shown", std::nullopt), record("held", true), record("cleared", false),
        record("unchecked", false), record("shown", true)};
    AnalysisResult result{.summary = "Four jobs.",
        .opportunities = {suggestion("held", true), suggestion("shown", true), suggestion("unknown", true),
            suggestion("unchecked", false), suggestion("cleared", true)},
        .diagnostics = std::vector<AnalysisDiagnostic>(1)};
    result.diagnostics->front().stage = "review";
    const AnalysisResult published = memory.publishedResult(result);
    EXPECT_EQ(published.summary, "Four jobs.");
    ASSERT_EQ(published.diagnostics.value().size(), 1u);
    EXPECT_EQ(published.diagnostics->front().stage, "review");
    std::vector<std::string> ids;
    for (const Opportunity& shown : published.opportunities)
        ids.push_back(shown.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"shown", "cleared"}));
}

TEST(TaskMemoryGuides, ContextNamesAtMostTwelveTasksSharingATool)
{
    TaskMemory memory;
    for (int k = 1; k <= 22; ++k) {
        Opportunity current = fixtures::plainSuggestion("task-" + std::to_string(k), "Log enquiries");
        current.tools = {k % 11 == 0 ? "Mailchimp" : (k % 2 == 0 ? "GMAIL" : "Google Sheets")};
        current.workflow = WorkflowGroup{};
        current.workflow->task = "Task " + std::to_string(k);
        current.workflow->outcome = "Outcome " + std::to_string(k);
        memory.records.push_back({.id = "task-" + std::to_string(k), .current = current});
    }
    const std::string text = memory.context(std::set<std::string>{"gmail", "google sheets"});
    std::vector<std::string> lines;
    for (std::size_t start = 0; start <= text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines.front(), "Previously recognised task task-1: Task 1. Outcome: Outcome 1. Feedback: unreviewed.");
    EXPECT_EQ(lines[9], "Previously recognised task task-10: Task 10. Outcome: Outcome 10. Feedback: unreviewed.");
    // task-11 names only Mailchimp.
    EXPECT_EQ(lines.back(), "Previously recognised task task-13: Task 13. Outcome: Outcome 13. Feedback: unreviewed.");
    EXPECT_EQ(memory.context(std::set<std::string>{"Tally"}), "");

    TaskMemory ungrouped;
    ungrouped.records.push_back({.id = "task-1", .current = fixtures::plainSuggestion("task-1", "Log enquiries")});
    EXPECT_EQ(ungrouped.context(std::set<std::string>{"Gmail"}),
        "Previously recognised task task-1: Copying each enquiry into the tracker by hand. Outcome: . Feedback: "
        "unreviewed.");
}

TEST(TaskMemoryGuides, ContextFromObservationsFindsToolNamesInAppTitleAndTextStart)
{
    TaskMemory memory;
    const auto remember = [&memory](std::string id, std::string tool) {
        Opportunity current = fixtures::plainSuggestion(id, "Log enquiries");
        current.tools = {std::move(tool)};
        memory.records.push_back({.id = std::move(id), .current = current});
    };
    remember("task-app", "Mailchimp");
    remember("task-title", "Google Sheets");
    remember("task-text", "Tally");
    remember("task-late", "Stripe");
    remember("task-none", "Airtable");
    Activity app;
    app.app = "MAILCHIMP";
    Activity title;
    title.title = "Q3 leads - google sheets";
    Activity text;
    // Grapheme clusters of several code points count once each.
    for (int k = 0; k < 490; ++k)
        text.text += "e\xCC\x81";
    text.text += " tally ";
    text.text += std::string(10, 'x') + "Stripe";
    const std::vector<Activity> entries = {app, title, text};
    const std::string context = memory.context(ActivityView(entries));
    EXPECT_NE(context.find("task task-app:"), std::string::npos);
    EXPECT_NE(context.find("task task-title:"), std::string::npos);
    EXPECT_NE(context.find("task task-text:"), std::string::npos);
    EXPECT_EQ(context.find("task task-late:"), std::string::npos);
    EXPECT_EQ(context.find("task task-none:"), std::string::npos);
    EXPECT_EQ(memory.context(ActivityView()), "");
}

TEST(TaskMemoryGuides, TimingRefreshScrubsTakesTheResultsEstimateAndRecomputes)
{
    // "a" alone is 200 s of work; with "b", 320 s.
    const std::vector<Activity> screens
        = {fixtures::timedScreen("a", 0, 200, 20), fixtures::timedScreen("b", 200, 320, 20)};
    const std::vector<const Activity*> entries = {&screens[0], &screens[1]};
    struct Case {
        const char* name;
        std::unordered_set<std::string> excluding;
        bool recompute;
        std::optional<WorkflowManualTiming> reviewed; // on the result's suggestion
        std::optional<WorkflowManualTiming> expected;
        bool reviewedOtherWork = false;
        bool reviewedTwice = false;
    };
    const std::vector<Case> cases = {
        {"recomputed from every observation", {}, true, std::nullopt, estimateOf(320, {"a", "b"})},
        {"excluded observation left out", {"b"}, true, std::nullopt, estimateOf(200, {"a"})},
        {"nothing asked", {}, false, std::nullopt, std::nullopt},
        {"higher estimate of the result taken", {}, false, estimateOf(900, {"a"}), estimateOf(900, {"a"})},
        {"and kept over a recomputed one", {}, true, estimateOf(900, {"a"}), estimateOf(900, {"a"})},
        {"result's estimate citing an excluded one", {"b"}, false, estimateOf(900, {"a", "b"}), std::nullopt},
        {"result's estimate of other work", {}, false, estimateOf(900, {"a"}), std::nullopt, true},
        {"first result suggestion of the id decides", {}, false, estimateOf(900, {"a"}), std::nullopt, false, true},
    };
    for (const Case& c : cases) {
        Opportunity version = fixtures::plainSuggestion("task-1", "Log enquiries", {"a", "b"});
        TaskMemory memory;
        memory.records.push_back({.id = "task-1", .current = version, .pending = version});
        Opportunity reviewed = c.reviewedOtherWork ? otherWork() : version;
        reviewed.manualTiming = c.reviewed;
        AnalysisResult result{.summary = "", .opportunities = {reviewed}};
        if (c.reviewedTwice)
            result.opportunities.insert(result.opportunities.begin(), version);
        memory.refreshWorkflowTiming(&result, entries, c.excluding, c.recompute);
        const TaskMemory::Record& after = memory.records[0];
        EXPECT_EQ(after.current.manualTiming, c.expected) << c.name;
        EXPECT_EQ(after.pending->manualTiming, c.expected) << c.name;
        const std::vector<std::string> evidence
            = c.excluding.empty() ? std::vector<std::string>{"a", "b"} : std::vector<std::string>{"a"};
        EXPECT_EQ(after.current.evidenceIDs, evidence) << c.name;
        EXPECT_EQ(after.pending->evidenceIDs, evidence) << c.name;
    }

    TaskMemory withoutResult;
    withoutResult.records.push_back({.id = "task-1", .current = fixtures::plainSuggestion("task-1", "T", {"a"})});
    withoutResult.refreshWorkflowTiming(nullptr, entries, {}, true);
    EXPECT_EQ(withoutResult.records[0].current.manualTiming, estimateOf(200, {"a"}));
}

} // namespace
} // namespace skeinwell

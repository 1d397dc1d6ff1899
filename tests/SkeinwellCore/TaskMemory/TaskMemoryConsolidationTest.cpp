#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "SkeinwellCore/TaskMemory/TaskMemory.hpp"
#include "tests/Support/SuggestionFixtures.hpp"

namespace skeinwell {
namespace {

constexpr Date mergeTime{800'000'000};
const ObservationIDViews mergeRetaining = {"obs-1", "obs-2", "obs-3", "obs-4", "obs-5"};

TaskMemory::Record invoiceTask(std::string id, Date lastSeen, std::int64_t revision = 1)
{
    Opportunity current = fixtures::invoiceCopying();
    current.id = id;
    current.title = id;
    current.feedback = "unreviewed";
    return {.id = std::move(id), .current = std::move(current), .lastSeen = lastSeen, .revision = revision};
}

void withRecipe(TaskMemory::Record& record)
{
    record.current.confirmedSetupRecipe = std::string(TaskMemory::builtInRecipe);
}

// A ready guide that can be published, optionally passing a step to a person.
ResearchedSetup publishableGuide(bool reviewerStep)
{
    ResearchedSetup guide = fixtures::readyGuide();
    guide.recommendation.emplace();
    guide.recommendation->workflow = {{{"Stripe"}, "Read"}, {{"HubSpot"}, "Update"}};
    if (reviewerStep)
        guide.recommendation->workflow.insert(guide.recommendation->workflow.begin() + 1, {{"Reviewer"}, "Approve"});
    return guide;
}

// A version that adds a visible field: new information about the same task.
Opportunity withNewField(Opportunity version, std::string field = "Invoice number")
{
    (*version.workflow->toolRoles)[0].visibleFields.push_back(std::move(field));
    return version;
}

std::vector<std::string> idsOfRecords(const TaskMemory& memory)
{
    std::vector<std::string> ids;
    for (const TaskMemory::Record& record : memory.records)
        ids.push_back(record.id);
    return ids;
}

TEST(TaskMemoryConsolidation, SurvivorIsThePreferredRecord)
{
    using Change = std::function<void(TaskMemory::Record & first, TaskMemory::Record & second)>;
    struct Case {
        const char* name;
        Change change;
        std::string survivor; // its title
    };
    const std::vector<Case> cases = {
        {"a checked guide whatever the age", [](auto&, auto& second) { withRecipe(second); }, "second"},
        {"the guide that may replace the other",
            [](auto& first, auto& second) {
                first.current.researchedSetup = publishableGuide(true);
                second.current.researchedSetup = publishableGuide(false);
            },
            "second"},
        {"not held back from publication", [](auto& first, auto&) { first.publicationPending = true; }, "second"},
        {"seen first",
            [](auto& first, auto& second) {
                first.lastSeen = mergeTime - 10;
                second.lastSeen = mergeTime - 20;
            },
            "second"},
        {"the smaller id",
            [](auto& first, auto& second) {
                first.id = "third";
                second.lastSeen = first.lastSeen;
            },
            "second"},
        {"memory order when nothing differs",
            [](auto& first, auto& second) {
                second.id = "first";
                second.lastSeen = first.lastSeen;
            },
            "first"},
    };
    for (const Case& c : cases) {
        TaskMemory::Record first = invoiceTask("first", mergeTime - 100);
        TaskMemory::Record second = invoiceTask("second", mergeTime - 50);
        c.change(first, second);
        TaskMemory memory;
        memory.records = {first, second};
        memory.consolidate(mergeRetaining, mergeTime);
        ASSERT_EQ(memory.records.size(), 1u) << c.name;
        EXPECT_EQ(memory.records[0].current.title, c.survivor) << c.name;
        EXPECT_EQ(memory.records[0].lastSeen, std::max(first.lastSeen, second.lastSeen)) << c.name;
    }
}

TEST(TaskMemoryConsolidation, PreferenceCycleStillGivesOneOrder)
{
    // Each record is preferred to the next and the last to the first: the
    // first two by when they were seen (neither guide can replace the other),
    // the last to the first because only its guide can be published.
    const auto guideOf = [](std::optional<std::string> mode, bool publishable) {
        ResearchedSetup guide = fixtures::readyGuide();
        if (mode) {
            guide.runPlan.emplace();
            guide.runPlan->mode = *mode;
        }
        if (!publishable) {
            guide.requirements.emplace();
            guide.requirements->snapshotVersion = 3;
            guide.requirementsHash = "stale";
        }
        return guide;
    };
    TaskMemory memory;
    memory.records
        = {invoiceTask("a", mergeTime - 30), invoiceTask("b", mergeTime - 20), invoiceTask("c", mergeTime - 10)};
    memory.records[0].current.researchedSetup = guideOf(std::nullopt, false);
    memory.records[1].current.researchedSetup = guideOf("scheduled", false);
    memory.records[2].current.researchedSetup = guideOf("manual", true);
    for (TaskMemory::Record& record : memory.records)
        withRecipe(record);

    const std::map<std::string, std::string> aliases = memory.consolidate(mergeRetaining, mergeTime);
    EXPECT_EQ(idsOfRecords(memory), std::vector<std::string>{"c"});
    EXPECT_EQ(aliases, (std::map<std::string, std::string>{{"a", "c"}, {"b", "c"}}));
}

TEST(TaskMemoryConsolidation, MergeCollectsHistoryEvidenceTimeAndFeedback)
{
    TaskMemory::Record survivor = invoiceTask("task-s", mergeTime - 300, 2);
    survivor.current.feedback = "dismissed";
    survivor.current.evidenceIDs = {"obs-2", "gone"};
    survivor.history = std::vector<TaskMemory::ArchivedRevision>{
        {.id = "task-old", .current = survivor.current, .lastSeen = mergeTime - 900}};
    TaskMemory::Record useful = invoiceTask("task-m1", mergeTime - 100, 5);
    useful.current.feedback = "useful";
    useful.current.evidenceIDs = {"obs-4"};
    useful.pending = withNewField(useful.current);
    useful.pending->researchedSetup = fixtures::readyGuide();
    useful.pending->feedback = "unreviewed";
    useful.pending->evidenceIDs = {"obs-5", "obs-1"};
    useful.history = std::vector<TaskMemory::ArchivedRevision>{
        {.id = "task-older", .current = useful.current, .lastSeen = mergeTime - 800}};
    TaskMemory::Record latest = invoiceTask("task-m2", mergeTime - 50, 3);
    latest.current = withNewField(latest.current, "Due date");
    latest.current.feedback = "unreviewed";
    TaskMemory::Record blank = invoiceTask("task-m3", mergeTime - 10, 1);
    blank.current.feedback = "";
    // A repeated archived revision is kept once.
    blank.history = std::vector<TaskMemory::ArchivedRevision>{survivor.history->front()};

    TaskMemory memory;
    memory.records = {latest, survivor, blank, useful};
    const std::map<std::string, std::string> aliases = memory.consolidate(mergeRetaining, mergeTime);

    ASSERT_EQ(memory.records.size(), 1u);
    const TaskMemory::Record& merged = memory.records[0];
    EXPECT_EQ(merged.id, "task-s");
    EXPECT_EQ(merged.lastSeen, mergeTime - 10);
    EXPECT_EQ(merged.revision, 6);
    EXPECT_EQ(merged.current.feedback, "useful");
    EXPECT_EQ(merged.current.evidenceIDs, (std::vector<std::string>{"obs-1", "obs-2", "obs-4", "obs-5"}));
    std::vector<std::string> history;
    for (const TaskMemory::ArchivedRevision& revision : merged.archived())
        history.push_back(revision.id);
    // Group order follows the preference: seen first, first.
    EXPECT_EQ(history, (std::vector<std::string>{"task-old", "task-m1", "task-older", "task-m2", "task-m3"}));
    ASSERT_TRUE(merged.pending.has_value());
    EXPECT_EQ(merged.pending->id, "task-s");
    EXPECT_FALSE(merged.pending->researchedSetup.has_value());
    EXPECT_EQ(merged.pending->feedback, "useful");
    EXPECT_EQ(merged.pending->evidenceIDs, (std::vector<std::string>{"obs-5", "obs-1"}));
    EXPECT_EQ(aliases,
        (std::map<std::string, std::string>{{"task-m1", "task-s"}, {"task-m2", "task-s"}, {"task-m3", "task-s"},
            {"task-old", "task-s"}, {"task-older", "task-s"}}));
}

TEST(TaskMemoryConsolidation, ClashingRulesKeepARecordOutOfAGroup)
{
    TaskMemory::Record first = invoiceTask("task-1", mergeTime - 300);
    TaskMemory::Record member = invoiceTask("task-2", mergeTime - 200);
    member.current.workflow->fieldRelationships.push_back(
        fixtures::fieldRelationship("Customer", "Ada", "Contact", "Ada"));
    TaskMemory::Record clashing = invoiceTask("task-3", mergeTime - 100);
    clashing.current.workflow->fieldRelationships.push_back(
        fixtures::fieldRelationship("Customer", "Ada", "Deal name", "Ada"));
    ASSERT_TRUE(TaskMemory::sameTask(first.current, clashing.current, &mergeRetaining));

    TaskMemory memory;
    memory.records = {clashing, member, first};
    memory.consolidate(mergeRetaining, mergeTime);
    EXPECT_EQ(idsOfRecords(memory), (std::vector<std::string>{"task-1", "task-3"}));

    TaskMemory single;
    single.records = {first};
    single.records[0].history
        = std::vector<TaskMemory::ArchivedRevision>{{.id = "task-0", .current = first.current, .lastSeen = mergeTime}};
    EXPECT_EQ(
        single.consolidate(mergeRetaining, mergeTime), (std::map<std::string, std::string>{{"task-0", "task-1"}}));
    EXPECT_EQ(single.records[0].revision, 1);
}

} // namespace
} // namespace skeinwell

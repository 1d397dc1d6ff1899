#include <gtest/gtest.h>

#include <string>
#include <unordered_set>
#include <vector>

#include "SkeinwellCore/Foundation/Json.hpp"
#include "SkeinwellCore/TaskMemory/ObservationReferences.hpp"
#include "SkeinwellCore/TaskMemory/TaskMemory.hpp"
#include "tests/Support/SuggestionFixtures.hpp"

namespace skeinwell {
namespace {

using IDs = std::vector<std::string>;

std::string suggestionText(const Opportunity& suggestion) { return JsonWriter().write(suggestion.toJson()); }

ToolRole roleWithChanges(std::string id, IDs evidence, IDs changes, bool changeObserved)
{
    return ToolRole{
        .id = std::move(id),
        .tool = "Google Sheets",
        .role = "destination",
        .observation = "A row is added",
        .visibleFields = {"Name"},
        .evidenceIDs = std::move(evidence),
        .changeObserved = changeObserved,
        .changeEvidenceIDs = std::move(changes),
    };
}

// A suggestion citing obs-1 … obs-5 in every place that can cite one.
Opportunity citingSuggestion(std::string id = "S-1")
{
    Opportunity suggestion = fixtures::plainSuggestion(std::move(id), "Log enquiries", {"obs-1", "obs-2", "obs-3"});
    suggestion.hypothesis = WorkflowHypothesis{
        .pattern = "Each enquiry is copied",
        .confidence = "likely",
        .observedSteps
        = {{"Gmail", "Reads the enquiry", {"obs-2"}}, {"Google Sheets", "Adds a row", {"obs-3", "obs-1"}}},
        .assumptions = {},
        .feasibilityChecks = {},
        .benefit = "Less typing",
    };
    WorkflowResult result{
        .kind = "field",
        .destinationTool = "Google Sheets",
        .field = "Name",
        .value = "Ada",
        .requirement = "The sender's name",
        .evidenceIDs = {"obs-3", "obs-2"},
        .sourceInputs = std::vector<WorkflowResult::Input>{{"Gmail", "From", {"obs-2", "obs-4"}}},
    };
    suggestion.workflow = WorkflowGroup{
        .id = "workflow-1",
        .candidateIDs = {"frag-obs-2"},
        .task = "Log enquiries",
        .outcome = "A tracker row per enquiry",
        .groupingReason = "Same sender",
        .distinctFromOtherGroups = "Only group",
        .evidenceIDs = {"obs-1", "obs-2", "obs-3"},
        .fieldRelationships = {{"From", "Ada", {"obs-2"}, "Name", "Ada", {"obs-3", "obs-5"}, "Copy the name"}},
        .requiredResults
        = std::vector{result, WorkflowResult{"tag", "Google Sheets", "Tags", "", "", {"obs-2"}, std::nullopt}},
        .unresolvedResults = IDs{"Status"},
        .toolRoles = std::vector{roleWithChanges("r1", {"obs-2"}, {}, false),
            roleWithChanges("r2", {"obs-3", "obs-2"}, {"obs-3", "obs-2", "obs-5"}, true)},
    };
    suggestion.episodes = std::vector<EvidenceEpisode>{{"obs-2", "obs-3"}, {"obs-4", "obs-5"}, {"obs-1", "obs-2"}};
    suggestion.manualTiming = WorkflowManualTiming{1, 240, {"obs-1", "obs-3", "obs-4", "obs-5", "obs-6"}};
    return suggestion;
}

TEST(ObservationReferencesTest, ScrubsEveryCitationAndKeepsEverythingElse)
{
    Opportunity scrubbed = citingSuggestion();
    removeObservationReferences(scrubbed, {"obs-2", "obs-unknown"});

    Opportunity expected = citingSuggestion();
    expected.evidenceIDs = {"obs-1", "obs-3"};
    expected.hypothesis->observedSteps[0].evidenceIDs = {}; // the step stays
    WorkflowGroup& group = *expected.workflow;
    group.evidenceIDs = {"obs-1", "obs-3"};
    group.fieldRelationships[0].sourceEvidenceIDs = {};
    group.requiredResults->at(0).evidenceIDs = {"obs-3"};
    group.requiredResults->at(0).sourceInputs->at(0).evidenceIDs = {"obs-4"};
    group.requiredResults->at(1).evidenceIDs = {};
    group.toolRoles->at(0).evidenceIDs = {};
    group.toolRoles->at(1).evidenceIDs = {"obs-3"};
    group.toolRoles->at(1).changeEvidenceIDs = {"obs-3", "obs-5"};
    expected.episodes = std::vector<EvidenceEpisode>{{"obs-4", "obs-5"}};
    // The estimate does not cite obs-2, so it stays whole.
    EXPECT_EQ(suggestionText(scrubbed), suggestionText(expected));
}

TEST(ObservationReferencesTest, ChangeObservedFallsOnlyForARoleThatLostChangeEvidence)
{
    struct Case {
        const char* name;
        ToolRole role;
        std::unordered_set<std::string> removed;
        IDs evidenceLeft;
        IDs changesLeft;
        bool changeObserved;
    };
    const std::vector<Case> cases = {
        {"three change ids lose one", roleWithChanges("r", {"a", "b"}, {"a", "b", "c"}, true), {"a"}, {"b"}, {"b", "c"},
            true},
        {"three change ids lose two", roleWithChanges("r", {"a"}, {"a", "b", "c"}, true), {"a", "c"}, {}, {"b"}, false},
        {"never held a removed change id", roleWithChanges("r", {"a", "x"}, {"a"}, true), {"x"}, {"a"}, {"a"}, true},
        {"loses its only change id", roleWithChanges("r", {}, {"a"}, true), {"a"}, {}, {}, false},
    };
    for (const Case& c : cases) {
        Opportunity suggestion = fixtures::plainSuggestion("S", "T");
        suggestion.workflow = citingSuggestion().workflow;
        suggestion.workflow->toolRoles = std::vector{c.role};
        removeObservationReferences(suggestion, c.removed);
        const ToolRole& role = suggestion.workflow->toolRoles->at(0);
        EXPECT_EQ(role.evidenceIDs, c.evidenceLeft) << c.name;
        EXPECT_EQ(role.changeEvidenceIDs, c.changesLeft) << c.name;
        EXPECT_EQ(role.changeObserved, c.changeObserved) << c.name;
    }
}

TEST(ObservationReferencesTest, EpisodesAndEstimatesCitingARemovedObservationGo)
{
    struct Case {
        const char* name;
        std::unordered_set<std::string> removed;
        std::vector<EvidenceEpisode> episodesLeft;
        bool keepsEstimate;
    };
    const std::vector<Case> cases = {
        {"source removed, destination kept", {"obs-4"}, {{"obs-2", "obs-3"}, {"obs-1", "obs-2"}}, false},
        {"destination removed", {"obs-3"}, {{"obs-4", "obs-5"}, {"obs-1", "obs-2"}}, false},
        {"cited by episodes on both sides", {"obs-2"}, {{"obs-4", "obs-5"}}, true},
        {"one of five estimate ids", {"obs-6"}, citingSuggestion().episodes.value(), false},
    };
    for (const Case& c : cases) {
        Opportunity suggestion = citingSuggestion();
        removeObservationReferences(suggestion, c.removed);
        ASSERT_TRUE(suggestion.episodes.has_value()) << c.name;
        ASSERT_EQ(suggestion.episodes->size(), c.episodesLeft.size()) << c.name;
        for (std::size_t i = 0; i < c.episodesLeft.size(); ++i) {
            EXPECT_EQ(suggestion.episodes->at(i).sourceID, c.episodesLeft[i].sourceID) << c.name;
            EXPECT_EQ(suggestion.episodes->at(i).destinationID, c.episodesLeft[i].destinationID) << c.name;
        }
        EXPECT_EQ(suggestion.manualTiming.has_value(), c.keepsEstimate) << c.name;
        if (c.keepsEstimate) {
            EXPECT_EQ(suggestion.manualTiming->evidenceIDs.size(), 5u) << c.name;
        }
    }
}

TEST(ObservationReferencesTest, ASuggestionLeftWithoutEvidenceKeepsItsShapeAndAbsentListsStayAbsent)
{
    Opportunity suggestion = fixtures::plainSuggestion("S", "Log enquiries", {"obs-1"});
    suggestion.workflow = citingSuggestion().workflow;
    suggestion.workflow->requiredResults.reset();
    suggestion.workflow->toolRoles.reset();
    suggestion.episodes = std::vector<EvidenceEpisode>{{"obs-1", "obs-2"}};
    removeObservationReferences(suggestion, {"obs-1", "obs-2", "obs-3", "obs-5"});

    EXPECT_EQ(suggestion.title, "Log enquiries");
    EXPECT_EQ(suggestion.steps, (IDs{"Read the enquiry", "Add a row"}));
    EXPECT_TRUE(suggestion.evidenceIDs.empty());
    EXPECT_TRUE(suggestion.workflow->evidenceIDs.empty());
    EXPECT_EQ(suggestion.workflow->fieldRelationships.size(), 1u);
    EXPECT_EQ(suggestion.workflow->candidateIDs, IDs{"frag-obs-2"});
    EXPECT_FALSE(suggestion.workflow->requiredResults.has_value());
    EXPECT_FALSE(suggestion.workflow->toolRoles.has_value());
    EXPECT_FALSE(suggestion.hypothesis.has_value());
    ASSERT_TRUE(suggestion.episodes.has_value()); // emptied, not removed
    EXPECT_TRUE(suggestion.episodes->empty());
}

TEST(ObservationReferencesTest, TaskMemoryScrubsEveryVersionAndKeepsItsRecords)
{
    const auto revision = [](std::string id, bool withPending) {
        return TaskMemory::ArchivedRevision{
            .id = id,
            .current = citingSuggestion(id),
            .pending = withPending ? std::optional(citingSuggestion(id)) : std::nullopt,
            .lastSeen = Date{700},
            .revision = 2,
            .publicationPending = true,
        };
    };
    TaskMemory memory;
    memory.hasSeededHistory = true;
    memory.records = {
        TaskMemory::Record{"task-1", citingSuggestion("task-1"), citingSuggestion("task-1"), Date{900}, 3, false,
            std::vector{revision("task-1", true), revision("task-0", false)}},
        TaskMemory::Record{
            "task-2", citingSuggestion("task-2"), std::nullopt, Date{800}, 1, std::nullopt, std::nullopt},
    };
    const std::string before = JsonWriter().write(memory.toJson());

    TaskMemory untouched = memory;
    removeObservationReferences(untouched, {});
    EXPECT_EQ(JsonWriter().write(untouched.toJson()), before);

    removeObservationReferences(memory, {"obs-2"});
    Opportunity scrubbed = citingSuggestion();
    removeObservationReferences(scrubbed, {"obs-2"});
    const auto expectScrubbed = [&](const Opportunity& version, const std::string& id) {
        Opportunity expected = scrubbed;
        expected.id = id;
        EXPECT_EQ(suggestionText(version), suggestionText(expected)) << id;
    };
    ASSERT_EQ(memory.records.size(), 2u);
    const TaskMemory::Record& first = memory.records[0];
    EXPECT_EQ(first.id, "task-1");
    EXPECT_EQ(first.lastSeen, Date{900});
    EXPECT_EQ(first.revision, 3);
    EXPECT_EQ(first.publicationPending, std::optional(false));
    expectScrubbed(first.current, "task-1");
    expectScrubbed(*first.pending, "task-1");
    ASSERT_EQ(first.archived().size(), 2u);
    expectScrubbed(first.archived()[0].current, "task-1");
    expectScrubbed(*first.archived()[0].pending, "task-1");
    expectScrubbed(first.archived()[1].current, "task-0");
    EXPECT_FALSE(first.archived()[1].pending.has_value());
    EXPECT_EQ(first.archived()[1].id, "task-0");
    EXPECT_EQ(first.archived()[1].revision, 2);
    EXPECT_TRUE(first.archived()[1].isPublicationPending());
    EXPECT_EQ(first.archived()[1].lastSeen, Date{700});
    expectScrubbed(memory.records[1].current, "task-2");
    EXPECT_FALSE(memory.records[1].pending.has_value());
    EXPECT_FALSE(memory.records[1].history.has_value());
    EXPECT_TRUE(memory.hasSeededHistory);
}

} // namespace
} // namespace skeinwell

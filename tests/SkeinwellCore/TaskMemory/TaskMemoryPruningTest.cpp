#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SkeinwellCore/TaskMemory/TaskMemory.hpp"
#include "tests/Support/SuggestionFixtures.hpp"

namespace skeinwell {
namespace {

constexpr Date pruneTime{800'000'000};
constexpr double week = 604'800;

Opportunity recipeVersion(const std::string& id)
{
    Opportunity version = fixtures::plainSuggestion(id, "Tag signups");
    version.confirmedSetupRecipe = std::string(TaskMemory::builtInRecipe);
    return version;
}

TaskMemory::Record recordSeen(const std::string& id, Date lastSeen, bool saved = false)
{
    return {.id = id,
        .current = saved ? recipeVersion(id) : fixtures::plainSuggestion(id, "Log enquiries"),
        .lastSeen = lastSeen};
}

std::vector<std::string> recordIDs(const TaskMemory& memory)
{
    std::vector<std::string> ids;
    for (const TaskMemory::Record& record : memory.records)
        ids.push_back(record.id);
    return ids;
}

TEST(TaskMemoryPruning, DraftsAndUncheckedRevisionsOlderThanAWeekGo)
{
    TaskMemory memory;
    memory.records = {
        recordSeen("at-limit", pruneTime - week),
        recordSeen("second-past", pruneTime - week - 1),
        recordSeen("saved-long-ago", pruneTime - 10 * week, true),
        recordSeen("with-history", pruneTime),
        recordSeen("emptied", pruneTime),
    };
    const auto revision = [](std::string id, Date lastSeen, bool checked) {
        return TaskMemory::ArchivedRevision{.id = id,
            .current = checked ? recipeVersion(id) : fixtures::plainSuggestion(id, "Older"),
            .lastSeen = lastSeen};
    };
    memory.records[3].history = std::vector{revision("old-unchecked", pruneTime - week - 1, false),
        revision("old-checked", pruneTime - 5 * week, true), revision("at-limit", pruneTime - week, false)};
    memory.records[4].history = std::vector{revision("old", pruneTime - 2 * week, false)};

    memory.prune(pruneTime);

    EXPECT_EQ(recordIDs(memory), (std::vector<std::string>{"at-limit", "saved-long-ago", "with-history", "emptied"}));
    std::vector<std::string> kept;
    for (const TaskMemory::ArchivedRevision& archived : memory.records[2].archived())
        kept.push_back(archived.id);
    EXPECT_EQ(kept, (std::vector<std::string>{"old-checked", "at-limit"}));
    ASSERT_TRUE(memory.records[3].history.has_value());
    EXPECT_TRUE(memory.records[3].history->empty());
    EXPECT_FALSE(memory.records[0].history.has_value());
}

TEST(TaskMemoryPruning, KeepsTheSixtyDraftsSeenLast)
{
    struct Case {
        const char* name;
        Date timeA; // of the draft "tie-a"
        Date timeB; // of the draft "tie-b"
        std::vector<std::string> removed;
    };
    // 59 drafts seen within the last hour, two more, and three saved records
    // older than a week.
    const std::vector<Case> cases = {
        {"the draft seen longest ago goes", pruneTime - 7300, pruneTime - 7200, {"tie-a"}},
        {"of two seen together the smaller id stays", pruneTime - 90'000, pruneTime - 90'000, {"tie-b"}},
        {"both stay while newer", pruneTime - 1, pruneTime - 1, {"draft-0"}},
    };
    for (const Case& c : cases) {
        TaskMemory memory;
        memory.records.push_back(recordSeen("saved-1", pruneTime - 3 * week, true));
        memory.records.push_back(recordSeen("tie-b", c.timeB));
        for (int k = 0; k < 59; ++k) {
            memory.records.push_back(recordSeen("draft-" + std::to_string(k), pruneTime - 3600 + k));
            if (k == 20)
                memory.records.push_back(recordSeen("saved-2", pruneTime - 2 * week, true));
        }
        memory.records.push_back(recordSeen("tie-a", c.timeA));
        memory.records.push_back(recordSeen("saved-3", pruneTime - week - 1, true));
        std::vector<std::string> expected = recordIDs(memory);
        for (const std::string& id : c.removed)
            std::erase(expected, id);

        memory.prune(pruneTime);

        EXPECT_EQ(recordIDs(memory), expected) << c.name;
    }
}

} // namespace
} // namespace skeinwell

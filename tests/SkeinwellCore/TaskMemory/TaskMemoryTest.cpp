#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "SkeinwellCore/Foundation/Json.hpp"
#include "SkeinwellCore/Foundation/Regex.hpp"
#include "SkeinwellCore/TaskMemory/TaskMemory.hpp"
#include "tests/Support/RoundTrip.hpp"
#include "tests/Support/SuggestionFixtures.hpp"

namespace skeinwell {
namespace {

constexpr Date memoryReadingTime{800'000'000.5};

TaskMemory readMemory(const JsonReader& reader) { return TaskMemory::fromJson(reader, memoryReadingTime); }

TaskMemory readMemoryText(std::string_view text)
{
    const nlohmann::json parsed = JsonReader::parse(text);
    return readMemory(JsonReader(parsed));
}

std::string encoded(const TaskMemory& memory) { return JsonWriter().write(memory.toJson()); }

TaskMemory::ArchivedRevision archivedRevision(
    std::string id, std::int64_t revision, Date lastSeen, std::string title = "T")
{
    return {
        .id = std::move(id),
        .current = fixtures::plainSuggestion("S", std::move(title)),
        .pending = std::nullopt,
        .lastSeen = lastSeen,
        .revision = revision,
        .publicationPending = std::nullopt,
    };
}

TaskMemory::Record taskRecord(std::string id, std::optional<std::vector<TaskMemory::ArchivedRevision>> history = {})
{
    return TaskMemory::Record{
        .id = id,
        .current = fixtures::plainSuggestion(id, "Log enquiries", {"obs-1"}),
        .pending = std::nullopt,
        .lastSeen = Date{799'000'000},
        .revision = 1,
        .publicationPending = std::nullopt,
        .history = std::move(history),
    };
}

// One record with every optional present, one with none.
TaskMemory fullMemory()
{
    TaskMemory::ArchivedRevision older = archivedRevision("task-old", 2, Date{798'000'000.25}, "Older");
    older.pending = fixtures::plainSuggestion("task-old", "Older pending");
    older.publicationPending = true;
    TaskMemory::Record full
        = taskRecord("task-full", std::vector{older, archivedRevision("task-full", 1, Date{797'000'000})});
    full.pending = fixtures::plainSuggestion("task-full", "Held back", {"obs-2"});
    full.revision = 3;
    full.publicationPending = false;

    TaskMemory memory;
    memory.hasSeededHistory = true;
    memory.records = {full, taskRecord("TASK-2A")};
    return memory;
}

TEST(TaskMemoryTest, EmptyMemoryHasItsExactTextAndRoundTrips)
{
    const TaskMemory memory;
    EXPECT_EQ(encoded(memory), R"({"hasSeededHistory":false,"records":[]})");
    const TaskMemory decoded = readMemoryText(encoded(memory));
    EXPECT_TRUE(decoded.records.empty());
    EXPECT_FALSE(decoded.hasSeededHistory);
}

TEST(TaskMemoryTest, RecordsRoundTripAndAbsentOptionalsStayAbsent)
{
    const TaskMemory memory = fullMemory();
    fixtures::expectRoundTripReading(memory, readMemory);

    const TaskMemory decoded = readMemoryText(encoded(memory));
    ASSERT_EQ(decoded.records.size(), 2u);
    const TaskMemory::Record& full = decoded.records[0];
    EXPECT_EQ(full.publicationPending, std::optional(false));
    ASSERT_EQ(full.archived().size(), 2u);
    EXPECT_EQ(full.archived()[0].id, "task-old");
    EXPECT_EQ(full.archived()[0].lastSeen, Date{798'000'000.25});
    EXPECT_TRUE(full.archived()[0].isPublicationPending());
    EXPECT_EQ(full.archived()[0].pending->title, "Older pending");
    EXPECT_EQ(full.revision, 3);

    const TaskMemory::Record& bare = decoded.records[1];
    EXPECT_FALSE(bare.isPublicationPending());
    EXPECT_FALSE(bare.publicationPending.has_value());
    EXPECT_TRUE(bare.archived().empty());
    EXPECT_FALSE(bare.history.has_value());
    const nlohmann::json written = JsonReader::parse(encoded(decoded));
    const nlohmann::json& bareJson = written["records"][1];
    for (const char* key : {"pending", "publicationPending", "history"})
        EXPECT_FALSE(bareJson.contains(key)) << key;
    EXPECT_EQ(bareJson["lastSeen"], 799'000'000.0);
    EXPECT_FALSE(written["records"][0]["history"][1].contains("publicationPending"));
}

TEST(TaskMemoryTest, NullOptionalsReadAbsentAndUnknownKeysAreDropped)
{
    const std::string suggestion = JsonWriter().write(fixtures::plainSuggestion("t", "T").toJson());
    const std::string revision
        = R"({"id":"old","current":)" + suggestion + R"(,"lastSeen":5,"revision":1,"note":1,"pending":null})";
    const TaskMemory decoded
        = readMemoryText(R"({"version":2,"hasSeededHistory":true,"records":[{"id":"t","current":)" + suggestion
            + R"(,"lastSeen":10.5,"revision":2,"extra":{"a":1},"pending":null,"publicationPending":null,"history":[)"
            + revision + "]}]}");
    EXPECT_EQ(encoded(decoded),
        R"({"hasSeededHistory":true,"records":[{"current":)" + suggestion + R"(,"history":[{"current":)" + suggestion
            + R"(,"id":"old","lastSeen":5.0,"revision":1}],"id":"t","lastSeen":10.5,"revision":2}]})");
}

TEST(TaskMemoryTest, AMissingOrMistypedKeyFailsTheWholeMemory)
{
    const std::string suggestion = JsonWriter().write(fixtures::plainSuggestion("t", "T").toJson());
    const auto record = [&](const std::string& extra, const std::string& without = "") {
        std::string text = "{";
        for (const auto& [key, value] : std::vector<std::pair<std::string, std::string>>{
                 {"id", R"("t")"}, {"current", suggestion}, {"lastSeen", "10"}, {"revision", "1"}})
            if (key != without)
                text += "\"" + key + "\":" + value + ",";
        return text + extra + "}";
    };
    const auto memory
        = [](const std::string& records) { return R"({"hasSeededHistory":false,"records":[)" + records + "]}"; };
    struct Case {
        std::string text;
        std::string keyPath;
    };
    const std::vector<Case> cases = {
        {R"({"records":[]})", "hasSeededHistory"},
        {R"({"records":[],"hasSeededHistory":null})", "hasSeededHistory"},
        {R"({"hasSeededHistory":false})", "records"},
        {memory(record(R"("x":0)", "id")), "records[0].id"},
        {memory(record(R"("x":0)", "current")), "records[0].current"},
        {memory(record(R"("x":0)", "lastSeen")), "records[0].lastSeen"},
        {memory(record(R"("x":0)", "revision")), "records[0].revision"},
        {memory(record(R"("x":0)") + "," + record(R"("revision":1.5)", "revision")), "records[1].revision"},
        {memory(record(R"("revision":9223372036854775808)", "revision")), "records[0].revision"},
        // The largest 64-bit value reads as a number, but no task gets there,
        // and the next change could not count on from it.
        {memory(record(R"("revision":9223372036854775807)", "revision")), "records[0].revision"},
        {memory(record(R"("revision":9007199254740993)", "revision")), "records[0].revision"},
        {memory(record(R"("history":[)" + record(R"("revision":9223372036854775807)", "revision") + "]")),
            "records[0].history[0].revision"},
        {memory(record(R"("publicationPending":"true")")), "records[0].publicationPending"},
        {memory(record(R"("pending":{"id":"t"})")), "records[0].pending.title"},
        {memory(record(R"("history":{})")), "records[0].history"},
        {memory(record(R"("history":[)" + record(R"("x":0)", "lastSeen") + "]")), "records[0].history[0].lastSeen"},
        {memory(record(R"("history":[)" + record(R"("x":0)", "revision") + "]")), "records[0].history[0].revision"},
        {memory(record(R"("history":[)" + record(R"("x":0)", "current") + "]")), "records[0].history[0].current"},
        {memory(record(R"("history":[)" + record(R"("x":0)", "id") + "]")), "records[0].history[0].id"},
    };
    for (const Case& c : cases)
        fixtures::expectDecodingFailure(readMemory, c.text, c.keyPath);

    // The helpers above build a readable memory when nothing is left out.
    EXPECT_EQ(readMemoryText(memory(record(R"("revision":4.0)", "revision"))).records.at(0).revision, 4);

    // At the largest revision a change leaves it there, so what is written
    // reads back.
    TaskMemory top = readMemoryText(memory(record(R"("revision":9007199254740992)", "revision")));
    top.records.at(0).current.researchedSetup = ResearchedSetup(Date{800'000'000});
    top.holdForChangedRequirements("t");
    EXPECT_EQ(top.records.at(0).revision, TaskMemory::maximumRevision);
    EXPECT_EQ(readMemoryText(encoded(top)).records.at(0).revision, TaskMemory::maximumRevision);
}

TEST(TaskMemoryTest, TaskAliasesPointRetiredIdsAtTheLatestHolder)
{
    TaskMemory memory;
    memory.records = {
        taskRecord(
            "task-a", std::vector{archivedRevision("task-x", 1, Date{1}), archivedRevision("task-a", 1, Date{2})}),
        taskRecord(
            "task-b", std::vector{archivedRevision("task-y", 2, Date{3}), archivedRevision("task-x", 4, Date{4})}),
        taskRecord("task-c"),
        taskRecord("task-d", std::vector<TaskMemory::ArchivedRevision>{}),
    };
    const std::map<std::string, std::string> expected = {{"task-x", "task-b"}, {"task-y", "task-b"}};
    EXPECT_EQ(memory.taskAliases(), expected);
    EXPECT_TRUE(TaskMemory().taskAliases().empty());
}

TEST(TaskMemoryTest, UniqueHistoryDropsLaterDuplicatesOfIdRevisionAndTime)
{
    using Revision = TaskMemory::ArchivedRevision;
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    const Date whole = Date::fromUnix(1'700'000'000);
    const Date fraction = Date::fromUnix(1'700'000'000.25);
    struct Case {
        const char* name;
        std::vector<Revision> history;
        std::vector<std::string> keptTitles;
    };
    const std::vector<Case> cases = {
        {"only the suggestion differs",
            {archivedRevision("a", 1, whole, "first"), archivedRevision("a", 1, whole, "second")}, {"first"}},
        {"lastSeen differs", {archivedRevision("a", 1, whole, "first"), archivedRevision("a", 1, fraction, "second")},
            {"first", "second"}},
        {"fractional time repeated",
            {archivedRevision("a", 1, fraction, "first"), archivedRevision("a", 1, fraction, "second")}, {"first"}},
        {"revision differs", {archivedRevision("a", 1, whole, "first"), archivedRevision("a", 2, whole, "second")},
            {"first", "second"}},
        {"id differs", {archivedRevision("a", 1, whole, "first"), archivedRevision("b", 1, whole, "second")},
            {"first", "second"}},
        {"order kept",
            {archivedRevision("a", 1, whole, "1"), archivedRevision("b", 1, whole, "2"),
                archivedRevision("a", 1, whole, "3"), archivedRevision("c", 1, whole, "4"),
                archivedRevision("b", 1, whole, "5")},
            {"1", "2", "4"}},
        {"a time that is not finite",
            {archivedRevision("a", 1, Date{nan}, "first"), archivedRevision("a", 1, Date{nan}, "second"),
                archivedRevision("a", 1, Date{INFINITY}, "third"), archivedRevision("a", 1, Date{-INFINITY}, "fourth")},
            {"first", "third", "fourth"}},
        {"empty", {}, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> titles;
        for (const Revision& revision : TaskMemory::uniqueHistory(c.history))
            titles.push_back(revision.current.title);
        EXPECT_EQ(titles, c.keptTitles) << c.name;
    }
}

TEST(TaskMemoryTest, InitialPublicationFlagFollowsGuideQuestionAndRecipe)
{
    ResearchedSetup readyGuide(Date{800'000'000});
    readyGuide.platform = "Make";
    readyGuide.steps.emplace_back().app = "Tally";
    ResearchedSetup blockedGuide = readyGuide;
    blockedGuide.blocker = "Tally has no trigger for edits.";

    struct Case {
        const char* name;
        std::optional<ResearchedSetup> guide;
        std::optional<bool> needsClarification;
        std::optional<std::string> recipe;
        bool pending;
    };
    const std::string builtIn = "tally-existing-contact-tags-v1";
    const std::vector<Case> cases = {
        {"ready guide outweighs a question", readyGuide, true, std::nullopt, false},
        {"ready guide", readyGuide, std::nullopt, "another-recipe-v1", false},
        {"guide not ready, built-in recipe", blockedGuide, std::nullopt, builtIn, false},
        {"guide not ready, no recipe", blockedGuide, std::nullopt, std::nullopt, true},
        {"clarification with the built-in recipe", std::nullopt, true, builtIn, true},
        {"no recipe", std::nullopt, std::nullopt, std::nullopt, true},
        {"no recipe, clarification false", std::nullopt, false, std::nullopt, true},
        {"built-in recipe", std::nullopt, false, builtIn, false},
        {"another recipe", std::nullopt, std::nullopt, "tally-existing-contact-tags-v2", true},
    };
    for (const Case& c : cases) {
        Opportunity suggestion = fixtures::plainSuggestion("S", "T");
        suggestion.researchedSetup = c.guide;
        suggestion.needsClarification = c.needsClarification;
        suggestion.confirmedSetupRecipe = c.recipe;
        EXPECT_EQ(TaskMemory::initialPublicationPending(suggestion), c.pending) << c.name;
    }
}

TEST(TaskMemoryTest, NewTaskIdsAreTaskAndALowerCaseUuid)
{
    EXPECT_EQ(TaskMemory::newTaskID([] { return std::string("0f8fad5b-d9cb-469f-a165-70867728950e"); }),
        "task-0f8fad5b-d9cb-469f-a165-70867728950e");
    const Regex shape("task-[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    const std::string first = TaskMemory::newTaskID();
    EXPECT_TRUE(shape.fullMatch(first)) << first;
    EXPECT_NE(TaskMemory::newTaskID(), first);
}

} // namespace
} // namespace skeinwell

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "SkeinwellCore/Foundation/Errors.hpp"
#include "SkeinwellCore/Foundation/Json.hpp"
#include "SkeinwellStorage/SavedState.hpp"
#include "tests/SkeinwellStorage/SavedStateFixtures.hpp"
#include "tests/Support/FullSuggestion.hpp"
#include "tests/Support/RoundTrip.hpp"

namespace skeinwell {
namespace {

using fixtures::readState;

SavedState readStateText(std::string_view text)
{
    const nlohmann::json parsed = JsonReader::parse(text);
    return readState(JsonReader(parsed));
}

SavedState decodeStateText(std::string_view text)
{
    return SavedState::decode(std::string(text), fixtures::stateReadingTime);
}

// The two ways the document is read, while both exist: one tree of the
// whole, and streamed as the store reads it.
const struct ReadingPath {
    const char* name;
    SavedState (*read)(std::string_view text);
} readingPaths[] = {{"tree", readStateText}, {"streamed", decodeStateText}};

// What reading `text` gives: the state's bytes, or the failure's message.
std::string outcomeOf(SavedState (*read)(std::string_view), std::string_view text)
{
    try {
        return read(text).encoded();
    } catch (const DecodingError& error) {
        return std::string("failed: ") + error.what();
    }
}

TEST(SavedStateDocument, FullyPopulatedStateRoundTripsAndStreamsTheTreeBytes)
{
    const SavedState state = fixtures::populatedState();
    fixtures::expectRoundTripReading(state, readState);
    fixtures::expectStreamMatchesTree(state);
    for (const ReadingPath& path : readingPaths) {
        const SavedState read = path.read(state.encoded());
        EXPECT_EQ(read.encoded(), state.encoded()) << path.name;
        fixtures::expectStreamMatchesTree(read);
    }

    const nlohmann::json tree = state.toJson();
    EXPECT_EQ(tree.size(), 30u);
    EXPECT_TRUE(tree["setupAttempts"].is_object());
    EXPECT_TRUE(tree["setupFailures"].is_object());
    // The stored bytes keep "/" escaped and repair the stray byte, as the
    // tree writer does.
    const std::string text = state.encoded();
    EXPECT_NE(text.find("https:\\/\\/shop.example"), std::string::npos);
    EXPECT_EQ(text.find('\xFF'), std::string::npos);
}

TEST(SavedStateDocument, StreamedEncodingReusesEachEntrysBytesAcrossCopies)
{
    const SavedState state = fixtures::populatedState();
    const std::string first = state.encoded();
    SavedState copy = state;
    copy.backgroundFailureCount = 3;
    EXPECT_EQ(copy.activities.front().storedJson().data(), state.activities.front().storedJson().data());
    EXPECT_EQ(state.encoded(), first);
    fixtures::expectStreamMatchesTree(copy);
}

TEST(SavedStateDocument, EmptyStateIsOnlyTheHistory)
{
    EXPECT_EQ(SavedState().encoded(), R"({"activities":[]})");
    EXPECT_EQ(JsonWriter().write(SavedState().toJson()), R"({"activities":[]})");
    for (const ReadingPath& path : readingPaths)
        EXPECT_EQ(path.read(R"({"activities":[]})").encoded(), R"({"activities":[]})") << path.name;
}

TEST(SavedStateDocument, RefusesTheWholeDocumentNamingTheFirstFailingProperty)
{
    const struct {
        const char* text;
        const char* keyPath;
    } cases[] = {
        {R"([])", ""},
        {R"({"pendingActivities":[]})", "activities"},
        {R"({"activities":null})", "activities"},
        {R"({"activities":{}})", "activities"},
        {R"({"activities":[5]})", "activities[0]"},
        {R"({"activities":[],"pendingActivities":"none"})", "pendingActivities"},
        {R"({"activities":[],"lastAutomaticReviewFoundWorkflow":1})", "lastAutomaticReviewFoundWorkflow"},
        {R"({"activities":[],"backgroundFailureCount":1.5})", "backgroundFailureCount"},
        {R"({"activities":[],"setupAttempts":{"guide":"soon"}})", "setupAttempts.guide"},
        {R"({"activities":[],"setupFailures":["task-1"]})", "setupFailures"},
        {R"({"activities":[],"taskMemory":{"records":[{"id":5}]}})", "taskMemory.records[0].id"},
        // Declaration order decides, not the order of the keys in the file.
        {R"({"activities":[],"analysisVersion":"7","setupFailures":{"task-1":2}})", "setupFailures.task-1"},
    };
    for (const auto& c : cases) {
        for (const ReadingPath& path : readingPaths) {
            try {
                path.read(c.text);
                ADD_FAILURE() << path.name << ": read without error: " << c.text;
            } catch (const DecodingError& error) {
                EXPECT_EQ(error.keyPath(), c.keyPath) << path.name << ": " << c.text;
            }
        }
        EXPECT_EQ(outcomeOf(decodeStateText, c.text), outcomeOf(readStateText, c.text)) << c.text;
    }

    // An observation id twice in one list is damage, not something to repair
    // by picking a copy; the same id in the history and the queue is normal.
    const std::string first = JsonWriter().write(fixtures::reviewObservation("obs-1", 0, 10).toJson());
    const std::string second = JsonWriter().write(fixtures::reviewObservation("obs-2", 20, 30).toJson());
    const std::string twice
        = R"({"activities":[)" + first + "],\"pendingActivities\":[" + first + ',' + second + ',' + first + "]}";
    fixtures::expectDecodingFailure(readState, twice, "pendingActivities[2].id");
    EXPECT_EQ(outcomeOf(decodeStateText, twice), outcomeOf(readStateText, twice));
    EXPECT_EQ(readStateText(R"({"activities":[)" + first + "],\"pendingActivities\":[" + first + "]}")
                  .pendingActivities->size(),
        1u);
}

// Lists long enough to be read on several threads keep their order, and the
// failure reported is the first failing entry's, whichever thread met it.
TEST(SavedStateDocument, LongListsReadInOrderAndNameTheirFirstFailingEntry)
{
    std::vector<std::string> entries;
    for (int i = 0; i < 700; ++i)
        entries.push_back(JsonWriter().write(
            fixtures::reviewObservation("obs-" + std::to_string(i), 20.0 * i, 20.0 * i + 5).toJson()));
    const auto document = [](const std::vector<std::string>& list) {
        std::string joined;
        for (const std::string& entry : list)
            joined += (joined.empty() ? "" : ",") + entry;
        return R"({"activities":[)" + joined + "],\"pendingActivities\":[" + joined + "]}";
    };
    const std::string sound = document(entries);
    const SavedState read = decodeStateText(sound);
    ASSERT_EQ(read.activities.size(), entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        ASSERT_EQ(read.activities[i].id(), "obs-" + std::to_string(i));
        ASSERT_EQ((*read.pendingActivities)[i].id(), "obs-" + std::to_string(i));
    }
    EXPECT_EQ(read.encoded(), sound);

    // `repeated` gives the entry at `second` the id of the entry at `first`.
    using Repeat = std::optional<std::pair<std::size_t, std::size_t>>;
    const struct {
        std::vector<std::size_t> broken;
        Repeat repeated;
        const char* keyPath;
    } cases[] = {
        {{650}, {}, "activities[650].samples"},
        {{690, 130}, {}, "activities[130].samples"},
        {{64, 63, 699}, {}, "activities[63].samples"},
        {{}, Repeat({3, 699}), "activities[699].id"},
        {{}, Repeat({698, 699}), "activities[699].id"},
        {{}, Repeat({0, 1}), "activities[1].id"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> damaged = entries;
        for (const std::size_t index : c.broken) {
            std::string& entry = damaged[index];
            entry.replace(entry.find(R"("samples":1)"), 11, R"("samples":"one")");
        }
        if (c.repeated)
            damaged[c.repeated->second] = entries[c.repeated->first];
        const std::string text = document(damaged);
        for (const ReadingPath& path : readingPaths) {
            try {
                path.read(text);
                ADD_FAILURE() << path.name << ": read without error";
            } catch (const DecodingError& error) {
                EXPECT_EQ(error.keyPath(), c.keyPath) << path.name;
            }
        }
        EXPECT_EQ(outcomeOf(decodeStateText, text), outcomeOf(readStateText, text)) << c.keyPath;
    }
}

TEST(SavedStateDocument, NullReadsAsAbsentAndUnknownKeysAreIgnored)
{
    for (const ReadingPath& path : readingPaths) {
        SCOPED_TRACE(path.name);
        const SavedState state = path.read(
            R"({"activities":[],"pendingActivities":null,"reviewedActivities":[],"result":null,"comment":"x",)"
            R"("lastAnalyzed":0,"backgroundRetryAt":12,"setupAttempts":{"guide":3}})");
        EXPECT_FALSE(state.pendingActivities);
        ASSERT_TRUE(state.reviewedActivities);
        EXPECT_TRUE(state.reviewedActivities->empty());
        EXPECT_FALSE(state.result);
        EXPECT_EQ(state.lastAnalyzed, Date{0});
        EXPECT_EQ(state.backgroundRetryAt, Date{12});
        EXPECT_EQ(state.setupAttempts->at("guide"), Date{3});
        EXPECT_EQ(state.encoded(),
            R"({"activities":[],"backgroundRetryAt":12.0,"lastAnalyzed":0.0,"reviewedActivities":[],)"
            R"("setupAttempts":{"guide":3.0}})");
    }
}

TEST(SavedStateDocument, KeepsTheRemovedIdentifiersItReads)
{
    for (const ReadingPath& path : readingPaths) {
        const SavedState state = path.read(R"({"activities":[],"removedWorkflowObservationIDs":["a","b"]})");
        EXPECT_EQ(state.removedWorkflowObservationIDs, (std::vector<std::string>{"a", "b"})) << path.name;
        EXPECT_NE(state.encoded().find("removedWorkflowObservationIDs"), std::string::npos) << path.name;
    }
}

// A stored observation in the writer's own form, which every save writes
// whatever form the record was read from.
constexpr std::string_view storedObservation = R"({"app":"Shop","bundleID":"shop","id":"a","lastSeen":10.0,)"
                                               R"("samples":1,"text":"Order \/ 1","timestamp":5.0,"title":"Orders"})";

std::string withHistory(std::string_view observations)
{
    return R"({"activities":[)" + std::string(observations) + "]}";
}

// Texts that a streamed read might take differently from a tree: each reads
// to the same state, or fails with the same message and key path.
TEST(SavedStateDocument, OddTextsReadTheSameBothWays)
{
    const std::string observation(storedObservation);
    const auto changed = [&](std::string_view from, std::string_view to) {
        std::string text = observation;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    const auto replaced = [&](std::string_view from, std::string_view to) { return withHistory(changed(from, to)); };
    const std::string texts[] = {
        withHistory(observation),
        R"( { "activities" : [ )" + observation + R"( ] , "pendingActivities" : null } )",
        R"({"activities":[],"activities":[)" + observation + "]}",
        R"({"activities":[)" + observation + R"(],"analysisVersion":1,"analysisVersion":"x"})",
        replaced(R"("id":"a")", R"("id":"a","id":"b")"),
        replaced(R"("samples":1)", R"("samples":1,"unknown":{"deep":[1,2,{"x":null}]})"),
        replaced(R"("timestamp":5.0)", R"("timestamp":5)"),
        replaced(R"("timestamp":5.0)", R"("timestamp":1e999)"),
        replaced(R"("timestamp":5.0)", R"("timestamp":-0)"),
        replaced(R"("samples":1)", R"("samples":18446744073709551616)"),
        replaced(R"("samples":1)", R"("samples":-9223372036854775809)"),
        replaced(R"("title":"Orders")", R"("title":"\udc00")"),
        replaced(R"("title":"Orders")", R"("title":"\ud83d\ude00 \u00e9")"),
        replaced(R"("title":"Orders")", R"("title":null)"),
        replaced(R"("title":"Orders")", "\"title\":\"\xFF\""),
        withHistory(observation) + " x",
        withHistory(observation) + "{}",
        withHistory(observation + ",5"),
        withHistory(observation + ",[]"),
        withHistory(observation + ","),
        withHistory(observation + observation),
        withHistory(" " + observation + " ,\n" + changed(R"("id":"a")", R"("id":"b")")),
        replaced(R"("title":"Orders")", R"("title":"q\\\"}]\\\\")"),
        replaced(R"("samples":1)", R"("samples":[1)"),
        R"({"activities":[)" + observation + R"(],"analyzedIDs":["a" "b"]})",
        R"({"activities":[)" + observation + R"(],"analyzedIDs":["]"]})",
        R"({"activities":[[)" + observation + "]]}",
        R"({"activities":[)" + observation + "]",
        "{\"activit\xC3\xA9s\":[],\"activities\":[]}",
        R"({"activ\u0069ties":[)" + observation + "]}",
        R"({"activities":[],"reviewedActivities":{}})",
        R"({"activities":[],"pendingActivities":[null]})",
        R"({"activities":[],"pendingActivities":nul3l})",
        R"({"activities":[],"pendingActivities":null ,"reviewedActivities":nulll})",
        R"({"activities":[],"result":)",
        "",
        "null",
        "\xEF\xBB\xBF" + withHistory(observation),
    };
    for (const std::string& text : texts)
        EXPECT_EQ(outcomeOf(decodeStateText, text), outcomeOf(readStateText, text)) << text;
}

// The queue's ids are read without a tree when they are plain strings; any
// other form is left to the tree. Each reads as the tree reads it.
TEST(SavedStateDocument, TheQueuesIDsReadTheSameBothWays)
{
    const std::string history = R"({"activities":[)" + std::string(storedObservation) + "]";
    const std::string idLists[] = {
        R"(["a","b","a"])",
        R"([])",
        R"( [ "a" , "b" ] )",
        R"(["a\/b","\u00e9"])",
        R"(["\udc00"])",
        "[\"\xFF\"]",
        "[\"a\tb\"]",
        R"(["a",1])",
        R"(["a",null])",
        R"([["a"]])",
        R"(null)",
        R"("a")",
        R"({"a":"b"})",
        R"(["a" "b"])",
        R"(["a",])",
    };
    for (const std::string& ids : idLists) {
        const std::string text = history + R"(,"automaticObservationIDs":)" + ids + "}";
        EXPECT_EQ(outcomeOf(decodeStateText, text), outcomeOf(readStateText, text)) << text;
    }
    const SavedState read = decodeStateText(history + R"(,"automaticObservationIDs":["a","b","a"]})");
    ASSERT_TRUE(read.automaticObservationIDs);
    EXPECT_EQ(*read.automaticObservationIDs, (std::vector<std::string>{"a", "b", "a"}));
}

TEST(SavedStateDocument, AStreamedReadWritesTheWritersFormWhateverTheStoredForm)
{
    const std::string canonical = withHistory(storedObservation);
    const std::string storedForms[] = {canonical, R"({ "activities": [ )" + std::string(storedObservation) + " ] }",
        withHistory(R"({"title":"Orders","timestamp":5,"text":"Order / 1","samples":1,"lastSeen":10,)"
                    R"("id":"a","bundleID":"shop","app":"Shop","extra":true})")};
    for (const std::string& stored : storedForms) {
        const SavedState read = decodeStateText(stored);
        ASSERT_EQ(read.activities.size(), 1u);
        EXPECT_EQ(read.activities.front().storedJson(), storedObservation) << stored;
        EXPECT_EQ(read.encoded(), canonical) << stored;
        fixtures::expectStreamMatchesTree(read);
    }
}

// A state whose task memory and result hold a guide in every place a
// suggestion can be: a task's current and pending versions and its archived
// revision, the result's suggestions and a stage's proposals. Every guide's
// requirements and bindings name a precomposed "é".
SavedState stateWithGuidesEverywhere()
{
    Opportunity suggestion = fixtures::fullSuggestion();
    suggestion.researchedSetup->requirements->task = "Tag caf\xc3\xa9 contacts";
    suggestion.researchedSetup->requirementBindings->at(0).instruction = "Map the caf\xc3\xa9";
    suggestion.researchedSetup->resultBindings->at(0).inputs = {"Caf\xc3\xa9"};
    TaskMemory::Record record;
    record.id = suggestion.id;
    record.current = suggestion;
    record.pending = suggestion;
    record.history = std::vector<TaskMemory::ArchivedRevision>{{.id = suggestion.id, .current = suggestion}};
    SavedState state;
    state.activities = sharedActivities({fixtures::reviewObservation("a", 0, 30)});
    state.taskMemory = TaskMemory();
    state.taskMemory->records.push_back(record);
    state.result = AnalysisResult{.summary = "One workflow",
        .opportunities = {suggestion},
        .diagnostics = std::vector<AnalysisDiagnostic>{{"design", {"a"}, "Designed", {suggestion}, {"kept"}}}};
    return state;
}

// A property counts as changed exactly when the document would write it
// otherwise, and applying what changed turns the older state's document into
// the newer one byte for byte. The guides' requirements and bindings compare
// their texts as composed Unicode, so a text recomposed must still count.
TEST(SavedStateDocument, ChangesSinceAStateHoldWhatTheDocumentWritesOtherwise)
{
    using Edit = std::function<void(SavedState&)>;
    const auto taskGuide = [](SavedState& state) -> ResearchedSetup& {
        return *state.taskMemory->records[0].current.researchedSetup;
    };
    const auto recomposed = [](ResearchedSetup& guide) { guide.requirements->task = "Tag cafe\xcc\x81 contacts"; };
    const struct Case {
        const char* name;
        Edit edit;
        std::vector<std::string> changed;
        Edit onBoth = [](SavedState&) {};
    } cases[] = {
        {"nothing", [](SavedState&) {}, {}},
        {"a task's guide, its requirements recomposed", [&](SavedState& s) { recomposed(taskGuide(s)); },
            {"taskMemory"}},
        {"a pending version's requirement binding recomposed",
            [](SavedState& s) {
                s.taskMemory->records[0].pending->researchedSetup->requirementBindings->at(0).instruction
                    = "Map the cafe\xcc\x81";
            },
            {"taskMemory"}},
        {"an archived revision's result binding recomposed",
            [](SavedState& s) {
                (*s.taskMemory->records[0].history)[0].current.researchedSetup->resultBindings->at(0).inputs
                    = {"Cafe\xcc\x81"};
            },
            {"taskMemory"}},
        {"the result's guide recomposed", [&](SavedState& s) { recomposed(*s.result->opportunities[0].researchedSetup); },
            {"result"}},
        {"a stage's proposed guide recomposed",
            [&](SavedState& s) { recomposed(*(*s.result->diagnostics)[0].proposed[0].researchedSetup); }, {"result"}},
        {"a task's estimate", [](SavedState& s) { s.taskMemory->records[0].current.manualTiming->seconds = 120; },
            {"taskMemory"}},
        {"the seeded mark", [](SavedState& s) { s.taskMemory->hasSeededHistory = true; }, {"taskMemory"}},
        {"a suggestion's feedback and the summary",
            [](SavedState& s) {
                s.result->opportunities[0].feedback = "dismissed";
                s.result->summary = "Two workflows";
            },
            {"result"}},
        {"results a version 2 snapshot does not write",
            [&](SavedState& s) {
                WorkflowRequirements& requirements = *taskGuide(s).requirements;
                requirements.unresolvedResults.clear();
                requirements.requiredResults.clear();
            },
            {}, [&](SavedState& s) { taskGuide(s).requirements->snapshotVersion = 2; }},
        {"the result gone", [](SavedState& s) { s.result.reset(); }, {"result"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SavedState base = stateWithGuidesEverywhere();
        c.onBoth(base);
        SavedState changed = base;
        c.edit(changed);

        const std::optional<SavedState::InPlaceChanges> changes = changed.inPlaceChangesSince(base);
        ASSERT_TRUE(changes);
        EXPECT_TRUE(changes->entries.empty());
        std::vector<std::string> keys;
        for (const SavedState::ChangedProperty& property : changes->properties)
            keys.push_back(property.key);
        EXPECT_EQ(keys, c.changed);
        base.applyInPlaceChanges(*changes, fixtures::stateReadingTime);
        EXPECT_EQ(base.encoded(), changed.encoded());
    }
}

// A writer tells the lists of each capture as what changed since the
// last ones: entries replaced at their places, entries dropped from a
// list's start and added at its end. Applied to the older lists, the changes
// give the newer ones byte for byte, whether found against the older state
// or its marks; any other change is none, and goes whole.
TEST(SavedStateDocument, ListChangesTurnTheOlderListsIntoTheNewer)
{
    const auto entry
        = [](const char* id, double at) { return SharedActivity(fixtures::detailedObservation(id, at, at + 5)); };
    const auto renamed = [](const SharedActivity& old) {
        Activity copy = *old;
        copy.title = "Renamed";
        return SharedActivity(copy);
    };
    using Edit = std::function<void(SavedState&)>;
    const struct Case {
        const char* name;
        Edit edit;
        bool expressed;
        std::size_t grown = 0;
    } cases[] = {
        {"nothing", [](SavedState&) {}, true},
        {"an entry replaced", [&](SavedState& s) { s.activities[1] = renamed(s.activities[1]); }, true},
        {"one added to the history and the queue",
            [&](SavedState& s) {
                s.activities.push_back(entry("d", 400));
                s.pendingActivities->push_back(s.activities.back());
            },
            true, 2},
        {"the oldest dropped as one is added",
            [&](SavedState& s) {
                s.activities.erase(s.activities.begin());
                s.activities.push_back(entry("d", 400));
            },
            true, 1},
        {"two dropped, one kept replaced, one added",
            [&](SavedState& s) {
                s.activities.erase(s.activities.begin(), s.activities.begin() + 2);
                s.activities[0] = renamed(s.activities[0]);
                s.activities.push_back(entry("d", 400));
            },
            true, 1},
        {"an added entry replaced by the next capture's",
            [&](SavedState& s) {
                s.activities.push_back(entry("d", 400));
                s.activities.back() = renamed(s.activities.back());
            },
            true, 1},
        {"every entry dropped and a new one added", [&](SavedState& s) { s.activities = {entry("d", 400)}; }, true, 1},
        {"the queue emptied", [](SavedState& s) { s.pendingActivities->clear(); }, true, 1},
        {"one put in the middle of the queue",
            [&](SavedState& s) { s.pendingActivities->insert(s.pendingActivities->begin() + 1, entry("d", 150)); },
            false},
        {"one taken from the middle", [](SavedState& s) { s.activities.erase(s.activities.begin() + 1); }, false},
        {"two swapped", [](SavedState& s) { std::swap(s.activities[0], s.activities[1]); }, false},
        {"a list that was absent", [&](SavedState& s) { s.reviewedActivities = SavedState::Observations{}; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SavedState base;
        base.activities = {entry("a", 100), entry("b", 200), entry("c", 300)};
        base.pendingActivities = {base.activities[1], base.activities[2]};
        SavedState changed = base;
        c.edit(changed);

        const std::optional<SavedState::EntryChanges> sinceState = changed.changedEntriesSince(base);
        const std::optional<SavedState::EntryChanges> sinceMarks = changed.changedEntriesSince(base.listMarks());
        ASSERT_EQ(sinceState.has_value(), c.expressed);
        ASSERT_EQ(sinceMarks.has_value(), c.expressed);
        if (!c.expressed)
            continue;
        EXPECT_EQ(sinceState->grown.size(), c.grown);
        for (const SavedState::EntryChanges* changes : {&*sinceState, &*sinceMarks}) {
            SavedState applied = base;
            applied.applyEntryChanges(*changes);
            EXPECT_EQ(applied.encoded(), changed.encoded());
            SavedState::ListMarks marks = base.listMarks();
            marks.apply(*changes);
            EXPECT_TRUE(changed.changedEntriesSince(marks).value().replaced.empty());
            EXPECT_TRUE(changed.changedEntriesSince(marks).value().grown.empty());
        }
    }
}

TEST(SavedStateDocument, AnObservationThatCannotBeEncodedFailsTheWrite)
{
    SavedState state;
    Activity broken = fixtures::reviewObservation("a", 0, 10);
    broken.lastSeen = Date{std::numeric_limits<double>::infinity()};
    state.activities = sharedActivities({broken});
    EXPECT_THROW(state.encoded(), std::domain_error);
    EXPECT_THROW(state.encoded(), std::domain_error); // tried again, not cached as empty
}

} // namespace
} // namespace skeinwell

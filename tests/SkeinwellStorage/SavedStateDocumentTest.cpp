#include <gtest/gtest.h>

#include <string>

#include "SkeinwellCore/Foundation/Errors.hpp"
#include "SkeinwellCore/Foundation/Json.hpp"
#include "SkeinwellStorage/SavedState.hpp"
#include "tests/Support/RoundTrip.hpp"
#include "tests/SkeinwellStorage/SavedStateFixtures.hpp"

namespace skeinwell {
namespace {

using fixtures::readState;

SavedState readStateText(std::string_view text)
{
    const nlohmann::json parsed = JsonReader::parse(text);
    return readState(JsonReader(parsed));
}

TEST(SavedStateDocument, FullyPopulatedStateRoundTripsAndStreamsTheTreeBytes)
{
    const SavedState state = fixtures::populatedState();
    fixtures::expectRoundTripReading(state, readState);
    fixtures::expectStreamMatchesTree(state);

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
    const SavedState read = readStateText(R"({"activities":[]})");
    EXPECT_EQ(read.encoded(), R"({"activities":[]})");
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
    for (const auto& c : cases)
        fixtures::expectDecodingFailure(readState, c.text, c.keyPath);

    // An observation id twice in one list is damage, not something to repair
    // by picking a copy; the same id in the history and the queue is normal.
    const std::string first = JsonWriter().write(fixtures::reviewObservation("obs-1", 0, 10).toJson());
    const std::string second = JsonWriter().write(fixtures::reviewObservation("obs-2", 20, 30).toJson());
    fixtures::expectDecodingFailure(readState,
        R"({"activities":[)" + first + "],\"pendingActivities\":[" + first + ',' + second + ',' + first + "]}",
        "pendingActivities[2].id");
    EXPECT_EQ(readStateText(R"({"activities":[)" + first + "],\"pendingActivities\":[" + first + "]}")
                  .pendingActivities->size(),
        1u);
}

TEST(SavedStateDocument, NullReadsAsAbsentAndUnknownKeysAreIgnored)
{
    const SavedState state = readStateText(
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

TEST(SavedStateDocument, KeepsTheRemovedIdentifiersItReads)
{
    const SavedState state = readStateText(R"({"activities":[],"removedWorkflowObservationIDs":["a","b"]})");
    EXPECT_EQ(state.removedWorkflowObservationIDs, (std::vector<std::string>{"a", "b"}));
    EXPECT_NE(state.encoded().find("removedWorkflowObservationIDs"), std::string::npos);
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

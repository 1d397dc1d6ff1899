#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "SkeinwellCore/Foundation/Digest.hpp"
#include "SkeinwellCore/Foundation/Json.hpp"
#include "SkeinwellCore/Review/BackgroundReviewCheckpoint.hpp"
#include "tests/Support/Numbers.hpp"
#include "tests/Support/ReviewFixtures.hpp"
#include "tests/Support/RoundTrip.hpp"

namespace skeinwell {
namespace {

using fixtures::reviewObservation;

std::vector<std::string> checkpointIDs(const std::vector<Activity>& entries)
{
    std::vector<std::string> ids;
    for (const Activity& entry : entries)
        ids.push_back(entry.id);
    return ids;
}

BackgroundReviewCheckpoint decodedCheckpoint(std::string_view text)
{
    const nlohmann::json parsed = JsonReader::parse(text);
    return BackgroundReviewCheckpoint::fromJson(JsonReader(parsed));
}

TEST(BackgroundReviewCheckpoint, RevisionDigestIsTheDigestOfTheStoredBytes)
{
    const Activity observation = reviewObservation("a", 0, 10);
    EXPECT_EQ(BackgroundReviewCheckpoint::revisionDigest(observation),
        sha256Hex(JsonWriter::canonical().write(observation.toJson())));
    Activity unencodable = observation;
    unencodable.lastSeen = Date{fixtures::infinity};
    EXPECT_FALSE(BackgroundReviewCheckpoint::revisionDigest(unencodable));
}

TEST(BackgroundReviewCheckpoint, ReviewedObservationsStayReviewedUntilWhatTheyShowChanges)
{
    BackgroundReviewCheckpoint checkpoint;
    const Activity observation = reviewObservation("a", 0, 10);
    EXPECT_FALSE(checkpoint.isReviewed(observation));
    checkpoint.markReviewed(std::vector{observation});
    EXPECT_TRUE(checkpoint.isReviewed(observation));

    Activity seenAgain = observation;
    seenAgain.lastSeen = observation.lastSeen + 60;
    seenAgain.samples = 3;
    EXPECT_TRUE(checkpoint.isReviewed(seenAgain));
    Activity changed = observation;
    changed.text += " and shipped";
    EXPECT_FALSE(checkpoint.isReviewed(changed));

    // A checkpoint saved before the semantic map existed knows only exact
    // revisions, until the next review records fingerprints.
    BackgroundReviewCheckpoint legacy
        = decodedCheckpoint(R"({"reviewedRevisions":{"a":")" + *BackgroundReviewCheckpoint::revisionDigest(observation)
            + "\"}}");
    EXPECT_FALSE(legacy.reviewedSemanticRevisions);
    EXPECT_TRUE(legacy.isReviewed(observation));
    EXPECT_FALSE(legacy.isReviewed(seenAgain));
    legacy.markReviewed(std::vector{seenAgain});
    EXPECT_TRUE(legacy.isReviewed(observation));
}

TEST(BackgroundReviewCheckpoint, AnObservationWithoutADigestIsNeverReviewedButKeepsItsFingerprint)
{
    BackgroundReviewCheckpoint checkpoint;
    Activity unencodable = reviewObservation("a", 0, 10);
    unencodable.timestamp = Date{fixtures::nan};
    checkpoint.markReviewed(std::vector{unencodable});
    EXPECT_TRUE(checkpoint.reviewedRevisions.empty());
    EXPECT_EQ(checkpoint.reviewedSemanticRevisions->at("a"), unencodable.evidenceFingerprint(true));
    EXPECT_FALSE(checkpoint.isReviewed(unencodable));
}

TEST(BackgroundReviewCheckpoint, DeferralsBelongToOneModelScopeAndVersion)
{
    EXPECT_EQ(BackgroundReviewCheckpoint::deferralScope("gpt-6.1-sol", "personal-openai", 10),
        sha256Hex("15:personal-openai11:gpt-6.1-sol2:10"));
    EXPECT_EQ(BackgroundReviewCheckpoint::deferralScope(" gpt-6.1-sol\n", "personal-openai", 10),
        BackgroundReviewCheckpoint::deferralScope("gpt-6.1-sol", "personal-openai", 10));

    BackgroundReviewCheckpoint checkpoint;
    checkpoint.markDeferred({}, "gpt-6.1-sol", "personal-openai", 10);
    EXPECT_FALSE(checkpoint.deferredRevisions);

    const Activity observation = reviewObservation("a", 0, 10);
    checkpoint.markDeferred(std::vector{observation}, " gpt-6.1-sol ", "personal-openai", 10);
    EXPECT_TRUE(checkpoint.isDeferred(observation, "gpt-6.1-sol", "personal-openai", 10));
    EXPECT_FALSE(checkpoint.isDeferred(observation, "gpt-6-luna", "personal-openai", 10));
    EXPECT_FALSE(checkpoint.isDeferred(observation, "gpt-6.1-sol", "included-abc", 10));
    EXPECT_FALSE(checkpoint.isDeferred(observation, "gpt-6.1-sol", "personal-openai", 11));
    Activity changed = observation;
    changed.title = "Order 1043 - Shop admin";
    EXPECT_FALSE(checkpoint.isDeferred(changed, "gpt-6.1-sol", "personal-openai", 10));
    EXPECT_FALSE(checkpoint.isReviewed(observation)); // deferring is not reviewing
}

TEST(BackgroundReviewCheckpoint, PruneForgetsWhatIsNoLongerRetained)
{
    BackgroundReviewCheckpoint checkpoint;
    const Activity a = reviewObservation("a", 0, 10);
    const Activity b = reviewObservation("b", 20, 30);
    checkpoint.markReviewed(std::vector{a, b});
    checkpoint.markDeferred(std::vector{a}, "gpt-6.1-sol", "personal-openai", 10);
    checkpoint.markDeferred(std::vector{b}, "gpt-6-luna", "personal-openai", 10);

    checkpoint.prune({"b"});
    EXPECT_EQ(checkpoint.reviewedRevisions.size(), 1u);
    EXPECT_TRUE(checkpoint.isReviewed(b));
    EXPECT_EQ(checkpoint.deferredRevisions->size(), 1u);
    EXPECT_TRUE(checkpoint.isDeferred(b, "gpt-6-luna", "personal-openai", 10));

    checkpoint.prune({});
    EXPECT_TRUE(checkpoint.reviewedRevisions.empty());
    ASSERT_TRUE(checkpoint.reviewedSemanticRevisions);
    EXPECT_TRUE(checkpoint.reviewedSemanticRevisions->empty());
    EXPECT_FALSE(checkpoint.deferredRevisions);
    EXPECT_EQ(JsonWriter().write(checkpoint.toJson()), R"({"reviewedRevisions":{},"reviewedSemanticRevisions":{}})");
}

// Copies share their maps: a writer on one copy leaves every other copy as
// it was, and does to the copy what it does to a checkpoint that shares
// nothing. Equality holds exactly when the stored forms are equal.
TEST(BackgroundReviewCheckpoint, AWriterChangesOnlyItsOwnCopy)
{
    struct Case {
        const char* name;
        std::function<void(BackgroundReviewCheckpoint&)> write;
    };
    const Activity a = reviewObservation("a", 0, 10);
    const Activity b = reviewObservation("b", 20, 30);
    Activity changedB = b;
    changedB.text += " and shipped";
    const std::vector<Case> cases = {
        {"a new observation reviewed", [&](auto& c) { c.markReviewed(std::vector{reviewObservation("c", 40, 50)}); }},
        {"a reviewed observation changed", [&](auto& c) { c.markReviewed(std::vector{changedB}); }},
        {"the same observation reviewed again", [&](auto& c) { c.markReviewed(std::vector{a}); }},
        {"deferred in the same scope", [&](auto& c) { c.markDeferred(std::vector{b}, "gpt-6.1-sol", "personal-openai", 10); }},
        {"deferred in another scope", [&](auto& c) { c.markDeferred(std::vector{b}, "gpt-6-luna", "personal-openai", 10); }},
        {"pruned", [](auto& c) { c.prune({"b"}); }},
        {"pruned of nothing", [](auto& c) { c.prune({"a", "b"}); }},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        BackgroundReviewCheckpoint original;
        original.markReviewed(std::vector{a, b});
        original.markDeferred(std::vector{a}, "gpt-6.1-sol", "personal-openai", 10);
        const std::string before = JsonWriter().write(original.toJson());
        BackgroundReviewCheckpoint apart = decodedCheckpoint(before);
        EXPECT_EQ(apart, original) << "distinct maps of the same entries";

        BackgroundReviewCheckpoint copy = original;
        test.write(copy);
        test.write(apart);

        EXPECT_EQ(JsonWriter().write(original.toJson()), before);
        const std::string after = JsonWriter().write(copy.toJson());
        EXPECT_EQ(after, JsonWriter().write(apart.toJson()));
        EXPECT_EQ(copy == original, after == before);
        EXPECT_EQ(copy, apart);
    }
}

TEST(BackgroundReviewCheckpoint, PendingEntriesBringTheirCloseNeighbours)
{
    struct Case {
        double gapBefore; // from the reviewed neighbour's end to the pending one's beginning
        double gapAfter; // from the pending one's end to the next reviewed one's beginning
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {90, 90, {"before", "pending", "after"}},
        {91, 91, {"pending"}},
        {-5, 200, {"before", "pending"}}, // overlapping visits are close
        {200, 0, {"pending", "after"}},
    };
    for (const Case& c : cases) {
        const Activity before = reviewObservation("before", 0, 100);
        const Activity pending = reviewObservation("pending", 100 + c.gapBefore, 150 + c.gapBefore);
        const Activity after = reviewObservation("after", 150 + c.gapBefore + c.gapAfter, 1000 + c.gapBefore);
        const Activity far = reviewObservation("far", 5000, 5010);
        BackgroundReviewCheckpoint checkpoint;
        checkpoint.markReviewed(std::vector{before, after, far});
        EXPECT_EQ(checkpointIDs(checkpoint.pendingEntries(std::vector{far, after, pending, before})), c.expected)
            << c.gapBefore << " " << c.gapAfter;
    }
    BackgroundReviewCheckpoint empty;
    const std::vector<Activity> unreviewed = {reviewObservation("b", 10, 10), reviewObservation("a", 10, 10)};
    EXPECT_EQ(checkpointIDs(empty.pendingEntries(unreviewed)), (std::vector<std::string>{"a", "b"}));
}

TEST(BackgroundReviewCheckpoint, ReadsAndWritesItsJson)
{
    BackgroundReviewCheckpoint checkpoint;
    fixtures::expectRoundTrip(checkpoint);
    EXPECT_EQ(JsonWriter().write(checkpoint.toJson()), R"({"reviewedRevisions":{}})");
    checkpoint.markReviewed(std::vector{reviewObservation("a", 0, 10)});
    checkpoint.markDeferred(std::vector{reviewObservation("b", 0, 10)}, "gpt-6.1-sol", "personal-openai", 10);
    fixtures::expectRoundTrip(checkpoint);
    const nlohmann::json parsed = JsonReader::parse(JsonWriter().write(checkpoint.toJson()));
    EXPECT_EQ(BackgroundReviewCheckpoint::fromJson(JsonReader(parsed)), checkpoint);

    fixtures::expectDecodingFailure(BackgroundReviewCheckpoint::fromJson, "{}", "reviewedRevisions");
    fixtures::expectDecodingFailure(
        BackgroundReviewCheckpoint::fromJson, R"({"reviewedRevisions":{"a":1}})", "reviewedRevisions.a");
    fixtures::expectDecodingFailure(BackgroundReviewCheckpoint::fromJson,
        R"({"reviewedRevisions":{},"deferredRevisions":{"s":{"a":false}}})", "deferredRevisions.s.a");
    EXPECT_FALSE(decodedCheckpoint(R"({"reviewedRevisions":{},"deferredRevisions":null})").deferredRevisions);
}

} // namespace
} // namespace skeinwell

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "SkeinwellCore/Foundation/Json.hpp"
#include "SkeinwellCore/Observation/ActivityHistory.hpp"
#include "SkeinwellCore/Observation/ObservationCompression.hpp"
#include "SkeinwellCore/Review/BackgroundReviewBatch.hpp"
#include "tests/Support/ReviewFixtures.hpp"
#include "tests/Support/RoundTrip.hpp"
#include "tests/Support/ScreenshotFixtures.hpp"

namespace skeinwell {
namespace {

using fixtures::ObservedKind;
using fixtures::reviewObservation;

const std::string batchReadFailure(BackgroundReviewBatch::readMessage);
const std::string batchWindowFailure(BackgroundReviewBatch::windowMessage);

std::string batchID(std::size_t i) { return "obs-" + std::to_string(100'000 + i); }

std::string repeatedText(std::string_view piece, std::size_t times)
{
    std::string text;
    for (std::size_t i = 0; i < times; ++i)
        text += piece;
    return text;
}

// A window batch of `fresh` new observations behind `context` context ones,
// a second apart, with short texts.
BackgroundReviewBatch windowBatch(std::size_t fresh, std::size_t context)
{
    std::vector<Activity> entries;
    for (std::size_t i = 0; i < context + fresh; ++i)
        entries.push_back(reviewObservation(batchID(i), static_cast<double>(i), static_cast<double>(i)));
    BackgroundReviewBatch batch("gpt-6.1-sol", "personal-openai", fixtures::reviewEpoch, std::move(entries), {}, "");
    batch.windowVersion = 1;
    batch.newObservationIDs.emplace();
    for (std::size_t i = context; i < context + fresh; ++i)
        batch.newObservationIDs->push_back(batchID(i));
    return batch;
}

// The message validate() fails with, or "" when it passes.
std::string validationFailure(const BackgroundReviewBatch& batch)
{
    try {
        batch.validate();
        return "";
    } catch (const AnalysisError& error) {
        return error.message();
    }
}

TEST(BackgroundReviewBatch, ValidateChecksTheRecordThenTheWindow)
{
    struct Case {
        std::string name;
        std::function<void(BackgroundReviewBatch&)> change;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"sound window", [](BackgroundReviewBatch&) {}, ""},
        {"version 2", [](BackgroundReviewBatch& b) { b.version = 2; }, batchReadFailure},
        {"no model", [](BackgroundReviewBatch& b) { b.model.clear(); }, batchReadFailure},
        {"no scope", [](BackgroundReviewBatch& b) { b.scopeIdentity.clear(); }, batchReadFailure},
        {"creation time", [](BackgroundReviewBatch& b) { b.createdAt = Date{std::nan("")}; }, batchReadFailure},
        {"window version 2", [](BackgroundReviewBatch& b) { b.windowVersion = 2; }, batchReadFailure},
        {"repeated id", [](BackgroundReviewBatch& b) { b.entries[1].id = b.entries[0].id; }, batchReadFailure},
        {"excluded entry",
            [](BackgroundReviewBatch& b) {
                b.entries[0] = reviewObservation(b.entries[0].id, 0, 0, ObservedKind::excluded);
            },
            batchReadFailure},
        // Bytes are counted, not characters: "é" takes two.
        {"task context of 24,000 bytes", [](BackgroundReviewBatch& b) { b.taskContext = repeatedText("é", 12'000); },
            ""},
        {"task context of 24,001 bytes",
            [](BackgroundReviewBatch& b) { b.taskContext = repeatedText("é", 12'000) + "x"; }, batchReadFailure},
        {"three screenshots",
            [](BackgroundReviewBatch& b) {
                b.images = {fixtures::automaticFrame("i1", b.entries[0].id, 0),
                    fixtures::automaticFrame("i2", b.entries[0].id, 0),
                    fixtures::automaticFrame("i3", b.entries[0].id, 0)};
            },
            batchReadFailure},
        {"attached screenshot",
            [](BackgroundReviewBatch& b) { b.images = {fixtures::attachedImage("i1", b.entries[0].id)}; }, batchReadFailure},
        {"time running backwards",
            [](BackgroundReviewBatch& b) { b.entries[3].lastSeen = b.entries[3].timestamp - 5; },
            std::string(PendingActivityHistory::readFailure)},
        {"no new ids", [](BackgroundReviewBatch& b) { b.newObservationIDs.reset(); }, batchWindowFailure},
        {"repeated new id", [](BackgroundReviewBatch& b) { b.newObservationIDs->push_back(b.entries[20].id); },
            batchWindowFailure},
        {"new id of nothing", [](BackgroundReviewBatch& b) { b.newObservationIDs->back() = "elsewhere"; },
            batchWindowFailure},
        {"61 new", [](BackgroundReviewBatch& b) { b = windowBatch(61, 7); }, batchWindowFailure},
        {"9 context", [](BackgroundReviewBatch& b) { b = windowBatch(60, 9); }, batchWindowFailure},
        {"over 48,000 bytes",
            [](BackgroundReviewBatch& b) {
                // Five windows of 3,400 three-byte characters each, written in full.
                b = windowBatch(5, 0);
                for (Activity& entry : b.entries) {
                    entry.title = "Ledger " + entry.id;
                    entry.text = repeatedText("€", 3400);
                }
            },
            batchWindowFailure},
        {"earlier format of 500 entries",
            [](BackgroundReviewBatch& b) {
                b = windowBatch(500, 0);
                b.windowVersion.reset();
                b.newObservationIDs.reset();
            },
            ""},
    };
    for (const Case& c : cases) {
        BackgroundReviewBatch batch = windowBatch(60, 8);
        c.change(batch);
        EXPECT_EQ(validationFailure(batch), c.expected) << c.name;
    }
}

TEST(BackgroundReviewBatch, WindowTextLimitIsTheObservationTextsSize)
{
    // Six windows of 2,500 three-byte characters, each written in full,
    // filled up to the limit with a few more characters.
    BackgroundReviewBatch batch = windowBatch(6, 0);
    for (Activity& entry : batch.entries) {
        entry.title = "Ledger " + entry.id;
        entry.text = repeatedText("€", 2500);
    }
    const std::size_t size = ObservationCompression::text(batch.entries).size();
    ASSERT_LT(size, BackgroundReviewBatch::maximumCompressedBytes);
    const std::size_t missing = BackgroundReviewBatch::maximumCompressedBytes - size;
    for (Activity& entry : batch.entries)
        entry.text += std::string(missing / batch.entries.size(), 'x');
    batch.entries.back().text += std::string(missing % batch.entries.size(), 'x');
    EXPECT_EQ(ObservationCompression::text(batch.entries).size(), BackgroundReviewBatch::maximumCompressedBytes);
    EXPECT_EQ(validationFailure(batch), "");
    batch.entries.back().text += "x";
    EXPECT_EQ(validationFailure(batch), batchWindowFailure);
}

TEST(BackgroundReviewBatch, ValidateBoundsTheEntryCount)
{
    struct Case {
        std::size_t entries;
        bool valid;
    };
    for (const Case c : {Case{1, false}, Case{2, true}, Case{4000, true}, Case{4001, false}}) {
        BackgroundReviewBatch batch = windowBatch(c.entries, 0);
        batch.windowVersion.reset();
        batch.newObservationIDs.reset();
        EXPECT_EQ(validationFailure(batch), c.valid ? "" : batchReadFailure) << c.entries;
    }
}

TEST(BackgroundReviewBatch, IsPermittedOnlyUnderTheSameModelScopeAndPermissions)
{
    BackgroundReviewBatch batch = windowBatch(2, 0);
    ObservationControl giftWrap;
    giftWrap.role = "checkbox";
    giftWrap.label = "Gift wrap";
    giftWrap.value = "on";
    batch.entries[0].controls = std::vector{giftWrap};
    ObservationIDViews permitted = {batch.entries[0].id, batch.entries[1].id, "other"};
    const auto permittedWith = [&](std::string_view exclusions) {
        return batch.isPermitted("gpt-6.1-sol", "personal-openai", permitted, exclusions, false);
    };
    EXPECT_TRUE(permittedWith(""));
    EXPECT_TRUE(permittedWith("\n  \n"));
    EXPECT_FALSE(batch.isPermitted("gpt-6-luna", "personal-openai", permitted, "", true));
    EXPECT_FALSE(batch.isPermitted("gpt-6.1-sol", "included-abc", permitted, "", true));
    for (const std::string_view term : {"order 1042", "berlin customer", "gift wrap", "firefox", "mozilla"})
        EXPECT_FALSE(permittedWith(term)) << term;
    // A term that spans the title and the text, or a label and its value,
    // is matched across the line feed only as the matcher itself allows.
    EXPECT_TRUE(permittedWith("shop adminorder"));

    batch.images = {fixtures::automaticFrame("i1", batch.entries[0].id, 0)};
    EXPECT_FALSE(permittedWith(""));
    EXPECT_TRUE(batch.isPermitted("gpt-6.1-sol", "personal-openai", permitted, "", true));

    permitted.erase(batch.entries[1].id);
    EXPECT_FALSE(batch.isPermitted("gpt-6.1-sol", "personal-openai", permitted, "", true));

    batch.entries.clear();
    EXPECT_TRUE(batch.isPermitted("gpt-6.1-sol", "personal-openai", {}, "", true));
}

TEST(BackgroundReviewBatch, ReadsStrictlyAndWritesSortedKeys)
{
    BackgroundReviewBatch batch = windowBatch(2, 1);
    batch.taskContext = "Tag new subscribers";
    fixtures::expectRoundTrip(batch);
    BackgroundReviewBatch earlier = windowBatch(2, 0);
    earlier.windowVersion.reset();
    earlier.newObservationIDs.reset();
    fixtures::expectRoundTrip(earlier);

    const std::string written = JsonWriter().write(earlier.toJson());
    EXPECT_TRUE(written.starts_with(R"({"createdAt":800000000.0,"entries":[)")) << written;
    EXPECT_EQ(written.find("windowVersion"), std::string::npos);
    const nlohmann::json parsed = JsonReader::parse(written);
    EXPECT_EQ(BackgroundReviewBatch::fromJson(JsonReader(parsed)), earlier);

    for (const std::string_view key :
        {"version", "model", "scopeIdentity", "createdAt", "entries", "images", "taskContext"}) {
        nlohmann::json missing = batch.toJson();
        missing.erase(std::string(key));
        fixtures::expectDecodingFailure(BackgroundReviewBatch::fromJson, JsonWriter().write(missing), key);
    }
    nlohmann::json mistyped = batch.toJson();
    mistyped["newObservationIDs"] = {1, 2};
    fixtures::expectDecodingFailure(
        BackgroundReviewBatch::fromJson, JsonWriter().write(mistyped), "newObservationIDs[0]");
}

} // namespace
} // namespace skeinwell

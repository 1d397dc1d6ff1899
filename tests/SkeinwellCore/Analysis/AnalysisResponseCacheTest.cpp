#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

#include "SkeinwellCore/Analysis/AnalysisResponseCache.hpp"
#include "SkeinwellCore/Foundation/Digest.hpp"
#include "SkeinwellCore/Review/Demo.hpp"
#include "SkeinwellCore/Review/WorkflowReview.hpp"
#include "tests/Support/FileFixtures.hpp"

using namespace skeinwell;
using namespace skeinwell::fixtures;
namespace fs = std::filesystem;

namespace {

constexpr std::string_view replyBody = R"({"model":"gpt-6-luna","input":[{"role":"user","content":"obs-1"}]})";
constexpr double replyHour = 3600;

ToolEvidenceReport sampleReport(std::string summary = "Orders copied into the sheet")
{
    return {std::move(summary),
        {{"f1", "Shop admin", "reference", "Order 1042 is open", {"Order"}, {"obs-1"}, false, {}}}, std::nullopt};
}

class AnalysisResponseCacheTest : public ::testing::Test {
protected:
    TemporaryFolder root;
    fs::path folder = root.path() / "scope" / "analysis-checkpoints";
    ManualClock clock;
    AnalysisResponseCache cache{folder, &clock};

    fs::path entry(std::string_view body, std::string_view suffix = ".json") const
    {
        return folder / (AnalysisResponseCache::key(body) + std::string(suffix));
    }
    void age(const fs::path& path, double seconds) const { setModificationTime(path, clock.now() - seconds); }
    void plant(const std::string& name, const std::string& bytes) const
    {
        fs::create_directories(folder);
        writeTextFile(folder / name, bytes);
    }
};

TEST_F(AnalysisResponseCacheTest, KeyIsTheDigestOfTheBodyWithSortedKeys)
{
    EXPECT_EQ(AnalysisResponseCache::key(R"({"b": [1, 2.5], "a": "x/y"})"), sha256Hex(R"({"a":"x\/y","b":[1,2.5]})"));
    struct Case {
        std::string_view first;
        std::string_view second;
        bool same;
    };
    const Case cases[] = {
        {R"({"a":1,"b":{"c":2,"d":3}})", R"({ "b" : {"d":3,"c":2}, "a" : 1 })", true},
        {R"({"a":1,"b":2})", R"({"a":1,"b":3})", false},
        {R"({"a":"1"})", R"({"a":1})", false},
        {R"({"a":[1,2]})", R"({"a":[2,1]})", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AnalysisResponseCache::key(c.first) == AnalysisResponseCache::key(c.second), c.same)
            << c.first << " / " << c.second;
}

TEST_F(AnalysisResponseCacheTest, EveryOperationRefusesABodyThatIsNotJson)
{
    plant(AnalysisResponseCache::key(replyBody) + ".json", "{}");
    for (const std::string_view body :
        {std::string_view(), std::string_view("not json"), std::string_view("{\"a\":")}) {
        EXPECT_THROW(cache.load<ToolEvidenceReport>(body), DecodingError);
        EXPECT_THROW(cache.loadForRevalidation<ToolEvidenceReport>(body), DecodingError);
        EXPECT_THROW(cache.save(sampleReport(), body), DecodingError);
        EXPECT_THROW(cache.reject(body), DecodingError);
        EXPECT_THROW(cache.remove(body), DecodingError);
    }
    EXPECT_EQ(namesIn(folder), std::vector<std::string>{AnalysisResponseCache::key(replyBody) + ".json"});
}

TEST_F(AnalysisResponseCacheTest, EveryAnswerTypeComesBackAsSaved)
{
    const ToolEvidenceReport report = sampleReport();
    cache.save(report, replyBody);
    EXPECT_EQ(cache.load<ToolEvidenceReport>(replyBody), report);

    WorkflowReview review;
    review.summary = "One job";
    review.discardedCandidates = {{"f2", "Only read"}};
    const std::string reviewBody = R"({"stage":"grouping"})";
    cache.save(review, reviewBody);
    EXPECT_EQ(cache.load<WorkflowReview>(reviewBody), review);

    const Opportunity suggestion = Demo::result().opportunities.at(0);
    const WorkflowDesignAnswer design = {{"slot-1", suggestion}, {"slot-2", std::nullopt}};
    const std::string designBody = R"({"stage":"design"})";
    cache.save(design, designBody);
    const nlohmann::json stored = JsonReader::parse(readTextFile(entry(designBody)));
    EXPECT_TRUE(stored.at("slot-2").is_null());
    const std::optional<WorkflowDesignAnswer> loaded = cache.load<WorkflowDesignAnswer>(designBody);
    ASSERT_TRUE(loaded);
    ASSERT_EQ(loaded->size(), 2u);
    EXPECT_FALSE(loaded->at("slot-2").has_value());
    ASSERT_TRUE(loaded->at("slot-1").has_value());
    EXPECT_EQ(JsonWriter().write(loaded->at("slot-1")->toJson()), JsonWriter().write(suggestion.toJson()));

    const std::vector<std::uint8_t> raw = {0x00, 0xFF, '{', 0x80, '\n'};
    const std::string rawBody = R"({"stage":"research"})";
    cache.save(raw, rawBody);
    EXPECT_EQ(readTextFile(entry(rawBody)), "\"AP97gAo=\"");
    EXPECT_EQ(cache.load<std::vector<std::uint8_t>>(rawBody), raw);
}

TEST_F(AnalysisResponseCacheTest, FolderAndFilesAreOwnerOnlyAndAnExistingFolderKeepsItsMode)
{
    cache.save(sampleReport(), replyBody);
    EXPECT_EQ(permissionsOf(folder), 0700u);
    EXPECT_EQ(permissionsOf(folder.parent_path()), 0700u);
    EXPECT_EQ(permissionsOf(entry(replyBody)), 0600u);

    const fs::path shared = root.path() / "shared";
    fs::create_directories(shared);
    ASSERT_EQ(chmod(shared.c_str(), 0750), 0);
    AnalysisResponseCache(shared, &clock).save(sampleReport(), replyBody);
    EXPECT_EQ(permissionsOf(shared), 0750u);
}

TEST_F(AnalysisResponseCacheTest, AnEntryIsServedForADayAndPrunedOnlyAfterIt)
{
    struct Case {
        double ageHours;
        bool served;
        bool pruned;
    };
    const Case cases[] = {{23, true, false}, {24, false, false}, {25, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ageHours);
        cache.save(sampleReport(), replyBody);
        age(entry(replyBody), c.ageHours * replyHour);
        EXPECT_EQ(cache.load<ToolEvidenceReport>(replyBody).has_value(), c.served);
        EXPECT_EQ(cache.loadForRevalidation<ToolEvidenceReport>(replyBody).has_value(), c.served);
        EXPECT_TRUE(fs::exists(entry(replyBody))) << "a lookup never removes";
        cache.prune();
        EXPECT_EQ(!fs::exists(entry(replyBody)), c.pruned);
    }
}

TEST_F(AnalysisResponseCacheTest, ModificationTimesKeepTheirFraction)
{
    cache.save(sampleReport(), replyBody);
    setModificationTime(entry(replyBody), clock.now() - AnalysisResponseCache::lifetime + 0.25);
    EXPECT_TRUE(cache.load<ToolEvidenceReport>(replyBody));
    clock.advance(0.5);
    EXPECT_FALSE(cache.load<ToolEvidenceReport>(replyBody));
}

TEST_F(AnalysisResponseCacheTest, ARejectedAnswerServesOnlyRevalidationUntilANewSave)
{
    cache.save(sampleReport("first"), replyBody);
    age(entry(replyBody), 2 * replyHour);
    const Date written = LocalFiles().status(entry(replyBody)).modified;

    cache.reject(replyBody);
    EXPECT_FALSE(fs::exists(entry(replyBody)));
    EXPECT_EQ(LocalFiles().status(entry(replyBody, ".rejected.json")).modified, written);
    EXPECT_FALSE(cache.load<ToolEvidenceReport>(replyBody));
    EXPECT_EQ(cache.loadForRevalidation<ToolEvidenceReport>(replyBody), sampleReport("first"));

    cache.save(sampleReport("second"), replyBody);
    EXPECT_EQ(cache.load<ToolEvidenceReport>(replyBody), sampleReport("second"));
    EXPECT_EQ(cache.loadForRevalidation<ToolEvidenceReport>(replyBody), sampleReport("second"));

    // A second rejection replaces the older set-aside copy; with nothing
    // stored, rejecting changes nothing.
    cache.reject(replyBody);
    EXPECT_EQ(cache.loadForRevalidation<ToolEvidenceReport>(replyBody), sampleReport("second"));
    EXPECT_NO_THROW(cache.reject(replyBody));
    EXPECT_EQ(cache.loadForRevalidation<ToolEvidenceReport>(replyBody), sampleReport("second"));

    // A stale set-aside copy is not served either.
    age(entry(replyBody, ".rejected.json"), 25 * replyHour);
    EXPECT_FALSE(cache.loadForRevalidation<ToolEvidenceReport>(replyBody));
}

TEST_F(AnalysisResponseCacheTest, RemoveKeepsTheSetAsideCopy)
{
    cache.save(sampleReport("first"), replyBody);
    cache.reject(replyBody);
    cache.save(sampleReport("second"), replyBody);
    cache.remove(replyBody);
    cache.remove(replyBody); // nothing left: no error
    EXPECT_FALSE(cache.load<ToolEvidenceReport>(replyBody));
    EXPECT_EQ(cache.loadForRevalidation<ToolEvidenceReport>(replyBody), sampleReport("first"));
}

TEST_F(AnalysisResponseCacheTest, AnEntryThatDoesNotDecodeIsAbsentAndStays)
{
    const std::string name = AnalysisResponseCache::key(replyBody) + ".json";
    const std::string contents[] = {
        R"({"observations":[]})", // an older answer without a required field
        "not json",
        R"({"summary":"x","observations":[{"id":1}]})",
        "\"AP97gAo=\"",
    };
    for (const std::string& content : contents) {
        plant(name, content);
        EXPECT_FALSE(cache.load<ToolEvidenceReport>(replyBody)) << content;
        EXPECT_FALSE(cache.load<WorkflowDesignAnswer>(replyBody)) << content;
        EXPECT_TRUE(fs::exists(folder / name));
    }
    plant(name, "\"not base64!\"");
    EXPECT_FALSE(cache.load<std::vector<std::uint8_t>>(replyBody));
    plant(name, R"({"slot":{"id":"x"}})");
    EXPECT_FALSE(cache.load<WorkflowDesignAnswer>(replyBody));

    fs::remove(folder / name);
    fs::create_directory(folder / name);
    EXPECT_FALSE(cache.load<ToolEvidenceReport>(replyBody));
    fs::remove(folder / name);
    cache.save(sampleReport(), R"({"other":true})");
    fs::create_symlink(entry(R"({"other":true})"), folder / name);
    EXPECT_FALSE(cache.load<ToolEvidenceReport>(replyBody)) << "a link is never followed";
}

TEST_F(AnalysisResponseCacheTest, RemoveReferencingDeletesEntriesThatMentionAnId)
{
    struct Case {
        std::string name;
        std::string content;
        bool removed;
    };
    const Case cases[] = {
        {"key-only.json", R"({"obs-1":"kept","other":["obs-10","xobs-1"]})", false},
        {"nested.json", R"([{"a":[{"b":{"c":["obs-1"]}}]}])", true},
        {"set-aside.rejected.json", R"({"evidenceIDs":["obs-2"]})", true},
        {"numbers.json", R"({"a":1,"b":true,"c":null,"d":[1.5]})", false},
        {"not-json.json", "not json", true},
        {"text.json", R"("obs-9")", true},
        {"number.json", "42", true},
        {"stray.txt", "not json", false},
        {"noextension", R"(["obs-1"])", false},
    };
    for (const Case& c : cases)
        plant(c.name, c.content);
    fs::create_directory(folder / "folder.json");
    writeTextFile(folder / "folder.json" / "inside", "x");

    cache.removeReferencing({"obs-1", "obs-2"});
    for (const Case& c : cases)
        EXPECT_EQ(!fs::exists(folder / c.name), c.removed) << c.name;
    EXPECT_FALSE(fs::exists(folder / "folder.json")) << "an unreadable entry goes, with its content";
}

TEST_F(AnalysisResponseCacheTest, NothingHappensWithoutIdsOrWithoutAFolder)
{
    InterposedFileCalls calls;
    const AnalysisResponseCache watched(folder, &clock, &calls);
    EXPECT_NO_THROW(watched.clear());
    EXPECT_NO_THROW(watched.prune());
    EXPECT_NO_THROW(watched.removeReferencing({"obs-1"}));
    EXPECT_FALSE(fs::exists(folder));

    plant("not-json.json", "not json");
    calls.readDirectoryCalls = 0;
    watched.removeReferencing({});
    EXPECT_EQ(calls.readDirectoryCalls, 0);
    EXPECT_TRUE(fs::exists(folder / "not-json.json"));
}

TEST_F(AnalysisResponseCacheTest, PruneDeletesEveryStaleItemWhateverItIs)
{
    cache.save(sampleReport(), replyBody);
    plant("notes.txt", "stray");
    plant(".hidden", "stray");
    fs::create_directory(folder / "old-folder");
    writeTextFile(folder / "old-folder" / "inside", "x");
    const fs::path outside = root.path() / "outside.json";
    writeTextFile(outside, "kept");
    fs::create_symlink(outside, folder / "link.json");
    plant("fresh.txt", "stray");
    for (const char* name : {"notes.txt", ".hidden", "old-folder", "link.json"})
        age(folder / name, 25 * replyHour);

    cache.prune();
    EXPECT_EQ(
        namesIn(folder), (std::vector<std::string>{AnalysisResponseCache::key(replyBody) + ".json", "fresh.txt"}));
    EXPECT_EQ(readTextFile(outside), "kept") << "a link is removed, never followed";

    cache.clear();
    EXPECT_FALSE(fs::exists(folder));
}

TEST_F(AnalysisResponseCacheTest, AnEntryThatVanishesMidwayCountsAsRemoved)
{
    InterposedFileCalls calls;
    const AnalysisResponseCache raced(folder, &clock, &calls);
    for (const char* name : {"a.json", "b.json", "c.json"}) {
        plant(name, "not json");
        age(folder / name, 25 * replyHour);
    }
    // Another cache value removes each entry just before this one does.
    calls.beforeUnlink = [&](int, const char* path) {
        if (fs::path(path).parent_path() == folder)
            ::unlink(path);
    };
    EXPECT_NO_THROW(raced.prune());
    EXPECT_TRUE(namesIn(folder).empty());

    for (const char* name : {"a.json", "b.json"})
        plant(name, "not json");
    calls.beforeUnlink = nullptr;
    calls.beforeOpen = [&](const char* path) {
        if (fs::path(path).filename() == "a.json")
            ::unlink(path);
    };
    EXPECT_NO_THROW(raced.removeReferencing({"obs-1"}));
    EXPECT_TRUE(namesIn(folder).empty());
}

TEST_F(AnalysisResponseCacheTest, ClearListsAgainWhenAnEntryAppearsMidway)
{
    InterposedFileCalls calls;
    const AnalysisResponseCache raced(folder, &clock, &calls);
    cache.save(sampleReport(), replyBody);
    int listings = 0;
    calls.afterReadDirectory = [&](std::vector<std::string>&) {
        if (++listings == 1)
            writeTextFile(folder / "late.json", "{}"); // a save landing meanwhile
    };
    EXPECT_NO_THROW(raced.clear());
    EXPECT_FALSE(fs::exists(folder));
}

} // namespace

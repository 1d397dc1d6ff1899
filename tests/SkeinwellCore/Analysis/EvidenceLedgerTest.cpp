#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "SkeinwellCore/Analysis/EvidenceLedger.hpp"
#include "SkeinwellCore/Foundation/Digest.hpp"
#include "SkeinwellCore/Foundation/Errors.hpp"
#include "SkeinwellCore/Foundation/Json.hpp"
#include "SkeinwellCore/Observation/Activity.hpp"
#include "SkeinwellCore/Observation/ObservationCompression.hpp"
#include "SkeinwellCore/Screenshots/AnalysisImage.hpp"
#include "tests/Support/FileFixtures.hpp"
#include "tests/Support/RoundTrip.hpp"
#include "tests/Support/ScreenshotFixtures.hpp"

using namespace skeinwell;
using namespace skeinwell::fixtures;
namespace fs = std::filesystem;
using Stamp = EvidenceLedger::Stamp;
using ReuseMode = EvidenceLedger::ReuseMode;

namespace {

constexpr std::string_view ledgerModel = "gpt-6-luna";
constexpr double ledgerDay = 86'400;

ToolRole ledgerFragment(std::vector<std::string> evidence, std::vector<std::string> change = {})
{
    return {"f1", "Shop admin", "reference", "Order 1042 is open", {"Order"}, std::move(evidence), !change.empty(),
        std::move(change)};
}

ToolEvidenceReport ledgerFacts(std::string summary = "Orders copied")
{
    return {std::move(summary), {ledgerFragment({"obs-1", "obs-2"}, {"obs-2"})}, std::nullopt};
}

class EvidenceLedgerTest : public ::testing::Test {
protected:
    TemporaryFolder root;
    fs::path folder = root.path() / "scope" / "evidence-parts";
    EvidenceLedger ledger{folder};
    Date now = screenshotEpoch + 100;
    std::vector<Activity> entries = {screenshotObservation("obs-1", 0, 5), screenshotObservation("obs-2", 10, 5)};

    EvidenceLedger::Part makePart(std::vector<AnalysisImage> images = {}, ReuseMode mode = ReuseMode::strict,
        ToolEvidenceReport facts = ledgerFacts()) const
    {
        return EvidenceLedger::part(entries, images, ledgerModel, std::move(facts), mode, now);
    }
    // A saved part over the given observations, made `age` seconds ago.
    EvidenceLedger::Part savePart(std::vector<Activity> over, double age, std::vector<AnalysisImage> images = {}) const
    {
        ToolEvidenceReport facts{"Nothing notable", {}, std::nullopt};
        EvidenceLedger::Part part
            = EvidenceLedger::part(over, images, ledgerModel, std::move(facts), ReuseMode::strict, now - age);
        ledger.save(part);
        return part;
    }
    std::set<std::string> partNameSet() const
    {
        const std::vector<std::string> names = partNames();
        return {names.begin(), names.end()};
    }
    std::vector<std::string> partNames() const
    {
        return fs::exists(folder) ? namesIn(folder) : std::vector<std::string>{};
    }
};

TEST_F(EvidenceLedgerTest, ScreenshotStampFeedsEveryFieldThenTheBytes)
{
    const AnalysisImage full("img-1", "obs-1", {1, 2, 3}, AnalysisImage::Origin::automatic, Date{800'000'000.5},
        std::string("abc"), "reason", 7, true, 1);
    // 800000000.5 as an IEEE-754 double is the bit pattern 0x41A7D78400100000.
    const std::string fullFeed = "14:image-scope-v2"
                                 "5:img-1"
                                 "5:obs-1"
                                 "15:value:automatic"
                                 "25:value:4739994094770585600"
                                 "9:value:abc"
                                 "10:value:true"
                                 "7:value:1"
                                 "bytes:3:\x01\x02\x03";
    EXPECT_EQ(EvidenceLedger::attachments(std::vector{full}), (std::vector<Stamp>{{"obs-1", sha256Hex(fullFeed)}}));

    const AnalysisImage bare("img-2", "obs-1", {}, AnalysisImage::Origin::manual, std::nullopt, std::nullopt,
        std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    const std::string bareFeed = "14:image-scope-v2"
                                 "5:img-2"
                                 "5:obs-1"
                                 "12:value:manual"
                                 "6:absent"
                                 "6:absent"
                                 "6:absent"
                                 "6:absent"
                                 "bytes:0:";
    EXPECT_EQ(EvidenceLedger::attachments(std::vector{bare}).at(0).digest, sha256Hex(bareFeed));
    AnalysisImage timed = bare;
    timed.capturedAt = Date{0};
    EXPECT_NE(EvidenceLedger::attachments(std::vector{timed}).at(0).digest, sha256Hex(bareFeed));
    AnalysisImage unowned = bare;
    unowned.origin.reset();
    EXPECT_NE(EvidenceLedger::attachments(std::vector{unowned}).at(0).digest, sha256Hex(bareFeed));

    // Sorted by observation id, then digest; selection details are not covered.
    AnalysisImage reselected = full;
    reselected.selectionReason = "other";
    reselected.selectionScore = 99;
    EXPECT_EQ(EvidenceLedger::attachments(std::vector{reselected}), EvidenceLedger::attachments(std::vector{full}));
    const std::vector<AnalysisImage> images = {automaticFrame("c", "obs-2", 11), full, bare};
    const std::vector<Stamp> stamps = EvidenceLedger::attachments(images);
    ASSERT_EQ(stamps.size(), 3u);
    EXPECT_EQ(stamps[0].id, "obs-1");
    EXPECT_EQ(stamps[1].id, "obs-1");
    EXPECT_LT(stamps[0].digest, stamps[1].digest);
    EXPECT_EQ(stamps[2].id, "obs-2");
}

TEST_F(EvidenceLedgerTest, PolicyCoversTheModelAndTheThreePromptTexts)
{
    const std::string text = "evidence-ledger-v1\ngpt-6-luna\n" + std::string(ToolEvidenceReport::instructions()) + "\n"
        + std::string(ObservationCompression::instructions) + "\n" + std::string(AnalysisImage::instructions);
    EXPECT_EQ(EvidenceLedger::policy("gpt-6-luna"), sha256Hex(text));
    EXPECT_NE(EvidenceLedger::policy("GPT-6-luna"), EvidenceLedger::policy("gpt-6-luna"));
    EXPECT_EQ(EvidenceLedger::hash("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST_F(EvidenceLedgerTest, ExactStampIsTheObservationTextWithItsRevisions)
{
    Activity entry = entries[0];
    const std::string text = ObservationCompression::text(std::vector{entry});
    EXPECT_EQ(EvidenceLedger::stamp(entry), (Stamp{"obs-1", sha256Hex(text)}));
    entry.visualDigest = "v1";
    EXPECT_EQ(EvidenceLedger::stamp(entry).digest, sha256Hex(text + "\nvisual-revision:v1"));
    entry.fullTextDigest = "t1";
    EXPECT_EQ(EvidenceLedger::stamp(entry).digest, sha256Hex(text + "\nfull-text-revision:t1\nvisual-revision:v1"));

    EXPECT_EQ(EvidenceLedger::textStamp(entries[0]), (Stamp{"obs-1", entries[0].evidenceFingerprint(false)}));
    EXPECT_EQ(EvidenceLedger::reviewStamp(entries[0]), (Stamp{"obs-1", entries[0].evidenceFingerprint(true)}));
}

TEST_F(EvidenceLedgerTest, FactCheck)
{
    const auto with = [](auto change) {
        ToolEvidenceReport report = ledgerFacts();
        change(report.observations[0]);
        return report;
    };
    struct Case {
        const char* name;
        ToolEvidenceReport report;
        bool valid;
    };
    const Case cases[] = {
        {"one-word summary, no fragments", {"Nothing", {}, std::nullopt}, true},
        {"blank summary, no fragments", {" \n\t ", {}, std::nullopt}, false},
        {"grounded fragment, blank summary", with([](ToolRole&) {}), true},
        {"blank tool", with([](ToolRole& f) { f.tool = " \n"; }), false},
        {"blank observation", with([](ToolRole& f) { f.observation = "  "; }), false},
        {"no evidence", with([](ToolRole& f) {
             f.evidenceIDs.clear();
             f.changeEvidenceIDs.clear();
         }),
            false},
        {"evidence outside the batch", with([](ToolRole& f) { f.evidenceIDs.push_back("obs-9"); }), false},
        {"change not among its evidence", with([](ToolRole& f) { f.evidenceIDs = {"obs-1"}; }), false},
        {"change outside the batch", with([](ToolRole& f) {
             f.evidenceIDs.push_back("obs-9");
             f.changeEvidenceIDs = {"obs-9"};
         }),
            false},
        {"id, role and fields not looked at", with([](ToolRole& f) {
             f.id = "";
             f.role = "???";
             f.visibleFields.clear();
             f.changeObserved = false;
         }),
            true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EvidenceLedger::validFacts(c.report, {"obs-1", "obs-2"}), c.valid) << c.name;
}

TEST_F(EvidenceLedgerTest, PartsAreSemanticOnlyForAutomaticReviewsOverAutomaticFrames)
{
    const AnalysisImage frame = automaticFrame("img-1", "obs-1", 1);
    const AnalysisImage attached = attachedImage("img-2", "obs-2");
    struct Case {
        const char* name;
        ReuseMode mode;
        std::vector<AnalysisImage> images;
        bool semantic;
    };
    const Case cases[] = {
        {"strict, no images", ReuseMode::strict, {}, false},
        {"strict, automatic frame", ReuseMode::strict, {frame}, false},
        {"additive, no images", ReuseMode::automaticAdditive, {}, true},
        {"additive, automatic frame", ReuseMode::automaticAdditive, {frame}, true},
        {"additive, one attached image", ReuseMode::automaticAdditive, {frame, attached}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const EvidenceLedger::Part part = makePart(c.images, c.mode);
        const std::vector<Stamp> screens = {EvidenceLedger::stamp(entries[0]), EvidenceLedger::stamp(entries[1])};
        const std::vector<Stamp> attachments = EvidenceLedger::attachments(c.images);
        EXPECT_EQ(part.screens, screens);
        EXPECT_EQ(part.attachments, attachments);
        EXPECT_EQ(part.policy, EvidenceLedger::policy(ledgerModel));
        EXPECT_EQ(part.facts, ledgerFacts());
        EXPECT_EQ(part.created, now);
        // Sorted keys in the identifier: "digest" before "id".
        const auto canonical = [](const std::vector<Stamp>& stamps) {
            std::string json = "[";
            for (const Stamp& stamp : stamps)
                json += (json.size() > 1 ? ",{\"digest\":\"" : "{\"digest\":\"") + stamp.digest + "\",\"id\":\""
                    + stamp.id + "\"}";
            return json + "]";
        };
        EXPECT_EQ(part.id,
            sha256Hex(part.policy + "\n" + canonical(screens) + "\n" + canonical(attachments)
                + (c.semantic ? "\nautomatic-additive" : "")));
        EXPECT_EQ(part.automaticAttachments.has_value(), c.semantic);
        EXPECT_EQ(part.semanticScreens.has_value(), c.semantic);
        EXPECT_EQ(part.semanticIncludesVisual.has_value(), c.semantic);
        if (c.semantic) {
            EXPECT_EQ(part.automaticAttachments, attachments);
            EXPECT_EQ(part.semanticIncludesVisual, !c.images.empty());
            // Only the observation an image is linked to is stamped with
            // its visual content.
            const Stamp first
                = c.images.empty() ? EvidenceLedger::textStamp(entries[0]) : EvidenceLedger::reviewStamp(entries[0]);
            EXPECT_EQ(part.semanticScreens, (std::vector<Stamp>{first, EvidenceLedger::textStamp(entries[1])}));
        }
    }
}

TEST_F(EvidenceLedgerTest, PartIdentifierDependsOnlyOnTheBatchPolicyAndMode)
{
    const EvidenceLedger::Part part = makePart();
    EXPECT_EQ(
        EvidenceLedger::part(entries, {}, ledgerModel, {"Other facts", {}, std::nullopt}, ReuseMode::strict, now + 50)
            .id,
        part.id);
    EXPECT_NE(EvidenceLedger::part(entries, {}, "gpt-6.1-sol", ledgerFacts(), ReuseMode::strict, now).id, part.id);
    std::vector<Activity> changed = entries;
    changed[1].text += ".";
    EXPECT_NE(EvidenceLedger::part(changed, {}, ledgerModel, ledgerFacts(), ReuseMode::strict, now).id, part.id);
}

TEST_F(EvidenceLedgerTest, PartRefusesFactsThatFailTheCheckAndMendsAnEmptyReport)
{
    try {
        makePart({}, ReuseMode::strict, {"", {ledgerFragment({"obs-3"})}, std::nullopt});
        ADD_FAILURE() << "a fragment citing an observation outside the batch was accepted";
    } catch (const AnalysisError& error) {
        EXPECT_STREQ(error.what(),
            "The evidence extraction needs checking before it can be reused. Your saved work is unchanged.");
    }
    // "No work is evident" is a valid answer, even with a blank summary.
    const EvidenceLedger::Part empty = makePart({}, ReuseMode::strict, {" \n ", {}, std::string("gpt-6-luna")});
    EXPECT_EQ(empty.facts.summary, "No tool-use evidence was found in this batch.");
    EXPECT_TRUE(empty.facts.observations.empty());
    EXPECT_EQ(empty.facts.extractionModel, "gpt-6-luna");
}

TEST_F(EvidenceLedgerTest, OnlyASemanticPartRunsTheScreenshotCheck)
{
    const std::vector<AnalysisImage> unlinked = {automaticFrame("img-1", "obs-9", 1)};
    EXPECT_THROW(makePart(unlinked, ReuseMode::automaticAdditive), AnalysisError);
    EXPECT_NO_THROW(makePart(unlinked, ReuseMode::strict));
}

TEST_F(EvidenceLedgerTest, SavingWritesOneOwnerOnlyFileInTheFieldOrder)
{
    const EvidenceLedger::Part first = makePart({automaticFrame("img-1", "obs-1", 1)}, ReuseMode::automaticAdditive);
    ledger.save(first);
    const fs::path file = folder / (first.id + ".json");
    EXPECT_EQ(permissionsOf(folder), 0700u);
    EXPECT_EQ(permissionsOf(folder.parent_path()), 0700u);
    EXPECT_EQ(permissionsOf(file), 0600u);

    const std::string bytes = readTextFile(file);
    EXPECT_EQ(bytes.rfind("{\"id\":\"" + first.id + "\",\"policy\":\"" + first.policy
                      + "\",\"screens\":[{\"id\":\"obs-1\",\"digest\":\"",
                  0),
        0u)
        << bytes;
    std::vector<std::size_t> positions;
    for (const char* key : {"\"attachments\"", "\"automaticAttachments\"", "\"semanticScreens\"",
             "\"semanticIncludesVisual\"", "\"facts\"", "\"created\""})
        positions.push_back(bytes.find(key));
    EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end())) << bytes;
    EXPECT_EQ(bytes.find("\"semanticIncludesVisual\""), bytes.rfind("\"semanticIncludesVisual\""));
    EXPECT_EQ(EvidenceLedger::stampListJson(first.screens),
        "[{\"id\":\"obs-1\",\"digest\":\"" + first.screens[0].digest + "\"},{\"id\":\"obs-2\",\"digest\":\""
            + first.screens[1].digest + "\"}]");

    const nlohmann::json parsed = JsonReader::parse(bytes);
    EXPECT_EQ(EvidenceLedger::Part::fromJson(JsonReader(parsed)), first);
    EXPECT_EQ(EvidenceLedger::Part::fromJson(JsonReader(parsed)).encoded(), bytes);

    // The same batch saved again replaces the file with the newer facts.
    now = now + 30;
    const EvidenceLedger::Part second
        = makePart({automaticFrame("img-1", "obs-1", 1)}, ReuseMode::automaticAdditive, {"Newer", {}, std::nullopt});
    ASSERT_EQ(second.id, first.id);
    ledger.save(second);
    EXPECT_EQ(partNames(), std::vector<std::string>{first.id + ".json"});
    const nlohmann::json reread = JsonReader::parse(readTextFile(file));
    EXPECT_EQ(EvidenceLedger::Part::fromJson(JsonReader(reread)), second);
}

TEST_F(EvidenceLedgerTest, PartFilesAreReadStrictly)
{
    const EvidenceLedger::Part strict = makePart();
    const std::string bytes = strict.encoded();
    const auto decodes = [](const std::string& text) {
        try {
            const nlohmann::json parsed = JsonReader::parse(text);
            EvidenceLedger::Part::fromJson(JsonReader(parsed));
            return true;
        } catch (const DecodingError&) {
            return false;
        }
    };
    EXPECT_TRUE(decodes(bytes));
    nlohmann::json json = JsonReader::parse(bytes);
    json["unknown"] = 1;
    json["semanticScreens"] = nullptr;
    EXPECT_TRUE(decodes(json.dump()));
    for (const char* key : {"id", "policy", "screens", "attachments", "facts", "created"}) {
        nlohmann::json missing = JsonReader::parse(bytes);
        missing.erase(key);
        EXPECT_FALSE(decodes(missing.dump())) << key;
    }
    nlohmann::json badStamp = JsonReader::parse(bytes);
    badStamp["screens"][0].erase("digest");
    EXPECT_FALSE(decodes(badStamp.dump()));
    nlohmann::json badFlag = JsonReader::parse(bytes);
    badFlag["semanticIncludesVisual"] = "yes";
    EXPECT_FALSE(decodes(badFlag.dump()));
}

TEST_F(EvidenceLedgerTest, ReviewScope)
{
    const std::string policy = EvidenceLedger::policy(ledgerModel);
    const auto line = [](const Stamp& stamp) { return stamp.id + ":" + stamp.digest; };
    const std::vector<Activity> reversed = {entries[1], entries[0]};
    EXPECT_EQ(EvidenceLedger::reviewScope(reversed, ledgerModel, {}, ReuseMode::strict),
        sha256Hex(policy + "\nreview-10\n" + line(EvidenceLedger::stamp(entries[0])) + "\n"
            + line(EvidenceLedger::stamp(entries[1]))));
    EXPECT_EQ(EvidenceLedger::reviewScope({}, ledgerModel, {}, ReuseMode::strict), sha256Hex(policy + "\nreview-10\n"));

    const std::vector<AnalysisImage> images
        = {automaticFrame("img-2", "obs-2", 11), automaticFrame("img-1", "obs-1", 1)};
    const std::vector<Stamp> stamps = EvidenceLedger::attachments(images);
    EXPECT_EQ(EvidenceLedger::reviewScope(entries, ledgerModel, images, ReuseMode::automaticAdditive),
        sha256Hex(policy + "\nreview-10\n" + line(EvidenceLedger::reviewStamp(entries[0])) + "\n"
            + line(EvidenceLedger::reviewStamp(entries[1])) + "\nattachments\n" + line(stamps[0]) + "\n"
            + line(stamps[1])));
    EXPECT_NE(EvidenceLedger::reviewScope(entries, ledgerModel, images, ReuseMode::strict),
        EvidenceLedger::reviewScope(entries, ledgerModel, images, ReuseMode::automaticAdditive));
}

TEST_F(EvidenceLedgerTest, PruneKeepsFreshPartsOfRetainedObservationsOnly)
{
    const Activity a = entries[0];
    const Activity b = entries[1];
    const EvidenceLedger::Part young = savePart({a}, 7 * ledgerDay - 3600);
    savePart({b}, 7 * ledgerDay); // exactly seven days old
    savePart({a, b}, ledgerDay); // cites an observation no longer kept
    fs::create_directories(folder);
    writeTextFile(folder / "notes.txt", "stray");
    writeTextFile(folder / "broken.json", "{\"id\":1}");
    fs::create_directory(folder / "sub");
    writeTextFile(folder / "sub" / "inside", "x");

    ledger.prune({"obs-1"}, now);
    EXPECT_EQ(partNames(), std::vector<std::string>{young.id + ".json"});

    ledger.prune({}, now);
    EXPECT_TRUE(partNames().empty());
    ledger.clear();
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_NO_THROW(ledger.clear());
    EXPECT_NO_THROW(ledger.prune({}, now));
}

TEST_F(EvidenceLedgerTest, RemoveReferencingByObservationOrScreenshot)
{
    const Activity a = entries[0];
    const Activity b = entries[1];
    const AnalysisImage frameOfA = automaticFrame("img-1", "obs-1", 1);
    const AnalysisImage otherFrameOfA = automaticFrame("img-3", "obs-1", 2);
    const EvidenceLedger::Part onlyA = savePart({a}, 0);
    const EvidenceLedger::Part onlyB = savePart({b}, 0);
    savePart({b}, 0, {frameOfA});
    const EvidenceLedger::Part bWithOtherImage = savePart({b}, 0, {otherFrameOfA});
    writeTextFile(folder / "stray.txt", "not json");
    writeTextFile(folder / "broken.json", "not json");

    InterposedFileCalls calls;
    const EvidenceLedger watched(folder, &calls);
    watched.removeReferencing({}, {});
    EXPECT_EQ(calls.openCalls, 0) << "with both sets empty the folder is not touched";
    EXPECT_TRUE(fs::exists(folder / "broken.json"));

    // By the whole stamp of one screenshot: the other frame of the same
    // observation stays.
    const std::vector<Stamp> stamp = EvidenceLedger::attachments(std::vector{frameOfA});
    ledger.removeReferencing({}, {stamp.begin(), stamp.end()});
    EXPECT_EQ(partNameSet(),
        (std::set<std::string>{onlyA.id + ".json", onlyB.id + ".json", bWithOtherImage.id + ".json", "stray.txt"}));

    // By observation id: through screens and through attachments alike.
    ledger.removeReferencing({"obs-1"}, {});
    EXPECT_EQ(partNameSet(), (std::set<std::string>{onlyB.id + ".json", "stray.txt"}));
}

// Writes slowly, so a save's temporary file stays empty, and undecodable,
// long enough for a prune on another thread to meet it.
class SlowWriteFileCalls : public PosixFileCalls {
public:
    ssize_t write(int fd, const void* buffer, size_t count) override
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return PosixFileCalls::write(fd, buffer, count);
    }
};

TEST_F(EvidenceLedgerTest, PruningBesideSavesNeverFailsASave)
{
    SlowWriteFileCalls calls;
    const EvidenceLedger saving(folder, &calls);
    std::atomic<bool> done = false;
    std::thread pruner([&] {
        const EvidenceLedger other(folder); // another value over the same folder
        while (!done)
            EXPECT_NO_THROW(other.prune({"obs-1", "obs-2"}, now));
    });
    for (int round = 0; round < 40; ++round) {
        EvidenceLedger::Part part = makePart();
        part.id = "part-" + std::to_string(round);
        EXPECT_NO_THROW(saving.save(part)) << round;
    }
    done = true;
    pruner.join();
    EXPECT_EQ(partNames().size(), 40u);
}

TEST_F(EvidenceLedgerTest, AnEntryThatVanishesMidwayCountsAsRemoved)
{
    InterposedFileCalls calls;
    const EvidenceLedger raced(folder, &calls);
    savePart({entries[0]}, 8 * ledgerDay);
    writeTextFile(folder / "broken.json", "not json");
    calls.beforeUnlink = [&](int, const char* path) {
        if (fs::path(path).parent_path() == folder)
            ::unlink(path);
    };
    EXPECT_NO_THROW(raced.prune({"obs-1"}, now));
    EXPECT_TRUE(partNames().empty());

    savePart({entries[0]}, 0);
    calls.beforeUnlink = nullptr;
    calls.beforeOpen = [&](const char* path) {
        if (fs::path(path).extension() == ".json")
            ::unlink(path);
    };
    EXPECT_NO_THROW(raced.removeReferencing({"obs-1"}, {}));
    EXPECT_TRUE(partNames().empty());
}

} // namespace

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "SkeinwellCore/Analysis/AnalysisRequest.hpp"
#include "SkeinwellCore/Analysis/EvidenceLedger.hpp"
#include "SkeinwellCore/Foundation/Digest.hpp"
#include "SkeinwellCore/Foundation/Errors.hpp"
#include "SkeinwellCore/Observation/Activity.hpp"
#include "SkeinwellCore/Observation/EvidencePolicy.hpp"
#include "SkeinwellCore/Observation/ObservationCompression.hpp"
#include "SkeinwellCore/Screenshots/AnalysisImage.hpp"
#include "tests/Support/FileFixtures.hpp"
#include "tests/Support/ScreenshotFixtures.hpp"

using namespace skeinwell;
using namespace skeinwell::fixtures;
namespace fs = std::filesystem;
using PlanMode = EvidenceLedger::ReuseMode;
using PlannedPart = EvidenceLedger::Part;

namespace {

constexpr std::string_view planModel = "gpt-6-luna";
constexpr double planDay = 86'400;

ToolRole planFragment(std::string id, std::vector<std::string> evidence, std::string tool = "Shop admin")
{
    return {std::move(id), std::move(tool), "reference", "Order details are open", {"Order", "Customer"},
        std::move(evidence), false, {}};
}

Activity planObservation(std::string id, double offset, std::string text)
{
    Activity entry = screenshotObservation(std::move(id), offset, 5);
    entry.text = std::move(text);
    return entry;
}

Activity excludedVersion(Activity entry)
{
    entry.title = "Banking - API keys";
    entry.text = "api keys";
    return entry;
}

std::vector<std::string> partIDs(const std::vector<PlannedPart>& parts)
{
    std::vector<std::string> ids;
    for (const PlannedPart& part : parts)
        ids.push_back(part.id);
    return ids;
}

std::vector<std::string> imageIDs(const std::vector<AnalysisImage>& images)
{
    std::vector<std::string> ids;
    for (const AnalysisImage& image : images)
        ids.push_back(image.id);
    return ids;
}

class EvidencePlanTest : public ::testing::Test {
protected:
    TemporaryFolder root;
    fs::path folder = root.path() / "evidence-parts";
    EvidenceLedger ledger{folder};
    Date now = screenshotEpoch + 1000;
    std::vector<Activity> entries = {
        planObservation("obs-1", 0, "Order 1042 for the Berlin customer"),
        planObservation("obs-2", 10, "Customer record of Anna Berg, Berlin"),
        planObservation("obs-3", 20, "Shipping label for order 1042"),
    };
    std::vector<AnalysisImage> shots = {automaticFrame("img-1", "obs-1", 1), automaticFrame("img-2", "obs-2", 11)};
    AnalysisImage manual = attachedImage("img-m", "obs-3");

    PlannedPart made(std::vector<Activity> over, std::vector<AnalysisImage> images, PlanMode mode,
        std::vector<ToolRole> fragments, double age = 0) const
    {
        return EvidenceLedger::part(
            over, images, planModel, {"Orders looked up", std::move(fragments), std::nullopt}, mode, now - age);
    }
    PlannedPart saved(std::vector<Activity> over, std::vector<AnalysisImage> images, PlanMode mode,
        std::vector<ToolRole> fragments, double age = 0) const
    {
        PlannedPart part = made(std::move(over), std::move(images), mode, std::move(fragments), age);
        ledger.save(part);
        return part;
    }
    std::map<std::string, std::string> folderBytes() const
    {
        std::map<std::string, std::string> bytes;
        if (fs::exists(folder))
            for (const std::string& name : namesIn(folder))
                bytes[name] = readTextFile(folder / name);
        return bytes;
    }
    // Every plan leaves the folder exactly as it was.
    EvidenceLedger::ExtractionPlan plan(
        const std::vector<Activity>& over, const std::vector<AnalysisImage>& images, PlanMode mode) const
    {
        const auto before = folderBytes();
        EvidenceLedger::ExtractionPlan result = ledger.extractionPlan(over, images, planModel, mode, now);
        EXPECT_EQ(folderBytes(), before);
        EXPECT_EQ(ledger.reusable(over, images, planModel, mode, now), result.parts);
        return result;
    }
};

TEST_F(EvidencePlanTest, CandidateChecksInBothModes)
{
    struct Case {
        const char* name;
        std::function<void(PlannedPart&)> edit;
        bool reused;
        std::string fileName = {}; // default: "<id>.json"
        std::string rawBytes = {}; // replaces the encoded part
    };
    const std::vector<Case> cases = {
        {"sound", [](PlannedPart&) {}, true},
        {"6 d 23 h old", [&](PlannedPart& p) { p.created = now - (7 * planDay - 3600); }, true},
        {"exactly 7 d old", [&](PlannedPart& p) { p.created = now - 7 * planDay; }, false},
        {"another model", [](PlannedPart& p) { p.policy = EvidenceLedger::policy("gpt-6-sol"); }, false},
        {"empty screens",
            [](PlannedPart& p) {
                p.screens.clear();
                p.semanticScreens = std::vector<EvidenceLedger::Stamp>{};
            },
            false},
        {"repeated screen id", [](PlannedPart& p) { p.screens.push_back(p.screens[0]); }, false},
        {"facts failing the check", [](PlannedPart& p) { p.facts.observations[0].evidenceIDs = {"obs-9"}; }, false},
        {"attachment outside the screens",
            [](PlannedPart& p) {
                p.attachments.push_back({"obs-3", std::string(64, 'a')});
                p.automaticAttachments = p.attachments;
            },
            false},
        {"automatic attachments off by one", [](PlannedPart& p) { p.automaticAttachments->pop_back(); }, false},
        {"semantic screens missing an id", [](PlannedPart& p) { p.semanticScreens->pop_back(); }, false},
        {"semantic screens repeating an id",
            [](PlannedPart& p) { p.semanticScreens->at(1) = p.semanticScreens->at(0); }, false},
        {"visual flag absent", [](PlannedPart& p) { p.semanticIncludesVisual.reset(); }, false},
        {"visual flag wrong", [](PlannedPart& p) { p.semanticIncludesVisual = false; }, false},
        {"a .txt entry", [](PlannedPart&) {}, false, "part.txt"},
        {"undecodable .json", [](PlannedPart&) {}, false, "", "{\"id\": 1"},
    };
    const std::vector<Activity> over(entries.begin(), entries.begin() + 2);
    for (const PlanMode mode : {PlanMode::strict, PlanMode::automaticAdditive}) {
        for (const Case& test : cases) {
            SCOPED_TRACE(std::string(test.name) + (mode == PlanMode::strict ? " / strict" : " / additive"));
            fs::remove_all(folder);
            PlannedPart part = made(over, shots, PlanMode::automaticAdditive, {planFragment("f1", {"obs-1", "obs-2"})});
            test.edit(part);
            fs::create_directories(folder);
            writeTextFile(folder / (test.fileName.empty() ? part.id + ".json" : test.fileName),
                test.rawBytes.empty() ? part.encoded() : test.rawBytes);

            const EvidenceLedger::ExtractionPlan result = plan(entries, shots, mode);
            EXPECT_EQ(result.parts.size(), test.reused ? 1u : 0u);
            const std::set<std::string> covered
                = test.reused ? std::set<std::string>{"obs-1", "obs-2"} : std::set<std::string>{};
            EXPECT_EQ(result.coveredObservationIDs, covered);
            EXPECT_EQ(imageIDs(result.pendingImages),
                test.reused && mode == PlanMode::automaticAdditive ? std::vector<std::string>{} : imageIDs(shots));
        }
    }
}

TEST_F(EvidencePlanTest, StrictReuseTakesOnlyUnchangedWholeParts)
{
    const PlannedPart whole = saved(entries, {}, PlanMode::strict, {planFragment("f1", {"obs-1", "obs-3"})});
    struct Case {
        const char* name;
        std::function<void(std::vector<Activity>&)> edit;
        std::vector<AnalysisImage> images;
        bool reused;
    };
    const std::vector<Case> cases = {
        {"unchanged", [](std::vector<Activity>&) {}, {}, true},
        {"deleted", [](std::vector<Activity>& e) { e.erase(e.begin() + 1); }, {}, false},
        {"retexted", [](std::vector<Activity>& e) { e[1].text += "!"; }, {}, false},
        {"now excluded", [](std::vector<Activity>& e) { e[1] = excludedVersion(e[1]); }, {}, false},
        {"a new screenshot", [](std::vector<Activity>&) {}, {shots[0]}, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        std::vector<Activity> current = entries;
        test.edit(current);
        const EvidenceLedger::ExtractionPlan result = plan(current, test.images, PlanMode::strict);
        const std::vector<PlannedPart> expected
            = test.reused ? std::vector<PlannedPart>{whole} : std::vector<PlannedPart>{};
        EXPECT_EQ(result.parts, expected);
        EXPECT_EQ(imageIDs(result.pendingImages), imageIDs(test.images));
    }
}

TEST_F(EvidencePlanTest, StrictChoiceTakesMoreScreensFirstAndSkipsCoveredParts)
{
    std::vector<Activity> four = entries;
    four.push_back(planObservation("obs-4", 30, "Invoice 77 for order 1042"));
    four.push_back(planObservation("obs-5", 40, "Parcel tracking for order 1042"));
    const AnalysisImage unrelated = attachedImage("img-m", "obs-5");
    const PlannedPart three = saved(entries, {}, PlanMode::strict, {planFragment("f1", {"obs-1"})});
    saved({entries[0], entries[1]}, {}, PlanMode::strict, {planFragment("f2", {"obs-2"})});
    const PlannedPart tail = saved({entries[2], four[3]}, {}, PlanMode::strict, {planFragment("f3", {"obs-4"})});

    const std::vector<AnalysisImage> images = {unrelated};
    const EvidenceLedger::ExtractionPlan result = plan(four, images, PlanMode::strict);
    EXPECT_EQ(partIDs(result.parts), (std::vector<std::string>{three.id, tail.id}));
    EXPECT_EQ(result.coveredObservationIDs, (std::set<std::string>{"obs-1", "obs-2", "obs-3", "obs-4"}));
    EXPECT_EQ(imageIDs(result.pendingImages), (std::vector<std::string>{"img-m"}));

    // An automatic review with a user's screenshot plans the same way.
    EXPECT_EQ(plan(four, images, PlanMode::automaticAdditive).parts, result.parts);
}

TEST_F(EvidencePlanTest, SemanticReuseNarrowsToTheUnchangedObservations)
{
    const PlannedPart stored = saved(entries, shots, PlanMode::automaticAdditive,
        {planFragment("f1", {"obs-1"}), planFragment("f2", {"obs-1", "obs-2"}), planFragment("f3", {"obs-3"}),
            planFragment("f4", {"obs-2", "obs-3"}, "Label printer")});
    std::vector<Activity> current = entries;
    current[2].text = "Shipping label for order 1043";

    const EvidenceLedger::ExtractionPlan result = plan(current, shots, PlanMode::automaticAdditive);
    ASSERT_EQ(result.parts.size(), 1u);
    const PlannedPart& narrowed = result.parts[0];

    const std::string matchedJson = "[{\"id\":\"obs-1\",\"digest\":\"" + stored.screens[0].digest
        + "\"},{\"id\":\"obs-2\",\"digest\":\"" + stored.screens[1].digest + "\"}]";
    PlannedPart expected = stored;
    expected.id = sha256Hex(stored.id + "\nselected-screens\n" + matchedJson);
    expected.screens = {stored.screens[0], stored.screens[1]};
    expected.semanticScreens = {stored.semanticScreens->at(0), stored.semanticScreens->at(1)};
    expected.facts = {"Previously checked facts for matching selected observations.",
        {planFragment("f1", {"obs-1"}), planFragment("f2", {"obs-1", "obs-2"})}, std::nullopt};
    EXPECT_EQ(narrowed, expected);

    // f4 was dropped, so obs-2 is extracted again, with its screenshot.
    EXPECT_EQ(result.coveredObservationIDs, (std::set<std::string>{"obs-1"}));
    EXPECT_EQ(imageIDs(result.pendingImages), (std::vector<std::string>{"img-2"}));
}

TEST_F(EvidencePlanTest, SemanticReuseOfAFullyMatchingPartKeepsItsIdButNotItsSummary)
{
    PlannedPart stored = made(entries, shots, PlanMode::automaticAdditive, {planFragment("f1", {"obs-1", "obs-3"})});
    stored.facts.extractionModel = "gpt-6-luna";
    ledger.save(stored);
    std::vector<Activity> current = entries;
    for (Activity& entry : current) {
        entry.timestamp = entry.timestamp - 1;
        entry.lastSeen = entry.lastSeen - 1;
    }
    ASSERT_NE(EvidenceLedger::stamp(current[0]), stored.screens[0]);

    const EvidenceLedger::ExtractionPlan result = plan(current, shots, PlanMode::automaticAdditive);
    ASSERT_EQ(result.parts.size(), 1u);
    EXPECT_EQ(result.parts[0].id, stored.id);
    EXPECT_EQ(result.parts[0].screens, stored.screens);
    EXPECT_EQ(result.parts[0].facts,
        (ToolEvidenceReport{std::string(EvidenceLedger::narrowedSummary), stored.facts.observations, std::nullopt}));
    EXPECT_EQ(result.coveredObservationIDs, (std::set<std::string>{"obs-1", "obs-2", "obs-3"}));
    EXPECT_TRUE(result.pendingImages.empty());

    // The same observations in a manual review: the exact stamps changed.
    EXPECT_TRUE(plan(current, shots, PlanMode::strict).parts.empty());
}

TEST_F(EvidencePlanTest, SemanticChoiceTakesACoveredPartOnlyForNewFragments)
{
    ToolRole shuffled = planFragment("other-id", {"obs-2", "obs-1"});
    shuffled.visibleFields = {"Customer", "Order"};
    struct Case {
        const char* name;
        std::vector<ToolRole> secondFragments;
        std::vector<ToolRole> carried; // none: the second part is passed over
    };
    const std::vector<Case> cases = {
        {"new in content", {shuffled, planFragment("g", {"obs-2"}, "Mail")}, {planFragment("g", {"obs-2"}, "Mail")}},
        {"differing only by id and list order", {shuffled}, {}},
        {"a duplicate inside the part", {planFragment("g1", {"obs-1"}, "Mail"), planFragment("g2", {"obs-1"}, "Mail")},
            {planFragment("g1", {"obs-1"}, "Mail")}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        fs::remove_all(folder);
        const PlannedPart first
            = saved(entries, {}, PlanMode::automaticAdditive, {planFragment("f1", {"obs-1", "obs-2"})});
        const PlannedPart second
            = saved({entries[0], entries[1]}, {}, PlanMode::automaticAdditive, test.secondFragments);

        const EvidenceLedger::ExtractionPlan result = plan(entries, {}, PlanMode::automaticAdditive);
        ASSERT_EQ(result.parts.size(), test.carried.empty() ? 1u : 2u);
        EXPECT_EQ(result.parts[0].id, first.id);
        if (!test.carried.empty()) {
            EXPECT_EQ(result.parts[1].id, second.id);
            EXPECT_EQ(result.parts[1].facts.observations, test.carried);
        }
        EXPECT_EQ(result.coveredObservationIDs, (std::set<std::string>{"obs-1", "obs-2", "obs-3"}));
    }
}

TEST_F(EvidencePlanTest, SemanticScreenshotNoChosenPartAttachedStaysPending)
{
    const std::vector<Activity> over(entries.begin(), entries.begin() + 2);
    saved(over, {}, PlanMode::automaticAdditive, {planFragment("f1", {"obs-1", "obs-2"})});
    const std::vector<AnalysisImage> images = {shots[0]};

    const EvidenceLedger::ExtractionPlan result = plan(entries, images, PlanMode::automaticAdditive);
    EXPECT_EQ(result.parts.size(), 1u);
    EXPECT_EQ(result.coveredObservationIDs, (std::set<std::string>{"obs-2"}));
    EXPECT_EQ(imageIDs(result.pendingImages), (std::vector<std::string>{"img-1"}));
}

TEST_F(EvidencePlanTest, ManualScreenshotMakesAnAutomaticPlanWholeReuseOnly)
{
    const PlannedPart stored
        = saved({entries[0], entries[1]}, {}, PlanMode::automaticAdditive, {planFragment("f1", {"obs-1"})});
    const std::vector<AnalysisImage> images = {manual};

    // Reused whole, as stored, not narrowed.
    const EvidenceLedger::ExtractionPlan result = plan(entries, images, PlanMode::automaticAdditive);
    EXPECT_EQ(result.parts, std::vector<PlannedPart>{stored});
    EXPECT_EQ(result.coveredObservationIDs, (std::set<std::string>{"obs-1", "obs-2"}));
    EXPECT_EQ(imageIDs(result.pendingImages), (std::vector<std::string>{"img-m"}));

    // Whole reuse only: a part without a screenshot is not reused once the
    // run sends one for its observations, and a changed observation fails it.
    const std::vector<AnalysisImage> withFrame = {shots[0], manual};
    EXPECT_TRUE(plan(entries, withFrame, PlanMode::automaticAdditive).parts.empty());
    std::vector<Activity> shifted = entries;
    shifted[1].timestamp = shifted[1].timestamp - 1;
    EXPECT_TRUE(plan(shifted, images, PlanMode::automaticAdditive).parts.empty());
}

TEST_F(EvidencePlanTest, ScreenshotCheckComesBeforeTheMissingFolder)
{
    ASSERT_FALSE(fs::exists(folder));
    const std::vector<AnalysisImage> unlinked = {automaticFrame("img-9", "obs-9", 1)};
    EXPECT_THROW(plan(entries, unlinked, PlanMode::automaticAdditive), AnalysisError);

    // The check sees every given observation: a frame of an excluded one is
    // refused even though planning would pass that observation over.
    std::vector<Activity> current = entries;
    current[0] = excludedVersion(current[0]);
    ASSERT_EQ(EvidencePolicy::role(current[0]), EvidencePolicy::excluded);
    EXPECT_THROW(plan(current, {shots[0]}, PlanMode::automaticAdditive), AnalysisError);

    for (const PlanMode mode : {PlanMode::strict, PlanMode::automaticAdditive}) {
        const EvidenceLedger::ExtractionPlan empty = plan(entries, shots, mode);
        EXPECT_TRUE(empty.parts.empty());
        EXPECT_TRUE(empty.coveredObservationIDs.empty());
        EXPECT_EQ(imageIDs(empty.pendingImages), imageIDs(shots));
    }
    EXPECT_NO_THROW(plan(entries, unlinked, PlanMode::strict));
}

// ---- File races and failures ------------------------------------------------------

class RefusedListingCalls : public InterposedFileCalls {
public:
    int readDirectory(int, std::vector<std::string>&) override
    {
        errno = EACCES;
        return -1;
    }
};

TEST_F(EvidencePlanTest, FileFailuresAndRaces)
{
    const PlannedPart first = saved(entries, {}, PlanMode::strict, {planFragment("f1", {"obs-1"})});
    const PlannedPart second = saved({entries[0], entries[1]}, {}, PlanMode::strict, {planFragment("f2", {"obs-2"})});

    RefusedListingCalls refusing;
    EXPECT_THROW(
        EvidenceLedger(folder, &refusing).extractionPlan(entries, {}, planModel, PlanMode::strict, now), FileError);

    InterposedFileCalls vanishing;
    const std::string firstName = first.id + ".json";
    vanishing.beforeOpen = [&](const char* path) {
        if (std::string_view(path).ends_with(firstName))
            fs::remove(folder / firstName);
    };
    const auto withoutFirst
        = EvidenceLedger(folder, &vanishing).extractionPlan(entries, {}, planModel, PlanMode::strict, now);
    EXPECT_EQ(withoutFirst.parts, std::vector<PlannedPart>{second});

    InterposedFileCalls folderGone;
    folderGone.beforeOpen = [&](const char* path) {
        if (fs::path(path) == folder)
            fs::remove_all(folder);
    };
    const auto emptied
        = EvidenceLedger(folder, &folderGone).extractionPlan(entries, {}, planModel, PlanMode::strict, now);
    EXPECT_TRUE(emptied.parts.empty());
    EXPECT_TRUE(emptied.coveredObservationIDs.empty());
}

TEST_F(EvidencePlanTest, PartReplacedWhilePlanningIsReadWholeOldOrNew)
{
    PlannedPart older = saved(entries, {}, PlanMode::strict, {planFragment("f1", {"obs-1"})});
    PlannedPart newer = older;
    newer.facts.summary = std::string(4000, 'n');
    std::atomic<bool> done = false;
    std::thread writer([&] {
        for (int round = 0; round < 400 && !done; ++round)
            ledger.save(round % 2 == 0 ? newer : older);
    });
    for (int round = 0; round < 100; ++round) {
        const auto parts = ledger.reusable(entries, {}, planModel, PlanMode::strict, now);
        ASSERT_EQ(parts.size(), 1u);
        EXPECT_TRUE(parts[0] == older || parts[0] == newer);
    }
    done = true;
    writer.join();
}

// ---- Pending batches ----------------------------------------------------------------

std::vector<std::vector<std::string>> batchIDs(const std::vector<AnalysisInput>& batches)
{
    std::vector<std::vector<std::string>> ids;
    for (const AnalysisInput& batch : batches) {
        ids.emplace_back();
        for (const Activity& entry : batch.entries)
            ids.back().push_back(entry.id);
    }
    return ids;
}

std::string batchObservationID(std::size_t index) { return "b" + std::to_string(100 + index); }

// `count` observations whose compact text is exactly `bytes` long, given in
// reverse time order; the one at `excludedAt` (when set) is excluded.
std::vector<Activity> batchObservations(std::size_t count, std::size_t bytes, std::optional<std::size_t> excludedAt)
{
    std::vector<Activity> sorted;
    for (std::size_t i = 0; i < count; ++i) {
        Activity entry = planObservation(batchObservationID(i), static_cast<double>(i) * 10, "Order line");
        if (excludedAt == i)
            entry = excludedVersion(entry);
        sorted.push_back(std::move(entry));
    }
    const std::size_t size = ObservationCompression::text(sorted).size();
    if (size > bytes)
        return {};
    sorted[count / 2].text += std::string(bytes - size, 'x');
    if (ObservationCompression::text(sorted).size() != bytes)
        return {};
    return {sorted.rbegin(), sorted.rend()};
}

TEST(EvidencePendingBatchesTest, CoverPatternsModelsModesAndSizes)
{
    struct Pattern {
        const char* name;
        std::function<std::set<std::size_t>(std::size_t)> uncovered;
        // Widened slices as index ranges [first, last].
        std::function<std::vector<std::pair<std::size_t, std::size_t>>(std::size_t)> slices;
    };
    const std::vector<Pattern> patterns = {
        {"U C U",
            [](std::size_t) {
                return std::set<std::size_t>{0, 2};
            },
            [](std::size_t) {
                return std::vector<std::pair<std::size_t, std::size_t>>{{0, 1}, {1, 3}};
            }},
        {"run at the start",
            [](std::size_t) {
                return std::set<std::size_t>{0, 1};
            },
            [](std::size_t) {
                return std::vector<std::pair<std::size_t, std::size_t>>{{0, 2}};
            }},
        {"run at the end",
            [](std::size_t n) {
                return std::set<std::size_t>{n - 2, n - 1};
            },
            [](std::size_t n) {
                return std::vector<std::pair<std::size_t, std::size_t>>{{n - 3, n - 1}};
            }},
        {"all covered", [](std::size_t) { return std::set<std::size_t>{}; },
            [](std::size_t) { return std::vector<std::pair<std::size_t, std::size_t>>{}; }},
    };
    for (const std::size_t count : {std::size_t{68}, std::size_t{69}})
        for (const std::size_t bytes : {std::size_t{48'000}, std::size_t{48'001}})
            for (const bool withExcluded : {false, true}) {
                const std::optional<std::size_t> excludedAt
                    = withExcluded ? std::optional<std::size_t>(30) : std::nullopt;
                const std::vector<Activity> given = batchObservations(count, bytes, excludedAt);
                ASSERT_FALSE(given.empty());
                for (const Pattern& pattern : patterns)
                    for (const std::string_view model : {AnalysisAPI::solModel, planModel})
                        for (const PlanMode mode : {PlanMode::strict, PlanMode::automaticAdditive}) {
                            SCOPED_TRACE(std::string(pattern.name) + " " + std::string(model) + " "
                                + (mode == PlanMode::strict ? "strict" : "additive") + " " + std::to_string(count) + " "
                                + std::to_string(bytes) + (withExcluded ? " excluded" : ""));
                            std::set<std::string> covered;
                            const std::set<std::size_t> uncovered = pattern.uncovered(count);
                            for (std::size_t i = 0; i < count; ++i)
                                if (!uncovered.contains(i))
                                    covered.insert(batchObservationID(i));

                            std::vector<std::vector<std::string>> expected;
                            const bool single = mode == PlanMode::automaticAdditive && model == AnalysisAPI::solModel
                                && count == 68 && bytes == 48'000 && !withExcluded && !uncovered.empty();
                            if (single) {
                                expected.emplace_back();
                                for (std::size_t i = 0; i < count; ++i)
                                    expected.back().push_back(batchObservationID(i));
                            } else {
                                for (const auto& [first, last] : pattern.slices(count)) {
                                    expected.emplace_back();
                                    for (std::size_t i = first; i <= last; ++i)
                                        expected.back().push_back(batchObservationID(i));
                                }
                            }
                            EXPECT_EQ(batchIDs(EvidenceLedger::pendingBatches(given, covered, model, mode)), expected);
                        }
            }
}

// Observations whose text is full of characters that are escaped once in
// the observation line and once more inside the request body (escaped JSON,
// paths, addresses), grown together while their compact text stays within
// `bytes`.
std::vector<Activity> escapedObservations(std::size_t count, std::size_t bytes)
{
    std::vector<Activity> entries;
    for (std::size_t i = 0; i < count; ++i)
        entries.push_back(planObservation("e" + std::to_string(i), static_cast<double>(i) * 10, std::to_string(i)));
    for (std::size_t round = 0;; ++round) {
        std::vector<Activity> grown = entries;
        for (std::size_t i = 0; i < count; ++i)
            grown[i].text += R"(\"/\\/")";
        if (ObservationCompression::text(grown).size() > bytes)
            return entries;
        entries = std::move(grown);
    }
}

TEST(EvidenceFitBatchesTest, EscapedTextIsSplitIntoLongestFittingRuns)
{
    const std::vector<Activity> entries = escapedObservations(6, 22'811);
    const std::size_t whole = AnalysisAPI::extractionBodyBytes(entries, planModel);
    ASSERT_GT(whole, AnalysisAPI::defaultBodyCap);

    const std::vector<AnalysisInput> fitted = AnalysisAPI::fitExtractionBatches({AnalysisInput(entries)}, planModel);
    ASSERT_GE(fitted.size(), 2u);
    std::vector<std::string> seen;
    for (std::size_t i = 0; i < fitted.size(); ++i) {
        const std::vector<Activity>& run = fitted[i].entries;
        EXPECT_LE(AnalysisAPI::extractionBodyBytes(run, planModel), AnalysisAPI::defaultBodyCap);
        EXPECT_NO_THROW(AnalysisAPI::extractionBody(fitted[i], planModel, {}, true));
        if (i + 1 < fitted.size()) { // each run is the longest that fits
            std::vector<Activity> longer = run;
            longer.push_back(fitted[i + 1].entries.front());
            EXPECT_GT(AnalysisAPI::extractionBodyBytes(longer, planModel), AnalysisAPI::defaultBodyCap);
        }
        for (const Activity& entry : run)
            seen.push_back(entry.id);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"e0", "e1", "e2", "e3", "e4", "e5"}));

    // The larger model's cap takes the batch as it is.
    const std::vector<AnalysisInput> solBatch
        = AnalysisAPI::fitExtractionBatches({AnalysisInput(entries)}, AnalysisAPI::solModel);
    EXPECT_EQ(solBatch, std::vector<AnalysisInput>{AnalysisInput(entries)});

    // Pending batches come out fitted.
    for (const AnalysisInput& batch : EvidenceLedger::pendingBatches(entries, {}, planModel, PlanMode::strict))
        EXPECT_LE(AnalysisAPI::extractionBodyBytes(batch.entries, planModel), AnalysisAPI::defaultBodyCap);
}

TEST(EvidenceFitBatchesTest, BodyBytesAreTheFallbackBodyAndAnOversizedObservationStaysAlone)
{
    const std::vector<Activity> small = escapedObservations(2, 2'000);
    EXPECT_EQ(AnalysisAPI::extractionBodyBytes(small, planModel),
        AnalysisAPI::extractionBody(AnalysisInput(small), planModel, {}, true).size());
    EXPECT_GT(AnalysisAPI::extractionBodyBytes(small, planModel),
        AnalysisAPI::extractionBody(AnalysisInput(small), planModel, {}, false).size());

    std::vector<Activity> entries = escapedObservations(3, 3'000);
    entries[1].text = std::string(60'000, 'q');
    const std::vector<AnalysisInput> fitted = AnalysisAPI::fitExtractionBatches({AnalysisInput(entries)}, planModel);
    EXPECT_EQ(batchIDs(fitted), (std::vector<std::vector<std::string>>{{"e0"}, {"e1"}, {"e2"}}));
    try {
        AnalysisAPI::extractionBody(fitted[1], planModel, {}, true);
        ADD_FAILURE() << "an observation over the cap by itself is refused";
    } catch (const AnalysisError& error) {
        EXPECT_EQ(std::string(error.what()), AnalysisAPI::oversizedRequestMessage);
    }
}

} // namespace

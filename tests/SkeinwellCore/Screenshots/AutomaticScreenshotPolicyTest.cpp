#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "SkeinwellCore/Foundation/Digest.hpp"
#include "SkeinwellCore/Observation/Activity.hpp"
#include "SkeinwellCore/Screenshots/AutomaticScreenshotPolicy.hpp"
#include "tests/Support/ScreenshotFixtures.hpp"

namespace skeinwell {
namespace {

using AutomaticScreenshotPolicy::CaptureState;
using AutomaticScreenshotPolicy::Decision;
using AutomaticScreenshotPolicy::FrameNeed;
using AutomaticScreenshotPolicy::IDSet;
using AutomaticScreenshotPolicy::ObservationIndex;
using fixtures::attachedImage;
using fixtures::automaticFrame;
using fixtures::jpegBytes;
using fixtures::screenshotEpoch;
using fixtures::screenshotObservation;

std::vector<std::string> idsOf(const std::vector<AnalysisImage>& images)
{
    std::vector<std::string> ids;
    for (const AnalysisImage& image : images)
        ids.push_back(image.id);
    return ids;
}

// ---------------------------------------------------------------------------
// Eligibility, visual evidence and surfaces

TEST(AutomaticScreenshotEligibility, FollowsRoleExclusionsTitleSensitivityAndWordCount)
{
    struct Case {
        const char* name;
        std::function<void(Activity&)> change;
        bool eligible;
    };
    const Case cases[] = {
        {"work screen", [](Activity&) {}, true},
        {"context screen", [](Activity& a) { a.title = "ChatGPT"; }, true},
        {"password manager", [](Activity& a) { a.app = "1Password"; }, false},
        {"desktop keyring", [](Activity& a) { a.bundleID = "org.gnome.seahorse.Application"; }, false},
        {"sign-in title", [](Activity& a) { a.title = "Sign in to your account"; }, false},
        {"log-in title", [](Activity& a) { a.title = "Log-in - Shop admin"; }, false},
        {"credentials title", [](Activity& a) { a.title = "Stored CREDENTIALS"; }, false},
        {"sign-in help page", [](Activity& a) { a.title = "Sign in help"; }, true},
        {"login documentation", [](Activity& a) { a.title = "Login reference - Docs"; }, true},
        {"signing is not signing in", [](Activity& a) { a.title = "Signing documents"; }, true},
        {"sensitive text", [](Activity& a) { a.text = "Write down your recovery phrase and keep it safe"; }, false},
        {"sign-in text with a password",
            [](Activity& a) { a.text = "Sign in\nEmail address\nPassword\nForgot your details"; }, false},
        {"unreadable text", [](Activity& a) { a.text = std::string(Activity::unreadableTextNotice); }, false},
        {"two words", [](Activity& a) { a.text = "Order 1042"; }, false},
        {"three words over lines", [](Activity& a) { a.text = "Order\n1042\tpaid"; }, true},
    };
    for (const Case& c : cases) {
        Activity entry = screenshotObservation("o", 0);
        c.change(entry);
        EXPECT_EQ(AutomaticScreenshotPolicy::isEligible(entry), c.eligible) << c.name;
    }
}

TEST(AutomaticScreenshotEligibility, VisualEvidenceFollowsTheFlagThenTheTextCues)
{
    struct Case {
        const char* name;
        std::optional<bool> needed;
        std::optional<bool> lowConfidence;
        std::string text;
        std::string title;
        bool expected;
    };
    const std::string plain = "Order 1042 for the Berlin customer";
    const std::string ambiguous = "Newsletter checkbox for the Berlin customer";
    const std::string stated = "Newsletter checkbox checked for the Berlin customer";
    const Case cases[] = {
        {"flag true", true, std::nullopt, plain, "Orders", true},
        {"flag false beats ambiguous words", false, true, ambiguous, "Orders", false},
        {"low confidence", std::nullopt, true, plain, "Orders", true},
        {"ambiguous selection", std::nullopt, std::nullopt, ambiguous, "Orders", true},
        {"selection with its state", std::nullopt, false, stated, "Orders", false},
        {"no cue", std::nullopt, std::nullopt, plain, "Orders", false},
        {"context screen", true, std::nullopt, plain, "ChatGPT", false},
        {"ineligible screen", true, std::nullopt, plain, "Sign in", false},
    };
    for (const Case& c : cases) {
        Activity entry = screenshotObservation("o", 0, 0, c.title);
        entry.text = c.text;
        entry.visualEvidenceNeeded = c.needed;
        entry.lowConfidenceFieldOCR = c.lowConfidence;
        EXPECT_EQ(AutomaticScreenshotPolicy::requiresVisualEvidence(entry), c.expected) << c.name;
    }
}

TEST(AutomaticScreenshotEligibility, SurfaceIsTheFramedApplicationIdAndTitle)
{
    Activity entry = screenshotObservation("o", 0, 0, "Orders");
    entry.bundleID = "org.example.Shop";
    EXPECT_EQ(AutomaticScreenshotPolicy::surfaceID(entry), sha256Hex("16:org.example.Shop6:Orders"));

    Activity otherText = entry;
    otherText.text = "Something else entirely";
    otherText.app = "Another name";
    EXPECT_EQ(AutomaticScreenshotPolicy::surfaceID(otherText), AutomaticScreenshotPolicy::surfaceID(entry));
    // The framing keeps the boundary between the two fields.
    Activity shifted = entry;
    shifted.bundleID = "org.example.ShopO";
    shifted.title = "rders";
    EXPECT_NE(AutomaticScreenshotPolicy::surfaceID(shifted), AutomaticScreenshotPolicy::surfaceID(entry));
}

// ---------------------------------------------------------------------------
// Capture decision

// Fifteen words on one line, with a selection word and no state word.
constexpr const char* checkboxText
    = "Review the newsletter checkbox for each new member before the weekly campaign goes out today";

class AutomaticScreenshotDecision : public ::testing::Test {
protected:
    static Activity entryWith(std::string text)
    {
        Activity entry = screenshotObservation("o", 0);
        entry.text = std::move(text);
        return entry;
    }

    static CaptureState previousOf(const Activity& entry, double offset, std::optional<std::string> selection,
        std::optional<std::string> content = "earlier content")
    {
        CaptureState state;
        state.surfaceID = AutomaticScreenshotPolicy::surfaceID(entry);
        state.visualFingerprint = "frame-before";
        state.selectionStateFingerprint = std::move(selection);
        state.capturedAt = screenshotEpoch + offset;
        state.contentFingerprint = std::move(content);
        return state;
    }

    static Decision expected(std::int64_t score, std::string_view reason)
    {
        Decision decision;
        decision.score = score;
        decision.reason = std::string(reason);
        return decision;
    }
};

TEST_F(AutomaticScreenshotDecision, FirstFrameOfASurfaceScoresBasePlusTen)
{
    struct Case {
        const char* name;
        std::string text;
        std::optional<bool> needed;
        std::optional<bool> lowConfidence;
        std::optional<Decision> decision;
    };
    const Case cases[] = {
        {"checkbox, fifteen words", checkboxText, std::nullopt, std::nullopt,
            expected(65, AutomaticScreenshotPolicy::ambiguousSelectionReason)},
        {"the same read with low confidence", checkboxText, std::nullopt, true,
            expected(65, AutomaticScreenshotPolicy::lowConfidenceReason)},
        {"eleven plain words", "Customer record shows the order total and shipping address for Berlin", true,
            std::nullopt, std::nullopt},
        {"eleven words with a field line", "Customer record shows the order total:\nand shipping address for Berlin",
            true, std::nullopt, expected(35, AutomaticScreenshotPolicy::ambiguousSelectionReason)},
        {"a tab makes a field line", "Customer record\tshows the order total", true, std::nullopt,
            expected(35, AutomaticScreenshotPolicy::ambiguousSelectionReason)},
        {"twelve plain words", "Customer record shows the order total and shipping address for Berlin today", true,
            std::nullopt, expected(30, AutomaticScreenshotPolicy::ambiguousSelectionReason)},
        {"field lines count up to fifteen points", "Name: Anna\nCity: Berlin\nTotal: 40\nPlan: Pro", true, std::nullopt,
            expected(45, AutomaticScreenshotPolicy::ambiguousSelectionReason)},
        {"field lines split at any line break", "Name: Anna\r\nCity: Berlin\u2028Total: 40", true, std::nullopt,
            expected(45, AutomaticScreenshotPolicy::ambiguousSelectionReason)},
        {"selection words are whole words", "Statuses: open for the Berlin customer", true, std::nullopt,
            expected(35, AutomaticScreenshotPolicy::ambiguousSelectionReason)},
        {"upper-case selection word", "STATUS of the Berlin order", true, std::nullopt,
            expected(55, AutomaticScreenshotPolicy::ambiguousSelectionReason)},
        {"not needing a screenshot", checkboxText, false, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        Activity entry = entryWith(c.text);
        entry.visualEvidenceNeeded = c.needed;
        entry.lowConfidenceFieldOCR = c.lowConfidence;
        EXPECT_EQ(
            AutomaticScreenshotPolicy::decision(entry, "frame", std::nullopt, std::nullopt, std::nullopt), c.decision)
            << c.name;
    }
}

TEST_F(AutomaticScreenshotDecision, LaterFramesNeedChangedPixelsAndEitherASelectionChangeOrTime)
{
    const Activity entry = entryWith(checkboxText); // base 55
    const std::string sameContent = entry.textEvidenceFingerprint();
    CaptureState otherSurface = previousOf(entry, 0, "selection-A");
    otherSurface.surfaceID = "another surface";
    struct Case {
        const char* name;
        std::string frame;
        std::optional<std::string> selection;
        CaptureState previous;
        double at;
        std::optional<Decision> decision;
        // What the frame must show before it is made: nothing when no
        // fingerprint it could have would make it worth keeping.
        FrameNeed need;
    };
    const Case cases[] = {
        {"five seconds, same selection", "frame-after", "selection-A", previousOf(entry, 0, "selection-A"), 5,
            std::nullopt, FrameNeed::newSelectionState},
        {"ten seconds, same selection", "frame-after", "selection-A", previousOf(entry, 0, "selection-A"), 10,
            expected(65, AutomaticScreenshotPolicy::fieldsChangedReason), FrameNeed::any},
        {"one second, selection changed, same content", "frame-after", "selection-B",
            previousOf(entry, 0, "selection-A", sameContent), 1,
            expected(90, AutomaticScreenshotPolicy::selectionChangedReason), FrameNeed::newSelectionState},
        {"selection appears where there was none", "frame-after", "selection-B", previousOf(entry, 0, std::nullopt), 1,
            std::nullopt, FrameNeed::none},
        {"empty selection fingerprint", "frame-after", "", previousOf(entry, 0, "selection-A"), 1, std::nullopt,
            FrameNeed::newSelectionState},
        {"same content, ten minutes later", "frame-after", "selection-A",
            previousOf(entry, 0, "selection-A", sameContent), 600, std::nullopt, FrameNeed::newSelectionState},
        {"same pixels, an hour later", "frame-before", "selection-B", previousOf(entry, 0, "selection-A"), 3600,
            std::nullopt, FrameNeed::any},
        {"captured before the previous frame", "frame-after", "selection-B", previousOf(entry, 0, "selection-A"), -1,
            std::nullopt, FrameNeed::none},
        {"another surface, five seconds", "frame-after", "selection-B", otherSurface, 5, std::nullopt, FrameNeed::none},
        {"another surface, ten seconds", "frame-after", "selection-B", otherSurface, 10,
            expected(75, AutomaticScreenshotPolicy::newSurfaceReason), FrameNeed::any},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AutomaticScreenshotPolicy::decision(entry, c.frame, c.selection, c.previous, screenshotEpoch + c.at),
            c.decision)
            << c.name;
        EXPECT_EQ(AutomaticScreenshotPolicy::frameNeed(entry, c.previous, screenshotEpoch + c.at), c.need) << c.name;
    }
}

TEST_F(AutomaticScreenshotDecision, ScoresAreCappedAndTimesMustBeUsable)
{
    // Selection words, three field lines and fifteen words: base 70.
    Activity entry = entryWith("Status: paid\nTags: member newsletter\nOwner: Anna Berg from the Berlin office team "
                               "reviews this");
    entry.visualEvidenceNeeded = true;
    const CaptureState previous = previousOf(entry, 0, "selection-A");
    EXPECT_EQ(AutomaticScreenshotPolicy::decision(entry, "frame", std::nullopt, std::nullopt, std::nullopt),
        expected(80, AutomaticScreenshotPolicy::ambiguousSelectionReason));
    EXPECT_EQ(AutomaticScreenshotPolicy::decision(entry, "frame", "selection-B", previous, screenshotEpoch + 1),
        expected(100, AutomaticScreenshotPolicy::selectionChangedReason));

    EXPECT_FALSE(AutomaticScreenshotPolicy::decision(entry, "", std::nullopt, std::nullopt, std::nullopt));
    // Without a capture time the observation's own time is used.
    entry.timestamp = screenshotEpoch + 12;
    EXPECT_EQ(AutomaticScreenshotPolicy::decision(entry, "frame", "selection-A", previous, std::nullopt),
        expected(80, AutomaticScreenshotPolicy::fieldsChangedReason));
    entry.timestamp = Date{std::numeric_limits<double>::quiet_NaN()};
    EXPECT_FALSE(AutomaticScreenshotPolicy::decision(entry, "frame", std::nullopt, std::nullopt, std::nullopt));
    EXPECT_FALSE(AutomaticScreenshotPolicy::decision(
        entry, "frame", std::nullopt, std::nullopt, Date{std::numeric_limits<double>::infinity()}));
}

// ---------------------------------------------------------------------------
// Retention

// Pruning happens at 10 days after the fixture epoch.
constexpr double pruneOffset = 864'000;
const Date screenshotPruneTime = screenshotEpoch + pruneOffset;

TEST(AutomaticScreenshotRetention, KeepsSevenDaysAndOneSecondOfClockSkew)
{
    struct Case {
        double offsetFromNow;
        bool kept;
    };
    const Case cases[] = {
        {-604'800, true},
        {-604'801, false},
        {0, true},
        {1, true},
        {1.5, false},
    };
    for (const Case& c : cases) {
        const AnalysisImage frame = automaticFrame("F", "o", pruneOffset + c.offsetFromNow);
        EXPECT_EQ(AutomaticScreenshotPolicy::prune(std::vector{frame}, screenshotPruneTime, {}).size(), c.kept ? 1u : 0u)
            << c.offsetFromNow;
        // Frames already validated still age out.
        EXPECT_EQ(AutomaticScreenshotPolicy::pruneValidated(std::vector{frame}, screenshotPruneTime, {}).size(),
            c.kept ? 1u : 0u)
            << c.offsetFromNow;
    }
}

// A time that is not finite says nothing about age: the frames stay, limited
// only by count and bytes, as the history does; unsound frames still go.
TEST(AutomaticScreenshotRetention, KeepsFramesWhenNowIsNotFinite)
{
    AnalysisImage stale = automaticFrame("stale", "o", 0);
    stale.sanitizationVersion = 2;
    const std::vector<AnalysisImage> images = {automaticFrame("old", "o", 0), stale,
        automaticFrame("recent", "o", pruneOffset), automaticFrame("future", "o", pruneOffset * 3)};
    for (const double now : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
             -std::numeric_limits<double>::infinity()})
        EXPECT_EQ(idsOf(AutomaticScreenshotPolicy::prune(images, Date{now}, {})),
            (std::vector<std::string>{"old", "recent", "future"}))
            << now;
}

TEST(AutomaticScreenshotRetention, DropsAttachedImagesAndUnsoundFrames)
{
    AnalysisImage stale = automaticFrame("stale", "o", pruneOffset);
    stale.sanitizationVersion = 2;
    AnalysisImage noTime = automaticFrame("no-time", "o", pruneOffset);
    noTime.capturedAt.reset();
    const std::vector<AnalysisImage> images
        = {attachedImage("attached", "o"), stale, noTime, automaticFrame("sound", "o", pruneOffset)};
    EXPECT_EQ(idsOf(AutomaticScreenshotPolicy::prune(images, screenshotPruneTime, {})), std::vector<std::string>{"sound"});
}

TEST(AutomaticScreenshotRetention, KeepsTheNewest120FramesOldestFirst)
{
    std::vector<AnalysisImage> images;
    for (int i = 0; i < 130; ++i)
        images.push_back(automaticFrame("F" + std::to_string(1000 + i), "o", pruneOffset - 130 + i, 50,
            jpegBytes(static_cast<std::uint32_t>(i), 100'000)));
    const std::vector<AnalysisImage> kept = AutomaticScreenshotPolicy::prune(images, screenshotPruneTime, {});
    ASSERT_EQ(kept.size(), AutomaticScreenshotPolicy::maxAutomaticCount);
    EXPECT_EQ(kept.front().id, "F1010");
    EXPECT_EQ(kept.back().id, "F1129");
    EXPECT_TRUE(std::is_sorted(kept.begin(), kept.end(), AutomaticScreenshotPolicy::oldestFirst));
    // Pruning a list it may take the frames from keeps the same frames,
    // bytes and all, in the same order.
    std::ranges::reverse(images);
    EXPECT_EQ(AutomaticScreenshotPolicy::prune(std::vector(images), screenshotPruneTime, {}), kept);
    EXPECT_EQ(AutomaticScreenshotPolicy::pruneValidated(std::vector(images), screenshotPruneTime, {}), kept);
}

TEST(AutomaticScreenshotRetention, SkipsFramesThatOverflowTheByteLimitButKeepsSmallerOnes)
{
    std::vector<AnalysisImage> images;
    const auto add = [&](const std::string& id, double age, std::size_t bytes) {
        images.push_back(automaticFrame(
            id, "o", pruneOffset - age, 50, jpegBytes(static_cast<std::uint32_t>(images.size()), bytes)));
    };
    for (int i = 0; i < 12; ++i)
        add("big" + std::to_string(10 + i), i, 1'900'000); // 22,800,000 bytes
    add("overflowing", 100, 1'500'000); // would make 24,300,000
    add("filling", 200, 1'200'000); // makes exactly 24,000,000
    add("beyond", 300, 10);
    const std::vector<std::string> kept = idsOf(AutomaticScreenshotPolicy::prune(images, screenshotPruneTime, {}));
    EXPECT_EQ(kept.size(), 13u);
    EXPECT_EQ(std::count(kept.begin(), kept.end(), "filling"), 1);
    EXPECT_EQ(std::count(kept.begin(), kept.end(), "overflowing"), 0);
    EXPECT_EQ(std::count(kept.begin(), kept.end(), "beyond"), 0);
}

TEST(AutomaticScreenshotRetention, OfRepeatedPicturesTheHigherPriorityFrameRemains)
{
    // Every frame of a case shows the same picture, so exactly one remains:
    // the first in priority order.
    const std::vector<std::uint8_t> picture = jpegBytes(42);
    const auto frame = [&](std::string id, std::string observation, double age, std::int64_t score) {
        return automaticFrame(std::move(id), std::move(observation), pruneOffset - age, score, picture);
    };
    struct Case {
        const char* name;
        std::vector<AnalysisImage> images;
        IDSet protectedImages;
        std::string survivor;
    };
    const Case cases[] = {
        {"newer of two", {frame("older", "done", 20, 50), frame("newer", "done", 10, 50)}, {}, "newer"},
        {"smaller id on equal times", {frame("b", "done", 10, 50), frame("a", "done", 10, 50)}, {}, "a"},
        {"score counts only for pending frames", {frame("high", "done", 20, 90), frame("low", "done", 10, 10)}, {},
            "low"},
        {"pending score 80 beats newer pending 20",
            {frame("newer", "pending", 10, 20), frame("better", "pending", 20, 80)}, {}, "better"},
        {"pending beats not pending", {frame("done", "done", 1, 100), frame("waiting", "pending", 500, 0)}, {},
            "waiting"},
        {"protected beats everything", {frame("waiting", "pending", 1, 100), frame("pair", "done", 500, 0)}, {"pair"},
            "pair"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(idsOf(AutomaticScreenshotPolicy::pruned(c.images, screenshotPruneTime, {"pending"}, c.protectedImages)),
            std::vector<std::string>{c.survivor})
            << c.name;
}

// Two observations of one screen whose text stayed the same while its
// selection controls changed, plus an unrelated screen.
class AutomaticScreenshotTransition : public ::testing::Test {
protected:
    void SetUp() override
    {
        before = screenshotObservation("before", 0, 10);
        before.visualDigest = "controls-unticked";
        after = screenshotObservation("after", 60, 10);
        after.visualDigest = "controls-ticked";
        other = screenshotObservation("other", 0, 600, "Customers - CRM");
        other.visualDigest = "crm";
    }

    ObservationIndex index() const { return {{"before", &before}, {"after", &after}, {"other", &other}}; }

    std::optional<std::vector<std::string>> pairOf(
        const AnalysisImage& current, const std::vector<AnalysisImage>& candidates) const
    {
        std::vector<const AnalysisImage*> references;
        for (const AnalysisImage& candidate : candidates)
            references.push_back(&candidate);
        const ObservationIndex entries = index();
        const auto pair = AutomaticScreenshotPolicy::transitionPair(current, references, entries);
        if (!pair)
            return std::nullopt;
        return std::vector<std::string>{pair->earlier->id, pair->later->id};
    }

public:
    // Public so that the case tables can change them.
    Activity before;
    Activity after;
    Activity other;
};

TEST_F(AutomaticScreenshotTransition, PairsTheNewestEarlierFrameOfTheSameScreenAndText)
{
    const AnalysisImage current = automaticFrame("current", "after", 60);
    const std::vector<AnalysisImage> candidates = {automaticFrame("oldest", "before", 0), current,
        automaticFrame("closest", "before", 5), automaticFrame("crm", "other", 50)};
    EXPECT_EQ(pairOf(current, candidates), (std::vector<std::string>{"closest", "current"}));
}

TEST_F(AutomaticScreenshotTransition, NeedsTheFlagTheSameTextADifferentDigestAndThreeMinutes)
{
    struct Case {
        const char* name;
        std::function<void(AutomaticScreenshotTransition&)> change;
        double earlierAt;
        bool paired;
    };
    const Case cases[] = {
        {"as set up", [](auto&) {}, 0, true},
        {"180 seconds apart", [](auto&) {}, -120, true},
        {"181 seconds apart", [](auto&) {}, -121, false},
        {"captured at the same moment", [](auto&) {}, 60, false},
        {"flag absent", [](auto& f) { f.after.visualEvidenceNeeded.reset(); }, 0, false},
        {"flag false", [](auto& f) { f.after.visualEvidenceNeeded = false; }, 0, false},
        {"current without digest", [](auto& f) { f.after.visualDigest.reset(); }, 0, false},
        {"earlier without digest", [](auto& f) { f.before.visualDigest.reset(); }, 0, false},
        {"same digest", [](auto& f) { f.before.visualDigest = f.after.visualDigest; }, 0, false},
        {"different text", [](auto& f) { f.before.text += " now"; }, 0, false},
        {"different full-text digest", [](auto& f) { f.before.fullTextDigest = "abc"; }, 0, false},
        {"different title", [](auto& f) { f.before.title = "Order 1043 - Shop admin"; }, 0, false},
    };
    for (const Case& c : cases) {
        SetUp();
        c.change(*this);
        const AnalysisImage current = automaticFrame("current", "after", 60);
        const std::vector<AnalysisImage> candidates = {automaticFrame("earlier", "before", c.earlierAt), current};
        EXPECT_EQ(pairOf(current, candidates).has_value(), c.paired) << c.name;
    }
}

TEST_F(AutomaticScreenshotTransition, PruningProtectsThePairOfAPendingObservation)
{
    // A frame of a pending observation with a perfect score shows the same
    // picture as the earlier frame of the pair; the pair still wins.
    const std::vector<std::uint8_t> picture = jpegBytes(7);
    const std::vector<Activity> entries = {before, after, other};
    const std::vector<AnalysisImage> images = {
        automaticFrame("pair-before", "before", 0, 10, picture),
        automaticFrame("pair-after", "after", 60, 10),
        automaticFrame("rival", "other", 100, 100, picture),
    };
    const Date now = screenshotEpoch + 1000;
    EXPECT_EQ(idsOf(AutomaticScreenshotPolicy::prune(images, entries, now, {"after", "other"})),
        (std::vector<std::string>{"pair-before", "pair-after"}));
    // Without the later observation pending nothing is protected.
    EXPECT_EQ(idsOf(AutomaticScreenshotPolicy::prune(images, entries, now, {"other"})),
        (std::vector<std::string>{"pair-after", "rival"}));
    // Taking the frames out of a list, over shared observations, keeps the
    // same frames, bytes and all.
    const std::vector<SharedActivity> shared = {SharedActivity(before), SharedActivity(after), SharedActivity(other)};
    for (const AutomaticScreenshotPolicy::IDSet& pending :
        {AutomaticScreenshotPolicy::IDSet{"after", "other"}, AutomaticScreenshotPolicy::IDSet{"other"}})
        EXPECT_EQ(AutomaticScreenshotPolicy::prune(std::vector(images), shared, now, pending),
            AutomaticScreenshotPolicy::prune(images, entries, now, pending));
}

TEST_F(AutomaticScreenshotTransition, PruningWithObservationsDropsFramesTheyNoLongerSupport)
{
    Activity signIn = screenshotObservation("sign-in", 0, 10, "Sign in to your account");
    const std::vector<Activity> entries = {before, after, signIn};
    const std::vector<AnalysisImage> images = {
        automaticFrame("kept", "before", 5),
        automaticFrame("outside-its-observation", "before", 20),
        automaticFrame("unknown-observation", "gone", 5),
        automaticFrame("ineligible-observation", "sign-in", 5),
        attachedImage("attached", "before"),
    };
    EXPECT_EQ(idsOf(AutomaticScreenshotPolicy::prune(images, entries, screenshotEpoch + 1000, {})),
        std::vector<std::string>{"kept"});
}

TEST(AutomaticScreenshotRetention, RetainedFramesChangeWithAnyField)
{
    const std::vector<AnalysisImage> frames = {automaticFrame("A", "o", 0), automaticFrame("B", "o", 1)};
    EXPECT_FALSE(AutomaticScreenshotPolicy::retainedFramesChanged(frames, frames));
    const std::vector<std::function<void(AnalysisImage&)>> changes = {
        [](AnalysisImage& f) { f.selectionScore = 51; },
        [](AnalysisImage& f) { f.selectionReason.reset(); },
        [](AnalysisImage& f) { f.data.back() ^= 1; },
        [](AnalysisImage& f) { f.capturedAt = *f.capturedAt + 0.001; },
        [](AnalysisImage& f) { f.origin = AnalysisImage::Origin::manual; },
    };
    for (const auto& change : changes) {
        std::vector<AnalysisImage> changed = frames;
        change(changed[1]);
        EXPECT_TRUE(AutomaticScreenshotPolicy::retainedFramesChanged(frames, changed));
    }
    EXPECT_TRUE(AutomaticScreenshotPolicy::retainedFramesChanged(frames, std::vector{frames[0]}));
    EXPECT_TRUE(AutomaticScreenshotPolicy::retainedFramesChanged(frames, std::vector{frames[1], frames[0]}));
}

// ---------------------------------------------------------------------------
// Selection for a review

class AutomaticScreenshotSelection : public AutomaticScreenshotTransition {
protected:
    std::vector<std::string> selected(const std::vector<AnalysisImage>& images, std::int64_t maximumCount,
        const std::optional<IDSet>& allowed = std::nullopt, const IDSet& pending = {}) const
    {
        const std::vector<Activity> entries = {before, after, other};
        return idsOf(AutomaticScreenshotPolicy::select(images, entries, allowed, maximumCount, pending));
    }
};

TEST_F(AutomaticScreenshotSelection, LimitsTheCountToWhatAReviewMayCarry)
{
    std::vector<AnalysisImage> images;
    for (int i = 0; i < 6; ++i)
        images.push_back(automaticFrame("crm" + std::to_string(i), "other", i * 100.0));
    EXPECT_TRUE(selected(images, -1).empty());
    EXPECT_TRUE(selected(images, 0).empty());
    EXPECT_EQ(selected(images, 10).size(), AnalysisImage::maximumCount);
    EXPECT_EQ(selected(images, 3).size(), 3u);
}

TEST_F(AutomaticScreenshotSelection, ASingleFrameIsTheBestScoredThenTheNewest)
{
    // Without room for a pair, the transition frames compete on score alone.
    const std::vector<AnalysisImage> images
        = {automaticFrame("pair-before", "before", 0, 40), automaticFrame("pair-after", "after", 60, 40),
            automaticFrame("older", "other", 10, 70), automaticFrame("newer", "other", 20, 70)};
    EXPECT_EQ(selected(images, 1), std::vector<std::string>{"newer"});
}

TEST_F(AutomaticScreenshotSelection, TheTransitionPairComesFirst)
{
    const std::vector<AnalysisImage> images = {automaticFrame("crm", "other", 30, 100),
        automaticFrame("pair-after", "after", 60, 10), automaticFrame("pair-before", "before", 5, 10)};
    EXPECT_EQ(selected(images, 2), (std::vector<std::string>{"pair-before", "pair-after"}));
    EXPECT_EQ(selected(images, 3), (std::vector<std::string>{"pair-before", "crm", "pair-after"}));
}

TEST_F(AutomaticScreenshotSelection, OfTwoEqualPicturesOnlyTheNewerCanBeChosen)
{
    const std::vector<std::uint8_t> picture = jpegBytes(9);
    const std::vector<AnalysisImage> images
        = {automaticFrame("newer", "other", 20, 10, picture), automaticFrame("older", "other", 10, 90, picture)};
    EXPECT_EQ(selected(images, 4), std::vector<std::string>{"newer"});
}

TEST_F(AutomaticScreenshotSelection, NeverChoosesFramesOfObservationsThatDoNotQualify)
{
    Activity context = screenshotObservation("context", 0, 600, "ChatGPT");
    Activity notNeeded = screenshotObservation("not-needed", 0, 600, "Invoices");
    notNeeded.visualEvidenceNeeded = false;
    const std::vector<Activity> entries = {other, context, notNeeded};
    const std::vector<AnalysisImage> images = {
        automaticFrame("crm", "other", 10, 0),
        automaticFrame("context", "context", 20, 100),
        automaticFrame("not-needed", "not-needed", 30, 100),
        attachedImage("attached", "other"),
        automaticFrame("crm-later", "other", 40, 100),
    };
    IDSet allowed = {"other", "context", "not-needed"};
    EXPECT_EQ(idsOf(AutomaticScreenshotPolicy::select(images, entries, allowed, 4, {})),
        (std::vector<std::string>{"crm", "crm-later"}));
    allowed = {"context", "not-needed"};
    EXPECT_TRUE(AutomaticScreenshotPolicy::select(images, entries, allowed, 4, {}).empty());
}

TEST_F(AutomaticScreenshotSelection, ANewSurfaceOutweighsAFortyPointScoreGap)
{
    // Three frames of one surface scored 50, 50 and 40 and one of another
    // surface scored 10, all within a few seconds and no pair among them.
    after.visualEvidenceNeeded.reset();
    after.lowConfidenceFieldOCR = true;
    const std::vector<AnalysisImage> images
        = {automaticFrame("crm-older", "other", 1, 50), automaticFrame("crm-newer", "other", 3, 50),
            automaticFrame("crm-low", "other", 4, 40), automaticFrame("shop", "after", 62, 10)};
    EXPECT_EQ(selected(images, 2), (std::vector<std::string>{"crm-newer", "shop"}));
}

TEST_F(AutomaticScreenshotSelection, SpreadEarnsAPointPerTenSecondsUpToFortyFive)
{
    const ObservationIndex entries = index();
    const AnalysisImage chosenFrame = automaticFrame("chosen", "other", 0, 0);
    const std::vector<const AnalysisImage*> chosen = {&chosenFrame};
    struct Case {
        const char* observation;
        double at;
        double value;
    };
    const Case cases[] = {
        {"other", 100, 10},
        {"other", -100, 10},
        {"other", 450, 45},
        {"other", 4500, 45},
        {"after", 100, 70},
        {"gone", 100, -std::numeric_limits<double>::infinity()},
    };
    for (const Case& c : cases) {
        const AnalysisImage frame = automaticFrame("frame", c.observation, c.at, 0);
        EXPECT_EQ(AutomaticScreenshotPolicy::selectionValue(frame, chosen, entries), c.value)
            << c.observation << " " << c.at;
    }
    const AnalysisImage first = automaticFrame("first", "other", 0, 30);
    EXPECT_EQ(AutomaticScreenshotPolicy::selectionValue(first, {}, entries), 90);
    EXPECT_EQ(AutomaticScreenshotPolicy::temporalDistance(first, {}), 0);
}

} // namespace
} // namespace skeinwell

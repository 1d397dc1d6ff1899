#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "SkeinwellCore/Analysis/AutomaticWorkflowReview.hpp"
#include "SkeinwellCore/Foundation/Errors.hpp"
#include "SkeinwellCore/Guides/SetupFingerprint.hpp"
#include "SkeinwellCore/TaskMemory/WorkflowRequirementsBuilder.hpp"
#include "tests/Support/DirectReviewFixtures.hpp"
#include "tests/Support/GuideModelFixtures.hpp"
#include "tests/Support/ReviewFixtures.hpp"

using namespace skeinwell;

namespace {

using fixtures::FakeSetupPipeline;
using Harness = fixtures::GuideModelHarness;

constexpr const char* changedDuringResearch
    = "This suggestion or your business knowledge changed during research. Open its latest setup to try again.";
constexpr const char* notTakenAfterResearch
    = "This workflow changed while its guide was being prepared. Your saved guide is still available.";
constexpr const char* busy = "Let the current analysis finish first.";

std::set<std::string> preparing(const Harness& h) { return h.model->preparingWorkflowIDs(); }

const std::optional<ResearchedSetup>& savedGuide(const Harness& h, const std::string& id)
{
    return h.suggestion(id).researchedSetup;
}

// Changes what the suggestion asks for, in task memory and the result, so
// its requirements and guide fingerprint change.
void changeTools(AppModel& model, const std::string& id)
{
    SavedState state = model.state();
    for (auto& record : state.taskMemory->records)
        if (record.id == id)
            record.current.tools.push_back("Slack");
    for (auto& item : state.result->opportunities)
        if (item.id == id)
            item.tools.push_back("Slack");
    model.setState(std::move(state));
}

struct GuideResearchCase {
    const char* name;
    std::function<void(Harness&)> run;
};

const std::vector<GuideResearchCase> guideResearchCases = {
    {"two requests for one suggestion share one run and leave it together",
        [](Harness& h) {
            h.pipeline.hold("task-1");
            auto first = h.research("task-1");
            h.awaitRunning("task-1");
            auto second = h.research("task-1");
            h.platform.executor.runUntilIdle();
            EXPECT_EQ(h.model->setupWaitingByID().at("task-1"), 2);
            EXPECT_TRUE(h.model->setupResearchInProgress());
            h.pipeline.release("task-1");
            const ResearchedSetup firstGuide = h.finish(first);
            EXPECT_EQ(preparing(h).count("task-1"), second.isComplete() ? 0u : 1u);
            EXPECT_EQ(h.finish(second).toJson(), firstGuide.toJson());
            EXPECT_EQ(h.pipeline.runs("task-1"), 1);
            EXPECT_TRUE(preparing(h).empty());
            EXPECT_FALSE(h.model->setupResearchInProgress());
            EXPECT_TRUE(h.model->setupWaitingByID().empty());
        }},
    {"a forced request runs its own job after the unforced one",
        [](Harness& h) {
            h.pipeline.hold("task-1");
            auto plain = h.research("task-1");
            h.awaitRunning("task-1");
            auto forced = h.research("task-1", "", "", true);
            h.platform.executor.runUntilIdle();
            EXPECT_EQ(h.pipeline.runs("task-1"), 1);
            h.pipeline.release("task-1");
            h.finish(plain);
            h.finish(forced);
            EXPECT_EQ(h.pipeline.log(),
                (std::vector<std::string>{"task-1 started", "task-1 ended", "task-1 refresh started", "task-1 ended"}));
        }},
    {"another suggestion waits, listed as preparing, and the first goes on",
        [](Harness& h) {
            h.pipeline.hold("task-1");
            auto first = h.research("task-1");
            h.awaitRunning("task-1");
            auto second = h.research("task-2");
            h.platform.executor.runUntilIdle();
            EXPECT_EQ(preparing(h), (std::set<std::string>{"task-1", "task-2"}));
            EXPECT_EQ(h.pipeline.runs("task-2"), 0);
            h.pipeline.release("task-1");
            EXPECT_EQ(h.settle(first), "guide");
            EXPECT_EQ(h.settle(second), "guide");
            EXPECT_TRUE(savedGuide(h, "task-1") && savedGuide(h, "task-2"));
        }},
    {"a current saved guide is returned at once, without a job",
        [](Harness& h) {
            const ResearchedSetup made = h.finish(h.research("task-1"));
            EXPECT_EQ(h.model->state().lastSetupUsage->requests, 2);
            const auto revision = h.model->stateRevision();
            auto again = h.research("task-1");
            EXPECT_TRUE(again.isComplete()) << "no job, no wait";
            EXPECT_EQ(again.get().toJson(), made.toJson());
            EXPECT_EQ(h.pipeline.runs("task-1"), 1);
            EXPECT_EQ(h.model->stateRevision(), revision);
        }},
    {"an answer is stored first and the saved guide is researched again",
        [](Harness& h) {
            h.finish(h.research("task-1"));
            h.finish(h.research("task-1", "Which sheet gets the enquiry?", "The Enquiries sheet"));
            EXPECT_EQ(h.pipeline.runs("task-1"), 2);
            ASSERT_TRUE(h.model->state().businessMemory);
            EXPECT_NE(h.model->state().businessMemory->notes.find("The Enquiries sheet"), std::string::npos);
            EXPECT_NE(h.pipeline.seen().back().memory.find("The Enquiries sheet"), std::string::npos);
        }},
    {"an answer of blanks is no answer",
        [](Harness& h) {
            h.finish(h.research("task-1"));
            h.finish(h.research("task-1", "Which sheet gets the enquiry?", " \n\t "));
            EXPECT_EQ(h.pipeline.runs("task-1"), 1);
            EXPECT_FALSE(h.model->state().businessMemory);
        }},
    {"a cancel fails the request and leaves nothing of it; the next request runs after it",
        [](Harness& h) {
            h.pipeline.hold("task-1");
            auto cancelled = h.research("task-1");
            h.awaitRunning("task-1");
            h.model->cancelSetupResearch();
            auto next = h.research("task-1");
            h.pipeline.release("task-1");
            EXPECT_EQ(h.settle(cancelled), "cancelled");
            EXPECT_EQ(h.settle(next), "guide");
            EXPECT_EQ(h.pipeline.runs("task-1"), 2);
            h.platform.executor.runUntilIdle();
            EXPECT_EQ(h.model->state().lastSetupUsage->requests, 2);
        }},
    {"usage and results of a cancelled run never reach the state",
        [](Harness& h) {
            h.pipeline.hold("task-1");
            auto cancelled = h.research("task-1");
            h.awaitRunning("task-1");
            h.model->cancelSetupResearch();
            EXPECT_EQ(h.settle(cancelled), "cancelled");
            h.platform.executor.runUntil(*h.model->setupCancellationTask());
            h.platform.executor.runUntilIdle();
            EXPECT_FALSE(h.model->state().lastSetupUsage);
            EXPECT_FALSE(savedGuide(h, "task-1"));
            EXPECT_FALSE(h.model->state().setupFailures);
            EXPECT_TRUE(preparing(h).empty());
        }},
    {"a suggestion changed during research keeps its saved guide",
        [](Harness& h) {
            const ResearchedSetup saved = h.finish(h.research("task-1"));
            h.pipeline.hold("task-1");
            auto refresh = h.research("task-1", "", "", true);
            h.awaitRunning("task-1");
            changeTools(*h.model, "task-1");
            h.pipeline.release("task-1");
            EXPECT_EQ(h.settle(refresh), changedDuringResearch);
            EXPECT_EQ(savedGuide(h, "task-1")->toJson(), saved.toJson());
        }},
    {"a draft that task memory lets go of while its guide is prepared keeps its saved guide",
        [](Harness& h) {
            // A blocked guide is no checked guide: the suggestion stays an
            // unsaved draft.
            h.pipeline.reply("task-1", FakeSetupPipeline::Reply::blocked);
            const ResearchedSetup saved = h.finish(h.research("task-1"));
            h.pipeline.reply("task-1", FakeSetupPipeline::Reply::ready);
            h.pipeline.hold("task-1");
            auto refresh = h.research("task-1", "", "", true);
            h.awaitRunning("task-1");
            // A draft last seen over a week ago takes no new guide.
            h.platform.clock.advance(8 * 86'400);
            h.pipeline.release("task-1");
            EXPECT_EQ(h.settle(refresh), notTakenAfterResearch);
            EXPECT_EQ(savedGuide(h, "task-1")->toJson(), saved.toJson());
            EXPECT_EQ(h.model->state().taskMemory->candidate("task-1")->researchedSetup->toJson(), saved.toJson());
            EXPECT_EQ(h.model->state().setupFailures->at("task-1"), saved.blocker);
            EXPECT_TRUE(preparing(h).empty());
        }},
    {"a blocked guide is stored with its blocker as a failure, which a later guide clears",
        [](Harness& h) {
            h.pipeline.reply("task-1", FakeSetupPipeline::Reply::blocked);
            EXPECT_EQ(h.settle(h.research("task-1")), "blocked");
            EXPECT_EQ(h.model->state().setupFailures->at("task-1"), "Stripe events need a paid Make plan.");
            EXPECT_EQ(savedGuide(h, "task-1")->blocker, "Stripe events need a paid Make plan.");
            h.pipeline.reply("task-1", FakeSetupPipeline::Reply::ready);
            h.finish(h.research("task-1", "", "", true));
            EXPECT_FALSE(h.model->state().setupFailures->contains("task-1"));
        }},
    {"a guide with a question is returned itself, a ready guide as stored",
        [](Harness& h) {
            h.pipeline.reply("task-1", FakeSetupPipeline::Reply::question);
            EXPECT_EQ(h.finish(h.research("task-1")).question, "Which list gets the new customers?");
            const ResearchedSetup ready = h.finish(h.research("task-2"));
            EXPECT_EQ(ready.toJson(), savedGuide(h, "task-2")->toJson());
        }},
    {"a model name with blanks around it is the same model",
        [](Harness& h) {
            h.finish(h.research("task-1"));
            h.model->setModelName(" gpt-6.1-sol\n");
            h.platform.executor.runUntilIdle();
            h.finish(h.research("task-1"));
            EXPECT_EQ(h.pipeline.runs("task-1"), 1);
            EXPECT_EQ(h.pipeline.seen().front().model, "gpt-6.1-sol");
        }},
    {"research is refused while demo data is shown",
        [](Harness& h) {
            h.model->setIsDemo(true);
            EXPECT_EQ(h.settle(h.research("task-1")), "Let the current analysis finish first.");
        }},
    {"a suggestion task memory no longer knows is refused",
        [](Harness& h) {
            Opportunity unknown = h.suggestion("task-1");
            unknown.id = "task-9";
            EXPECT_EQ(h.settle(h.model->researchSetup(unknown, "", "", false)),
                "This workflow is no longer in your history.");
        }},
    {"without task memory nothing is paid for, yet a current saved guide is still returned",
        [](Harness& h) {
            h.finish(h.research("task-1"));
            SavedState state = h.model->state();
            state.taskMemory.reset();
            h.model->setState(std::move(state));
            EXPECT_EQ(h.settle(h.research("task-1")), "guide");
            EXPECT_EQ(h.settle(h.research("task-2")), "This workflow is no longer in your history.");
            EXPECT_EQ(h.pipeline.runs("task-2"), 0);
        }},
    {"a model destroyed while its job runs ends the request as cancelled",
        [](Harness& h) {
            h.pipeline.hold("task-1");
            auto orphan = h.research("task-1");
            h.awaitRunning("task-1");
            h.model.reset();
            h.pipeline.release("task-1");
            EXPECT_EQ(h.settle(orphan), "cancelled");
        }},
};

TEST(AppModelGuides, ResearchOnDemand)
{
    for (const GuideResearchCase& item : guideResearchCases) {
        SCOPED_TRACE(item.name);
        Harness harness;
        item.run(harness);
    }
}

TEST(AppModelGuides, RetryRecordsOnlyRealFailures)
{
    {
        SCOPED_TRACE("a failure is recorded under the suggestion");
        Harness h;
        h.pipeline.reply("task-1", FakeSetupPipeline::Reply::failing);
        h.model->retrySetupGuide(h.suggestion("task-1"));
        h.platform.pumpUntil([&] { return h.model->state().setupFailures.has_value(); });
        EXPECT_EQ(h.model->state().setupFailures->at("task-1"), FakeSetupPipeline::failure);
    }
    {
        SCOPED_TRACE("nothing while another guide is prepared");
        Harness h;
        h.pipeline.hold("task-2");
        auto running = h.research("task-2");
        h.awaitRunning("task-2");
        h.model->retrySetupGuide(h.suggestion("task-1"));
        h.pipeline.release("task-2");
        h.finish(running);
        h.platform.executor.runUntilIdle();
        EXPECT_EQ(h.pipeline.runs("task-1"), 0);
    }
    {
        SCOPED_TRACE("a cancelled retry records nothing");
        Harness h;
        h.pipeline.hold("task-1");
        h.model->retrySetupGuide(h.suggestion("task-1"));
        h.awaitRunning("task-1");
        h.model->cancelSetupResearch();
        h.platform.pumpUntil([&] { return !h.model->setupResearchInProgress(); });
        h.platform.executor.runUntilIdle();
        EXPECT_FALSE(h.model->state().setupFailures);
    }
    {
        SCOPED_TRACE("a current saved guide changes nothing");
        Harness h;
        h.finish(h.research("task-1"));
        const auto revision = h.model->stateRevision();
        h.model->retrySetupGuide(h.suggestion("task-1"));
        h.platform.executor.runUntilIdle();
        EXPECT_EQ(h.model->stateRevision(), revision);
        EXPECT_EQ(h.pipeline.runs("task-1"), 1);
    }
}

// The guide fingerprint the queue records for a suggestion of the result.
std::string guideIdentity(const Harness& h, const std::string& id, const std::string& model = "gpt-6.1-sol")
{
    const auto& item = h.suggestion(id);
    const auto& memory = h.model->state().businessMemory;
    return SetupResearch::fingerprint(buildWorkflowRequirements(item, memory ? memory->notes : "",
                                          h.model->setupAccountScope(), memory ? &*memory : nullptr),
        model);
}

// Runs the queue to its end.
void runGuideQueue(Harness& h, bool automatic)
{
    h.model->queueBuildGuides(automatic);
    h.platform.pumpUntil([&] { return !h.model->hasGuideQueueTask(); });
    h.platform.executor.runUntilIdle();
}

// Automatic review waits for a retry ten minutes from now.
void holdAutomaticReview(Harness& h)
{
    SavedState state = h.model->state();
    state.backgroundRetryAt = h.runtimeClock.now() + 600;
    state.backgroundHoldCode = "connection_retry";
    h.model->setState(std::move(state));
}

std::set<std::string> attempted(const Harness& h)
{
    std::set<std::string> identities;
    for (const auto& [identity, at] : h.model->state().setupAttempts.value_or(std::map<std::string, Date>()))
        identities.insert(identity);
    return identities;
}

const std::vector<GuideResearchCase> guideQueueCases = {
    {"a start while automatic review is held does nothing",
        [](Harness& h) {
            holdAutomaticReview(h);
            h.model->queueBuildGuides(true);
            EXPECT_FALSE(h.model->hasGuideQueueTask());
            h.platform.executor.runUntilIdle();
            EXPECT_EQ(h.pipeline.runs("task-1"), 0);
        }},
    {"a hold set during a run stops it before the next suggestion",
        [](Harness& h) {
            h.pipeline.hold("task-1");
            h.model->queueBuildGuides(true);
            h.awaitRunning("task-1");
            holdAutomaticReview(h);
            h.pipeline.release("task-1");
            h.platform.pumpUntil([&] { return !h.model->hasGuideQueueTask(); });
            EXPECT_EQ(h.pipeline.runs("task-2"), 0);
        }},
    {"dismissed suggestions and those needing clarification are never queued",
        [](Harness& h) {
            SavedState state = h.model->state();
            state.result->opportunities[0].feedback = "dismissed";
            state.result->opportunities[1].needsClarification = true;
            h.model->setState(std::move(state));
            runGuideQueue(h, false);
            EXPECT_TRUE(h.pipeline.log().empty());
            EXPECT_FALSE(h.model->state().setupAttempts);
        }},
    {"a current saved guide is skipped without an attempt; the rest are attempted, dated by the runtime's clock",
        [](Harness& h) {
            h.finish(h.research("task-1"));
            h.runtimeClock.advance(3600);
            runGuideQueue(h, false);
            EXPECT_EQ(h.pipeline.runs("task-1"), 1);
            EXPECT_EQ(h.pipeline.runs("task-2"), 1);
            EXPECT_EQ(h.model->state().setupAttempts,
                (std::map<std::string, Date>{{guideIdentity(h, "task-2"), h.runtimeClock.now()}}));
            EXPECT_TRUE(h.suggestion("task-2").researchedSetup);
        }},
    {"an ordinary failure is recorded and the queue goes on; a second run attempts nothing again",
        [](Harness& h) {
            h.pipeline.reply("task-1", FakeSetupPipeline::Reply::failing);
            h.pipeline.reply("task-2", FakeSetupPipeline::Reply::question);
            runGuideQueue(h, false);
            EXPECT_EQ(h.model->state().setupFailures->at("task-1"), FakeSetupPipeline::failure);
            EXPECT_EQ(h.model->state().backgroundFailureDiagnostic->stage, "guide");
            EXPECT_EQ(attempted(h), (std::set<std::string>{guideIdentity(h, "task-1"), guideIdentity(h, "task-2")}));
            runGuideQueue(h, false);
            EXPECT_EQ(h.pipeline.runs("task-1"), 1);
            EXPECT_EQ(h.pipeline.runs("task-2"), 1);
        }},
    {"recording an ordinary failure is one change of the state",
        [](Harness& h) {
            const auto revision = h.model->stateRevision();
            EXPECT_FALSE(h.model->handleQueuedSetupFailure(
                std::make_exception_ptr(AnalysisError(FakeSetupPipeline::failure)), "task-1",
                guideIdentity(h, "task-1"), h.runtimeClock.now()));
            EXPECT_EQ(h.model->stateRevision(), revision + 1);
            EXPECT_EQ(h.model->state().setupFailures->at("task-1"), FakeSetupPipeline::failure);
            EXPECT_EQ(attempted(h), (std::set<std::string>{guideIdentity(h, "task-1")}));
        }},
    {"an offline failure stops an automatic run and leaves its guide to try again",
        [](Harness& h) {
            h.pipeline.reply("task-1", FakeSetupPipeline::Reply::offline);
            runGuideQueue(h, true);
            EXPECT_EQ(h.pipeline.runs("task-2"), 0);
            EXPECT_EQ(h.model->state().setupFailures->at("task-1"), FakeSetupPipeline::offline);
            EXPECT_TRUE(attempted(h).empty()) << "a retry decision records no attempt";
        }},
    {"an offline failure that needs the user's attention records its attempt",
        [](Harness& h) {
            SavedState state = h.model->state();
            state.backgroundFailureCount = 4;
            h.model->setState(std::move(state));
            h.pipeline.reply("task-1", FakeSetupPipeline::Reply::offline);
            runGuideQueue(h, true);
            EXPECT_EQ(attempted(h), (std::set<std::string>{guideIdentity(h, "task-1")}));
            EXPECT_EQ(h.pipeline.runs("task-2"), 0);
        }},
    {"a changed model stops the run; the next run uses the new model's fingerprints",
        [](Harness& h) {
            h.pipeline.hold("task-1");
            h.model->queueBuildGuides(false);
            h.awaitRunning("task-1");
            h.model->setModelName("gpt-6.1-mini");
            h.pipeline.release("task-1");
            h.platform.pumpUntil([&] { return !h.model->setupResearchInProgress(); });
            EXPECT_FALSE(h.model->hasGuideQueueTask());
            EXPECT_EQ(h.pipeline.runs("task-2"), 0);
            runGuideQueue(h, false);
            EXPECT_EQ(attempted(h),
                (std::set<std::string>{
                    guideIdentity(h, "task-1", "gpt-6.1-mini"), guideIdentity(h, "task-2", "gpt-6.1-mini")}));
        }},
    {"a newer start replaces the running one, which leaves the newer task alone",
        [](Harness& h) {
            h.pipeline.hold("task-1");
            h.model->queueBuildGuides(false);
            h.awaitRunning("task-1");
            h.model->queueBuildGuides(false);
            h.pipeline.release("task-1");
            h.platform.pumpUntil([&] { return !h.model->hasGuideQueueTask(); });
            EXPECT_EQ(h.pipeline.runs("task-1"), 1) << "the newer run found the guide current";
            EXPECT_EQ(h.pipeline.runs("task-2"), 1);
        }},
};

TEST(AppModelGuides, AutomaticGuideQueue)
{
    for (const GuideResearchCase& item : guideQueueCases) {
        SCOPED_TRACE(item.name);
        Harness harness;
        item.run(harness);
    }
}

// A keyring that is locked, down or not answering is the AI being
// unavailable: the run stops at its first guide without a failure under any
// suggestion, an attempt or a counted failure, says so once and waits. Once
// the keyring opens (it says so) the wait ends by itself and the next run
// prepares every guide, none retired.
TEST(AppModelGuides, AKeyringThatCannotBeReadStopsTheQueueUntilItOpens)
{
    struct KeyringCase {
        const char* name;
        std::function<void(fixtures::InMemoryKeyring&)> fail;
        std::string notice;
    };
    const std::string timeout = "Keyring: Timeout was reached";
    const std::vector<KeyringCase> cases = {
        {"locked", [](fixtures::InMemoryKeyring& keyring) { keyring.locked = true; },
            std::string(AppModel::keyringLockedKeyMessage)},
        {"down",
            [](fixtures::InMemoryKeyring& keyring) {
                keyring.readFailure
                    = "Keyring: The name org.freedesktop.secrets was not provided by any .service files";
            },
            std::string(AppModel::keyringUnreachablePrefix)
                + "(Keyring: The name org.freedesktop.secrets was not provided by any .service files)"},
        {"not answering",
            [&](fixtures::InMemoryKeyring& keyring) {
                keyring.stalled = true;
                keyring.readFailure = timeout;
            },
            std::string(AppModel::keyringUnreachablePrefix) + "(" + timeout + ")"},
    };
    for (const KeyringCase& row : cases) {
        SCOPED_TRACE(row.name);
        Harness h(Harness::OwnKey{});
        fixtures::InMemoryKeyring& keyring = *h.platform.keyring;
        row.fail(keyring);
        int notices = 0;
        QObject::connect(h.model.get(), &AppModel::backgroundErrorChanged, [&] { ++notices; });

        h.model->queueBuildGuides(true);
        if (keyring.stalled) {
            // The GUI thread goes on while the read waits.
            h.platform.pumpUntil([&] { return keyring.hasWaitingCall(); });
            h.platform.executor.runUntilIdle();
            EXPECT_TRUE(h.model->hasGuideQueueTask());
            keyring.release();
        }
        h.platform.pumpUntil([&] { return !h.model->hasGuideQueueTask(); });
        h.platform.executor.runUntilIdle();
        // A second run while it waits meets the same keyring: nothing new
        // is said or recorded.
        runGuideQueue(h, true);

        EXPECT_TRUE(h.pipeline.log().empty());
        EXPECT_FALSE(h.model->state().setupFailures);
        EXPECT_TRUE(attempted(h).empty());
        EXPECT_FALSE(h.model->state().backgroundFailureCount);
        EXPECT_FALSE(h.model->state().backgroundNeedsAttention.value_or(false));
        EXPECT_EQ(h.model->keyringWait(), row.notice);
        EXPECT_EQ(h.model->backgroundError(), row.notice);
        EXPECT_EQ(notices, 1);
        EXPECT_EQ(keyring.prompts(), 0);

        {
            const std::lock_guard lock(keyring.mutex);
            keyring.readFailure.reset();
        }
        keyring.setLocked(false);
        h.platform.pumpUntil([&] { return !h.model->keyringWait(); });
        EXPECT_FALSE(h.model->backgroundError());
        runGuideQueue(h, true);
        EXPECT_EQ(h.pipeline.runs("task-1"), 1);
        EXPECT_EQ(h.pipeline.runs("task-2"), 1);
        EXPECT_EQ(attempted(h), (std::set<std::string>{guideIdentity(h, "task-1"), guideIdentity(h, "task-2")}));
    }
}

// "Resume automatic review" while automatic work waits for a locked keyring
// asks the owner to unlock it, off the GUI thread; an unlock ends the wait
// and resumes, a dismissed prompt leaves the notice as it was.
TEST(AppModelGuides, ResumeAsksForTheKeyringsUnlock)
{
    for (const bool unlocks : {true, false}) {
        SCOPED_TRACE(unlocks ? "unlocked" : "dismissed");
        Harness h(Harness::OwnKey{});
        fixtures::InMemoryKeyring& keyring = *h.platform.keyring;
        keyring.locked = true;
        keyring.promptUnlocks = unlocks;
        runGuideQueue(h, true);
        ASSERT_TRUE(h.model->keyringWait());
        EXPECT_EQ(keyring.prompts(), 0);

        h.model->resumeAutomaticReview();
        h.platform.pumpUntil([&] { return keyring.readLog().size() >= 2 && (!unlocks || !h.model->keyringWait()); });
        h.platform.executor.runUntilIdle();
        EXPECT_EQ(keyring.readLog().back(), true) << "the owner is asked";
        EXPECT_EQ(keyring.prompts(), 1);
        EXPECT_EQ(h.model->keyringWait().has_value(), !unlocks);
        EXPECT_EQ(h.model->backgroundError(),
            unlocks ? std::nullopt : std::optional<std::string>(AppModel::keyringLockedKeyMessage));
    }
}

// A session that ends in the middle of a run is no fault of the guides left:
// the run stops before the next one, which is neither failed nor attempted,
// and nothing asks for attention; signing in again lets the queue try it.
TEST(AppModelGuides, ASessionEndingMidRunLeavesTheRestOfTheGuidesToTry)
{
    Harness h(Harness::SignedIn{120});
    h.pipeline.hold("task-1");
    h.model->queueBuildGuides(false);
    h.awaitRunning("task-1");
    h.platform.clock.advance(180);
    h.pipeline.release("task-1");
    h.platform.pumpUntil([&] { return !h.model->hasGuideQueueTask(); });
    h.platform.executor.runUntilIdle();

    EXPECT_EQ(h.pipeline.runs("task-2"), 0);
    EXPECT_FALSE(h.model->state().setupFailures && h.model->state().setupFailures->contains("task-2"));
    EXPECT_TRUE(h.model->shouldAttemptSetupGuide(guideIdentity(h, "task-2", "service-model")));
    EXPECT_FALSE(h.model->state().backgroundFailureCount);
    EXPECT_FALSE(h.model->backgroundError());
}

// While a guide is prepared an automatic review does not start and the
// guide goes on; a review the user starts cancels the guide work first.
TEST(AppModelGuides, AReviewWhileAGuideIsPreparedWaitsForTheUserOnly)
{
    Harness h;
    const AnalysisPlan plan(
        {fixtures::reviewObservation("obs-1", 0, 15), fixtures::reviewObservation("obs-2", 20, 35)}, 24'000, "");
    h.pipeline.hold("task-1");
    auto running = h.research("task-1");
    h.awaitRunning("task-1");

    h.model->analyze(plan, {}, true, std::nullopt);
    EXPECT_FALSE(h.model->isAnalyzing());
    h.platform.executor.runUntilIdle();
    EXPECT_TRUE(h.pipeline.running("task-1"));
    EXPECT_TRUE(h.model->setupResearchInProgress());

    h.model->analyze(plan, {}, false, std::nullopt);
    EXPECT_TRUE(h.model->isAnalyzing());
    EXPECT_EQ(h.settle(running), "cancelled");
    h.platform.pumpUntil([&] { return !h.model->isAnalyzing(); });
    EXPECT_FALSE(h.model->setupResearchInProgress());
    EXPECT_EQ(h.pipeline.log(), (std::vector<std::string>{"task-1 started", "task-1 ended"}));
}

const std::string directReviewName(AutomaticWorkflowReview::responseName);

// Two work observations waiting for automatic review.
std::vector<Activity> reviewEntries()
{
    return {fixtures::reviewObservation("obs-1", 0, 15), fixtures::reviewObservation("obs-2", 20, 35)};
}

// An automatic review of two observations whose request is held until the
// test releases it.
void startAutomaticReview(Harness& h)
{
    h.transport->hold(directReviewName, 200, fixtures::FakeResponsesTransport::completedReply(
        fixtures::directReviewAnswer));
    h.model->analyze(AnalysisPlan(reviewEntries(), 24'000, ""), {}, true, std::nullopt);
    ASSERT_TRUE(h.model->isAutomaticReviewRunning());
}

// A guide asked for while a review runs: only a guide the user asks for
// goes before an automatic review, which it stops as any cancelled review
// stops; a current saved guide is shown without stopping anything.
TEST(AppModelGuides, AGuideTheUserAsksForStopsOnlyAnAutomaticReview)
{
    const struct {
        const char* name;
        bool automaticReview;
        bool userStarted;
        bool savedGuide;
        std::string outcome;
        bool reviewGoesOn;
    } cases[] = {
        {"the user's guide during an automatic review", true, true, false, "guide", false},
        {"automatic guide work during an automatic review", true, false, false, busy, true},
        {"the user's guide during the user's review", false, true, false, busy, true},
        {"a current saved guide during an automatic review", true, true, true, "guide", true},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        Harness h(Harness::OwnKey{});
        if (row.savedGuide)
            h.finish(h.research("task-1"));
        if (row.automaticReview) {
            startAutomaticReview(h);
        } else {
            h.transport->hold(std::string(AnalysisAPI::extractionResponseName), 200, "{}");
            h.model->analyze(AnalysisPlan(reviewEntries(), 24'000, ""), {}, false, std::nullopt);
        }
        h.platform.executor.runUntilIdle();
        ASSERT_TRUE(h.model->isAnalyzing());

        const auto asked = h.model->researchSetup(h.suggestion("task-1"), "", "", false, {}, row.userStarted);
        EXPECT_EQ(h.settle(asked), row.outcome);

        EXPECT_EQ(h.model->isAnalyzing(), row.reviewGoesOn);
        // A review that goes on moves through its own progress texts on its
        // worker, so only the end of a stopped one has a fixed text.
        if (row.reviewGoesOn) {
            EXPECT_NE(h.model->status(), "Analysis cancelled");
        } else {
            EXPECT_EQ(h.model->status(), "Analysis cancelled");
        }
        EXPECT_EQ(h.model->backgroundStatus(), "");
        EXPECT_EQ(h.pipeline.runs("task-1"), row.outcome == busy ? 0 : 1);
        h.transport->release();
        h.platform.pumpUntil([&] { return !h.model->isAnalyzing() && !h.model->hasGuideQueueTask(); });
    }
}

// The model observing with its own key and nothing to review, so every
// scheduler call starts the automatic guide queue. Then a review window is
// saved: the next scheduler call sends it (its reply held), and none other
// happens until the test asks.
void watchThenSaveAReviewWindow(Harness& h, const std::function<void()>& whileWatchingStarts)
{
    h.platform.trusted = true;
    h.platform.startWatching(*h.model);
    ASSERT_TRUE(h.model->isWatching());
    ASSERT_TRUE(h.model->aiIsReady());
    whileWatchingStarts();
    const std::vector<Activity> entries = reviewEntries();
    SavedState state = h.model->state();
    state.automaticObservationIDs = std::vector<std::string>{"obs-1", "obs-2"};
    state.pendingActivities = sharedActivities(entries);
    h.model->setState(std::move(state));
    BackgroundReviewBatch batch("gpt-6.1-sol", h.store->scopeIdentity(), fixtures::reviewEpoch, entries, {}, "");
    batch.windowVersion = BackgroundReviewBatch::currentWindowVersion;
    batch.newObservationIDs = std::vector<std::string>{"obs-1", "obs-2"};
    h.store->saveBackgroundReviewBatch(batch);
    h.model->setBackgroundBatch(batch);
    h.transport->hold(directReviewName, 200, fixtures::FakeResponsesTransport::completedReply(
        fixtures::directReviewAnswer));
}

// After each guide it attempts, an automatic queue asks the scheduler
// whether a review is due, and a review that starts stops the queue; a run
// that skips every suggestion asks nothing, since the scheduler would start
// the queue again.
TEST(AppModelGuides, TheAutomaticQueueAsksTheSchedulerOnlyAfterAnAttempt)
{
    {
        SCOPED_TRACE("every suggestion skipped");
        Harness h(Harness::OwnKey{});
        SavedState state = h.model->state();
        state.setupAttempts = std::map<std::string, Date>{
            {guideIdentity(h, "task-1"), h.platform.clock.now()}, {guideIdentity(h, "task-2"), h.platform.clock.now()}};
        h.model->setState(std::move(state));
        watchThenSaveAReviewWindow(h, [&] { h.platform.pumpUntil([&] { return !h.model->hasGuideQueueTask(); }); });

        runGuideQueue(h, true);
        EXPECT_TRUE(h.pipeline.log().empty());
        EXPECT_FALSE(h.model->isAnalyzing());
        EXPECT_TRUE(h.transport->sent().empty());

        // The saved window was due: the scheduler, asked, sends it.
        h.model->setAutomaticSuggestions(true);
        EXPECT_TRUE(h.model->isAutomaticReviewRunning());
        h.transport->release();
        h.platform.pumpUntil([&] { return !h.model->isAnalyzing() && !h.model->hasGuideQueueTask(); });
    }
    {
        SCOPED_TRACE("a review due after the first guide");
        Harness h(Harness::OwnKey{});
        h.pipeline.hold("task-1");
        watchThenSaveAReviewWindow(h, [&] { h.awaitRunning("task-1"); });
        EXPECT_FALSE(h.model->isAnalyzing()) << "no review starts while a guide is prepared";

        h.pipeline.release("task-1");
        h.platform.pumpUntil([&] { return !h.model->hasGuideQueueTask(); });
        EXPECT_TRUE(h.model->isAutomaticReviewRunning());
        EXPECT_EQ(h.pipeline.runs("task-2"), 0);
        EXPECT_EQ(attempted(h), (std::set<std::string>{guideIdentity(h, "task-1")}));
        h.platform.pumpUntil([&] { return !h.transport->sent().empty(); });
        EXPECT_EQ(fixtures::FakeResponsesTransport::responseName(h.transport->sent()[0].body), directReviewName);
        h.transport->release();
        h.platform.pumpUntil([&] { return !h.model->isAnalyzing() && !h.model->hasGuideQueueTask(); });
    }
}

TEST(AppModelGuides, IncludedAIPreparesAutomaticGuidesOnlyWhereAllEvidenceWasShared)
{
    Harness h(true);
    SavedState state = h.model->state();
    state.automaticObservationIDs = std::vector<std::string>{"obs-1"};
    h.model->setState(std::move(state));
    runGuideQueue(h, true);
    EXPECT_EQ(h.pipeline.runs("task-1"), 1);
    EXPECT_EQ(h.pipeline.runs("task-2"), 0) << "its evidence was not shared for automatic review";
    runGuideQueue(h, false);
    EXPECT_EQ(h.pipeline.runs("task-2"), 1) << "a run the user started prepares it";
}

TEST(AppModelGuides, NoQueueWithoutExternalWorkOrAnIsolatedRuntime)
{
    fixtures::AppModelPlatform platform;
    AppModel model(platform.platform(), nullptr, AppModel::Options{false, std::nullopt});
    model.queueBuildGuides(true);
    EXPECT_FALSE(model.hasGuideQueueTask());
}

} // namespace

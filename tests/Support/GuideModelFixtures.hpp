#pragma once

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include "SkeinwellCore/Analysis/IsolatedAnalysisRuntime.hpp"
#include "SkeinwellCore/Foundation/Errors.hpp"
#include "SkeinwellCore/Foundation/Text.hpp"
#include "SkeinwellCore/Guides/SetupFingerprint.hpp"
#include "SkeinwellCore/Requirements/OfficialDocumentationSources.hpp"
#include "SkeinwellCore/Requirements/WorkflowRequirementsFingerprint.hpp"
#include "SkeinwellCore/TaskMemory/WorkflowRequirementsBuilder.hpp"
#include "SkeinwellRuntime/Model/SetupPipeline.hpp"
#include "tests/Support/AppModelFixtures.hpp"
#include "tests/Support/FakeResponsesTransport.hpp"
#include "tests/Support/ServiceAccountFixtures.hpp"
#include "tests/Support/SuggestionFixtures.hpp"

namespace skeinwell::fixtures {

// A guide stamped for `run` as guide research stamps what it compiles, so
// that it is current for the suggestion it was prepared for.
inline ResearchedSetup stampedGuide(ResearchedSetup guide, const SetupPipelineRun& run)
{
    guide.requirements = buildWorkflowRequirements(
        run.item, run.memory, run.accountScope, run.businessMemory ? &*run.businessMemory : nullptr);
    guide.requirementsHash = fingerprint(*guide.requirements);
    guide.fingerprint = SetupResearch::fingerprint(*guide.requirements, run.model);
    guide.model = Text::trimmed(run.model);
    guide.sourcePolicyRevision = std::string(SetupResearch::sourcePolicyRevision);
    return guide;
}

// Guide research on demand: per suggestion id, a ready guide (the default),
// a blocked one, one with a question, a failure, or any of these held until
// the test releases it. Every run reports its usage twice, as the two
// requests of a run do, and is logged.
class FakeSetupPipeline {
public:
    enum class Reply { ready, blocked, question, failing, offline };
    static constexpr const char* failure = "The guide needs a correction before it can be shown. Check: too-short.";
    static constexpr const char* offline = "The internet connection appears to be offline.";

    void reply(const std::string& id, Reply reply)
    {
        std::lock_guard lock(m_mutex);
        m_replies[id] = reply;
    }
    void hold(const std::string& id)
    {
        std::lock_guard lock(m_mutex);
        m_held.insert(id);
    }
    void release(const std::string& id)
    {
        std::lock_guard lock(m_mutex);
        m_held.erase(id);
        m_changed.notify_all();
    }
    int runs(const std::string& id) const
    {
        std::lock_guard lock(m_mutex);
        return m_runs.count(id) ? m_runs.at(id) : 0;
    }
    bool running(const std::string& id) const
    {
        std::lock_guard lock(m_mutex);
        return m_running.count(id) > 0;
    }
    std::vector<std::string> log() const
    {
        std::lock_guard lock(m_mutex);
        return m_log;
    }
    std::vector<SetupPipelineRun> seen() const
    {
        std::lock_guard lock(m_mutex);
        return m_seen;
    }

    SetupPipeline function()
    {
        return [this](const SetupPipelineRun& run, std::stop_token stop) { return prepare(run, stop); };
    }

private:
    ResearchedSetup prepare(const SetupPipelineRun& run, const std::stop_token& stop)
    {
        const std::string& id = run.item.id;
        Reply reply = Reply::ready;
        {
            std::unique_lock lock(m_mutex);
            ++m_runs[id];
            m_running.insert(id);
            m_seen.push_back(run);
            m_log.push_back(id + (run.forceRefresh ? " refresh" : "") + " started");
            m_changed.wait(lock, stop, [&] { return !m_held.count(id); });
            m_running.erase(id);
            m_log.push_back(id + " ended");
            if (m_replies.count(id))
                reply = m_replies.at(id);
        }
        for (std::int64_t request = 1; request <= 2 && run.usage; ++request) {
            AnalysisUsage usage;
            usage.model = run.model;
            usage.requests = request;
            run.usage(usage);
        }
        if (stop.stop_requested())
            throw CancellationError();
        ResearchedSetup guide = readyGuide();
        if (reply == Reply::failing)
            throw AnalysisError(failure);
        if (reply == Reply::offline)
            throw NetworkError(NetworkError::Kind::notConnected, 6, offline);
        if (reply == Reply::blocked) {
            guide.blocker = "Stripe events need a paid Make plan.";
            guide.steps.clear();
        }
        if (reply == Reply::question)
            guide.question = "Which list gets the new customers?";
        return stampedGuide(guide, run);
    }

    mutable std::mutex m_mutex;
    std::condition_variable_any m_changed;
    std::map<std::string, Reply> m_replies;
    std::set<std::string> m_held;
    std::map<std::string, int> m_runs;
    std::set<std::string> m_running;
    std::vector<SetupPipelineRun> m_seen;
    std::vector<std::string> m_log;
};

// A suggestion remembered in task memory and listed in the saved result,
// last seen now.
inline void addRememberedSuggestion(SavedState& state, const Opportunity& suggestion, Date now)
{
    if (!state.result)
        state.result.emplace();
    state.result->opportunities.push_back(suggestion);
    if (!state.taskMemory)
        state.taskMemory.emplace();
    state.taskMemory->records.push_back({.id = suggestion.id, .current = suggestion, .lastSeen = now, .revision = 1});
}

// The model on fakes with an isolated analysis runtime, guide research
// answered by the fake pipeline, and two remembered suggestions "task-1"
// and "task-2" (the second on other tools, so with other requirements).
class GuideModelHarness {
public:
    // `playsService`: the runtime stands in for the maker's AI service.
    explicit GuideModelHarness(bool playsService = false) : m_playsService(playsService) { model = makeModel(); }
    // The model with the user's own key in the in-memory keyring instead of
    // an isolated runtime.
    struct OwnKey {};
    explicit GuideModelHarness(OwnKey) : m_playsService(false), m_ownKey(true) { model = makeModel(); }
    // The model of the maker's service, signed in as its owner for
    // `secondsLeft` more seconds of the platform's clock.
    struct SignedIn {
        double secondsLeft;
    };
    explicit GuideModelHarness(SignedIn session) : m_playsService(false), m_ownKey(true)
    {
        rememberServiceSession(platform, serviceOwner, session.secondsLeft);
        platform.keyring->items[serviceAccount()] = serviceToken;
        store = historyStore(platform, std::string(serviceURL), std::string(serviceOwner));
        m_bundle = serviceBundle();
        model = makeModel();
    }

    std::unique_ptr<AppModel> makeModel()
    {
        AppModel::Options options;
        options.allowExternalWork = m_ownKey;
        options.installRuntimeObservers = false;
        if (m_ownKey) {
            platform.settings.writeBool("keyIsSaved", true);
            platform.keyring->items["openai-api-key"] = "sk-test";
            platform.network = transport;
        } else {
            options.isolatedAnalysisRuntime
                = IsolatedAnalysisRuntime(std::shared_ptr<const Clock>(std::shared_ptr<const Clock>(), &runtimeClock),
                    transport, m_playsService);
        }
        options.setupPipeline = pipeline.function();
        auto made = std::make_unique<AppModel>(platform.platform(m_bundle), store, std::move(options));
        platform.waitForHistory(*made);
        SavedState state;
        addRememberedSuggestion(state, plainSuggestion("task-1", "Log enquiries", {"obs-1"}), platform.clock.now());
        Opportunity other = plainSuggestion("task-2", "Tag customers", {"obs-2"});
        other.tools = {"Stripe", "Mailchimp"};
        addRememberedSuggestion(state, other, platform.clock.now());
        made->setState(std::move(state));
        return made;
    }

    const Opportunity& suggestion(const std::string& id) const
    {
        for (const Opportunity& item : model->state().result->opportunities)
            if (item.id == id)
                return item;
        throw std::logic_error("no suggestion " + id);
    }

    // Asks for a guide and pumps the GUI thread until the answer is there.
    SharedOutcome<ResearchedSetup> research(const std::string& id, const std::string& question = "",
        const std::string& answer = "", bool forceRefresh = false)
    {
        return model->researchSetup(suggestion(id), question, answer, forceRefresh);
    }
    template <class T>
    T finish(const SharedOutcome<T>& outcome)
    {
        platform.executor.runUntil(outcome);
        return outcome.get();
    }
    // Pumps until `outcome` is complete and describes it.
    std::string settle(const SharedOutcome<ResearchedSetup>& outcome)
    {
        platform.executor.runUntil(outcome);
        return describe(outcome);
    }
    void awaitRunning(const std::string& id)
    {
        platform.pumpUntil([&] { return pipeline.running(id); });
    }
    // What a finished outcome gave: the guide's platform, blocker or
    // question, the error's text, or "cancelled".
    static std::string describe(const SharedOutcome<ResearchedSetup>& outcome)
    {
        try {
            const ResearchedSetup guide = outcome.get();
            return !guide.blocker.empty() ? "blocked" : !guide.question.empty() ? "question" : "guide";
        } catch (const CancellationError&) {
            return "cancelled";
        } catch (const std::exception& error) {
            return error.what();
        }
    }

    // Declared first: job threads may still use them while the platform's
    // workers shut down.
    FakeSetupPipeline pipeline;
    ManualClock runtimeClock;
    // What reviews are answered with, through the runtime or the user's key.
    std::shared_ptr<FakeResponsesTransport> transport = std::make_shared<FakeResponsesTransport>();
    AppModelPlatform platform;
    std::shared_ptr<LocalStore> store = platform.openStore();
    std::unique_ptr<AppModel> model;

private:
    bool m_playsService;
    bool m_ownKey = false;
    BundleInfo m_bundle;
};

} // namespace skeinwell::fixtures

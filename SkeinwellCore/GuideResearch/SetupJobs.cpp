#include "SkeinwellCore/GuideResearch/SetupJobs.hpp"

#include <utility>

namespace skeinwell {

namespace {

// Counts a request as waiting for the job of a key that it did not start,
// for as long as the scope lasts. Both changes happen with the monitor's
// mutex held.
class CountedSetupWait {
public:
    CountedSetupWait(std::map<std::string, std::size_t>& waiting, const std::string& key) : m_waiting(++waiting[key]) {}
    ~CountedSetupWait() { --m_waiting; }
    CountedSetupWait(const CountedSetupWait&) = delete;
    CountedSetupWait& operator=(const CountedSetupWait&) = delete;

private:
    std::size_t& m_waiting;
};

} // namespace

SetupJobs::SetupJobs(WorkerPool& workers) : m_workers(workers) {}

ResearchedSetup SetupJobs::value(const std::string& key, Operation operation, std::stop_token caller)
{
    auto state = m_monitor.lock();
    const std::uint64_t generation = state->generation;
    // Read after every wait: the state may have changed meanwhile.
    const auto requireStillWanted = [&] {
        if (caller.stop_requested() || state->generation != generation)
            throw CancellationError();
    };

    for (;;) {
        if (state->active) {
            const Job job = *state->active;
            if (job.key == key) {
                ResearchedSetup guide = [&] {
                    CountedSetupWait counted(state->waiting, job.key);
                    return m_monitor.await(state, job.task.outcome());
                }();
                requireStillWanted();
                return guide;
            }
            awaitEnd(state, job.key, job.task.outcome());
            if (state->active && state->active->token == job.token)
                state->active.reset();
            requireStillWanted();
            continue;
        }
        std::erase_if(state->stopping, [](const auto& outcome) { return outcome.isComplete(); });
        if (state->stopping.empty())
            break;
        const SharedOutcome<ResearchedSetup> stopping = state->stopping.front();
        awaitEnd(state, "", stopping);
        requireStillWanted();
    }

    requireStillWanted();
    const std::uint64_t token = ++state->nextToken;
    auto task = m_workers.startDetached([operation = std::move(operation)](std::stop_token stop) mutable {
        ResearchedSetup guide = operation(stop);
        // A guide that arrives after a cancel is discarded.
        if (stop.stop_requested())
            throw CancellationError();
        return guide;
    });
    state->active = Job{key, token, task};
    const auto clearOwnJob = [&] {
        if (state->active && state->active->token == token)
            state->active.reset();
    };
    try {
        ResearchedSetup guide = m_monitor.await(state, task.outcome());
        clearOwnJob();
        requireStillWanted();
        return guide;
    } catch (...) {
        clearOwnJob();
        throw;
    }
}

void SetupJobs::cancel()
{
    auto state = m_monitor.lock();
    ++state->generation;
    if (state->active) {
        state->active->task.requestStop();
        state->stopping.push_back(state->active->task.outcome());
        state->active.reset();
    }
    // Also jobs that an earlier cancel stopped: when this returns, no job
    // task that began before it is still running.
    const std::vector<SharedOutcome<ResearchedSetup>> stopping = state->stopping;
    for (const auto& outcome : stopping) {
        try {
            m_monitor.await(state, outcome);
        } catch (...) {
            if (!outcome.isComplete())
                throw; // shutdown
        }
    }
    std::erase_if(state->stopping, [](const auto& outcome) { return outcome.isComplete(); });
}

void SetupJobs::awaitWaitingRequests(const std::string& key, std::size_t count)
{
    auto state = m_monitor.lock();
    m_monitor.wait(state, [&](const State& current) {
        const auto found = current.waiting.find(key);
        return found != current.waiting.end() && found->second >= count;
    });
}

void SetupJobs::awaitEnd(Guard& state, const std::string& key, const SharedOutcome<ResearchedSetup>& outcome)
{
    CountedSetupWait counted(state->waiting, key);
    try {
        m_monitor.await(state, outcome);
    } catch (...) {
        if (!outcome.isComplete())
            throw; // shutdown ended the wait, not the job
    }
}

} // namespace skeinwell

#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "SkeinwellCore/Concurrency/Monitor.hpp"
#include "SkeinwellCore/Concurrency/WorkerPool.hpp"
#include "SkeinwellCore/Foundation/UniqueFunction.hpp"
#include "SkeinwellCore/Guides/ResearchedSetup.hpp"

namespace skeinwell {

// Runs guide research one job at a time. A request with the key of the
// running job joins it; a request with another key waits until that job
// has ended and then starts (or joins) its own; cancel() stops the running
// job and fails every request that began before it. Both operations block
// and are called only from worker threads, never from the GUI thread.
//
// A job runs on a detached thread of its own, never on one of the pool's
// few threads, where requests waiting for it could starve it. Only cancel()
// requests a job's stop, and the operation receives that token. A request's
// own stop token never shortens its wait: it is read only before a job
// starts and after each wait, so a request that is no longer wanted still
// waits for the job it joined and then throws CancellationError, leaving
// the job and its other requests alone.
class SetupJobs {
public:
    using Operation = UniqueFunction<ResearchedSetup(std::stop_token)>;

    // `workers` must outlive every request; its shutdown ends all waits.
    explicit SetupJobs(WorkerPool& workers);
    SetupJobs(const SetupJobs&) = delete;
    SetupJobs& operator=(const SetupJobs&) = delete;

    // The guide of the job that serves this request, that job's error
    // unchanged, or CancellationError when `caller` was stopped or a cancel
    // came in between. `operation` runs only when this request starts the
    // job.
    ResearchedSetup value(const std::string& key, Operation operation, std::stop_token caller);

    // Stops the running job and returns only after every job stopped so far
    // has ended. Never throws, except CancellationError at shutdown.
    void cancel();

    // For tests and diagnostics: blocks until `count` requests wait for the
    // running job of `key` without having started it (joined it, or queued
    // behind it with another key).
    void awaitWaitingRequests(const std::string& key, std::size_t count);

private:
    struct Job {
        std::string key;
        std::uint64_t token = 0;
        TaskHandle<ResearchedSetup> task;
    };
    struct State {
        std::optional<Job> active;
        std::uint64_t generation = 0;
        std::uint64_t nextToken = 0;
        // Cancelled jobs whose task may still run: no new job starts before
        // they have ended, so two operations never run at once.
        std::vector<SharedOutcome<ResearchedSetup>> stopping;
        // Requests waiting for a job they did not start, by that job's key
        // ("" for a cancelled job).
        std::map<std::string, std::size_t> waiting;
    };
    using Guard = Monitor<State>::Guard;

    // Waits for a job that this request did not start, discarding its guide
    // or error; only shutdown ends the wait early.
    void awaitEnd(Guard& state, const std::string& key, const SharedOutcome<ResearchedSetup>& outcome);
    ResearchedSetup startJob(Guard& state, const std::string& key, Operation operation);

    WorkerPool& m_workers;
    Monitor<State> m_monitor;
};

} // namespace skeinwell

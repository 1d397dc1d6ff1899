#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "SkeinwellCore/Concurrency/WorkerPool.hpp"
#include "SkeinwellCore/Foundation/Errors.hpp"
#include "SkeinwellCore/GuideResearch/SetupJobs.hpp"

using namespace skeinwell;

namespace {

// The work of one key, held at a gate: each run logs "<key>+" when it
// starts and "<key>-" when it ends, waits until the test opens the gate (or
// the job is stopped), then returns the guide "<key><run number>" or fails.
class GatedSetupWork {
public:
    SetupJobs::Operation operation(const std::string& key)
    {
        return [this, key](std::stop_token stop) {
            std::unique_lock lock(m_mutex);
            const int run = ++m_calls[key];
            ++m_running[key];
            m_log.push_back(key + "+");
            m_changed.notify_all();
            m_changed.wait(lock, stop, [&] { return m_open.count(key) > 0; });
            --m_running[key];
            m_log.push_back(key + "-");
            m_changed.notify_all();
            if (m_failing.count(key))
                throw AnalysisError(key + " failed");
            ResearchedSetup guide(Date{0});
            guide.platform = key + std::to_string(run);
            return guide;
        };
    }

    void open(const std::string& key, bool failing)
    {
        std::lock_guard lock(m_mutex);
        m_open.insert(key);
        if (failing)
            m_failing.insert(key);
        m_changed.notify_all();
    }
    void awaitRunning(const std::string& key)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_running[key] > 0; });
    }
    int calls(const std::string& key)
    {
        std::lock_guard lock(m_mutex);
        return m_calls[key];
    }
    std::string log()
    {
        std::lock_guard lock(m_mutex);
        std::string joined;
        for (const auto& entry : m_log)
            joined += (joined.empty() ? "" : " ") + entry;
        return joined;
    }

private:
    std::mutex m_mutex;
    std::condition_variable_any m_changed;
    std::map<std::string, int> m_calls;
    std::map<std::string, int> m_running;
    std::set<std::string> m_open;
    std::set<std::string> m_failing;
    std::vector<std::string> m_log;
};

// What a finished request gave: the guide's tag, the error's text, or
// "cancelled".
std::string setupRequestOutcome(const TaskHandle<ResearchedSetup>& request)
{
    try {
        return request.outcome().wait().platform;
    } catch (const CancellationError&) {
        return "cancelled";
    } catch (const std::exception& error) {
        return error.what();
    }
}

struct SetupJobsScript {
    const char* name;
    std::vector<std::string> steps;
};

// Steps, one command each:
//   request R K      request R asks for key K from a thread of its own
//   running K        wait until the work of K runs
//   waiting K N      wait until N requests wait for the job of K without
//                    having started it
//   open K / fail K  let the work of K return its guide / fail
//   stop R           request R's own caller is stopped
//   cancel           SetupJobs::cancel, from the test's thread
//   pending R        R has not finished
//   is R X           R finished with X (a guide tag, an error, "cancelled")
//   calls K N        the work of K ran N times
//   log …            the work's log so far, exactly
const std::vector<SetupJobsScript> setupJobsScripts = {
    {"same key at once shares one run",
        {"request r1 A", "running A", "request r2 A", "waiting A 1", "open A", "is r1 A1", "is r2 A1", "calls A 1"}},
    {"same key at once shares one failure",
        {"request r1 A", "running A", "request r2 A", "waiting A 1", "fail A", "is r1 A failed", "is r2 A failed",
            "calls A 1"}},
    {"another key waits for the running job, which goes on",
        {"request r1 A", "running A", "request r2 B", "waiting A 1", "open B", "calls B 0", "pending r1", "open A",
            "is r1 A1", "is r2 B1", "log A+ A- B+ B-"}},
    {"another key starts after a failed job",
        {"request r1 A", "running A", "request r2 B", "waiting A 1", "open B", "fail A", "is r1 A failed", "is r2 B1"}},
    {"two waiting requests of one key share the next job",
        {"request r1 A", "running A", "request r2 B", "request r3 B", "waiting A 2", "open A", "running B",
            "waiting B 1", "open B", "is r1 A1", "is r2 B1", "is r3 B1", "calls B 1"}},
    {"cancel while idle changes nothing else", {"cancel", "request r1 A", "open A", "is r1 A1", "calls A 1"}},
    {"cancel stops the job, fails its requests and returns after the job ended",
        {"request r1 A", "running A", "request r2 A", "waiting A 1", "cancel", "log A+ A-", "is r1 cancelled",
            "is r2 cancelled", "request r3 A", "open A", "is r3 A2"}},
    {"cancel while another key waits: it never starts",
        {"request r1 A", "running A", "request r2 B", "waiting A 1", "open B", "cancel", "is r1 cancelled",
            "is r2 cancelled", "calls B 0"}},
    {"a stopped caller still waits, then gets no guide; the job goes on",
        {"request r1 A", "running A", "request r2 A", "waiting A 1", "stop r2", "pending r2", "open A", "is r1 A1",
            "is r2 cancelled", "calls A 1"}},
    {"a stopped caller waiting for another key starts nothing",
        {"request r1 A", "running A", "request r2 B", "waiting A 1", "stop r2", "open B", "open A", "is r1 A1",
            "is r2 cancelled", "calls B 0"}},
    {"a stopped caller that started the job gets no guide; joined requests do",
        {"request r1 A", "running A", "request r2 A", "waiting A 1", "stop r1", "open A", "is r1 cancelled",
            "is r2 A1"}},
};

class SetupJobsScriptTest : public ::testing::TestWithParam<SetupJobsScript> {
protected:
    WorkerPool pool{1};
    SetupJobs jobs{pool};
    GatedSetupWork work;
    std::map<std::string, TaskHandle<ResearchedSetup>> requests;

    void run(const std::string& step)
    {
        std::istringstream words(step);
        std::string command, first, rest;
        words >> command >> first;
        std::getline(words >> std::ws, rest);
        if (command == "request") {
            requests.emplace(first,
                pool.startDetached([this, key = rest, operation = work.operation(rest)](std::stop_token stop) mutable {
                    return jobs.value(key, std::move(operation), stop);
                }));
        } else if (command == "running") {
            work.awaitRunning(first);
        } else if (command == "waiting") {
            jobs.awaitWaitingRequests(first, std::stoul(rest));
        } else if (command == "open" || command == "fail") {
            work.open(first, command == "fail");
        } else if (command == "stop") {
            requests.at(first).requestStop();
        } else if (command == "cancel") {
            jobs.cancel();
        } else if (command == "pending") {
            EXPECT_FALSE(requests.at(first).outcome().isComplete()) << first;
        } else if (command == "is") {
            EXPECT_EQ(setupRequestOutcome(requests.at(first)), rest) << first;
        } else if (command == "calls") {
            EXPECT_EQ(work.calls(first), std::stoi(rest)) << first;
        } else if (command == "log") {
            EXPECT_EQ(work.log(), first + (rest.empty() ? "" : " " + rest));
        } else {
            FAIL() << "unknown step " << step;
        }
    }
};

TEST_P(SetupJobsScriptTest, Runs)
{
    for (const std::string& step : GetParam().steps) {
        SCOPED_TRACE(step);
        run(step);
    }
}

INSTANTIATE_TEST_SUITE_P(Scripts, SetupJobsScriptTest, ::testing::ValuesIn(setupJobsScripts),
    [](const ::testing::TestParamInfo<SetupJobsScript>& info) {
        std::string name;
        for (const char c : std::string(info.param.name))
            name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

// Eight threads asking for three keys and cancelling at random, for a
// bounded number of rounds. Times come from one sequence counter, so the
// checks hold whatever the interleaving:
// - never two operations at once, and each request's operation runs at
//   most once, only for the request that then gets its guide or error;
// - a request gets only a guide of its own key;
// - no request gets the guide of work that a whole cancel ran within (that
//   cancel found the work's job running and stopped it);
// - cancel returns only after every operation running when it began ended.
TEST(SetupJobsTest, RandomRequestsAndCancelsKeepTheirPromises)
{
    WorkerPool pool{1};
    SetupJobs jobs{pool};
    std::atomic<std::uint64_t> clock{0};
    std::atomic<int> running{0};
    std::atomic<bool> overlapped{false};
    std::mutex recordMutex;
    std::map<std::string, std::pair<std::uint64_t, std::uint64_t>> workSpans; // guide tag → start, end
    std::vector<std::pair<std::uint64_t, std::uint64_t>> cancels; // began, returned
    std::vector<std::string> failures;
    const auto fail = [&](std::string text) {
        std::lock_guard lock(recordMutex);
        failures.push_back(std::move(text));
    };

    const auto worker = [&](unsigned seed) {
        std::mt19937 random(seed);
        for (int round = 0; round < 60; ++round) {
            if (random() % 5 == 0) {
                std::set<std::string> runningAtStart;
                std::uint64_t began;
                {
                    std::lock_guard lock(recordMutex);
                    began = ++clock;
                    for (const auto& [tag, span] : workSpans)
                        if (span.second == 0)
                            runningAtStart.insert(tag);
                }
                jobs.cancel();
                std::lock_guard lock(recordMutex);
                const std::uint64_t returned = ++clock;
                cancels.emplace_back(began, returned);
                for (const auto& tag : runningAtStart)
                    if (workSpans[tag].second == 0)
                        failures.push_back("cancel returned while " + tag + " ran");
                continue;
            }
            const std::string key(1, static_cast<char>('A' + random() % 3));
            const std::string tag = key + std::to_string(seed) + "." + std::to_string(round);
            const int spin = static_cast<int>(random() % 200);
            std::atomic<int> runs{0};
            try {
                ResearchedSetup guide = jobs.value(key,
                    [&](std::stop_token) {
                        if (++runs > 1)
                            fail(tag + " ran twice");
                        if (running.fetch_add(1) != 0)
                            overlapped = true;
                        {
                            std::lock_guard lock(recordMutex);
                            workSpans[tag] = {++clock, 0};
                        }
                        for (int i = 0; i < spin; ++i)
                            std::this_thread::yield();
                        running.fetch_sub(1);
                        std::lock_guard lock(recordMutex);
                        workSpans[tag].second = ++clock;
                        ResearchedSetup made(Date{0});
                        made.platform = tag;
                        return made;
                    },
                    {});
                if (guide.platform.substr(0, 1) != key || (runs > 0 && guide.platform != tag))
                    fail(tag + " got " + guide.platform);
                std::lock_guard lock(recordMutex);
                const auto [workStarted, workEnded] = workSpans.at(guide.platform);
                for (const auto& [began, returned] : cancels)
                    if (began > workStarted && returned < workEnded)
                        failures.push_back(tag + " got " + guide.platform + " across a cancel");
            } catch (const CancellationError&) {
            }
        }
    };

    std::vector<std::thread> threads;
    for (unsigned seed = 1; seed <= 8; ++seed)
        threads.emplace_back(worker, seed);
    for (auto& thread : threads)
        thread.join();

    EXPECT_FALSE(overlapped);
    EXPECT_EQ(failures, std::vector<std::string>{});
    EXPECT_FALSE(workSpans.empty());
}

} // namespace

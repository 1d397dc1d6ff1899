#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "EvidenceReportBenchData.hpp"
#include "SkeinwellCore/Analysis/AIServiceConnection.hpp"
#include "SkeinwellCore/Analysis/AnalysisRequestSession.hpp"
#include "SkeinwellCore/Analysis/UsageAccounting.hpp"
#include "SkeinwellCore/Concurrency/Clock.hpp"

namespace {

using namespace skeinwell;

constexpr Date sessionBenchStart{800'000'000};

// A reply body with a full usage block and its own response id.
std::string sessionBenchReply(int id)
{
    return R"({"id":"resp_)" + std::to_string(id)
        + R"(","model":"gpt-6.1-sol","status":"completed","output":[],"usage":{"input_tokens":41250,)"
          R"("input_tokens_details":{"cached_tokens":30000},"output_tokens":6120,)"
          R"("output_tokens_details":{"reasoning_tokens":2048},"total_tokens":47370}})";
}

// A long run's record: 1,000 attempts already counted.
AnalysisUsage sessionBenchUsage()
{
    AnalysisUsage usage = UsageAccounting::started("gpt-6.1-sol", sessionBenchStart);
    for (int i = 0; i < 1'000; ++i)
        UsageAccounting::recordStage(usage, "Understanding your work…", sessionBenchStart + i, sessionBenchReply(i),
            200, "response", false, sessionBenchStart + i + 1);
    return usage;
}

// Stage 1,001 of a run: the replay check reads every earlier stage.
void BM_UsageRecordStageAfter1000(benchmark::State& state)
{
    const AnalysisUsage base = sessionBenchUsage();
    const std::string reply = sessionBenchReply(5'000);
    for (auto _ : state) {
        state.PauseTiming();
        AnalysisUsage usage = base;
        state.ResumeTiming();
        UsageAccounting::recordStage(usage, "Reviewing your work…", sessionBenchStart + 2'000, reply, 200, "response",
            false, sessionBenchStart + 2'010);
        benchmark::DoNotOptimize(usage);
    }
}
BENCHMARK(BM_UsageRecordStageAfter1000)->Unit(benchmark::kMicrosecond);

void BM_UsageDisplay(benchmark::State& state)
{
    AnalysisUsage usage = sessionBenchUsage();
    UsageAccounting::finish(usage, sessionBenchStart + 3'600);
    for (auto _ : state)
        benchmark::DoNotOptimize(UsageAccounting::display(usage));
}
BENCHMARK(BM_UsageDisplay)->Unit(benchmark::kMicrosecond);

class SessionBenchFolder {
public:
    SessionBenchFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "session-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("no temporary folder");
        m_path = pattern;
    }
    ~SessionBenchFolder() { std::filesystem::remove_all(m_path); }
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

// A transport the cached path must never reach.
class UnreachedBenchTransport final : public HttpTransport {
public:
    HttpResponse send(const HttpRequest&, std::stop_token) override
    {
        throw std::logic_error("the cached answer was not used");
    }
};

// A request answered from the run's reply cache: a 200 KB evidence report
// read from disk, checked fresh and decoded.
void BM_SessionResponseFromCache(benchmark::State& state)
{
    SessionBenchFolder folder;
    const auto clock = std::make_shared<SystemClock>();
    const auto cache = std::make_shared<const AnalysisResponseCache>(folder.path(), clock.get());
    const ToolEvidenceReport report = benchmarks::evidenceReportOfBytes(200'000);
    const HttpRequest request{"POST", "https://example.invalid/v1/responses", {},
        R"({"model":"gpt-6-luna","text":{"format":{"name":"tool_evidence"}}})"};
    cache->save(report, request.body);
    AnalysisRequestSession session("gpt-6-luna", clock,
        {.transport = std::make_shared<UnreachedBenchTransport>(),
            .platform = nullptr,
            .cache = cache,
            .progress = {},
            .usage = {}, .retryWait = {}});
    for (auto _ : state)
        benchmark::DoNotOptimize(session.response<ToolEvidenceReport>(request, "Understanding your work…", {}));
    state.counters["report bytes"] = static_cast<double>(report.toJson().dump().size());
}
BENCHMARK(BM_SessionResponseFromCache)->Unit(benchmark::kMillisecond);

// The failure of a refused relay: the error body read, the code looked up.
void BM_ServiceFailure(benchmark::State& state)
{
    const std::string body
        = R"({"error":{"code":"service_busy","message":"Busy right now","details":{"retry":true}},"request_id":"req_1"})";
    for (auto _ : state)
        benchmark::DoNotOptimize(AIServiceConnection::failure(body, 503, std::string("30"), std::string("req_1")));
}
BENCHMARK(BM_ServiceFailure)->Unit(benchmark::kMicrosecond);

} // namespace

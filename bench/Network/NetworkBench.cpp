#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include <httplib.h>

#include "SkeinwellCore/Analysis/AIServiceConnection.hpp"
#include "SkeinwellCore/Analysis/AnalysisRequest.hpp"
#include "SkeinwellCore/Analysis/AnalysisRequestSession.hpp"
#include "SkeinwellCore/Concurrency/Clock.hpp"
#include "SkeinwellRuntime/Network/CurlHttpTransport.hpp"
#include "bench/EvidenceReportBenchData.hpp"
#include "tests/Support/LoopbackResponsesServer.hpp"
#include "tests/Support/LoopbackServers.hpp"

namespace {

using namespace skeinwell;

// One relayed request through the AI service on loopback TLS: a new
// connection and handshake each time, a 200 KB reply.
void BM_RelayRoundTrip200KB(benchmark::State& state)
{
    const std::string reply(200'000, 'r');
    fixtures::LoopbackTlsServer server(
        [&](const httplib::Request&, httplib::Response& response) { response.set_content(reply, "application/json"); });
    const auto https = std::make_shared<CurlHttpTransport>(CurlHttpTransport::Options{server.certificatePem(), false});
    const AIServiceConfiguration configuration(server.url("/"), "gpt-test", "tvr_");
    const auto relay
        = configuration.connection("tvr_" + std::string(43, 'T')).transport(ServiceNetwork::platform(https));
    HttpRequest direct;
    direct.method = "POST";
    direct.url = std::string(AnalysisAPI::responsesEndpoint);
    direct.headers = {{"Authorization", "Bearer sk-own"}, {"Content-Type", "application/json"}};
    direct.body = R"({"model":"gpt-test","input":"hello","text":{"format":{"name":"tool_evidence"}}})";
    for (auto _ : state) {
        const HttpResponse response = relay->send(direct, {});
        if (response.body.size() != reply.size())
            state.SkipWithError("short reply");
    }
}
BENCHMARK(BM_RelayRoundTrip200KB)->Unit(benchmark::kMillisecond);

// The same evidence answer as the cached benchmark, asked of the loopback
// Responses server through the real client: sent, checked and decoded.
void BM_SessionResponseOverLoopback(benchmark::State& state)
{
    fixtures::LoopbackResponsesServer server;
    server.reply("tool_evidence", 200,
        fixtures::LoopbackResponsesServer::completedReply(benchmarks::evidenceReportOfBytes(200'000).toJson().dump()));
    AnalysisRequestSession session("gpt-6-luna", std::make_shared<SystemClock>(),
        {.transport = nullptr, .platform = server.transport(), .cache = nullptr, .progress = {}, .usage = {}, .retryWait = {}});
    const HttpRequest request{"POST", std::string(AnalysisAPI::responsesEndpoint),
        {{"Authorization", "Bearer sk-test"}, {"Content-Type", "application/json"}},
        R"({"model":"gpt-6-luna","text":{"format":{"name":"tool_evidence"}}})"};
    for (auto _ : state)
        benchmark::DoNotOptimize(session.response<ToolEvidenceReport>(request, "Understanding your work…", {}));
}
BENCHMARK(BM_SessionResponseOverLoopback)->Unit(benchmark::kMillisecond);

} // namespace

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "SkeinwellCore/Analysis/IsolatedAnalysisRuntime.hpp"

namespace skeinwell {
namespace {

// Answers every request with its own URL and counts the calls.
class EchoingTransport final : public HttpTransport {
public:
    HttpResponse send(const HttpRequest& request, std::stop_token) override
    {
        ++calls;
        return {request.method + " " + request.url + " " + request.body, 200, {{"X-Echo", "yes"}}};
    }
    std::atomic<int> calls {0};
};

TEST(IsolatedAnalysisRuntimeTest, CopiesShareTheInjectedTransportAndClockAcrossThreads)
{
    auto clock = std::make_shared<ManualClock>(Date {1000});
    auto transport = std::make_shared<EchoingTransport>();
    const IsolatedAnalysisRuntime runtime(clock, transport);
    const IsolatedAnalysisRuntime copy = runtime;

    std::vector<std::thread> workers;
    std::atomic<int> matching {0};
    for (int index = 0; index < 8; ++index)
        workers.emplace_back([&, index] {
            const std::string url = "https://api.example.test/" + std::to_string(index);
            const HttpResponse response = copy.transport().send({"POST", url, {}, "body"}, {});
            if (response.body == "POST " + url + " body" && response.statusCode == 200)
                ++matching;
        });
    for (std::thread& worker : workers)
        worker.join();
    EXPECT_EQ(matching.load(), 8);
    EXPECT_EQ(transport->calls.load(), 8);

    clock->advance(90);
    EXPECT_EQ(runtime.now().now(), Date {1090});
    EXPECT_EQ(copy.now().now(), Date {1090});
}

} // namespace
} // namespace skeinwell

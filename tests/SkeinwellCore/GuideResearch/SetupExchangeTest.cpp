#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "SkeinwellCore/Analysis/AnalysisResponseCache.hpp"
#include "SkeinwellCore/GuideResearch/SetupExchange.hpp"
#include "SkeinwellCore/Review/AIServiceFailure.hpp"
#include "tests/Support/FakeResponsesTransport.hpp"
#include "tests/Support/TemporaryFolder.hpp"

namespace skeinwell {
namespace {

using fixtures::FakeResponsesTransport;
using Bytes = std::vector<std::uint8_t>;

const std::string routeAnswer = R"({"platform":"Make"})";

std::string completed(std::string_view answer) { return FakeResponsesTransport::completedReply(answer, "m1"); }

Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

// One guide preparation's exchange: a fake API behind the direct client (or
// the relay), a cache in a temporary folder and a recorder whose reports
// are kept.
struct ExchangeBench {
    ManualClock clock;
    fixtures::TemporaryFolder folder{"setup-exchange"};
    AnalysisResponseCache cache{folder / "setup-checkpoints", &clock};
    FakeResponsesTransport api;
    std::stop_source stop;
    std::vector<AnalysisUsage> reports;
    SetupUsageRecorder recorder{"m1", [this](const AnalysisUsage& usage) { reports.push_back(usage); }, clock};
    bool relay = false;
    bool bypassCache = false;
    nlohmann::json extras = {{"text", {{"format", {{"name", "setup_route"}}}}}};

    SetupResearch::SetupConnection connection()
    {
        SetupResearch::SetupConnection made;
        (relay ? made.transport : made.platform) = &api;
        made.cache = &cache;
        made.clock = &clock;
        return made;
    }

    SetupResearch::Response send(std::string_view model = "m1")
    {
        return SetupResearch::send("sk-test", model, "Research it.", "The workflow.", extras, connection(), "Research",
            recorder, bypassCache, stop.get_token());
    }

    // The body the exchange builds for the default arguments, as the cache
    // names it.
    std::string body()
    {
        SetupResearch::SetupConnection offline;
        FakeResponsesTransport capture;
        capture.reply("setup_route", 500, "");
        offline.platform = &capture;
        offline.clock = &clock;
        SetupUsageRecorder scratch("m1", {}, clock);
        try {
            SetupResearch::send(
                "sk-test", "m1", "Research it.", "The workflow.", extras, offline, "Research", scratch, true, {});
        } catch (const AnalysisError&) {
        }
        return capture.sent().at(0).body;
    }

    void store(std::string_view reply) { cache.save(bytesOf(reply), body()); }
    std::optional<Bytes> fresh() { return cache.load<Bytes>(body()); }
    bool setAside()
    {
        return std::filesystem::exists(
            folder / "setup-checkpoints" / (AnalysisResponseCache::key(body()) + ".rejected.json"));
    }
};

// What a call ended with: "ok", the user's sentence, or the kind of error.
std::string outcome(const std::function<void()>& call)
{
    try {
        call();
        return "ok";
    } catch (const AnalysisError& error) {
        return error.message();
    } catch (const AIServiceFailure& error) {
        return "service " + std::to_string(error.status());
    } catch (const NetworkError&) {
        return "network";
    } catch (const DecodingError&) {
        return "decoding";
    } catch (const CancellationError&) {
        return "cancelled";
    }
}

std::string check(std::string_view code)
{
    return "The guide needs a correction before it can be shown. Check: " + std::string(code) + ".";
}

TEST(SetupExchange, RequestCarriesTheStageAndOnlyTheKeyInItsHeader)
{
    struct Case {
        const char* model;
        nlohmann::json extras;
        nlohmann::json expected; // members checked in the body
        bool reasoning;
    };
    const Case cases[] = {
        {"gpt-6.1-sol", nlohmann::json::object(),
            {{"model", "gpt-6.1-sol"}, {"store", false}, {"max_output_tokens", 7000}}, true},
        {"gpt-6.1-sol ", nlohmann::json::object(), {{"model", "gpt-6.1-sol "}}, false},
        {"m1", {{"store", true}, {"max_output_tokens", 5}}, {{"store", true}, {"max_output_tokens", 5}}, false},
        {"m1", {{"reasoning", "mine"}}, {{"reasoning", "mine"}}, true},
    };
    for (const Case& c : cases) {
        ExchangeBench bench;
        bench.extras = c.extras;
        bench.extras["text"] = {{"format", {{"name", "setup_route"}}}};
        bench.api.reply("setup_route", 200, completed(routeAnswer));
        bench.send(c.model);
        const HttpRequest sent = bench.api.sent().at(0);
        const nlohmann::json body = nlohmann::json::parse(sent.body);
        for (const auto& [name, value] : c.expected.items())
            EXPECT_EQ(body.at(name), value) << c.model << " " << name;
        EXPECT_EQ(body.contains("reasoning"), c.reasoning) << c.model;
        EXPECT_EQ(body.at("instructions"), "Research it.");
        EXPECT_EQ(body.at("input"), "The workflow.");
        EXPECT_EQ(sent.method, "POST");
        EXPECT_EQ(sent.url, "https://api.openai.com/v1/responses");
        EXPECT_EQ(
            sent.headers, (HttpHeaders{{"Authorization", "Bearer sk-test"}, {"Content-Type", "application/json"}}));
        EXPECT_EQ(sent.idleTimeout, 90);
        EXPECT_EQ(sent.timeout, 100);
    }
    // A key that would break the header line is refused before anything.
    ExchangeBench bench;
    const std::string refused = outcome([&] {
        SetupResearch::send(
            "sk-a\r\nX: y", "m1", "i", "t", bench.extras, bench.connection(), "Research", bench.recorder, false, {});
    });
    EXPECT_NE(refused, "ok");
    EXPECT_TRUE(bench.api.sent().empty());
    EXPECT_TRUE(bench.reports.empty());
}

struct ExchangeCase {
    const char* name;
    std::function<void(ExchangeBench&)> arrange;
    std::string outcome;
    std::size_t sent;
    // The recorder's reports: requests and reused steps of the last, and its
    // stages as "outcome status".
    std::size_t reports;
    std::int64_t requests;
    std::int64_t reused;
    std::vector<std::string> stages;
    // The cache afterwards: a fresh normal entry, a set-aside one.
    bool cached;
    bool setAside;
};

class SetupExchangeCases : public testing::TestWithParam<ExchangeCase> {};

TEST_P(SetupExchangeCases, EndsAsTheExchangeRulesSay)
{
    const ExchangeCase& c = GetParam();
    ExchangeBench bench;
    c.arrange(bench);
    EXPECT_EQ(outcome([&] { bench.send(); }), c.outcome);
    EXPECT_EQ(bench.api.sent().size(), c.sent);
    ASSERT_EQ(bench.reports.size(), c.reports);
    const AnalysisUsage usage = bench.recorder.value();
    if (!bench.reports.empty()) {
        EXPECT_EQ(bench.reports.back().requests, usage.requests);
        EXPECT_EQ(bench.reports.back().stages.has_value(), usage.stages.has_value());
    }
    EXPECT_EQ(usage.requests, c.requests);
    EXPECT_EQ(usage.reusedSteps, c.reused);
    std::vector<std::string> stages;
    for (const AnalysisUsage::Stage& stage : usage.stages.value_or(std::vector<AnalysisUsage::Stage>{})) {
        EXPECT_EQ(stage.name, "Research");
        stages.push_back(stage.outcome + " " + std::to_string(stage.status) + (stage.replayed ? " replayed" : ""));
    }
    EXPECT_EQ(stages, c.stages);
    EXPECT_EQ(bench.fresh().has_value(), c.cached);
    EXPECT_EQ(bench.setAside(), c.setAside);
}

const std::string spendLimit = "Your OpenAI API account has reached its credit or spending limit. Check API billing. "
                               "Your recording is safe.";

INSTANTIATE_TEST_SUITE_P(Table, SetupExchangeCases,
    testing::Values(
        ExchangeCase{"answered", [](ExchangeBench& b) { b.api.reply("setup_route", 200, completed(routeAnswer)); },
            "ok", 1, 2, 1, 0, {"response 200"}, true, false},
        ExchangeCase{"fromTheCache", [](ExchangeBench& b) { b.store(completed(routeAnswer)); }, "ok", 0, 1, 0, 1,
            {"cached 0"}, true, false},
        ExchangeCase{"fromASetAsideEntry",
            [](ExchangeBench& b) {
                b.store(completed(routeAnswer));
                b.cache.reject(b.body());
            },
            "ok", 0, 1, 0, 1, {"cached 0"}, false, true},
        ExchangeCase{"bypassingTheCache",
            [](ExchangeBench& b) {
                b.store(completed(R"({"old":true})"));
                b.bypassCache = true;
                b.api.reply("setup_route", 200, completed(routeAnswer));
            },
            "ok", 1, 2, 1, 0, {"response 200"}, true, false},
        ExchangeCase{"storedInProgress",
            [](ExchangeBench& b) {
                b.store(R"({"status":"in_progress"})");
                b.api.reply("setup_route", 200, completed(routeAnswer));
            },
            "ok", 1, 2, 1, 0, {"response 200"}, true, true},
        ExchangeCase{"storedNotJson",
            [](ExchangeBench& b) {
                b.store("{cut");
                b.api.reply("setup_route", 200, completed(routeAnswer));
            },
            "ok", 1, 2, 1, 0, {"response 200"}, true, true},
        ExchangeCase{"storedCompletedWithoutAnswer",
            [](ExchangeBench& b) { b.store(R"({"status":"completed","output":[{"type":"message","content":[]}]})"); },
            check("empty-answer"), 0, 0, 0, 0, {}, false, true},
        ExchangeCase{"replyIsAList", [](ExchangeBench& b) { b.api.reply("setup_route", 200, "[1,2]"); },
            check("response-format"), 1, 2, 1, 0, {"response 200"}, false, false},
        ExchangeCase{"replyIsNotJson", [](ExchangeBench& b) { b.api.reply("setup_route", 200, "<html>"); }, "decoding",
            1, 2, 1, 0, {"response 200"}, false, false},
        ExchangeCase{"outOfAnswerSpace",
            [](ExchangeBench& b) {
                b.api.reply("setup_route", 200,
                    R"({"status":"incomplete","incomplete_details":{"reason":"max_output_tokens"}})");
            },
            "OpenAI ran out of answer space before finishing the guide. No guide was saved.", 1, 2, 1, 0,
            {"response 200"}, false, true},
        ExchangeCase{"spendLimit",
            [](ExchangeBench& b) {
                b.api.reply("setup_route", 429, R"({"error":{"code":"project_spend_limit_exceeded"}})");
            },
            spendLimit, 1, 2, 1, 0, {"response 429"}, false, false},
        ExchangeCase{"redirect",
            [](ExchangeBench& b) {
                b.api.reply("setup_route", 302, "", {{"location", "https://elsewhere.example/"}});
            },
            "OpenAI rejected the setup request (API 302). This needs investigation in Tavrin; analysing your "
            "recording again will not fix it.",
            1, 2, 1, 0, {"response 302"}, false, false},
        ExchangeCase{"relayReplay",
            [](ExchangeBench& b) {
                b.relay = true;
                b.api.reply("setup_route", 200, completed(routeAnswer), {{"X-TAVRIN-CACHE-HIT", "True"}});
            },
            "ok", 1, 2, 1, 0, {"response 200 replayed"}, true, false},
        ExchangeCase{"relayFailure",
            [](ExchangeBench& b) {
                b.relay = true;
                b.api.fail("setup_route",
                    AIServiceFailure("service_unavailable", 503, std::nullopt, std::nullopt, "The service is busy."));
            },
            "service 503", 1, 2, 1, 0, {"failed 503"}, false, false},
        ExchangeCase{"relayTimeOutPassesUnchanged",
            [](ExchangeBench& b) {
                b.relay = true;
                b.api.fail("setup_route", NetworkError(NetworkError::Kind::timedOut, 28, "timed out"));
            },
            "network", 1, 2, 1, 0, {"failed 0"}, false, false},
        ExchangeCase{"directTimeOut",
            [](ExchangeBench& b) {
                b.api.fail("setup_route", NetworkError(NetworkError::Kind::timedOut, 28, "timed out"));
            },
            std::string(SetupResearch::timeoutMessage), 1, 2, 1, 0, {"failed 0"}, false, false},
        ExchangeCase{"directConnectionLost",
            [](ExchangeBench& b) {
                b.api.fail("setup_route", NetworkError(NetworkError::Kind::cannotConnect, 7, "lost"));
            },
            "network", 1, 2, 1, 0, {"failed 0"}, false, false},
        ExchangeCase{"stoppedBeforeSending",
            [](ExchangeBench& b) {
                b.store(completed(routeAnswer));
                b.stop.request_stop();
            },
            "cancelled", 0, 0, 0, 0, {}, true, false},
        ExchangeCase{"stoppedWhileTheReplyArrives",
            [](ExchangeBench& b) {
                b.api.answer("setup_route", [&b](const HttpRequest&, std::stop_token) {
                    b.stop.request_stop();
                    return HttpResponse{completed(routeAnswer), 200, {}};
                });
            },
            "cancelled", 1, 2, 1, 0, {"response 200"}, false, false},
        ExchangeCase{"transferStopped",
            [](ExchangeBench& b) {
                b.api.answer("setup_route", [&b](const HttpRequest&, std::stop_token) -> HttpResponse {
                    b.stop.request_stop();
                    throw CancellationError();
                });
            },
            "cancelled", 1, 2, 1, 0, {"failed 0"}, false, false}),
    [](const testing::TestParamInfo<ExchangeCase>& info) { return std::string(info.param.name); });

TEST(SetupExchange, TwoSentStagesReportFourTimesInOrder)
{
    ExchangeBench bench;
    bench.api.reply("setup_route", 200, completed(routeAnswer));
    bench.api.reply("setup_blueprint", 200, FakeResponsesTransport::completedReply("{}", "m1", "resp_fake2"));
    bench.send();
    bench.clock.advance(5);
    bench.extras = {{"text", {{"format", {{"name", "setup_blueprint"}}}}}};
    SetupResearch::send("sk-test", "m1", "Guide it.", "The route.", bench.extras, bench.connection(), "Guide",
        bench.recorder, false, {});
    ASSERT_EQ(bench.reports.size(), 4u);
    const std::vector<std::int64_t> requests
        = {bench.reports[0].requests, bench.reports[1].requests, bench.reports[2].requests, bench.reports[3].requests};
    EXPECT_EQ(requests, (std::vector<std::int64_t>{1, 1, 2, 2}));
    EXPECT_EQ(bench.reports[3].stages->size(), 2u);
    EXPECT_EQ(bench.reports[3].stages->at(1).name, "Guide");
    EXPECT_EQ(bench.reports[3].inputTokens, 200);
    EXPECT_EQ(bench.reports[3].model, "m1");
}

TEST(SetupExchange, AnswerText)
{
    struct Case {
        const char* reply;
        std::string result; // the answer, or the error's sentence
    };
    const Case cases[] = {
        {R"({"status":"completed","output":[{"type":"message","content":[{"type":"output_text","text":"a"},
            {"type":"output_text","text":"b"}]}]})",
            "a\nb"},
        {R"({"status":"completed","output":[{"type":"message","content":[{"type":"output_text","text":""},
            {"type":"refusal","text":"no"},{"type":"output_text"}]},{"type":"reasoning","content":[{"type":"output_text","text":"x"}]},
            {"type":"message","content":[{"type":"output_text","text":"b"}]}]})",
            "\nb"},
        {R"({"status":"completed","output":[{"type":"message","content":[{"type":"output_text","text":""}]}]})",
            check("empty-answer")},
        {R"({"status":"completed","output":{"type":"message"}})", check("empty-answer")},
        {R"({"status":"incomplete","incomplete_details":{"reason":"content_filter"}})", check("response-filtered")},
        {R"({"status":"incomplete","incomplete_details":{"reason":"other"}})", check("response-not-completed")},
        {R"({"status":"failed"})", check("response-not-completed")},
        {R"({"incomplete_details":"max_output_tokens"})", check("response-not-completed")},
    };
    for (const Case& c : cases) {
        const nlohmann::json reply = nlohmann::json::parse(c.reply);
        std::string result;
        try {
            result = SetupResearch::outputText(reply);
        } catch (const AnalysisError& error) {
            result = error.message();
        }
        EXPECT_EQ(result, c.result) << c.reply;
    }
}

TEST(SetupExchange, CitedSources)
{
    const nlohmann::json reply = nlohmann::json::parse(R"({"output":[
        {"type":"web_search_call","action":{"type":"search","url":"https://search.only/",
            "sources":[{"url":"https://a.example/1"},{"title":"no url"},{"url":7}]}},
        {"type":"web_search_call","action":{"type":"open_page","url":"https://b.example/open"}},
        {"type":"web_search_call","action":"open_page"},
        {"type":"message","content":[{"type":"output_text","text":"x","annotations":[
            {"type":"url_citation","url":"https://c.example/cited"},{"type":"file_citation","url":"https://d.example/"}]}]},
        {"type":"reasoning","content":[{"annotations":[{"type":"url_citation","url":"https://e.example/any-entry"}]}]},
        "not an object"]})");
    EXPECT_EQ(SetupResearch::sourceURLs(reply),
        (std::set<std::string>{"https://a.example/1", "https://b.example/open", "https://c.example/cited",
            "https://e.example/any-entry"}));
    EXPECT_TRUE(SetupResearch::sourceURLs(nlohmann::json::array()).empty());
}

TEST(SetupExchange, FailureMessagesByStatus)
{
    const std::string requestLimit = "OpenAI has reached a request limit. Please wait before checking setup again. "
                                     "Your recording is safe; no need to analyse it again.";
    struct Case {
        int status;
        const char* body;
        std::string message;
    };
    const Case cases[] = {
        {429, R"({"error":{"code":"insufficient_quota"}})", spendLimit},
        {429, R"({"error":{"code":"billing_hard_limit_reached"}})", spendLimit},
        {429, R"({"error":{"code":"rate_limit_exceeded"}})", requestLimit},
        {429, "not json", requestLimit},
        {429, R"({"error":"insufficient_quota"})", requestLimit},
        {401, "", "Check your OpenAI API key in Settings."},
        {500, "",
            "OpenAI could not complete the setup check (API 500). Your recording is safe. No automatic retry "
            "was made; you do not need to analyse the recording again."},
        {599, "",
            "OpenAI could not complete the setup check (API 599). Your recording is safe. No automatic retry "
            "was made; you do not need to analyse the recording again."},
        {404, "",
            "OpenAI could not access the selected model or tool (API 404). Check your API project's model "
            "access in Settings."},
        {403, "",
            "OpenAI could not access the selected model or tool (API 403). Check your API project's model "
            "access in Settings."},
        {499, "",
            "OpenAI rejected the setup request (API 499). This needs investigation in Tavrin; analysing your "
            "recording again will not fix it."},
        {600, "",
            "OpenAI rejected the setup request (API 600). This needs investigation in Tavrin; analysing your "
            "recording again will not fix it."},
        {0, "",
            "OpenAI rejected the setup request (API 0). This needs investigation in Tavrin; analysing your "
            "recording again will not fix it."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SetupResearch::responseError(c.status, c.body).message(), c.message) << c.status << c.body;
}

} // namespace
} // namespace skeinwell

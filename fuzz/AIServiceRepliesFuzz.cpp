// The AI service's replies on arbitrary bytes: failure bodies and Retry-After
// texts, sign-in replies, expiry dates and service addresses. Nothing may
// fail except with the sentences the client promises, and every failure
// keeps only a known code and a wait the retry rule can use.
#include <cmath>

#include "SkeinwellCore/Analysis/AIServiceAuthentication.hpp"
#include "SkeinwellCore/Foundation/Errors.hpp"
#include "SkeinwellCore/Foundation/Url.hpp"
#include "fuzz/FuzzSupport.hpp"

using namespace skeinwell;

namespace {

class FuzzedServiceReply final : public HttpTransport {
public:
    explicit FuzzedServiceReply(HttpResponse reply) : m_reply(std::move(reply)) {}
    HttpResponse send(const HttpRequest&, std::stop_token) override { return m_reply; }

private:
    HttpResponse m_reply;
};

void requireSigninSentence(const AnalysisError& error)
{
    const std::string& text = error.message();
    fuzzing::require(!text.empty() && text.back() == '.', "a sign-in failure is one sentence");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text = fuzzing::textOf(data, size);
    const int status = size >= 2 ? 100 + (data[0] * 256 + data[1]) % 500 : 500;
    const std::size_t split = text.find('\n');
    const std::optional<std::string> retry
        = split == std::string_view::npos ? std::nullopt : std::optional<std::string>(text.substr(0, split));

    const AIServiceFailure failure = AIServiceConnection::failure(text, status, retry, std::string(text.substr(0, 64)));
    fuzzing::require(AIServiceFailure::knownCodes().contains(failure.code()), "only known codes are kept");
    fuzzing::require(!failure.message().empty(), "every failure has a sentence");
    fuzzing::require(!failure.retryAfter()
            || (std::isfinite(*failure.retryAfter()) && *failure.retryAfter() >= 0 && *failure.retryAfter() <= 120),
        "a kept wait is 0 to 120 seconds");
    fuzzing::require(!failure.requestID() || AIServiceFailure::validRequestID(*failure.requestID()),
        "a kept request identifier is valid");
    AIServiceAuthentication::failureMessage(text, retry);
    if (const std::optional<Date> expiry = Date::fromInternetDateTime(text))
        fuzzing::require(expiry->isFinite(), "a read expiry is a finite time");

    const AIServiceConfiguration configuration("https://ai.example.com", "gpt-test", "tvr_");
    for (const int replyStatus : {200, status}) {
        const AIServiceAuthentication signin(configuration,
            ServiceNetwork::platform(std::make_shared<FuzzedServiceReply>(
                HttpResponse{std::string(text), replyStatus, retry ? HttpHeaders{{"retry-after", *retry}} : HttpHeaders{}})));
        try {
            const SigninChallenge challenge = signin.start("ada@example.com", {});
            fuzzing::require(challenge.resendAfter >= 1 && challenge.resendAfter <= 120, "resend within bounds");
        } catch (const AnalysisError& error) {
            requireSigninSentence(error);
        }
        try {
            const Date now = Date::fromUnix(1'770'000'000);
            const SigninSession session = signin.verify(std::string(43, 'c'), "123456", now, {});
            fuzzing::require(session.expiresAt > now && session.expiresAt - now <= 2'678'400, "expiry within bounds");
            fuzzing::require(AIServiceConnection::isSessionToken(session.token, "tvr_"), "token of the service form");
        } catch (const AnalysisError& error) {
            requireSigninSentence(error);
        }
    }

    try {
        const AIServiceConfiguration fuzzed(text, "gpt-test", "tvr_");
        fuzzing::require(Url::parse(fuzzed.baseURL()).has_value(), "an accepted service address parses");
    } catch (const AnalysisError&) {
    }
    return 0;
}

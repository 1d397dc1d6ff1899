#include "SkeinwellCore/Analysis/AIServiceAuthentication.hpp"

#include <nlohmann/json.hpp>

#include "SkeinwellCore/Foundation/Errors.hpp"
#include "SkeinwellCore/Foundation/Json.hpp"
#include "SkeinwellCore/Foundation/Regex.hpp"
#include "SkeinwellCore/Foundation/Text.hpp"

namespace skeinwell {

namespace {

constexpr double signinTimeout = 20;

// A service that cannot be reached, does not answer in time or offers no
// secure connection is told apart from one that answered badly, so the
// owner knows to check the network rather than wait and retry.
const char* transferFailureMessage(const std::exception& failure)
{
    const auto* network = dynamic_cast<const NetworkError*>(&failure);
    if (network == nullptr)
        return AIServiceAuthentication::unusableMessage;
    switch (network->kind()) {
    case NetworkError::Kind::notConnected:
    case NetworkError::Kind::cannotFindHost:
    case NetworkError::Kind::dnsFailed:
    case NetworkError::Kind::cannotConnect:
    case NetworkError::Kind::timedOut:
    case NetworkError::Kind::tls:
        return AIServiceConnection::connectionUnavailableMessage;
    case NetworkError::Kind::other:
        break;
    }
    return AIServiceAuthentication::unusableMessage;
}

bool isSixDigitCode(std::string_view code)
{
    if (code.size() != 6)
        return false;
    for (const char c : code)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// A whole number (an optional sign, then ASCII digits only) of at least 61:
// the wait that means the service limited sign-in itself, not just resends.
bool isLongSigninWait(const std::optional<std::string>& retryAfter)
{
    if (!retryAfter)
        return false;
    std::string_view text = *retryAfter;
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty())
        return false;
    for (const char c : text)
        if (c < '0' || c > '9')
            return false;
    if (negative)
        return false;
    while (text.size() > 1 && text.front() == '0')
        text.remove_prefix(1);
    return text.size() > 2 || (text.size() == 2 && text >= "61");
}

// The body of a reply the client asked for, or throws the one sentence for
// an unusable reply.
template <class Read>
auto readSigninReply(const std::string& body, Read&& read)
{
    try {
        const nlohmann::json parsed = JsonReader::parse(body);
        return read(JsonReader(parsed));
    } catch (const DecodingError&) {
        throw AnalysisError(AIServiceAuthentication::unusableMessage);
    }
}

} // namespace

AIServiceAuthentication::AIServiceAuthentication(AIServiceConfiguration configuration, ServiceNetwork network)
    : m_configuration(std::move(configuration)), m_network(std::move(network))
{
}

std::optional<std::string> AIServiceAuthentication::normalisedEmail(std::string_view email)
{
    static const Regex address("^[^\\s@]+@[^\\s@]+\\.[^\\s@]+$");
    std::string normalised = Text::lowercased(Text::trimmed(email));
    if (Text::graphemeCount(normalised) > 254 || !address.search(normalised))
        return std::nullopt;
    return normalised;
}

SigninChallenge AIServiceAuthentication::start(std::string_view email, std::stop_token stop) const
{
    const std::optional<std::string> address = normalisedEmail(email);
    if (!address)
        throw AnalysisError(emailMessage);
    const std::string reply = send("start", {{"email", *address}}, std::nullopt, stop);
    SigninChallenge challenge = readSigninReply(reply, [](const JsonReader& json) {
        return SigninChallenge{json.string("challenge"), json.integer("resend_after")};
    });
    if (!AIServiceConnection::isTokenText(challenge.challenge, AIServiceConnection::tokenLength)
        || challenge.resendAfter < 1 || challenge.resendAfter > 120)
        throw AnalysisError(unusableMessage);
    return challenge;
}

SigninSession AIServiceAuthentication::verify(
    std::string_view challenge, std::string_view code, Date now, std::stop_token stop) const
{
    if (!AIServiceConnection::isTokenText(challenge, AIServiceConnection::tokenLength) || !isSixDigitCode(code))
        throw AnalysisError(codeMessage);
    const std::string reply
        = send("verify", {{"challenge", std::string(challenge)}, {"code", std::string(code)}}, std::nullopt, stop);
    SigninSession session = readSigninReply(reply, [](const JsonReader& json) {
        const std::string token = json.string("token");
        const std::optional<Date> expiry = Date::fromInternetDateTime(json.string("expires_at"));
        if (!expiry)
            json.fail("expires_at", "Invalid expiry.");
        return SigninSession{token, *expiry};
    });
    if (!(session.expiresAt > now) || session.expiresAt - now > longestSession
        || !AIServiceConnection::isSessionToken(session.token, m_configuration.tokenPrefix()))
        throw AnalysisError(unusableMessage);
    return session;
}

void AIServiceAuthentication::logout(std::string_view token, std::stop_token stop) const
{
    if (!AIServiceConnection::isSessionToken(token, m_configuration.tokenPrefix()))
        throw AnalysisError(AIServiceConnection::signInMessage);
    send("logout", {}, std::string(token), stop);
}

std::string AIServiceAuthentication::failureMessage(std::string_view data, const std::optional<std::string>& retryAfter)
{
    const nlohmann::json body = nlohmann::json::parse(data, nullptr, false);
    std::string code;
    if (body.is_object() && body.contains("error") && body["error"].is_object() && body["error"].contains("code")
        && body["error"]["code"].is_string())
        code = body["error"]["code"].get<std::string>();
    if (code == "invalid_email")
        return "Check your email address and try again.";
    if (code == "invalid_code")
        return "That code didn’t work. Check it or request a new one.";
    if (code == "signin_rate_limit")
        return isLongSigninWait(retryAfter)
            ? "Please wait before trying again. Your sign-in attempts are temporarily limited."
            : "Wait a minute before requesting another code.";
    return unusableMessage;
}

std::string AIServiceAuthentication::send(std::string_view operation, const std::map<std::string, std::string>& body,
    const std::optional<std::string>& token, std::stop_token stop) const
{
    HttpRequest request;
    request.method = "POST";
    request.url = m_configuration.endpoint("v1/auth/" + std::string(operation));
    request.headers = {{"Content-Type", "application/json"}};
    if (token)
        request.headers["Authorization"] = "Bearer " + *token;
    request.body = JsonWriter({JsonWriter::KeyOrder::sorted, false}).write(nlohmann::json(body));
    request.timeout = signinTimeout;
    request.idleTimeout = signinTimeout;
    // One byte over the limit, so a reply that is too long is seen as such.
    request.maximumResponseBytes = maximumReplyBytes + 1;

    HttpResponse reply;
    if (m_network.injected) {
        reply = m_network.transport->send(request, stop);
    } else {
        try {
            reply = m_network.transport->send(request, stop);
        } catch (const CancellationError&) {
            throw;
        } catch (const std::exception& failure) {
            if (stop.stop_requested())
                throw CancellationError();
            throw AnalysisError(transferFailureMessage(failure));
        }
        const auto retry = reply.headers.find("retry-after");
        reply.headers = retry == reply.headers.end() ? HttpHeaders{} : HttpHeaders{*retry};
    }
    if (stop.stop_requested())
        throw CancellationError();
    if (reply.body.size() > maximumReplyBytes)
        throw AnalysisError(unusableMessage);
    if (reply.statusCode == 200)
        return std::move(reply.body);
    const auto retry = reply.headers.find("retry-after");
    throw AnalysisError(failureMessage(
        reply.body, retry == reply.headers.end() ? std::nullopt : std::optional<std::string>(retry->second)));
}

} // namespace skeinwell

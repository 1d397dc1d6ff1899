#pragma once

#include <condition_variable>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "SkeinwellCore/Foundation/Date.hpp"
#include "tests/Support/ScriptedTransport.hpp"
#include "tests/Support/ServiceAccountFixtures.hpp"

namespace skeinwell::fixtures {

// The challenge of every code the fake service sends, and the session
// token of every sign-in it accepts.
inline const std::string signinChallengeText(43, 'C');
inline const std::string signedInToken = "tvn_" + std::string(43, 'N');

// The maker's service on fakes: every path answers what the test set, and
// the test can hold one path's requests until it lets them go.
class FakeAccountService {
public:
    explicit FakeAccountService(Date now)
    {
        replies["/v1/auth/start"] = {R"({"challenge":")" + signinChallengeText + R"(","resend_after":30})", 200, {}};
        replies["/v1/auth/verify"]
            = {R"({"token":")" + signedInToken + R"(","expires_at":")" + (now + 86400).iso8601() + R"("})", 200, {}};
        replies["/v1/auth/logout"] = {"{}", 200, {}};
        replies["/v1/responses"] = {R"({"ok":true})", 200, {}};
    }

    void hold(const std::string& path)
    {
        const std::lock_guard lock(m_mutex);
        m_held.insert(path);
    }
    void release()
    {
        const std::lock_guard lock(m_mutex);
        m_held.clear();
        m_released.notify_all();
    }
    // Whether a request of `path` waits in the hold.
    bool isWaiting(const std::string& path)
    {
        const std::lock_guard lock(m_mutex);
        return m_waiting.contains(path);
    }
    void reply(const std::string& path, HttpResponse response)
    {
        const std::lock_guard lock(m_mutex);
        replies[path] = std::move(response);
        m_failures.erase(path);
    }
    // Requests of `path` fail with `failure` (a transport error) from now on.
    template <class Failure>
    void fail(const std::string& path, Failure failure)
    {
        const std::lock_guard lock(m_mutex);
        m_failures[path] = std::make_exception_ptr(std::move(failure));
    }
    // The paths asked for, in order, each with its body.
    std::vector<std::string> calls() const
    {
        std::vector<std::string> seen;
        for (const HttpRequest& request : transport->sent())
            seen.push_back(request.url.substr(serviceURL.size()) + " " + request.body);
        return seen;
    }

    std::shared_ptr<ScriptedTransport> transport
        = std::make_shared<ScriptedTransport>([this](const HttpRequest& request, std::stop_token stop) {
              const std::string path = request.url.substr(serviceURL.size());
              std::unique_lock lock(m_mutex);
              if (m_held.contains(path)) {
                  m_waiting.insert(path);
                  m_released.wait(lock, stop, [&] { return !m_held.contains(path); });
                  m_waiting.erase(path);
              }
              if (const auto failure = m_failures.find(path); failure != m_failures.end())
                  std::rethrow_exception(failure->second);
              return replies.at(path);
          });

private:
    std::mutex m_mutex;
    std::condition_variable_any m_released;
    std::set<std::string> m_held;
    std::set<std::string> m_waiting;
    std::map<std::string, HttpResponse> replies;
    std::map<std::string, std::exception_ptr> m_failures;
};

} // namespace skeinwell::fixtures

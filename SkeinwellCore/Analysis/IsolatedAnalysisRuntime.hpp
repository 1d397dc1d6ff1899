#pragma once

#include <memory>

#include "SkeinwellCore/Concurrency/Clock.hpp"
#include "SkeinwellCore/Foundation/HttpTransport.hpp"

namespace skeinwell {

// What the model can be started with to run its AI work without the
// network and on a clock of the caller's choosing: every AI request goes
// through `transport`, and the review machinery reads the current time from
// `now`. With `playsService` it stands in for the maker's AI service, so the
// model shows the account side of its settings; otherwise it stands in for
// the user's own key. Immutable once made; copies share the transport and
// the clock, which must be safe to use from several threads at once.
class IsolatedAnalysisRuntime {
public:
    // The key text the AI connection sends instead of a real key while the
    // runtime is present; it opens nothing anywhere.
    static constexpr const char* placeholderKey = "glnzwzqw-pdnctdd-ekqvmot";

    IsolatedAnalysisRuntime(
        std::shared_ptr<const Clock> now, std::shared_ptr<HttpTransport> transport, bool playsService = false)
        : m_transport(std::move(transport)), m_now(std::move(now)), m_playsService(playsService)
    {
    }

    HttpTransport& transport() const { return *m_transport; }
    // The same transport, for whoever keeps it beyond the call.
    const std::shared_ptr<HttpTransport>& sharedTransport() const { return m_transport; }
    const Clock& now() const { return *m_now; }
    // The same clock, for whoever keeps it beyond the call.
    const std::shared_ptr<const Clock>& sharedNow() const { return m_now; }
    bool playsService() const { return m_playsService; }

private:
    std::shared_ptr<HttpTransport> m_transport;
    std::shared_ptr<const Clock> m_now;
    bool m_playsService;
};

} // namespace skeinwell

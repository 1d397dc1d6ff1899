#include "SkeinwellCore/Concurrency/Shutdown.hpp"

#include <utility>

namespace skeinwell {

namespace {
thread_local std::stop_token t_shutdownToken;
}

std::stop_token currentShutdownToken() { return t_shutdownToken; }

ShutdownScope::ShutdownScope(std::stop_token token) : m_previous(std::exchange(t_shutdownToken, std::move(token))) {}

ShutdownScope::~ShutdownScope() { t_shutdownToken = std::move(m_previous); }

} // namespace skeinwell

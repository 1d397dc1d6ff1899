#include "tests/Support/SessionControlReader.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace skeinwell::fixtures {

namespace {

std::unique_ptr<ControlReader>& sharedSessionReader()
{
    static std::unique_ptr<ControlReader> reader;
    return reader;
}

// Ends the reader after the last test, while the session still runs.
class SessionReaderEnvironment final : public ::testing::Environment {
public:
    void TearDown() override { sharedSessionReader().reset(); }
};

[[maybe_unused]] const auto* const sessionReaderEnvironment
    = ::testing::AddGlobalTestEnvironment(new SessionReaderEnvironment);

// The tests' own wall time with the system's uptime: a read's call budget
// runs out in real time, as in the application, while the times a read
// stamps stay the ones the tests set.
class SessionReaderClock final : public Clock {
public:
    Date now() const override { return sessionReaderClock().now(); }
    double uptime() const override { return m_system.uptime(); }
    bool sleepFor(double seconds, std::stop_token stop) const override { return m_system.sleepFor(seconds, stop); }

private:
    SystemClock m_system;
};

} // namespace

ManualClock& sessionReaderClock()
{
    static ManualClock clock;
    return clock;
}

ControlReader& sessionControlReader()
{
    static const SessionReaderClock clock;
    auto& reader = sharedSessionReader();
    if (!reader)
        reader = ControlReader::forSession(clock);
    return *reader;
}

} // namespace skeinwell::fixtures

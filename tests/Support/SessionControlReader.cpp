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

} // namespace

ManualClock& sessionReaderClock()
{
    static ManualClock clock;
    return clock;
}

ControlReader& sessionControlReader()
{
    auto& reader = sharedSessionReader();
    if (!reader)
        reader = ControlReader::forSession(sessionReaderClock());
    return *reader;
}

} // namespace skeinwell::fixtures

#pragma once

#include "SkeinwellCore/Concurrency/Clock.hpp"
#include "SkeinwellRuntime/Accessibility/ControlReader.hpp"

namespace skeinwell::fixtures {

// libatspi cannot start again in a process once it has ended, so the tests
// of one binary share one reader of the session's accessibility bus, made on
// first use and ended after the last test. Its wall clock is a manual one,
// which the tests set to the capture times they want; its uptime is the
// system's, so a read's budget lasts as long as in the application.
ManualClock& sessionReaderClock();
ControlReader& sessionControlReader();

} // namespace skeinwell::fixtures

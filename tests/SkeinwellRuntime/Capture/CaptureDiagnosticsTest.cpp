#include <gtest/gtest.h>

#include "SkeinwellRuntime/Capture/CaptureDiagnostics.hpp"
#include "tests/Support/CaptureFixtures.hpp"

using namespace skeinwell;

TEST(CaptureDiagnosticsTest, ASkipReasonIsLoggedOncePerChangeAndKept)
{
    fixtures::RecordingCaptureLog log;
    CaptureDiagnostics diagnostics;
    EXPECT_EQ(diagnostics.lastSkipReason, "Waiting for a work window");

    diagnostics.skipped("No recent activity", log);
    diagnostics.skipped("No recent activity", log);
    diagnostics.skipped("No foreground work app", log);
    diagnostics.skipped("No recent activity", log);

    EXPECT_EQ(log.lines(), (std::vector<std::string>{"Capture skipped: No recent activity",
                               "Capture skipped: No foreground work app", "Capture skipped: No recent activity"}));
    EXPECT_EQ(diagnostics.lastSkipReason, "No recent activity");
}

TEST(CaptureDiagnosticsTest, ControlHealthIsLoggedOnChangeAndOnEverySixtiethRead)
{
    fixtures::RecordingCaptureLog log;
    CaptureDiagnostics diagnostics;
    const auto focused = ObservationControlCaptureReason::focusedContext;
    for (int read = 1; read <= 120; ++read)
        diagnostics.recordControlHealth(focused, 1, read % 2 == 0, log);
    diagnostics.recordControlHealth(ObservationControlCaptureReason::readerBusy, 0, false, log);

    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 4u);
    const std::string focusedText(rawValue(focused));
    EXPECT_EQ(lines[0].rfind("App controls: " + focusedText + ". ", 0), 0u) << lines[0];
    EXPECT_NE(lines[1], lines[0]) << "the 60th read shows the counts of 60 reads";
    EXPECT_EQ(lines[1], "App controls: " + focusedText + ". " + [] {
        ObservationControlCaptureHealth sixty;
        for (int read = 1; read <= 60; ++read)
            sixty.record(ObservationControlCaptureReason::focusedContext, 1, read % 2 == 0);
        return sixty.summary();
    }());
    EXPECT_EQ(lines[3].rfind("App controls: " + std::string(rawValue(ObservationControlCaptureReason::readerBusy)), 0),
        0u);
    EXPECT_EQ(diagnostics.controlHealth.snapshots, 121);
    EXPECT_EQ(diagnostics.lastControlDiagnostic, rawValue(ObservationControlCaptureReason::readerBusy));
}

TEST(CaptureDiagnosticsTest, AnEmptyTextLineIsLoggedOnlyWhenItChanges)
{
    fixtures::RecordingCaptureLog log;
    CaptureDiagnostics diagnostics;
    const std::string line = "Empty OCR: pixels=10x10, window=10x10, sampledRange=0, controls=0, AX=x";
    diagnostics.recordEmptyText(line, log);
    diagnostics.recordEmptyText(line, log);
    EXPECT_EQ(log.lines(), std::vector<std::string>{line});
    EXPECT_EQ(diagnostics.lastEmptyDiagnostic, line);
}

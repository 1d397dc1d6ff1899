#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "SkeinwellCore/Concurrency/Clock.hpp"
#include "SkeinwellCore/Concurrency/ManualExecutor.hpp"
#include "SkeinwellRuntime/Accessibility/AccessibilityTrust.hpp"
#include "SkeinwellRuntime/Capture/CaptureRules.hpp"
#include "SkeinwellRuntime/Capture/CaptureService.hpp"
#include "SkeinwellRuntime/Accessibility/ControlReader.hpp"
#include "SkeinwellRuntime/Recognition/TesseractTextRecognizer.hpp"
#include "SkeinwellRuntime/Desktop/XcbDesktop.hpp"
#include "tests/Support/AccessibleFormProcess.hpp"
#include "tests/Support/CaptureFixtures.hpp"
#include "tests/Support/RenderedText.hpp"
#include "tests/Support/ScenePass.hpp"
#include "tests/Support/SessionControlReader.hpp"
#include "tests/Support/XcbTestDisplay.hpp"

namespace skeinwell {
namespace {

// Fills the form's page with office prose and returns the text it shows,
// paragraphs apart by empty lines; a first paragraph may be put in front.
std::string fillFormPage(fixtures::AccessibleFormProcess& form, const std::string& firstParagraph = {})
{
    form.send("clear");
    std::vector<std::string> paragraphs = fixtures::officeParagraphs();
    if (!firstParagraph.empty())
        paragraphs.insert(paragraphs.begin(), firstParagraph);
    std::string shown;
    for (const std::string& paragraph : paragraphs) {
        if (form.send("paragraph " + paragraph) != "ok")
            break;
        shown += (shown.empty() ? "" : "\n\n") + paragraph;
    }
    return shown;
}

class CapturePassX11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        AccessibilityTrust::isTrusted(true);
        form = std::make_unique<fixtures::AccessibleFormProcess>();
        ASSERT_EQ(form->send("page 16"), "ok");
        XcbDesktop desktop;
        ASSERT_TRUE(fixtures::waitUntil([&] {
            const auto front = desktop.frontApplication();
            return front && front->processID == form->pid();
        }));
        service = std::make_unique<CaptureService>(CaptureServiceParts{executor, guiDesktop,
            [] { return std::make_shared<XcbDesktop>(); }, recognizer,
            [](AccessibilitySnapshot::Request request) { return fixtures::sessionControlReader().checkedSnapshot(std::move(request)); },
            clock, log, static_cast<std::int32_t>(getpid())});
        request.emailScopeKey.assign(32, 7);
    }

    std::optional<CapturedObservation> capture()
    {
        fixtures::nudgePointer();
        auto outcome = fixtures::startCapture(*service, request);
        executor.runUntil(outcome);
        return outcome.get();
    }

    // Captures until the window shows `expected` (the form paints a moment
    // after it is told); the last pass's observation.
    std::optional<CapturedObservation> captureShowing(const std::string& expected)
    {
        std::optional<CapturedObservation> observed;
        fixtures::waitUntil(
            [&] {
                service->resetCache();
                observed = capture();
                return observed && fixtures::wordAccuracy(expected, observed->activity.text) >= 0.95;
            },
            std::chrono::seconds(30));
        return observed;
    }

    ManualClock& clock = fixtures::sessionReaderClock();
    ManualClock guiClock;
    ManualExecutor executor{guiClock};
    XcbDesktop guiDesktop;
    fixtures::CountedRecognizer recognizer;
    fixtures::RecordingCaptureLog log;
    std::unique_ptr<fixtures::AccessibleFormProcess> form;
    std::unique_ptr<CaptureService> service;
    CaptureRequest request;
};

TEST_F(CapturePassX11Test, ReadsTheWindowReusesItUnchangedAndReadsItAgainWhenItChanges)
{
    const std::string shown = fillFormPage(*form);
    ASSERT_NE(shown.find("Total: 42"), std::string::npos) << "the page holds the known lines";
    const auto first = captureShowing(shown);
    ASSERT_TRUE(first) << service->diagnostics().lastSkipReason;
    const std::string& text = first->activity.text;
    EXPECT_GE(fixtures::wordAccuracy(shown, text), 0.95) << text;
    EXPECT_NE(text.find("Total: 42"), std::string::npos) << text;
    EXPECT_EQ(text.find("accounts.team@example.com"), std::string::npos) << "addresses never leave the pass";
    EXPECT_TRUE(std::regex_search(text, std::regex(R"(\[EMAIL:[A-Za-z]{32}\])"))) << text;
    EXPECT_EQ(first->foregroundPID, form->pid());
    EXPECT_EQ(first->activity.title, "Order form");

    const int readings = recognizer.calls();
    const auto second = capture();
    ASSERT_TRUE(second) << service->diagnostics().lastSkipReason;
    EXPECT_EQ(recognizer.calls(), readings) << "unchanged pixels are not read again";
    EXPECT_EQ(second->activity.text, text);
    EXPECT_NE(second->activity.id, first->activity.id);

    const std::string changed = fillFormPage(*form, "Shipment 7781 arrived at the Leipzig depot this morning.");
    ASSERT_TRUE(fixtures::waitUntil(
        [&] {
            const auto third = capture();
            return third && third->activity.text.find("Leipzig") != std::string::npos;
        },
        std::chrono::seconds(30)))
        << service->diagnostics().lastSkipReason;
    EXPECT_GT(recognizer.calls(), readings) << "changed pixels are read again";

    request.exclusions = "leipzig";
    service->resetCache();
    EXPECT_FALSE(capture());
    EXPECT_EQ(service->diagnostics().lastSkipReason, CaptureRules::visibleWorkExcluded);
}

} // namespace
} // namespace skeinwell

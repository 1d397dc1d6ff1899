#include "tests/Support/SessionControlReader.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <memory>

#include "SkeinwellRuntime/Accessibility/AtspiBackend.hpp"
#include "SkeinwellRuntime/Desktop/XcbDesktop.hpp"

namespace skeinwell::fixtures {

namespace {

std::atomic<int> providerFailures{0};

// The session's AT-SPI backend, counting the answers that mean the
// application did not reply: each call may wait only briefly, so on a busy
// machine a read can end early for that reason alone.
class ProviderFailureCountingBackend final : public AccessibilityBackend {
public:
    bool isTrusted() override { return m_backend.isTrusted(); }
    AccessibilityAnswer<AccessibleElement> applicationElement(std::int32_t pid) override
    {
        return counted(m_backend.applicationElement(pid));
    }
    bool setMessagingTimeout(const AccessibleElement& element, float seconds) override
    {
        return m_backend.setMessagingTimeout(element, seconds);
    }
    std::optional<std::int32_t> processID(const AccessibleElement& element) override
    {
        return m_backend.processID(element);
    }
    AccessibilityAnswer<AccessibleValue> copyAttribute(
        const AccessibleElement& element, AccessibleAttribute attribute, AccessibilityCallBudget& budget) override
    {
        return counted(m_backend.copyAttribute(element, attribute, budget));
    }
    AccessibilityAnswer<std::vector<AccessibleElement>> selectedChildren(
        const AccessibleElement& element, std::size_t maximum, AccessibilityCallBudget& budget) override
    {
        return counted(m_backend.selectedChildren(element, maximum, budget));
    }
    AccessibilityAnswer<AccessibleElement> elementAtPoint(
        const AccessibleElement& application, float x, float y, AccessibilityCallBudget& budget) override
    {
        return counted(m_backend.elementAtPoint(application, x, y, budget));
    }
    bool sameElement(const AccessibleElement& first, const AccessibleElement& second) override
    {
        return m_backend.sameElement(first, second);
    }

private:
    template <class T>
    static AccessibilityAnswer<T> counted(AccessibilityAnswer<T> answer)
    {
        if (answer.providerFailed)
            ++providerFailures;
        return answer;
    }

    AtspiBackend m_backend;
};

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
        reader = std::make_unique<ControlReader>([] { return std::make_unique<ProviderFailureCountingBackend>(); },
            [] { return std::make_unique<XcbDesktop>(); }, sessionReaderClock(), static_cast<std::int32_t>(getpid()));
    return *reader;
}

int sessionReaderProviderFailures() { return providerFailures; }

} // namespace skeinwell::fixtures

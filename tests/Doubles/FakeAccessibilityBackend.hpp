#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "SkeinwellRuntime/Accessibility/AccessibilityBackend.hpp"

namespace skeinwell {

// An accessibility tree held in memory, for tests of the control reader.
// Nodes are numbered in the order they are added.
class FakeAccessibilityBackend final : public AccessibilityBackend {
public:
    struct Node {
        std::int32_t pid = 0;
        std::optional<std::string> role; // raw, "AXButton"
        std::optional<std::string> subrole;
        std::optional<std::string> title;
        std::optional<std::string> description;
        std::optional<ScreenRect> frame;
        std::optional<AccessibleValue> selected;
        std::optional<AccessibleValue> enabled;
        std::optional<AccessibleValue> value;
        std::optional<int> parent;
        std::optional<int> window;
        std::vector<int> selectedChildren;
        // The node that names this one, whose title is its label's.
        std::optional<int> labelledBy;
    };

    int add(Node node);
    Node& node(int id) { return m_nodes.at(static_cast<std::size_t>(id)); }
    AccessibleElement element(int id) const;

    void setTrusted(bool trusted) { m_trusted = trusted; }
    // The application element of `pid` and what it reports as focused.
    void setApplication(std::int32_t pid, int application, std::optional<int> focusedWindow,
        std::optional<int> focusedElement);
    void setFocusedWindow(int application, std::optional<int> window);
    void setFocusedElement(int application, std::optional<int> element);
    // What the element at any point of `application` is.
    void setElementAtPoint(int application, std::optional<int> element);
    // Calls to the service numbered here answer as a provider failure
    // (starting at 1).
    void failProviderAtCall(int call) { m_providerFailures.insert(call); }
    // Time-outs numbered here cannot be set (the application's own is the first).
    void failTimeoutAt(int timeout) { m_timeoutFailures.insert(timeout); }
    // Calls the focused-element lookup spends beyond its first, as a walk
    // down the tree does.
    void setFocusLookupExtraCalls(int calls) { m_focusLookupExtraCalls = calls; }
    // Runs before each call to the service is answered, with its number.
    void setCallHook(std::function<void(int call)> hook) { m_hook = std::move(hook); }

    // Calls to the service made so far, and trust checks.
    int calls() const { return m_calls; }
    int trustChecks() const { return m_trustChecks; }
    std::vector<std::size_t> selectedChildrenMaximums() const { return m_selectedMaximums; }

    bool isTrusted() override;
    AccessibilityAnswer<AccessibleElement> applicationElement(std::int32_t pid) override;
    bool setMessagingTimeout(const AccessibleElement& element, float seconds) override;
    std::optional<std::int32_t> processID(const AccessibleElement& element) override;
    AccessibilityAnswer<AccessibleValue> copyAttribute(
        const AccessibleElement& element, AccessibleAttribute attribute, AccessibilityCallBudget& budget) override;
    AccessibilityAnswer<std::vector<AccessibleElement>> selectedChildren(
        const AccessibleElement& element, std::size_t maximum, AccessibilityCallBudget& budget) override;
    AccessibilityAnswer<AccessibleElement> elementAtPoint(
        const AccessibleElement& application, float x, float y, AccessibilityCallBudget& budget) override;
    bool sameElement(const AccessibleElement& first, const AccessibleElement& second) override;

private:
    struct Application {
        int node = 0;
        std::optional<int> focusedWindow;
        std::optional<int> focusedElement;
        std::optional<int> elementAtPoint;
    };

    static int idOf(const AccessibleElement& element);
    const Application* applicationOf(int node) const;
    // Numbers one call; false when it answers as a provider failure.
    bool answerCall();

    std::vector<Node> m_nodes;
    std::map<std::int32_t, Application> m_applications;
    bool m_trusted = true;
    int m_calls = 0;
    int m_timeouts = 0;
    int m_trustChecks = 0;
    int m_focusLookupExtraCalls = 0;
    std::set<int> m_providerFailures;
    std::set<int> m_timeoutFailures;
    std::vector<std::size_t> m_selectedMaximums;
    std::function<void(int)> m_hook;
};

} // namespace skeinwell

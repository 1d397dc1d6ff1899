#include "tests/Doubles/FakeAccessibilityBackend.hpp"

#include <memory>

namespace skeinwell {

int FakeAccessibilityBackend::add(Node node)
{
    m_nodes.push_back(std::move(node));
    return static_cast<int>(m_nodes.size()) - 1;
}

AccessibleElement FakeAccessibilityBackend::element(int id) const
{
    return AccessibleElement{std::make_shared<int>(id)};
}

int FakeAccessibilityBackend::idOf(const AccessibleElement& element)
{
    return *static_cast<const int*>(element.node.get());
}

void FakeAccessibilityBackend::setApplication(
    std::int32_t pid, int application, std::optional<int> focusedWindow, std::optional<int> focusedElement)
{
    m_applications[pid] = Application{application, focusedWindow, focusedElement, std::nullopt};
}

void FakeAccessibilityBackend::setFocusedWindow(int application, std::optional<int> window)
{
    for (auto& [pid, entry] : m_applications)
        if (entry.node == application)
            entry.focusedWindow = window;
}

void FakeAccessibilityBackend::setFocusedElement(int application, std::optional<int> element)
{
    for (auto& [pid, entry] : m_applications)
        if (entry.node == application)
            entry.focusedElement = element;
}

void FakeAccessibilityBackend::setElementAtPoint(int application, std::optional<int> element)
{
    for (auto& [pid, entry] : m_applications)
        if (entry.node == application)
            entry.elementAtPoint = element;
}

const FakeAccessibilityBackend::Application* FakeAccessibilityBackend::applicationOf(int node) const
{
    for (const auto& [pid, entry] : m_applications)
        if (entry.node == node)
            return &entry;
    return nullptr;
}

bool FakeAccessibilityBackend::isTrusted()
{
    ++m_trustChecks;
    return m_trusted;
}

AccessibilityAnswer<AccessibleElement> FakeAccessibilityBackend::applicationElement(std::int32_t pid)
{
    auto found = m_applications.find(pid);
    if (found == m_applications.end())
        return AccessibilityAnswer<AccessibleElement>::failure();
    return {element(found->second.node)};
}

bool FakeAccessibilityBackend::setMessagingTimeout(const AccessibleElement&, float)
{
    ++m_timeouts;
    return m_timeoutFailures.count(m_timeouts) == 0;
}

bool FakeAccessibilityBackend::answerCall()
{
    ++m_calls;
    if (m_hook)
        m_hook(m_calls);
    return m_providerFailures.count(m_calls) == 0;
}

std::optional<std::int32_t> FakeAccessibilityBackend::processID(const AccessibleElement& element)
{
    return m_nodes.at(static_cast<std::size_t>(idOf(element))).pid;
}

AccessibilityAnswer<AccessibleValue> FakeAccessibilityBackend::copyAttribute(
    const AccessibleElement& element, AccessibleAttribute attribute, AccessibilityCallBudget& budget)
{
    if (!answerCall())
        return AccessibilityAnswer<AccessibleValue>::providerFailure();
    const int id = idOf(element);
    const Node& node = m_nodes.at(static_cast<std::size_t>(id));
    auto some = [](auto value) -> AccessibilityAnswer<AccessibleValue> { return {AccessibleValue(std::move(value))}; };
    auto optional = [&](const auto& value) -> AccessibilityAnswer<AccessibleValue> {
        if (!value)
            return {};
        return some(*value);
    };
    auto elementAnswer = [&](std::optional<int> target) -> AccessibilityAnswer<AccessibleValue> {
        if (!target)
            return {};
        return some(this->element(*target));
    };
    switch (attribute) {
    case AccessibleAttribute::focusedWindow:
        return elementAnswer(applicationOf(id) ? applicationOf(id)->focusedWindow : std::nullopt);
    case AccessibleAttribute::focusedElement:
        for (int extra = 0; extra < m_focusLookupExtraCalls; ++extra)
            if (!budget.spend(element) || !answerCall())
                return {};
        return elementAnswer(applicationOf(id) ? applicationOf(id)->focusedElement : std::nullopt);
    case AccessibleAttribute::title:
        return optional(node.title);
    case AccessibleAttribute::labelTitle:
        // The label is another node: a call of its own.
        if (!node.labelledBy || !budget.spend(this->element(*node.labelledBy)) || !answerCall())
            return {};
        return optional(m_nodes.at(static_cast<std::size_t>(*node.labelledBy)).title);
    case AccessibleAttribute::description:
        return optional(node.description);
    case AccessibleAttribute::role:
        return optional(node.role);
    case AccessibleAttribute::subrole:
        return optional(node.subrole);
    case AccessibleAttribute::position:
        if (!node.frame)
            return {};
        return some(ScreenPoint{node.frame->x, node.frame->y});
    case AccessibleAttribute::size:
        if (!node.frame)
            return {};
        return some(AccessibleSize{node.frame->width, node.frame->height});
    case AccessibleAttribute::parent:
        return elementAnswer(node.parent);
    case AccessibleAttribute::window:
        return elementAnswer(node.window);
    case AccessibleAttribute::selected:
        return {node.selected};
    case AccessibleAttribute::enabled:
        return {node.enabled};
    case AccessibleAttribute::value:
        return {node.value};
    }
    return {};
}

AccessibilityAnswer<std::vector<AccessibleElement>> FakeAccessibilityBackend::selectedChildren(
    const AccessibleElement& element, std::size_t maximum, AccessibilityCallBudget&)
{
    m_selectedMaximums.push_back(maximum);
    if (!answerCall())
        return AccessibilityAnswer<std::vector<AccessibleElement>>::providerFailure();
    std::vector<AccessibleElement> children;
    for (int child : m_nodes.at(static_cast<std::size_t>(idOf(element))).selectedChildren)
        if (children.size() < maximum)
            children.push_back(this->element(child));
    return {std::move(children)};
}

AccessibilityAnswer<AccessibleElement> FakeAccessibilityBackend::elementAtPoint(
    const AccessibleElement& application, float, float, AccessibilityCallBudget&)
{
    if (!answerCall())
        return AccessibilityAnswer<AccessibleElement>::providerFailure();
    const Application* entry = applicationOf(idOf(application));
    if (!entry || !entry->elementAtPoint)
        return {};
    return {element(*entry->elementAtPoint)};
}

bool FakeAccessibilityBackend::sameElement(const AccessibleElement& first, const AccessibleElement& second)
{
    return idOf(first) == idOf(second);
}

} // namespace skeinwell

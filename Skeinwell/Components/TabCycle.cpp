#include "Skeinwell/Components/TabCycle.hpp"

#include <QKeyEvent>
#include <QQuickWindow>

namespace skeinwell {

namespace {

// The first control under `item`, in the order they are laid out (a
// popup's own item is a tab fence, whose chain does not lead into it).
QQuickItem* firstInside(QQuickItem& item)
{
    for (QQuickItem* child : item.childItems()) {
        if (!child->isVisible() || !child->isEnabled())
            continue;
        if (child->activeFocusOnTab())
            return child;
        if (QQuickItem* found = firstInside(*child))
            return found;
    }
    return nullptr;
}

} // namespace

TabCycle::TabCycle(QObject* parent) : QObject(parent) {}

bool TabCycle::holds(const QQuickItem& scope, const QQuickItem* item)
{
    return item == &scope || scope.isAncestorOf(item);
}

TabCycle::~TabCycle() { watchWindow(nullptr); }

void TabCycle::setScope(QQuickItem* scope)
{
    if (m_scope == scope)
        return;
    disconnect(m_windowConnection);
    m_scope = scope;
    if (scope)
        m_windowConnection = connect(scope, &QQuickItem::windowChanged, this, &TabCycle::watchWindow);
    watchWindow(scope ? scope->window() : nullptr);
    Q_EMIT scopeChanged();
}

void TabCycle::setHead(QQuickItem* head)
{
    if (m_head == head)
        return;
    m_head = head;
    Q_EMIT headChanged();
}

void TabCycle::setEntry(QQuickItem* entry)
{
    if (m_entry == entry)
        return;
    m_entry = entry;
    Q_EMIT entryChanged();
}

void TabCycle::watchWindow(QQuickWindow* window)
{
    if (m_window == window)
        return;
    if (m_window)
        m_window->removeEventFilter(this);
    disconnect(m_focusConnection);
    m_window = window;
    if (window) {
        window->installEventFilter(this);
        m_focusConnection = connect(window, &QQuickWindow::activeFocusItemChanged, this, &TabCycle::rememberFocus);
        rememberFocus();
    }
}

void TabCycle::rememberFocus()
{
    // Only controls count: a closing popup hands the focus to the window's
    // root on its way out, which is nowhere to go back to.
    QQuickItem* focused = m_window ? m_window->activeFocusItem() : nullptr;
    if (m_scope && focused && focused->activeFocusOnTab() && !holds(*m_scope, focused))
        m_returnTo = focused;
}

QQuickItem* TabCycle::nextInside(const QQuickItem& scope, QQuickItem& from, bool forward)
{
    // The window's tab chain is a ring through all of its controls: walk it
    // until it comes back into the scope, or round to where it started
    // (`from` may be no stop of the ring itself, such as a focus scope).
    // The scope is no stop either: a popup's own item has nothing to do.
    QQuickItem* const first = from.nextItemInFocusChain(forward);
    for (QQuickItem* item = first; item != nullptr && item != &from;) {
        if (item != &scope && holds(scope, item))
            return item;
        item = item->nextItemInFocusChain(forward);
        if (item == first)
            break;
    }
    return &from;
}

void TabCycle::enter(QQuickItem* first)
{
    if (!m_scope)
        return;
    if (!first)
        first = firstInside(*m_scope);
    if (first)
        first->forceActiveFocus(Qt::PopupFocusReason);
}

void TabCycle::leave()
{
    QQuickItem* const back = m_returnTo;
    m_returnTo = nullptr;
    if (back && back->window() && back->isVisible() && back->isEnabled())
        back->forceActiveFocus(Qt::PopupFocusReason);
}

QQuickItem* TabCycle::target(QQuickItem& focused, bool forward) const
{
    if (forward && &focused == m_head && m_entry && m_entry->isVisible() && m_entry->isEnabled()
        && holds(*m_scope, m_entry))
        return m_entry;
    return nextInside(*m_scope, focused, forward);
}

bool TabCycle::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_window || event->type() != QEvent::KeyPress || !m_scope)
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    // Control-Tab and Alt-Tab belong to the control or the desktop.
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
        return false;
    const bool backward
        = key->key() == Qt::Key_Backtab || (key->key() == Qt::Key_Tab && (key->modifiers() & Qt::ShiftModifier));
    if (!backward && key->key() != Qt::Key_Tab)
        return false;
    QQuickItem* focused = m_window->activeFocusItem();
    if (!holds(*m_scope, focused))
        return false;
    target(*focused, !backward)->forceActiveFocus(backward ? Qt::BacktabFocusReason : Qt::TabFocusReason);
    return true;
}

} // namespace skeinwell

#include "Skeinwell/Components/KeyboardScroll.hpp"

#include <algorithm>

#include <QKeyEvent>

#include "Skeinwell/Components/TabCycle.hpp"

namespace skeinwell {

KeyboardScroll::KeyboardScroll(QObject* parent) : QObject(parent) {}

KeyboardScroll::~KeyboardScroll()
{
    watchWindow(nullptr);
    watchKeys(nullptr);
}

void KeyboardScroll::setFlickable(QQuickItem* flickable)
{
    if (m_flickable == flickable)
        return;
    disconnect(m_windowConnection);
    m_flickable = flickable;
    if (flickable)
        m_windowConnection = connect(flickable, &QQuickItem::windowChanged, this, &KeyboardScroll::watchWindow);
    watchWindow(flickable ? flickable->window() : nullptr);
    watchKeys(m_keys ? m_keys.data() : flickable);
    Q_EMIT flickableChanged();
}

void KeyboardScroll::setKeys(QQuickItem* keys)
{
    if (m_keys == keys)
        return;
    m_keys = keys;
    watchKeys(keys ? keys : m_flickable.data());
    Q_EMIT keysChanged();
}

void KeyboardScroll::watchWindow(QQuickWindow* window)
{
    if (m_window == window)
        return;
    disconnect(m_focusConnection);
    m_window = window;
    if (window)
        m_focusConnection = connect(window, &QQuickWindow::activeFocusItemChanged, this, &KeyboardScroll::followFocus);
}

void KeyboardScroll::watchKeys(QQuickItem* keys)
{
    if (m_filtered == keys)
        return;
    if (m_filtered)
        m_filtered->removeEventFilter(this);
    m_filtered = keys;
    // Key events climb from the focused control through its parents until
    // one takes them: the filter sees only the keys nothing inside used.
    if (keys)
        keys->installEventFilter(this);
}

QQuickItem* KeyboardScroll::content() const
{
    return m_flickable ? m_flickable->property("contentItem").value<QQuickItem*>() : nullptr;
}

qreal KeyboardScroll::lastPosition() const
{
    const qreal contentHeight = m_flickable->property("contentHeight").toReal();
    return std::max<qreal>(0, contentHeight - m_flickable->height());
}

void KeyboardScroll::scrollTo(qreal position)
{
    const qreal clamped = std::clamp<qreal>(position, 0, lastPosition());
    if (clamped != m_flickable->property("contentY").toReal())
        m_flickable->setProperty("contentY", clamped);
}

qreal KeyboardScroll::revealedPosition(qreal current, qreal view, qreal last, qreal top, qreal bottom)
{
    qreal position = current;
    if (bottom + margin > current + view)
        position = bottom + margin - view;
    // The top wins over the bottom: a control taller than the view shows
    // where it starts.
    if (top - margin < position)
        position = top - margin;
    return std::clamp<qreal>(position, 0, last);
}

void KeyboardScroll::reveal(QQuickItem* item)
{
    QQuickItem* inside = content();
    if (!item || !inside || !TabCycle::holds(*inside, item))
        return;
    const QRectF rect = item->mapRectToItem(inside, QRectF(0, 0, item->width(), item->height()));
    scrollTo(revealedPosition(m_flickable->property("contentY").toReal(), m_flickable->height(), lastPosition(),
        rect.top(), rect.bottom()));
}

void KeyboardScroll::followFocus()
{
    if (!m_window || !m_flickable || !m_flickable->isVisible())
        return;
    QQuickItem* focused = m_window->activeFocusItem();
    // A control that takes the focus, not a scope that passes it on.
    if (focused && focused->activeFocusOnTab())
        reveal(focused);
}

bool KeyboardScroll::scrollByKey(int key)
{
    const qreal current = m_flickable->property("contentY").toReal();
    const qreal page = m_flickable->height() * pageShare;
    switch (key) {
    case Qt::Key_PageDown:
        scrollTo(current + page);
        return true;
    case Qt::Key_PageUp:
        scrollTo(current - page);
        return true;
    case Qt::Key_Home:
        scrollTo(0);
        return true;
    case Qt::Key_End:
        scrollTo(lastPosition());
        return true;
    default:
        return false;
    }
}

bool KeyboardScroll::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_filtered || event->type() != QEvent::KeyPress || !m_flickable || !m_flickable->isVisible())
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->modifiers() & ~(Qt::KeypadModifier | Qt::ControlModifier))
        return false;
    // Control with Home or End is the document's start and end, as in a
    // text view; Control with a page key belongs to tabbed views.
    if ((key->modifiers() & Qt::ControlModifier) && key->key() != Qt::Key_Home && key->key() != Qt::Key_End)
        return false;
    if (!scrollByKey(key->key()))
        return false;
    event->accept();
    return true;
}

} // namespace skeinwell

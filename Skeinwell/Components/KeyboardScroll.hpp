#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlregistration.h>

namespace skeinwell {

// Scrolls `flickable` (a Flickable, or a ScrollView's own) for the keyboard:
// a control that takes the focus inside it is scrolled into view, and
// PageUp, PageDown, Home and End that reach `keys` unused (no text field
// inside took them) move it by a page or to an end. `keys` is the flickable
// when none is set; a panel sets its whole frame, so the keys also work
// from its header.
class KeyboardScroll : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem* flickable READ flickable WRITE setFlickable NOTIFY flickableChanged)
    Q_PROPERTY(QQuickItem* keys READ keys WRITE setKeys NOTIFY keysChanged)

public:
    // Space kept between a revealed control and the view's edge.
    static constexpr qreal margin = 12;
    // A page is this share of the view's height, so a line stays in view.
    static constexpr qreal pageShare = 0.9;

    explicit KeyboardScroll(QObject* parent = nullptr);
    ~KeyboardScroll() override;

    QQuickItem* flickable() const { return m_flickable; }
    void setFlickable(QQuickItem* flickable);
    QQuickItem* keys() const { return m_keys; }
    void setKeys(QQuickItem* keys);

    // Scrolls the least distance that shows `item`, a control inside the
    // flickable's content, with the margin (its top when it is taller than
    // the view).
    Q_INVOKABLE void reveal(QQuickItem* item);
    // The content position that shows a rectangle from `top` to `bottom`
    // of the content, from `current`, in a view `view` high over content
    // that scrolls from 0 to `last`.
    static qreal revealedPosition(qreal current, qreal view, qreal last, qreal top, qreal bottom);

Q_SIGNALS:
    void flickableChanged();
    void keysChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watchWindow(QQuickWindow* window);
    void followFocus();
    void watchKeys(QQuickItem* keys);
    QQuickItem* content() const;
    qreal lastPosition() const;
    void scrollTo(qreal position);
    bool scrollByKey(int key);

    QPointer<QQuickItem> m_flickable;
    QPointer<QQuickItem> m_keys;
    QPointer<QQuickItem> m_filtered;
    QPointer<QQuickWindow> m_window;
    QMetaObject::Connection m_windowConnection;
    QMetaObject::Connection m_focusConnection;
};

} // namespace skeinwell

#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace skeinwell {

// Keeps Tab and Backtab inside `scope` while the keyboard focus is there:
// the scope's controls are visited in the window's own tab order (the order
// they are laid out in), the last one leads back to the first, and a text
// area inside gives the key up instead of typing a tab. Tab from `head`
// goes to `entry` instead when one is set and can take the focus (a list's
// rows are in the tab order in which they were made, not as they are
// shown). Watches the scope's window; keys pressed elsewhere (a sheet above
// the scope) pass untouched. A modal surface calls enter() when it opens and
// leave() when it closes: the keyboard moves in, and back to where it was.
class TabCycle : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem* scope READ scope WRITE setScope NOTIFY scopeChanged)
    Q_PROPERTY(QQuickItem* head READ head WRITE setHead NOTIFY headChanged)
    Q_PROPERTY(QQuickItem* entry READ entry WRITE setEntry NOTIFY entryChanged)

public:
    explicit TabCycle(QObject* parent = nullptr);
    ~TabCycle() override;

    QQuickItem* scope() const { return m_scope; }
    void setScope(QQuickItem* scope);
    QQuickItem* head() const { return m_head; }
    void setHead(QQuickItem* head);
    QQuickItem* entry() const { return m_entry; }
    void setEntry(QQuickItem* entry);

    // Whether `item` is `scope` or lies inside it.
    static bool holds(const QQuickItem& scope, const QQuickItem* item);
    // The control Tab (or Backtab) reaches from `from`, a control inside
    // `scope`; `from` itself when the scope holds no other.
    static QQuickItem* nextInside(const QQuickItem& scope, QQuickItem& from, bool forward);

    // Gives the focus to `first`, or to the scope's first control when none
    // is given.
    Q_INVOKABLE void enter(QQuickItem* first = nullptr);
    // Gives the focus back to the last control outside the scope that had
    // it, when that control still exists and can take it.
    Q_INVOKABLE void leave();

Q_SIGNALS:
    void scopeChanged();
    void headChanged();
    void entryChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watchWindow(QQuickWindow* window);
    void rememberFocus();
    // Where Tab (or Backtab) goes from `focused`, a control inside the scope.
    QQuickItem* target(QQuickItem& focused, bool forward) const;

    QPointer<QQuickItem> m_scope;
    QPointer<QQuickItem> m_head;
    QPointer<QQuickItem> m_entry;
    QPointer<QQuickItem> m_returnTo;
    QPointer<QQuickWindow> m_window;
    QMetaObject::Connection m_windowConnection;
    QMetaObject::Connection m_focusConnection;
};

} // namespace skeinwell

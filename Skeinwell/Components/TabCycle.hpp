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
// the scope) pass untouched.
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

    // The control Tab (or Backtab) reaches from `from`, a control inside
    // `scope`; `from` itself when the scope holds no other.
    static QQuickItem* nextInside(const QQuickItem& scope, QQuickItem& from, bool forward);

Q_SIGNALS:
    void scopeChanged();
    void headChanged();
    void entryChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watchWindow(QQuickWindow* window);
    // Where Tab (or Backtab) goes from `focused`, a control inside the scope.
    QQuickItem* target(QQuickItem& focused, bool forward) const;

    QPointer<QQuickItem> m_scope;
    QPointer<QQuickItem> m_head;
    QPointer<QQuickItem> m_entry;
    QPointer<QQuickWindow> m_window;
    QMetaObject::Connection m_windowConnection;
};

} // namespace skeinwell

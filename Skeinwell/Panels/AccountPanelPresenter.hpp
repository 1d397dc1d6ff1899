#pragma once

#include <string>
#include <string_view>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "Skeinwell/Dashboard/SidebarPresenter.hpp"
#include "SkeinwellCore/Foundation/Date.hpp"

namespace skeinwell {

class AppModel;
class Clock;

// The account popover's rules: which block shows, the sign-in code kept to
// its six digits, and the resend button that counts down to the moment a
// new code may be asked for.
class AccountPanelPresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The model as an object, and the sidebar for the window's clock.
    Q_PROPERTY(QObject* model READ modelObject WRITE setModel NOTIFY tick)
    Q_PROPERTY(SidebarPresenter* sidebar WRITE setSidebar READ sidebar NOTIFY tick)
    Q_PROPERTY(QString resendLabel READ resendLabelText NOTIFY tick)
    Q_PROPERTY(bool resendWaiting READ resendWaiting NOTIFY tick)

public:
    static constexpr std::size_t codeLength = 6;

    struct ResendState {
        std::string label;
        bool waiting = false; // the button is disabled until the time comes
        bool operator==(const ResendState&) const = default;
    };

    // The ASCII digits of `typed`, the first six of them: pasted "12 34-56"
    // becomes "123456", a seventh digit is dropped, other scripts' digits too.
    static std::string filteredCode(std::string_view typed);
    // The resend button at `now`: "Send again in 3s" with the seconds left
    // rounded up, or "Send a new code" once less than one remains.
    static ResendState resendState(Date resendAt, Date now);

    explicit AccountPanelPresenter(QObject* parent = nullptr);
    AccountPanelPresenter(AppModel& model, const Clock& clock, QObject* parent = nullptr);

    // Writes the filtered code back to the model only when it differs, so
    // the field's edit does not loop.
    Q_INVOKABLE void filterCode();
    // The one-second timer of the code block calls this.
    Q_INVOKABLE void refresh() { Q_EMIT tick(); }

Q_SIGNALS:
    void tick();

private:
    QObject* modelObject() const;
    void setModel(QObject* model);
    SidebarPresenter* sidebar() const { return m_sidebar; }
    void setSidebar(SidebarPresenter* sidebar);
    ResendState current() const;
    QString resendLabelText() const;
    bool resendWaiting() const { return current().waiting; }

    QPointer<AppModel> m_model;
    SidebarPresenter* m_sidebar = nullptr;
    const Clock* m_clock = nullptr;
};

} // namespace skeinwell

#include "Skeinwell/Panels/AccountPanelPresenter.hpp"

#include <cmath>

#include "Skeinwell/Dashboard/SidebarPresenter.hpp"
#include "SkeinwellCore/Concurrency/Clock.hpp"
#include "SkeinwellRuntime/Model/AppModel.hpp"

namespace skeinwell {

std::string AccountPanelPresenter::filteredCode(std::string_view typed)
{
    std::string code;
    for (const char c : typed) {
        if (code.size() == codeLength)
            break;
        if (c >= '0' && c <= '9')
            code.push_back(c);
    }
    return code;
}

AccountPanelPresenter::ResendState AccountPanelPresenter::resendState(Date resendAt, Date now)
{
    const double remaining = std::ceil(resendAt.seconds - now.seconds);
    if (!(remaining >= 1))
        return ResendState{"Send a new code", false};
    return ResendState{"Send again in " + std::to_string(static_cast<long long>(remaining)) + "s", true};
}

AccountPanelPresenter::AccountPanelPresenter(QObject* parent)
    : QObject(parent)
{
}

AccountPanelPresenter::AccountPanelPresenter(AppModel& model, const Clock& clock, QObject* parent)
    : QObject(parent)
    , m_clock(&clock)
{
    setModel(&model);
}

QObject* AccountPanelPresenter::modelObject() const { return m_model.data(); }

void AccountPanelPresenter::setModel(QObject* model)
{
    if (m_model)
        disconnect(m_model, nullptr, this, nullptr);
    m_model = qobject_cast<AppModel*>(model);
    if (m_model)
        connect(m_model, &AppModel::signinResendAtChanged, this, &AccountPanelPresenter::tick);
    Q_EMIT tick();
}

void AccountPanelPresenter::setSidebar(SidebarPresenter* sidebar)
{
    m_sidebar = sidebar;
    m_clock = sidebar ? &sidebar->environment().clock : nullptr;
    Q_EMIT tick();
}

void AccountPanelPresenter::filterCode()
{
    if (!m_model)
        return;
    std::string code = filteredCode(m_model->signinCode());
    if (code != m_model->signinCode())
        m_model->setSigninCode(std::move(code));
}

AccountPanelPresenter::ResendState AccountPanelPresenter::current() const
{
    if (!m_model || !m_clock)
        return resendState(Date::distantPast, Date{});
    return resendState(m_model->signinResendAt(), m_clock->now());
}

QString AccountPanelPresenter::resendLabelText() const { return QString::fromStdString(current().label); }

} // namespace skeinwell

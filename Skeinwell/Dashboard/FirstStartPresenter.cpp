#include "Skeinwell/Dashboard/FirstStartPresenter.hpp"

#include "SkeinwellCore/Files/SettingsStore.hpp"
#include "SkeinwellRuntime/Model/AppModel.hpp"

namespace skeinwell {

std::string FirstStartPresenter::suggestionsNeed(bool usesIncludedAI, bool aiReady, bool automaticSuggestions)
{
    if (!aiReady)
        return usesIncludedAI ? "Suggestions need Tavrin\u2019s AI service: sign in with your e-mail address. Until "
                                "then Tavrin only observes."
                              : "Suggestions need your OpenAI API key: add it in Settings under AI & sharing. Until "
                                "then Tavrin only observes.";
    if (!automaticSuggestions)
        return "Automatic review is off: review your observations from Settings under AI & sharing.";
    return usesIncludedAI ? "New observations are reviewed by Tavrin\u2019s AI service while you work; turn this off "
                            "in Settings under AI & sharing."
                          : "New observations are reviewed with your OpenAI API key while you work; turn this off "
                            "in Settings under AI & sharing.";
}

std::string FirstStartPresenter::actionLabel(bool usesIncludedAI, bool aiReady)
{
    if (aiReady)
        return {};
    return usesIncludedAI ? "Sign in" : "Add API key";
}

FirstStartPresenter::FirstStartPresenter(QObject* parent) : QObject(parent) {}

AppModel* FirstStartPresenter::model() const { return m_dashboard ? &m_dashboard->model() : nullptr; }

void FirstStartPresenter::setDashboard(DashboardState* dashboard)
{
    if (AppModel* old = model())
        disconnect(old, nullptr, this, nullptr);
    m_dashboard = dashboard;
    if (AppModel* current = model())
        for (auto signal : {&AppModel::aiIsReadyChanged, &AppModel::automaticSuggestionsChanged, &AppModel::isDemoChanged})
            connect(current, signal, this, &FirstStartPresenter::changed);
    Q_EMIT changed();
}

bool FirstStartPresenter::shown() const
{
    const AppModel* current = model();
    return current && !current->isDemo() && !current->settingsStore().readBool(dismissedKey).value_or(false);
}

void FirstStartPresenter::dismiss()
{
    AppModel* current = model();
    if (!current)
        return;
    current->settingsStore().writeBool(dismissedKey, true);
    Q_EMIT changed();
}

void FirstStartPresenter::act()
{
    AppModel* current = model();
    if (!current || current->aiIsReady())
        return;
    if (current->usesIncludedAI())
        m_dashboard->setShowAccount(true);
    else
        m_dashboard->openSettingsAt(QStringLiteral("apiKey"));
}

QString FirstStartPresenter::suggestionsText() const
{
    const AppModel* current = model();
    return current ? QString::fromStdString(
                         suggestionsNeed(current->usesIncludedAI(), current->aiIsReady(), current->automaticSuggestions()))
                   : QString();
}

QString FirstStartPresenter::actionText() const
{
    const AppModel* current = model();
    return current ? QString::fromStdString(actionLabel(current->usesIncludedAI(), current->aiIsReady())) : QString();
}

} // namespace skeinwell

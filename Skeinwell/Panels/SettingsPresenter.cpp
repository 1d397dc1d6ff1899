#include "Skeinwell/Panels/SettingsPresenter.hpp"

#include <QCoreApplication>

#include "Skeinwell/Panels/AISharingPresenter.hpp"
#include "SkeinwellRuntime/Model/AppModel.hpp"

namespace skeinwell {

namespace {

QString settingsText(const std::string& text) { return QString::fromStdString(text); }

} // namespace

std::string SettingsPresenter::screenAccessStatus(bool isChecking, bool granted)
{
    if (isChecking)
        return "Checking";
    return granted ? "Available" : "Needs checking";
}

std::string SettingsPresenter::appControlsStatus(bool granted) { return granted ? "Available" : "Optional"; }

std::string SettingsPresenter::appControlsAction(bool granted) { return granted ? "Check" : "Enable"; }

SettingsPresenter::SettingsPresenter(QObject* parent) : QObject(parent) {}

AppModel* SettingsPresenter::model() const { return m_dashboard ? &m_dashboard->model() : nullptr; }

void SettingsPresenter::setDashboard(DashboardState* dashboard)
{
    if (AppModel* old = model())
        disconnect(old, nullptr, this, nullptr);
    if (m_dashboard)
        disconnect(m_dashboard, nullptr, this, nullptr);
    m_dashboard = dashboard;
    if (m_dashboard)
        connect(m_dashboard, &DashboardState::showClearChanged, this, &SettingsPresenter::changed);
    if (AppModel* current = model()) {
        for (auto signal : {&AppModel::stateChanged, &AppModel::isAnalyzingChanged, &AppModel::isRemovingDataChanged,
                 &AppModel::isDemoChanged, &AppModel::apiKeyChanged, &AppModel::keyIsSavedChanged,
                 &AppModel::keyBusyChanged, &AppModel::modelNameChanged, &AppModel::backgroundErrorChanged,
                 &AppModel::backgroundFailureReasonChanged, &AppModel::permissionGrantedChanged,
                 &AppModel::isCheckingPermissionChanged, &AppModel::controlPermissionGrantedChanged,
                 &AppModel::aiIsReadyChanged, &AppModel::setupResearchInProgressChanged})
            connect(current, signal, this, &SettingsPresenter::changed);
    }
    Q_EMIT changed();
}

void SettingsPresenter::review()
{
    AppModel* current = model();
    if (!current)
        return;
    if (current->isAnalyzing()) {
        current->cancelAnalysis();
        return;
    }
    if (!reviewEnabled())
        return;
    m_dashboard->setUtility(std::nullopt);
    current->setSelectedTab("Overview");
    std::vector<Activity> entries;
    for (const SharedActivity& entry : current->state().activities)
        entries.push_back(*entry);
    m_dashboard->setPendingAnalysis(AnalysisInput(std::move(entries)));
}

void SettingsPresenter::appControls()
{
    AppModel* current = model();
    if (!current)
        return;
    if (current->controlPermissionGranted())
        current->checkControlAccess();
    else
        current->enableControlAccess();
}

void SettingsPresenter::resumeAutomaticReview()
{
    if (canResume())
        m_dashboard->access().resumeAutomaticReview(*model());
}

void SettingsPresenter::restart()
{
    if (AppModel* current = model(); current && current->restartApp)
        current->restartApp();
}

QString SettingsPresenter::reviewLabel() const
{
    const AppModel* current = model();
    return current ? settingsText(AISharingPresenter::reviewButton(
               current->isAnalyzing(), current->isDemo(), current->isRemovingData(), current->state().activities.size())
                                      .label)
                   : QString();
}

bool SettingsPresenter::reviewEnabled() const
{
    const AppModel* current = model();
    return current
        && AISharingPresenter::reviewButton(
            current->isAnalyzing(), current->isDemo(), current->isRemovingData(), current->state().activities.size())
               .enabled;
}

// A save already waiting on the keyring is not asked for twice.
bool SettingsPresenter::canSaveKey() const
{
    return model() && !model()->keyBusy() && AISharingPresenter::canSaveKey(model()->apiKey());
}

QString SettingsPresenter::keyPlaceholder() const
{
    return settingsText(AISharingPresenter::keyPlaceholder(model() && model()->keyIsSaved()));
}

QString SettingsPresenter::keyStatus() const
{
    return settingsText(AISharingPresenter::keyStatus(model() && model()->keyIsSaved()));
}

QString SettingsPresenter::automaticReviewNote() const
{
    return settingsText(AISharingPresenter::automaticReviewNote(model() && model()->usesIncludedAI()));
}

QStringList SettingsPresenter::detailLines() const
{
    QStringList out;
    const AppModel* current = model();
    if (!current)
        return out;
    for (const std::string& line : AISharingPresenter::detailLines(current->usesIncludedAI(), current->modelName(),
             current->state(), current->backgroundError().value_or(std::string())))
        out.push_back(settingsText(line));
    return out;
}

QString SettingsPresenter::screenAccessStatusText() const
{
    const AppModel* current = model();
    return current ? settingsText(screenAccessStatus(current->isCheckingPermission(), current->permissionGranted()))
                   : QString();
}

QString SettingsPresenter::appControlsStatusText() const
{
    return settingsText(appControlsStatus(model() && model()->controlPermissionGranted()));
}

QString SettingsPresenter::appControlsActionText() const
{
    return settingsText(appControlsAction(model() && model()->controlPermissionGranted()));
}

std::optional<BackgroundReviewHold> SettingsPresenter::hold() const
{
    const AppModel* current = model();
    return current ? m_dashboard->access().reviewHold(*current) : std::nullopt;
}

QString SettingsPresenter::holdTitle() const
{
    const auto current = hold();
    return current ? settingsText(current->title) : QString();
}

QString SettingsPresenter::holdMessage() const
{
    const auto current = hold();
    return current ? settingsText(current->message) : QString();
}

bool SettingsPresenter::showsRecovery() const { return model() && model()->backgroundError().has_value(); }

QString SettingsPresenter::keyringWait() const
{
    const AppModel* current = model();
    return current && current->keyringWait() ? settingsText(*current->keyringWait()) : QString();
}

bool SettingsPresenter::canResume() const
{
    const AppModel* current = model();
    return current && m_dashboard->access().canResumeAutomaticReview(*current);
}

QString SettingsPresenter::failureReason() const
{
    const AppModel* current = model();
    if (!current || !current->backgroundFailureReason() || (!hasHold() && !showsRecovery()))
        return QString();
    return settingsText("Last attempt: " + current->backgroundFailureReason()->detail);
}

QString SettingsPresenter::historyNote() const
{
    const AppModel* current = model();
    if (!current || !m_dashboard->historyDeletionAsked())
        return QString();
    if (current->isRemovingData())
        return settingsText("Deleting local history\u2026");
    if (!current->state().activities.empty())
        return QString();
    return settingsText("Local history deleted. Observation is paused until you start it again.");
}

QString SettingsPresenter::runningPath() const { return QCoreApplication::applicationFilePath(); }

} // namespace skeinwell

#include "Skeinwell/Panels/ActivityPanelModel.hpp"

#include "SkeinwellRuntime/Model/AppModel.hpp"

namespace skeinwell {

ActivityPanelModel::ActivityPanelModel(QObject* parent) : QObject(parent) {}

ActivityPanelModel::~ActivityPanelModel() = default;

void ActivityPanelModel::componentComplete()
{
    if (!m_dashboard || !m_sidebar)
        return;
    const SidebarPresenter::Environment& environment = m_sidebar->environment();
    m_observations = std::make_unique<ActivityListModel>(environment.localeID, environment.timeZoneID);
    m_ideas = std::make_unique<DeferredIdeaListModel>();
    AppModel& model = m_dashboard->model();
    for (const auto change :
        {&AppModel::stateChanged, &AppModel::imagesChanged, &AppModel::isDemoChanged, &AppModel::isAnalyzingChanged})
        connect(&model, change, this, &ActivityPanelModel::refresh);
    connect(&model, &AppModel::isWatchingChanged, this, &ActivityPanelModel::changed);
    refresh();
}

void ActivityPanelModel::refresh()
{
    const AppModel& model = m_dashboard->model();
    const SavedState::Observations history = model.activities();
    m_count = history.size();
    m_observations->show(history, model.screenshots(), model.automaticImages());
    std::vector<std::string> ids;
    for (const TaskMemory::Record& record : ActivityPanelPresenter::deferredWorkflowRecords(model.state()))
        ids.push_back(record.id);
    m_ideas->show(std::move(ids));
    Q_EMIT changed();
}

QString ActivityPanelModel::savedLine() const
{
    return m_sidebar
        ? QString::fromStdString(ActivityPanelPresenter::savedLine(m_count, m_sidebar->environment().localeID))
        : QString();
}

QString ActivityPanelModel::newestLine() const
{
    return m_sidebar ? QString::fromStdString(ActivityPanelPresenter::newestLine(m_sidebar->environment().localeID))
                     : QString();
}

QString ActivityPanelModel::emptyLine() const
{
    return m_dashboard ? QString::fromStdString(ActivityPanelPresenter::emptyLine(m_dashboard->model().isWatching()))
                       : QString();
}

bool ActivityPanelModel::showsLatestNote() const { return ActivityPanelPresenter::showsLatestNote(m_count); }

bool ActivityPanelModel::hasIdeas() const { return m_ideas && m_ideas->rowCount() > 0; }

bool ActivityPanelModel::canAttach() const
{
    return m_dashboard && !m_dashboard->model().isAnalyzing()
        && m_dashboard->model().screenshots().size() < AppModel::maximumAttachedScreenshots;
}

void ActivityPanelModel::deleteActivity(const QString& id)
{
    if (m_dashboard)
        (void)m_dashboard->model().deleteActivity(id.toStdString());
}

void ActivityPanelModel::removeScreenshot(const QString& id)
{
    if (m_dashboard)
        (void)m_dashboard->model().removeScreenshot(id.toStdString());
}

void ActivityPanelModel::attachScreenshot(const QString& id)
{
    if (m_dashboard)
        m_dashboard->model().attachScreenshot(id.toStdString());
}

} // namespace skeinwell

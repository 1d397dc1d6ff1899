#include "Skeinwell/Workflows/DeferredWorkflowView.hpp"

#include <algorithm>

#include <QStringList>

#include "SkeinwellRuntime/Model/AppModel.hpp"

namespace skeinwell {

namespace {

QVariantList deferredGuideSteps(const ResearchedSetup& guide)
{
    QVariantList steps;
    for (const ResearchedSetup::Step& step : guide.steps) {
        QStringList lines;
        for (const std::string& line : step.lines)
            lines.append(QString::fromStdString(line));
        steps.append(QVariantMap{{"heading", QString::fromStdString(step.heading)}, {"lines", lines}});
    }
    return steps;
}

} // namespace

DeferredWorkflowView::DeferredWorkflowView(QObject* parent) : QObject(parent) {}

void DeferredWorkflowView::setDashboard(DashboardState* dashboard)
{
    if (m_dashboard == dashboard)
        return;
    for (const QMetaObject::Connection& connection : m_modelConnections)
        disconnect(connection);
    m_modelConnections.clear();
    m_dashboard = dashboard;
    if (dashboard) {
        const AppModel* model = &dashboard->model();
        m_modelConnections = {
            connect(model, &AppModel::stateChanged, this, &DeferredWorkflowView::refresh),
            connect(model, &AppModel::isAnalyzingChanged, this, &DeferredWorkflowView::changed),
            connect(model, &AppModel::setupResearchInProgressChanged, this, &DeferredWorkflowView::changed),
        };
    }
    Q_EMIT recordChanged();
    refresh();
}

void DeferredWorkflowView::setRecordID(const QString& id)
{
    if (m_recordID == id)
        return;
    m_recordID = id;
    Q_EMIT recordChanged();
    refresh();
}

void DeferredWorkflowView::refresh()
{
    m_record.reset();
    m_details.reset();
    if (m_dashboard) {
        const SavedState& state = m_dashboard->model().state();
        if (state.taskMemory) {
            const std::string id = m_recordID.toStdString();
            const auto& records = state.taskMemory->records;
            const auto found = std::ranges::find(records, id, &TaskMemory::Record::id);
            if (found != records.end()) {
                m_record = *found;
                m_details.emplace(*m_record, state.setupFailures);
            }
        }
    }
    Q_EMIT changed();
}

QString DeferredWorkflowView::title() const
{
    return m_details ? QString::fromStdString(m_details->suggestion().title) : QString();
}

QString DeferredWorkflowView::statusLine() const
{
    return m_details ? QString::fromUtf8(m_details->statusLine()) : QString();
}

QString DeferredWorkflowView::form() const
{
    if (!m_details)
        return {};
    switch (m_details->form()) {
    case DeferredWorkflowPresenter::Form::question:
        return QStringLiteral("question");
    case DeferredWorkflowPresenter::Form::shortcut:
        return QStringLiteral("shortcut");
    case DeferredWorkflowPresenter::Form::retry:
        break;
    }
    return QStringLiteral("retry");
}

QString DeferredWorkflowView::question() const
{
    return m_details ? QString::fromStdString(m_details->question()) : QString();
}

QString DeferredWorkflowView::reasonText() const
{
    return m_details && m_details->reasonText() ? QString::fromStdString(*m_details->reasonText()) : QString();
}

QVariantList DeferredWorkflowView::steps() const
{
    if (!m_details || !m_details->suggestion().researchedSetup)
        return {};
    return deferredGuideSteps(*m_details->suggestion().researchedSetup);
}

bool DeferredWorkflowView::hasEarlierGuide() const { return m_details && m_details->earlierGuide(); }

QVariantList DeferredWorkflowView::earlierGuideSteps() const
{
    return hasEarlierGuide() ? deferredGuideSteps(*m_details->earlierGuide()) : QVariantList();
}

bool DeferredWorkflowView::busy() const
{
    if (!m_dashboard)
        return true;
    const AppModel& model = m_dashboard->model();
    return model.isAnalyzing() || m_dashboard->access().setupResearchInProgress(model);
}

bool DeferredWorkflowView::canCheckGuide(const QString& answer) const
{
    return DeferredWorkflowPresenter::canCheckGuide(answer.toStdString(), busy());
}

void DeferredWorkflowView::checkGuide(const QString& answer)
{
    if (!m_details || !canCheckGuide(answer))
        return;
    m_dashboard->access().retrySetupGuide(
        m_dashboard->model(), m_details->suggestion(), m_details->question(), answer.toStdString());
}

void DeferredWorkflowView::checkGuideAgain()
{
    if (!m_details || busy())
        return;
    m_dashboard->access().retrySetupGuide(m_dashboard->model(), m_details->suggestion(), "", "");
}

} // namespace skeinwell

#include "Skeinwell/Dashboard/WorkspaceActions.hpp"

#include <utility>

#include <QPointer>

#include "Skeinwell/Dashboard/DashboardState.hpp"
#include "Skeinwell/Dashboard/WorkflowListPresenter.hpp"
#include "SkeinwellRuntime/Model/AppModel.hpp"

namespace skeinwell {

WorkspaceActions::WorkspaceActions(DashboardState& dashboard, Opportunity item, QObject* parent)
    : QObject(parent), m_dashboard(dashboard), m_item(std::move(item))
{
}

void WorkspaceActions::setItem(Opportunity item)
{
    if (item.id == m_item.id)
        m_item = std::move(item);
}

void WorkspaceActions::researchSetup(std::string question, std::string answer, bool forceRefresh,
    std::stop_token stop, std::function<void(ResearchOutcome)> reply)
{
    QPointer<WorkspaceActions> self(this);
    m_dashboard.access().researchSetup(m_dashboard.model(), m_item, std::move(question), std::move(answer),
        forceRefresh, [self, stop = std::move(stop), reply = std::move(reply)](ResearchOutcome outcome) {
            if (!self || stop.stop_requested())
                return;
            reply(std::move(outcome));
        });
}

void WorkspaceActions::cancelResearch() { m_dashboard.model().cancelSetupResearch(); }

void WorkspaceActions::feedback(const QString& value)
{
    m_dashboard.access().setFeedback(m_dashboard.model(), m_item.id, value.toStdString());
}

void WorkspaceActions::clarify()
{
    m_dashboard.setPendingAnalysis(WorkflowListPresenter::clarifyInput(m_dashboard.model().state(), m_item));
}

} // namespace skeinwell

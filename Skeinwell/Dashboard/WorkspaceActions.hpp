#pragma once

#include <stop_token>
#include <string>

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "Skeinwell/Dashboard/DashboardModelAccess.hpp"
#include "SkeinwellCore/Review/Opportunity.hpp"

namespace skeinwell {

class DashboardState;

// What the workspace of one suggestion can do. It holds the suggestion as
// the workspace last showed it (a newer result that drops the suggestion
// changes nothing) and lives as long as that workspace: a guide that arrives
// after the workspace was replaced is dropped.
class WorkspaceActions final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The workflow list makes one for each workspace")

public:
    using ResearchOutcome = DashboardModelAccess::ResearchOutcome;

    WorkspaceActions(DashboardState& dashboard, Opportunity item, QObject* parent = nullptr);

    const Opportunity& item() const { return m_item; }
    // The same suggestion as a newer result holds it (its evidence may have
    // changed); another suggestion is ignored.
    void setItem(Opportunity item);

    // Prepares the suggestion's guide on the GUI thread and hands back its
    // outcome unchanged. A stop drops only this caller's outcome: the
    // model's preparation runs on.
    void researchSetup(std::string question, std::string answer, bool forceRefresh, std::stop_token stop,
        std::function<void(ResearchOutcome)> reply);
    Q_INVOKABLE void cancelResearch();
    Q_INVOKABLE void feedback(const QString& value);
    // Opens the review sheet on the observations behind the suggestion.
    Q_INVOKABLE void clarify();

private:
    DashboardState& m_dashboard;
    Opportunity m_item;
};

} // namespace skeinwell

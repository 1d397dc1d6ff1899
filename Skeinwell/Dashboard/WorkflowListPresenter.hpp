#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QAbstractListModel>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "Skeinwell/Dashboard/WorkspaceActions.hpp"
#include "Skeinwell/Workspace/WorkflowWorkspacePresenter.hpp"
#include "SkeinwellCore/Observation/AnalysisInput.hpp"
#include "SkeinwellCore/Review/AnalysisResult.hpp"
#include "SkeinwellCore/Review/Opportunity.hpp"

namespace skeinwell {

class DashboardState;
struct SavedState;

// The workflow list of the dashboard: one row per suggestion of the latest
// result (id, title, selected), and which suggestion the workspace shows.
// Rows are keyed by the suggestion's id: a new result with the same ids
// changes rows in place, so the rows' items (focus, hover) survive. A new
// list of rows is shown one row per event-loop pass: each row's item takes
// milliseconds to make, and a list made whole would hold the pass that hands
// over a loaded history by tens of milliseconds on a busy machine.
class WorkflowListPresenter final : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The shell makes one for each window")
    Q_PROPERTY(bool hasSelection READ hasSelection NOTIFY selectionChanged)
    // The shown suggestion's id, "" while the example is shown; the
    // workspace host builds a new workspace whenever it changes.
    Q_PROPERTY(QString selectedID READ selectedIDText NOTIFY selectionChanged)
    // Suggestions the list does not show yet, and where they are; "" when
    // there are none.
    Q_PROPERTY(QString heldIdeas READ heldIdeasText NOTIFY heldIdeasChanged)

public:
    enum Role { idRole = Qt::UserRole + 1, titleRole, selectedRole };

    struct Row {
        std::string id;
        std::string title;
        bool selected = false;

        bool operator==(const Row&) const = default;
    };

    explicit WorkflowListPresenter(DashboardState& dashboard, QObject* parent = nullptr);

    // The first suggestion whose id is `selectedID`, else the first
    // suggestion; none without suggestions. The chosen id itself is kept, so
    // a later result that brings it back selects it again.
    static const Opportunity* selectedWorkflow(
        const AnalysisResult* result, const std::optional<std::string>& selectedID);
    // The row's title: the recommendation card's when the suggestion's guide
    // yields one, else the suggestion's own.
    static std::string rowTitle(const Opportunity& item);
    static std::vector<Row> rows(const AnalysisResult* result, const std::optional<std::string>& selectedID);
    // What the list says of `count` suggestions that are kept but not
    // listed: the list shows a suggestion once its setup guide passes its
    // checks; until then (a guide being prepared, failed, blocked or asking,
    // or a suggestion that asks the owner) the Activity panel lists it.
    static std::string heldIdeas(std::size_t count);
    // The observations a clarification of `item` reviews again: those of the
    // last review when it is known (even none), else the suggestion's
    // evidence; in the saved order, and only those still kept.
    static AnalysisInput clarifyInput(const SavedState& state, const Opportunity& item);

    // Every row of the list, shown or still to be shown.
    const std::vector<Row>& rows() const { return m_rows; }
    std::optional<Opportunity> selectedWorkflow() const;
    bool hasSelection() const { return m_selectedID.has_value(); }

    // A row's action.
    Q_INVOKABLE void select(const QString& id);
    // The workspace's input for the shown suggestion; none while there is none.
    std::optional<WorkflowWorkspaceInput> workspaceInput() const;
    // The actions of a workspace built now for the shown suggestion, owned
    // by (and gone with) `workspace`; none while the example is shown.
    WorkspaceActions* makeWorkspaceActions(QObject* workspace);
    // The presenter of a workspace built now for the shown suggestion, with
    // its actions, owned by (and gone with) `workspace`; every later change
    // hands it its input again, which it compares with what it holds. None
    // while the example is shown.
    Q_INVOKABLE skeinwell::WorkflowWorkspacePresenter* makeWorkspacePresenter(QObject* workspace);
    // The model's and the dashboard's changes call it: the rows are made
    // again once the published result or the choice is another, and the
    // workspace is handed its input.
    void refresh();

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void selectionChanged();
    void workspaceChanged();
    void heldIdeasChanged();

private:
    QString selectedIDText() const;
    QString heldIdeasText() const;
    // The model's observations as the workspace's input reads them.
    WorkspaceObservations workspaceObservations() const;
    void showRows(const AnalysisResult* result, const std::optional<std::string>& chosenID);
    void showNextRow();
    void scheduleNextRow();

    DashboardState& m_dashboard;
    std::vector<Row> m_rows;
    // The model's rows: the first `m_shownRows` of `m_rows`.
    std::size_t m_shownRows = 0;
    bool m_nextRowScheduled = false;
    std::optional<std::string> m_selectedID;
    // What the rows were made from; none of either gives no rows. Holding
    // the result keeps another from taking its address.
    std::shared_ptr<const AnalysisResult> m_rowsResult;
    std::optional<std::string> m_rowsChosenID;
    std::size_t m_heldIdeas = 0;
};

} // namespace skeinwell

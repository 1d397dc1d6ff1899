#include "Skeinwell/Dashboard/WorkflowListPresenter.hpp"

#include <algorithm>
#include <set>
#include <utility>

#include <QPointer>

#include "Skeinwell/Dashboard/DashboardState.hpp"
#include "Skeinwell/Dashboard/WorkspaceActions.hpp"
#include "Skeinwell/Panels/ActivityPanelPresenter.hpp"
#include "Skeinwell/Workspace/WorkflowWorkspacePresenter.hpp"
#include "SkeinwellCore/Review/OpportunityRecommendation.hpp"
#include "SkeinwellRuntime/Model/AppModel.hpp"

namespace skeinwell {

namespace {

QString workflowListText(const std::string& text) { return QString::fromStdString(text); }

} // namespace

WorkflowListPresenter::WorkflowListPresenter(DashboardState& dashboard, QObject* parent)
    : QAbstractListModel(parent), m_dashboard(dashboard)
{
    AppModel& model = dashboard.model();
    connect(&model, &AppModel::stateChanged, this, &WorkflowListPresenter::refresh);
    connect(&model, &AppModel::isDemoChanged, this, &WorkflowListPresenter::refresh);
    connect(&model, &AppModel::modelNameChanged, this, &WorkflowListPresenter::refresh);
    connect(&model, &AppModel::storeChanged, this, &WorkflowListPresenter::refresh);
    connect(&dashboard, &DashboardState::selectedWorkflowIDChanged, this, &WorkflowListPresenter::refresh);
    refresh();
}

const Opportunity* WorkflowListPresenter::selectedWorkflow(
    const AnalysisResult* result, const std::optional<std::string>& selectedID)
{
    if (!result || result->opportunities.empty())
        return nullptr;
    const auto& items = result->opportunities;
    if (selectedID) {
        const auto found = std::ranges::find(items, *selectedID, &Opportunity::id);
        if (found != items.end())
            return &*found;
    }
    return &items.front();
}

std::string WorkflowListPresenter::rowTitle(const Opportunity& item)
{
    // The recommendation's notes, model and business-memory arguments do not
    // change the card, so the suggestion alone decides it.
    if (auto card = setupRecommendation(item))
        return std::move(card->title);
    return WorkflowWorkspacePresenter::withoutPossible(item.title);
}

std::vector<WorkflowListPresenter::Row> WorkflowListPresenter::rows(
    const AnalysisResult* result, const std::optional<std::string>& selectedID)
{
    std::vector<Row> rows;
    if (!result)
        return rows;
    const Opportunity* selected = selectedWorkflow(result, selectedID);
    for (const Opportunity& item : result->opportunities)
        rows.push_back(Row{item.id, rowTitle(item), selected && selected->id == item.id});
    return rows;
}

AnalysisInput WorkflowListPresenter::clarifyInput(const SavedState& state, const Opportunity& item)
{
    const std::vector<std::string>& named = state.analyzedIDs ? *state.analyzedIDs : item.evidenceIDs;
    const std::set<std::string, std::less<>> ids(named.begin(), named.end());
    std::vector<Activity> entries;
    for (const SharedActivity& entry : state.activities)
        if (ids.contains(entry.id()))
            entries.push_back(*entry);
    return AnalysisInput(std::move(entries));
}

std::optional<Opportunity> WorkflowListPresenter::selectedWorkflow() const
{
    const std::shared_ptr<const AnalysisResult> result = m_dashboard.model().result();
    const Opportunity* item = selectedWorkflow(result.get(), m_dashboard.selectedWorkflowID());
    return item ? std::optional<Opportunity>(*item) : std::nullopt;
}

void WorkflowListPresenter::select(const QString& id) { m_dashboard.setSelectedWorkflowID(id.toStdString()); }

WorkspaceActions* WorkflowListPresenter::makeWorkspaceActions(QObject* workspace)
{
    const std::optional<Opportunity> item = selectedWorkflow();
    if (!item || !workspace)
        return nullptr;
    return new WorkspaceActions(m_dashboard, *item, workspace);
}

void WorkflowListPresenter::refresh()
{
    std::shared_ptr<const AnalysisResult> result = m_dashboard.model().result();
    const std::optional<std::string>& chosenID = m_dashboard.selectedWorkflowID();
    // Most changes (a capture, a setting) leave both as they were, and the
    // titles cost a recommendation card each.
    if (result != m_rowsResult || chosenID != m_rowsChosenID) {
        showRows(result.get(), chosenID);
        m_rowsResult = std::move(result);
        m_rowsChosenID = chosenID;
    }
    const std::size_t held = ActivityPanelPresenter::deferredWorkflowCount(m_dashboard.model().state());
    if (held != m_heldIdeas) {
        m_heldIdeas = held;
        Q_EMIT heldIdeasChanged();
    }
    Q_EMIT workspaceChanged();
}

std::string WorkflowListPresenter::heldIdeas(std::size_t count)
{
    if (count == 0)
        return {};
    const std::string number = std::to_string(count);
    return count == 1 ? "1 suggestion is still being checked. It shows here once its setup guide passes its checks; "
                        "until then, find it in Activity under \u201CIdeas still being checked\u201D."
                      : number
            + " suggestions are still being checked. Each shows here once its setup guide passes its checks; "
              "until then, find them in Activity under \u201CIdeas still being checked\u201D.";
}

QString WorkflowListPresenter::heldIdeasText() const { return workflowListText(heldIdeas(m_heldIdeas)); }

void WorkflowListPresenter::showRows(const AnalysisResult* result, const std::optional<std::string>& chosenID)
{
    std::vector<Row> next = rows(result, chosenID);
    const bool sameIDs = std::ranges::equal(next, m_rows, {}, &Row::id, &Row::id);
    if (sameIDs) {
        for (std::size_t index = 0; index < next.size(); ++index) {
            if (next[index] == m_rows[index])
                continue;
            m_rows[index] = std::move(next[index]);
            if (index >= m_shownRows)
                continue;
            const QModelIndex changed = this->index(static_cast<int>(index));
            Q_EMIT dataChanged(changed, changed);
        }
    } else {
        beginResetModel();
        m_rows = std::move(next);
        m_shownRows = std::min<std::size_t>(m_rows.size(), 1);
        endResetModel();
        scheduleNextRow();
    }

    const Opportunity* selected = selectedWorkflow(result, chosenID);
    std::optional<std::string> selectedID = selected ? std::optional<std::string>(selected->id) : std::nullopt;
    if (selectedID != m_selectedID) {
        m_selectedID = std::move(selectedID);
        Q_EMIT selectionChanged();
    }
}

void WorkflowListPresenter::scheduleNextRow()
{
    if (m_nextRowScheduled || m_shownRows >= m_rows.size())
        return;
    m_nextRowScheduled = true;
    // What is posted while the loop delivers other posts waits for its next
    // pass, so input and drawing come in between.
    m_dashboard.model().mainExecutor().post([list = QPointer<WorkflowListPresenter>(this)] {
        if (list)
            list->showNextRow();
    });
}

void WorkflowListPresenter::showNextRow()
{
    m_nextRowScheduled = false;
    if (m_shownRows >= m_rows.size())
        return;
    const int row = static_cast<int>(m_shownRows);
    beginInsertRows({}, row, row);
    ++m_shownRows;
    endInsertRows();
    scheduleNextRow();
}

int WorkflowListPresenter::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_shownRows);
}

QVariant WorkflowListPresenter::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const Row& row = m_rows[static_cast<std::size_t>(index.row())];
    switch (role) {
    case idRole: return workflowListText(row.id);
    case Qt::DisplayRole:
    case titleRole: return workflowListText(row.title);
    case selectedRole: return row.selected;
    default: return {};
    }
}

QHash<int, QByteArray> WorkflowListPresenter::roleNames() const
{
    return {{idRole, "workflowID"}, {titleRole, "title"}, {selectedRole, "selected"}};
}

QString WorkflowListPresenter::selectedIDText() const { return workflowListText(m_selectedID.value_or("")); }

WorkspaceObservations WorkflowListPresenter::workspaceObservations() const
{
    const AppModel& model = m_dashboard.model();
    // The example's observations are made afresh on each read, so no
    // revision names them.
    if (model.isDemo())
        return WorkspaceObservations(std::make_shared<const SavedState::Observations>(model.activities()));
    return WorkspaceObservations(model.presentationRevision(), [model = QPointer<const AppModel>(&model)] {
        return model ? model->activities() : SavedState::Observations();
    });
}

std::optional<WorkflowWorkspaceInput> WorkflowListPresenter::workspaceInput() const
{
    const AppModel& model = m_dashboard.model();
    const SavedState& state = model.state();
    const std::shared_ptr<const AnalysisResult> result = model.result();
    const Opportunity* item = selectedWorkflow(result.get(), m_dashboard.selectedWorkflowID());
    if (!item)
        return std::nullopt;
    WorkflowWorkspaceInput input;
    input.item = *item;
    input.entries = workspaceObservations();
    input.isDemo = model.isDemo();
    input.timingRevision = model.presentationRevision();
    if (result->diagnostics)
        input.diagnostics = *result->diagnostics;
    if (state.businessMemory) {
        input.memory = state.businessMemory->notes;
        input.businessMemory = state.businessMemory;
    }
    input.modelName = model.modelName();
    input.accountScope = model.setupAccountScope();
    if (const Opportunity* candidate = state.taskMemory ? state.taskMemory->candidate(item->id) : nullptr)
        input.setupCandidate = *candidate;
    return input;
}

WorkflowWorkspacePresenter* WorkflowListPresenter::makeWorkspacePresenter(QObject* workspace)
{
    std::optional<WorkflowWorkspaceInput> input = workspaceInput();
    if (!input || !workspace)
        return nullptr;
    AppModel& model = m_dashboard.model();
    auto* presenter = new WorkflowWorkspacePresenter(
        {model.mainExecutor(), model.workers()}, std::move(*input), makeWorkspaceActions(workspace), workspace);
    // A presenter ignores the input of another suggestion, so the workspace
    // that is about to be replaced keeps what it shows.
    connect(this, &WorkflowListPresenter::workspaceChanged, presenter, [this, presenter] {
        if (std::optional<WorkflowWorkspaceInput> next = workspaceInput())
            presenter->setInput(std::move(*next));
    });
    return presenter;
}

} // namespace skeinwell

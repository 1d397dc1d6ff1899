#include "Skeinwell/Dashboard/DashboardState.hpp"

#include <algorithm>
#include <utility>

#include "Skeinwell/Dashboard/UtilityPanelGeometry.hpp"
#include "Skeinwell/Dashboard/WorkflowListPresenter.hpp"
#include "SkeinwellRuntime/Model/AppModel.hpp"
#include "SkeinwellStorage/SavedState.hpp"

namespace skeinwell {

namespace {

template <typename Value>
void assignDashboardValue(DashboardState& state, Value& stored, Value value, void (DashboardState::*changed)())
{
    if (stored == value)
        return;
    stored = std::move(value);
    Q_EMIT(state.*changed)();
}

} // namespace

DashboardState::DashboardState(AppModel& model, DashboardModelAccess access, QObject* parent)
    : QObject(parent), m_model(model), m_access(std::move(access))
{
    connect(&m_model, &AppModel::selectedTabChanged, this, &DashboardState::followSelectedTab);
    connect(&m_model, &AppModel::stateChanged, this, &DashboardState::dropAcceptedDraft);
    m_workflows = new WorkflowListPresenter(*this, this);
}

void DashboardState::setUtility(std::optional<UtilityPanel> panel)
{
    if (panel != m_utility && m_historyDeletionAsked) {
        m_historyDeletionAsked = false;
        Q_EMIT showClearChanged();
    }
    assignDashboardValue(*this, m_utility, panel, &DashboardState::utilityChanged);
}

void DashboardState::setPendingAnalysis(std::optional<AnalysisInput> input)
{
    const bool changed = input.has_value() || m_pendingAnalysis.has_value();
    m_pendingAnalysis = std::move(input);
    if (changed)
        Q_EMIT pendingAnalysisChanged();
}

void DashboardState::setShowClear(bool show)
{
    assignDashboardValue(*this, m_showClear, show, &DashboardState::showClearChanged);
}

void DashboardState::setShowAccount(bool show)
{
    assignDashboardValue(*this, m_showAccount, show, &DashboardState::showAccountChanged);
}

void DashboardState::setSelectedWorkflowID(std::optional<std::string> id)
{
    assignDashboardValue(*this, m_selectedWorkflowID, std::move(id), &DashboardState::selectedWorkflowIDChanged);
}

void DashboardState::setUtilityDrag(QSizeF drag)
{
    assignDashboardValue(*this, m_utilityDrag, drag, &DashboardState::utilityDragChanged);
}

void DashboardState::setUtilityPosition(UtilityPanel panel, QSizeF offset)
{
    m_utilityPositions[panel] = offset;
    ++m_utilityPositionsRevision;
    Q_EMIT utilityPositionsChanged();
}

void DashboardState::appear() { m_appeared = true; }

void DashboardState::followSelectedTab()
{
    if (!m_appeared)
        return;
    const auto panel = utilityPanel(m_model.selectedTab());
    if (panel && m_utility != panel)
        setUtility(panel);
}

void DashboardState::openPanel(UtilityPanel panel)
{
    setShowAccount(false);
    setUtility(panel);
    m_model.setSelectedTab(std::string(rawValue(panel)));
}

void DashboardState::closePanel()
{
    m_panelPlace.clear();
    setUtility(std::nullopt);
    m_model.setSelectedTab("Overview");
}

void DashboardState::cancelReview() { setPendingAnalysis(std::nullopt); }

void DashboardState::sendReview(AnalysisPlan plan, std::vector<AnalysisImage> images, AnalysisReviewPresenter::Draft draft)
{
    m_reviewDraft = std::move(draft);
    m_draftSentIDs.clear();
    for (const Activity& entry : plan.entries())
        m_draftSentIDs.push_back(entry.id);
    std::ranges::sort(m_draftSentIDs);
    m_draftLastAnalyzed = m_model.state().lastAnalyzed;
    setPendingAnalysis(std::nullopt);
    m_access.analyze(m_model, std::move(plan), std::move(images));
}

void DashboardState::dropAcceptedDraft()
{
    const SavedState& state = m_model.state();
    if (!m_reviewDraft || state.lastAnalyzed == m_draftLastAnalyzed)
        return;
    std::vector<std::string> analyzed = state.analyzedIDs.value_or(std::vector<std::string>());
    std::ranges::sort(analyzed);
    if (std::ranges::includes(analyzed, m_draftSentIDs))
        m_reviewDraft.reset();
}

void DashboardState::deleteHistory()
{
    m_historyDeletionAsked = true;
    // Nothing of the deleted history lives on in a later sheet.
    m_reviewDraft.reset();
    setShowClear(false);
    m_access.clearHistory(m_model);
}

void DashboardState::openPanel(const QString& raw)
{
    if (const auto panel = utilityPanel(raw.toStdString()))
        openPanel(*panel);
}

void DashboardState::openSettingsAt(const QString& place)
{
    m_panelPlace = place;
    openPanel(UtilityPanel::settings);
}

QString DashboardState::takePanelPlace() { return std::exchange(m_panelPlace, QString()); }

QSizeF DashboardState::utilityPosition(const QString& raw) const
{
    const auto panel = utilityPanel(raw.toStdString());
    if (!panel)
        return QSizeF(0, 0);
    const auto found = m_utilityPositions.find(*panel);
    return found == m_utilityPositions.end() ? QSizeF(0, 0) : found->second;
}

void DashboardState::setUtilityPosition(const QString& raw, QSizeF offset)
{
    if (const auto panel = utilityPanel(raw.toStdString()))
        setUtilityPosition(*panel, offset);
}

QSizeF DashboardState::utilityCardSize(QSizeF area) const { return UtilityPanelGeometry::inArea(area).card; }

QPointF DashboardState::utilityShownOffset(const QString& raw, QSizeF area) const
{
    return UtilityPanelGeometry::inArea(area).shownOffset(utilityPosition(raw), m_utilityDrag);
}

void DashboardState::endUtilityDrag(const QString& raw, QSizeF area, QSizeF translation)
{
    if (const auto panel = utilityPanel(raw.toStdString()))
        setUtilityPosition(*panel, UtilityPanelGeometry::inArea(area).storedAfterDrag(utilityPosition(raw), translation));
    setUtilityDrag(QSizeF(0, 0));
}

QObject* DashboardState::modelObject() const { return &m_model; }

QString DashboardState::utilityText() const
{
    return m_utility ? QString::fromUtf8(rawValue(*m_utility).data(), static_cast<qsizetype>(rawValue(*m_utility).size()))
                     : QString();
}

QString DashboardState::selectedWorkflowIDText() const
{
    return m_selectedWorkflowID ? QString::fromStdString(*m_selectedWorkflowID) : QString();
}

void DashboardState::setSelectedWorkflowIDText(const QString& id)
{
    setSelectedWorkflowID(id.isEmpty() ? std::nullopt : std::optional<std::string>(id.toStdString()));
}

} // namespace skeinwell

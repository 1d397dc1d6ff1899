#include "Skeinwell/Workspace/WorkflowWorkspacePresenter.hpp"

#include <algorithm>
#include <set>
#include <utility>

#include <QStringList>
#include <QVariantMap>

#include "Skeinwell/Dashboard/WorkspaceActions.hpp"
#include "SkeinwellCore/Concurrency/MainExecutor.hpp"
#include "SkeinwellCore/Foundation/Text.hpp"
#include "SkeinwellCore/Review/MakeTaggingGuide.hpp"
#include "SkeinwellCore/Review/ManualWorkflowPresentation.hpp"
#include "SkeinwellCore/Review/OpportunityRecommendation.hpp"
#include "SkeinwellCore/Review/WorkflowTiming.hpp"

namespace skeinwell {

namespace {

QString workspaceText(const std::string& text) { return QString::fromStdString(text); }

// A guide that is not ready and asks the owner something: the automated
// side waits for the answer.
bool workspaceGuideAsks(const Opportunity& item)
{
    return item.researchedSetup && !item.researchedSetup->ready() && !item.researchedSetup->question.empty();
}

std::set<std::string> workspaceLoweredApps(const std::vector<std::string>& apps)
{
    std::set<std::string> lowered;
    for (const std::string& app : apps)
        lowered.insert(Text::lowercased(app));
    return lowered;
}

// One proposed step per non-empty chain, its action from the workflow map:
// the first map step with the same apps, else the last one sharing an app.
std::vector<WorkflowMapStep> workspaceChainSteps(
    const std::vector<std::vector<std::string>>& chains, const std::vector<WorkflowMapStep>& map)
{
    std::vector<WorkflowMapStep> steps;
    for (const auto& chain : chains) {
        if (chain.empty())
            continue;
        const std::set<std::string> chainApps = workspaceLoweredApps(chain);
        const WorkflowMapStep* sameApps = nullptr;
        const WorkflowMapStep* lastSharing = nullptr;
        for (const WorkflowMapStep& candidate : map) {
            const std::set<std::string> apps = workspaceLoweredApps(candidate.apps);
            const bool shares = std::ranges::any_of(apps, [&](const std::string& app) { return chainApps.contains(app); });
            if (!shares)
                continue;
            lastSharing = &candidate;
            if (!sameApps && apps == chainApps)
                sameApps = &candidate;
        }
        const WorkflowMapStep* source = sameApps ? sameApps : lastSharing;
        steps.push_back(WorkflowMapStep{chain, source ? source->action : std::string()});
    }
    return steps;
}

bool workspaceMapIsComplete(const std::vector<WorkflowMapStep>& map)
{
    return !map.empty() && std::ranges::all_of(map, [](const WorkflowMapStep& step) {
        return !step.apps.empty() && !Text::trimmed(step.action).empty();
    });
}

QVariantList workspaceStepList(const std::vector<WorkflowMapStep>& steps)
{
    QVariantList list;
    for (const WorkflowMapStep& step : steps) {
        QStringList apps;
        for (const std::string& app : step.apps)
            apps.append(workspaceText(app));
        list.append(QVariantMap{{QStringLiteral("apps"), apps}, {QStringLiteral("action"), workspaceText(step.action)}});
    }
    return list;
}

bool workspaceSameDiagnostics(const std::vector<AnalysisDiagnostic>& a, const std::vector<AnalysisDiagnostic>& b)
{
    return std::ranges::equal(a, b, [](const AnalysisDiagnostic& x, const AnalysisDiagnostic& y) {
        return x.stage == y.stage && x.observationIDs == y.observationIDs && x.modelSummary == y.modelSummary
            && x.proposed == y.proposed && x.decisions == y.decisions;
    });
}

QString workspaceTimeText(std::optional<double> seconds)
{
    return seconds ? workspaceText("~" + WorkflowTiming::durationLabel(*seconds)) : QString();
}

} // namespace

WorkflowWorkspacePresenter::WorkflowWorkspacePresenter(
    Environment environment, WorkflowWorkspaceInput input, WorkspaceActions* actions, QObject* parent)
    : QObject(parent), m_environment(environment), m_input(std::move(input)), m_actions(actions)
{
    if (actions) {
        actions->setParent(this);
        const QPointer<WorkspaceActions> owner(actions);
        m_operations.clarify = [owner] {
            if (owner)
                owner->clarify();
        };
        m_operations.researchSetup = [owner](std::string question, std::string answer, bool forceRefresh,
                                         std::stop_token stop, DashboardModelAccess::ResearchReply reply) {
            if (owner)
                owner->researchSetup(std::move(question), std::move(answer), forceRefresh, std::move(stop), std::move(reply));
        };
        m_operations.cancelResearch = [owner] {
            if (owner)
                owner->cancelResearch();
        };
        m_operations.feedback = [owner](const std::string& value) {
            if (owner)
                owner->feedback(workspaceText(value));
        };
    }
    derive();
    measure();
}

WorkflowWorkspacePresenter::~WorkflowWorkspacePresenter()
{
    if (m_measurement)
        m_measurement->requestStop();
}

WorkflowWorkspacePresenter::PanelWidths WorkflowWorkspacePresenter::panelWidths(
    double width, bool manualCollapsed, bool automatedCollapsed)
{
    const double inner = std::max(width - 1, 0.0);
    double manual = inner * 0.5;
    if (manualCollapsed)
        manual = stripWidth;
    else if (automatedCollapsed)
        manual = std::max(inner - stripWidth, 0.0);
    return {manual, std::max(inner - manual, 0.0)};
}

WorkflowWorkspaceViewState WorkflowWorkspacePresenter::togglePanel(WorkflowWorkspaceViewState state, bool automated)
{
    bool& side = automated ? state.automatedCollapsed : state.manualCollapsed;
    bool& other = automated ? state.manualCollapsed : state.automatedCollapsed;
    side = !side;
    if (side)
        other = false;
    return state;
}

WorkflowWorkspaceViewState WorkflowWorkspacePresenter::buildingWorkflow(WorkflowWorkspaceViewState state)
{
    state.selectedSetupModule.reset();
    state.showingWhy = true;
    state.automatedCollapsed = false;
    state.manualCollapsed = true;
    return state;
}

WorkflowWorkspaceViewState WorkflowWorkspacePresenter::backToComparison(WorkflowWorkspaceViewState state)
{
    state.showingWhy = false;
    state.manualCollapsed = false;
    state.automatedCollapsed = false;
    return state;
}

std::vector<WorkflowMapStep> WorkflowWorkspacePresenter::mapSteps(const Opportunity& item)
{
    if (item.asksForClarification() || workspaceGuideAsks(item))
        return {};
    if (auto card = setupRecommendation(item))
        return std::move(card->workflow);
    if (MakeTaggingGuide::supports(item))
        return {
            {{"Tally"}, "Fighter completes onboarding"},
            {{"Make"}, "Find their existing Mailchimp contact"},
            {{"Mailchimp"}, "Add Gender and Level tags"},
        };
    const std::vector<WorkflowMapStep> noMap;
    const std::vector<WorkflowMapStep>& map = item.workflowMap ? *item.workflowMap : noMap;
    if (item.automationChain && !item.automationChain->empty())
        return workspaceChainSteps(*item.automationChain, map);
    if (workspaceMapIsComplete(map))
        return map;
    return {WorkflowMapStep{item.tools, ""}};
}

std::string WorkflowWorkspacePresenter::shortTitle(const Opportunity& item)
{
    if (item.asksForClarification() || workspaceGuideAsks(item))
        return "One detail to confirm";
    if (auto card = setupRecommendation(item))
        return std::move(card->title);
    return withoutPossible(item.title);
}

std::string WorkflowWorkspacePresenter::withoutPossible(const std::string& title)
{
    constexpr std::string_view possible = "Possible ";
    if (!title.starts_with(possible))
        return title;
    // What is left starts the heading, so it starts with a capital.
    const std::string_view rest = std::string_view(title).substr(possible.size());
    const std::string first = Text::graphemePrefix(rest, 1);
    return Text::uppercased(first) + std::string(rest.substr(first.size()));
}

std::string WorkflowWorkspacePresenter::manualTitle(const Opportunity& item)
{
    const std::size_t stop = item.summary.find(". ");
    if (stop == std::string::npos)
        return item.summary;
    return item.summary.substr(0, stop) + ".";
}

bool WorkflowWorkspacePresenter::setupNeedsInput(const Opportunity& item)
{
    if (item.asksForClarification())
        return true;
    if (!item.researchedSetup || item.researchedSetup->ready())
        return false;
    return !item.researchedSetup->question.empty();
}

std::string WorkflowWorkspacePresenter::question(const Opportunity& item)
{
    return item.researchedSetup ? item.researchedSetup->question : item.question;
}

std::optional<double> WorkflowWorkspacePresenter::automatedSeconds(const Opportunity& item, bool isDemo)
{
    if (isDemo || item.asksForClarification() || workspaceGuideAsks(item))
        return std::nullopt;
    const ResearchedSetup* guide
        = item.researchedSetup && item.researchedSetup->ready() ? &*item.researchedSetup : nullptr;
    return WorkflowTiming::automatedSeconds(guide, mapSteps(item));
}

std::optional<double> WorkflowWorkspacePresenter::manualSeconds(const Opportunity& item, const WorkflowTimingKey& key,
    const std::optional<WorkflowTimingKey>& measuredKey, std::optional<double> measuredSeconds)
{
    if (key.demo)
        return std::nullopt;
    if (auto saved = WorkflowTiming::savedManualSeconds(item))
        return saved;
    return measuredKey == key ? measuredSeconds : std::nullopt;
}

bool WorkflowWorkspacePresenter::showsFeedback(const Opportunity& item, bool isDemo)
{
    if (isDemo)
        return false;
    return MakeTaggingGuide::supports(item) || (item.researchedSetup && item.researchedSetup->ready());
}

std::string WorkflowWorkspacePresenter::feedbackLabel(
    const std::string& title, const std::string& value, const Opportunity& item)
{
    return item.feedback == value ? title + " \u2713" : title;
}

WorkflowTimingKey WorkflowWorkspacePresenter::timingKey(const WorkflowWorkspaceInput& input)
{
    return {input.item.id, input.accountScope, input.timingRevision, input.isDemo};
}

void WorkflowWorkspacePresenter::setInput(WorkflowWorkspaceInput input)
{
    if (input.item.id != m_input.item.id)
        return;
    const bool shownChanged = input.item != m_input.item || input.isDemo != m_input.isDemo;
    const bool handedOnChanged = !sameContext(input, m_input);
    const std::optional<double> shownSeconds = manualSeconds();
    m_input = std::move(input);
    if (shownChanged) {
        // "Clarify", feedback and research act on what the workspace shows.
        if (m_actions)
            m_actions->setItem(m_input.item);
        derive();
    }
    measure();
    if (shownChanged)
        Q_EMIT inputChanged();
    else if (handedOnChanged)
        Q_EMIT contextChanged();
    if (shownChanged || manualSeconds() != shownSeconds)
        Q_EMIT timesChanged();
}

bool WorkflowWorkspacePresenter::sameContext(const WorkflowWorkspaceInput& a, const WorkflowWorkspaceInput& b)
{
    return a.entries == b.entries && workspaceSameDiagnostics(a.diagnostics, b.diagnostics)
        && a.memory == b.memory && a.businessMemory == b.businessMemory && a.modelName == b.modelName
        && a.accountScope == b.accountScope && a.setupCandidate == b.setupCandidate;
}

void WorkflowWorkspacePresenter::setShowingWhy(bool showing)
{
    WorkflowWorkspaceViewState state = m_state;
    state.showingWhy = showing;
    setViewState(state);
}

void WorkflowWorkspacePresenter::setSelectedSetupModule(std::optional<int> module)
{
    WorkflowWorkspaceViewState state = m_state;
    state.selectedSetupModule = module;
    setViewState(state);
}

std::optional<double> WorkflowWorkspacePresenter::manualSeconds() const
{
    return manualSeconds(m_input.item, timingKey(m_input), m_measuredKey, m_measuredSeconds);
}

double WorkflowWorkspacePresenter::manualPanelWidth(double width, bool manualCollapsed, bool automatedCollapsed) const
{
    return panelWidths(width, manualCollapsed, automatedCollapsed).manual;
}

double WorkflowWorkspacePresenter::automatedPanelWidth(double width, bool manualCollapsed, bool automatedCollapsed) const
{
    return panelWidths(width, manualCollapsed, automatedCollapsed).automated;
}

void WorkflowWorkspacePresenter::togglePanel(bool automated) { setViewState(togglePanel(m_state, automated)); }

void WorkflowWorkspacePresenter::buildWorkflow() { setViewState(buildingWorkflow(m_state)); }

void WorkflowWorkspacePresenter::backToComparison() { setViewState(backToComparison(m_state)); }

void WorkflowWorkspacePresenter::clarifySession()
{
    setShowingWhy(false);
    if (m_operations.clarify)
        m_operations.clarify();
}

void WorkflowWorkspacePresenter::feedback(const QString& value)
{
    if (m_operations.feedback)
        m_operations.feedback(value.toStdString());
}

QString WorkflowWorkspacePresenter::feedbackLabel(const QString& title, const QString& value) const
{
    return workspaceText(feedbackLabel(title.toStdString(), value.toStdString(), m_input.item));
}

void WorkflowWorkspacePresenter::setViewState(WorkflowWorkspaceViewState state)
{
    if (state == m_state)
        return;
    m_state = state;
    Q_EMIT viewStateChanged();
}

void WorkflowWorkspacePresenter::derive()
{
    const Opportunity& item = m_input.item;
    // Each asks for the recommendation card again, as every rebuild does.
    m_proposedSteps = mapSteps(item);
    m_shortTitle = shortTitle(item);
    m_setupNeedsInput = setupNeedsInput(item);
    m_automatedSeconds = automatedSeconds(item, m_input.isDemo);
    m_showsFeedback = showsFeedback(item, m_input.isDemo);
    m_manualSteps = ManualWorkflowPresentation::map(item);
    m_manualShowsConnectors = ManualWorkflowPresentation::hasDirection(item);
}

void WorkflowWorkspacePresenter::measure()
{
    const WorkflowTimingKey key = timingKey(m_input);
    // A saved estimate is what the workspace shows, whatever a measurement
    // would give.
    const bool needed = !key.demo && !WorkflowTiming::savedManualSeconds(m_input.item);
    if (needed && m_runningKey == key)
        return;
    if (m_measurement)
        m_measurement->requestStop();
    m_measurement.reset();
    m_runningKey.reset();
    if (!needed)
        return;
    m_runningKey = key;
    MainExecutor& main = m_environment.main;
    m_measurement = m_environment.workers.submit(
        [&main, key, item = m_input.item, entries = m_input.entries.list(), alive = m_liveness.token(), self = this](
            std::stop_token stop) {
            if (stop.stop_requested())
                return;
            std::vector<const Activity*> records;
            records.reserve(entries->size());
            for (const SharedActivity& entry : *entries)
                records.push_back(&*entry);
            std::optional<double> seconds = WorkflowTiming::manualSeconds(item, ActivityView(records));
            if (stop.stop_requested())
                return;
            main.post([alive, self, key, seconds] {
                if (alive.isAlive())
                    self->landMeasurement(key, seconds);
            });
        });
}

void WorkflowWorkspacePresenter::landMeasurement(const WorkflowTimingKey& key, std::optional<double> seconds)
{
    if (key != timingKey(m_input))
        return;
    m_measuredSeconds = seconds;
    WorkflowTimingKey measured = key;
    measured.demo = false;
    m_measuredKey = std::move(measured);
    Q_EMIT timesChanged();
}

QString WorkflowWorkspacePresenter::workflowIDText() const { return workspaceText(m_input.item.id); }
QString WorkflowWorkspacePresenter::manualTitleText() const { return workspaceText(manualTitle(m_input.item)); }
QString WorkflowWorkspacePresenter::shortTitleText() const { return workspaceText(m_shortTitle); }
QString WorkflowWorkspacePresenter::questionText() const { return workspaceText(question(m_input.item)); }

QString WorkflowWorkspacePresenter::buildLabelText() const
{
    return m_setupNeedsInput ? QStringLiteral("Continue setup") : QStringLiteral("Build this workflow");
}

QVariantList WorkflowWorkspacePresenter::manualStepsList() const { return workspaceStepList(m_manualSteps); }
QVariantList WorkflowWorkspacePresenter::automatedStepsList() const { return workspaceStepList(m_proposedSteps); }
QString WorkflowWorkspacePresenter::manualTimeText() const { return workspaceTimeText(manualSeconds()); }
QString WorkflowWorkspacePresenter::automatedTimeText() const { return workspaceTimeText(m_automatedSeconds); }
QString WorkflowWorkspacePresenter::feedbackValueText() const { return workspaceText(m_input.item.feedback); }

void WorkflowWorkspacePresenter::setSelectedSetupModuleValue(int module)
{
    setSelectedSetupModule(module < 0 ? std::nullopt : std::optional<int>(module));
}

} // namespace skeinwell

#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include "Skeinwell/Dashboard/DashboardModelAccess.hpp"
#include "Skeinwell/Dashboard/WorkspaceActions.hpp"
#include "Skeinwell/Workspace/WorkspaceObservations.hpp"
#include "SkeinwellCore/BusinessKnowledge/BusinessMemory.hpp"
#include "SkeinwellCore/Concurrency/Liveness.hpp"
#include "SkeinwellCore/Concurrency/WorkerPool.hpp"
#include "SkeinwellCore/Review/AnalysisResult.hpp"
#include "SkeinwellStorage/SavedState.hpp"

namespace skeinwell {

class MainExecutor;

// What the dashboard hands the workspace of one suggestion each time it
// builds it. The observations are one shared, immutable list, read only
// when something needs them: the manual-time measurement reads them on a
// worker without copying them.
struct WorkflowWorkspaceInput {
    Opportunity item;
    WorkspaceObservations entries;
    bool isDemo = false;
    std::uint64_t timingRevision = 0;
    std::vector<AnalysisDiagnostic> diagnostics;
    std::string memory;
    std::optional<BusinessMemory> businessMemory;
    std::string modelName;
    std::string accountScope;
    std::optional<Opportunity> setupCandidate;
};

// The workspace's way back to the model; each may be absent.
struct WorkflowWorkspaceOperations {
    std::function<void()> clarify;
    // Prepares the suggestion's guide; `reply` runs once on the GUI thread
    // unless `stop` was requested first.
    std::function<void(std::string question, std::string answer, bool forceRefresh, std::stop_token stop,
        DashboardModelAccess::ResearchReply reply)>
        researchSetup;
    std::function<void()> cancelResearch;
    std::function<void(const std::string& value)> feedback;
};

// The view state of one workspace; a new suggestion starts from these values.
struct WorkflowWorkspaceViewState {
    bool showingWhy = false;
    bool manualCollapsed = false;
    bool automatedCollapsed = false;
    std::optional<int> selectedSetupModule;

    bool operator==(const WorkflowWorkspaceViewState&) const = default;
};

// The manual time measured for one suggestion, under one account, at one
// revision of the saved state, outside the demo.
struct WorkflowTimingKey {
    std::string workflow;
    std::string account;
    std::uint64_t revision = 0;
    bool demo = false;

    bool operator==(const WorkflowTimingKey&) const = default;
};

// The workspace of one suggestion: the manual way beside the proposed
// automation. Holds the inputs, the view state and everything the views
// derive from them; the manual time is measured once per key on a worker.
// GUI thread only.
class WorkflowWorkspacePresenter final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The workflow list makes one for each workspace")

    Q_PROPERTY(bool showingWhy READ showingWhy WRITE setShowingWhy NOTIFY viewStateChanged)
    Q_PROPERTY(bool manualCollapsed READ manualCollapsed NOTIFY viewStateChanged)
    Q_PROPERTY(bool automatedCollapsed READ automatedCollapsed NOTIFY viewStateChanged)
    // The module chosen in the built-in tagging guide; -1 while none is.
    Q_PROPERTY(int selectedSetupModule READ selectedSetupModuleValue WRITE setSelectedSetupModuleValue NOTIFY
            viewStateChanged)

    Q_PROPERTY(QString workflowID READ workflowIDText CONSTANT)
    Q_PROPERTY(bool isDemo READ isDemo NOTIFY inputChanged)
    Q_PROPERTY(QString manualTitle READ manualTitleText NOTIFY inputChanged)
    Q_PROPERTY(QString automatedTitle READ shortTitleText NOTIFY inputChanged)
    Q_PROPERTY(bool setupNeedsInput READ setupNeedsInput NOTIFY inputChanged)
    Q_PROPERTY(QString question READ questionText NOTIFY inputChanged)
    Q_PROPERTY(QString buildLabel READ buildLabelText NOTIFY inputChanged)
    // Steps as {apps: [text], action: text}.
    Q_PROPERTY(QVariantList manualSteps READ manualStepsList NOTIFY inputChanged)
    Q_PROPERTY(bool manualShowsConnectors READ manualShowsConnectors NOTIFY inputChanged)
    Q_PROPERTY(QVariantList automatedSteps READ automatedStepsList NOTIFY inputChanged)
    // "~4 min", or "" while there is no value.
    Q_PROPERTY(QString manualTime READ manualTimeText NOTIFY timesChanged)
    Q_PROPERTY(QString automatedTime READ automatedTimeText NOTIFY inputChanged)
    Q_PROPERTY(bool showsFeedback READ showsFeedback NOTIFY inputChanged)
    // The feedback value the suggestion carries ("useful", "dismissed", …).
    Q_PROPERTY(QString feedbackValue READ feedbackValueText NOTIFY inputChanged)
    Q_PROPERTY(skeinwell::WorkspaceActions* actions READ actions CONSTANT)

public:
    static constexpr double stripWidth = 56;
    static constexpr double contentMinimumWidth = 300;

    struct Environment {
        MainExecutor& main;
        WorkerPool& workers;
    };

    struct PanelWidths {
        double manual = 0;
        double automated = 0;

        bool operator==(const PanelWidths&) const = default;
    };

    // `actions`, when given, becomes the presenter's child and answers its
    // operations.
    WorkflowWorkspacePresenter(Environment environment, WorkflowWorkspaceInput input,
        WorkspaceActions* actions = nullptr, QObject* parent = nullptr);
    ~WorkflowWorkspacePresenter() override;

    // The rules, pure.
    // The two panels in a width W: the divider takes one, a folded panel is
    // a strip and the other takes the rest; never negative.
    static PanelWidths panelWidths(double width, bool manualCollapsed, bool automatedCollapsed);
    // A fold button: flips its side; folding one side unfolds the other.
    static WorkflowWorkspaceViewState togglePanel(WorkflowWorkspaceViewState state, bool automated);
    // "Build this workflow" / "Continue setup": the expanded automation
    // with the manual panel folded and no module chosen.
    static WorkflowWorkspaceViewState buildingWorkflow(WorkflowWorkspaceViewState state);
    static WorkflowWorkspaceViewState backToComparison(WorkflowWorkspaceViewState state);
    static std::vector<WorkflowMapStep> mapSteps(const Opportunity& item);
    static std::string shortTitle(const Opportunity& item);
    // A review's "Possible tag new forms" as the owner reads it: "Tag new
    // forms". The workflow list names a suggestion the same way.
    static std::string withoutPossible(const std::string& title);
    static std::string manualTitle(const Opportunity& item);
    static bool setupNeedsInput(const Opportunity& item);
    // The line under the automated title while the setup needs input.
    static std::string question(const Opportunity& item);
    static std::optional<double> automatedSeconds(const Opportunity& item, bool isDemo);
    static std::optional<double> manualSeconds(const Opportunity& item, const WorkflowTimingKey& key,
        const std::optional<WorkflowTimingKey>& measuredKey, std::optional<double> measuredSeconds);
    static bool showsFeedback(const Opportunity& item, bool isDemo);
    // A feedback button's label: the title, marked when it is the value given.
    static std::string feedbackLabel(const std::string& title, const std::string& value, const Opportunity& item);
    static WorkflowTimingKey timingKey(const WorkflowWorkspaceInput& input);

    // A rebuild for the same suggestion: new inputs, the same view state.
    // Inputs for another suggestion are ignored (that suggestion gets a
    // workspace of its own). What did not change is neither derived nor
    // announced again: most inputs follow a capture that changes only the
    // observations.
    void setInput(WorkflowWorkspaceInput input);
    void setOperations(WorkflowWorkspaceOperations operations) { m_operations = std::move(operations); }
    const WorkflowWorkspaceInput& input() const { return m_input; }
    const WorkflowWorkspaceOperations& operations() const { return m_operations; }
    WorkspaceActions* actions() const { return m_actions; }

    const WorkflowWorkspaceViewState& viewState() const { return m_state; }
    bool showingWhy() const { return m_state.showingWhy; }
    void setShowingWhy(bool showing);
    bool manualCollapsed() const { return m_state.manualCollapsed; }
    bool automatedCollapsed() const { return m_state.automatedCollapsed; }
    std::optional<int> selectedSetupModule() const { return m_state.selectedSetupModule; }
    void setSelectedSetupModule(std::optional<int> module);

    bool isDemo() const { return m_input.isDemo; }
    const std::vector<WorkflowMapStep>& proposedSteps() const { return m_proposedSteps; }
    const std::string& shortTitle() const { return m_shortTitle; }
    bool setupNeedsInput() const { return m_setupNeedsInput; }
    std::optional<double> manualSeconds() const;
    std::optional<double> automatedSeconds() const { return m_automatedSeconds; }
    bool showsFeedback() const { return m_showsFeedback; }
    const std::optional<WorkflowTimingKey>& measuredTimingKey() const { return m_measuredKey; }
    std::optional<double> measuredManualSeconds() const { return m_measuredSeconds; }

    // QML's side.
    Q_INVOKABLE double manualPanelWidth(double width, bool manualCollapsed, bool automatedCollapsed) const;
    Q_INVOKABLE double automatedPanelWidth(double width, bool manualCollapsed, bool automatedCollapsed) const;
    Q_INVOKABLE void togglePanel(bool automated);
    Q_INVOKABLE void buildWorkflow();
    Q_INVOKABLE void backToComparison();
    // "Clarify this session": back to the automated column, then the
    // dashboard's review of the suggestion's observations.
    Q_INVOKABLE void clarifySession();
    Q_INVOKABLE void feedback(const QString& value);
    Q_INVOKABLE QString feedbackLabel(const QString& title, const QString& value) const;

Q_SIGNALS:
    void viewStateChanged();
    // The suggestion or the demo changed: what the workspace shows.
    void inputChanged();
    // Only what the workspace hands on changed (the observations, the
    // diagnostics, the business memory, the model, the account or the task's
    // candidate); none of its own properties did.
    void contextChanged();
    void timesChanged();

private:
    // Everything but the suggestion, the demo and the timing's revision is
    // alike.
    static bool sameContext(const WorkflowWorkspaceInput& a, const WorkflowWorkspaceInput& b);
    void setViewState(WorkflowWorkspaceViewState state);
    void derive();
    void measure();
    void landMeasurement(const WorkflowTimingKey& key, std::optional<double> seconds);

    QString workflowIDText() const;
    QString manualTitleText() const;
    QString shortTitleText() const;
    QString questionText() const;
    QString buildLabelText() const;
    QVariantList manualStepsList() const;
    bool manualShowsConnectors() const { return m_manualShowsConnectors; }
    QVariantList automatedStepsList() const;
    QString manualTimeText() const;
    QString automatedTimeText() const;
    QString feedbackValueText() const;
    int selectedSetupModuleValue() const { return m_state.selectedSetupModule.value_or(-1); }
    void setSelectedSetupModuleValue(int module);

    Environment m_environment;
    WorkflowWorkspaceInput m_input;
    WorkflowWorkspaceOperations m_operations;
    QPointer<WorkspaceActions> m_actions;
    WorkflowWorkspaceViewState m_state;

    // Derived on every rebuild.
    std::vector<WorkflowMapStep> m_proposedSteps;
    std::vector<WorkflowMapStep> m_manualSteps;
    bool m_manualShowsConnectors = false;
    std::string m_shortTitle;
    bool m_setupNeedsInput = false;
    std::optional<double> m_automatedSeconds;
    bool m_showsFeedback = false;

    // The measurement: the key of the run in flight (or last started; none
    // while a saved estimate or the demo needs none), its task, and the last
    // value that landed with its key.
    std::optional<WorkflowTimingKey> m_runningKey;
    std::optional<TaskHandle<void>> m_measurement;
    std::optional<WorkflowTimingKey> m_measuredKey;
    std::optional<double> m_measuredSeconds;
    Liveness m_liveness;
};

} // namespace skeinwell

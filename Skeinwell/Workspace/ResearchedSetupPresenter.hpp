#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include "Skeinwell/Dashboard/DashboardModelAccess.hpp"
#include "Skeinwell/Workspace/GuideLink.hpp"
#include "Skeinwell/Workspace/GuideReadingContext.hpp"
#include "SkeinwellCore/BusinessKnowledge/BusinessMemory.hpp"
#include "SkeinwellCore/Guides/SetupSection.hpp"
#include "SkeinwellCore/Review/MakeTaggingGuide.hpp"
#include "SkeinwellCore/Review/Opportunity.hpp"

namespace skeinwell {

class WorkspaceActions;

// The researched guide of one workflow: which guide is shown, its module
// map and pages, and the one research task this view may run. The view
// owns nothing but the guide its own research returned; the rest comes from
// the workflow it is given. Research itself runs in the model: stopping this
// view's task only drops its result.
class ResearchedSetupPresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The workspace's actions; research is offered only with them and
    // outside the demonstration.
    Q_PROPERTY(skeinwell::WorkspaceActions* actions READ actions WRITE setActions NOTIFY changed)
    Q_MOC_INCLUDE("Skeinwell/Dashboard/WorkspaceActions.hpp")
    Q_PROPERTY(bool isDemo READ isDemo WRITE setDemo NOTIFY changed)
    // "ready", "question", "blocked" or "none".
    Q_PROPERTY(QString area READ areaText NOTIFY changed)
    Q_PROPERTY(QString itemTitle READ itemTitleText NOTIFY changed)
    Q_PROPERTY(QString title READ titleText NOTIFY changed)
    Q_PROPERTY(QString introduction READ introductionText NOTIFY changed)
    Q_PROPERTY(QString question READ questionText NOTIFY changed)
    Q_PROPERTY(QString blocker READ blockerText NOTIFY changed)
    Q_PROPERTY(bool savedGuideReady READ savedGuideReady NOTIFY changed)
    Q_PROPERTY(QString answer READ answerText WRITE setAnswerText NOTIFY changed)
    Q_PROPERTY(bool canRemember READ canRememberNow NOTIFY changed)
    Q_PROPERTY(bool running READ running NOTIFY changed)
    Q_PROPERTY(bool canResearch READ canResearch NOTIFY changed)
    Q_PROPERTY(bool showsTryAgain READ showsTryAgain NOTIFY changed)
    Q_PROPERTY(bool hasError READ hasError NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorTextValue NOTIFY changed)
    Q_PROPERTY(QString errorDetails READ errorDetailsValue NOTIFY changed)
    // The open page, -1 while none is.
    Q_PROPERTY(int selected READ selectedValue NOTIFY changed)
    // "section", "test", "run" or "none".
    Q_PROPERTY(QString pageKind READ pageKindText NOTIFY changed)
    Q_PROPERTY(QVariantList pageRows READ pageRowsList NOTIFY changed)
    Q_PROPERTY(QVariantList pageLines READ pageLinesList NOTIFY changed)
    Q_PROPERTY(QString finishTitle READ finishTitleText NOTIFY changed)
    // {"uses", "provides", "links"}, undefined without details.
    Q_PROPERTY(QVariant moduleDetails READ moduleDetailsValue NOTIFY changed)
    // Each {"id", "app", "action", "target", "ringed", "filter", "filterOpen"}.
    Q_PROPERTY(QVariantList mapNodes READ mapNodesList NOTIFY changed)
    Q_PROPERTY(QStringList aboutLines READ aboutLinesList NOTIFY changed)

public:
    using Outcome = DashboardModelAccess::ResearchOutcome;
    using Reply = std::function<void(Outcome)>;
    // Runs the workflow's research with a question, an answer and a forced
    // refresh; `reply` is called at most once, on the GUI thread.
    using Research = std::function<void(
        std::string question, std::string answer, bool forceRefresh, std::stop_token stop, Reply reply)>;
    // Whether a stored guide is current for a workflow with the view's inputs.
    using CurrentTest = std::function<bool(const ResearchedSetup& guide, const Opportunity& workflow)>;

    struct Inputs : GuideReadingContext {
        Opportunity item;
    };

    enum class Area { ready, question, blocked, none };
    enum class PageKind { section, test, run, none };

    struct Page {
        PageKind kind = PageKind::none;
        std::vector<ScenarioSetting> rows;
        std::vector<std::vector<std::string>> instructionLines;
        std::string finishTitle;
        // The page the finish button opens; none closes the pages.
        std::optional<std::int64_t> finishTarget;
    };

    struct ModuleDetails {
        std::string uses; // "Uses: …", empty when no step has inputs
        std::string provides; // "Provides: …", likewise
        std::vector<GuideLink> links; // distinct, in ascending address order

        bool operator==(const ModuleDetails&) const = default;
    };

    struct MapNode {
        std::string id;
        std::string app;
        std::string action;
        // The section the node opens, -1 when it closes the pages; also its
        // scroll identity.
        std::int64_t target = -1;
        bool ringed = false;
        // The filter section leading into this node, shown on its connector.
        std::optional<std::int64_t> filter;
        bool filterOpen = false;

        bool operator==(const MapNode&) const = default;
    };

    static constexpr std::string_view progressText = "Checking the setup\u2026";
    static constexpr std::size_t answerLimit = 1200;

    explicit ResearchedSetupPresenter(QObject* parent = nullptr);
    // A result that arrives later is dropped; the model's research runs on.
    ~ResearchedSetupPresenter() override;

    // Which guide shows: a pending question (current for the candidate, or
    // the workflow without one) unless the saved guide is preferred, else
    // the first of the saved and the returned guide that is ready or
    // current, else none.
    static std::optional<ResearchedSetup> chooseGuide(const std::optional<ResearchedSetup>& loaded,
        const Opportunity& item, const std::optional<Opportunity>& candidate, bool preferSavedGuide,
        const CurrentTest& isCurrentFor);
    static Area area(const std::optional<ResearchedSetup>& guide);
    static std::string title(const ResearchedSetup& guide);
    static std::string introduction(const ResearchedSetup& guide);
    static Page page(const ResearchedSetup& guide, const std::vector<ResearchedSetup::SetupSection>& sections,
        std::optional<std::int64_t> selected);
    static ModuleDetails moduleDetails(const ResearchedSetup::SetupSection& section);
    static std::vector<MapNode> mapNodes(const std::vector<ResearchedSetup::SetupNode>& nodes,
        const std::vector<ResearchedSetup::SetupSection>& sections, std::optional<std::int64_t> selected);
    // The map item to centre when `selected` opens: a retry scrolls to its
    // owner's first module section; none when no map item has that identity.
    static std::optional<std::int64_t> scrollTarget(const std::vector<ResearchedSetup::SetupNode>& nodes,
        const std::vector<ResearchedSetup::SetupSection>& sections, std::optional<std::int64_t> selected);
    // "Remember and continue": an answer that is more than white space and
    // at most 1,200 characters, while no research runs.
    static bool canRemember(std::string_view answer, bool running);
    // A message of the form "<text> Check: <code>." splits into the text and
    // the part behind the first " Check: ".
    static std::pair<std::string, std::optional<std::string>> splitError(std::string_view message);

    void setInputs(Inputs inputs);
    const Inputs& inputs() const { return m_inputs; }
    // None: no research (the demonstration workspace).
    void setResearch(Research research);
    void setCancelResearch(std::function<void()> cancel);
    // For tests: stands in for guide freshness.
    void setCurrentTest(CurrentTest test);

    WorkspaceActions* actions() const;
    void setActions(WorkspaceActions* actions);
    bool isDemo() const { return m_isDemo; }
    void setDemo(bool demo);

    const std::optional<ResearchedSetup>& guide() const { return m_guide; }
    Area area() const { return area(m_guide); }
    const std::vector<ResearchedSetup::SetupSection>& sections() const { return m_sections; }
    const std::vector<ResearchedSetup::SetupNode>& nodes() const { return m_nodes; }
    const std::optional<ResearchedSetup>& loaded() const { return m_loaded; }
    const std::string& answer() const { return m_answer; }
    void setAnswer(std::string answer);
    const std::optional<std::string>& error() const { return m_error; }
    bool attemptedResearch() const { return m_attemptedResearch; }
    bool preferSavedGuide() const { return m_preferSavedGuide; }
    bool running() const { return m_task.has_value(); }
    bool canResearch() const { return !running() && hasResearch(); }
    bool showsTryAgain() const { return area() == Area::none && !running() && m_attemptedResearch; }
    std::optional<std::int64_t> selected() const { return m_selected; }
    Page page() const;
    std::optional<ModuleDetails> moduleDetails() const;
    std::vector<MapNode> mapNodes() const { return mapNodes(m_nodes, m_sections, m_selected); }
    std::vector<std::string> aboutLines() const;

    // The first completion with the inputs set: research starts by itself
    // when there is no guide and none was attempted; later changes of the
    // open page scroll the map.
    Q_INVOKABLE void appear();
    void startResearch(std::string question, std::string answer, bool forceRefresh);
    // A research button: no question, no answer.
    Q_INVOKABLE void research(bool forceRefresh) { startResearch({}, {}, forceRefresh); }
    // "Remember and continue".
    Q_INVOKABLE void remember();
    // "Cancel": drops this view's result, then asks the model to stop.
    Q_INVOKABLE void cancel();
    // Opens a page by index; a negative index closes the pages.
    Q_INVOKABLE void select(int page);
    Q_INVOKABLE void closePages() { select(-1); }
    Q_INVOKABLE void finishPage();
    // "Back" on a page's first step: the page before it, from its start.
    Q_INVOKABLE void openPreviousPage();
    Q_INVOKABLE void showSavedGuide();
    // The workflow brief under "What gets shared?", computed only when asked.
    Q_INVOKABLE QString brief() const;

Q_SIGNALS:
    void changed();
    // Centre the map item with this identity.
    void scrollRequested(int identity);

private:
    bool hasResearch() const { return m_research && !m_isDemo; }
    void recompute();
    void dropTask();
    void finishResearch(std::uint64_t generation, Outcome outcome);

    QString areaText() const;
    QString itemTitleText() const;
    QString titleText() const;
    QString introductionText() const;
    QString questionText() const;
    QString blockerText() const;
    bool savedGuideReady() const;
    QString answerText() const;
    void setAnswerText(const QString& answer);
    bool canRememberNow() const { return canRemember(m_answer, running()); }
    bool hasError() const { return m_error.has_value(); }
    QString errorTextValue() const;
    QString errorDetailsValue() const;
    int selectedValue() const;
    QString pageKindText() const;
    QVariantList pageRowsList() const;
    QVariantList pageLinesList() const;
    QString finishTitleText() const;
    QVariant moduleDetailsValue() const;
    QVariantList mapNodesList() const;
    QStringList aboutLinesList() const;

    Inputs m_inputs;
    Research m_research;
    std::function<void()> m_cancelResearch;
    CurrentTest m_currentTest;
    QPointer<WorkspaceActions> m_actions;
    bool m_isDemo = false;
    bool m_appeared = false;

    std::string m_answer;
    std::optional<ResearchedSetup> m_loaded;
    std::optional<std::int64_t> m_selected;
    std::optional<std::stop_source> m_task;
    std::uint64_t m_taskGeneration = 0;
    std::optional<std::string> m_error;
    bool m_attemptedResearch = false;
    bool m_preferSavedGuide = false;

    // Freshness answers of the last choice, by everything freshness reads:
    // a rebuild that changed none of it (a capture) asks nothing again.
    struct FreshnessAnswer {
        std::string key;
        bool current = false;
    };
    std::vector<FreshnessAnswer> m_freshness;

    std::optional<ResearchedSetup> m_guide;
    std::vector<ResearchedSetup::SetupSection> m_sections;
    std::vector<ResearchedSetup::SetupNode> m_nodes;
};

} // namespace skeinwell

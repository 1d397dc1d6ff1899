#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include "Skeinwell/Dashboard/DashboardModelAccess.hpp"
#include "Skeinwell/Workspace/GuideReadingContext.hpp"
#include "Skeinwell/Workspace/WorkspaceObservations.hpp"
#include "SkeinwellCore/BusinessKnowledge/BusinessMemory.hpp"
#include "SkeinwellCore/Observation/SharedActivity.hpp"
#include "SkeinwellCore/Review/AnalysisResult.hpp"
#include "SkeinwellCore/Review/Opportunity.hpp"

namespace skeinwell {

class ResearchedSetupPresenter;
class WorkflowWorkspacePresenter;
class WorkspaceActions;

// What the expanded automation shows under the workflow: a clarification
// request, the built-in tagging guide, or the researched guide, each with
// the evidence and notes behind the suggestion. The open states of its
// sections, nested ones included, are kept here by section path, so they
// live as long as the workspace although a section's content exists only
// while it is open.
class SetupDetailsPresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // "clarification", "tagging" or "researched".
    Q_PROPERTY(QString setupCase READ caseText NOTIFY changed)
    Q_PROPERTY(bool isDemo READ isDemo NOTIFY changed)
    Q_PROPERTY(QString question READ questionText NOTIFY changed)
    Q_PROPERTY(QStringList observedWork READ observedWorkList NOTIFY changed)
    // Each {"title", "body"}; empty when the section is left out.
    Q_PROPERTY(QVariantList appsInvolved READ appsInvolvedList NOTIFY changed)
    // Each {"kind" ("text", "link" or "hint"), "text", "app", "module", "title", "address"}.
    Q_PROPERTY(QVariantList setupReference READ setupReferenceList NOTIFY changed)
    Q_PROPERTY(bool hasHypothesis READ hasHypothesis NOTIFY changed)
    Q_PROPERTY(QString benefit READ benefitText NOTIFY changed)
    Q_PROPERTY(QStringList assumptions READ assumptionsList NOTIFY changed)
    Q_PROPERTY(QStringList feasibilityChecks READ feasibilityChecksList NOTIFY changed)
    Q_PROPERTY(QVariantList fieldsAndRules READ fieldsAndRulesList NOTIFY changed)
    Q_PROPERTY(bool needsClarification READ needsClarification NOTIFY changed)
    Q_PROPERTY(QString trigger READ triggerText NOTIFY changed)
    Q_PROPERTY(QStringList numberedSteps READ numberedStepsList NOTIFY changed)
    Q_PROPERTY(QString caveat READ caveatText NOTIFY changed)
    Q_PROPERTY(QString evidenceTitle READ evidenceTitleText NOTIFY changed)
    Q_PROPERTY(bool showsTime READ showsTime NOTIFY changed)
    Q_PROPERTY(bool showsTechnicalDetails READ showsTechnicalDetails NOTIFY changed)
    // The stages of the suggestion's diagnostics, as the diagnostics view reads them.
    Q_PROPERTY(QVariantList diagnostics READ diagnosticsList NOTIFY changed)
    // Raised whenever an open state changes, for bindings on isOpen().
    Q_PROPERTY(int openRevision READ openRevision NOTIFY openChanged)
    Q_MOC_INCLUDE("Skeinwell/Workspace/ResearchedSetupPresenter.hpp")
    // The workspace whose inputs this follows through every rebuild, and
    // which keeps the open states.
    Q_PROPERTY(skeinwell::WorkflowWorkspacePresenter* workspace READ workspace WRITE setWorkspace NOTIFY changed)
    Q_MOC_INCLUDE("Skeinwell/Workspace/WorkflowWorkspacePresenter.hpp")

public:
    enum class Case { clarification, tagging, researched };

    struct Reference {
        enum class Kind { text, link, hint };
        Kind kind = Kind::text;
        std::string text;
        std::string app; // a hint's app
        std::string module; // a hint's module
        std::string title; // a link's title
        std::string address; // a link's or a hint's page

        bool operator==(const Reference&) const = default;
    };

    // A line in medium weight over its explanation.
    struct Relation {
        std::string title;
        std::string body;

        bool operator==(const Relation&) const = default;
    };

    struct EvidenceRow {
        std::string heading; // app · date and time
        std::string title;
        std::string text;

        bool operator==(const EvidenceRow&) const = default;
    };

    // The context part is what the researched guide reads (and the evidence
    // rows' dates).
    struct Inputs : GuideReadingContext {
        Opportunity item;
        // The saved observations, in their saved order, shared and never changed.
        WorkspaceObservations entries;
        bool isDemo = false;
        std::vector<AnalysisDiagnostic> diagnostics;
        // The manual or the automated time has a value.
        bool hasTime = false;
    };
    // The workflow's research, handed on to its researched guide.
    struct Research {
        std::function<void(std::string question, std::string answer, bool forceRefresh, std::stop_token stop,
            std::function<void(DashboardModelAccess::ResearchOutcome)> reply)>
            research;
        std::function<void()> cancel;
    };

    static constexpr std::string_view tallySetupPage = "https://tally.so/help/make";
    static constexpr std::string_view webflowModulesPage = "https://apps.make.com/webflow";
    static constexpr std::string_view mailchimpIntegrationPage = "https://make.com/en/integrations/mailchimp";

    explicit SetupDetailsPresenter(QObject* parent = nullptr);

    // Some tool's name contains `name`, both lower-cased.
    static bool includesTool(const Opportunity& item, std::string_view name);
    // A tool, or else an app of the automation chains, is "make" once
    // lower-cased.
    static bool usesMake(const Opportunity& item);
    // Decides only the Mailchimp card of the setup notes.
    static bool isTallyTaggingGuide(const Opportunity& item);
    static Case caseOf(const Opportunity& item);
    static std::vector<Reference> setupReference(const Opportunity& item);
    // "tool: observation" per observed step.
    static std::vector<std::string> observedSteps(const Opportunity& item);
    static std::vector<Relation> appsInvolved(const Opportunity& item);
    static std::vector<Relation> fieldsAndRules(const Opportunity& item);
    static std::vector<std::string> numberedSteps(const Opportunity& item);
    // Counts the references, not the rows that are still kept.
    static std::string evidenceTitle(const Opportunity& item);
    static std::vector<EvidenceRow> evidenceRows(const Opportunity& item, const std::vector<SharedActivity>& entries,
        std::string_view localeID, std::string_view timeZoneID);

    void setInputs(Inputs inputs);
    const Inputs& inputs() const { return m_inputs; }
    Case setupCase() const { return caseOf(m_inputs.item); }
    bool isDemo() const { return m_inputs.isDemo; }
    bool showsTime() const { return m_inputs.hasTime; }
    bool showsTechnicalDetails() const { return !m_inputs.isDemo && !m_inputs.diagnostics.empty(); }
    void setResearch(Research research);

    // What "Clarify this session" does: return the automated panel to its
    // column, then ask for the review of the workflow's observations.
    void setClarifyActions(std::function<void()> returnToColumn, std::function<void()> clarify);
    WorkflowWorkspacePresenter* workspace() const;
    // Reads the workspace's inputs now and after each of its rebuilds; its
    // research becomes the guide's, clarifying clears its "showingWhy",
    // and the open states live as long as it does.
    void setWorkspace(WorkflowWorkspacePresenter* workspace);
    Q_INVOKABLE void clarify();

    // Gives a researched guide the workflow's inputs and research (none in
    // the demonstration), keeps it up to date through rebuilds, then lets it
    // appear.
    Q_INVOKABLE void prepareGuide(skeinwell::ResearchedSetupPresenter* guide);

    Q_INVOKABLE bool isOpen(const QString& path) const;
    Q_INVOKABLE void setOpen(const QString& path, bool open);
    // The rows of "Supporting observations", built only when asked, which
    // the view does only while that section is open.
    Q_INVOKABLE QVariantList evidence() const;

Q_SIGNALS:
    void changed();
    void openChanged();

private:
    QString caseText() const;
    QString questionText() const { return QString::fromStdString(m_inputs.item.question); }
    QStringList observedWorkList() const;
    QVariantList appsInvolvedList() const;
    QVariantList setupReferenceList() const;
    bool hasHypothesis() const { return m_inputs.item.hypothesis.has_value(); }
    QString benefitText() const;
    QStringList assumptionsList() const;
    QStringList feasibilityChecksList() const;
    QVariantList fieldsAndRulesList() const;
    bool needsClarification() const { return m_inputs.item.asksForClarification(); }
    QString triggerText() const { return QString::fromStdString(m_inputs.item.trigger); }
    QStringList numberedStepsList() const;
    QString caveatText() const { return QString::fromStdString(m_inputs.item.caveat); }
    QString evidenceTitleText() const { return QString::fromStdString(evidenceTitle(m_inputs.item)); }
    int openRevision() const { return m_openRevision; }
    QVariantList diagnosticsList() const;
    void updateGuide();

    Inputs m_inputs;
    void readWorkspace();
    std::set<std::string>& openPaths() const;

    QPointer<WorkflowWorkspacePresenter> m_workspace;
    QMetaObject::Connection m_inputConnection;
    QMetaObject::Connection m_contextConnection;
    QMetaObject::Connection m_timesConnection;
    mutable std::set<std::string> m_open;
    int m_openRevision = 0;
    std::function<void()> m_returnToColumn;
    std::function<void()> m_clarify;
    Research m_research;
    QPointer<ResearchedSetupPresenter> m_guide;
};

} // namespace skeinwell

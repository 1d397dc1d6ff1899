#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include "SkeinwellCore/Observation/SharedActivity.hpp"
#include "SkeinwellCore/Review/Opportunity.hpp"

namespace skeinwell {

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
    // Raised whenever an open state changes, for bindings on isOpen().
    Q_PROPERTY(int openRevision READ openRevision NOTIFY openChanged)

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

    struct Inputs {
        Opportunity item;
        // The saved observations, in their saved order.
        std::vector<SharedActivity> entries;
        bool isDemo = false;
        bool hasDiagnostics = false;
        // The manual or the automated time has a value.
        bool hasTime = false;
        std::string localeID = "en_US";
        std::string timeZoneID = "UTC";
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
    bool showsTechnicalDetails() const { return !m_inputs.isDemo && m_inputs.hasDiagnostics; }

    // What "Clarify this session" does: return the automated panel to its
    // column, then ask for the review of the workflow's observations.
    void setClarifyActions(std::function<void()> returnToColumn, std::function<void()> clarify);
    // The workspace whose "showingWhy" clarifying clears, and its actions.
    Q_INVOKABLE void connectWorkspace(QObject* workspace, skeinwell::WorkspaceActions* actions);
    Q_INVOKABLE void clarify();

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

    Inputs m_inputs;
    std::set<std::string> m_open;
    int m_openRevision = 0;
    std::function<void()> m_returnToColumn;
    std::function<void()> m_clarify;
};

} // namespace skeinwell

#include "Skeinwell/Workspace/SetupDetailsPresenter.hpp"

#include <unordered_set>

#include <QLocale>
#include <QTimeZone>

#include "Skeinwell/Panels/SuggestionDiagnosticsLines.hpp"
#include "Skeinwell/Workspace/GuideVariants.hpp"
#include "Skeinwell/Workspace/ResearchedSetupPresenter.hpp"
#include "Skeinwell/Workspace/SkeletonDate.hpp"
#include "Skeinwell/Workspace/WorkflowWorkspacePresenter.hpp"
#include "Skeinwell/Dashboard/WorkspaceActions.hpp"
#include "SkeinwellCore/Foundation/Text.hpp"
#include "SkeinwellCore/Review/MakeTaggingGuide.hpp"

namespace skeinwell {

namespace {

// Product names are compared ignoring case the same way everywhere, not by
// the user's locale.
bool containsIgnoringCase(std::string_view text, std::string_view part)
{
    return Text::lowercased(text).find(Text::lowercased(part)) != std::string::npos;
}

QVariantList detailsRelations(const std::vector<SetupDetailsPresenter::Relation>& relations)
{
    QVariantList list;
    for (const SetupDetailsPresenter::Relation& relation : relations)
        list.append(QVariantMap{
            {"title", QString::fromStdString(relation.title)}, {"body", QString::fromStdString(relation.body)}});
    return list;
}

// The open states of one workspace's setup details, kept as a child of the
// workspace so they live exactly as long as it does.
class SetupOpenStates final : public QObject {
public:
    using QObject::QObject;
    std::set<std::string> paths;
};

SetupOpenStates* setupOpenStatesOf(QObject* workspace)
{
    for (QObject* child : workspace->children())
        if (auto* states = dynamic_cast<SetupOpenStates*>(child))
            return states;
    return new SetupOpenStates(workspace);
}

} // namespace

SetupDetailsPresenter::SetupDetailsPresenter(QObject* parent) : QObject(parent) {}

bool SetupDetailsPresenter::includesTool(const Opportunity& item, std::string_view name)
{
    for (const std::string& tool : item.tools)
        if (containsIgnoringCase(tool, name))
            return true;
    return false;
}

bool SetupDetailsPresenter::usesMake(const Opportunity& item)
{
    for (const std::string& tool : item.tools)
        if (Text::lowercased(tool) == "make")
            return true;
    if (item.automationChain)
        for (const std::vector<std::string>& chain : *item.automationChain)
            for (const std::string& app : chain)
                if (Text::lowercased(app) == "make")
                    return true;
    return false;
}

bool SetupDetailsPresenter::isTallyTaggingGuide(const Opportunity& item)
{
    if (!usesMake(item) || !includesTool(item, "Tally") || !includesTool(item, "Mailchimp")
        || !containsIgnoringCase(item.trigger, "Tally") || !item.workflow)
        return false;
    for (const FieldRelationship& relationship : item.workflow->fieldRelationships)
        if (containsIgnoringCase(relationship.destinationField, "tag"))
            return true;
    return false;
}

SetupDetailsPresenter::Case SetupDetailsPresenter::caseOf(const Opportunity& item)
{
    if (item.asksForClarification())
        return Case::clarification;
    return MakeTaggingGuide::supports(item) ? Case::tagging : Case::researched;
}

std::vector<SetupDetailsPresenter::Reference> SetupDetailsPresenter::setupReference(const Opportunity& item)
{
    using Kind = Reference::Kind;
    const auto text = [](std::string note) { return Reference{Kind::text, std::move(note), {}, {}, {}, {}}; };
    std::vector<Reference> notes;
    notes.push_back(
        text("The steps are a proposed setup. Your account connections and field rules still need testing."));
    const bool make = usesMake(item);
    if (make && includesTool(item, "Tally")) {
        notes.push_back(text("Watch New Responses handles new submissions. Existing records need a separate import or "
                             "scheduled lookup. Create the Tally connection and webhook, then select your form."));
        notes.push_back({Kind::link, {}, {}, {}, "Tally setup guide \u2197", std::string(tallySetupPage)});
    }
    if (make && includesTool(item, "Webflow"))
        notes.push_back({Kind::hint,
            "Get an Item needs the item's ID. If you only have an email, list the records and filter for one exact "
            "match; include all pages. Continue only when the match is clear.",
            "Webflow", "List Items / Get an Item", {}, std::string(webflowModulesPage)});
    if (isTallyTaggingGuide(item))
        notes.push_back({Kind::hint,
            "Choose your audience. Use the same email in both tools to match the contact. Map the tag to add, keeping "
            "other tags and subscription preferences. If email isn't available, agree another shared ID before setup.",
            "Mailchimp", "Add/Remove Member Tags", {}, std::string(mailchimpIntegrationPage)});
    notes.push_back(text("Also test a missing match and a repeat run. Neither should make unwanted changes. Set up "
                         "where unclear matches go for review before turning the workflow on."));
    return notes;
}

std::vector<std::string> SetupDetailsPresenter::observedSteps(const Opportunity& item)
{
    std::vector<std::string> lines;
    if (item.hypothesis)
        for (const ObservedWorkflowStep& step : item.hypothesis->observedSteps)
            lines.push_back(step.tool + ": " + step.observation);
    return lines;
}

std::vector<SetupDetailsPresenter::Relation> SetupDetailsPresenter::appsInvolved(const Opportunity& item)
{
    std::vector<Relation> roles;
    if (item.workflow && item.workflow->toolRoles)
        for (const ToolRole& role : *item.workflow->toolRoles)
            roles.push_back({role.tool + " \u2014 possible " + role.role, role.observation});
    return roles;
}

std::vector<SetupDetailsPresenter::Relation> SetupDetailsPresenter::fieldsAndRules(const Opportunity& item)
{
    std::vector<Relation> rules;
    if (item.asksForClarification() || !item.workflow)
        return rules;
    for (const FieldRelationship& relationship : item.workflow->fieldRelationships)
        rules.push_back({relationship.sourceField + ": " + relationship.sourceValue + " \u2192 "
                + relationship.destinationField + ": " + relationship.destinationValue,
            relationship.proposedRule});
    return rules;
}

std::vector<std::string> SetupDetailsPresenter::numberedSteps(const Opportunity& item)
{
    std::vector<std::string> lines;
    for (std::size_t index = 0; index < item.steps.size(); ++index)
        lines.push_back(Text::unsignedDecimal(index + 1) + ". " + item.steps[index]);
    return lines;
}

std::string SetupDetailsPresenter::evidenceTitle(const Opportunity& item)
{
    return "Supporting observations (" + Text::unsignedDecimal(item.evidenceIDs.size()) + ")";
}

std::vector<SetupDetailsPresenter::EvidenceRow> SetupDetailsPresenter::evidenceRows(const Opportunity& item,
    const std::vector<SharedActivity>& entries, std::string_view localeID, std::string_view timeZoneID)
{
    const std::unordered_set<std::string_view> cited(item.evidenceIDs.begin(), item.evidenceIDs.end());
    std::vector<EvidenceRow> rows;
    for (const SharedActivity& entry : entries)
        if (cited.contains(entry.id()))
            rows.push_back({entry->app + " \u00B7 " + skeletonDate(entry->timestamp, "yMMMdjmm", localeID, timeZoneID),
                entry->title, entry->text});
    return rows;
}

void SetupDetailsPresenter::setInputs(Inputs inputs)
{
    m_inputs = std::move(inputs);
    updateGuide();
    Q_EMIT changed();
}

void SetupDetailsPresenter::setResearch(Research research)
{
    m_research = std::move(research);
    updateGuide();
}

void SetupDetailsPresenter::prepareGuide(ResearchedSetupPresenter* guide)
{
    m_guide = guide;
    updateGuide();
    if (guide)
        guide->appear();
}

void SetupDetailsPresenter::updateGuide()
{
    if (!m_guide)
        return;
    m_guide->setDemo(m_inputs.isDemo);
    m_guide->setResearch(m_research.research);
    m_guide->setCancelResearch(m_research.cancel);
    m_guide->setInputs({static_cast<const GuideReadingContext&>(m_inputs), m_inputs.item});
}

QVariantList SetupDetailsPresenter::diagnosticsList() const
{
    return SuggestionDiagnosticsModel::stagesOf(m_inputs.diagnostics);
}

void SetupDetailsPresenter::setClarifyActions(std::function<void()> returnToColumn, std::function<void()> clarify)
{
    m_returnToColumn = std::move(returnToColumn);
    m_clarify = std::move(clarify);
}

WorkflowWorkspacePresenter* SetupDetailsPresenter::workspace() const { return m_workspace.data(); }

void SetupDetailsPresenter::setWorkspace(WorkflowWorkspacePresenter* workspace)
{
    if (workspace == m_workspace)
        return;
    disconnect(m_inputConnection);
    disconnect(m_contextConnection);
    disconnect(m_timesConnection);
    m_workspace = workspace;
    if (workspace) {
        m_inputConnection = connect(
            workspace, &WorkflowWorkspacePresenter::inputChanged, this, &SetupDetailsPresenter::readWorkspace);
        m_contextConnection = connect(
            workspace, &WorkflowWorkspacePresenter::contextChanged, this, &SetupDetailsPresenter::readWorkspace);
        m_timesConnection = connect(
            workspace, &WorkflowWorkspacePresenter::timesChanged, this, &SetupDetailsPresenter::readWorkspace);
        QPointer<WorkflowWorkspacePresenter> weak(workspace);
        setClarifyActions(
            [weak] {
                if (weak)
                    weak->setShowingWhy(false);
            },
            [weak] {
                if (weak && weak->operations().clarify)
                    weak->operations().clarify();
            });
        readWorkspace();
    }
    ++m_openRevision;
    Q_EMIT openChanged();
}

void SetupDetailsPresenter::readWorkspace()
{
    if (!m_workspace)
        return;
    const WorkflowWorkspaceInput& input = m_workspace->input();
    Inputs next;
    next.item = input.item;
    next.entries = input.entries;
    next.isDemo = input.isDemo;
    next.diagnostics = input.diagnostics;
    next.hasTime = m_workspace->manualSeconds().has_value() || m_workspace->automatedSeconds().has_value();
    next.memory = input.memory;
    next.businessMemory = input.businessMemory;
    next.modelName = input.modelName;
    next.accountScope = input.accountScope;
    next.setupCandidate = input.setupCandidate;
    next.localeID = QLocale().name().toStdString();
    next.timeZoneID = QTimeZone::systemTimeZoneId().toStdString();
    const WorkflowWorkspaceOperations& operations = m_workspace->operations();
    m_research = {operations.researchSetup, operations.cancelResearch};
    setInputs(std::move(next));
}

std::set<std::string>& SetupDetailsPresenter::openPaths() const
{
    return m_workspace ? setupOpenStatesOf(m_workspace.data())->paths : m_open;
}

void SetupDetailsPresenter::clarify()
{
    if (m_inputs.isDemo)
        return;
    if (m_returnToColumn)
        m_returnToColumn();
    if (m_clarify)
        m_clarify();
}

bool SetupDetailsPresenter::isOpen(const QString& path) const { return openPaths().contains(path.toStdString()); }

void SetupDetailsPresenter::setOpen(const QString& path, bool open)
{
    std::set<std::string>& paths = openPaths();
    const bool changedState = open ? paths.insert(path.toStdString()).second : paths.erase(path.toStdString()) > 0;
    if (!changedState)
        return;
    ++m_openRevision;
    Q_EMIT openChanged();
}

QVariantList SetupDetailsPresenter::evidence() const
{
    QVariantList list;
    for (const EvidenceRow& row :
        evidenceRows(m_inputs.item, *m_inputs.entries, m_inputs.localeID, m_inputs.timeZoneID))
        list.append(QVariantMap{{"heading", QString::fromStdString(row.heading)},
            {"title", QString::fromStdString(row.title)}, {"text", QString::fromStdString(row.text)}});
    return list;
}

QString SetupDetailsPresenter::caseText() const
{
    switch (setupCase()) {
    case Case::clarification: return "clarification";
    case Case::tagging: return "tagging";
    case Case::researched: break;
    }
    return "researched";
}

QStringList SetupDetailsPresenter::observedWorkList() const
{
    std::vector<std::string> lines{m_inputs.item.summary};
    if (m_inputs.item.presentationNote)
        lines.push_back(*m_inputs.item.presentationNote);
    for (std::string& line : observedSteps(m_inputs.item))
        lines.push_back(std::move(line));
    return guideTexts(lines);
}

QVariantList SetupDetailsPresenter::appsInvolvedList() const { return detailsRelations(appsInvolved(m_inputs.item)); }

QVariantList SetupDetailsPresenter::setupReferenceList() const
{
    QVariantList list;
    for (const Reference& note : setupReference(m_inputs.item)) {
        const char* kind = note.kind == Reference::Kind::hint ? "hint"
            : note.kind == Reference::Kind::link              ? "link"
                                                              : "text";
        list.append(QVariantMap{{"kind", kind}, {"text", QString::fromStdString(note.text)},
            {"app", QString::fromStdString(note.app)}, {"module", QString::fromStdString(note.module)},
            {"title", QString::fromStdString(note.title)}, {"address", QString::fromStdString(note.address)}});
    }
    return list;
}

QString SetupDetailsPresenter::benefitText() const
{
    return m_inputs.item.hypothesis ? QString::fromStdString(m_inputs.item.hypothesis->benefit) : QString();
}

QStringList SetupDetailsPresenter::assumptionsList() const
{
    return m_inputs.item.hypothesis ? guideTexts(m_inputs.item.hypothesis->assumptions) : QStringList();
}

QStringList SetupDetailsPresenter::feasibilityChecksList() const
{
    return m_inputs.item.hypothesis ? guideTexts(m_inputs.item.hypothesis->feasibilityChecks) : QStringList();
}

QVariantList SetupDetailsPresenter::fieldsAndRulesList() const
{
    return detailsRelations(fieldsAndRules(m_inputs.item));
}

QStringList SetupDetailsPresenter::numberedStepsList() const { return guideTexts(numberedSteps(m_inputs.item)); }

} // namespace skeinwell

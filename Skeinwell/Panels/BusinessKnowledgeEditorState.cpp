#include "Skeinwell/Panels/BusinessKnowledgeEditorState.hpp"

#include "Skeinwell/Panels/BusinessKnowledgePresenter.hpp"
#include "Skeinwell/Dashboard/SidebarPresenter.hpp"
#include "SkeinwellCore/Foundation/Errors.hpp"
#include "SkeinwellRuntime/Model/AppModel.hpp"

namespace skeinwell {

BusinessKnowledgeEditorState::BusinessKnowledgeEditorState(QObject* parent) : QObject(parent) {}

BusinessKnowledgeEditorState::BusinessKnowledgeEditorState(
    AppModel& model, std::string localeID, std::string timeZoneID, QObject* parent)
    : QObject(parent), m_localeID(std::move(localeID)), m_timeZoneID(std::move(timeZoneID))
{
    setModel(&model);
}

QObject* BusinessKnowledgeEditorState::modelObject() const { return m_model; }

void BusinessKnowledgeEditorState::setModel(QObject* model)
{
    if (m_model)
        disconnect(m_model, nullptr, this, nullptr);
    m_model = qobject_cast<AppModel*>(model);
    if (m_model)
        connect(m_model, &AppModel::stateChanged, this, &BusinessKnowledgeEditorState::refreshFacts);
    refreshFacts();
    Q_EMIT modelChanged();
}

void BusinessKnowledgeEditorState::setSidebar(SidebarPresenter* sidebar)
{
    m_sidebar = sidebar;
    if (sidebar) {
        m_localeID = sidebar->environment().localeID;
        m_timeZoneID = sidebar->environment().timeZoneID;
    }
    refreshFacts();
    Q_EMIT modelChanged();
}

void BusinessKnowledgeEditorState::setEditing(bool editing)
{
    if (editing == m_editing)
        return;
    m_editing = editing;
    Q_EMIT editingChanged();
}

void BusinessKnowledgeEditorState::setDraft(std::string draft)
{
    if (draft == m_draft)
        return;
    m_draft = std::move(draft);
    Q_EMIT draftChanged();
}

void BusinessKnowledgeEditorState::setShowAllFacts(bool showAll)
{
    if (showAll == m_showAllFacts)
        return;
    m_showAllFacts = showAll;
    refreshFacts();
}

bool BusinessKnowledgeEditorState::canSave() const { return BusinessKnowledgePresenter::canSave(m_draft); }

void BusinessKnowledgeEditorState::setError(std::optional<std::string> error)
{
    if (error == m_error)
        return;
    m_error = std::move(error);
    Q_EMIT errorChanged();
}

void BusinessKnowledgeEditorState::openNotes()
{
    const auto& memory = m_model ? m_model->state().businessMemory : std::nullopt;
    setDraft(memory ? memory->notes : std::string());
    m_openedDraft = m_draft;
    m_notice.clear();
    setAskingToDiscard(false);
    setError(std::nullopt);
    if (m_clearMemory) {
        m_clearMemory = false;
        Q_EMIT clearMemoryChanged();
    }
    setEditing(true);
}

void BusinessKnowledgeEditorState::clearNotes()
{
    setDraft({});
    if (!m_clearMemory) {
        m_clearMemory = true;
        Q_EMIT clearMemoryChanged();
    }
}

void BusinessKnowledgeEditorState::cancel()
{
    setAskingToDiscard(false);
    setEditing(false);
}

bool BusinessKnowledgeEditorState::hasChanges() const { return m_editing && (m_clearMemory || m_draft != m_openedDraft); }

// Escape while the question stands answers it the way that loses nothing.
void BusinessKnowledgeEditorState::dismiss()
{
    if (m_askingToDiscard)
        keepEditing();
    else if (hasChanges())
        setAskingToDiscard(true);
    else
        cancel();
}

void BusinessKnowledgeEditorState::keepEditing() { setAskingToDiscard(false); }

void BusinessKnowledgeEditorState::discard() { cancel(); }

void BusinessKnowledgeEditorState::setAskingToDiscard(bool asking)
{
    if (m_askingToDiscard == asking)
        return;
    m_askingToDiscard = asking;
    Q_EMIT draftChanged();
}

template <typename Edit>
bool BusinessKnowledgeEditorState::run(Edit edit)
{
    if (!m_model)
        return false;
    try {
        edit(*m_model);
    } catch (...) {
        setError(errorDescription(std::current_exception()));
        return false;
    }
    setError(std::nullopt);
    return true;
}

void BusinessKnowledgeEditorState::save()
{
    // The button is disabled above the limit; Return in the sheet is not.
    if (!canSave())
        return;
    const bool clearing = BusinessKnowledgePresenter::saveAction(m_clearMemory, m_draft)
        == BusinessKnowledgePresenter::SaveAction::clearMemory;
    const bool saved = clearing ? run([](AppModel& model) { model.clearBusinessKnowledge(); })
                                : run([this](AppModel& model) { model.saveBusinessMemory(m_draft); });
    if (!saved)
        return;
    // Said under the list once the sheet has gone, so the save is seen.
    m_notice = clearing ? "Business knowledge cleared." : "Notes saved.";
    setAskingToDiscard(false);
    setEditing(false);
    Q_EMIT errorChanged();
}

void BusinessKnowledgeEditorState::confirm(const QString& id)
{
    run([id = id.toStdString()](AppModel& model) { model.confirmBusinessFact(id); });
}

void BusinessKnowledgeEditorState::forget(const QString& id)
{
    run([id = id.toStdString()](AppModel& model) { model.removeBusinessFact(id); });
}

QString BusinessKnowledgeEditorState::toggleLabel() const
{
    return QString::fromStdString(
        BusinessKnowledgePresenter::toggleLabel(static_cast<std::size_t>(m_factCount), m_showAllFacts)
            .value_or(std::string()));
}

void BusinessKnowledgeEditorState::refreshFacts()
{
    const std::vector<BusinessFact> listed = m_model ? m_model->businessFacts() : std::vector<BusinessFact>();
    std::vector<BusinessFactListModel::Row> rows;
    const std::size_t shown = BusinessKnowledgePresenter::listedFacts(listed.size(), m_showAllFacts);
    rows.reserve(shown);
    for (std::size_t index = 0; index < shown; ++index) {
        const BusinessFact& fact = listed[index];
        rows.push_back({fact.id, fact.statement, BusinessKnowledgePresenter::statusLine(fact),
            BusinessKnowledgePresenter::factTooltip(fact, m_localeID, m_timeZoneID), !fact.isOwnerConfirmed()});
    }
    m_facts.apply(std::move(rows));
    m_factCount = static_cast<int>(listed.size());
    Q_EMIT factsChanged();
}

} // namespace skeinwell

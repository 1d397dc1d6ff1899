#pragma once

#include <optional>
#include <string>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "Skeinwell/Panels/BusinessFactListModel.hpp"
#include "Skeinwell/Dashboard/SidebarPresenter.hpp"

namespace skeinwell {

class AppModel;

// The business-knowledge editor's state while it is on screen: the notes
// sheet (`editing`, `draft`, `clearMemory`), the last failure's message and
// whether every fact is listed, with the edits it makes on the model. Made
// anew with the Settings panel, so an unsaved draft goes with it.
class BusinessKnowledgeEditorState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The model as an object, and the sidebar for the window's locale and
    // zone.
    Q_PROPERTY(QObject* model READ modelObject WRITE setModel NOTIFY modelChanged)
    Q_PROPERTY(SidebarPresenter* sidebar READ sidebar WRITE setSidebar NOTIFY modelChanged)
    Q_PROPERTY(bool editing READ editing WRITE setEditing NOTIFY editingChanged)
    Q_PROPERTY(QString draft READ draftText WRITE setDraftText NOTIFY draftChanged)
    Q_PROPERTY(QString error READ errorText NOTIFY errorChanged)
    Q_PROPERTY(bool clearMemory READ clearMemory NOTIFY clearMemoryChanged)
    Q_PROPERTY(bool showAllFacts READ showAllFacts WRITE setShowAllFacts NOTIFY factsChanged)
    Q_PROPERTY(bool canSave READ canSave NOTIFY draftChanged)
    // Escape or the window's close with changes typed: the sheet asks
    // before it throws them away.
    Q_PROPERTY(bool askingToDiscard READ askingToDiscard NOTIFY draftChanged)
    // What the last save did ("Notes saved."), shown once the sheet
    // closes; "" otherwise.
    Q_PROPERTY(QString notice READ noticeText NOTIFY errorChanged)
    // Every listed fact; `facts` holds the rows shown.
    Q_PROPERTY(int factCount READ factCount NOTIFY factsChanged)
    // "Show all", "Show fewer", or empty with eight facts or fewer.
    Q_PROPERTY(QString toggleLabel READ toggleLabel NOTIFY factsChanged)
    Q_PROPERTY(skeinwell::BusinessFactListModel* facts READ facts CONSTANT)

public:
    explicit BusinessKnowledgeEditorState(QObject* parent = nullptr);
    BusinessKnowledgeEditorState(
        AppModel& model, std::string localeID, std::string timeZoneID, QObject* parent = nullptr);

    bool editing() const { return m_editing; }
    // A dismissal of the sheet: closes it, saves nothing.
    void setEditing(bool editing);
    const std::string& draft() const { return m_draft; }
    void setDraft(std::string draft);
    const std::optional<std::string>& error() const { return m_error; }
    bool clearMemory() const { return m_clearMemory; }
    bool showAllFacts() const { return m_showAllFacts; }
    void setShowAllFacts(bool showAll);
    bool canSave() const;
    int factCount() const { return m_factCount; }
    BusinessFactListModel* facts() { return &m_facts; }

    // "Edit notes": the saved notes into the draft, no message, then the
    // sheet opens.
    Q_INVOKABLE void openNotes();
    // "Clear": empties the draft and marks it; nothing is saved yet.
    Q_INVOKABLE void clearNotes();
    // "Cancel": closes the sheet; a message of a failed save stays.
    Q_INVOKABLE void cancel();
    // Escape and the window's close: closes the sheet when nothing was
    // changed since it opened, else asks first (`askingToDiscard`); while
    // it asks, keeps editing.
    Q_INVOKABLE void dismiss();
    // The answer to the question: keep editing, or throw the changes away.
    Q_INVOKABLE void keepEditing();
    Q_INVOKABLE void discard();
    // Something typed or cleared since the sheet opened.
    bool hasChanges() const;
    bool askingToDiscard() const { return m_askingToDiscard; }
    const std::string& notice() const { return m_notice; }
    // "Save": clears all business knowledge after "Clear" with nothing
    // typed since, else saves the draft as the notes. A failure keeps the
    // sheet open with its message.
    Q_INVOKABLE void save();
    Q_INVOKABLE void confirm(const QString& id);
    Q_INVOKABLE void forget(const QString& id);

Q_SIGNALS:
    void modelChanged();
    void editingChanged();
    void draftChanged();
    void errorChanged();
    void clearMemoryChanged();
    void factsChanged();

private:
    QObject* modelObject() const;
    void setModel(QObject* model);
    SidebarPresenter* sidebar() const { return m_sidebar; }
    void setSidebar(SidebarPresenter* sidebar);
    QString draftText() const { return QString::fromStdString(m_draft); }
    void setDraftText(const QString& draft) { setDraft(draft.toStdString()); }
    QString errorText() const { return QString::fromStdString(m_error.value_or(std::string())); }
    QString noticeText() const { return QString::fromStdString(m_notice); }
    void setAskingToDiscard(bool asking);
    QString toggleLabel() const;
    void setError(std::optional<std::string> error);
    // Runs one edit of the model; its failure becomes the message.
    template <typename Edit>
    bool run(Edit edit);
    void refreshFacts();

    QPointer<AppModel> m_model;
    QPointer<SidebarPresenter> m_sidebar;
    std::string m_localeID = "en_US";
    std::string m_timeZoneID = "UTC";
    bool m_editing = false;
    std::string m_draft;
    std::string m_openedDraft;
    bool m_askingToDiscard = false;
    std::string m_notice;
    std::optional<std::string> m_error;
    bool m_clearMemory = false;
    bool m_showAllFacts = false;
    int m_factCount = 0;
    BusinessFactListModel m_facts;
};

} // namespace skeinwell

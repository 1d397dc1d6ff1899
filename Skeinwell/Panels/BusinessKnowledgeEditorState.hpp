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
    std::optional<std::string> m_error;
    bool m_clearMemory = false;
    bool m_showAllFacts = false;
    int m_factCount = 0;
    BusinessFactListModel m_facts;
};

} // namespace skeinwell

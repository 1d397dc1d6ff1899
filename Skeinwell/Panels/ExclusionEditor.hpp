#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace skeinwell {

class AppModel;

// The "Exclude apps" editor's text. Every assignment to the model's
// exclusions drops the queued observations that match the new terms, so a
// half-typed word ("b" on the way to "banking") would delete work it was
// never meant to: the editor keeps its text while it is being edited and
// assigns it once when editing ends (the field loses focus, the panel
// closes, the window hides, the application quits). An unchanged text is
// not assigned.
class ExclusionEditor : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* model READ modelObject WRITE setModel NOTIFY modelChanged)
    Q_PROPERTY(QString text READ text WRITE edit NOTIFY textChanged)

public:
    explicit ExclusionEditor(QObject* parent = nullptr);
    explicit ExclusionEditor(AppModel& model, QObject* parent = nullptr);
    ~ExclusionEditor() override;

    const QString& text() const { return m_text; }
    // A keystroke: kept here, not assigned.
    void edit(const QString& text);
    // Assigns the edited text when it differs from the model's.
    Q_INVOKABLE void finishEditing();

Q_SIGNALS:
    void textChanged();
    void modelChanged();

private:
    QObject* modelObject() const;
    // The model whose exclusions are edited; QML gives it as an object.
    void setModel(QObject* model);
    void followModel();

    QPointer<AppModel> m_model;
    QString m_text;
    bool m_editing = false;
};

} // namespace skeinwell

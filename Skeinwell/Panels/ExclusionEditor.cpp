#include "Skeinwell/Panels/ExclusionEditor.hpp"

#include <QCoreApplication>

#include "SkeinwellRuntime/Model/AppModel.hpp"

namespace skeinwell {

ExclusionEditor::ExclusionEditor(QObject* parent)
    : QObject(parent)
{
    // Quitting ends editing too: the last text is not lost.
    if (QCoreApplication* application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this, &ExclusionEditor::finishEditing);
}

ExclusionEditor::ExclusionEditor(AppModel& model, QObject* parent)
    : ExclusionEditor(parent)
{
    setModel(&model);
}

QObject* ExclusionEditor::modelObject() const { return m_model.data(); }

void ExclusionEditor::setModel(QObject* model)
{
    AppModel* appModel = qobject_cast<AppModel*>(model);
    if (appModel == m_model)
        return;
    finishEditing();
    if (m_model)
        disconnect(m_model, nullptr, this, nullptr);
    m_model = appModel;
    if (m_model)
        connect(m_model, &AppModel::exclusionsChanged, this, &ExclusionEditor::followModel);
    Q_EMIT modelChanged();
    followModel();
}

// Closing the panel destroys the editor: what was typed is kept.
ExclusionEditor::~ExclusionEditor() { finishEditing(); }

void ExclusionEditor::edit(const QString& text)
{
    if (text == m_text)
        return;
    m_editing = true;
    m_text = text;
    Q_EMIT textChanged();
}

void ExclusionEditor::finishEditing()
{
    if (!m_editing)
        return;
    m_editing = false;
    std::string text = m_text.toStdString();
    if (m_model && text != m_model->exclusions())
        m_model->setExclusions(std::move(text));
}

// A change made elsewhere shows, unless the user is in the middle of typing.
void ExclusionEditor::followModel()
{
    if (m_editing || !m_model)
        return;
    const QString text = QString::fromStdString(m_model->exclusions());
    if (text == m_text)
        return;
    m_text = text;
    Q_EMIT textChanged();
}

} // namespace skeinwell

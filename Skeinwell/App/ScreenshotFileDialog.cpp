#include "Skeinwell/App/ScreenshotFileDialog.hpp"

#include <optional>

#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QStandardPaths>
#include <QStringList>

#include "Skeinwell/App/ShellEngine.hpp"

namespace skeinwell {

namespace {

QString pickerText(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Both cases of each extension: the file list matches names case-sensitively
// on Linux, and cameras write ".JPG".
QString screenshotNameFilter()
{
    QStringList patterns;
    for (const char* extension : {"png", "jpg", "jpeg", "heic", "heif", "tif", "tiff"}) {
        const QString lower = QString::fromLatin1(extension);
        patterns << QStringLiteral("*.") + lower << QStringLiteral("*.") + lower.toUpper();
    }
    return QStringLiteral("Images (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
}

} // namespace

ScreenshotFileDialog::ScreenshotFileDialog(QWindow* over) : m_over(over) {}

ScreenshotFileDialog::~ScreenshotFileDialog()
{
    // A dialog still open answers nothing once the shell is gone.
    m_answer = {};
    if (m_dialog)
        QObject::disconnect(m_dialog.get(), nullptr, nullptr, nullptr);
}

void ScreenshotFileDialog::pick(std::string_view message, Answer answer)
{
    if (m_dialog) {
        m_dialog->raise();
        m_dialog->activateWindow();
        return;
    }
    m_answer = std::move(answer);
    // Qt's own dialog, so the message has a place and the look follows the
    // application's palette.
    m_dialog = std::make_unique<QFileDialog>(nullptr, pickerText(title));
    m_dialog->setOption(QFileDialog::DontUseNativeDialog);
    m_dialog->setPalette(ShellEngine::widgetPalette());
    m_dialog->setAcceptMode(QFileDialog::AcceptOpen);
    m_dialog->setFileMode(QFileDialog::ExistingFile);
    m_dialog->setNameFilter(screenshotNameFilter());
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (!pictures.isEmpty() && QFileInfo(pictures).isDir())
        m_dialog->setDirectory(pictures);
    auto* note = new QLabel(pickerText(message), m_dialog.get());
    note->setWordWrap(true);
    note->setObjectName(QStringLiteral("screenshotPickerMessage"));
    if (auto* grid = qobject_cast<QGridLayout*>(m_dialog->layout()))
        grid->addWidget(note, grid->rowCount(), 0, 1, grid->columnCount());
    m_dialog->setWindowModality(Qt::WindowModal);
    if (m_over) {
        m_dialog->winId(); // creates the native window, so it can name its parent
        if (QWindow* handle = m_dialog->windowHandle())
            handle->setTransientParent(m_over);
    }
    QObject::connect(m_dialog.get(), &QDialog::finished, m_dialog.get(), [this](int result) { finish(result); });
    m_dialog->show();
}

QFileDialog* ScreenshotFileDialog::openDialog() const { return m_dialog.get(); }

void ScreenshotFileDialog::finish(int result)
{
    std::optional<std::filesystem::path> chosen;
    if (result == QDialog::Accepted && !m_dialog->selectedFiles().isEmpty())
        chosen = std::filesystem::path(m_dialog->selectedFiles().constFirst().toStdString());
    // The dialog goes once its signal has returned; the answer may open
    // another.
    m_dialog.release()->deleteLater();
    Answer answer = std::move(m_answer);
    m_answer = {};
    if (answer)
        answer(std::move(chosen));
}

} // namespace skeinwell

// A window that shows one recognition scene (a form, a table, code, chat …
// drawn with known text), for the recognition tests and the accuracy
// benchmark to capture as the user's application. Driven over its standard
// input, one command a line, each answered with one line once painted,
// "ok <digest>" with the digest of the pixels now shown (sceneDigest), so the
// caller can tell when a grab shows them:
//
//   scene <name>     show this scene, the window sized to it (or "error <name>")
//   caret <0|1>      hide or show the focused field's caret
//   edit <0|1>       the character beside the caret as drawn, or changed
//   quit
//
// It prints "ready <pid>" once its window is shown.
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <iostream>
#include <stdexcept>
#include <string>
#include <unistd.h>

#include "StandardInputCommands.hpp"
#include "tests/Support/RecognitionScenes.hpp"

namespace {

using skeinwell::fixtures::RecognitionScene;

class SceneWindow : public QWidget {
public:
    QString run(const QString& line)
    {
        const QString command = line.section(QLatin1Char(' '), 0, 0);
        const QString rest = line.section(QLatin1Char(' '), 1);
        if (command == QLatin1String("scene")) {
            try {
                m_scene = &skeinwell::fixtures::recognitionScene(rest.toStdString());
            } catch (const std::out_of_range&) {
                return QStringLiteral("error ") + rest;
            }
            setWindowTitle(rest);
            setFixedSize(m_scene->width, m_scene->height);
            // At the left edge, below the session's tray (24 px at the top
            // right), so even the widest scene lies wholly on the screen with
            // nothing drawn over it.
            move(0, 32);
        } else if (command == QLatin1String("caret")) {
            m_caretShown = rest == QLatin1String("1");
        } else if (command == QLatin1String("edit")) {
            m_edited = rest == QLatin1String("1");
        } else if (command == QLatin1String("quit")) {
            QApplication::quit();
            return QStringLiteral("ok");
        } else {
            return QStringLiteral("error ") + command;
        }
        // Drawn once into an image, so what the window shows is exactly
        // the pixels whose digest is answered.
        m_image = QImage(m_scene ? m_scene->width : width(), m_scene ? m_scene->height : height(), QImage::Format_RGB32);
        m_image.fill(Qt::white);
        if (m_scene) {
            QPainter painter(&m_image);
            skeinwell::fixtures::paintScene(painter, *m_scene, m_caretShown, m_edited);
        }
        // A text field repaints only its caret as it blinks, as toolkits do.
        if (command == QLatin1String("caret") && m_scene && m_scene->caret)
            repaint(m_scene->caret->x, m_scene->caret->y, m_scene->caret->width, m_scene->caret->height);
        else
            repaint();
        return QStringLiteral("ok %1").arg(skeinwell::fixtures::sceneDigest(m_image), 16, 16, QLatin1Char('0'));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        painter.drawImage(0, 0, m_image);
    }

private:
    const RecognitionScene* m_scene = nullptr;
    bool m_caretShown = false;
    bool m_edited = false;
    QImage m_image;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    SceneWindow window;
    window.setWindowTitle(QStringLiteral("Scene"));
    window.resize(640, 480);
    window.show();
    window.activateWindow();
    window.raise();

    return runCommandsFromStandardInput(window);
}

// A small Qt Widgets form that tests read through the accessibility bus and
// capture as a window of known text. It is driven over its standard input, one
// command a line, and answers each command with one line on standard output
// once the command has been carried out:
//
//   focus <edit|password|check|list|button|panel>   give a control the focus
//   title <text>                                    set the window title
//   name <edit|check|list|button|panel> <text>      set a control's accessible name
//   check <0|1|2>                                   unchecked, checked, partly checked
//   select <row>...                                 select these list rows only
//   text <line>                                     show this line in the text area
//   clear                                           empty the text area
//   page <pixels>                                   become a 1280x800 page of text in DejaVu
//                                                   Sans of this size, the controls hidden
//   paragraph <text>                                add a wrapped paragraph to the page when
//                                                   it fits whole ("ok"), else "full"
//   where <control|window>                          "x y width height" on the screen
//   quit
//
// It prints "ready <pid>" once its window is shown and active. Unknown
// commands answer "error <command>".
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QPushButton>
#include <QTextStream>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>
#include <iostream>
#include <map>
#include <string>
#include <unistd.h>

#include "StandardInputCommands.hpp"

namespace {

// A main window, as real applications have: its top level is a frame to the
// accessibility bus (a bare widget would be a filler).
class AccessibleForm : public QMainWindow {
public:
    AccessibleForm()
    {
        setWindowTitle(QStringLiteral("Order form"));
        auto* content = new QWidget;
        setCentralWidget(content);
        auto* layout = new QVBoxLayout(content);

        m_edit = new QLineEdit;
        m_edit->setAccessibleName(QStringLiteral("Customer name"));
        m_password = new QLineEdit;
        m_password->setEchoMode(QLineEdit::Password);
        m_password->setAccessibleName(QStringLiteral("Confirmation"));
        m_check = new QCheckBox(QStringLiteral("Send invoice"));
        m_check->setTristate(true);
        m_list = new QListWidget;
        m_list->setAccessibleName(QStringLiteral("Products"));
        m_list->setSelectionMode(QAbstractItemView::MultiSelection);
        m_list->addItems({QStringLiteral("Alpha"), QStringLiteral("Beta"), QStringLiteral("Gamma")});
        m_list->setMaximumHeight(90);
        m_button = new QPushButton(QStringLiteral("Submit order"));
        // A focusable container with nothing of its own to tell.
        m_panel = new QGroupBox;
        m_panel->setFocusPolicy(Qt::StrongFocus);
        m_panel->setMinimumHeight(40);
        m_text = new QLabel;
        m_text->setMinimumSize(600, 160);
        m_text->setAlignment(Qt::AlignTop | Qt::AlignLeft);
        QFont font = m_text->font();
        font.setPixelSize(20);
        m_text->setFont(font);

        layout->addWidget(m_edit);
        layout->addWidget(m_password);
        layout->addWidget(m_check);
        layout->addWidget(m_list);
        layout->addWidget(m_button);
        layout->addWidget(m_panel);
        layout->addWidget(m_text);

        m_controls = {{"edit", m_edit}, {"password", m_password}, {"check", m_check}, {"list", m_list},
            {"button", m_button}, {"panel", m_panel}, {"text", m_text}};
    }

    QString run(const QString& line)
    {
        const QString command = line.section(QLatin1Char(' '), 0, 0);
        const QString rest = line.section(QLatin1Char(' '), 1);
        if (command == QLatin1String("focus") && control(rest)) {
            activateWindow();
            control(rest)->setFocus(Qt::OtherFocusReason);
            return QStringLiteral("ok");
        }
        if (command == QLatin1String("title")) {
            setWindowTitle(rest);
            return QStringLiteral("ok");
        }
        if (command == QLatin1String("name")) {
            QWidget* target = control(rest.section(QLatin1Char(' '), 0, 0));
            if (!target)
                return QStringLiteral("error name");
            target->setAccessibleName(rest.section(QLatin1Char(' '), 1));
            return QStringLiteral("ok");
        }
        if (command == QLatin1String("check")) {
            m_check->setCheckState(rest == QLatin1String("1")   ? Qt::Checked
                    : rest == QLatin1String("2")                ? Qt::PartiallyChecked
                                                                : Qt::Unchecked);
            return QStringLiteral("ok");
        }
        if (command == QLatin1String("select")) {
            m_list->clearSelection();
            for (const QString& row : rest.split(QLatin1Char(' '), Qt::SkipEmptyParts))
                if (QListWidgetItem* item = m_list->item(row.toInt()))
                    item->setSelected(true);
            return QStringLiteral("ok");
        }
        if (command == QLatin1String("text")) {
            m_text->setText(m_text->text().isEmpty() ? rest : m_text->text() + QLatin1Char('\n') + rest);
            return QStringLiteral("ok");
        }
        if (command == QLatin1String("page"))
            return showAsPage(rest.toInt());
        if (command == QLatin1String("paragraph"))
            return addParagraph(rest);
        if (command == QLatin1String("clear")) {
            m_text->clear();
            return QStringLiteral("ok");
        }
        if (command == QLatin1String("where")) {
            QRect rect;
            if (rest == QLatin1String("window"))
                rect = QRect(mapToGlobal(QPoint(0, 0)), size());
            else if (QWidget* target = control(rest))
                rect = QRect(target->mapToGlobal(QPoint(0, 0)), target->size());
            else
                return QStringLiteral("error where");
            return QStringLiteral("%1 %2 %3 %4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
        }
        if (command == QLatin1String("quit")) {
            QApplication::quit();
            return QStringLiteral("ok");
        }
        return QStringLiteral("error ") + command;
    }

private:
    QString showAsPage(int pixelSize)
    {
        for (QWidget* widget : {static_cast<QWidget*>(m_edit), static_cast<QWidget*>(m_password),
                 static_cast<QWidget*>(m_check), static_cast<QWidget*>(m_list), static_cast<QWidget*>(m_button),
                 static_cast<QWidget*>(m_panel)})
            widget->hide();
        centralWidget()->layout()->setContentsMargins(16, 16, 16, 16);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(pixelSize);
        m_text->setFont(font);
        m_text->setTextFormat(Qt::PlainText);
        m_text->setWordWrap(true);
        m_text->setStyleSheet(QStringLiteral("QLabel { background: white; color: #202020; }"));
        m_text->clear();
        resize(1280, 800);
        return QStringLiteral("ok");
    }

    QString addParagraph(const QString& paragraph)
    {
        const QString text = m_text->text().isEmpty() ? paragraph : m_text->text() + QStringLiteral("\n\n") + paragraph;
        const int width = centralWidget()->width() - 32;
        const int height = centralWidget()->height() - 32;
        if (m_text->fontMetrics().boundingRect(QRect(0, 0, width, 100000), Qt::TextWordWrap, text).height() > height)
            return QStringLiteral("full");
        m_text->setText(text);
        return QStringLiteral("ok");
    }

    QWidget* control(const QString& name) const
    {
        auto found = m_controls.find(name.toStdString());
        return found == m_controls.end() ? nullptr : found->second;
    }

    QLineEdit* m_edit;
    QLineEdit* m_password;
    QCheckBox* m_check;
    QListWidget* m_list;
    QPushButton* m_button;
    QGroupBox* m_panel;
    QLabel* m_text;
    std::map<std::string, QWidget*> m_controls;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    AccessibleForm form;
    form.resize(640, 520);
    form.show();
    form.activateWindow();
    form.raise();

    return runCommandsFromStandardInput(form);
}

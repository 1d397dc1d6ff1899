#pragma once

#include <QApplication>
#include <QObject>
#include <QSocketNotifier>
#include <QString>

#include <iostream>
#include <string>
#include <unistd.h>

// The outside programs' conversation with their test: one command a line on
// standard input, run by `target.run`, its reply one line on standard
// output; "ready <pid>" once listening; the end of the input quits.
template <class Target>
int runCommandsFromStandardInput(Target& target)
{
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &target, [&target, &input] {
        // Lines already buffered by the stream raise no further notice.
        do {
            std::string line;
            if (!std::getline(std::cin, line)) {
                input.setEnabled(false);
                QApplication::quit();
                return;
            }
            const QString reply = target.run(QString::fromStdString(line));
            // Let Qt finish what the command set off (focus, layout) first.
            QApplication::processEvents();
            std::cout << reply.toStdString() << std::endl;
        } while (std::cin.rdbuf()->in_avail() > 0);
    });
    std::cout << "ready " << QApplication::applicationPid() << std::endl;
    return QApplication::exec();
}

#pragma once

#include <QString>
#include <QUrl>
#include <QVariantMap>

class QQmlEngine;
class QPalette;

namespace skeinwell {

// The QML side of the shell: the module "Skeinwell" with its types, loaded
// from the program's own resources.
namespace ShellEngine {

// The main window's QML file.
QUrl mainWindowSource();
// A type of the module by name ("DashboardView").
QUrl typeSource(const QString& name);
// Registers the module's C++ types (once per process) and lets `engine`
// find the module.
void prepare(QQmlEngine& engine);
// The theme's colours for the few widgets the shell shows (the start-up
// alert, the tray menu), so nothing takes the desktop's palette.
QPalette widgetPalette();

} // namespace ShellEngine

} // namespace skeinwell

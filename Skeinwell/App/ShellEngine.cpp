#include "Skeinwell/App/ShellEngine.hpp"

#include <utility>

#include <QColor>
#include <QPalette>
#include <QQmlEngine>

#include "Skeinwell/Components/CardShadowImageProvider.hpp"
#include "Skeinwell/Components/SymbolImageProvider.hpp"
#include "Skeinwell/Workspace/ToolIcons.hpp"

// Generated with the module's type registration.
void qml_register_types_Skeinwell();

namespace skeinwell::ShellEngine {

namespace {

constexpr const char* shellModuleRoot = "qrc:/qt/qml";

} // namespace

QUrl mainWindowSource() { return typeSource(QStringLiteral("Dashboard/TavrinWindow")); }

QUrl typeSource(const QString& name)
{
    return QUrl(QString::fromLatin1(shellModuleRoot) + QStringLiteral("/Skeinwell/") + name + QStringLiteral(".qml"));
}

void prepare(QQmlEngine& engine)
{
    static const bool registered = [] {
        qml_register_types_Skeinwell();
        qmlRegisterSingletonType<ToolIcons>("Skeinwell", 1, 0, "ToolIcons",
            [](QQmlEngine*, QJSEngine*) -> QObject* { return new ToolIcons; });
        return true;
    }();
    (void)registered;
    engine.addImportPath(QString::fromLatin1(shellModuleRoot));
    engine.addImageProvider(QString::fromLatin1(SymbolImageProvider::scheme), new SymbolImageProvider);
    engine.addImageProvider(QString::fromLatin1(CardShadowImageProvider::scheme), new CardShadowImageProvider);
    engine.addImageProvider(QString::fromLatin1(ToolIconImageProvider::scheme), new ToolIconImageProvider);
}

QPalette widgetPalette()
{
    // The theme's canvas, surfaces, ink and accent (see Theme.qml).
    const QColor canvas(12, 13, 15);
    const QColor card(37, 38, 42);
    const QColor outline(48, 50, 54);
    const QColor ink(243, 243, 243);
    const QColor secondaryInk(166, 168, 173);
    const QColor accent(228, 229, 231);
    const std::pair<QPalette::ColorRole, QColor> roles[] = {
        {QPalette::Window, canvas},
        {QPalette::Base, card},
        {QPalette::AlternateBase, canvas},
        {QPalette::Button, card},
        {QPalette::WindowText, ink},
        {QPalette::Text, ink},
        {QPalette::ButtonText, ink},
        {QPalette::Highlight, accent},
        {QPalette::HighlightedText, canvas},
        {QPalette::Mid, outline},
        {QPalette::ToolTipBase, card},
        {QPalette::ToolTipText, ink},
        {QPalette::PlaceholderText, secondaryInk},
    };
    QPalette palette;
    for (const auto& [role, colour] : roles)
        palette.setColor(role, colour);
    // Disabled text is the secondary ink, never a desktop grey.
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, secondaryInk);
    return palette;
}

} // namespace skeinwell::ShellEngine

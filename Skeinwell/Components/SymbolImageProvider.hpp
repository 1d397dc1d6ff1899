#pragma once

#include <QImage>
#include <QQuickImageProvider>
#include <QString>

namespace skeinwell {

// The shell's monochrome symbols as images, drawn in the colour the view
// asks for: "image://symbol/<name>/<rrggbb>". A name without a drawing gives
// a transparent image, so the symbol's frame stays empty.
class SymbolImageProvider final : public QQuickImageProvider {
public:
    static constexpr const char* scheme = "symbol";

    SymbolImageProvider();

    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;

    // Whether the shell has a drawing named `name`.
    static bool hasSymbol(const QString& name);
    static QImage draw(const QString& name, const QColor& color, QSize size);
};

} // namespace skeinwell

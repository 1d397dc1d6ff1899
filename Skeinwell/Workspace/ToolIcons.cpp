#include "Skeinwell/Workspace/ToolIcons.hpp"

#include <QColor>
#include <QImage>

#include "Skeinwell/Workspace/BrandIconCache.hpp"
#include "Skeinwell/Workspace/ToolImageSource.hpp"
#include "Skeinwell/Workspace/WorkflowIconCache.hpp"
#include "SkeinwellCore/Foundation/Text.hpp"

namespace skeinwell {

namespace {

constexpr int toolIconDefaultSide = 40;

struct ToolIconCaches {
    explicit ToolIconCaches(std::shared_ptr<ToolImageSource> shared)
        : source(std::move(shared)), square(*source), round(*source)
    {
    }
    std::shared_ptr<ToolImageSource> source;
    BrandIconCache square;
    WorkflowIconCache round;
};

// Never destroyed: desktop icons must not outlive the application object
// in static destruction.
ToolIconCaches*& toolIconCaches()
{
    static ToolIconCaches* caches = new ToolIconCaches(
        std::make_shared<DesktopToolImageSource>(std::nullopt, std::vector<std::filesystem::path>{}));
    return caches;
}

QString toolIconURL(const char* badge, const QString& name)
{
    return QStringLiteral("image://%1/%2/%3")
        .arg(QString::fromLatin1(ToolIconImageProvider::scheme), QString::fromLatin1(badge),
            QString::fromLatin1(name.toUtf8().toHex()));
}

} // namespace

void ToolIconStore::configure(
    std::optional<std::filesystem::path> brandFolder, std::vector<std::filesystem::path> applicationFolders)
{
    configure(std::make_shared<DesktopToolImageSource>(std::move(brandFolder), std::move(applicationFolders)));
}

void ToolIconStore::configure(std::shared_ptr<ToolImageSource> source)
{
    ToolIconCaches*& caches = toolIconCaches();
    delete caches;
    caches = new ToolIconCaches(std::move(source));
}

BrandIconCache& ToolIconStore::squareBadges() { return toolIconCaches()->square; }
WorkflowIconCache& ToolIconStore::roundBadges() { return toolIconCaches()->round; }

QVariantMap ToolIcons::squareBadge(const QString& name) const
{
    const std::string tool = name.toStdString();
    const ToolVisual visual = ToolVisual::resolve(tool);
    const bool you = Text::lowercased(tool) == "you";
    const bool hasImage = !you && ToolIconStore::squareBadges().image(tool, visual).has_value();
    return {
        {QStringLiteral("you"), you},
        {QStringLiteral("image"), hasImage ? toolIconURL("square", name) : QString()},
        {QStringLiteral("library"), visual.asset && visual.asset->starts_with(WorkflowIconCache::templateFolder)},
        {QStringLiteral("symbol"), QString::fromStdString(visual.symbol)},
    };
}

QVariantMap ToolIcons::roundBadge(const QString& name) const
{
    const WorkflowIconCache::Style style = ToolIconStore::roundBadges().style(name.toStdString());
    return {
        {QStringLiteral("image"), style.image ? toolIconURL("round", name) : QString()},
        {QStringLiteral("template"), style.isTemplate},
        {QStringLiteral("background"), style.background},
        {QStringLiteral("foreground"), style.foreground},
        {QStringLiteral("symbol"), QString::fromStdString(style.symbol)},
    };
}

ToolIconImageProvider::ToolIconImageProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}

QImage ToolIconImageProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize)
{
    const QSize side(requestedSize.width() > 0 ? requestedSize.width() : toolIconDefaultSide,
        requestedSize.height() > 0 ? requestedSize.height() : toolIconDefaultSide);
    if (size != nullptr)
        *size = side;
    const qsizetype slash = id.indexOf(QLatin1Char('/'));
    const QString badge = id.left(slash);
    const std::string name = QByteArray::fromHex(id.mid(slash + 1).toLatin1()).toStdString();
    if (slash > 0 && badge == QStringLiteral("square")) {
        if (const auto image = ToolIconStore::squareBadges().image(name, ToolVisual::resolve(name)))
            return image->draw(side);
    } else if (slash > 0 && badge == QStringLiteral("round")) {
        const WorkflowIconCache::Style style = ToolIconStore::roundBadges().style(name);
        if (style.image)
            return style.image->draw(side, style.isTemplate ? std::optional(style.foreground) : std::nullopt);
    }
    QImage empty(side, QImage::Format_ARGB32_Premultiplied);
    empty.fill(Qt::transparent);
    return empty;
}

} // namespace skeinwell

#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include <QObject>
#include <QQuickImageProvider>
#include <QVariantMap>

namespace skeinwell {

class BrandIconCache;
class ToolImageSource;
class WorkflowIconCache;

// The process's tool icons: the application's "BrandIcons" folder, the
// desktop's application folders, and the two badge caches over them. GUI
// thread only.
namespace ToolIconStore {

// Chooses the sources before the first badge is drawn; a later call starts
// over with empty caches. Until then there is no folder and no application.
void configure(std::optional<std::filesystem::path> brandFolder, std::vector<std::filesystem::path> applicationFolders);
// The same with the sources given, for tests.
void configure(std::shared_ptr<ToolImageSource> source);
BrandIconCache& squareBadges();
WorkflowIconCache& roundBadges();

} // namespace ToolIconStore

// What the badge views draw for a tool name, from the shared caches: the
// module's singleton "ToolIcons".
// Images come from "image://toolicon/square/<name>" and
// "image://toolicon/round/<name>" (the name's UTF-8 bytes in hex).
class ToolIcons final : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // {you, image (URL or ""), library, symbol}
    Q_INVOKABLE QVariantMap squareBadge(const QString& name) const;
    // {image (URL or ""), template, background, foreground, symbol}
    Q_INVOKABLE QVariantMap roundBadge(const QString& name) const;
};

// Draws the badge images synchronously on the GUI thread, where the caches
// live; a round badge's template is tinted with its foreground colour.
class ToolIconImageProvider final : public QQuickImageProvider {
public:
    static constexpr const char* scheme = "toolicon";

    ToolIconImageProvider();

    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;
};

} // namespace skeinwell

#include "Skeinwell/Workspace/ToolImageSource.hpp"

#include <QIcon>

#include "SkeinwellCore/Files/LocalFiles.hpp"

namespace skeinwell {

DesktopToolImageSource::DesktopToolImageSource(
    std::optional<std::filesystem::path> resourceFolder, std::vector<std::filesystem::path> applicationFolders)
    : m_resourceFolder(std::move(resourceFolder)), m_applicationFolders(std::move(applicationFolders))
{
}

std::optional<ToolImage> DesktopToolImageSource::resourceImage(std::string_view asset)
{
    if (!m_resourceFolder || asset.empty())
        return std::nullopt;
    return ToolImage::fromFile(*m_resourceFolder / std::filesystem::path(asset));
}

std::optional<std::string> DesktopToolImageSource::resourceText(std::string_view path)
{
    if (!m_resourceFolder)
        return std::nullopt;
    try {
        FileRead read = LocalFiles().readFile(*m_resourceFolder / std::filesystem::path(path), maximumTextBytes);
        if (read.outcome == FileRead::Outcome::read)
            return std::move(read.bytes);
    } catch (const std::exception&) {
        // An unreadable file is a missing one: the fallbacks apply.
    }
    return std::nullopt;
}

const DesktopEntryIndex& DesktopToolImageSource::index()
{
    if (!m_index)
        m_index = DesktopEntryIndex::build(m_applicationFolders);
    return *m_index;
}

std::optional<ToolImage> DesktopToolImageSource::entryIcon(const DesktopEntry& entry)
{
    if (entry.icon.empty())
        return std::nullopt;
    if (entry.icon.front() == '/')
        return ToolImage::fromFile(entry.icon);
    const QString name = QString::fromStdString(entry.icon);
    // Names missing from the desktop's theme are looked up in the base
    // theme every application fills.
    if (QIcon::fallbackThemeName().isEmpty())
        QIcon::setFallbackThemeName(QStringLiteral("hicolor"));
    QIcon icon = QIcon::fromTheme(name);
    if (icon.isNull())
        return std::nullopt;
    return ToolImage(std::move(icon));
}

std::optional<ToolImage> DesktopToolImageSource::firstIcon(const std::vector<const DesktopEntry*>& entries)
{
    // An entry whose icon does not load is as good as no application.
    for (const DesktopEntry* entry : entries)
        if (std::optional<ToolImage> icon = entryIcon(*entry))
            return icon;
    return std::nullopt;
}

std::optional<ToolImage> DesktopToolImageSource::applicationIcon(std::string_view applicationID)
{
    return firstIcon(index().byApplicationID(applicationID));
}

std::optional<ToolImage> DesktopToolImageSource::applicationIconNamed(std::string_view name)
{
    return firstIcon(index().byName(name));
}

} // namespace skeinwell

#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Skeinwell/Workspace/ToolImage.hpp"
#include "SkeinwellRuntime/Desktop/DesktopEntryIndex.hpp"

namespace skeinwell {

// Where the tool icons come from: the application's "BrandIcons" folder and
// the desktop's installed applications. Used on the GUI thread only.
class ToolImageSource {
public:
    virtual ~ToolImageSource() = default;

    // Whether the application has its "BrandIcons" folder.
    virtual bool hasResourceFolder() const = 0;
    // The image at `asset` inside that folder; none when it does not load.
    virtual std::optional<ToolImage> resourceImage(std::string_view asset) = 0;
    // The text of the file at `path` inside that folder.
    virtual std::optional<std::string> resourceText(std::string_view path) = 0;
    // The icon of the installed application with this id, or named `name`.
    virtual std::optional<ToolImage> applicationIcon(std::string_view applicationID) = 0;
    virtual std::optional<ToolImage> applicationIconNamed(std::string_view name) = 0;
};

// The real sources: a folder on disk and the desktop entries of the given
// application folders, indexed on first use.
class DesktopToolImageSource final : public ToolImageSource {
public:
    // Colour tables and catalogues are small; this bounds what is read.
    static constexpr std::uint64_t maximumTextBytes = 256 * 1024;

    DesktopToolImageSource(
        std::optional<std::filesystem::path> resourceFolder, std::vector<std::filesystem::path> applicationFolders);

    bool hasResourceFolder() const override { return m_resourceFolder.has_value(); }
    std::optional<ToolImage> resourceImage(std::string_view asset) override;
    std::optional<std::string> resourceText(std::string_view path) override;
    std::optional<ToolImage> applicationIcon(std::string_view applicationID) override;
    std::optional<ToolImage> applicationIconNamed(std::string_view name) override;

    // An entry's icon: a file path, or a name in the desktop's icon theme
    // (then the "hicolor" theme). None when it does not load.
    static std::optional<ToolImage> entryIcon(const DesktopEntry& entry);

private:
    const DesktopEntryIndex& index();
    static std::optional<ToolImage> firstIcon(const std::vector<const DesktopEntry*>& entries);

    std::optional<std::filesystem::path> m_resourceFolder;
    std::vector<std::filesystem::path> m_applicationFolders;
    std::optional<DesktopEntryIndex> m_index;
};

} // namespace skeinwell

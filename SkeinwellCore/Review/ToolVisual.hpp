#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace skeinwell {

// The brand images the application ships in its "BrandIcons" folder, by tool
// name: "catalog.json" in that folder maps normalised tool names ("gmail",
// "googlesheets") to image paths relative to the folder.
class BrandCatalog {
public:
    static constexpr std::string_view fileName = "catalog.json";
    // The catalogue is our own small table; anything bigger is not it.
    static constexpr std::uint64_t maximumBytes = 256 * 1024;

    BrandCatalog() = default;
    explicit BrandCatalog(std::map<std::string, std::string, std::less<>> assets) : m_assets(std::move(assets)) {}

    // The catalogue of `folder`. A missing folder or file, a file that is not
    // one JSON object of texts, or one too large gives an empty catalogue,
    // silently: tools are then drawn from the rules and symbols alone. An
    // entry whose path is absolute or climbs out of the folder is left out.
    static BrandCatalog load(const std::filesystem::path& folder);
    // The catalogue in the text of "catalog.json", by the same rules.
    static BrandCatalog parse(std::string_view text);

    // The application names its installed "BrandIcons" folder once at start,
    // before any tool is drawn; the shared catalogue is read from it on first
    // use and then only read. Without a folder it is empty.
    static void useFolder(std::filesystem::path folder);
    static const BrandCatalog& shared();

    // The asset for a normalised tool name.
    std::optional<std::string_view> asset(std::string_view normalizedName) const;
    bool empty() const { return m_assets.empty(); }

private:
    std::map<std::string, std::string, std::less<>> m_assets;
};

// How a tool named in a suggestion is drawn: a brand image of the
// "BrandIcons" folder, the icon of an installed application, or a symbol.
// Application ids and symbol names are kept as written; the tool-icon views
// map them to the desktop's application ids and icon names and fall back to
// the symbol for an application the desktop does not have.
struct ToolVisual {
    static constexpr std::string_view defaultSymbol = "app.fill";

    std::optional<std::string> asset;    // relative to the "BrandIcons" folder
    std::optional<std::string> bundleID; // an installed application's id
    std::string symbol = std::string(defaultSymbol);

    bool operator==(const ToolVisual&) const = default;

    // The visual for a tool name, from the fixed rules first, then from the
    // shared brand catalogue.
    static ToolVisual resolve(std::string_view name);
    static ToolVisual resolve(std::string_view name, const BrandCatalog& catalog);

    // Lower-cased, with only its letters and numbers kept: "Acme CRM (EU)"
    // becomes "acmecrmeu". The form of the catalogue's keys.
    static std::string normalized(std::string_view name);
};

} // namespace skeinwell

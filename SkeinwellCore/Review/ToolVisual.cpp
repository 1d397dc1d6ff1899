#include "SkeinwellCore/Review/ToolVisual.hpp"

#include <array>
#include <mutex>
#include <vector>

#include "SkeinwellCore/Files/LocalFiles.hpp"
#include "SkeinwellCore/Foundation/Errors.hpp"
#include "SkeinwellCore/Foundation/Json.hpp"
#include "SkeinwellCore/Foundation/KnownHosts.hpp"
#include "SkeinwellCore/Foundation/Text.hpp"

namespace skeinwell {

namespace {

// One rule of the fixed table: the names it matches exactly, the beginnings
// and endings it matches, and the visual it gives.
struct VisualRule {
    std::vector<std::string_view> names{};
    std::vector<std::string_view> prefixes{};
    std::vector<std::string_view> suffixes{};
    std::optional<std::string_view> asset{};
    std::optional<std::string_view> bundleID{};
    std::string_view symbol = ToolVisual::defaultSymbol;

    bool matches(std::string_view key) const
    {
        for (std::string_view name : names)
            if (key == name)
                return true;
        for (std::string_view prefix : prefixes)
            if (key.starts_with(prefix))
                return true;
        for (std::string_view suffix : suffixes)
            if (key.ends_with(suffix))
                return true;
        return false;
    }
};

// Tried in order; the first rule that matches decides.
const std::vector<VisualRule>& visualRules()
{
    static const std::vector<VisualRule> rules = {
        {.names = {"chatgpt", "chatgpt (openai)", "openai", "openai (chatgpt)"}, .asset = "Library/openai.svg"},
        {.names = {"tally", KnownHosts::tally}, .prefixes = {"tally in "}, .asset = "tally.png"},
        {.names = {"webflow", "webflow cms"}, .asset = "webflow.png"},
        {.names = {"stripe", "stripe payments", KnownHosts::stripe}, .asset = "stripe.png"},
        {.names = {"google sheets", "google sheet", "google spreadsheets", "sheets"}, .asset = "google-sheets.svg"},
        {.names = {"mailchimp"}, .asset = "mailchimp.png"},
        {.names = {"make", KnownHosts::make, "integromat"}, .asset = "make.ico"},
        {.names = {"chrome", "google chrome"}, .prefixes = {"google chrome /"}, .bundleID = "com.google.Chrome",
            .symbol = "globe"},
        {.names = {"safari"}, .bundleID = "com.apple.Safari", .symbol = "globe"},
        {.names = {"finder"}, .bundleID = "com.apple.finder", .symbol = "folder.fill"},
        {.names = {"shortcuts", "apple shortcuts", "macos shortcuts"}, .bundleID = "com.apple.shortcuts",
            .symbol = "square.stack.3d.up.fill"},
        {.names = {"notes", "apple notes"}, .bundleID = "com.apple.Notes", .symbol = "note.text"},
        {.names = {"calendar", "apple calendar"}, .bundleID = "com.apple.iCal", .symbol = "calendar"},
        {.names = {"mail", "apple mail"}, .bundleID = "com.apple.mail", .symbol = "envelope.fill"},
        {.names = {"local files", "local folder", "folder", "downloads"}, .suffixes = {" folder"},
            .symbol = "folder.fill"},
        {.names = {"desktop automation", "local automation"}, .symbol = "gearshape.2.fill"},
        {.names = {"http", "webhook"}, .symbol = "network"},
    };
    return rules;
}

// A name such as "Gmail in Chrome" or "Gmail (work)" is looked up by what
// comes before these, tried in order.
constexpr std::array<std::string_view, 7> nameSeparators = {
    " in ", " / ", " \xE2\x86\x92 ", " - ", " \xE2\x80\x94 ", " \xE2\x80\x93 ", " ("};

ToolVisual fromRule(const VisualRule& rule)
{
    ToolVisual visual;
    if (rule.asset)
        visual.asset = std::string(*rule.asset);
    if (rule.bundleID)
        visual.bundleID = std::string(*rule.bundleID);
    visual.symbol = std::string(rule.symbol);
    return visual;
}

std::optional<std::string_view> catalogAsset(std::string_view name, const BrandCatalog& catalog)
{
    const std::string key = ToolVisual::normalized(name);
    return key.empty() ? std::nullopt : catalog.asset(key);
}

// An asset path stays inside the folder: relative, and never through "..".
bool staysInsideFolder(std::string_view path)
{
    if (path.empty() || path.front() == '/')
        return false;
    for (const std::filesystem::path& part : std::filesystem::path(path))
        if (part == "..")
            return false;
    return true;
}

std::mutex& folderMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::optional<std::filesystem::path>& installedFolder()
{
    static std::optional<std::filesystem::path> folder;
    return folder;
}

} // namespace

BrandCatalog BrandCatalog::load(const std::filesystem::path& folder)
{
    try {
        const FileRead read = LocalFiles().readFile(folder / fileName, maximumBytes);
        return read.outcome == FileRead::Outcome::read ? parse(read.bytes) : BrandCatalog();
    } catch (const std::exception&) {
        // An unreadable folder: the tools are drawn without brand images.
        return {};
    }
}

BrandCatalog BrandCatalog::parse(std::string_view text)
{
    nlohmann::json document;
    try {
        document = JsonReader::parse(text);
    } catch (const DecodingError&) {
        return {};
    }
    if (!document.is_object())
        return {};
    std::map<std::string, std::string, std::less<>> assets;
    for (const auto& [name, asset] : document.items()) {
        if (!asset.is_string())
            return {};
        std::string path = asset.get<std::string>();
        if (staysInsideFolder(path))
            assets.emplace(name, std::move(path));
    }
    return BrandCatalog(std::move(assets));
}

void BrandCatalog::useFolder(std::filesystem::path folder)
{
    const std::lock_guard lock(folderMutex());
    installedFolder() = std::move(folder);
}

const BrandCatalog& BrandCatalog::shared()
{
    static const BrandCatalog catalog = [] {
        std::optional<std::filesystem::path> folder;
        {
            const std::lock_guard lock(folderMutex());
            folder = installedFolder();
        }
        return folder ? load(*folder) : BrandCatalog();
    }();
    return catalog;
}

std::optional<std::string_view> BrandCatalog::asset(std::string_view normalizedName) const
{
    const auto found = m_assets.find(normalizedName);
    if (found == m_assets.end())
        return std::nullopt;
    return std::string_view(found->second);
}

ToolVisual ToolVisual::resolve(std::string_view name) { return resolve(name, BrandCatalog::shared()); }

ToolVisual ToolVisual::resolve(std::string_view name, const BrandCatalog& catalog)
{
    const std::string key = Text::trimmed(Text::lowercased(name));
    for (const VisualRule& rule : visualRules())
        if (rule.matches(key))
            return fromRule(rule);
    std::optional<std::string_view> asset = catalogAsset(key, catalog);
    for (std::size_t i = 0; !asset && i < nameSeparators.size(); ++i) {
        const std::size_t at = key.find(nameSeparators[i]);
        if (at != std::string::npos)
            asset = catalogAsset(std::string_view(key).substr(0, at), catalog);
    }
    ToolVisual visual;
    if (asset)
        visual.asset = std::string(*asset);
    return visual;
}

std::string ToolVisual::normalized(std::string_view name)
{
    std::string out;
    for (const std::string& run : Text::splitNonAlphanumeric(Text::lowercased(name)))
        out += run;
    return out;
}

} // namespace skeinwell

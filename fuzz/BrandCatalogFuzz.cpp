// The brand catalogue on arbitrary text: reading it never fails, every asset
// it keeps stays inside the images folder, and names resolve against it.
#include <filesystem>

#include "SkeinwellCore/Review/ToolVisual.hpp"
#include "fuzz/FuzzSupport.hpp"

using namespace skeinwell;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text = fuzzing::textOf(data, size);
    const BrandCatalog catalog = BrandCatalog::parse(text);
    const nlohmann::json document = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (!document.is_object())
        return 0;
    for (const auto& [name, value] : document.items()) {
        const std::optional<std::string_view> asset = catalog.asset(name);
        if (!asset)
            continue;
        const std::filesystem::path path(*asset);
        fuzzing::require(path.is_relative(), "a kept asset is relative to the folder");
        for (const std::filesystem::path& part : path)
            fuzzing::require(part != "..", "a kept asset never climbs out of the folder");
        // A catalogued name in normalised form is drawn from a rule or from its asset.
        const ToolVisual visual = ToolVisual::resolve(name, catalog);
        fuzzing::require(visual.asset.has_value() || visual.bundleID.has_value() || visual.symbol != "app.fill"
                || ToolVisual::normalized(name) != name || name.empty(),
            "a catalogued name is drawn from the rules or the catalogue");
    }
    ToolVisual::resolve(text, catalog);
    return 0;
}

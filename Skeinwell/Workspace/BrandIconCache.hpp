#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "Skeinwell/Workspace/ToolImage.hpp"
#include "SkeinwellCore/Review/ToolVisual.hpp"

namespace skeinwell {

class ToolImageSource;

// The images of the square tool badge, looked up once per tool name and
// visual: a brand image of the application's folder, else an installed
// application's icon, else nothing (the badge then draws the symbol).
// Misses are kept like hits. GUI thread only.
class BrandIconCache {
public:
    // The image, or none when the lookup found nothing.
    using Lookup = std::optional<ToolImage>;
    // A full cache is emptied at once rather than evicting entries.
    static constexpr std::size_t capacity = 256;

    explicit BrandIconCache(ToolImageSource& source) : m_source(source) {}

    // "name|asset|applicationID", absent parts empty.
    static std::string key(std::string_view name, const ToolVisual& visual);

    // The cached lookup for the tool; looks it up on the first ask.
    Lookup image(std::string_view name, const ToolVisual& visual);
    // One lookup, uncached. A brand asset decides alone: when its file does
    // not load, no application icon is tried.
    Lookup load(std::string_view name, const ToolVisual& visual);

    std::size_t size() const { return m_values.size(); }

private:
    ToolImageSource& m_source;
    std::unordered_map<std::string, Lookup> m_values;
};

} // namespace skeinwell

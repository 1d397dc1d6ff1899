#include "Skeinwell/Workspace/BrandIconCache.hpp"

#include "Skeinwell/Workspace/ToolImageSource.hpp"

namespace skeinwell {

std::string BrandIconCache::key(std::string_view name, const ToolVisual& visual)
{
    std::string key(name);
    key += '|';
    key += visual.asset.value_or(std::string());
    key += '|';
    key += visual.bundleID.value_or(std::string());
    return key;
}

BrandIconCache::Lookup BrandIconCache::image(std::string_view name, const ToolVisual& visual)
{
    std::string cacheKey = key(name, visual);
    if (const auto found = m_values.find(cacheKey); found != m_values.end())
        return found->second;
    Lookup lookup = load(name, visual);
    if (m_values.size() >= capacity)
        m_values.clear();
    m_values.emplace(std::move(cacheKey), lookup);
    return lookup;
}

BrandIconCache::Lookup BrandIconCache::load(std::string_view name, const ToolVisual& visual)
{
    if (visual.asset && m_source.hasResourceFolder())
        return m_source.resourceImage(*visual.asset);
    if (visual.bundleID)
        if (Lookup icon = m_source.applicationIcon(*visual.bundleID))
            return icon;
    return m_source.applicationIconNamed(name);
}

} // namespace skeinwell

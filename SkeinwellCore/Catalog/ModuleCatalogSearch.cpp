#include "SkeinwellCore/Catalog/ModuleCatalogSearch.hpp"

#include <stdexcept>

namespace skeinwell::ModuleCatalog {

namespace {

std::optional<Regex> compiled(const std::string& pattern)
{
    try {
        return Regex(pattern, Regex::caseInsensitive);
    } catch (const std::invalid_argument&) {
        return std::nullopt;
    }
}

} // namespace

std::string_view lastPathComponent(std::string_view path)
{
    const std::size_t dot = path.rfind('.');
    return dot == std::string_view::npos ? path : path.substr(dot + 1);
}

bool WordMentions::operator()(std::string_view text, std::string_view name)
{
    if (name.empty())
        return false;
    auto pattern = m_patterns.find(name);
    if (pattern == m_patterns.end())
        pattern = m_patterns
                      .emplace(std::string(name),
                               compiled("(?<![a-zA-Z0-9])" + Regex::escape(name) + "(?![a-zA-Z0-9])"))
                      .first;
    return pattern->second && pattern->second->search(text);
}

std::optional<Regex> aliasPattern(std::string_view alias) { return compiled("\\b" + Regex::escape(alias) + "\\b"); }

} // namespace skeinwell::ModuleCatalog

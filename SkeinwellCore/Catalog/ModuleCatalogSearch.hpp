#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "SkeinwellCore/Foundation/Regex.hpp"

// The text tests of the module catalogue's queries and check.
namespace skeinwell::ModuleCatalog {

// A field is known by its label, its path and the part of its path after
// the last "." (the whole path when it has none).
std::string_view lastPathComponent(std::string_view path);

// Whether a text mentions a name as a whole word: case-insensitive, and the
// name touches no ASCII letter or digit on either side, whatever else
// surrounds it (so "Spreadsheet ID:" mentions "Spreadsheet ID"). An empty
// name is never mentioned. The name is outside text and is matched
// literally. Compiled patterns are kept for the life of the object, which
// serves one check.
class WordMentions {
public:
    bool operator()(std::string_view text, std::string_view name);

private:
    std::map<std::string, std::optional<Regex>, std::less<>> m_patterns;
};

// The pattern of an alias mention: the alias, matched literally and ignoring
// case, between two word boundaries in the regular-expression engine's
// Unicode sense. Nothing when it cannot be compiled: such an alias is never
// mentioned.
std::optional<Regex> aliasPattern(std::string_view alias);

} // namespace skeinwell::ModuleCatalog

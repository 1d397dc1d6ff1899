// The one-pass search of many needles on arbitrary bytes, against the search
// of each needle alone: the same answer for any needles and any haystack,
// ill-formed ones included, and the exclusion matcher built on it answers as
// its terms searched one by one.
#include "SkeinwellCore/Foundation/Text.hpp"
#include "SkeinwellCore/Privacy/LiteralSearch.hpp"
#include "SkeinwellCore/Privacy/Privacy.hpp"
#include "fuzz/FuzzSupport.hpp"

using namespace skeinwell;

namespace {

std::vector<std::string> linesOf(std::string_view text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        lines.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// The window's parts, as the capture records them: up to a tab each.
std::string_view partOf(std::string_view& text)
{
    const std::size_t tab = std::min(text.find('\t'), text.size());
    const std::string_view part = text.substr(0, tab);
    text.remove_prefix(std::min(tab + 1, text.size()));
    return part;
}

} // namespace

// The first half holds the needles, one a line; the second half is searched.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text = fuzzing::textOf(data, size);
    const std::string_view terms = text.substr(0, size / 2);
    const std::string_view haystack = text.substr(size / 2);

    const std::vector<std::string> needles = linesOf(terms);
    fuzzing::require(LiteralSearch::NeedleSet(needles).foundIn(haystack) == LiteralSearch::containsAny(needles, haystack),
        "the set finds a needle exactly when one needle alone is found");

    std::string_view window = haystack;
    const std::string_view app = partOf(window);
    const std::string_view bundleID = partOf(window);
    const std::string_view title = window;
    const Privacy::ExclusionMatcher matcher(terms);
    const std::string identity = std::string(app) + " " + std::string(bundleID);
    const bool eachTerm = LiteralSearch::containsAny(Privacy::desktopExclusionTerms, Text::matchingForm(identity))
        || LiteralSearch::containsAny(matcher.needles(), Text::matchingForm(identity + " " + std::string(title)));
    fuzzing::require(matcher.excludes(app, bundleID, title) == eachTerm, "the matcher answers as each term alone");
    return 0;
}

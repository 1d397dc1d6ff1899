#include "SkeinwellCore/Privacy/LiteralSearch.hpp"

#include <algorithm>
#include <cstring>

#include "SkeinwellCore/Foundation/Text.hpp"

namespace skeinwell::LiteralSearch {

bool contains(std::string_view needle, std::string_view haystack)
{
    return Text::findOnGraphemeBoundaries(haystack, needle).has_value();
}

bool containsAny(std::span<const std::string> needles, std::string_view haystack)
{
    for (const std::string& needle : needles)
        if (contains(needle, haystack))
            return true;
    return false;
}

bool containsAny(std::span<const std::string_view> needles, std::string_view haystack)
{
    for (std::string_view needle : needles)
        if (contains(needle, haystack))
            return true;
    return false;
}

namespace {

// Blocks are the two bytes that end at an offset, folded into 12 bits. Two
// lower-case ASCII blocks share a slot only when their first bytes differ
// in the low three bits and their second bytes make up for it, which
// lower-case letters cannot. Slots shared by other blocks only make the pass
// skip less.
constexpr std::size_t blockSlots = 4096;
// Beyond this the pass gains little by skipping further.
constexpr std::size_t widestWindow = 32;

std::size_t blockSlot(std::string_view text, std::size_t end)
{
    const auto first = static_cast<unsigned char>(text[end - 1]);
    const auto second = static_cast<unsigned char>(text[end]);
    return ((std::size_t{first} << 5) ^ second) & (blockSlots - 1);
}

constexpr std::string_view replacementCharacter = "\xEF\xBF\xBD";

} // namespace

NeedleSet::NeedleSet(std::span<const std::string> needles)
    : m_needles(needles.begin(), needles.end())
{
    index();
}

NeedleSet::NeedleSet(std::span<const std::string_view> needles)
    : m_needles(needles.begin(), needles.end())
{
    index();
}

// The multi-needle form of a skip search: the pass looks at the window's
// last block; where no needle's window holds that block, no needle can
// start within the window, and where one does, the pass moves only as far
// as that needle's block allows. A window that ends as some needle's window
// ends is compared with those needles.
void NeedleSet::index()
{
    std::vector<std::uint32_t> scanned;
    for (std::uint32_t at = 0; at < m_needles.size(); ++at) {
        const std::string& needle = m_needles[at];
        if (needle.empty())
            continue;
        if (needle.size() < 2 || needle.find(replacementCharacter) != std::string::npos)
            m_searchedAlways.push_back(at);
        else
            scanned.push_back(at);
    }
    if (scanned.empty())
        return;
    m_window = widestWindow;
    for (const std::uint32_t at : scanned)
        m_window = std::min(m_window, m_needles[at].size());

    m_shifts.assign(blockSlots, static_cast<std::uint8_t>(m_window - 1));
    std::vector<std::vector<std::uint32_t>> ending(blockSlots);
    for (const std::uint32_t at : scanned) {
        const std::string_view window = std::string_view(m_needles[at]).substr(0, m_window);
        for (std::size_t end = 1; end < m_window; ++end) {
            std::uint8_t& shift = m_shifts[blockSlot(window, end)];
            shift = std::min(shift, static_cast<std::uint8_t>(m_window - 1 - end));
        }
        ending[blockSlot(window, m_window - 1)].push_back(at);
    }
    m_endingStarts.reserve(blockSlots + 1);
    for (const std::vector<std::uint32_t>& needles : ending) {
        m_endingStarts.push_back(static_cast<std::uint32_t>(m_ending.size()));
        m_ending.insert(m_ending.end(), needles.begin(), needles.end());
    }
    m_endingStarts.push_back(static_cast<std::uint32_t>(m_ending.size()));
}

// Each needle whose bytes the pass finds is searched once on character
// boundaries: where a needle is found, the first occurrence is found.
bool NeedleSet::foundIn(std::string_view haystack) const
{
    for (const std::uint32_t at : m_searchedAlways)
        if (contains(m_needles[at], haystack))
            return true;
    if (m_window == 0)
        return false;
    std::vector<bool> searched;
    for (std::size_t end = m_window - 1; end < haystack.size();) {
        const std::size_t slot = blockSlot(haystack, end);
        if (const std::uint8_t shift = m_shifts[slot]; shift > 0) {
            end += shift;
            continue;
        }
        const std::size_t start = end + 1 - m_window;
        for (std::uint32_t i = m_endingStarts[slot]; i < m_endingStarts[slot + 1]; ++i) {
            const std::string& needle = m_needles[m_ending[i]];
            if (needle.size() > haystack.size() - start
                || std::memcmp(needle.data(), haystack.data() + start, needle.size()) != 0)
                continue;
            if (searched.empty())
                searched.resize(m_needles.size());
            if (searched[m_ending[i]])
                continue;
            searched[m_ending[i]] = true;
            if (contains(needle, haystack))
                return true;
        }
        ++end;
    }
    return false;
}

} // namespace skeinwell::LiteralSearch

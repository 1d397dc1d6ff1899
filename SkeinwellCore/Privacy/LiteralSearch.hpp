#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Literal substring search for privacy and classification rules. Both sides
// are expected in matching form (Text::matchingForm: lower-cased and
// precomposed); an occurrence counts only when it starts and ends on
// character boundaries of the haystack, so a needle never matches part of a
// character made of several code points.
namespace skeinwell::LiteralSearch {

// An empty needle never matches.
bool contains(std::string_view needle, std::string_view haystack);
// True at the first needle that `contains` accepts; empty needles are skipped.
bool containsAny(std::span<const std::string> needles, std::string_view haystack);
bool containsAny(std::span<const std::string_view> needles, std::string_view haystack);

// A fixed list of needles asked about many haystacks, answering as
// `containsAny` over the same list. One pass over a haystack, skipping ahead
// as far as the needles' two-byte blocks allow, finds which needles' bytes
// it holds; only those are then searched on character boundaries. A search
// per needle reads a long haystack once for each needle. Safe to share
// between threads.
class NeedleSet {
public:
    NeedleSet() = default;
    explicit NeedleSet(std::span<const std::string> needles);
    explicit NeedleSet(std::span<const std::string_view> needles);

    bool foundIn(std::string_view haystack) const;

private:
    void index();

    std::vector<std::string> m_needles;
    // Searched whatever the pass finds: needles of one byte, and needles
    // holding U+FFFD, which a repaired haystack may hold where its bytes
    // do not.
    std::vector<std::uint32_t> m_searchedAlways;
    // How many bytes of each other needle the pass compares blocks with:
    // the shortest one's length, at least 2. Zero when there is none.
    std::size_t m_window = 0;
    // By a block's slot: how far the pass may skip when the window ends
    // with that block.
    std::vector<std::uint8_t> m_shifts;
    // By a block's slot, the needles whose window ends with it, as ranges
    // of m_ending.
    std::vector<std::uint32_t> m_endingStarts;
    std::vector<std::uint32_t> m_ending;
};

} // namespace skeinwell::LiteralSearch

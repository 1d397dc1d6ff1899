#pragma once

#include <istream>
#include <optional>
#include <vector>

namespace skeinwell {

// The text recognition engine's language files: a table of where each of
// the file's components starts (a count, then one offset for each, -1 for
// an absent one, little-endian), then the components one after another in
// the table's order.
namespace ModelFile {

// The component that holds the language's word list. Recognition here
// reads without it (the engine's "matrix" is off), yet the engine reads
// every component of a file into memory before it looks at its settings:
// the Latin-script model's list is 89 MB of its 90, and loading it whole
// cost a second of CPU and 270 MB at its peak where the rest costs 0.1 s.
inline constexpr std::size_t wordListComponent = 19;

// The language file read from `file` without its word list, in the same
// layout, reading only the components it keeps; the same bytes for a file
// that has none. None when the file's table does not describe its contents
// (too short, offsets that go back or beyond its end, a byte order other
// than little-endian) or it cannot be read.
std::optional<std::vector<char>> withoutWordList(std::istream& file);

} // namespace ModelFile

} // namespace skeinwell

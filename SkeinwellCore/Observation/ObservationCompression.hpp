#pragma once

#include <span>
#include <string>
#include <string_view>

namespace skeinwell {

struct Activity;

// The compact text in which every review request shows observations to the
// model: one JSON object per observation per line, in time order. A screen of
// the same window as the one before it may be written as a difference against
// it, whichever form is shortest. Review windows, batches and evidence stamps
// measure and fingerprint observations by these bytes, so the same
// observations always give exactly the same text.
namespace ObservationCompression {

// Placed in front of the lines so the model can rebuild delta records.
inline constexpr std::string_view instructions
    = "Screen records are chronological. A record has either visible_text or a delta against base_id.\n"
      "To reconstruct a delta, take prefix_lines from the START of the base text, then inserted_lines,\n"
      "then suffix_lines from the END of the base text, joining all lines with newlines.\n"
      "Alternatively, visible_lines lists the complete screen in order: each integer is a ZERO-BASED\n"
      "line index in base_id's reconstructed text; each string is a new literal line. Join with newlines.\n"
      "An empty insertion with all base lines retained means unchanged text, not a completed action.\n"
      "Each record retains its own ID and times. New app/window visits always start with full text.";

// "capture_quality" of an observation whose field values were read with low
// recognition confidence.
inline constexpr std::string_view lowConfidenceNote
    = "Low OCR confidence in visible field values; verify rather than guess.";

// The records of `entries`, sorted by timestamp (equal times keep their given
// order) and joined by line feeds, without a line feed at the end; empty for
// no entries. Never fails.
std::string text(std::span<const Activity> entries);
// The same for observations held elsewhere, without copying them.
std::string textOf(std::span<const Activity* const> entries);

} // namespace ObservationCompression

} // namespace skeinwell

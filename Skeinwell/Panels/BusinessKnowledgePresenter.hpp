#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "SkeinwellCore/BusinessKnowledge/BusinessFact.hpp"

namespace skeinwell {

// The business-knowledge editor's rules: how many facts are listed, what
// each fact's status line says, when the notes may be saved and whether
// "Save" clears the memory or saves the notes.
namespace BusinessKnowledgePresenter {

// Facts listed before "Show all".
inline constexpr std::size_t collapsedFacts = 8;
// The notes' limit, in characters as the user perceives them.
inline constexpr std::size_t maximumNoteCharacters = 6000;

std::size_t listedFacts(std::size_t count, bool showAllFacts);
// "Show all" or "Show fewer"; none with eight facts or fewer.
std::optional<std::string> toggleLabel(std::size_t count, bool showAllFacts);
// "Your answer", "Confirmed by you" or "Seen in your work · not confirmed".
std::string statusLine(const BusinessFact& fact);
// The fact's tooltip: where it came from, and the day it was last
// confirmed in the medium date style of `localeID` in `timeZoneID`.
std::string factTooltip(const BusinessFact& fact, std::string_view localeID, std::string_view timeZoneID);
// The draft as typed fits: counted in grapheme clusters, never trimmed.
bool canSave(std::string_view draft);

enum class SaveAction { clearMemory, saveNotes };
// Clears only after "Clear" with nothing typed since: a draft of spaces is
// saved as notes.
SaveAction saveAction(bool clearMemory, std::string_view draft);

} // namespace BusinessKnowledgePresenter

} // namespace skeinwell

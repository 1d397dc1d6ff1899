#include "Skeinwell/BusinessKnowledgePresenter.hpp"

#include <algorithm>

#include "SkeinwellCore/Foundation/Text.hpp"

namespace skeinwell::BusinessKnowledgePresenter {

std::size_t listedFacts(std::size_t count, bool showAllFacts)
{
    return showAllFacts ? count : std::min(count, collapsedFacts);
}

std::optional<std::string> toggleLabel(std::size_t count, bool showAllFacts)
{
    if (count <= collapsedFacts)
        return std::nullopt;
    return showAllFacts ? "Show fewer" : "Show all";
}

std::string statusLine(const BusinessFact& fact)
{
    if (fact.kind == BusinessFact::Kind::workflowAnswer)
        return "Your answer";
    if (fact.isOwnerConfirmed())
        return "Confirmed by you";
    return "Seen in your work \u00B7 not confirmed";
}

bool canSave(std::string_view draft) { return Text::graphemeCount(draft) <= maximumNoteCharacters; }

SaveAction saveAction(bool clearMemory, std::string_view draft)
{
    return clearMemory && draft.empty() ? SaveAction::clearMemory : SaveAction::saveNotes;
}

} // namespace skeinwell::BusinessKnowledgePresenter

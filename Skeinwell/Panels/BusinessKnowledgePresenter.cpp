#include "Skeinwell/Panels/BusinessKnowledgePresenter.hpp"

#include <algorithm>
#include <memory>

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>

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

std::string factTooltip(const BusinessFact& fact, std::string_view localeID, std::string_view timeZoneID)
{
    std::string day;
    const std::unique_ptr<icu::DateFormat> format(
        icu::DateFormat::createDateInstance(icu::DateFormat::kMedium, icu::Locale(std::string(localeID).c_str())));
    if (format) {
        format->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(timeZoneID)));
        icu::UnicodeString text;
        format->format(fact.lastConfirmedAt.unixSeconds() * 1000.0, text);
        text.toUTF8String(day);
    } else {
        day = fact.lastConfirmedAt.iso8601();
    }
    return "Source: " + fact.sourceReference + "\nUpdated: " + day;
}

bool canSave(std::string_view draft) { return Text::graphemeCount(draft) <= maximumNoteCharacters; }

SaveAction saveAction(bool clearMemory, std::string_view draft)
{
    return clearMemory && draft.empty() ? SaveAction::clearMemory : SaveAction::saveNotes;
}

} // namespace skeinwell::BusinessKnowledgePresenter

// A desktop entry's text as the installed-applications index reads it:
// never fails, and an entry it keeps has valid UTF-8 fields and its id.
#include "SkeinwellCore/Foundation/Text.hpp"
#include "SkeinwellRuntime/Desktop/DesktopEntryIndex.hpp"
#include "fuzz/FuzzSupport.hpp"

using namespace skeinwell;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text = fuzzing::textOf(data, size);
    const std::optional<DesktopEntry> entry = DesktopEntryIndex::parse(text, "org.example.App");
    if (!entry)
        return 0;
    fuzzing::require(Text::isValidUtf8(text), "only UTF-8 entries are kept");
    fuzzing::require(entry->id == "org.example.App", "an entry keeps the id of its file");
    fuzzing::require(Text::isValidUtf8(entry->name) && Text::isValidUtf8(entry->icon), "fields stay UTF-8");
    return 0;
}

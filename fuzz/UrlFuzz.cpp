// The address parser and the documentation source policy on arbitrary text:
// neither may fail, and the policy never admits what does not parse.
#include "SkeinwellCore/Foundation/Url.hpp"
#include "SkeinwellCore/Requirements/OfficialDocumentationSources.hpp"
#include "fuzz/FuzzSupport.hpp"

using namespace skeinwell;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text = fuzzing::textOf(data, size);
    const std::optional<Url> url = Url::parse(text);
    const bool official = SetupResearch::official(text);
    fuzzing::require(!official || url, "an official source is a well-formed address");
    const auto noAliases = [](std::string_view) { return std::vector<std::string>(); };
    SetupResearch::sourceSupportsPlatform("make", text);
    SetupResearch::sourceSupports("Google Sheets", text, std::nullopt, noAliases);
    SetupResearch::sourceSupports("Gmail", text, std::string_view("make"), noAliases);
    return 0;
}

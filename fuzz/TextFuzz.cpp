// The text helpers on arbitrary bytes: none fails, none returns text that
// is not valid UTF-8, and each answers for ill-formed bytes as it does for
// their repaired copy, with offsets inside that copy.
#include "SkeinwellCore/Foundation/Text.hpp"
#include "fuzz/FuzzSupport.hpp"

using namespace skeinwell;

namespace {

void requireValidPieces(const std::vector<std::string>& pieces)
{
    for (const std::string& piece : pieces)
        fuzzing::require(Text::isValidUtf8(piece), "every piece is valid UTF-8");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text = fuzzing::textOf(data, size);
    const std::string repaired = Text::repairUtf8(text);
    fuzzing::require(Text::isValidUtf8(repaired), "repaired text is valid UTF-8");
    fuzzing::require(Text::repairUtf8(repaired) == repaired, "repair changes valid text in nothing");

    const std::string trimmed = Text::trimmed(text);
    fuzzing::require(trimmed == Text::trimmed(repaired), "trimmed as the repaired copy");
    fuzzing::require(repaired.find(trimmed) != std::string::npos, "trimmed text is part of the repaired copy");
    const std::vector<std::string> words = Text::splitWhitespace(text);
    requireValidPieces(words);
    fuzzing::require(words == Text::splitWhitespace(repaired), "split as the repaired copy");
    fuzzing::require(Text::collapsedWhitespace(text) == Text::collapsedWhitespace(repaired), "collapsed as the copy");
    fuzzing::require(Text::isWhitespaceOnly(text) == words.empty(), "white space only when there is no word");
    const std::vector<std::string> runs = Text::splitNonAlphanumeric(text);
    requireValidPieces(runs);
    fuzzing::require(runs == Text::splitNonAlphanumeric(repaired), "runs as the repaired copy");

    const std::size_t count = Text::graphemeCount(text);
    for (const std::size_t wanted : {std::size_t{0}, std::size_t{1}, count / 2, count}) {
        const std::string prefix = Text::graphemePrefix(text, wanted);
        fuzzing::require(Text::isValidUtf8(prefix), "a prefix is valid UTF-8");
        fuzzing::require(repaired.compare(0, prefix.size(), prefix) == 0, "a prefix is one of the repaired copy");
    }
    for (const std::string& form : {Text::nfc(text), Text::lowercased(text), Text::uppercased(text),
             Text::caseFolded(text), Text::matchingForm(text)})
        fuzzing::require(Text::isValidUtf8(form), "a converted text is valid UTF-8");

    // The second half of the input searched in the first.
    const std::string_view haystack = text.substr(0, size / 2);
    const std::string_view needle = text.substr(size / 2);
    if (const auto found = Text::findOnGraphemeBoundaries(haystack, needle)) {
        const std::string repairedHaystack = Text::repairUtf8(haystack);
        fuzzing::require(found->begin <= found->end && found->end <= repairedHaystack.size(), "a range fits");
        fuzzing::require(repairedHaystack.substr(found->begin, found->end - found->begin) == needle,
            "a range holds the needle");
    }
    return 0;
}

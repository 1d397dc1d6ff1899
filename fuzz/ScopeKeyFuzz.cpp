// A privacy key file of any content: the key read is the file's bytes when
// there are exactly 32 of them; anything else is refused with the key
// message, and the file is never changed.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "SkeinwellCore/Files/LocalFiles.hpp"
#include "SkeinwellStorage/ScopeKey.hpp"
#include "fuzz/FuzzSupport.hpp"

using namespace skeinwell;
namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text = fuzzing::textOf(data, size);
    const fs::path keyFile = fuzzing::scratchFolder() / "redaction-scope.key";
    std::ofstream(keyFile, std::ios::binary | std::ios::trunc).write(text.data(), static_cast<std::streamsize>(size));

    try {
        const std::array<std::uint8_t, 32> key = obtainScopeKey(LocalFiles(), keyFile);
        fuzzing::require(size == key.size() && std::equal(key.begin(), key.end(), data), "the key is the file");
    } catch (const AnalysisError& error) {
        fuzzing::require(size != 32
                && error.what() == std::string(unreadableScopeKeyMessage) + " (in redaction-scope.key)",
            "a wrong length is refused, naming the file");
    }
    fuzzing::require(fuzzing::fileText(keyFile) == text, "the key file is never changed");
    return 0;
}

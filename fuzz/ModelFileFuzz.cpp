// A language file for the text recognition engine as it is read without
// its word list: any bytes are either refused or give a file whose table
// describes it, has no word list, and is read again as it is.
#include <sstream>
#include <string>

#include "SkeinwellRuntime/Recognition/ModelFile.hpp"
#include "fuzz/FuzzSupport.hpp"

using namespace skeinwell;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::istringstream file(std::string(reinterpret_cast<const char*>(data), size));
    const auto kept = ModelFile::withoutWordList(file);
    if (!kept)
        return 0;
    fuzzing::require(kept->size() <= size, "nothing is added");
    std::istringstream again(std::string(kept->begin(), kept->end()));
    const auto keptAgain = ModelFile::withoutWordList(again);
    fuzzing::require(keptAgain && *keptAgain == *kept, "a file without a word list is read as it is");
    return 0;
}

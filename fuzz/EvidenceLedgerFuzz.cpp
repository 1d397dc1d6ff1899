// An evidence-ledger part file as maintenance and reuse read it back: it
// either fails to decode or decodes to a part whose file bytes are stable,
// and pruning or removing references over it never fails (the file is only
// ever kept or removed).
#include <filesystem>
#include <fstream>
#include <string>

#include "SkeinwellCore/Analysis/EvidenceLedger.hpp"
#include "fuzz/FuzzSupport.hpp"

using namespace skeinwell;
namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text = fuzzing::textOf(data, size);
    std::string once;
    try {
        const nlohmann::json parsed = JsonReader::parse(text);
        once = EvidenceLedger::Part::fromJson(JsonReader(parsed)).encoded();
    } catch (const DecodingError&) {
    }
    if (!once.empty()) {
        const nlohmann::json reparsed = JsonReader::parse(once);
        fuzzing::require(EvidenceLedger::Part::fromJson(JsonReader(reparsed)).encoded() == once,
            "a part file encodes to the same bytes again");
    }

    const EvidenceLedger ledger(fuzzing::scratchFolder());
    const fs::path entry = fuzzing::scratchFolder() / "part.json";
    for (int pass = 0; pass < 2; ++pass) {
        std::ofstream(entry, std::ios::binary | std::ios::trunc).write(text.data(), static_cast<std::streamsize>(size));
        if (pass == 0)
            ledger.removeReferencing({"obs-1"}, {});
        else
            ledger.prune({"obs-1", "obs-2"}, Date{800'000'000});
    }
    fs::remove(entry);
    return 0;
}

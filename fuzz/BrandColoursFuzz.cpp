// The brand colour table on arbitrary text: reading never fails, and every
// colour it keeps is the whole of a plain base-16 text of its slug.
#include <charconv>

#include "SkeinwellCore/Review/BrandColours.hpp"
#include "fuzz/FuzzSupport.hpp"

using namespace skeinwell;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text = fuzzing::textOf(data, size);
    const BrandColourTable table = BrandColours::parse(text);
    const nlohmann::json document = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    fuzzing::require(table.empty() || document.is_array(), "only an array gives colours");
    for (const auto& [slug, colour] : table) {
        bool written = false;
        for (const nlohmann::json& entry : document) {
            const std::string hex = entry.at("hex").get<std::string>();
            std::uint32_t value = 0;
            const auto [end, error] = std::from_chars(hex.data(), hex.data() + hex.size(), value, 16);
            written = written
                || (entry.at("slug") == slug && error == std::errc() && end == hex.data() + hex.size() && value == colour);
        }
        fuzzing::require(written, "a kept colour is written in the table under its slug");
    }
    BrandColours::key(text);
    return 0;
}

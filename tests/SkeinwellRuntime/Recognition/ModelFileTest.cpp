#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "SkeinwellRuntime/Recognition/ModelFile.hpp"

using namespace skeinwell;

namespace {

void appendLittleEndian(std::string& bytes, std::uint64_t value, int width)
{
    for (int i = 0; i < width; ++i)
        bytes += static_cast<char>(value >> (8 * i) & 0xFF);
}

// A language file of the given components (none where absent), laid out as
// the engine writes them.
std::string fileOf(const std::vector<std::optional<std::string>>& components)
{
    std::string table;
    std::string data;
    appendLittleEndian(table, components.size(), 4);
    const std::uint64_t start = 4 + 8 * components.size();
    for (const auto& component : components) {
        appendLittleEndian(table, component ? start + data.size() : std::uint64_t(-1), 8);
        data += component.value_or("");
    }
    return table + data;
}

std::optional<std::string> withoutWordList(const std::string& file)
{
    std::istringstream stream(file);
    const auto kept = ModelFile::withoutWordList(stream);
    if (!kept)
        return std::nullopt;
    return std::string(kept->begin(), kept->end());
}

// A file of the engine's 24 components, as its current files are, with
// the word list and its neighbours present where asked.
std::vector<std::optional<std::string>> lstmComponents(bool withWordList)
{
    std::vector<std::optional<std::string>> components(24);
    components[17] = "network";
    components[18] = "punctuation";
    if (withWordList)
        components[ModelFile::wordListComponent] = std::string(5000, 'w');
    components[20] = "numbers";
    components[21] = "letters";
    components[22] = ""; // present and empty
    components[23] = "4.00";
    return components;
}

TEST(ModelFileTest, TheWordListIsLeftOutAndEveryOtherComponentKeptInPlace)
{
    const auto kept = withoutWordList(fileOf(lstmComponents(true)));
    ASSERT_TRUE(kept);
    EXPECT_EQ(*kept, fileOf(lstmComponents(false)));
    // Read again, a file without a word list is handed over as it is.
    EXPECT_EQ(withoutWordList(*kept), kept);
}

TEST(ModelFileTest, AFileWithoutAWordListOrWithFewerComponentsIsKeptWhole)
{
    for (const auto& components : std::vector<std::vector<std::optional<std::string>>>{
             lstmComponents(false),
             {std::string("only")},
             {std::nullopt, std::string("a"), std::nullopt, std::string("b")},
             {std::nullopt},
         }) {
        const auto file = fileOf(components);
        EXPECT_EQ(withoutWordList(file), file) << components.size() << " components";
    }
}

TEST(ModelFileTest, ATableThatDoesNotDescribeTheFileIsRefused)
{
    const std::string good = fileOf({std::string("first"), std::string("second")});
    const auto withOffset = [&](int entry, std::int64_t offset) {
        std::string file = good;
        std::string bytes;
        appendLittleEndian(bytes, static_cast<std::uint64_t>(offset), 8);
        file.replace(4 + 8 * entry, 8, bytes);
        return file;
    };
    const struct {
        const char* what;
        std::string file;
    } cases[] = {
        {"empty", ""},
        {"no whole count", good.substr(0, 3)},
        {"no components", std::string("\0\0\0\0", 4)},
        {"more components than the engine takes", fileOf(std::vector<std::optional<std::string>>(1001))},
        {"the other byte order", std::string("\0\0\0\2", 4) + good.substr(4)},
        {"a table cut short", good.substr(0, 10)},
        {"the first component not right after the table", withOffset(0, 21)},
        {"components out of order", withOffset(1, 19)},
        {"a component beyond the end", withOffset(1, std::int64_t(good.size()) + 1)},
        {"an offset below -1", withOffset(1, -2)},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(withoutWordList(c.file)) << c.what;
}

} // namespace

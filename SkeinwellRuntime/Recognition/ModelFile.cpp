#include "SkeinwellRuntime/Recognition/ModelFile.hpp"

#include <array>
#include <cstdint>

namespace skeinwell::ModelFile {

namespace {

// The engine refuses a table of more entries; a count above it is also
// how a file of the other byte order shows.
constexpr std::uint32_t mostComponents = 1000;
constexpr std::int64_t absent = -1;

struct Component {
    std::size_t index = 0;
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
};

template <typename Number>
std::optional<Number> readLittleEndian(std::istream& file)
{
    std::array<unsigned char, sizeof(Number)> bytes{};
    if (!file.read(reinterpret_cast<char*>(bytes.data()), bytes.size()))
        return std::nullopt;
    std::uint64_t value = 0;
    for (std::size_t i = bytes.size(); i-- > 0;)
        value = value << 8 | bytes[i];
    return static_cast<Number>(value);
}

std::optional<std::uint64_t> sizeOf(std::istream& file)
{
    if (!file.seekg(0, std::ios::end))
        return std::nullopt;
    const auto end = file.tellg();
    if (end < 0)
        return std::nullopt;
    return static_cast<std::uint64_t>(end);
}

struct Table {
    std::uint32_t count = 0;
    // The components present, in the table's order, each reaching to the
    // next one or to the end of the file.
    std::vector<Component> components;

    std::uint64_t end() const { return sizeof(count) + std::uint64_t(count) * sizeof(std::int64_t); }
};

// The table at the start of `file`, checked against the file's size.
std::optional<Table> tableOf(std::istream& file)
{
    const auto count = readLittleEndian<std::uint32_t>(file);
    if (!count || *count == 0 || *count > mostComponents)
        return std::nullopt;
    Table table{*count, {}};
    const std::uint64_t tableEnd = table.end();
    auto& components = table.components;
    for (std::size_t index = 0; index < *count; ++index) {
        const auto offset = readLittleEndian<std::int64_t>(file);
        if (!offset || *offset < absent)
            return std::nullopt;
        if (*offset == absent)
            continue;
        const auto start = static_cast<std::uint64_t>(*offset);
        const bool contiguous = components.empty() ? start == tableEnd : start >= components.back().offset;
        if (!contiguous)
            return std::nullopt;
        components.push_back({index, start, 0});
    }
    const auto fileSize = sizeOf(file);
    if (!fileSize || (!components.empty() && components.back().offset > *fileSize)
        || (components.empty() && tableEnd != *fileSize))
        return std::nullopt;
    for (std::size_t i = 0; i < components.size(); ++i) {
        const std::uint64_t end = i + 1 < components.size() ? components[i + 1].offset : *fileSize;
        components[i].size = end - components[i].offset;
    }
    return table;
}

void appendLittleEndian(std::vector<char>& bytes, std::uint64_t value, std::size_t width)
{
    for (std::size_t i = 0; i < width; ++i)
        bytes.push_back(static_cast<char>(value >> (8 * i) & 0xFF));
}

} // namespace

std::optional<std::vector<char>> withoutWordList(std::istream& file)
{
    file.clear();
    file.seekg(0);
    auto table = tableOf(file);
    if (!table)
        return std::nullopt;
    auto& components = table->components;
    std::erase_if(components, [](const Component& c) { return c.index == wordListComponent; });
    std::uint64_t kept = 0;
    for (const auto& component : components)
        kept += component.size;
    std::vector<char> bytes;
    bytes.reserve(table->end() + kept);
    appendLittleEndian(bytes, table->count, sizeof(table->count));
    auto next = components.begin();
    std::uint64_t offset = table->end();
    for (std::size_t index = 0; index < table->count; ++index) {
        if (next == components.end() || next->index != index) {
            appendLittleEndian(bytes, static_cast<std::uint64_t>(absent), sizeof(std::int64_t));
            continue;
        }
        appendLittleEndian(bytes, offset, sizeof(std::int64_t));
        offset += next->size;
        ++next;
    }
    for (const auto& component : components) {
        const std::size_t at = bytes.size();
        bytes.resize(at + component.size);
        if (!file.seekg(static_cast<std::streamoff>(component.offset))
            || !file.read(bytes.data() + at, static_cast<std::streamsize>(component.size)))
            return std::nullopt;
    }
    return bytes;
}

} // namespace skeinwell::ModelFile

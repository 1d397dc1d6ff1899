#include <gtest/gtest.h>

#include <sys/mman.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "SkeinwellCore/Concurrency/HeapPages.hpp"

using namespace skeinwell;

namespace {

using Mapping = std::pair<std::uintptr_t, std::uintptr_t>;

// Whether the mapping holding `address` is marked for huge pages ("hg"
// among its VmFlags in /proc/self/smaps).
bool advisedAt(std::uintptr_t address)
{
    std::ifstream smaps("/proc/self/smaps");
    bool holding = false;
    for (std::string line; std::getline(smaps, line);) {
        if (line.starts_with("VmFlags:") && holding)
            return line.find(" hg") != std::string::npos;
        // A mapping's first line is the only one whose first word has no colon.
        if (line.substr(0, line.find(' ')).find(':') == std::string::npos)
            holding = HeapPages::mappingHolding(line, address).has_value();
    }
    return false;
}

} // namespace

TEST(HeapPages, FindsTheMappingThatHoldsAnAddress)
{
    const std::string maps = "55d0a000-55d0c000 r--p 00000000 fe:01 123 /usr/bin/tavrin\n"
                             "not a mapping line\n"
                             "7f0000000000-7f0002000000 rw-p 00000000 00:00 0 \n"
                             "7ffd1000-7ffd3000 rw-p 00000000 00:00 0 [stack]";
    struct Case {
        const char* name;
        std::uintptr_t address;
        std::optional<Mapping> mapping;
    };
    const std::vector<Case> cases = {
        {"first byte", 0x55d0a000, Mapping{0x55d0a000, 0x55d0c000}},
        {"last byte", 0x55d0bfff, Mapping{0x55d0a000, 0x55d0c000}},
        {"the end belongs to no mapping", 0x55d0c000, std::nullopt},
        {"between mappings", 0x60000000, std::nullopt},
        {"past a line that is no mapping", 0x7f0001000000, Mapping{0x7f0000000000, 0x7f0002000000}},
        {"last line without a line end", 0x7ffd2000, Mapping{0x7ffd1000, 0x7ffd3000}},
        {"below every mapping", 0x1000, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HeapPages::mappingHolding(maps, c.address), c.mapping);
    }
    EXPECT_EQ(HeapPages::mappingHolding("", 0x1000), std::nullopt);
}

// The advice covers the mapping from the first boundary after the address
// to its end, and leaves the part before it as it was.
TEST(HeapPages, AdvisesTheRestOfTheMappingFromTheNextBoundary)
{
    if (!std::filesystem::exists("/sys/kernel/mm/transparent_hugepage"))
        GTEST_SKIP() << "this kernel has no huge pages to advise";
    constexpr std::uintptr_t boundary = std::uintptr_t{2} << 20;
    constexpr std::size_t bytes = 8 * boundary;
    void* region = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(region, MAP_FAILED);
    const auto start = reinterpret_cast<std::uintptr_t>(region);
    const std::uintptr_t address = start + 100;
    const std::uintptr_t advisedFrom = (address + boundary - 1) & ~(boundary - 1);
    EXPECT_FALSE(advisedAt(advisedFrom));

    const auto advised = HeapPages::adviseHugePagesFrom(address);
    ASSERT_TRUE(advised.has_value());
    EXPECT_EQ(advised->first, address);
    EXPECT_GE(advised->second, start + bytes);
    EXPECT_FALSE(advisedAt(address));
    EXPECT_FALSE(advisedAt(advisedFrom - 1));
    EXPECT_TRUE(advisedAt(advisedFrom));
    EXPECT_TRUE(advisedAt(start + bytes - 1));
    ::munmap(region, bytes);
}

#include "SkeinwellCore/Concurrency/HeapPages.hpp"

#include <fcntl.h>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <string>

namespace skeinwell::HeapPages {

namespace {

constexpr std::uintptr_t hugePageBytes = std::uintptr_t{2} << 20;

std::string ownMaps()
{
    std::string text;
    const int fd = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return text;
    char buffer[16384];
    for (ssize_t count; (count = ::read(fd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(count));
    ::close(fd);
    return text;
}

// An address in the calling thread's heap: a small block comes from it.
std::uintptr_t addressInOwnHeap()
{
    void* probe = std::malloc(64);
    const auto address = reinterpret_cast<std::uintptr_t>(probe);
    std::free(probe);
    return address;
}

} // namespace

void reserveInNewThreadHeaps()
{
    ::mallopt(M_MMAP_THRESHOLD, static_cast<int>(ownMappingFromBytes));
    ::mallopt(M_TRIM_THRESHOLD, static_cast<int>(keptFreeAtTopBytes));
    ::mallopt(M_TOP_PAD, static_cast<int>(firstMappingBytes));
}

void stopReservingInNewThreadHeaps() { ::mallopt(M_TOP_PAD, static_cast<int>(allocatorsDefaultTopPadBytes)); }

std::optional<std::pair<std::uintptr_t, std::uintptr_t>> mappingHolding(std::string_view maps, std::uintptr_t address)
{
    // Each line begins "start-end " in hexadecimal.
    while (!maps.empty()) {
        const std::string_view line = maps.substr(0, maps.find('\n'));
        maps.remove_prefix(std::min(maps.size(), line.size() + 1));
        std::uintptr_t start = 0;
        std::uintptr_t end = 0;
        const auto first = std::from_chars(line.data(), line.data() + line.size(), start, 16);
        if (first.ec != std::errc() || first.ptr == line.data() + line.size() || *first.ptr != '-')
            continue;
        const auto second = std::from_chars(first.ptr + 1, line.data() + line.size(), end, 16);
        if (second.ec == std::errc() && start <= address && address < end)
            return std::pair(start, end);
    }
    return std::nullopt;
}

void adviseHugePagesInCallingThreadsHeap()
{
    // The GUI thread starts a small pass at every capture; reading the
    // process's maps each time costs more than the pass. What was advised
    // once stays advised.
    thread_local std::pair<std::uintptr_t, std::uintptr_t> advised {0, 0};
    const std::uintptr_t address = addressInOwnHeap();
    if (advised.first <= address && address < advised.second)
        return;
    if (const auto range = adviseHugePagesFrom(address))
        advised = *range;
}

std::optional<std::pair<std::uintptr_t, std::uintptr_t>> adviseHugePagesFrom(std::uintptr_t address)
{
    const auto mapping = mappingHolding(ownMaps(), address);
    if (!mapping)
        return std::nullopt;
    const std::uintptr_t begin = (address + hugePageBytes - 1) & ~(hugePageBytes - 1);
    if (begin < mapping->second)
        ::madvise(reinterpret_cast<void*>(begin), mapping->second - begin, MADV_HUGEPAGE);
    return std::pair(address, mapping->second);
}

} // namespace skeinwell::HeapPages

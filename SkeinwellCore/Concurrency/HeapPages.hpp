#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

// A load keeps tens of megabytes it allocates piece by piece on a few
// threads, and each fresh 4 KiB page of a thread's heap costs a page fault;
// on a virtual machine that is tens of microseconds, nearly half the load.
// Huge pages take one fault per 2 MiB, but the allocator asks for them only
// when the environment says so before the process starts, and it grows a
// thread's heap a few pages at a time, which the kernel never backs with
// huge pages. So the program gives each new thread heap a large first
// mapping, and a thread about to fill its heap asks for huge pages in it.
namespace skeinwell::HeapPages {

// Each thread heap made from now on starts with this much mapped, enough
// for a load's helper: call it at the start of main, before any thread.
inline constexpr std::size_t firstMappingBytes = std::size_t{32} << 20;
// Setting any of the allocator's sizes also ends its own tuning, which
// otherwise raises the size from which a block gets a mapping of its own
// once such blocks are freed, and the amount of free memory a heap keeps.
// Without it every block of 128 KiB or more (a frame, a list of tens of
// thousands of entries) would be mapped afresh and fault page by page each
// time it is made, so the sizes that tuning settles at for such blocks are
// set with the pad.
inline constexpr std::size_t ownMappingFromBytes = std::size_t{8} << 20;
inline constexpr std::size_t keptFreeAtTopBytes = std::size_t{8} << 20;
void reserveInNewThreadHeaps();

// The allocator also keeps that much free at the top of every heap rather
// than give it back, tens of megabytes resident for the program's life; once
// the heaps a load fills exist, the allocator's own default serves again.
inline constexpr std::size_t allocatorsDefaultTopPadBytes = std::size_t{128} << 10;
void stopReservingInNewThreadHeaps();

// Asks for huge pages in what is left of the calling thread's heap mapping;
// memory the thread has not touched yet then comes a huge page at a time.
// Within the part of the mapping it advised before, a call does nothing.
void adviseHugePagesInCallingThreadsHeap();

// Asks for huge pages in the mapping holding `address`, from the first
// 2 MiB boundary at or after it to the mapping's end, and gives the part of
// the mapping from `address` on, which holds no more to advise. Nothing
// happens where the kernel refuses; none where the mapping cannot be found.
std::optional<std::pair<std::uintptr_t, std::uintptr_t>> adviseHugePagesFrom(std::uintptr_t address);

// The start and end of the mapping holding `address`, from the text of
// /proc/self/maps.
std::optional<std::pair<std::uintptr_t, std::uintptr_t>> mappingHolding(std::string_view maps, std::uintptr_t address);

} // namespace skeinwell::HeapPages

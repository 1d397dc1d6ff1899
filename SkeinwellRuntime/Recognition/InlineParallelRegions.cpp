#include "SkeinwellRuntime/Recognition/InlineParallelRegions.hpp"

#include <dlfcn.h>
#include <omp.h>

#include <cstdlib>

// The entry points of the GNU OpenMP runtime that compiled parallel regions
// and sections call (libgomp's ABI, which is stable: the versions named
// below). Defined here with C linkage, they take the runtime's place for
// every library in the process.
extern "C" {
void GOMP_parallel(void (*body)(void*), void* data, unsigned threads, unsigned flags);
void GOMP_parallel_sections(void (*body)(void*), void* data, unsigned threads, unsigned count, unsigned flags);
unsigned GOMP_sections_next();
void GOMP_sections_end_nowait();
}

namespace skeinwell {

namespace {

thread_local bool inlineRegions = false;

// The sections of the inline `parallel sections` region running on this
// thread: the next one to hand out and how many there are. A count of 0
// means no such region runs inline, and sections calls go to the runtime.
struct InlineSections {
    unsigned next = 0;
    unsigned count = 0;
};
thread_local InlineSections inlineSections;

// Runs a region in the runtime: sections it hands out on this thread are
// its own, not those of an inline region around it.
template <typename Call>
void inRuntime(Call call)
{
    const auto outer = inlineSections;
    inlineSections = {};
    call();
    inlineSections = outer;
}

bool runsInline(unsigned threads)
{
    return inlineRegions && (threads == 1 || omp_get_thread_limit() == 1);
}

// The runtime's own definition of `name`, looked up past this program.
template <typename Function>
Function* runtimeEntry(const char* name, const char* version)
{
    auto* entry = reinterpret_cast<Function*>(dlvsym(RTLD_NEXT, name, version));
    // Without the runtime no parallel region could have been compiled in.
    if (!entry)
        std::abort();
    return entry;
}

} // namespace

InlineParallelRegions::InlineParallelRegions()
    : m_wasInline(inlineRegions)
{
    inlineRegions = true;
}

InlineParallelRegions::~InlineParallelRegions()
{
    inlineRegions = m_wasInline;
}

bool InlineParallelRegions::takesTheRuntimesPlace()
{
    return dlsym(RTLD_DEFAULT, "GOMP_parallel") == reinterpret_cast<void*>(&GOMP_parallel)
        && dlsym(RTLD_DEFAULT, "GOMP_parallel_sections") == reinterpret_cast<void*>(&GOMP_parallel_sections);
}

} // namespace skeinwell

using skeinwell::inlineSections;
using skeinwell::inRuntime;
using skeinwell::runsInline;
using skeinwell::runtimeEntry;

void GOMP_parallel(void (*body)(void*), void* data, unsigned threads, unsigned flags)
{
    if (runsInline(threads)) {
        body(data);
        return;
    }
    static auto* const runtime = runtimeEntry<decltype(GOMP_parallel)>("GOMP_parallel", "GOMP_4.0");
    inRuntime([&] { runtime(body, data, threads, flags); });
}

// The body asks for sections until it gets 0, then ends them; inline, they
// are handed out in order from the count given here.
void GOMP_parallel_sections(void (*body)(void*), void* data, unsigned threads, unsigned count, unsigned flags)
{
    if (runsInline(threads) && count > 0) {
        const auto outer = inlineSections;
        inlineSections = {.next = 1, .count = count};
        body(data);
        inlineSections = outer;
        return;
    }
    static auto* const runtime
        = runtimeEntry<decltype(GOMP_parallel_sections)>("GOMP_parallel_sections", "GOMP_4.0");
    inRuntime([&] { runtime(body, data, threads, count, flags); });
}

unsigned GOMP_sections_next()
{
    auto& sections = inlineSections;
    if (sections.count > 0)
        return sections.next <= sections.count ? sections.next++ : 0;
    static auto* const runtime = runtimeEntry<decltype(GOMP_sections_next)>("GOMP_sections_next", "GOMP_1.0");
    return runtime();
}

void GOMP_sections_end_nowait()
{
    if (inlineSections.count > 0)
        return;
    static auto* const runtime
        = runtimeEntry<decltype(GOMP_sections_end_nowait)>("GOMP_sections_end_nowait", "GOMP_1.0");
    runtime();
}

#include "SkeinwellCore/Concurrency/ParallelWork.hpp"
#include "SkeinwellCore/Concurrency/HeapPages.hpp"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace skeinwell::ParallelWork {

namespace {

// A pass is over in well under a second; more threads would only take
// cores from the rest of the application.
constexpr std::size_t maximumThreads = 4;

// The first failure in index order among those met so far.
class FirstFailure {
public:
    void record(std::size_t index, std::exception_ptr error)
    {
        const std::lock_guard lock(m_mutex);
        if (!m_error || index < m_index) {
            m_index = index;
            m_error = std::move(error);
        }
        m_failed.store(true, std::memory_order_relaxed);
    }
    bool happened() const { return m_failed.load(std::memory_order_relaxed); }
    void rethrow() const
    {
        if (m_error)
            std::rethrow_exception(m_error);
    }

private:
    std::mutex m_mutex;
    std::atomic<bool> m_failed = false;
    std::size_t m_index = 0;
    std::exception_ptr m_error;
};

} // namespace

std::size_t threadsFor(std::size_t count, std::size_t entriesPerBlock)
{
    const std::size_t cores = std::max<std::size_t>(std::thread::hardware_concurrency(), 1);
    const std::size_t blockSize = std::max<std::size_t>(entriesPerBlock, 1);
    const std::size_t blocks = (count + blockSize - 1) / blockSize;
    return std::max<std::size_t>(std::min({cores, maximumThreads, blocks}), 1);
}

void forEachIndex(std::size_t count, const std::function<void(std::size_t)>& each, std::size_t entriesPerBlock)
{
    const std::size_t blockSize = std::max<std::size_t>(entriesPerBlock, 1);
    std::atomic<std::size_t> nextBlock = 0;
    FirstFailure failure;
    // Blocks go out in ascending order, so every block below a failing one
    // has been handed out and runs to its end or its own failure: the lowest
    // failure recorded is the lowest of all.
    const auto work = [&] {
        // A pass reads whole lists, and what its threads build stays in
        // their heaps.
        HeapPages::adviseHugePagesInCallingThreadsHeap();
        while (!failure.happened()) {
            const std::size_t begin = nextBlock.fetch_add(1, std::memory_order_relaxed) * blockSize;
            if (begin >= count)
                return;
            const std::size_t end = std::min(count, begin + blockSize);
            for (std::size_t index = begin; index < end; ++index) {
                try {
                    each(index);
                } catch (...) {
                    failure.record(index, std::current_exception());
                    break;
                }
            }
        }
    };
    std::vector<std::jthread> helpers;
    const std::size_t threads = threadsFor(count, blockSize);
    helpers.reserve(threads - 1);
    try {
        for (std::size_t i = 1; i < threads; ++i)
            helpers.emplace_back(work);
    } catch (const std::system_error&) {
        // Fewer threads than planned still do all the work.
    }
    work();
    for (std::jthread& helper : helpers)
        helper.join();
    failure.rethrow();
}

} // namespace skeinwell::ParallelWork

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "SkeinwellCore/Concurrency/ParallelWork.hpp"

using namespace skeinwell;

TEST(ParallelWork, VisitsEveryIndexExactlyOnce)
{
    // Around the block size, and a pass large enough for every helper; a
    // block of one index (a few large entries) and a block size of zero,
    // which is taken as one.
    for (const std::size_t perBlock : {std::size_t{64}, std::size_t{1}, std::size_t{0}}) {
        for (const std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{63}, std::size_t{64},
                 std::size_t{65}, std::size_t{20'000}}) {
            std::vector<std::atomic<int>> visits(count);
            ParallelWork::forEachIndex(count, [&](std::size_t index) { visits[index].fetch_add(1); }, perBlock);
            for (std::size_t index = 0; index < count; ++index)
                ASSERT_EQ(visits[index].load(), 1) << "index " << index << " of " << count << " by " << perBlock;
        }
    }
}

TEST(ParallelWork, UsesAFewThreadsAndNeverMoreThanTheCores)
{
    const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    EXPECT_EQ(ParallelWork::threadsFor(0), 1u);
    EXPECT_EQ(ParallelWork::threadsFor(10), 1u); // one block
    EXPECT_LE(ParallelWork::threadsFor(100'000), std::min<std::size_t>(cores, 4));
    EXPECT_GE(ParallelWork::threadsFor(100'000), std::min<std::size_t>(cores, 2));
    // A hundred large entries, one a block, share the helpers too.
    EXPECT_EQ(ParallelWork::threadsFor(100, 1), ParallelWork::threadsFor(100'000));
    EXPECT_EQ(ParallelWork::threadsFor(100), std::min<std::size_t>(cores, 2));
}

TEST(ParallelWork, ReportsTheFailureALoopInOrderMeetsFirst)
{
    struct Case {
        std::size_t count;
        std::vector<std::size_t> failing;
        std::size_t reported;
    };
    const std::vector<Case> cases = {
        {1, {0}, 0},
        {10'000, {9'999}, 9'999},
        // A later block may fail first in time; the lower index still wins.
        {10'000, {9'000, 70}, 70},
        {10'000, {64, 63}, 63},
        {10'000, {5'000, 5'001, 5'002}, 5'000},
    };
    for (const std::size_t perBlock : {std::size_t{64}, std::size_t{1}}) {
        for (const Case& test : cases) {
            try {
                ParallelWork::forEachIndex(
                    test.count,
                    [&](std::size_t index) {
                        for (const std::size_t failing : test.failing)
                            if (index == failing)
                                throw std::runtime_error(std::to_string(index));
                    },
                    perBlock);
                ADD_FAILURE() << "nothing thrown for " << test.reported;
            } catch (const std::runtime_error& error) {
                EXPECT_EQ(error.what(), std::to_string(test.reported)) << "by " << perBlock;
            }
        }
    }
}

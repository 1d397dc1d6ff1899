#include <gtest/gtest.h>

#include <omp.h>

#include <thread>
#include <vector>

#include "SkeinwellRuntime/Recognition/InlineParallelRegions.hpp"

// Compiled with OpenMP: the regions below are real ones, entered the way the
// recognition engine's are.
using namespace skeinwell;

namespace {

// How a region ran: the nesting level its body saw (0 inline, 1 in a team
// of the runtime) and which iterations or sections it ran, in order.
struct RegionRun {
    int level = -1;
    std::vector<int> ran;
};

RegionRun parallelLoop(int threads)
{
    RegionRun run;
    std::vector<int> done(6, 0);
#pragma omp parallel for num_threads(threads)
    for (int i = 0; i < 6; ++i) {
        done[i] = 1;
        if (i == 0)
            run.level = omp_get_level();
    }
    for (int i = 0; i < 6; ++i) {
        if (done[i])
            run.ran.push_back(i);
    }
    return run;
}

RegionRun parallelSections(int threads)
{
    RegionRun run;
    std::vector<int> order;
#pragma omp parallel sections num_threads(threads)
    {
#pragma omp section
        {
#pragma omp critical
            order.push_back(1);
            run.level = omp_get_level();
        }
#pragma omp section
        {
#pragma omp critical
            order.push_back(2);
        }
#pragma omp section
        {
#pragma omp critical
            order.push_back(3);
        }
    }
    run.ran = order;
    return run;
}

const std::vector<int> allIterations = {0, 1, 2, 3, 4, 5};
const std::vector<int> sectionsInOrder = {1, 2, 3};

// A one-thread loop and sections region run every iteration and every
// section in order, at `level` (0 inline, 1 in a team of the runtime's).
void expectOneThreadRegionsAtLevel(int level)
{
    const RegionRun loop = parallelLoop(1);
    EXPECT_EQ(loop.level, level);
    EXPECT_EQ(loop.ran, allIterations);
    const RegionRun sections = parallelSections(1);
    EXPECT_EQ(sections.level, level);
    EXPECT_EQ(sections.ran, sectionsInOrder);
}

} // namespace

TEST(InlineParallelRegionsTest, TheProgramsEntryPointsAreTheOnesTheEngineCalls)
{
    EXPECT_TRUE(InlineParallelRegions::takesTheRuntimesPlace());
}

TEST(InlineParallelRegionsTest, OneThreadRegionsRunInlineOnlyOnTheThreadThatAskedAndOnlyWhileItDoes)
{
    {
        const InlineParallelRegions inlineHere;
        expectOneThreadRegionsAtLevel(0);
        // Another region after them starts its sections from the first.
        EXPECT_EQ(parallelSections(1).ran, sectionsInOrder);

        // Regions that would have more threads stay the runtime's unless the
        // thread limit is 1.
        const int severalThreadsLevel = omp_get_thread_limit() == 1 ? 0 : 1;
        EXPECT_EQ(parallelLoop(2).level, severalThreadsLevel);
        EXPECT_EQ(parallelSections(2).level, severalThreadsLevel);

        RegionRun elsewhere;
        std::thread([&] { elsewhere = parallelSections(1); }).join();
        EXPECT_EQ(elsewhere.level, 1);
        EXPECT_EQ(elsewhere.ran, sectionsInOrder);

        {
            const InlineParallelRegions again;
        }
        EXPECT_EQ(parallelLoop(1).level, 0) << "a nested scope keeps the outer one's regions inline";
    }
    expectOneThreadRegionsAtLevel(1);
}

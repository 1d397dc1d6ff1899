#pragma once

namespace skeinwell {

// While an object of this class lives, the OpenMP parallel regions that the
// current thread enters and that would run on one thread anyway (a thread
// limit of 1, or one thread asked for) run inline on it, without a team.
// Other threads are not affected.
//
// The text recognition engine opens a parallel region for every time step
// of its line recogniser. With one thread, the OpenMP runtime still builds
// a team of one for each and ends it with a barrier whose wake-up is a
// system call: about a fifth of the CPU time of recognising a screen. Run
// inline, a region does exactly what it does in a team of one: its
// worksharing constructs are those of a thread outside any parallel region,
// which OpenMP defines to cover the whole range. This works by defining the
// runtime's entry points for parallel regions and sections in the program,
// where they take the place of the runtime's own, and passing every region
// that does not qualify on to the runtime. The engine uses parallel loops
// and parallel sections only; an inline region's sections are handed out
// here, so a sections construct of its own inside a section of one (which
// the engine has none of) would take from them.
class InlineParallelRegions {
public:
    InlineParallelRegions();
    ~InlineParallelRegions();
    InlineParallelRegions(const InlineParallelRegions&) = delete;
    InlineParallelRegions& operator=(const InlineParallelRegions&) = delete;

    // Whether the program's entry points are the ones the OpenMP runtime's
    // users call (the program exports them), so the engine's regions come
    // here and not straight to the runtime.
    static bool takesTheRuntimesPlace();

private:
    bool m_wasInline;
};

} // namespace skeinwell

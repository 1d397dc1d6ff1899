#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace skeinwell {

// What kept the GUI thread from answering: every pass of its event loop that
// ran longer than a limit, with the name of the task that took longest in
// that pass. Passes begun before the end of start-up are counted apart,
// since the window is still being built then; the pass that draws the first
// frame is one of them, though start-up ends inside it. Lives on the GUI
// thread; the event loop reports passes and labelled work reports tasks, both
// with monotonic seconds. A pass also carries the thread's own CPU time, which
// tells a stall the thread worked through from one it spent waiting for a
// core, a lock or the disk.
class StallMonitor {
public:
    // Both clocks a pass is timed by, read together.
    struct Moment {
        double seconds = 0; // monotonic
        double cpuSeconds = 0; // CPU time of the thread being watched
    };

    struct Stall {
        double seconds = 0; // the whole pass
        double cpuSeconds = 0; // the thread's CPU time in it
        double startedAt = 0; // seconds since the monitor's first pass
        std::string task; // the longest labelled task, or what the loop last named
        bool duringStartUp = false;
    };

    explicit StallMonitor(double limitSeconds = 0.05, std::size_t keptWorst = 10);

    void passBegan(Moment now);
    // True when the pass was a stall.
    bool passEnded(Moment now);
    // Whether the pass under way, ended at `now`, would be a stall: the
    // event loop names its activity only then, since naming costs more
    // than the rest of a pass's bookkeeping.
    bool wouldStall(double now) const { return m_inPass && now - m_passStartedAt > m_limit; }
    // Labelled work inside a pass; tasks may nest.
    void taskBegan(std::string_view name, double now);
    void taskEnded(double now);
    // What runs when no labelled task does (the kind of event being handled),
    // named for a stall that has no task of its own.
    void setActivity(std::string_view name) { m_activity = name; }
    void startUpEnded() { m_startingUp = false; }
    // A moment of the run worth reporting, such as the history being in,
    // stamped with the system clock (`wallClockSeconds`) so that whoever
    // launched the process can set it against the launch.
    void noteMilestone(std::string_view name, double wallSeconds);
    // Whether a milestone came since the last call: the report has news
    // though no pass stalled.
    bool takeNewMilestone() { return std::exchange(m_newMilestone, false); }

    std::size_t stallCount() const { return m_stalls; }
    std::size_t startUpStallCount() const { return m_startUpStalls; }
    // The longest stalls, longest first.
    const std::vector<Stall>& worst() const { return m_worst; }
    // The counts and the worst stalls, one a line:
    //   stalls after start-up: 2
    //   stalls during start-up: 1
    //   412.0 ms  load history  at 1.2 s  cpu 380.5 ms  (start-up)
    // then each milestone in the order noted:
    //   milestone: history loaded at 1797330000.125
    std::string report() const;

    // The monotonic seconds that tasks are timed with.
    static double clockSeconds();
    // The calling thread's CPU time, in seconds.
    static double threadCPUSeconds();
    // Both clocks now, for the calling thread.
    static Moment now() { return {clockSeconds(), threadCPUSeconds()}; }
    // Seconds since the epoch on the system clock, which other processes share.
    static double wallClockSeconds();

    // The GUI thread's monitor, when one is on; tasks report to it.
    static StallMonitor* current() { return s_current; }
    static void setCurrent(StallMonitor* monitor) { s_current = monitor; }

    // Labels the work of its scope as a task of the current monitor, if any.
    class Task {
    public:
        explicit Task(std::string_view name);
        ~Task();
        Task(const Task&) = delete;
        Task& operator=(const Task&) = delete;

    private:
        StallMonitor* m_monitor;
    };

private:
    struct OpenTask {
        std::string name;
        double startedAt;
    };
    void keep(Stall stall);

    double m_limit;
    std::optional<double> m_origin;
    std::size_t m_keptWorst;
    bool m_startingUp = true;
    bool m_inPass = false;
    double m_passStartedAt = 0;
    double m_passStartedCPU = 0;
    bool m_passBeganStartingUp = false;
    std::vector<OpenTask> m_open;
    std::string m_longestTask;
    double m_longestTaskSeconds = 0;
    std::string m_activity;
    std::size_t m_stalls = 0;
    std::size_t m_startUpStalls = 0;
    std::vector<Stall> m_worst;
    std::vector<std::pair<std::string, double>> m_milestones; // name, wall-clock seconds
    bool m_newMilestone = false;

    static inline StallMonitor* s_current = nullptr;
};

} // namespace skeinwell

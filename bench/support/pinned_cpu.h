#pragma once
// Keeping a benchmark case on one CPU (Linux), for the "pinned" cases where every request is a
// switch between the client's and the card's threads on that CPU.

#include <sched.h>

namespace velquor::bench {

// Keeps the calling thread, and every thread it starts meanwhile, on one CPU for its lifetime: the
// first of the CPUs the thread may run on, so a run given some CPUs (taskset, a cpuset) stays on
// them. Gives the thread its CPUs back when it goes.
class PinnedToOneCpu {
  public:
    PinnedToOneCpu();
    ~PinnedToOneCpu();
    PinnedToOneCpu(const PinnedToOneCpu&) = delete;
    PinnedToOneCpu& operator=(const PinnedToOneCpu&) = delete;

    // False when the system refused: the case then runs unpinned.
    bool pinned() const { return pinned_; }
    // The CPU it runs on when pinned.
    int cpu() const { return cpu_; }

  private:
    cpu_set_t previous_{};
    int cpu_ = -1;
    bool pinned_ = false;
};

}  // namespace velquor::bench

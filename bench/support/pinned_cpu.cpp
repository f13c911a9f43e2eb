/*
 * Narrows the calling thread's affinity to the lowest-numbered CPU it may use, and puts the saved
 * mask back on destruction if that worked.
 */
#include "pinned_cpu.h"

namespace velquor::bench {

PinnedToOneCpu::PinnedToOneCpu() {
    if (::sched_getaffinity(0, sizeof previous_, &previous_) != 0) {
        return;
    }
    // cpu_ starts at -1, so its first assignment ends the loop.
    for (int cpu = 0; cpu < CPU_SETSIZE && cpu_ < 0; ++cpu) {
        if (CPU_ISSET(cpu, &previous_)) {
            cpu_ = cpu;
        }
    }
    if (cpu_ < 0) {
        return;
    }
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu_, &one);
    pinned_ = ::sched_setaffinity(0, sizeof one, &one) == 0;
}

PinnedToOneCpu::~PinnedToOneCpu() {
    if (pinned_) {
        ::sched_setaffinity(0, sizeof previous_, &previous_);
    }
}

}  // namespace velquor::bench

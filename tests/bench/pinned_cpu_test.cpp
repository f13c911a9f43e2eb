// The benchmarks' "pinned" cases run on one CPU of those the run was given (taskset, a container's
// cpuset), never on one outside them.
#include <sched.h>

#include <gtest/gtest.h>

#include <vector>

#include "pinned_cpu.h"

namespace {

std::vector<int> allowed_cpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<int> cpus;
    if (::sched_getaffinity(0, sizeof set, &set) != 0) {
        return cpus;
    }
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &set)) {
            cpus.push_back(cpu);
        }
    }
    return cpus;
}

void allow_only(const std::vector<int>& cpus) {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (const int cpu : cpus) {
        CPU_SET(cpu, &set);
    }
    ASSERT_EQ(::sched_setaffinity(0, sizeof set, &set), 0);
}

// A run given the last two CPUs of the machine (as taskset -c would) is pinned to the first of
// those, and gets both back afterwards.
TEST(PinnedToOneCpu, PinsToTheFirstAllowedCpuAndRestoresTheSetAfterwards) {
    const std::vector<int> all = allowed_cpus();
    if (all.size() < 3) {
        GTEST_SKIP() << "needs three CPUs to leave the first one out";
    }
    const std::vector<int> given(all.end() - 2, all.end());
    allow_only(given);
    {
        const velquor::bench::PinnedToOneCpu pin;
        EXPECT_TRUE(pin.pinned());
        EXPECT_EQ(pin.cpu(), given[0]);
        EXPECT_EQ(allowed_cpus(), std::vector<int>{given[0]});
    }
    EXPECT_EQ(allowed_cpus(), given);
    allow_only(all);
}

}  // namespace

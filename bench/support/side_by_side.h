#pragma once
// Side-by-side runs of this program's transports and a reference client (libmodbus) in one
// process, with the ratios between them; or of any two sides of one case (the trace off and on).
//
// Each case is registered once per round, the two sides alternating, so slow drift of the machine
// (another build starting, frequency changes) touches both alike. Names are "Case/side"; at the end
// a table gives, per case, the median over the rounds of each side's wall time per call, CPU time
// per call (the calling thread's) and calls per second, and the ratios velquor / libmodbus.
//
//   int main(int argc, char** argv) {
//       return velquor::bench::run_side_by_side(argc, argv, [](int round) { ...Register... });
//   }

#include <benchmark/benchmark.h>

#include <functional>

namespace velquor::bench {

inline constexpr const char* kOurs = "velquor";
inline constexpr const char* kReference = "libmodbus";

// The two sides' names, the last part of each case's name; the ratios are ours / reference.
struct Sides {
    const char* ours = kOurs;
    const char* reference = kReference;
};

// Runs the registered benchmarks with a reporter that adds the ratio table; `rounds` (from
// --rounds=N, default 5) tells how often register_round is called.
int run_side_by_side(int argc, char** argv, const std::function<void(int round)>& register_round,
                     Sides sides = {});

}  // namespace velquor::bench

/*
 * Runs registered benchmarks in one process and compares two sides of each case. run_side_by_side
 * takes its own option out of the arguments, registers every round before anything runs, then
 * hands the library a console reporter. That reporter prints the usual lines while collecting
 * per-call times under each full benchmark name, so repeated registrations of one name pool their
 * samples. When the library finalizes it, the names are split into case and side, and the medians
 * and ratios are printed.
 */
#include "side_by_side.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace velquor::bench {
namespace {

struct Sample {
    double real_ns;
    double cpu_ns;
};

// Takes a copy because it sorts. An even count averages the two middle values: {1, 2, 3, 10} gives
// 2.5, so one slow round hardly moves the result.
double median(std::vector<double> values) {
    if (values.empty()) {
        return 0.0;
    }
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
}

double to_ns(double value, benchmark::TimeUnit unit) {
    switch (unit) {
        case benchmark::kSecond:
            return value * 1e9;
        case benchmark::kMillisecond:
            return value * 1e6;
        case benchmark::kMicrosecond:
            return value * 1e3;
        case benchmark::kNanosecond:
            break;
    }
    return value;
}

class SideBySideReporter : public benchmark::ConsoleReporter {
  public:
    explicit SideBySideReporter(Sides sides) : sides_(sides) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // Failed runs and aggregate rows (mean, median, stddev) would distort the medians, so
            // only plain measurements are kept. A case's round count can therefore be lower than
            // the number of rounds.
            if (run.error_occurred || run.run_type != Run::RT_Iteration) {
                continue;
            }
            samples_[run.benchmark_name()].push_back(
                {to_ns(run.GetAdjustedRealTime(), run.time_unit),
                 to_ns(run.GetAdjustedCPUTime(), run.time_unit)});
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        struct Side {
            double real_us = 0;
            double cpu_us = 0;
            double per_s = 0;
            std::size_t rounds = 0;
        };
        std::map<std::string, std::map<std::string, Side>> cases;
        for (const auto& [name, samples] : samples_) {
            // Google Benchmark appends its settings ("min_time:0.300", "real_time"); the side is
            // the last part of the registered name, the case everything before it.
            std::vector<std::string> parts;
            std::size_t begin = 0;
            // The last part has no slash after it: find gives npos, min cuts that to the length,
            // and begin then passes the end and stops the loop.
            while (begin <= name.size()) {
                const std::size_t end = std::min(name.find('/', begin), name.size());
                const std::string part = name.substr(begin, end - begin);
                // A part containing a colon is taken for a setting, so case and side names must
                // not contain one. "RtuFc15RoundTrip/velquor/min_time:0.300/real_time" leaves
                // "RtuFc15RoundTrip" and "velquor".
                if (part.find(':') == std::string::npos && part != "real_time" &&
                    part != "manual_time") {
                    parts.push_back(part);
                }
                begin = end + 1;
            }
            // A name with a single part becomes a side of the case with the empty name: it gets a
            // row in the first table but no ratio.
            const std::string side = parts.empty() ? name : parts.back();
            std::string case_name;
            for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
                case_name += (i == 0 ? "" : "/") + parts[i];
            }
            std::vector<double> real, cpu;
            for (const Sample& sample : samples) {
                real.push_back(sample.real_ns);
                cpu.push_back(sample.cpu_ns);
            }
            // Full names that differ only in their settings land on the same entry, and the later
            // one replaces the earlier.
            Side& entry = cases[case_name][side];
            entry.real_us = median(real) / 1e3;
            entry.cpu_us = median(cpu) / 1e3;
            // Derived from the median wall time, not measured separately: 250 us gives 4000
            // calls/s.
            entry.per_s = entry.real_us > 0 ? 1e6 / entry.real_us : 0;
            entry.rounds = samples.size();
        }
        std::printf("\n%-34s %-10s %6s %12s %12s %12s\n", "case (median of rounds)", "side",
                    "rounds", "wall us/call", "CPU us/call", "calls/s");
        for (const auto& [case_name, sides] : cases) {
            for (const auto& [side, entry] : sides) {
                std::printf("%-34s %-10s %6zu %12.2f %12.2f %12.0f\n", case_name.c_str(),
                            side.c_str(), entry.rounds, entry.real_us, entry.cpu_us, entry.per_s);
            }
        }
        const std::string heading = std::string("ratio ") + sides_.ours + " / " + sides_.reference;
        std::printf("\n%-34s %18s %18s %18s\n", heading.c_str(), "calls/s (>=1 good)",
                    "wall (<=1 good)", "CPU (<=1 good)");
        for (const auto& [case_name, sides] : cases) {
            const auto ours = sides.find(sides_.ours);
            const auto reference = sides.find(sides_.reference);
            // A ratio needs both sides, so a case with one side filtered out or failed in every
            // round is left out.
            if (ours == sides.end() || reference == sides.end()) {
                continue;
            }
            std::printf("%-34s %18.3f %18.3f %18.3f\n", case_name.c_str(),
                        ours->second.per_s / reference->second.per_s,
                        ours->second.real_us / reference->second.real_us,
                        ours->second.cpu_us / reference->second.cpu_us);
        }
        std::fflush(stdout);
    }

  private:
    Sides sides_;
    std::map<std::string, std::vector<Sample>> samples_;
};

}  // namespace

int run_side_by_side(int argc, char** argv, const std::function<void(int round)>& register_round,
                     Sides sides) {
    QCoreApplication app(argc, argv);
    int rounds = 5;
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--rounds=", 9) == 0) {
            // atoi gives 0 for text that is not a number, which max raises to one round.
            rounds = std::max(1, std::atoi(argv[i] + 9));
        } else {
            rest.push_back(argv[i]);
        }
    }
    int rest_count = static_cast<int>(rest.size());
    // The library sees only the remaining arguments; --rounds would otherwise be rejected below as
    // unrecognized.
    benchmark::Initialize(&rest_count, rest.data());
    if (benchmark::ReportUnrecognizedArguments(rest_count, rest.data())) {
        return 1;
    }
    for (int round = 0; round < rounds; ++round) {
        register_round(round);
    }
    SideBySideReporter reporter(sides);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

}  // namespace velquor::bench

// The bus scan on the simulated bus, measured against the time its probes cannot avoid: a probe
// nobody answers waits its request's and reply's time on the wire plus the margin
// (scan_reply_wait), and one a card answers takes the request's and reply's time on the wire, which
// the simulated bus spends before it replies (a pseudo-terminal itself carries bytes at once).
// What the scan takes beyond that sum is its own cost: the waits after each change of the line's
// rate, the port calls, the hand-over of each request, scheduling.
//
//   build/bench/procedures/velquor_procedures_bench --benchmark_filter=Scan
//
// Counters, per scan: expected_s (that sum), ratio (the scan's time over it; 1.05 is a 5 % own
// cost), own_ms (the difference), probes. The port is opened before the clock starts and set back
// to the scan's first rate between runs, as a window that scans the line it already talks to.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "procedures/event_channel.h"
#include "procedures/scan_settings.h"
#include "procedures/scan_worker.h"
#include "procedures/shared_serial_port.h"
#include "procedures/stop_signal.h"
#include "rtu/frames.h"
#include "sim/rtu/simulated_rtu_bus.h"

namespace {

using namespace velquor;

constexpr Seconds MARGIN_S = std::chrono::milliseconds(SCAN_MARGIN_MS);

std::vector<int> ids_1_to_31() {
    std::vector<int> ids;
    for (int id = 1; id <= 31; ++id) {
        ids.push_back(id);
    }
    return ids;
}

void run_scans(benchmark::State& state, const ScanSettings& settings) {
    EventChannel port_events;
    SharedSerialPort serial(port_events, rtu::open_serial_port, Seconds::zero());
    ScanEventChannel events;
    StopSignal stop;
    double expected_total = 0;
    double elapsed_total = 0;
    int probes = 0;
    for (auto _ : state) {
        serial.lock().open(settings.port, settings.baud_rates.front());
        while (events.try_take()) {
        }
        const auto start = std::chrono::steady_clock::now();
        scan_worker(settings, serial, stop, events);
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(elapsed);

        double expected = 0;
        std::vector<ScanEvent> seen;
        while (auto e = events.try_take()) {
            seen.push_back(std::move(*e));
        }
        // Each probe is followed by its answer, if any, before the next probe.
        for (std::size_t i = 0; i < seen.size(); ++i) {
            const auto* probe = std::get_if<ev::ScanProbe>(&seen[i]);
            if (probe == nullptr) {
                continue;
            }
            const bool answered =
                i + 1 < seen.size() && std::holds_alternative<ev::ScanFound>(seen[i + 1]);
            expected +=
                scan_reply_wait(probe->baud_rate, answered ? Seconds::zero() : settings.margin_s)
                    .total_s.count();
        }
        const auto* end = seen.empty() ? nullptr : std::get_if<ev::ScanFinished>(&seen.back());
        if (end == nullptr || end->failed || end->stopped) {
            state.SkipWithError("the scan did not run to its end");
            break;
        }
        probes = end->probes;
        expected_total += expected;
        elapsed_total += elapsed;
        while (port_events.try_take()) {
        }
    }
    const auto per_scan = benchmark::Counter::kAvgIterations;
    state.counters["expected_s"] = benchmark::Counter(expected_total, per_scan);
    state.counters["own_ms"] =
        benchmark::Counter((elapsed_total - expected_total) * 1000.0, per_scan);
    state.counters["ratio"] = expected_total > 0 ? elapsed_total / expected_total : 0;
    state.counters["probes"] = probes;
    serial.lock().close();
}

// 31 IDs at all eight rates, no card on the bus: 248 probes, each waiting its whole time.
void BM_ScanEmptyBusAllRates(benchmark::State& state) {
    sim::SimulatedRtuBus bus;
    const ScanSettings settings{bus.port_path(),
                                {9600, 1200, 2400, 4800, 19200, 38400, 57600, 115200},
                                ids_1_to_31(),
                                MARGIN_S,
                                false};
    run_scans(state, settings);
}
BENCHMARK(BM_ScanEmptyBusAllRates)
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->UseManualTime();

// 31 IDs at 9600, no card on the bus.
void BM_ScanOneRateEmptyBus(benchmark::State& state) {
    sim::SimulatedRtuBus bus;
    const ScanSettings settings{bus.port_path(), {9600}, ids_1_to_31(), MARGIN_S, false};
    run_scans(state, settings);
}
BENCHMARK(BM_ScanOneRateEmptyBus)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->UseManualTime();

// 31 IDs at 9600 with a card at every third ID that answers after the wire time of request and
// reply.
void BM_ScanOneRateElevenCards(benchmark::State& state) {
    sim::SimulatedRtuBus bus;
    bus.set_wire_timing(true);
    for (int id = 1; id <= 31; id += 3) {
        bus.add_card({.slave_id = id, .baud_code = 3});
    }
    const ScanSettings settings{bus.port_path(), {9600}, ids_1_to_31(), MARGIN_S, false};
    run_scans(state, settings);
}
BENCHMARK(BM_ScanOneRateElevenCards)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->UseManualTime();

}  // namespace

// Round trip of write_relay_mask and read_holding_register through the program's Qt serial port to
// a simulated card on a pseudo-terminal that answers at once. Target: median under 0.3 ms.
//
// "Time" is wall time per round trip and "CPU" the calling thread's CPU time: while the scanner
// waits for the reply it sleeps in the port's poll(), so CPU stays well below wall time. The
// simulated card's own thread is not counted.
//
//   build/bench/rtu/velquor_rtu_bench
//
// Each benchmark runs 10 repetitions and reports mean, median, stddev and cv. The delayed-reply
// case shows the waiting itself: 5 ms of wall time per round trip for a few tens of microseconds
// of CPU, so the scanner does not spin.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "rtu/frames.h"
#include "rtu/serial_port.h"
#include "rtu/transactions.h"
#include "sim/rtu/simulated_rtu_bus.h"

namespace {

namespace rtu = velquor::rtu;
using velquor::sim::SimulatedRtuBus;

struct Rig {
    Rig() {
        bus.add_card({.slave_id = 1, .baud_code = 7});
        port = rtu::open_serial_port(bus.port_path(), 115200);
    }
    SimulatedRtuBus bus;
    std::unique_ptr<rtu::SerialPort> port;
};

void BM_WriteRelayMaskRoundTrip(benchmark::State& state) {
    Rig rig;
    unsigned mask = 0;
    for (auto _ : state) {
        rtu::write_relay_mask(*rig.port, 1, mask++);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_ReadHoldingRegisterRoundTrip(benchmark::State& state) {
    Rig rig;
    for (auto _ : state) {
        benchmark::DoNotOptimize(rtu::read_holding_register(*rig.port, 1, rtu::BAUD_RATE_REGISTER));
    }
    state.SetItemsProcessed(state.iterations());
}

// The card answers 5 ms late: the wall time is the wait, the CPU time what the wait costs.
void BM_WriteRelayMaskDelayedReply(benchmark::State& state) {
    Rig rig;
    rig.bus.set_card_faults(1, {.delay = std::chrono::milliseconds(5)});
    for (auto _ : state) {
        rtu::write_relay_mask(*rig.port, 1, 0x55);
    }
}

BENCHMARK(BM_WriteRelayMaskRoundTrip)
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(0.5)
    ->Repetitions(10)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_ReadHoldingRegisterRoundTrip)
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(0.5)
    ->Repetitions(10)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_WriteRelayMaskDelayedReply)
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(0.2)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

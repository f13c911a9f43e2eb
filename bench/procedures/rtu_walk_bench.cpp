// One cycle of the relay walk over one simulated card with pause 0: the initial switch-off, K1 to
// K8 and the card's switch-off, ten confirmed writes in all, on a port that is already open (the
// shared port is reused from one run to the next, as in the program).
//
//   build/bench/procedures/velquor_procedures_bench
//
// items_per_second counts confirmed writes.
#include <benchmark/benchmark.h>

#include "procedures/event_channel.h"
#include "procedures/rtu_workers.h"
#include "procedures/shared_serial_port.h"
#include "procedures/stop_signal.h"
#include "sim/rtu/simulated_rtu_bus.h"

namespace {

using namespace velquor;

void BM_OneWalkCycleOneCard(benchmark::State& state) {
    sim::SimulatedRtuBus bus;
    bus.add_card({.slave_id = 1, .baud_code = 7});
    EventChannel events;
    SharedSerialPort serial(events, rtu::open_serial_port, Seconds::zero());
    serial.lock().open(bus.port_path(), 115200);
    const SequenceSettings settings{bus.port_path(), 115200, Seconds::zero(),
                                    false,           false,  {{0, 1}}};
    StopSignal stop;
    int confirmed = 0;
    for (auto _ : state) {
        sequence_worker(settings, serial, stop, events);
        while (auto e = events.try_take()) {
            if (const auto* s = std::get_if<ev::Successful>(&*e)) {
                confirmed = s->count;
            }
            if (const auto* f = std::get_if<ev::SequenceFinished>(&*e); f && f->failed) {
                state.SkipWithError("the walk failed");
            }
        }
    }
    if (confirmed != 10) {
        state.SkipWithError("expected ten confirmed writes per cycle");
    }
    state.SetItemsProcessed(state.iterations() * 10);
    auto lease = serial.lock();
    lease.close();
}
BENCHMARK(BM_OneWalkCycleOneCard)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->UseRealTime();

}  // namespace

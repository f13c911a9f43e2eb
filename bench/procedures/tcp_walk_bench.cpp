// One cycle of the Ethernet relay walk with pause 0 against a simulated relay card on loopback,
// by each protocol: connection and health check, the initial switch-off, K1 to K8 and the
// cycle-end switch-off, ten confirmed (written and read back) commands on one new connection.
//
//   build/bench/procedures/velquor_procedures_bench --benchmark_filter=Ethernet
//
// items_per_second counts confirmed commands.
#include <benchmark/benchmark.h>

#include <memory>

#include "procedures/event_channel.h"
#include "procedures/stop_signal.h"
#include "procedures/tcp_workers.h"
#include "sim/net/modbus_tcp_card.h"
#include "sim/net/text_tcp_card.h"

namespace {

using namespace velquor;

void run_cycles(benchmark::State& state, const sim::LoopbackCardServer& card,
                const char* protocol) {
    const TcpSequenceSettings settings{
        {card.host(), card.port(), 1, Seconds{1.5}, protocol, NETWORK_ETHERNET},
        Seconds::zero(),
        false,
        false};
    EventChannel events;
    StopSignal stop;
    int confirmed = 0;
    for (auto _ : state) {
        tcp_sequence_worker(settings, stop, events);
        while (auto e = events.try_take()) {
            if (const auto* s = std::get_if<ev::TcpSuccessful>(&*e)) {
                confirmed = s->count;
            }
            if (const auto* f = std::get_if<ev::TcpSequenceFinished>(&*e); f && f->failed) {
                state.SkipWithError("the walk failed");
            }
        }
    }
    if (confirmed != 10) {
        state.SkipWithError("expected ten confirmed commands per cycle");
    }
    state.SetItemsProcessed(state.iterations() * 10);
}

void BM_EthernetWalkCycleModbusTcp(benchmark::State& state) {
    sim::ModbusTcpCard card(sim::ModbusCardKind::relay);
    run_cycles(state, card, MODBUS_TCP);
}
BENCHMARK(BM_EthernetWalkCycleModbusTcp)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->UseRealTime();

void BM_EthernetWalkCycleTextTcp(benchmark::State& state) {
    sim::TextTcpCard card(sim::TextCardKind::relay);
    run_cycles(state, card, TEXT_TCP);
}
BENCHMARK(BM_EthernetWalkCycleTextTcp)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->UseRealTime();

}  // namespace

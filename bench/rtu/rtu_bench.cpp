// RTU round trips through the program's serial port code to a simulated card on a pseudo-terminal
// that answers at once (no echo), side by side with libmodbus on the same kind of bus in the same
// run. Target: median under 0.3 ms.
//
//   RtuFc15RoundTrip/{velquor,libmodbus}: write_relay_mask against modbus_write_bits of the eight
//     coils, the same 10-byte request and 8-byte reply.
//   BM_ReadHoldingRegisterRoundTrip: the function-03 read of the baud register.
//   BM_WriteRelayMaskDelayedReply: the card answers 5 ms late; the wall time is the wait, the CPU
//     time what the wait costs, so the scanner is seen not to spin.
//
// "Time" is wall time per round trip and "CPU" the calling thread's CPU time; the simulated bus's
// own thread is not counted. The table at the end gives medians over the rounds and the ratios.
//
//   build/bench/rtu/velquor_rtu_bench [--rounds=N] [--benchmark_filter=...]
#include <modbus.h>

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <memory>

#include "bench/support/side_by_side.h"
#include "rtu/frames.h"
#include "rtu/serial_port.h"
#include "rtu/transactions.h"
#include "sim/rtu/simulated_rtu_bus.h"

namespace {

namespace rtu = velquor::rtu;
using velquor::sim::SimulatedRtuBus;

struct Bus {
    Bus() { bus.add_card({.slave_id = 1, .baud_code = 7}); }
    SimulatedRtuBus bus;
};

struct Rig : Bus {
    Rig() : port(rtu::open_serial_port(bus.port_path(), 115200)) {}
    std::unique_ptr<rtu::SerialPort> port;
};

void velquor_fc15(benchmark::State& state) {
    Rig rig;
    unsigned mask = 0;
    for (auto _ : state) {
        rtu::write_relay_mask(*rig.port, 1, mask++);
    }
    state.SetItemsProcessed(state.iterations());
}

void libmodbus_fc15(benchmark::State& state) {
    Bus rig;
    modbus_t* ctx = modbus_new_rtu(rig.bus.port_path().c_str(), 115200, 'E', 8, 1);
    modbus_set_slave(ctx, 1);
    if (modbus_connect(ctx) != 0) {
        state.SkipWithError(modbus_strerror(errno));
        modbus_free(ctx);
        return;
    }
    unsigned mask = 0;
    for (auto _ : state) {
        std::array<std::uint8_t, 8> bits{};
        for (int k = 0; k < 8; ++k) {
            bits[k] = (mask >> k) & 1;
        }
        if (modbus_write_bits(ctx, 0, 8, bits.data()) != 8) {
            state.SkipWithError(modbus_strerror(errno));
            break;
        }
        ++mask;
    }
    state.SetItemsProcessed(state.iterations());
    modbus_close(ctx);
    modbus_free(ctx);
}

void BM_ReadHoldingRegisterRoundTrip(benchmark::State& state) {
    Rig rig;
    for (auto _ : state) {
        benchmark::DoNotOptimize(rtu::read_holding_register(*rig.port, 1, rtu::BAUD_RATE_REGISTER));
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_WriteRelayMaskDelayedReply(benchmark::State& state) {
    Rig rig;
    rig.bus.set_card_faults(1, {.delay = std::chrono::milliseconds(5)});
    for (auto _ : state) {
        rtu::write_relay_mask(*rig.port, 1, 0x55);
    }
}

}  // namespace

int main(int argc, char** argv) {
    return velquor::bench::run_side_by_side(argc, argv, [](int round) {
        benchmark::RegisterBenchmark("RtuFc15RoundTrip/velquor", velquor_fc15)
            ->Unit(benchmark::kMicrosecond)
            ->UseRealTime()
            ->MinTime(0.3);
        benchmark::RegisterBenchmark("RtuFc15RoundTrip/libmodbus", libmodbus_fc15)
            ->Unit(benchmark::kMicrosecond)
            ->UseRealTime()
            ->MinTime(0.3);
        if (round == 0) {
            benchmark::RegisterBenchmark("BM_ReadHoldingRegisterRoundTrip",
                                         BM_ReadHoldingRegisterRoundTrip)
                ->Unit(benchmark::kMicrosecond)
                ->MinTime(0.3)
                ->Repetitions(5)
                ->ReportAggregatesOnly(true);
            benchmark::RegisterBenchmark("BM_WriteRelayMaskDelayedReply",
                                         BM_WriteRelayMaskDelayedReply)
                ->Unit(benchmark::kMicrosecond)
                ->MinTime(0.2)
                ->Repetitions(3)
                ->ReportAggregatesOnly(true);
        }
    });
}

// The Ethernet clients against simulated cards on loopback, each over one kept connection, side by
// side with libmodbus on the same kind of card in the same run.
//
//   ModbusTcpWriteVerify/{unpinned,pinned}/{velquor,libmodbus}: one confirmed relay step of the
//     Ethernet walk, the FC15 write and the FC01 read-back; "pinned" keeps client and card on one
//     CPU, the first of those the run was given (sched_setaffinity), where every request is a
//     switch between them. The velquor client watches an abort, as the walk's relay steps watch the
//     stop.
//   TextStatusRoundTrip/velquor: one "STATUS" request of the text protocol (no reference).
//
//   build/bench/net/velquor_net_bench [--rounds=N] [--benchmark_filter=...]
//
// The table at the end gives medians over the rounds and the ratios velquor / libmodbus.

#include <modbus.h>

#include <benchmark/benchmark.h>

#include <array>
#include <optional>
#include <stdexcept>
#include <string>

#include "bench/support/pinned_cpu.h"
#include "bench/support/side_by_side.h"
#include "net/modbus_tcp_client.h"
#include "net/request_abort.h"
#include "net/text_client.h"
#include "sim/net/modbus_tcp_card.h"
#include "sim/net/text_tcp_card.h"

namespace {

using velquor::bench::PinnedToOneCpu;

int next_mask(int mask) {
    return (mask << 1) & 0xFF ? (mask << 1) & 0xFF : 1;
}

void velquor_pairs(benchmark::State& state, bool pinned) {
    std::optional<PinnedToOneCpu> pin;
    if (pinned) {
        pin.emplace();
    }
    velquor::sim::ModbusTcpCard card(velquor::sim::ModbusCardKind::relay);
    velquor::ModbusTcpClient client(card.host(), card.port(), 1, velquor::Seconds{1.5});
    velquor::RequestAbort stop;
    client.set_abort(&stop);
    client.connect();
    int mask = 1;
    for (auto _ : state) {
        client.write_relay_mask(mask);
        benchmark::DoNotOptimize(client.verify_relay_mask(mask));
        mask = next_mask(mask);
    }
    state.SetItemsProcessed(state.iterations());
}

void libmodbus_pairs(benchmark::State& state, bool pinned) {
    std::optional<PinnedToOneCpu> pin;
    if (pinned) {
        pin.emplace();
    }
    velquor::sim::ModbusTcpCard card(velquor::sim::ModbusCardKind::relay);
    modbus_t* ctx = modbus_new_tcp(card.host().c_str(), card.port());
    modbus_set_slave(ctx, 1);
    modbus_set_response_timeout(ctx, 1, 500000);
    if (modbus_connect(ctx) != 0) {
        state.SkipWithError(modbus_strerror(errno));
        modbus_free(ctx);
        return;
    }
    int mask = 1;
    for (auto _ : state) {
        std::array<std::uint8_t, 8> bits{};
        for (int k = 0; k < 8; ++k) {
            bits[k] = (mask >> k) & 1;
        }
        std::array<std::uint8_t, 8> read{};
        if (modbus_write_bits(ctx, 0, 8, bits.data()) != 8 ||
            modbus_read_bits(ctx, 0, 8, read.data()) != 8 || read != bits) {
            state.SkipWithError("libmodbus write or verify failed");
            break;
        }
        mask = next_mask(mask);
    }
    state.SetItemsProcessed(state.iterations());
    modbus_close(ctx);
    modbus_free(ctx);
}

void text_status(benchmark::State& state) {
    velquor::sim::TextTcpCard card(velquor::sim::TextCardKind::relay);
    velquor::VelquorTextClient client(card.host(), card.port(), velquor::Seconds{1.5});
    velquor::RequestAbort stop;
    client.set_abort(&stop);
    client.connect();
    for (auto _ : state) {
        benchmark::DoNotOptimize(client.send_command("STATUS"));
    }
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

int main(int argc, char** argv) {
    return velquor::bench::run_side_by_side(argc, argv, [](int) {
        for (const bool pinned : {false, true}) {
            const std::string prefix =
                std::string("ModbusTcpWriteVerify/") + (pinned ? "pinned/" : "unpinned/");
            benchmark::RegisterBenchmark((prefix + velquor::bench::kOurs).c_str(), velquor_pairs,
                                         pinned)
                ->UseRealTime()
                ->MinTime(0.3);
            benchmark::RegisterBenchmark((prefix + velquor::bench::kReference).c_str(),
                                         libmodbus_pairs, pinned)
                ->UseRealTime()
                ->MinTime(0.3);
        }
        benchmark::RegisterBenchmark("TextStatusRoundTrip/velquor", text_status)
            ->UseRealTime()
            ->MinTime(0.3);
    });
}

// Round trips of the two Ethernet clients against simulated cards on loopback, each over one kept
// connection: what one relay step of the Ethernet walk costs on the PC side, without the card.

#include <benchmark/benchmark.h>

#include "net/modbus_tcp_client.h"
#include "net/text_client.h"
#include "sim/net/modbus_tcp_card.h"
#include "sim/net/text_tcp_card.h"

namespace {

// One confirmed relay step: the FC15 write and the FC01 read-back.
void BM_ModbusWriteVerifyPair(benchmark::State& state) {
    velquor::sim::ModbusTcpCard card(velquor::sim::ModbusCardKind::relay);
    velquor::ModbusTcpClient client(card.host(), card.port(), 1, 1.5);
    client.connect();
    int mask = 1;
    for (auto _ : state) {
        client.write_relay_mask(mask);
        benchmark::DoNotOptimize(client.verify_relay_mask(mask));
        mask = (mask << 1) & 0xFF ? (mask << 1) & 0xFF : 1;
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("items = write + verify pairs");
}
BENCHMARK(BM_ModbusWriteVerifyPair)->UseRealTime();

void BM_TextStatusRoundTrip(benchmark::State& state) {
    velquor::sim::TextTcpCard card(velquor::sim::TextCardKind::relay);
    velquor::VelquorTextClient client(card.host(), card.port(), 1.5);
    client.connect();
    for (auto _ : state) {
        benchmark::DoNotOptimize(client.send_command("STATUS"));
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("items = STATUS round trips");
}
BENCHMARK(BM_TextStatusRoundTrip)->UseRealTime();

}  // namespace

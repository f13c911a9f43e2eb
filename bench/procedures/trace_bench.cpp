// What the frame trace costs: a pause-0 Ethernet walk and RTU round trips with the trace off (no
// observer on the tap, as by default) and on (every frame recorded, and taken and decoded into its
// line on another thread every 50 ms, as the window's pump does), in alternating rounds.
//
//   EthernetWalkPause0{ModbusTcp,TextTcp}/{off,on}: 20 cycles of the walk, K1 to K8 with every
//     write read back, on one connection to a simulated card on loopback; one call is one walk
//     (364 requests), items_per_second counts requests.
//   RtuFc15RoundTrip/{off,on}: write_relay_mask through the program's serial port to a simulated
//     card on a pseudo-terminal that answers at once.
//   BM_ReportOneFrame{NobodyListening,Recorded}: one report of a 10-byte frame, what it costs the
//     link's thread. BM_DescribeOneFrame: its line, what it costs the front end's thread.
//
// The table at the end gives medians over the rounds and the ratios on / off: calls per second
// at least 0.9 (Ethernet) and 0.95 (RTU) is the target.
//
//   build/bench/procedures/velquor_trace_bench [--rounds=N] [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "bench/support/side_by_side.h"
#include "common/frame_trace.h"
#include "procedures/event_channel.h"
#include "procedures/frame_lines.h"
#include "procedures/frame_recorder.h"
#include "procedures/stop_signal.h"
#include "procedures/tcp_workers.h"
#include "rtu/frames.h"
#include "rtu/serial_port.h"
#include "rtu/transactions.h"
#include "sim/net/modbus_tcp_card.h"
#include "sim/net/text_tcp_card.h"
#include "sim/rtu/simulated_rtu_bus.h"

namespace {

using namespace velquor;

constexpr const char* kOff = "off";
constexpr const char* kOn = "on";

// The trace switched on for the lifetime of the object: a bounded recorder on `tap`, emptied and
// decoded every pump pass.
class TraceOn {
  public:
    explicit TraceOn(FrameTap& tap) : tap_(tap) {
        tap_.attach(&recorder_);
        pump_ = std::thread([this] {
            while (!done_.load()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                pass();
            }
            pass();
        });
    }
    ~TraceOn() {
        tap_.attach(nullptr);
        done_.store(true);
        pump_.join();
    }
    TraceOn(const TraceOn&) = delete;
    TraceOn& operator=(const TraceOn&) = delete;

    std::uint64_t decoded() const { return decoded_.load(); }

  private:
    void pass() {
        for (const auto& recorded : recorder_.take_all().frames) {
            benchmark::DoNotOptimize(describe_frame(recorded.frame).text());
            decoded_.fetch_add(1);
        }
    }

    FrameTap& tap_;
    FrameRecorder recorder_{2000};
    std::atomic<bool> done_{false};
    std::atomic<std::uint64_t> decoded_{0};
    std::thread pump_;
};

constexpr int kCycles = 20;
// Health check (2), the initial switch-off written and read back (2), then per cycle K1 to K8 and
// the cycle's switch-off, each written and read back (18).
constexpr int kRequestsPerWalk = 4 + kCycles * 18;

void ethernet_walk(benchmark::State& state, const sim::LoopbackCardServer& card,
                   const char* protocol, bool traced) {
    FrameTap tap;
    std::unique_ptr<TraceOn> trace = traced ? std::make_unique<TraceOn>(tap) : nullptr;
    TcpSequenceSettings settings;
    settings.connection = {card.host(), card.port(),      1,   Seconds{1.5},
                           protocol,    NETWORK_ETHERNET, &tap};
    settings.pause_s = Seconds::zero();
    settings.repeat = true;
    settings.turn_off_on_stop = false;
    settings.cycle_limit = kCycles;
    EventChannel events;
    StopSignal stop;
    for (auto _ : state) {
        tcp_sequence_worker(settings, stop, events);
        for (const Event& e : events.take_all()) {
            if (const auto* f = std::get_if<ev::TcpSequenceFinished>(&e); f && f->failed) {
                state.SkipWithError("the walk failed");
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * kRequestsPerWalk);
    trace.reset();
}

template <bool traced>
void modbus_walk(benchmark::State& state) {
    sim::ModbusTcpCard card(sim::ModbusCardKind::relay);
    ethernet_walk(state, card, MODBUS_TCP, traced);
}

template <bool traced>
void text_walk(benchmark::State& state) {
    sim::TextTcpCard card(sim::TextCardKind::relay);
    ethernet_walk(state, card, TEXT_TCP, traced);
}

template <bool traced>
void rtu_fc15(benchmark::State& state) {
    sim::SimulatedRtuBus bus;
    bus.add_card({.slave_id = 1, .baud_code = 7});
    const auto port = rtu::open_serial_port(bus.port_path(), 115200);
    FrameTap tap;
    port->set_frame_tap(&tap);
    std::unique_ptr<TraceOn> trace = traced ? std::make_unique<TraceOn>(tap) : nullptr;
    unsigned mask = 0;
    for (auto _ : state) {
        rtu::write_relay_mask(*port, 1, mask++);
    }
    state.SetItemsProcessed(state.iterations());
    trace.reset();
}

// What one report costs the link's thread: with no observer, and with the recorder of TraceOn
// (its pump taking and decoding meanwhile on its own thread).
template <bool traced>
void report_one_frame(benchmark::State& state) {
    FrameTap tap;
    std::unique_ptr<TraceOn> trace = traced ? std::make_unique<TraceOn>(tap) : nullptr;
    const Bytes request = rtu::build_write_relay_mask_request(1, 0x05);
    for (auto _ : state) {
        tap.report(FrameLink::rtu, FrameKind::sent, request);
    }
    state.SetItemsProcessed(state.iterations());
    trace.reset();
}

// What decoding one frame into its line costs the front end's thread.
void BM_DescribeOneFrame(benchmark::State& state) {
    const TracedFrame frame{std::chrono::system_clock::now(), FrameLink::rtu, FrameKind::sent,
                            rtu::build_write_relay_mask_request(1, 0x05)};
    for (auto _ : state) {
        benchmark::DoNotOptimize(describe_frame(frame).text());
    }
    state.SetItemsProcessed(state.iterations());
}

// Both sides of a case, off first: "Case/off", "Case/on".
void register_sides(const std::string& name, void (*off)(benchmark::State&),
                    void (*on)(benchmark::State&), benchmark::TimeUnit unit, double min_time) {
    for (const auto& [side, run] : {std::pair{kOff, off}, std::pair{kOn, on}}) {
        benchmark::RegisterBenchmark((name + "/" + side).c_str(), run)
            ->Unit(unit)
            ->UseRealTime()
            ->MinTime(min_time);
    }
}

}  // namespace

int main(int argc, char** argv) {
    return velquor::bench::run_side_by_side(
        argc, argv,
        [](int round) {
            // One call is one walk of kRequestsPerWalk requests; items_per_second counts requests.
            register_sides("EthernetWalkPause0ModbusTcp", modbus_walk<false>, modbus_walk<true>,
                           benchmark::kMillisecond, 0.5);
            register_sides("EthernetWalkPause0TextTcp", text_walk<false>, text_walk<true>,
                           benchmark::kMillisecond, 0.5);
            register_sides("RtuFc15RoundTrip", rtu_fc15<false>, rtu_fc15<true>,
                           benchmark::kMicrosecond, 0.3);
            if (round == 0) {
                benchmark::RegisterBenchmark("BM_ReportOneFrameNobodyListening",
                                             report_one_frame<false>)
                    ->Unit(benchmark::kNanosecond)
                    ->MinTime(0.2);
                benchmark::RegisterBenchmark("BM_ReportOneFrameRecorded", report_one_frame<true>)
                    ->Unit(benchmark::kNanosecond)
                    ->MinTime(0.2);
                benchmark::RegisterBenchmark("BM_DescribeOneFrame", BM_DescribeOneFrame)
                    ->Unit(benchmark::kNanosecond)
                    ->MinTime(0.2);
            }
        },
        {kOn, kOff});
}

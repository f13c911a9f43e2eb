// The window's event pump under the load of a fast relay walk, on the offscreen platform.
//
//   build/bench/app/velquor_app_bench
//
// BM_PumpPassWalkMix/N: one pump pass over N queued events of a walk over one card (per relay
//   write: relay, mask, successful; per eight writes: cycles). items_per_second counts the events
//   taken off the channel per second of pass time.
// BM_PauseZeroWalk/traffic:T: a real relay walk with pause 0 over one simulated card on a
//   pseudo-terminal, run by the window's own start operation and pump for two seconds, then stopped
//   by a thread that sets the stop signal; with T 1 the RTU "Tráfico" view is open. Counters:
//   writes_per_s (confirmed writes of the walk), events_per_s (taken by the pump),
//   longest_pass_ms, largest_pass_events, passes.
// BM_TrafficPass/N: one pump pass that hands N frames to the RTU traffic view, already full.
//   items_per_second counts the frames shown per second of pass time.
// BM_MemoryOverEvents/N: the window's resident memory before and after N events of two fast
//   walks (the RTU mix above and its Ethernet twin, each cycle adding a line to its log) through
//   the pump, 120 events a pass as a pause-0 walk delivers them, after a warm-up that fills both
//   log panes past their trim. Freed heap is handed back to the system before each reading, so the
//   difference is memory still held. Counters: rss_before_MB, rss_after_MB, growth_KB and
//   growth_B_per_1000_events; a window whose memory stays flat shows a growth near 0 whatever N.
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QWidget>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <memory>
#include <thread>

#include <unistd.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <benchmark/benchmark.h>

#include "app/kit/traffic_view.h"
#include "app/window/communication_tester_app.h"
#include "app/window/program_options.h"
#include "app/window/shell_probe.h"
#include "app/window/tab_probe.h"
#include "common/errors.h"
#include "common/frame_trace.h"
#include "rtu/frames.h"
#include "rtu/serial_port.h"
#include "sim/rtu/simulated_rtu_bus.h"

namespace {

using namespace velquor;
using app::CommunicationTesterApp;
using app::ShellProbe;

app::AppOptions bench_options(const std::string& port) {
    app::AppOptions options = app::program_options();
    options.serial_available = true;
    options.list_ports = [port] { return std::vector<std::string>{port}; };
    options.open_port = [port](const std::string& name, int baud) {
        if (name != port) {
            throw SerialPortError("the benchmark opens only its simulated bus");
        }
        return rtu::open_serial_port(name, baud);
    };
    options.screen_size = [] { return QSize(1920, 1080); };
    return options;
}

void put_walk_mix(EventChannel& events, int count) {
    int write = 0;
    for (int put = 0; put < count;) {
        const int bit = write % 8;
        events.put(ev::Relay{0, 1, bit, bit + 1, 8});
        events.put(ev::Mask{0, 1 << bit});
        events.put(ev::Successful{write + 1});
        put += 3;
        ++write;
        if (write % 8 == 0) {
            events.put(ev::Cycles{write / 8});
            ++put;
        }
    }
}

// The Ethernet walk's events for `writes` relay writes, a cycle every eight.
void put_tcp_walk_mix(EventChannel& events, int writes) {
    for (int write = 0; write < writes; ++write) {
        const int bit = write % 8;
        events.put(ev::TcpRelay{bit, bit + 1, 8});
        events.put(ev::TcpSuccessful{write + 1});
        events.put(ev::TcpMask{1 << bit});
        if (bit == 7) {
            events.put(ev::TcpCycles{write / 8 + 1});
        }
    }
}

std::int64_t resident_bytes() {
    std::ifstream statm("/proc/self/statm");
    std::int64_t total_pages = 0;
    std::int64_t resident_pages = 0;
    statm >> total_pages >> resident_pages;
    return resident_pages * sysconf(_SC_PAGESIZE);
}

std::int64_t held_bytes() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
    return resident_bytes();
}

void BM_MemoryOverEvents(benchmark::State& state) {
    const std::int64_t count = state.range(0);
    constexpr std::int64_t WARM_UP_EVENTS = 150000;
    for (auto _ : state) {
        auto* root = new QWidget();
        std::int64_t before = 0;
        std::int64_t after = 0;
        {
            CommunicationTesterApp window(root, bench_options("COM3"));
            root->show();
            QApplication::processEvents();
            // About 120 events a pass: 20 writes of each walk.
            const auto pump = [&window](std::int64_t events) {
                const std::int64_t until = window.pump_stats().events_taken + events;
                while (window.pump_stats().events_taken < until) {
                    put_walk_mix(window.events, 62);
                    put_tcp_walk_mix(window.events, 20);
                    ShellProbe::process_events(window);
                    QApplication::processEvents();
                }
            };
            pump(WARM_UP_EVENTS);
            before = held_bytes();
            pump(count);
            after = held_bytes();
        }
        delete root;
        state.counters["rss_before_MB"] = static_cast<double>(before) / 1e6;
        state.counters["rss_after_MB"] = static_cast<double>(after) / 1e6;
        state.counters["growth_KB"] = static_cast<double>(after - before) / 1e3;
        state.counters["growth_B_per_1000_events"] =
            static_cast<double>(after - before) * 1000.0 / static_cast<double>(count);
    }
}
BENCHMARK(BM_MemoryOverEvents)
    ->Arg(200000)
    ->Arg(600000)
    ->Arg(2000000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_PumpPassWalkMix(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    auto* root = new QWidget();
    {
        CommunicationTesterApp window(root, bench_options("COM3"));
        root->show();
        QApplication::processEvents();
        std::int64_t taken = 0;
        for (auto _ : state) {
            state.PauseTiming();
            put_walk_mix(window.events, count);
            const std::int64_t before = window.pump_stats().events_taken;
            state.ResumeTiming();
            ShellProbe::process_events(window);
            taken += window.pump_stats().events_taken - before;
        }
        state.SetItemsProcessed(taken);
    }
    delete root;
}
BENCHMARK(BM_PumpPassWalkMix)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_PauseZeroWalk(benchmark::State& state) {
    for (auto _ : state) {
        sim::SimulatedRtuBus bus;
        bus.add_card({.slave_id = 1});
        auto* root = new QWidget();
        {
            CommunicationTesterApp window(root, bench_options(bus.port_path()));
            root->show();
            window.serial.set_open_wait(Seconds::zero());
            probe(window.rtu).port_var.set(QString::fromStdString(bus.port_path()));
            probe(window.rtu).pause_var.set(QStringLiteral("0"));
            probe(window.rtu).traffic_view->toggle->setChecked(state.range(0) != 0);
            QElapsedTimer clock;
            clock.start();
            window.rtu.start_sequence();
            // The stop comes from outside the window: a pump that never lets the window see a
            // click would otherwise never end the walk.
            std::thread stopper([&window] {
                std::this_thread::sleep_for(std::chrono::seconds(2));
                window.stop_event.set();
            });
            while (probe(window.rtu).sequence_running && clock.elapsed() < 60000) {
                QApplication::processEvents(QEventLoop::AllEvents, 10);
            }
            stopper.join();
            const double seconds = clock.elapsed() / 1000.0;
            if (probe(window.rtu).sequence_running) {
                state.SkipWithError("the walk did not end");
            }
            const auto& stats = window.pump_stats();
            state.counters["writes_per_s"] =
                probe(window.rtu).requests_var.get().toDouble() / seconds;
            state.counters["events_per_s"] = static_cast<double>(stats.events_taken) / seconds;
            state.counters["longest_pass_ms"] = static_cast<double>(stats.longest_pass_ns) / 1e6;
            state.counters["largest_pass_events"] = static_cast<double>(stats.largest_pass_events);
            state.counters["passes"] = static_cast<double>(stats.passes);
        }
        delete root;
    }
}
BENCHMARK(BM_PauseZeroWalk)
    ->ArgName("traffic")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_TrafficPass(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const Bytes request = rtu::build_write_relay_mask_request(1, 0x05);
    auto* root = new QWidget();
    {
        CommunicationTesterApp window(root, bench_options("COM3"));
        root->show();
        probe(window.rtu).traffic_view->toggle->setChecked(true);
        const FrameTap& tap = *window.rtu_traffic.tap();
        const auto report = [&tap, &request](int frames) {
            for (int i = 0; i < frames; ++i) {
                tap.report(FrameLink::rtu, FrameKind::sent, request);
            }
        };
        report(static_cast<int>(app::TrafficTrace::KEPT_FRAMES));
        ShellProbe::process_events(window);
        QApplication::processEvents();
        for (auto _ : state) {
            state.PauseTiming();
            report(count);
            state.ResumeTiming();
            ShellProbe::process_events(window);
        }
        state.SetItemsProcessed(state.iterations() * count);
    }
    delete root;
}
BENCHMARK(BM_TrafficPass)->Arg(100)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace

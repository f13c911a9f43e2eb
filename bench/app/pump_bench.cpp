// The window's event pump under the load of a fast relay walk, on the offscreen platform.
//
//   build/bench/app/velquor_app_bench
//
// BM_PumpPassWalkMix/N: one pump pass over N queued events of a walk over one card (per relay
//   write: relay, mask, successful; per eight writes: cycles). items_per_second counts the events
//   taken off the channel per second of pass time.
// BM_PauseZeroWalk: a real relay walk with pause 0 over one simulated card on a pseudo-terminal,
//   run by the window's own start operation and pump for two seconds, then stopped by a thread
//   that sets the stop signal. Counters: writes_per_s (confirmed writes of the walk),
//   events_per_s (taken by the pump), longest_pass_ms, largest_pass_events, passes.
#include <QApplication>
#include <QElapsedTimer>
#include <QWidget>
#include <chrono>
#include <memory>
#include <thread>

#include <benchmark/benchmark.h>

#include "app/communication_tester_app.h"
#include "common/errors.h"
#include "rtu/serial_port.h"
#include "sim/rtu/simulated_rtu_bus.h"

namespace {

using namespace velquor;
using app::CommunicationTesterApp;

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
            window._process_events();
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
            window.serial.set_open_wait(0);
            window.rtu.port_var.set(QString::fromStdString(bus.port_path()));
            window.rtu.pause_var.set(QStringLiteral("0"));
            QElapsedTimer clock;
            clock.start();
            window.rtu.start_sequence();
            // The stop comes from outside the window: a pump that never lets the window see a
            // click would otherwise never end the walk.
            std::thread stopper([&window] {
                std::this_thread::sleep_for(std::chrono::seconds(2));
                window.stop_event.set();
            });
            while (window.rtu.sequence_running && clock.elapsed() < 60000) {
                QApplication::processEvents(QEventLoop::AllEvents, 10);
            }
            stopper.join();
            const double seconds = clock.elapsed() / 1000.0;
            if (window.rtu.sequence_running) {
                state.SkipWithError("the walk did not end");
            }
            const auto& stats = window.pump_stats();
            state.counters["writes_per_s"] = window.rtu.requests_var.get().toDouble() / seconds;
            state.counters["events_per_s"] = static_cast<double>(stats.events_taken) / seconds;
            state.counters["longest_pass_ms"] = static_cast<double>(stats.longest_pass_ns) / 1e6;
            state.counters["largest_pass_events"] = static_cast<double>(stats.largest_pass_events);
            state.counters["passes"] = static_cast<double>(stats.passes);
        }
        delete root;
    }
}
BENCHMARK(BM_PauseZeroWalk)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

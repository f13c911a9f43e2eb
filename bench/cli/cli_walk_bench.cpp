// Wall time of one whole velquor-cli run, start to exit, as a test station sees it:
//
//   velquor-cli rtu walk --port PTY --ids 1,2,3 --cycles 1 --pause-ms 0
//
// over three simulated cards on a pseudo-terminal (ten repetitions; read the median). A run opens
// the port afresh, so it includes the 2 s wait after opening that lets a bridge board boot;
// the second benchmark is `rtu set` on one card, which is that wait plus one write, for
// comparison.
//
//   build/bench/cli/velquor_cli_bench
#include <QProcess>
#include <QStringList>

#include <benchmark/benchmark.h>

#include "sim/rtu/simulated_rtu_bus.h"

namespace {

using namespace velquor;

void run_cli(benchmark::State& state, const QStringList& order) {
    sim::SimulatedRtuBus bus;
    for (int id : {1, 2, 3}) {
        bus.add_card({.slave_id = id});
    }
    QStringList args = {QStringLiteral("rtu")};
    args << order.front() << QStringLiteral("--port") << QString::fromStdString(bus.port_path());
    args << order.mid(1);
    for (auto _ : state) {
        QProcess cli;
        cli.start(QStringLiteral(VELQUOR_CLI_PATH), args);
        if (!cli.waitForFinished(60000) || cli.exitStatus() != QProcess::NormalExit ||
            cli.exitCode() != 0) {
            state.SkipWithError("velquor-cli did not end with exit 0");
            break;
        }
    }
}

void BM_CliRtuWalkThreeCardsOneCycle(benchmark::State& state) {
    run_cli(state, {"walk", "--ids", "1,2,3", "--cycles", "1", "--pause-ms", "0"});
}
BENCHMARK(BM_CliRtuWalkThreeCardsOneCycle)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(10)
    ->ReportAggregatesOnly(true)
    ->UseRealTime();

void BM_CliRtuSetOneCard(benchmark::State& state) {
    run_cli(state, {"set", "--id", "2", "--mask", "5"});
}
BENCHMARK(BM_CliRtuSetOneCard)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(10)
    ->ReportAggregatesOnly(true)
    ->UseRealTime();

}  // namespace

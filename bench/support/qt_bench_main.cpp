// Benchmark main for code that uses Qt's port and socket objects: they want a QCoreApplication.
// Built with VELQUOR_BENCH_WIDGETS for benchmarks of the window, which want a QApplication (on the
// offscreen platform unless the caller chose another one).
#if VELQUOR_BENCH_WIDGETS
#include <QApplication>
#include <cstdlib>
#else
#include <QCoreApplication>
#endif

#include <benchmark/benchmark.h>

int main(int argc, char** argv) {
#if VELQUOR_BENCH_WIDGETS
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    QApplication app(argc, argv);
#else
    QCoreApplication app(argc, argv);
#endif
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

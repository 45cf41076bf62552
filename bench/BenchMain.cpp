// Benchmark main: a QGuiApplication for the Qt parts (thumbnails need the
// palette and the SVG renderer), or a QApplication for benchmarks of widgets
// (TROVE_BENCH_WIDGETS), offscreen unless a platform is chosen, then Google
// Benchmark.
#include <benchmark/benchmark.h>

#ifdef TROVE_BENCH_WIDGETS
#include <QApplication>
using TBenchApplication = QApplication;
#else
#include <QGuiApplication>
using TBenchApplication = QGuiApplication;
#endif

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TBenchApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// Benchmark main: a QGuiApplication for the Qt parts (thumbnails need the
// palette and the SVG renderer), or a QApplication for benchmarks of widgets
// (TROVE_BENCH_WIDGETS), offscreen unless a platform is chosen, then Google
// Benchmark. A benchmark whose work failed (SkipWithError) makes the whole
// run exit non-zero: a failed piece of work must never pass for a fast one.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

#ifdef TROVE_BENCH_WIDGETS
#include <QApplication>
using TBenchApplication = QApplication;
#else
#include <QGuiApplication>
using TBenchApplication = QGuiApplication;
#endif

namespace {

// The console report as Google Benchmark prints it, remembering failures.
class TFailureCountingReporter : public benchmark::ConsoleReporter
{
public:
    using benchmark::ConsoleReporter::ConsoleReporter;

    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs)
            if (run.error_occurred) {
                ++Failures;
                std::fprintf(stderr, "FAILED: %s: %s\n", run.benchmark_name().c_str(), run.error_message.c_str());
            }
        ConsoleReporter::ReportRuns(runs);
    }

    int Failures = 0;
};

bool FlagOn(int argc, char **argv, const char *name)
{
    const std::string prefix = std::string("--") + name;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == prefix || arg == prefix + "=true" || arg == prefix + "=1")
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TBenchApplication app(argc, argv);
    // Initialize takes its own flags out of argv: read this one first.
    int options = benchmark::ConsoleReporter::OO_None;
    if (FlagOn(argc, argv, "benchmark_counters_tabular"))
        options |= benchmark::ConsoleReporter::OO_Tabular;
    benchmark::Initialize(&argc, argv);
    if (isatty(STDOUT_FILENO))
        options |= benchmark::ConsoleReporter::OO_Color;
    TFailureCountingReporter reporter{benchmark::ConsoleReporter::OutputOptions(options)};
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (reporter.Failures > 0) {
        std::fprintf(stderr, "%d benchmark(s) FAILED their work\n", reporter.Failures);
        return 1;
    }
    return 0;
}

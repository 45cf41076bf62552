// Thumbnails of a folder of photos: 1,000 JPEGs of 3000 x 2000 brought to
// 100-pixel thumbnails by our own decoders, as the pane's worker does when a
// photo folder opens in thumbnail view.
#include "imaging/libDrawing.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdio>

namespace {

constexpr int kFiles = 1000;

// A few different photos made once by ImageMagick, copied to 1,000 files so
// the page cache, not the disk, is what the decoders read from.
const QStringList &Photos()
{
    static QTemporaryDir dir;
    static QStringList files;
    if (!files.isEmpty() || !dir.isValid())
        return files;
    const char *sources[][2] = {
        {"plasma:", "-blur"},
        {"gradient:navy-orange", "-swirl"},
        {"pattern:checkerboard", "-implode"},
        {"xc:", "+noise"},
    };
    QStringList made;
    for (int i = 0; i < 4; ++i) {
        const QString out = dir.path() + QStringLiteral("/source-%1.jpg").arg(i);
        QStringList args{QStringLiteral("-size"), QStringLiteral("3000x2000"), QLatin1String(sources[i][0])};
        const QByteArray effect(sources[i][1]);
        if (effect == "-blur")
            args << QStringLiteral("-blur") << QStringLiteral("0x2");
        else if (effect == "+noise")
            args << QStringLiteral("+noise") << QStringLiteral("Gaussian");
        else
            args << QLatin1String(sources[i][1]) << QStringLiteral("60");
        args << QStringLiteral("-quality") << QStringLiteral("88") << out;
        QProcess p;
        p.start(QStringLiteral("convert"), args);
        // Every photo or none: a run on fewer kinds of photo measures
        // something else.
        if (!p.waitForFinished(300000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            std::fprintf(stderr, "convert failed: %s\n", p.readAllStandardError().constData());
            return files;
        }
        made << out;
    }
    QStringList copies;
    for (int i = 0; i < kFiles; ++i) {
        const QString f = dir.path() + QStringLiteral("/photo-%1.jpg").arg(i, 4, 10, QLatin1Char('0'));
        if (!QFile::copy(made[i % made.size()], f)) {
            std::fprintf(stderr, "could not copy %s\n", qPrintable(f));
            return files;
        }
        copies << f;
    }
    files = copies;
    return files;
}

void BM_ExtractThumbGX_Jpeg3000x2000(benchmark::State &state)
{
    const QStringList &files = Photos();
    if (files.size() != kFiles) {
        state.SkipWithError("could not make the JPEG files (is ImageMagick installed?)");
        return;
    }
    int64_t made = 0;
    for (auto _ : state) {
        for (const QString &f : files) {
            TThumbRequestFormats thumb;
            thumb.Width = 100;
            thumb.Height = 100;
            QString dim;
            // The first photo without a thumbnail ends the run: the time of
            // a run that skipped work is no figure.
            if (!ExtractThumbGX(f, dim, thumb) || !thumb.HasBitmap()) {
                state.SkipWithError(qPrintable(QStringLiteral("no thumbnail for ") + f));
                return;
            }
            ++made;
            benchmark::DoNotOptimize(thumb.Bitmap);
        }
    }
    state.SetItemsProcessed(made);
    state.counters["thumbnails/s"] = benchmark::Counter(double(made), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ExtractThumbGX_Jpeg3000x2000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

// Metadata of 1,000 JPEGs: the viewer's path (the process-wide stay-open
// tool, one display list per file, as the info pane asks for it) beside a
// single "exiftool -json" run over the same files with the same options.
// The tool is warm in both: the stay-open process is started before the
// clock, and the one-shot run pays its own start, as a user running it would.
#include "viewer/meta/TLExifTool.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>

namespace {

const char *const kFolder = "/tmp/trove-bench-exiftool";
constexpr int kFiles = 1000;

QString FileName(int i)
{
    return QStringLiteral("%1/photo-%2.jpg").arg(QLatin1String(kFolder)).arg(i, 4, 10, QLatin1Char('0'));
}

bool RunTool(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// One tagged photo (position, orientation, title, camera), copied 1,000
// times; made once and kept.
bool MakeFiles()
{
    if (QFileInfo::exists(FileName(kFiles - 1)))
        return true;
    QDir().mkpath(QLatin1String(kFolder));
    const QString first = FileName(0);
    if (!RunTool(QStringLiteral("convert"),
                 {QStringLiteral("-size"), QStringLiteral("640x480"), QStringLiteral("plasma:"), first}) ||
        !RunTool(QStringLiteral("exiftool"),
                 {QStringLiteral("-q"), QStringLiteral("-overwrite_original"), QStringLiteral("-GPSLatitude=48.85"),
                  QStringLiteral("-GPSLatitudeRef=N"), QStringLiteral("-GPSLongitude=2.35"),
                  QStringLiteral("-GPSLongitudeRef=E"), QStringLiteral("-Orientation#=6"),
                  QStringLiteral("-Title=Bench photo"), QStringLiteral("-Make=BenchCam"),
                  QStringLiteral("-DateTimeOriginal=2024:05:06 07:08:09"), first}))
        return false;
    for (int i = 1; i < kFiles; ++i)
        if (!QFileInfo::exists(FileName(i)) && !QFile::copy(first, FileName(i)))
            return false;
    return true;
}

void BM_StayOpenPerFile(benchmark::State &state)
{
    if (!MakeFiles()) {
        state.SkipWithError("the photos could not be made");
        return;
    }
    TExifToolStayOpen &et = ExifToolWrapper();
    QStringList lst;
    if (!et.LoadMultimediaInfoET(FileName(0), lst)) {
        state.SkipWithError("the stay-open tool did not answer");
        return;
    }
    for (auto _ : state) {
        for (int i = 0; i < kFiles; ++i) {
            if (!et.LoadMultimediaInfoET(FileName(i), lst) ||
                et.GetExifInfoRecord(CatImage, QStringLiteral("Orientation")).NumericValue != QLatin1String("6")) {
                state.SkipWithError("a file's metadata were not read");
                return;
            }
        }
    }
    state.counters["files"] = kFiles;
}
BENCHMARK(BM_StayOpenPerFile)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ExifToolJsonOnce(benchmark::State &state)
{
    if (!MakeFiles()) {
        state.SkipWithError("the photos could not be made");
        return;
    }
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("exiftool"));
    QStringList args{QStringLiteral("-g2"),
                     QStringLiteral("-c"),
                     QStringLiteral("%2d %2d' %2.8f"),
                     QStringLiteral("-charset"),
                     QStringLiteral("filename=UTF-8"),
                     QStringLiteral("-d"),
                     QStringLiteral("%c"),
                     QStringLiteral("-json"),
                     QStringLiteral("-l"),
                     QStringLiteral("--b")};
    for (int i = 0; i < kFiles; ++i)
        args << FileName(i);
    for (auto _ : state) {
        QProcess p;
        p.start(tool, args);
        if (!p.waitForFinished(120000)) {
            state.SkipWithError("exiftool did not finish");
            return;
        }
        const QJsonDocument doc = QJsonDocument::fromJson(p.readAllStandardOutput());
        if (doc.array().size() != kFiles) {
            state.SkipWithError("exiftool did not answer for every file");
            return;
        }
    }
    state.counters["files"] = kFiles;
}
BENCHMARK(BM_ExifToolJsonOnce)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

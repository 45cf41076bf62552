// Reading an ini file with many keys in one section: the engine's read (what
// every start and every save does) at growing sizes, so its growth shows,
// beside Qt's QSettings in IniFormat and a plain read of the file split into
// lines. Each run checks that every key was read.
#include "platform/ini/TLIniFile.h"
#include "platform/nativefs/TLNativeFS.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <utime.h>

namespace {

QString Key(int i)
{
    return QStringLiteral("Key%1").arg(i, 6, 10, QLatin1Char('0'));
}

// One file per size, made once per run: [Big] with n keys, and a small
// section after it.
QString FileWithKeys(int n)
{
    static QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/keys-%1.ini").arg(n);
    if (!QFile::exists(path)) {
        QByteArray text = "[General]\nRunOnce=1\n[Big]\n";
        for (int i = 0; i < n; ++i)
            text += Key(i).toLatin1() + "=/home/user/folder " + QByteArray::number(i) + "\n";
        text += "[Tail]\nLast=1\n";
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size())
            return {};
    }
    return path;
}

void BM_IniEngineRead(benchmark::State &state)
{
    const int n = int(state.range(0));
    const QString path = FileWithKeys(n);
    const QString big = QStringLiteral("Big");
    for (auto _ : state) {
        TMemIniFile ini(path);
        const QStringList keys = ini.ReadSection(big);
        if (keys.size() != n ||
            ini.ReadString(big, Key(n - 1), QString()) != QStringLiteral("/home/user/folder %1").arg(n - 1) ||
            !ini.ReadBool(QStringLiteral("Tail"), QStringLiteral("Last"), false)) {
            state.SkipWithError("the engine lost keys");
            return;
        }
        benchmark::DoNotOptimize(keys.size());
    }
    state.SetItemsProcessed(state.iterations() * n);
    state.SetComplexityN(n);
}
BENCHMARK(BM_IniEngineRead)
    ->Arg(5000)
    ->Arg(10000)
    ->Arg(20000)
    ->Arg(40000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// QSettings keeps what it parsed per file name and reads a file again only
// when its time stamp changes: each round gives it a new one.
void BM_QSettingsIniFormatRead(benchmark::State &state)
{
    const int n = int(state.range(0));
    const QString path = FileWithKeys(n);
    const QByteArray native = QFile::encodeName(path);
    time_t stamp = 1000000000;
    for (auto _ : state) {
        state.PauseTiming();
        const struct utimbuf times = {stamp, stamp};
        ++stamp;
        ::utime(native.constData(), &times);
        state.ResumeTiming();
        QSettings settings(path, QSettings::IniFormat);
        settings.beginGroup(QStringLiteral("Big"));
        const QStringList keys = settings.childKeys();
        if (keys.size() != n) {
            state.SkipWithError("QSettings lost keys");
            return;
        }
        benchmark::DoNotOptimize(keys.size());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_QSettingsIniFormatRead)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_PlainReadIntoLines(benchmark::State &state)
{
    const int n = int(state.range(0));
    const QString path = FileWithKeys(n);
    for (auto _ : state) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) {
            state.SkipWithError("cannot read the file");
            return;
        }
        const QList<QByteArray> lines = f.readAll().split('\n');
        if (lines.size() < n + 5) {
            state.SkipWithError("lines lost");
            return;
        }
        benchmark::DoNotOptimize(lines.size());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_PlainReadIntoLines)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace

// What a viewer process keeps resident once it shows a 4 GiB file: the real
// program started by the manager in its viewer role, as the main window
// starts it, on a sparse file, with its own home, settings and runtime
// folders. The figure is the child's VmRSS after its first page has been
// painted (a short settle after the caption arrives); the wall time from the
// start to the caption is reported beside it.
#include "viewer/TLListerManager.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

constexpr int kStartMs = 60000;
// Time for the first page to be painted once the caption is known.
constexpr int kSettleMs = 500;

template <class Pred> bool PumpUntil(Pred pred, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!pred() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return pred();
}

int64_t ResidentKiB(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// The child's folders live under the temporary root; the bench's own
// environment comes back when it is done.
class TChildEnvironment
{
public:
    explicit TChildEnvironment(const QString &root)
    {
        const QList<QPair<const char *, QString>> vars = {
            {"HOME", root + QStringLiteral("/home")},
            {"XDG_CONFIG_HOME", root + QStringLiteral("/home/.config")},
            {"XDG_DATA_HOME", root + QStringLiteral("/home/.local/share")},
            {"XDG_CACHE_HOME", root + QStringLiteral("/home/.cache")},
            {"TMPDIR", root + QStringLiteral("/tmp")},
            {"XDG_RUNTIME_DIR", root + QStringLiteral("/run")},
            {"QT_QPA_PLATFORM", QStringLiteral("offscreen")},
        };
        for (const auto &v : vars) {
            if (v.second.startsWith(root))
                QDir().mkpath(v.second);
            FSaved.append({QByteArray(v.first), qgetenv(v.first), qEnvironmentVariableIsSet(v.first)});
            qputenv(v.first, v.second.toUtf8());
        }
        ::chmod(QFile::encodeName(root + QStringLiteral("/run")).constData(), 0700);
    }
    ~TChildEnvironment()
    {
        for (const TSaved &s : FSaved) {
            if (s.Had)
                qputenv(s.Name.constData(), s.Value);
            else
                qunsetenv(s.Name.constData());
        }
    }

private:
    struct TSaved
    {
        QByteArray Name, Value;
        bool Had;
    };
    QList<TSaved> FSaved;
};

void BM_ViewerOnFourGiBFileResident(benchmark::State &state)
{
    QTemporaryDir root;
    if (!root.isValid()) {
        state.SkipWithError("no temporary folder");
        return;
    }
    TChildEnvironment env(root.path());
    const QString big = root.filePath(QStringLiteral("big.bin"));
    {
        QFile f(big);
        // Sparse: the blocks in between are never written.
        if (!f.open(QIODevice::WriteOnly) || f.write("start of a sparse file\n") <= 0 || !f.resize(qint64(4) << 30)) {
            state.SkipWithError("cannot make the sparse file");
            return;
        }
    }
    int64_t lastRss = 0;
    double lastStartMs = 0;
    int run = 0;
    for (auto _ : state) {
        TTLListerManager manager(QStringLiteral("TL_9") + QString::number(++run));
        manager.SetViewerExecutable(QStringLiteral(TROVE_EXE_PATH));
        QElapsedTimer t;
        t.start();
        if (!manager.CreateNewTLLister({big}, false, false, nullptr, QString()) ||
            !PumpUntil(
                [&] {
                    return !manager.ProcessList().isEmpty() &&
                           manager.GetProcessMainformTitle(0) == QStringLiteral("big.bin");
                },
                kStartMs)) {
            state.SkipWithError("the viewer did not show the file");
            return;
        }
        lastStartMs = double(t.elapsed());
        PumpUntil([] { return false; }, kSettleMs);
        lastRss = ResidentKiB(manager.ProcessList()[0]->JvProcess->processId());
        manager.Clear();
    }
    state.counters["rss_MiB"] = double(lastRss) / 1024.0;
    state.counters["to_caption_ms"] = lastStartMs;
}
BENCHMARK(BM_ViewerOnFourGiBFileResident)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

// The search engine on a 200,000-file tree: a name search through the
// file-system walk and through the item-ID list walk, each iteration beside
// the tools doing the same work on the same tree: `find ROOT -name '.*' -prune
// -o ! -type d -iname MASK -print` and `fdfind -I -i -t f -g MASK ROOT`
// (hidden entries left out and hidden folders not entered, folders not
// listed: the engine's default criteria). The engine's matches and each
// tool's lines must be the same set of paths. Also how long a threaded search
// busy on that tree takes from Abort to its finish.
#include "foundation/libTLPIDLFcts.h"
#include "models/FindFileW.h"
#include "models/FindFileWTL.h"
#include "platform/nativefs/TLNativePath.h"

#include "BenchTimes.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr int kTopFolders = 40;
constexpr int kSubFolders = 50;
constexpr int kFilesPerFolder = 100; // 40 * 50 * 100 = 200,000 files
constexpr int kFiles = kTopFolders * kSubFolders * kFilesPerFolder;
const char *const kMask = "*7.txt"; // one file in a hundred

bool MakeFile(const QByteArray &p)
{
    const int fd = ::open(p.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

// Made once per process; one name in ten ends with ".txt". Beside them the
// cases the default criteria decide: a hidden folder of matching files, a
// hidden matching file and a folder whose name matches, none of them found.
// For profiling, TROVE_BENCH_SEARCH_TREE names a tree of that shape made
// before.
const QString &BigTree()
{
    static QTemporaryDir dir;
    static const QString path = [&] {
        if (qEnvironmentVariableIsSet("TROVE_BENCH_SEARCH_TREE"))
            return qEnvironmentVariable("TROVE_BENCH_SEARCH_TREE");
        const QByteArray root = ToNativePath(dir.path());
        int n = 0;
        for (int t = 0; t < kTopFolders; ++t) {
            const QByteArray top = root + "/top-" + QByteArray::number(t);
            ::mkdir(top.constData(), 0755);
            for (int s = 0; s < kSubFolders; ++s) {
                const QByteArray sub = top + "/sub-" + QByteArray::number(s);
                ::mkdir(sub.constData(), 0755);
                for (int f = 0; f < kFilesPerFolder; ++f, ++n)
                    if (!MakeFile(sub + "/file-" + QByteArray::number(n) + (n % 10 == 7 ? ".txt" : ".dat")))
                        return QString();
            }
        }
        const QByteArray hidden = root + "/top-0/.cache";
        const QByteArray folder = root + "/top-1/folder-7.txt";
        if (::mkdir(hidden.constData(), 0755) != 0 || ::mkdir(folder.constData(), 0755) != 0)
            return QString();
        for (int f = 0; f < 20; ++f)
            if (!MakeFile(hidden + "/h" + QByteArray::number(f) + "7.txt"))
                return QString();
        if (!MakeFile(folder + "/inside-7.txt") || !MakeFile(root + "/top-2/sub-3/.h7.txt"))
            return QString();
        return dir.path();
    }();
    return path;
}

// The tools doing the engine's work, each giving its lines as paths.
struct TPeer
{
    const char *Name;
    QString Program;
    QStringList Args;
};

std::vector<TPeer> Peers()
{
    const QString mask = QString::fromLatin1(kMask);
    std::vector<TPeer> peers{{"find",
                              QStringLiteral("find"),
                              {BigTree(), QStringLiteral("-name"), QStringLiteral(".*"), QStringLiteral("-prune"),
                               QStringLiteral("-o"), QStringLiteral("!"), QStringLiteral("-type"), QStringLiteral("d"),
                               QStringLiteral("-iname"), mask, QStringLiteral("-print")}}};
    if (!QStandardPaths::findExecutable(QStringLiteral("fdfind")).isEmpty())
        peers.push_back({"fdfind",
                         QStringLiteral("fdfind"),
                         {QStringLiteral("-I"), QStringLiteral("-i"), QStringLiteral("-t"), QStringLiteral("f"),
                          QStringLiteral("-g"), mask, BigTree()}});
    return peers;
}

// Seconds the tool took and its sorted lines; an empty list when it failed.
double RunPeer(const TPeer &peer, QStringList &paths)
{
    QElapsedTimer t;
    t.start();
    QProcess p;
    p.start(peer.Program, peer.Args);
    paths.clear();
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return 0;
    const double s = double(t.nsecsElapsed()) / 1e9;
    paths = QString::fromLocal8Bit(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    paths.sort();
    return s;
}

// The engine in the calling thread; each match goes through the event with
// its details, as a results list would receive it. Each iteration the engine
// then every peer; manual time is the engine's, ratio the median over the
// iterations of the engine's time to the fastest peer's.
template <typename TEngine> void RunEngine(benchmark::State &state)
{
    if (BigTree().isEmpty()) {
        state.SkipWithError("could not make the tree");
        return;
    }
    InitGlobalVariables();
    TEngine engine;
    engine.Criteria().Files.SetFileName(QString::fromLatin1(kMask));
    engine.Criteria().Files.SetLocation(BigTree());
    QStringList found;
    engine.OnFileMatch = [&](QObject *, const TFileDetails &d) { found.append(d.Location + d.Name); };
    if constexpr (std::is_same_v<TEngine, TFindFileWTL>)
        engine.OnFileMatchEx = [&](QObject *, const TFileDetails &d, const WIN32_FIND_DATAW &, PCItemIDList) {
            found.append(d.Location + d.Name);
        };
    const std::vector<TPeer> peers = Peers();
    std::vector<std::vector<double>> peerMs(peers.size());
    std::vector<double> ratios;
    QStringList expected;
    for (auto _ : state) {
        found.clear();
        QElapsedTimer t;
        t.start();
        engine.Execute();
        const double ours = double(t.nsecsElapsed()) / 1e9;
        found.sort();
        double fastest = 0;
        for (size_t k = 0; k < peers.size(); ++k) {
            QStringList lines;
            const double s = RunPeer(peers[k], lines);
            if (lines.isEmpty()) {
                state.SkipWithError(qPrintable(QStringLiteral("%1 failed").arg(QLatin1String(peers[k].Name))));
                return;
            }
            if (expected.isEmpty())
                expected = lines;
            if (lines != expected) {
                state.SkipWithError(qPrintable(QStringLiteral("%1 found %2 paths, find %3")
                                                   .arg(QLatin1String(peers[k].Name))
                                                   .arg(lines.size())
                                                   .arg(expected.size())));
                return;
            }
            peerMs[k].push_back(s * 1e3);
            fastest = fastest > 0 ? std::min(fastest, s) : s;
        }
        if (found != expected) {
            state.SkipWithError(
                qPrintable(QStringLiteral("the engine found %1 paths, find %2%3")
                               .arg(found.size())
                               .arg(expected.size())
                               .arg(found.size() == expected.size() ? QStringLiteral(" (other ones)") : QString())));
            return;
        }
        ratios.push_back(ours / fastest);
        state.SetIterationTime(ours);
    }
    state.counters["matches"] = double(expected.size());
    for (size_t k = 0; k < peers.size(); ++k)
        state.counters[std::string(peers[k].Name) + "_ms"] = Median(peerMs[k]);
    state.counters["ratio"] = Median(ratios);
    state.SetItemsProcessed(state.iterations() * kFiles);
}

void BM_EngineSearchIn(benchmark::State &state)
{
    RunEngine<TFindFileW>(state);
}
BENCHMARK(BM_EngineSearchIn)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(7);

void BM_EngineSearchInPIDL(benchmark::State &state)
{
    RunEngine<TFindFileWTL>(state);
}
BENCHMARK(BM_EngineSearchInPIDL)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(7);

// Time from Abort to the finish event of a threaded search that is walking
// the tree (each folder held briefly so the walk is surely still busy).
template <typename TEngine> void RunAbort(benchmark::State &state)
{
    InitGlobalVariables();
    BigTree();
    for (auto _ : state) {
        TEngine engine;
        engine.Threaded = true;
        engine.Criteria().Files.SetLocation(BigTree());
        std::atomic<int> folders{0};
        engine.OnFolderChange = [&](QObject *, const QString &, TFolderIgnore &) { ++folders; };
        bool finished = false;
        engine.OnSearchFinish = [&](QObject *) { finished = true; };
        engine.Execute();
        while (folders.load() < 50)
            std::this_thread::yield();
        QElapsedTimer t;
        t.start();
        engine.Abort();
        while (!finished)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
    }
}

void BM_AbortToFinishSearchIn(benchmark::State &state)
{
    RunAbort<TFindFileW>(state);
}
BENCHMARK(BM_AbortToFinishSearchIn)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(20);

void BM_AbortToFinishSearchInPIDL(benchmark::State &state)
{
    RunAbort<TFindFileWTL>(state);
}
BENCHMARK(BM_AbortToFinishSearchInPIDL)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(20);

} // namespace

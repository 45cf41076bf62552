// The search engine on a 200,000-file tree: a name search through the
// file-system walk and through the item-ID list walk, beside `find -iname`
// and `fdfind -HI -g` over the same tree in the same run; and how long a
// threaded search busy on that tree takes from Abort to its finish.
#include "foundation/libTLPIDLFcts.h"
#include "models/FindFileW.h"
#include "models/FindFileWTL.h"
#include "platform/nativefs/TLNativePath.h"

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
const char *const kMask = "*7.txt";  // one file in a hundred

// Made once per process; one name in ten ends with ".txt". For profiling,
// TROVE_BENCH_SEARCH_TREE names a tree of that shape made before.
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
                for (int f = 0; f < kFilesPerFolder; ++f, ++n) {
                    const QByteArray p =
                        sub + "/file-" + QByteArray::number(n) + (n % 10 == 7 ? ".txt" : ".dat");
                    const int fd = ::open(p.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
                    if (fd >= 0)
                        ::close(fd);
                }
            }
        }
        return dir.path();
    }();
    return path;
}

void RunTool(benchmark::State &state, const QString &program, const QStringList &args)
{
    BigTree();
    if (QStandardPaths::findExecutable(program).isEmpty()) {
        state.SkipWithError("tool not installed");
        return;
    }
    for (auto _ : state) {
        QProcess p;
        p.setStandardOutputFile(QProcess::nullDevice());
        p.start(program, args);
        p.waitForFinished(-1);
    }
    state.SetItemsProcessed(state.iterations() * kFiles);
}

void BM_FindIname(benchmark::State &state)
{
    RunTool(state, QStringLiteral("find"), {BigTree(), QStringLiteral("-iname"), QString::fromLatin1(kMask)});
}
BENCHMARK(BM_FindIname)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FdfindHI(benchmark::State &state)
{
    RunTool(state, QStringLiteral("fdfind"),
            {QStringLiteral("-HI"), QStringLiteral("-g"), QString::fromLatin1(kMask), BigTree()});
}
BENCHMARK(BM_FdfindHI)->Unit(benchmark::kMillisecond)->UseRealTime();

// The engine in the calling thread; each match goes through the event with
// its details, as a results list would receive it.
template <typename TEngine>
void RunEngine(benchmark::State &state)
{
    InitGlobalVariables();
    TEngine engine;
    engine.Criteria().Files.SetFileName(QString::fromLatin1(kMask));
    engine.Criteria().Files.SetLocation(BigTree());
    int64_t matches = 0;
    engine.OnFileMatch = [&](QObject *, const TFileDetails &) { ++matches; };
    if constexpr (std::is_same_v<TEngine, TFindFileWTL>)
        engine.OnFileMatchEx = [&](QObject *, const TFileDetails &, const WIN32_FIND_DATAW &, PCItemIDList) {
            ++matches;
        };
    for (auto _ : state) {
        matches = 0;
        engine.Execute();
    }
    state.counters["matches"] = double(matches);
    state.SetItemsProcessed(state.iterations() * kFiles);
}

void BM_EngineSearchIn(benchmark::State &state)
{
    RunEngine<TFindFileW>(state);
}
BENCHMARK(BM_EngineSearchIn)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EngineSearchInPIDL(benchmark::State &state)
{
    RunEngine<TFindFileWTL>(state);
}
BENCHMARK(BM_EngineSearchInPIDL)->Unit(benchmark::kMillisecond)->UseRealTime();

// Time from Abort to the finish event of a threaded search that is walking
// the tree (each folder held briefly so the walk is surely still busy).
template <typename TEngine>
void RunAbort(benchmark::State &state)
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

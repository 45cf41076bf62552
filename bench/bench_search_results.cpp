// A search whose every file is a result, shown through the results model
// (threaded walk, items made by the user-interface thread while the walk goes
// on, taken into the list, final sort by name), beside the engine alone and
// `find` listing the same names. Each runs once untimed first.
#include "foundation/libTLPIDLFcts.h"
#include "models/frmSearchFS.h"
#include "platform/nativefs/TLNativeFS.h"
#include "platform/nativefs/TLNativePath.h"

#include "BenchEngineSearch.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kFolders = 200;
constexpr int kFilesPerFolder = 1000;
constexpr int kFiles = kFolders * kFilesPerFolder;

// The tree, made once per process.
const QString &ResultsTree()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        const QByteArray root = ToNativePath(dir.path());
        for (int d = 0; d < kFolders; ++d) {
            const QByteArray folder = root + "/d" + QByteArray::number(d);
            ::mkdir(folder.constData(), 0755);
            for (int f = 0; f < kFilesPerFolder; ++f) {
                const QByteArray p = folder + "/file-" + QByteArray::number(f) + ".dat";
                const int fd = ::open(p.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
                if (fd >= 0)
                    ::close(fd);
            }
        }
        return dir.path();
    }();
    return path;
}

void BM_ResultsModelSearch(benchmark::State &state)
{
    InitGlobalVariables();
    const QString root = ResultsTree();
    TFrmSearchFS model;
    model.InitFS(nullptr, nullptr);
    model.BeepForTests = [] {};
    TFindFileWTL *engine = model.SearchFindFile();
    engine->Criteria().Files.SetLocation(root);
    engine->Criteria().Files.SetFileName(QStringLiteral("*.dat"));
    engine->Threaded = true;
    bool finished = false;
    model.OnSearchFinish = [&](QObject *) { finished = true; };
    const auto search = [&] {
        finished = false;
        model.SearchStart();
        while (!finished)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        return model.Count() == kFiles;
    };
    // A first search untimed: the tree in the caches and the heap grown, as
    // for the engine alone.
    search();
    for (auto _ : state) {
        if (!search()) {
            state.SkipWithError("not every file was listed");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * kFiles);
    model.CloseFS();
}
BENCHMARK(BM_ResultsModelSearch)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same walk with matches reported to nobody: what the model adds is the
// difference.
void BM_EngineOnlySearch(benchmark::State &state)
{
    InitGlobalVariables();
    TBenchEngineSearch engine(ResultsTree(), QStringLiteral("*.dat"));
    engine.Run();
    for (auto _ : state) {
        if (engine.Run() != kFiles) {
            state.SkipWithError("not every file was reported");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_EngineOnlySearch)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FindName(benchmark::State &state)
{
    const QString root = ResultsTree();
    for (auto _ : state) {
        QProcess find;
        find.setStandardOutputFile(QProcess::nullDevice());
        find.start(QStringLiteral("find"), {root, QStringLiteral("-name"), QStringLiteral("*.dat")});
        find.waitForFinished(-1);
    }
    state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_FindName)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

namespace {
// Only the model's share: 200,000 matches handed to it in the calling thread.
void BM_ResultsModelTakesMatches(benchmark::State &state)
{
    InitGlobalVariables();
    const QString root = ResultsTree();
    struct TMatch
    {
        TFileDetails Info;
        WIN32_FIND_DATAW Data;
        PItemIDList List;
    };
    std::vector<TMatch> matches;
    matches.reserve(kFiles);
    for (int d = 0; d < kFolders; ++d) {
        const QString folder = root + QStringLiteral("/d%1/").arg(d);
        PItemIDList folderList = GetPIDLFromPath(folder);
        for (int f = 0; f < kFilesPerFolder; ++f) {
            TMatch m;
            m.Info.Location = folder;
            m.Info.Name = QStringLiteral("file-%1.dat").arg(f);
            NativeFindFirst(folder + m.Info.Name, m.Data);
            PItemIDList element = ILCreateElement(ikName, ToNativePath(m.Info.Name));
            m.List = ILCombine(folderList, element);
            ILFree(element);
            matches.push_back(std::move(m));
        }
        ILFree(folderList);
    }
    TFrmSearchFS model;
    model.InitFS(nullptr, nullptr);
    model.BeepForTests = [] {};
    for (auto _ : state) {
        model.SearchStart();
        model.FindFileSearchBegin(nullptr);
        for (const TMatch &m : matches)
            model.FindFileFileMatchEx(nullptr, m.Info, m.Data, m.List);
        model.FindFileSearchFinish(nullptr);
    }
    state.SetItemsProcessed(state.iterations() * kFiles);
    for (TMatch &m : matches)
        ILFree(m.List);
    model.CloseFS();
}
BENCHMARK(BM_ResultsModelTakesMatches)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

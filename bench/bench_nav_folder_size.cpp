// Space on a folder of 100,000 files (1,000 subfolders of 100 files) in a
// real panel, as the user presses it: from the key to the size shown and the
// panel idle again, beside `du -s` on the same tree in the same run. Both run
// once before the clock, so both read a warm cache. The size shown is held
// against `du -sb --apparent-size` less the folders' own sizes.
#include "foundation/libTLPIDLFcts.h"
#include "models/frmLVControler.h"
#include "models/frmLVShellModel.h"
#include "panel/frmLV.h"
#include "panel/frmLVSyncs.h"
#include "platform/nativefs/TLNativePath.h"
#include "settings/TrovelanderSetting.h"

#include "BenchTimes.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kFolders = 1000;
constexpr int kFilesPerFolder = 100;
constexpr int kRounds = 7;

// The tree lives under /tmp across runs: made once, reused when whole.
const char *const kParent = "/tmp/trove-bench-folder-size";
const char *const kTreeName = "tree";

bool MakeTree()
{
    const QByteArray parent(kParent);
    const QByteArray tree = parent + '/' + kTreeName;
    const QByteArray done = parent + "/.complete";
    if (::access(done.constData(), F_OK) == 0)
        return true;
    ::mkdir(parent.constData(), 0755);
    ::mkdir(tree.constData(), 0755);
    QByteArray content;
    for (int d = 0; d < kFolders; ++d) {
        const QByteArray dir = tree + "/dir-" + QByteArray::number(d);
        if (::mkdir(dir.constData(), 0755) != 0 && errno != EEXIST)
            return false;
        for (int f = 0; f < kFilesPerFolder; ++f) {
            const QByteArray p = dir + "/file-" + QByteArray::number(f) + ".dat";
            if (!WriteFileOfSize(p, ((d * kFilesPerFolder + f) * 7919) % 4099, content))
                return false;
        }
    }
    const int fd = ::open(done.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

// Seconds `du -s` takes on the tree; negative when it failed.
double TimeDu(const QString &tree)
{
    QElapsedTimer t;
    t.start();
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start(QStringLiteral("du"), {QStringLiteral("-s"), tree});
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return -1;
    return t.nsecsElapsed() / 1e9;
}

struct TBenchFolderSize
{
    QTemporaryDir Settings;
    std::unique_ptr<TFrame2> Frame;
    QString Tree;
    int32_t Index = -1;

    TBenchFolderSize()
    {
        InitGlobalVariables();
        TrovelanderSetting::TLIniFilePath = Settings.filePath(QStringLiteral("Trovelander.ini"));
        if (!MakeTree())
            return;
        Tree = QString::fromUtf8(kParent) + QLatin1Char('/') + QLatin1String(kTreeName);
        Frame = std::make_unique<TFrame2>();
        Frame->setObjectName(QStringLiteral("Frame21"));
        Frame->resize(900, 700);
        Frame->LVInit();
        Frame->show();
        Frame->ChangePath(QString::fromUtf8(kParent));
        if (TIShellFolderList *shell = Frame->Controler()->ModelInUseForThisFS())
            shell->WaitForListing(60000);
        QApplication::processEvents();
        TFrmLVControler *c = Frame->Controler();
        for (int32_t i = 0; i < c->Count(); ++i)
            if (!c->ItemIsUpDirDotDot(i) && c->ItemFileName(i, false) == QLatin1String(kTreeName))
                Index = i;
    }
    ~TBenchFolderSize()
    {
        if (Frame)
            Frame->LVClose();
    }
    bool Ok() const { return Index >= 0; }

    // Space on the unselected, focused folder; back when the panel is idle.
    // False when it did not finish in time.
    bool Space()
    {
        TFrmLVControler *c = Frame->Controler();
        c->SetItemSelected(Index, false);
        c->SetFocusedItem(Index);
        int key = Qt::Key_Space;
        Frame->OnLVQueryKeyDown(key, TLVShiftState{});
        // The answer is posted to this thread; the timer only bounds the wait.
        QTimer wake;
        wake.start(1000);
        QElapsedTimer limit;
        limit.start();
        while (Frame->CalcDirSizeRunning()) {
            if (limit.elapsed() > 120000)
                return false;
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        return true;
    }
    int64_t Shown() const { return Frame->Controler()->GetItemFSItem(Index)->LVSize; }
};

// Manual time: Space to the size shown. du_ms: `du -s` on the same tree,
// ratio: ours over du's, both medians of the same paired rounds.
void BM_SpaceOnFolder100k(benchmark::State &state)
{
    TBenchFolderSize b;
    if (!b.Ok()) {
        state.SkipWithError("the tree or the panel over it could not be set up");
        return;
    }
    const int64_t expected = FilesApparentSize(b.Tree);
    if (expected < 0) {
        state.SkipWithError("du or find failed on the tree");
        return;
    }
    // Warm both.
    if (!b.Space() || TimeDu(b.Tree) < 0) {
        state.SkipWithError("the first count did not finish");
        return;
    }
    std::vector<double> ours, du;
    for (auto _ : state) {
        for (int r = 0; r < kRounds; ++r) {
            QElapsedTimer t;
            t.start();
            const bool finished = b.Space();
            ours.push_back(t.nsecsElapsed() / 1e9);
            const double d = TimeDu(b.Tree);
            if (!finished || d < 0) {
                state.SkipWithError("a count or du did not finish");
                return;
            }
            du.push_back(d);
            if (b.Shown() != expected) {
                state.SkipWithError(qPrintable(
                    QStringLiteral("size shown %1, expected %2 (du less the folders)").arg(b.Shown()).arg(expected)));
                return;
            }
        }
        state.SetIterationTime(Median(ours));
    }
    const double oursMs = Median(ours) * 1e3;
    const double duMs = Median(du) * 1e3;
    state.counters["ours_ms"] = oursMs;
    state.counters["du_ms"] = duMs;
    state.counters["ratio"] = duMs > 0 ? oursMs / duMs : 0;
    state.counters["goal_ratio"] = 1.2;
    state.counters["files"] = kFolders * kFilesPerFolder;
}
BENCHMARK(BM_SpaceOnFolder100k)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

} // namespace

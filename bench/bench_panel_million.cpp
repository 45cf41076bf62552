// A pane opening a folder of 100,000 and of 1,000,000 empty files, as a user
// opens it: the real panel (controller, shell model, list layer) shown on its
// own, the path given, the clock stopped when the last batch is merged and
// the rows painted. Beside it `ls -l` on the same folder into /dev/null, the
// two alternating round by round. The pane's names are compared with the
// names `ls -1A` gives before anything is timed, and the resident memory one
// listed item costs is read once the first opening has ended.
//
// The folder is made once in /tmp and removed when the process ends; set
// TROVE_BENCH_MILLION_DIR to a folder already made (file-<n>.dat, n from 0)
// to reuse it across runs (it is then left in place).
//
// The left pane opens with its cover flow by default, so each size is also
// timed with the flow shown above the list (flow:1).
#include "models/frmLVControler.h"
#include "models/frmLVShellModel.h"
#include "panel/frmLV.h"
#include "panel/frmLVAltCoverFlow.h"
#include "platform/nativefs/TLNativePath.h"
#include "settings/TrovelanderSetting.h"

#include "BenchShownPane.h"
#include "BenchTimes.h"

#include <benchmark/benchmark.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <map>

namespace {

int64_t ResidentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * ::sysconf(_SC_PAGESIZE) : 0;
}

// A folder of count empty files, made on first use and kept for the run;
// empty when it could not be made.
class TMillionFolder
{
public:
    explicit TMillionFolder(int count) : FCount(count)
    {
        const QString given = qEnvironmentVariable("TROVE_BENCH_MILLION_DIR");
        if (!given.isEmpty() && count == 1000000 && QDir(given).exists()) {
            FPath = given;
            return;
        }
        FDir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/trove-bench-million-XXXXXX"));
        if (!FDir->isValid())
            return;
        const QByteArray root = ToNativePath(FDir->path());
        for (int i = 0; i < count; ++i) {
            const QByteArray p = root + "/file-" + QByteArray::number(i) + ".dat";
            const int fd = ::open(p.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
            if (fd < 0)
                return;
            ::close(fd);
        }
        FPath = FDir->path();
    }
    const QString &Path() const { return FPath; }
    int Count() const { return FCount; }

private:
    int FCount;
    std::unique_ptr<QTemporaryDir> FDir; // removes the folder at the end
    QString FPath;
};

const TMillionFolder &FolderOf(int count)
{
    static std::map<int, std::unique_ptr<TMillionFolder>> folders;
    std::unique_ptr<TMillionFolder> &f = folders[count];
    if (!f)
        f = std::make_unique<TMillionFolder>(count);
    return *f;
}

// `ls <args> folder`; its standard output to /dev/null unless out is given.
// Negative seconds when it failed (a failing tool would look fast).
double TimeLs(const QStringList &args, const QString &folder, QByteArray *out = nullptr)
{
    QElapsedTimer t;
    t.start();
    QProcess ls;
    if (!out)
        ls.setStandardOutputFile(QProcess::nullDevice());
    ls.start(QStringLiteral("ls"), args + QStringList{folder});
    if (!ls.waitForStarted(-1))
        return -1;
    if (out) {
        while (ls.state() != QProcess::NotRunning) {
            ls.waitForReadyRead(-1);
            out->append(ls.readAllStandardOutput());
        }
        out->append(ls.readAllStandardOutput());
    }
    // Reading its output to the end may already have seen it finish, and
    // waiting for a process that has finished reports failure.
    if ((ls.state() != QProcess::NotRunning && !ls.waitForFinished(-1)) || ls.exitStatus() != QProcess::NormalExit ||
        ls.exitCode() != 0)
        return -1;
    return t.nsecsElapsed() / 1e9;
}

struct TBenchPane : TBenchShownPane
{
    TBenchPane() : TBenchShownPane(QDir::tempPath()) { WaitListed(); }
    TIShellFolderList *Model() const { return Frame->Controler()->ModelInUseForThisFS(); }
    void WaitListed() const
    {
        while (Model() && Model()->IsListing())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QApplication::processEvents();
    }
    void Paint() const
    {
        QWidget *view = Frame->ListLayer()->CurrentListView();
        QImage img(view->size(), QImage::Format_ARGB32_Premultiplied);
        view->render(&img);
        benchmark::DoNotOptimize(img.constBits());
    }
    // Opens the folder; first: milliseconds to the first rows painted.
    // Answers the milliseconds to every row listed and painted.
    double Open(const QString &folder, double &firstMs) const
    {
        QElapsedTimer t;
        t.start();
        Frame->ChangePath(folder);
        Paint();
        firstMs = t.nsecsElapsed() / 1e6;
        WaitListed();
        Paint();
        return t.nsecsElapsed() / 1e6;
    }
    // The names listed, ".." left out.
    QSet<QString> Names() const
    {
        TFrmLVControler *ctl = Frame->Controler();
        QSet<QString> names;
        names.reserve(ctl->Count());
        for (int i = 0; i < ctl->Count(); ++i)
            if (!ctl->ItemIsUpDirDotDot(i))
                names.insert(ctl->ItemFileName(i, false));
        return names;
    }
};

// Manual time: the pane's open, to every row painted. ls_ms: `ls -l` in the
// same round; ratio = pane / ls (goal <= 1.0); first_ms: the first rows
// painted (goal <= 100); bytes_per_item: resident memory the first opening
// added, per item (goal <= 400).
void BM_PaneOpenAllRows(benchmark::State &state)
{
    const TMillionFolder &folder = FolderOf(int(state.range(0)));
    if (folder.Path().isEmpty()) {
        state.SkipWithError("could not make the folder");
        return;
    }
    QByteArray lsOut;
    if (TimeLs({QStringLiteral("-1A")}, folder.Path(), &lsOut) < 0) {
        state.SkipWithError("ls failed");
        return;
    }
    QSet<QString> lsNames;
    for (const QByteArray &line : lsOut.split('\n'))
        if (!line.isEmpty())
            lsNames.insert(FromNativePath(line));
    if (lsNames.size() != folder.Count()) {
        state.SkipWithError(
            qPrintable(QStringLiteral("ls names %1 files of %2").arg(lsNames.size()).arg(folder.Count())));
        return;
    }

    TBenchPane pane;
    if (state.range(1))
        pane.Frame->ShowAlternativeView(new TfrmLVAlterCoverFlow());
    ::malloc_trim(0);
    const int64_t before = ResidentBytes();
    double firstMs = 0;
    pane.Open(folder.Path(), firstMs);
    const int64_t after = ResidentBytes();
    if (pane.Frame->ListLayer()->ItemsCount() != folder.Count() + 1 || pane.Names() != lsNames) {
        state.SkipWithError(qPrintable(QStringLiteral("the pane shows %1 rows; ls %2 names; the sets %3")
                                           .arg(pane.Frame->ListLayer()->ItemsCount())
                                           .arg(lsNames.size())
                                           .arg(pane.Names() == lsNames ? "agree" : "differ")));
        return;
    }
    const double bytesPerItem = double(after - before) / folder.Count();

    std::vector<double> ours, peer, first;
    for (auto _ : state) {
        // From a small folder, as a user goes into the large one.
        pane.Frame->ChangePath(QDir::tempPath());
        pane.WaitListed();
        double f = 0;
        const double ms = pane.Open(folder.Path(), f);
        const int rows = pane.Frame->ListLayer()->ItemsCount();
        const double lsSeconds = TimeLs({QStringLiteral("-l")}, folder.Path());
        if (rows != folder.Count() + 1) {
            state.SkipWithError(qPrintable(QStringLiteral("the pane shows %1 rows").arg(rows)));
            return;
        }
        if (lsSeconds < 0) {
            state.SkipWithError("ls -l failed");
            return;
        }
        ours.push_back(ms);
        first.push_back(f);
        peer.push_back(lsSeconds * 1e3);
        state.SetIterationTime(ms / 1e3);
    }
    const double lsMs = Median(peer);
    state.counters["ls_ms"] = lsMs;
    state.counters["ratio"] = lsMs > 0 ? Median(ours) / lsMs : 0;
    state.counters["first_ms"] = Median(first);
    state.counters["first_open_first_ms"] = firstMs;
    state.counters["bytes_per_item"] = bytesPerItem;
}
BENCHMARK(BM_PaneOpenAllRows)
    ->ArgsProduct({{100000, 1000000}, {0, 1}})
    ->ArgNames({"files", "flow"})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

} // namespace

// Listing a zip of 100,000 tiny entries as the panel does when the user
// opens it (detection, open, every entry turned into a record with the
// implied folders, the root shown, the archive released), beside "7z l" on
// the same file in the same run. Both read a warm cache: each runs once
// before the clock.
#include "vfs/uArcSevenZipNonWinFS.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kFolders = 100;
constexpr int kFilesPerFolder = 1000;
constexpr int kEntries = kFolders * kFilesPerFolder;

// Made once under /tmp and reused across runs while whole.
const char *const kParent = "/tmp/trove-bench-vfs-list";

QString ZipPath()
{
    return QString::fromLatin1(kParent) + QStringLiteral("/list.zip");
}

bool MakeZip()
{
    const QByteArray parent(kParent);
    const QByteArray done = parent + "/.complete";
    if (::access(done.constData(), F_OK) == 0 && QFileInfo::exists(ZipPath()))
        return true;
    ::mkdir(parent.constData(), 0755);
    const QByteArray tree = parent + "/tree";
    ::mkdir(tree.constData(), 0755);
    for (int d = 0; d < kFolders; ++d) {
        const QByteArray dir = tree + "/dir-" + QByteArray::number(d);
        if (::mkdir(dir.constData(), 0755) != 0 && errno != EEXIST)
            return false;
        for (int f = 0; f < kFilesPerFolder; ++f) {
            const QByteArray p = dir + "/f" + QByteArray::number(f) + ".txt";
            const int fd = ::open(p.constData(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0644);
            if (fd < 0)
                return false;
            const QByteArray content = QByteArray::number(d * kFilesPerFolder + f) + '\n';
            const bool ok = ::write(fd, content.constData(), size_t(content.size())) == ssize_t(content.size());
            ::close(fd);
            if (!ok)
                return false;
        }
    }
    QProcess p;
    p.setWorkingDirectory(QString::fromLatin1(tree));
    QFile::remove(ZipPath());
    p.start(QStringLiteral("7z"), {QStringLiteral("a"), QStringLiteral("-bd"), QStringLiteral("-mx0"),
                                   QStringLiteral("-tzip"), ZipPath(), QStringLiteral(".")});
    if (!p.waitForFinished(-1) || p.exitCode() != 0)
        return false;
    const int fd = ::open(done.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

// What the panel does on Enter: ask, open, show the root, let the file go.
// Answers the number of entries read, -1 on a failure.
qsizetype OpenLikeThePanel()
{
    TArcSevenZipNonWinFS h;
    if (!h.CanYouHandleThis(ZipPath()))
        return -1;
    try {
        h.OpenNonWinFS(ZipPath());
        h.CloseNonWinFS();
        h.SetPath(QString());
    } catch (...) {
        return -1;
    }
    if (h.DisplayedArcTLNonWinFSList.size() != kFolders)
        return -1;
    return h.FullArcTLNonWinFSList.size();
}

bool SevenZipList()
{
    QProcess p;
    p.start(QStringLiteral("7z"), {QStringLiteral("l"), QStringLiteral("-bd"), ZipPath()});
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return false;
    // Read the listing to its end, as a caller of the command would.
    return p.readAllStandardOutput().size() > kEntries * 20;
}

void BM_HandlerOpenListing(benchmark::State &state)
{
    if (!MakeZip()) {
        state.SkipWithError("the 100,000-entry zip could not be made");
        return;
    }
    if (OpenLikeThePanel() < kEntries) {
        state.SkipWithError("the handler did not list the zip");
        return;
    }
    for (auto _ : state) {
        const qsizetype n = OpenLikeThePanel();
        if (n < kEntries) {
            state.SkipWithError("the handler did not list the zip");
            return;
        }
        benchmark::DoNotOptimize(n);
    }
    state.counters["entries"] = kEntries;
}
BENCHMARK(BM_HandlerOpenListing)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_SevenZipCommandList(benchmark::State &state)
{
    if (!MakeZip()) {
        state.SkipWithError("the 100,000-entry zip could not be made");
        return;
    }
    if (!SevenZipList()) {
        state.SkipWithError("7z l failed");
        return;
    }
    for (auto _ : state) {
        if (!SevenZipList()) {
            state.SkipWithError("7z l failed");
            return;
        }
    }
    state.counters["entries"] = kEntries;
}
BENCHMARK(BM_SevenZipCommandList)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace

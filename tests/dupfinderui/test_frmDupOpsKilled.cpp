// A move of the manage dialog killed with SIGKILL in the middle of a file,
// onto a real tmpfs (another file system, so the move copies then removes):
// the source stays whole, nothing partial stands under the final name, and
// the next move of the same file completes.
#include <gtest/gtest.h>

#include "TestSupport.h"

#include "dupfinderui/frmDupOps.h"
#include "fileops/frmFileOperationsProgress.h"
#include "fileops/trdFileOperations.h"

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <signal.h>
#include <unistd.h>

#include <cstdio>

namespace {

constexpr qsizetype kBigSize = qsizetype(64) << 20;

QByteArray Pattern(qsizetype size)
{
    QByteArray out(size, Qt::Uninitialized);
    uint32_t x = 0x9E3779B9u;
    auto *words = reinterpret_cast<uint32_t *>(out.data());
    for (qsizetype i = 0; i < size / 4; ++i) {
        x = x * 1664525u + 1013904223u;
        words[i] = x;
    }
    return out;
}

// One move through the dialog; onWorker sees the worker before it starts.
void MoveThroughTheDialog(const QString &src, const QString &dst,
                          const std::function<void(TtrdFileOperations &, TfrmDupOps &)> &onWorker)
{
    TfrmDupOps dialog;
    dialog.lstDups = {src};
    dialog.edDestFolder->setText(dst);
    dialog.OnWorkerCreated = [&](TtrdFileOperations &worker) {
        worker.ShowDesktopAlert = false;
        worker.ProgressWindow()->EndPauseMs = 0;
        if (onWorker)
            onWorker(worker, dialog);
    };
    dialog.show();
    dialog.BtnOK->click();
}

// The mover: once the big file is partly copied, it pauses its worker
// there, says so (with its process id) in TROVE_MOVE_READY and waits to be
// killed.
int KilledMoveScenario()
{
    const QString ready = qEnvironmentVariable("TROVE_MOVE_READY");
    MoveThroughTheDialog(qEnvironmentVariable("TROVE_MOVE_SRC"), qEnvironmentVariable("TROVE_MOVE_DST"),
                         [&](TtrdFileOperations &worker, TfrmDupOps &dialog) {
                             auto *watch = new QTimer(&dialog);
                             QObject::connect(watch, &QTimer::timeout, &dialog, [&worker, watch, ready] {
                                 const TFileOpCounters &c = worker.Counters();
                                 const int64_t done = c.CurrentFileProgress.load();
                                 if (c.CurrentFileSize.load() != kBigSize || done <= 0 || done >= kBigSize)
                                     return;
                                 watch->stop();
                                 worker.ProgressWindow()->BtnPauseClick();
                                 testsupport::WriteFile(ready, QByteArray::number(qint64(::getpid())));
                             });
                             watch->start(0);
                         });
    std::fprintf(stderr, "the move ended instead of waiting to be killed\n");
    return 3;
}
TROVE_CHILD_SCENARIO("dupops-move-killed", KilledMoveScenario);

// The checker, in the same mount namespace after the kill: the source is
// whole, the destination holds nothing under the final name, and a new move
// completes.
int CheckAfterKillScenario()
{
    const QString src = qEnvironmentVariable("TROVE_MOVE_SRC");
    const QString dst = qEnvironmentVariable("TROVE_MOVE_DST");
    const QString name = QFileInfo(src).fileName();
    const QByteArray data = Pattern(kBigSize);
    int failures = 0;
    const auto fail = [&failures](const char *what) {
        std::fprintf(stderr, "%s\n", what);
        ++failures;
    };
    if (testsupport::ReadFile(src) != data)
        fail("the source is not whole after the kill");
    if (QFileInfo::exists(dst + u'/' + name))
        fail("a file stands under the final name after the kill");
    MoveThroughTheDialog(src, dst, {});
    if (QFileInfo::exists(src))
        fail("the next move left the source");
    if (testsupport::ReadFile(dst + u'/' + name) != data)
        fail("the next move did not leave the whole file");
    const QStringList left = QDir(dst).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    if (left != QStringList{name})
        fail("the destination holds more than the file");
    return failures == 0 ? 0 : 4;
}
TROVE_CHILD_SCENARIO("dupops-move-check", CheckAfterKillScenario);

} // namespace

TEST(DupOpsKilled, AMoveKilledMidwayLosesNothing)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString vol = tmp.path() + QStringLiteral("/vol");
    const QString src = tmp.path() + QStringLiteral("/src/big.bin");
    const QString ready = tmp.path() + QStringLiteral("/ready");
    ASSERT_TRUE(QDir().mkpath(vol));
    ASSERT_TRUE(QDir().mkpath(tmp.path() + QStringLiteral("/src")));
    if (QStandardPaths::findExecutable(QStringLiteral("unshare")).isEmpty())
        GTEST_SKIP() << "no unshare: the copy engine's own kill tests cover the copy";
    const testsupport::TRunResult probe =
        testsupport::Run(QStringLiteral("unshare"),
                         {"-m", "--propagation", "private", "mount", "-t", "tmpfs", "-o", "size=1m", "trovekill", vol});
    if (probe.ExitCode != 0)
        GTEST_SKIP() << "cannot mount a private tmpfs here: " << probe.StdErr.toStdString();
    ASSERT_TRUE(testsupport::WriteFile(src, Pattern(kBigSize)));

    testsupport::TScopedEnv srcEnv("TROVE_MOVE_SRC", QFile::encodeName(src));
    testsupport::TScopedEnv dstEnv("TROVE_MOVE_DST", QFile::encodeName(vol));
    testsupport::TScopedEnv readyEnv("TROVE_MOVE_READY", QFile::encodeName(ready));
    // The tmpfs lives as long as the shell: the mover runs in it, is killed,
    // and the checker looks at what is left in the same namespace.
    QProcess shell;
    shell.start(QStringLiteral("unshare"), {"-m", "--propagation", "private", "sh", "-c",
                                            "mount -t tmpfs -o size=200m trovekill \"$0\" || exit 9; "
                                            "TROVE_TEST_CHILD=dupops-move-killed \"$1\" & wait $!; "
                                            "TROVE_TEST_CHILD=dupops-move-check exec \"$1\"",
                                            vol, QCoreApplication::applicationFilePath()});
    ASSERT_TRUE(shell.waitForStarted());
    const bool midway = testsupport::WaitFor(
        [&] { return QFileInfo(ready).size() > 0 || shell.state() == QProcess::NotRunning; }, 120000);
    ASSERT_TRUE(midway && QFileInfo(ready).size() > 0) << shell.readAllStandardError().toStdString();
    const pid_t mover = pid_t(testsupport::ReadFile(ready).toLongLong());
    ASSERT_GT(mover, 0);
    ASSERT_EQ(::kill(mover, SIGKILL), 0);
    ASSERT_TRUE(shell.waitForFinished(120000));
    EXPECT_EQ(shell.exitCode(), 0) << shell.readAllStandardError().toStdString();
}

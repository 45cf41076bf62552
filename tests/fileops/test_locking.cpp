// Finding the processes that hold a file, and the "Locked file" window that
// deals with them: real child processes holding real files, compared with
// what fuser reports, and the window driven through its buttons.
#include "../support/MessageApiDouble.h"
#include "../support/TestSupport.h"

#include "fileops/FormLockingProcess.h"
#include "foundation/libTLPIDLFcts.h"
#include "platform/nativefs/TLNativePath.h"
#include "ui/SynTaskDialogEngine.h"

#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

using namespace testsupport;

namespace {

// How long a helper process may take to start, hold its file or end. A
// loaded machine can take seconds just to start python; the waits below end
// as soon as their condition holds, so only a failing test waits this long.
constexpr int kHelperDeadlineMs = 120000;

// A child started with posix_spawn; killed and reaped when the test ends.
class TChild
{
public:
    // argv[0] is looked up in PATH; stdinPath opens the child's stdin on that
    // file, cwd starts it in that folder.
    explicit TChild(const QStringList &argv, const QString &stdinPath = QString(), const QString &cwd = QString())
    {
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        const QByteArray in = ToNativePath(stdinPath);
        const QByteArray dir = ToNativePath(cwd);
        if (!in.isEmpty())
            posix_spawn_file_actions_addopen(&fa, 0, in.constData(), O_RDONLY, 0);
        if (!dir.isEmpty())
            posix_spawn_file_actions_addchdir_np(&fa, dir.constData());
        QList<QByteArray> args;
        for (const QString &a : argv)
            args << ToNativePath(a);
        std::vector<char *> raw;
        for (QByteArray &a : args)
            raw.push_back(a.data());
        raw.push_back(nullptr);
        pid_t pid = 0;
        if (posix_spawnp(&pid, raw[0], &fa, nullptr, raw.data(), environ) == 0)
            FPid = pid;
        posix_spawn_file_actions_destroy(&fa);
    }
    ~TChild() { Stop(); }
    TChild(const TChild &) = delete;
    TChild &operator=(const TChild &) = delete;

    uint32_t Pid() const { return uint32_t(FPid); }
    bool Running() const { return FPid > 0; }
    void Stop()
    {
        if (FPid > 0) {
            ::kill(FPid, SIGKILL);
            ::waitpid(FPid, nullptr, 0);
            FPid = -1;
        }
    }
    // True once the child ended by itself with an exit code (it is reaped).
    bool ExitedNormally(int timeoutMs = kHelperDeadlineMs)
    {
        QElapsedTimer t;
        t.start();
        int status = 0;
        while (FPid > 0 && t.elapsed() < timeoutMs) {
            if (::waitpid(FPid, &status, WNOHANG) == FPid) {
                FPid = -1;
                return WIFEXITED(status);
            }
            QTest::qWait(20);
        }
        return false;
    }
    // Waits until the child has exec'd and holds what it should.
    bool WaitHolding(const QString &path, int timeoutMs = kHelperDeadlineMs) const
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < timeoutMs) {
            const auto pids = ScanLockingProcessIds(path);
            if (std::find(pids.begin(), pids.end(), Pid()) != pids.end())
                return true;
            QTest::qWait(20);
        }
        return false;
    }

private:
    pid_t FPid = -1;
};

QSet<uint32_t> AsSet(const std::vector<uint32_t> &pids)
{
    return QSet<uint32_t>(pids.begin(), pids.end());
}

// fuser prints the pids on stdout (the access letters and complaints go to
// stderr).
QSet<uint32_t> FuserPids(const QString &path)
{
    QSet<uint32_t> pids;
    const TRunResult r = testsupport::Run(QStringLiteral("fuser"), {path});
    for (const QByteArray &word : r.StdOut.simplified().split(' ')) {
        bool ok = false;
        const uint32_t pid = word.toUInt(&ok);
        if (ok)
            pids.insert(pid);
    }
    return pids;
}

QString WriteTestFile(const QTemporaryDir &dir, const QString &name)
{
    const QString path = dir.filePath(name);
    EXPECT_TRUE(WriteFile(path, "content\n"));
    return path;
}

// Puts back the real modal loop.
struct TScopedShowHook
{
    explicit TScopedShowHook(TLockingProcess::TShowHook hook) { TLockingProcess::SetShowHookForTests(std::move(hook)); }
    ~TScopedShowHook() { TLockingProcess::SetShowHookForTests({}); }
};

bool WaitRecheck(TfrmFileInUseDialog &dialog)
{
    QElapsedTimer t;
    t.start();
    while (dialog.RecheckPending() && t.elapsed() < kHelperDeadlineMs)
        QTest::qWait(20);
    return !dialog.RecheckPending();
}

} // namespace

// Holding through an open descriptor, the current folder and the running
// executable: our scan and fuser name the same processes.
TEST(LockingScan, SameHoldersAsFuser)
{
    if (QStandardPaths::findExecutable(QStringLiteral("fuser")).isEmpty())
        GTEST_SKIP() << "fuser (psmisc) is not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = WriteTestFile(dir, QStringLiteral("held.txt"));
    const QString folder = dir.filePath(QStringLiteral("cwd"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString exe = dir.filePath(QStringLiteral("mysleep"));
    ASSERT_TRUE(QFile::copy(QStandardPaths::findExecutable(QStringLiteral("sleep")), exe));
    ASSERT_EQ(::chmod(ToNativePath(exe).constData(), 0755), 0);

    struct TCase
    {
        const char *What;
        QString Path;
        QStringList Argv;
        QString Stdin, Cwd;
    };
    const TCase cases[] = {
        {"stdin", file, {QStringLiteral("sleep"), QStringLiteral("300")}, file, {}},
        {"cwd", folder, {QStringLiteral("sleep"), QStringLiteral("300")}, {}, folder},
        {"exe", exe, {exe, QStringLiteral("300")}, {}, {}},
    };
    std::vector<TCase> all(std::begin(cases), std::end(cases));
    // A mapping outlives the descriptor it was made from.
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (!python.isEmpty())
        all.push_back({"mapped",
                       file,
                       {python, QStringLiteral("-c"),
                        // (Python's own mmap keeps a duplicate descriptor, so map through libc.)
                        QStringLiteral("import ctypes,os,sys,time\n"
                                       "c=ctypes.CDLL(None,use_errno=True)\n"
                                       "c.mmap.restype=ctypes.c_void_p\n"
                                       "c.mmap.argtypes=[ctypes.c_void_p,ctypes.c_size_t,ctypes.c_int,"
                                       "ctypes.c_int,ctypes.c_int,ctypes.c_long]\n"
                                       "fd=os.open(sys.argv[1],os.O_RDONLY)\n"
                                       "p=c.mmap(None,8,1,1,fd,0)\n"
                                       "os.close(fd)\n"
                                       "time.sleep(300) if p not in (None,ctypes.c_void_p(-1).value) else sys.exit(1)"),
                        file},
                       {},
                       {}});
    for (const TCase &c : all) {
        SCOPED_TRACE(c.What);
        TChild child(c.Argv, c.Stdin, c.Cwd);
        ASSERT_TRUE(child.Running());
        ASSERT_TRUE(child.WaitHolding(c.Path));
        const QSet<uint32_t> ours = AsSet(ScanLockingProcessIds(c.Path));
        EXPECT_TRUE(ours.contains(child.Pid()));
        EXPECT_EQ(ours, FuserPids(c.Path));
    }
}

TEST(LockingScan, FreeMissingAndRenamedFiles)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = WriteTestFile(dir, QStringLiteral("free.txt"));
    TLockingProcess free(file, nullptr);
    EXPECT_FALSE(free.IsLocked());
    EXPECT_TRUE(free.LockingProcesses().empty());

    TLockingProcess missing(dir.filePath(QStringLiteral("nothing here")), nullptr);
    EXPECT_FALSE(missing.IsLocked());
    EXPECT_FALSE(missing.ShowDialogResultApplyToAll());

    // Holders are found by the file itself, not by the name they opened it
    // with: after a rename and through a symlink the holder is still found.
    TChild child({QStringLiteral("sleep"), QStringLiteral("300")}, file);
    ASSERT_TRUE(child.WaitHolding(file));
    const QString renamed = dir.filePath(QStringLiteral("renamed \xC3\xA9 | x.txt"));
    ASSERT_TRUE(QFile::rename(file, renamed));
    const QString link = dir.filePath(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(renamed, link));
    for (const QString &path : {renamed, link}) {
        TLockingProcess lp(path, nullptr);
        ASSERT_TRUE(lp.IsLocked()) << path.toStdString();
        ASSERT_EQ(lp.LockingProcesses().size(), 1u);
        const TLockingProcessInfo &info = *lp.LockingProcesses().front();
        EXPECT_EQ(info.ProcessId(), child.Pid());
        EXPECT_EQ(info.ProcessName(), QStringLiteral("sleep"));
        EXPECT_EQ(info.FilePath(), path);
        EXPECT_EQ(QFileInfo(info.ProcessPath()).fileName(), QStringLiteral("sleep"));
        EXPECT_FALSE(info.ProcessUser().isEmpty());
        EXPECT_FALSE(info.IsRestartable());
    }

    // The same item reached through its item-ID list.
    {
        const PItemIDList pidl = GetPIDLFromPath(renamed);
        ASSERT_NE(pidl, nullptr);
        TLockingProcess byId(pidl, nullptr);
        ILFree(pidl);
        EXPECT_TRUE(byId.IsLocked());
        EXPECT_EQ(byId.FilePath(), renamed);
    }

    // The scan holds no widget and runs in a worker thread as well.
    std::vector<uint32_t> fromThread;
    std::thread worker([&] { fromThread = ScanLockingProcessIds(renamed); });
    worker.join();
    EXPECT_EQ(AsSet(fromThread), QSet<uint32_t>{child.Pid()});
}

// This program holding the file itself is listed, but the window offers no
// way to kill it.
TEST(LockingWindow, OwnProcessCannotBeTerminated)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = WriteTestFile(dir, QStringLiteral("mine.txt"));
    QFile open(file);
    ASSERT_TRUE(open.open(QIODevice::ReadOnly));
    TLockingProcess lp(file, nullptr);
    ASSERT_TRUE(lp.IsLocked());
    EXPECT_EQ(lp.LockingProcesses().front()->ProcessId(), uint32_t(::getpid()));
    TScopedShowHook hook([](TfrmFileInUseDialog &dlg) {
        EXPECT_FALSE(dlg.findChild<QPushButton *>(QStringLiteral("btnKill"))->isEnabled());
        EXPECT_TRUE(dlg.findChild<QPushButton *>(QStringLiteral("btnRetry"))->isEnabled());
        return int(mrCancel);
    });
    EXPECT_EQ(lp.ShowDialog(), mrCancel);
}

// The owner form may go before the query object that made the window.
TEST(LockingWindow, OwnerDeletedFirst)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = WriteTestFile(dir, QStringLiteral("owner.txt"));
    QFile open(file);
    ASSERT_TRUE(open.open(QIODevice::ReadOnly));
    auto *owner = new QWidget;
    TLockingProcess lp(file, owner);
    TScopedShowHook hook([](TfrmFileInUseDialog &dlg) { return int(dlg.parentWidget() ? mrRetry : mrOk); });
    EXPECT_EQ(lp.ShowDialog(), mrRetry);
    delete owner;
    EXPECT_EQ(lp.Dialog(), nullptr);
    EXPECT_FALSE(lp.ShowDialogResultApplyToAll());
}

TEST(LockingScan, ApplicationTypeTexts)
{
    const std::pair<int, const char *> table[] = {
        {0, "Unknown"}, {1, "Main Window"}, {2, "Other Window"},     {3, "Service"},    {4, "Windows Explorer"},
        {5, "Console"}, {6, "Unknown"},     {0x1001, "Main Window"}, {1000, "Unknown"},
    };
    for (const auto &[type, text] : table)
        EXPECT_EQ(RmAppTypeToString(type), QLatin1String(text)) << type;
}

// A process of another user: root sees it, with its user and executable.
TEST(LockingScan, OtherUsersProcessSeenByRoot)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to start a process as another user";
    if (QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
        GTEST_SKIP() << "no setpriv";
    const passwd *nobody = ::getpwnam("nobody");
    if (!nobody)
        GTEST_SKIP() << "no user nobody";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = WriteTestFile(dir, QStringLiteral("shared.txt"));
    // The descriptor is opened as root before the child drops its rights.
    TChild child({QStringLiteral("setpriv"), QStringLiteral("--reuid=%1").arg(nobody->pw_uid),
                  QStringLiteral("--regid=%1").arg(nobody->pw_gid), QStringLiteral("--clear-groups"),
                  QStringLiteral("sleep"), QStringLiteral("300")},
                 file);
    ASSERT_TRUE(child.Running());
    // Wait until setpriv has become sleep (its user changes on the way).
    QElapsedTimer t;
    t.start();
    std::unique_ptr<TLockingProcess> lp;
    while (t.elapsed() < kHelperDeadlineMs) {
        lp = std::make_unique<TLockingProcess>(file, nullptr);
        if (lp->IsLocked() && lp->LockingProcesses().front()->ProcessName() == QLatin1String("sleep"))
            break;
        QTest::qWait(20);
    }
    ASSERT_TRUE(lp->IsLocked());
    const TLockingProcessInfo &info = *lp->LockingProcesses().front();
    EXPECT_EQ(info.ProcessId(), child.Pid());
    EXPECT_EQ(info.ProcessName(), QStringLiteral("sleep"));
    EXPECT_EQ(info.ProcessUser(), QString::fromLocal8Bit(nobody->pw_name));
    EXPECT_EQ(QFileInfo(info.ProcessPath()).fileName(), QStringLiteral("sleep"));
}

// The window shows the first holder; after it is terminated the recheck shows
// the second, and after that one the window closes with OK.
TEST(LockingWindow, TwoHoldersSecondShownAfterFirstEnds)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = WriteTestFile(dir, QStringLiteral("twice.txt"));
    TChild first({QStringLiteral("sleep"), QStringLiteral("300")}, file);
    TChild second({QStringLiteral("sleep"), QStringLiteral("300")}, file);
    ASSERT_TRUE(first.WaitHolding(file));
    ASSERT_TRUE(second.WaitHolding(file));
    const uint32_t low = std::min(first.Pid(), second.Pid());
    const uint32_t high = std::max(first.Pid(), second.Pid());

    TMessageApiDouble messages;
    QStringList shownPids;
    bool killDisabledDuringRecheck = false;
    TScopedShowHook hook([&](TfrmFileInUseDialog &dlg) {
        EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Locked file"));
        if (shownPids.isEmpty()) {
            // Laid out as a user sees it: the check box follows the holder's
            // details with no empty band between them.
            dlg.show();
            QCoreApplication::processEvents();
            int detailsEnd = 0;
            for (const char *name : {"imgApp", "lblProcessUser", "btnKill"})
                detailsEnd = std::max(detailsEnd, dlg.findChild<QWidget *>(QLatin1String(name))->geometry().bottom());
            const int checkTop = dlg.findChild<QCheckBox *>(QStringLiteral("chkApplytoAll"))->geometry().top();
            EXPECT_LE(checkTop - detailsEnd, 24);
            dlg.hide();
        }
        EXPECT_EQ(dlg.findChild<QLabel *>(QStringLiteral("lblFileName"))->text(), QStringLiteral("twice.txt"));
        EXPECT_EQ(dlg.findChild<QLabel *>(QStringLiteral("lblFilePath"))->text(), file);
        // Offscreen there is no window of the holder to raise or close.
        EXPECT_FALSE(dlg.findChild<QPushButton *>(QStringLiteral("btnSwitchTo"))->isEnabled());
        EXPECT_FALSE(dlg.findChild<QPushButton *>(QStringLiteral("btnCloseFile"))->isEnabled());
        auto *kill = dlg.findChild<QPushButton *>(QStringLiteral("btnKill"));
        auto *pid = dlg.findChild<QLabel *>(QStringLiteral("lblPID"));
        shownPids << pid->text();

        // "No" to the warning: nothing is killed, no recheck.
        messages.Script(mrNo);
        kill->click();
        EXPECT_FALSE(dlg.RecheckPending());
        EXPECT_EQ(::kill(pid_t(low), 0), 0);

        messages.Script(mrYes);
        kill->click();
        killDisabledDuringRecheck = dlg.RecheckPending() && !kill->isEnabled();
        EXPECT_TRUE(WaitRecheck(dlg));
        shownPids << pid->text();
        EXPECT_EQ(dlg.result(), 0); // still open: the second holder is there

        messages.Script(mrYes);
        kill->click();
        EXPECT_TRUE(WaitRecheck(dlg));
        return dlg.result();
    });

    TLockingProcess lp(file, nullptr);
    ASSERT_TRUE(lp.IsLocked());
    ASSERT_EQ(lp.LockingProcesses().size(), 2u);
    EXPECT_EQ(lp.ShowDialog(), mrOk);
    EXPECT_EQ(shownPids, (QStringList{QString::number(low), QString::number(high)}));
    EXPECT_TRUE(killDisabledDuringRecheck);
    EXPECT_FALSE(lp.IsLocked());
    ASSERT_EQ(messages.Calls().size(), 3);
    EXPECT_EQ(messages.Calls()[0].Text, QStringLiteral("Are you sure you know what you're doing?\r\nKilling a process "
                                                       "you don't recognize can lead to data loss, file corruption, "
                                                       "or system instability."));
    EXPECT_EQ(messages.Calls()[0].Type, MB_YESNO | MB_ICONWARNING);
}

// Retry, Ignore and Cancel end the window with their results; Ignore with the
// box checked reports apply-to-all, and the window is reused by a second show.
TEST(LockingWindow, AnswersAndApplyToAll)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = WriteTestFile(dir, QStringLiteral("answer.txt"));
    TChild child({QStringLiteral("sleep"), QStringLiteral("300")}, file);
    ASSERT_TRUE(child.WaitHolding(file));

    struct TCase
    {
        const char *Button;
        bool Check;
        int Result;
    };
    const TCase cases[] = {
        {"btnRetry", false, mrRetry},
        {"btnAbort", false, mrCancel},
        {"btnIgnore", false, TLockingProcess::mrIgnore},
        {"btnIgnore", true, TLockingProcess::mrIgnore},
        {"escape", false, mrCancel},
    };
    TLockingProcess lp(file, nullptr);
    ASSERT_TRUE(lp.IsLocked());
    TfrmFileInUseDialog *first = nullptr;
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Button);
        TScopedShowHook hook([&](TfrmFileInUseDialog &dlg) {
            dlg.findChild<QCheckBox *>(QStringLiteral("chkApplytoAll"))->setChecked(c.Check);
            if (QLatin1String(c.Button) == QLatin1String("escape"))
                QTest::keyClick(&dlg, Qt::Key_Escape);
            else
                dlg.findChild<QPushButton *>(QLatin1String(c.Button))->click();
            return dlg.result();
        });
        EXPECT_EQ(lp.ShowDialog(), c.Result);
        EXPECT_EQ(lp.ShowDialogResultApplyToAll(), c.Check);
        if (!first)
            first = lp.Dialog();
        EXPECT_EQ(lp.Dialog(), first);
        EXPECT_EQ(::kill(pid_t(child.Pid()), 0), 0);
    }
}

// ---- On X11: the holder's window is found by its process and closed politely.

namespace {

// Holds the file on its stdin and shows one window until it is closed.
int HolderWindowScenario()
{
    QWidget window;
    window.setWindowTitle(QStringLiteral("Holder window"));
    window.resize(200, 100);
    window.show();
    return qApp->exec();
}
TROVE_CHILD_SCENARIO("locking-x11-holder", HolderWindowScenario);

// Runs on the X server: starts the holder, waits for its window, then asks
// it to close through the Locked file window. Exit code 0 when all went right.
int RequestCloseScenario()
{
    const QString file = qEnvironmentVariable("TROVE_LOCKED_FILE");
    TScopedEnv role("TROVE_TEST_CHILD", "locking-x11-holder");
    TChild holder({QCoreApplication::applicationFilePath()}, file);
    if (!holder.WaitHolding(file))
        return 10;
    std::unique_ptr<TLockingProcess> lp;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < kHelperDeadlineMs) {
        lp = std::make_unique<TLockingProcess>(file, nullptr);
        // The holder maps its window before its title and type reach the
        // server: wait for all of them, the checks below tell which is late.
        if (lp->IsLocked() && lp->LockingProcesses().front()->MainWindow() != 0 &&
            lp->LockingProcesses().front()->WindowTitle() == QLatin1String("Holder window") &&
            lp->LockingProcesses().front()->ApplicationType() == QLatin1String("Main Window"))
            break;
        QTest::qWait(50);
    }
    if (!lp->IsLocked() || lp->LockingProcesses().front()->MainWindow() == 0)
        return 11;
    if (lp->LockingProcesses().front()->WindowTitle() != QLatin1String("Holder window"))
        return 12;
    if (lp->LockingProcesses().front()->ApplicationType() != QLatin1String("Main Window"))
        return 17;
    int code = 0;
    TScopedShowHook hook([&](TfrmFileInUseDialog &dlg) {
        if (!dlg.btnCloseFile->isEnabled() || !dlg.btnSwitchTo->isEnabled())
            code = 13;
        dlg.btnSwitchTo->click(); // must not disturb anything
        dlg.btnCloseFile->click();
        if (!WaitRecheck(dlg))
            code = 14;
        return dlg.result();
    });
    const int result = lp->ShowDialog();
    if (code)
        return code;
    if (result != mrOk)
        return 15;
    // The holder ended by itself after its window closed.
    return holder.ExitedNormally() ? 0 : 16;
}
TROVE_CHILD_SCENARIO("locking-x11-request-close", RequestCloseScenario);

} // namespace

TEST(LockingWindow, RequestCloseOnX11ClosesTheHoldersWindow)
{
    if (const QString why = testsupport::XvfbChildSkipReason(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = WriteTestFile(dir, QStringLiteral("x11.txt"));
    TScopedEnv locked("TROVE_LOCKED_FILE", ToNativePath(file));
    const TRunResult r = testsupport::RunChildScenarioOnXvfb("locking-x11-request-close", "640x480", 30000);
    EXPECT_EQ(r.ExitCode, 0) << r.StdErr.toStdString();
}

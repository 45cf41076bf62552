// System facts, process services and window services.
//
// Some checks need a fresh process: the bus connections are made once per
// process, and the checks of privilege need another user. Those run this
// executable again as a child (a registered child scenario, run by the test
// main when TROVE_TEST_CHILD names it) and read its "OSF:" lines.
#include <gtest/gtest.h>

#include "../support/TestSupport.h"
#include "foundation/libWindowsOSFunctions.h"
#include "platform/core/TLExceptions.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QDBusVirtualObject>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QMutex>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <iostream>
#include <poll.h>
#include <pwd.h>
#include <string>
#include <unistd.h>

using namespace testsupport;

namespace {

// An upper limit for a hung process, not a delay: each wait that uses it ends as soon as its event
// arrives, so a passing run does not take longer when the value is raised.
constexpr int kGenerousWaitMs = 120000;

// The exit status is dropped, so a failing command shows up only as empty or partial text; callers
// for which that matters check for it. Trimming removes the newline that uname or id prints, but
// also any blanks at the ends of a real value.
QString ShellOut(const QString &command)
{
    return QString::fromUtf8(Shell(command).StdOut).trimmed();
}

QString ShellQuote(const QString &s)
{
    QString q = s;
    // Inside single quotes the shell has no escape, so each quote closes the string, adds an
    // escaped quote and opens it again: it's becomes 'it'\''s'.
    q.replace(u'\'', QLatin1String("'\\''"));
    return u'\'' + q + u'\'';
}

// ---------------------------------------------------------------------------
// Child scenarios

void Say(const QString &line)
{
    // The prefix lets RunChild tell these lines from whatever else the process prints on standard
    // output.
    std::fputs(("OSF:" + line + u'\n').toUtf8().constData(), stdout);
    // Standard output is a pipe here and therefore fully buffered. Without the flush the line
    // would stay in this process while it waits for the parent, and the parent waits for the line.
    std::fflush(stdout);
}

// Blocks until one line arrives, whatever it says. A closed input also ends the wait, so the child
// does not hang when the parent is gone.
void WaitForParent()
{
    std::string ignored;
    std::getline(std::cin, ignored);
}

// Prevents and allows twice each, so the second call of each pair shows what happens when an
// inhibitor is already held or already released. The first pause keeps the process alive with the
// inhibitor held while the parent looks at it. The bool results pass through arg() as integers, so
// the lines read 1 or 0.
void RunSleepScenario()
{
    Say(QStringLiteral("prevent=%1").arg(PreventSleep()));
    WaitForParent();
    Say(QStringLiteral("prevent2=%1").arg(PreventSleep()));
    Say(QStringLiteral("allow=%1").arg(AllowSleep()));
    WaitForParent();
    Say(QStringLiteral("allow2=%1").arg(AllowSleep()));
}

void RunUnprivilegedScenario()
{
    // An unset variable reads as 0, so the parent has to set it before starting this scenario.
    const pid_t target = pid_t(qEnvironmentVariableIntValue("TROVE_OSF_TARGET"));
    try {
        // Both outcomes report under the same key, so the parent can tell a raised error, with its
        // code, from a path or an empty string returned normally.
        const QString exe = GetExePathFromPID(target);
        Say(QStringLiteral("exe=noerror:") + exe);
    } catch (const EOSError &e) {
        Say(QStringLiteral("exe=EOSError:%1").arg(e.ErrorCode()));
    }
    Say(QStringLiteral("user=") + GetUserFromPID(target));
    Say(QStringLiteral("termtarget=%1").arg(TerminateProcessByID(target)));
    // With the guard missing these would kill this process (its group, every
    // process of this user); running as an otherwise unused user keeps such a
    // failure inside this child.
    Say(QStringLiteral("term0=%1").arg(TerminateProcessByID(0)));
    // To kill(), 0 means the caller's own process group, -1 every process it may signal, and other
    // negative numbers a group. INT_MIN is tried as well because its negation does not fit an int.
    Say(QStringLiteral("termminus1=%1").arg(TerminateProcessByID(-1)));
    Say(QStringLiteral("termmin=%1").arg(TerminateProcessByID(INT_MIN)));
    // Comes last on purpose: the line is printed only if the process outlived the calls above.
    Say(QStringLiteral("alive=1"));
}

// The defaults describe a child that had to be stopped at the time limit. Values still holds the
// lines received up to then, while StdErr stays empty in that case.
struct TChildResult
{
    // True after a normal exit whatever the code, false when a signal ended the child, so tests
    // check ExitCode as well.
    bool Finished = false;
    int ExitCode = -1;
    // A repeated key overwrites the earlier value, which is why the scenarios number their
    // repeated calls, as in prevent and prevent2.
    QMap<QString, QString> Values; // "key=value" lines
    QByteArray StdErr;
};

// Runs a scenario in a child and spins this thread's event loop meanwhile,
// so objects this process serves on a bus keep answering. onLine may write
// to the child's input to let it go on.
TChildResult RunChild(const QString &scenario, const QProcessEnvironment &env, bool unprivileged,
                      const std::function<void(const QString &key, const QString &value, QProcess &)> &onLine = {})
{
    QProcess child;
    QProcessEnvironment e = env;
    e.insert(QStringLiteral("TROVE_TEST_CHILD"), scenario);
    // Lets the child create its application object without a display server.
    e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(e);
    QStringList args;
    // The result is "setpriv --reuid=65534 --regid=65534 --clear-groups <this executable>". The
    // options must precede the executable, because setpriv runs the first word that is not an
    // option. Clearing the groups matters as the child would otherwise keep root's supplementary
    // groups. The environment passes through setpriv, so the scenario name still reaches the
    // executable.
    if (unprivileged) {
        args.prepend(QCoreApplication::applicationFilePath());
        args = QStringList{QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                           QStringLiteral("--clear-groups")} +
               args;
        child.setProgram(QStringLiteral("setpriv"));
    } else {
        child.setProgram(QCoreApplication::applicationFilePath());
    }
    child.setArguments(args);

    TChildResult result;
    QByteArray pending;
    // Declared after everything the handlers capture and used as their context object. It is
    // destroyed first, which cuts the connections before pending, result and child go away.
    QEventLoop loop;
    QObject::connect(&child, &QProcess::readyReadStandardOutput, &loop, [&] {
        // A read may end in the middle of a line or bring several at once. With
        // "OSF:prevent=1\nOSF:pre" the loop handles the first line and leaves "OSF:pre" in pending
        // until the rest arrives.
        pending += child.readAllStandardOutput();
        qsizetype nl;
        while ((nl = pending.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(pending.left(nl));
            pending.remove(0, nl + 1);
            if (!line.startsWith(QLatin1String("OSF:")))
                continue;
            // Splits at the first equals sign, so a value may contain more of them. In
            // "OSF:prevent=1" the sign is at index 11; the key is the 7 characters from index 4,
            // just after the prefix, and the value is "1".
            const qsizetype eq = line.indexOf(u'=');
            const QString key = line.mid(4, eq - 4);
            const QString value = line.mid(eq + 1);
            // Stored before the callback runs, so the value is kept whatever the callback does.
            result.Values.insert(key, value);
            if (onLine)
                onLine(key, value, child);
        }
    });
    QObject::connect(&child, &QProcess::finished, &loop, &QEventLoop::quit);
    // A process that fails to start emits no finished signal, so it has to end the loop here.
    // Other errors, such as a crash, are followed by finished and need nothing.
    QObject::connect(&child, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError err) {
        if (err == QProcess::FailedToStart)
            loop.quit();
    });
    QTimer::singleShot(kGenerousWaitMs, &loop, &QEventLoop::quit);
    child.start();
    loop.exec();
    // Still running at this point means that the timer ended the loop. Waiting after the kill
    // reaps the process before its QProcess is destroyed.
    if (child.state() != QProcess::NotRunning) {
        child.kill();
        child.waitForFinished();
        return result;
    }
    result.Finished = child.exitStatus() == QProcess::NormalExit;
    result.ExitCode = child.exitCode();
    result.StdErr = child.readAllStandardError();
    return result;
}

// Sets both addresses, since an inherited one would let the child talk to the real desktop or the
// real logind and hold an inhibitor there. The rest of this process's environment is kept.
QProcessEnvironment EnvWithBuses(const QString &session, const QString &system)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), session);
    env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), system);
    return env;
}

// A well-formed address with no socket behind it, so connecting fails at once. Leaving the
// variable unset would not do, because the system bus then falls back to its standard path.
const QString kNoBus = QStringLiteral("unix:path=/nonexistent/trove-no-bus");

// A private message bus for one test, stopped by pid when the test ends.
class TPrivateBus
{
public:
    // Each early return leaves the address empty, which the tests take as the sign to skip. The
    // socket and the configuration live in the folder, so it must outlast this object; the tests
    // declare the temporary folder first for that reason.
    explicit TPrivateBus(const QString &folder)
    {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty())
            return;
        const QString config = folder + QStringLiteral("/bus.conf");
        // No service folders: nothing on this bus is started on demand.
        const QByteArray xml = "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                               "<busconfig><type>session</type><listen>unix:path=" +
                               (folder + QStringLiteral("/bus")).toUtf8() +
                               "</listen><auth>EXTERNAL</auth>"
                               "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                               "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
        if (!WriteFile(config, xml))
            return;
        // Without forking, the daemon stays the direct child of this QProcess, so the destructor's
        // kill reaches it. The address is printed on descriptor 1, the output read below.
        FDaemon.start(daemon, {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                               QStringLiteral("--print-address=1")});
        if (!FDaemon.waitForStarted(kGenerousWaitMs))
            return;
        // Waits for a whole line, not just some bytes, since half an address would be useless. The
        // loop also ends when the daemon exits or the time runs out, and then there may be nothing
        // to read.
        while (!FDaemon.canReadLine() && FDaemon.waitForReadyRead(kGenerousWaitMs)) {
        }
        FAddress = QString::fromUtf8(FDaemon.readLine()).trimmed();
    }
    ~TPrivateBus()
    {
        if (FDaemon.state() != QProcess::NotRunning) {
            FDaemon.kill();
            // Reaps the daemon, so it is gone before the temporary folder is removed.
            FDaemon.waitForFinished();
        }
    }
    const QString &Address() const { return FAddress; }

private:
    QProcess FDaemon;
    QString FAddress;
};

// Stands in for the desktop's screen saver and for logind on a private bus.
class TFakeInhibitors : public QDBusVirtualObject
{
public:
    // An arbitrary value that the test expects back in UnInhibit. It is unsigned because the
    // screen saver interface passes its cookie as an unsigned 32-bit number, and the type here
    // decides how the reply is marshalled.
    static constexpr uint kCookie = 4242;

    ~TFakeInhibitors() override
    {
        if (FKeptEnd >= 0)
            ::close(FKeptEnd);
    }
    QString introspect(const QString &) const override { return {}; }
    // One object plays both services, and the interface name picks the branch. Returning false
    // leaves the message unhandled, and QtDBus then answers the caller with an error.
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        QMutexLocker locker(&FLock);
        // Recorded before it is examined, so a call with no matching branch still counts in
        // Calls() and upsets the tests' exact call counts.
        FCalls << message;
        if (message.interface() == u"org.freedesktop.ScreenSaver" && message.member() == u"Inhibit") {
            connection.send(message.createReply(QVariant::fromValue(kCookie)));
            return true;
        }
        if (message.interface() == u"org.freedesktop.ScreenSaver" && message.member() == u"UnInhibit") {
            connection.send(message.createReply());
            return true;
        }
        if (message.interface() == u"org.freedesktop.login1.Manager" && message.member() == u"Inhibit") {
            // logind hands out one end of a pipe and holds the inhibitor until
            // every copy of it is closed; keeping the other end shows when.
            int ends[2];
            // Close-on-exec keeps processes started later from inheriting an end. A stray copy of
            // the write end would make the inhibitor look held after its owner had let go.
            if (::pipe2(ends, O_CLOEXEC) != 0)
                return false;
            FKeptEnd = ends[0];
            // QDBusUnixFileDescriptor holds its own duplicate of the write end, so the local one
            // is closed right after sending. If it stayed open, the read end could not report a
            // hang-up.
            connection.send(message.createReply(QVariant::fromValue(QDBusUnixFileDescriptor(ends[1]))));
            ::close(ends[1]);
            return true;
        }
        return false;
    }
    QList<QDBusMessage> Calls()
    {
        QMutexLocker locker(&FLock);
        return FCalls;
    }
    // Whether every copy of the handed-out descriptor is closed.
    // Copies held by the bus daemon and by the reply go away asynchronously,
    // so a caller expecting "closed" may wait for it.
    bool HandedOutEndClosed(int waitMs = 0)
    {
        // The descriptor is copied under the lock and polled outside it, so a long wait does not
        // block handleMessage.
        int fd;
        {
            QMutexLocker locker(&FLock);
            fd = FKeptEnd;
        }
        // Before any descriptor is handed out the answer is also false, so a "still open" result
        // means something only together with a recorded Inhibit call.
        if (fd < 0)
            return false;
        // Nothing is written to the pipe, so the read end wakes only for a hang-up, which the
        // kernel reports once the last copy of the write end is closed. A wait of 0 just asks for
        // the present state.
        pollfd p{fd, POLLIN, 0};
        return ::poll(&p, 1, waitMs) == 1 && (p.revents & POLLHUP);
    }

private:
    // Guards the call list and the kept descriptor, which handleMessage changes and the query
    // methods read.
    QMutex FLock;
    QList<QDBusMessage> FCalls;
    int FKeptEnd = -1;
};

} // namespace

namespace {

int SleepScenario()
{
    RunSleepScenario();
    return 0;
}

int UnprivilegedScenario()
{
    RunUnprivilegedScenario();
    return 0;
}

// The names must equal the strings passed to RunChild, which hands them on in TROVE_TEST_CHILD.
TROVE_CHILD_SCENARIO("sleep", SleepScenario);
TROVE_CHILD_SCENARIO("unprivileged", UnprivilegedScenario);

} // namespace

// ---------------------------------------------------------------------------
// Release facts

TEST(WindowsVersion, EveryMemberHasItsText)
{
    // The rows follow the order of the enumeration, because the loop below also checks each
    // member's number.
    const std::pair<TWindowsVersion, const char *> cases[] = {
        {twvUnknow, "?"},
        {twvWin31, "Windows 3.1"},
        {twvWin951, "Windows 95 OSR 1"},
        {twvWin952, "Windows 95 OSR 2"},
        {tWvWin981, "Windows 98 OSR 1"},
        {tWvWin982, "Windows 98 OSR 2"},
        {tWvWinme, "Windows Me"},
        {tWvWin9x, "Windows 9x"},
        {tWvWinnt35, "Windows NT 3.5"},
        {tWvWinnt4, "Windows NT 4"},
        {tWvWin2k, "Windows 2000"},
        {tWvWinxp, "Windows XP"},
        {tWvWinServer2003, "Windows Server 2003"},
        {tWvWinServer2003R2, "Windows Server 2003 R2"},
        {tWvWinVista, "Windows Vista"},
        {tWvWinServer2008, "Windows Server 2008"},
        {tWvWinServer2008R2, "Windows Server 2008 R2"},
        {tWvWinSeven, "Windows Seven"},
        {tWvWinServer2012, "Windows Server 2012"},
        {tWvWin8, "Windows 8"},
        {tWvWinServer2012R2, "Windows Server 2012 R2"},
        {tWvWin81, "Windows 8.1"},
        {tWvWin10, "Windows 10"},
        {tWvWin11, "Windows 11"},
        {tWvWinnt, "Windows NT"},
    };
    // Counts along with the table: twvUnknow must be 0, tWvWin11 23 and tWvWinnt 24. A member
    // inserted or moved in the enumeration fails from that row on.
    int ordinal = 0;
    for (const auto &[member, text] : cases) {
        EXPECT_EQ(int(member), ordinal++) << text;
        EXPECT_EQ(WindowsVersionText(member), QLatin1String(text));
    }
    EXPECT_EQ(ordinal, 25);
    // One past each end of the range: values outside the enumeration must give the same text as
    // twvUnknow.
    EXPECT_EQ(WindowsVersionText(TWindowsVersion(25)), u"?");
    EXPECT_EQ(WindowsVersionText(TWindowsVersion(-1)), u"?");
}

TEST(WindowsVersion, FixedToTheNewestSoModernPathsAreTaken)
{
    EXPECT_EQ(WindowsVersion(), tWvWinnt);
    EXPECT_EQ(GlobalWindowsVersion, tWvWinnt);
    // tWvWinnt is the last member, so a check of the form "at least this version" holds for every
    // named release.
    EXPECT_GT(GlobalWindowsVersion, tWvWin11);
    EXPECT_TRUE(Win32PlatformIsUnicode);
    EXPECT_FALSE(IsRunning32On64);
    EXPECT_FALSE(Running32On64Fct());
    EXPECT_TRUE(ShowEncryptCompressedColor());
    EXPECT_EQ(GlobalShowEncryptCompressedColor, ShowEncryptCompressedColor());
    // There is no redirection to switch off, so the token is null, and the revert must accept that
    // null.
    void *token = Wow64RedirectDisable();
    EXPECT_EQ(token, nullptr);
    EXPECT_NO_THROW(Wow64RedirectRevert(token));
}

TEST(OSInfo, VersionTextIsThePrettyNameTheShellReads)
{
    // Lets the shell source the same file, preferring /etc over /usr/lib, so the expected text
    // comes from an independent reader.
    QString expected = ShellOut(QStringLiteral("if [ -r /etc/os-release ]; then . /etc/os-release; else . "
                                               "/usr/lib/os-release; fi; printf %s \"$PRETTY_NAME\""));
    if (expected.isEmpty())
        expected = QStringLiteral("Linux");
    EXPECT_EQ(WindowsVersionStr(), expected);
    EXPECT_EQ(GlobalWindowsVersionStr, expected);
    EXPECT_EQ(GlobalOSInfo().PrettyName, expected);
}

TEST(OSInfo, KernelFieldsAreUnames)
{
    const TOSInfo info = ReadOSInfo();
    EXPECT_EQ(info.KernelName, ShellOut(QStringLiteral("uname -s")));
    EXPECT_EQ(info.KernelRelease, ShellOut(QStringLiteral("uname -r")));
    EXPECT_EQ(info.Machine, ShellOut(QStringLiteral("uname -m")));
}

TEST(OSInfo, ValuesAreUnquotedAsTheShellDoes)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("os-release"));
    // Each pair holds the raw text after the equals sign and the value a shell gives it. Inside
    // double quotes a backslash escapes only a few characters, so \$ loses it and \n keeps it.
    // Adjacent pieces join: Mixed, "dq", 'sq' and an escaped blank before x give "Mixeddqsq x".
    const std::pair<const char *, const char *> cases[] = {
        {R"x("Debian GNU/Linux 12 (bookworm)")x", "Debian GNU/Linux 12 (bookworm)"},
        {R"x('Single $HOME "kept"')x", R"x(Single $HOME "kept")x"},
        {R"x("Esc \"q\" \\ \$x \`b\`")x", R"x(Esc "q" \ $x `b`)x"},
        {R"x("other \n backslash")x", R"x(other \n backslash)x"},
        {R"x(plain)x", "plain"},
        {R"x(Mixed"dq"'sq'\ x)x", "Mixeddqsq x"},
        {R"x("Ünïcödé OS")x", "Ünïcödé OS"},
        {R"x("")x", ""},
    };
    for (const auto &[raw, expected] : cases) {
        ASSERT_TRUE(WriteFile(file, QByteArray("PRETTY_NAME=") + raw + "\n"));
        // The shell's reading is compared with the table first, so a wrong table entry can be told
        // from a wrong parser.
        const QString shell = ShellOut(QStringLiteral(". %1; printf %s \"$PRETTY_NAME\"").arg(ShellQuote(file)));
        const QString want = QString::fromUtf8(expected);
        EXPECT_EQ(shell, want) << "oracle disagrees for " << raw;
        const QString parsed = ReadOSInfo(file).PrettyName;
        // An empty value counts as a missing one and gives the default, so here the expected
        // result differs from the empty text that the shell prints.
        EXPECT_EQ(parsed, want.isEmpty() ? QStringLiteral("Linux") : want) << raw;
    }
}

TEST(OSInfo, CommentsOddLinesAndOtherKeys)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("os-release"));
    // Mixes Windows line ends, blank lines, indentation and invalid key names with the wanted
    // keys. NAME_SUFFIX comes last, so a parser matching only the start of a key would overwrite
    // Name with its value.
    ASSERT_TRUE(WriteFile(file, "# PRETTY_NAME=\"commented out\"\r\n"
                                "\n"
                                "   \n"
                                "NAME=\"Trove Linux\"\r\n"
                                "garbage line without assignment\n"
                                "=no key\n"
                                "1BAD=digit first\n"
                                "BAD KEY=space\n"
                                "  ID=trove  \n"
                                "VERSION_ID='7.1'\n"
                                "ID_LIKE=debian\n"
                                "NAME_SUFFIX=not the name\n"));
    const TOSInfo info = ReadOSInfo(file);
    EXPECT_EQ(info.PrettyName, u"Linux"); // absent: the os-release default
    EXPECT_EQ(info.Name, u"Trove Linux");
    EXPECT_EQ(info.Id, u"trove");
    EXPECT_EQ(info.VersionId, u"7.1");
}

TEST(OSInfo, MissingFileGivesDefaults)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const TOSInfo info = ReadOSInfo(dir.filePath(QStringLiteral("missing")));
    EXPECT_EQ(info.PrettyName, u"Linux");
    EXPECT_EQ(info.Name, u"Linux");
    EXPECT_EQ(info.Id, u"linux");
    EXPECT_TRUE(info.VersionId.isEmpty());
    // The kernel fields do not come from the file, so they are filled even without it.
    EXPECT_FALSE(info.KernelName.isEmpty());
}

TEST(OSInfo, OnlyTheHeadOfAnOversizedFileIsRead)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("os-release"));
    QByteArray content = "NAME=Head\n";
    content += QByteArray(200 * 1024, '#') + "\nPRETTY_NAME=\"Far behind\"\n";
    ASSERT_TRUE(WriteFile(file, content));
    const TOSInfo info = ReadOSInfo(file);
    EXPECT_EQ(info.Name, u"Head");
    EXPECT_EQ(info.PrettyName, u"Linux");
}

TEST(OSInfo, UserKeyIsTheUid)
{
    EXPECT_EQ(GetUserSID(), ShellOut(QStringLiteral("id -u")));
}

// ---------------------------------------------------------------------------
// Processes

TEST(ProcessServices, ChildProcessIsNamedOwnedAndKilled)
{
    const QString sleepBinary = QStandardPaths::findExecutable(QStringLiteral("sleep"));
    ASSERT_FALSE(sleepBinary.isEmpty());
    QProcess child;
    child.start(sleepBinary, {QStringLiteral("60")});
    ASSERT_TRUE(child.waitForStarted(kGenerousWaitMs));
    const pid_t pid = pid_t(child.processId());

    // The canonical path is needed because the sleep found on the search path may be a symbolic
    // link, while the running process is known by its real file.
    EXPECT_EQ(GetExePathFromPID(pid), QFileInfo(sleepBinary).canonicalFilePath());
    // The equals sign after user gives the column an empty heading, so only the name is printed.
    const QString psUser = ShellOut(QStringLiteral("ps -o user= -p %1").arg(pid));
    ASSERT_FALSE(psUser.isEmpty());
    EXPECT_EQ(GetUserFromPID(pid), psUser);
    EXPECT_EQ(GetMainHandleOfPID(pid), nullptr); // another process: no window known
    EXPECT_FALSE(BringProcessToFront(pid));

    EXPECT_TRUE(TerminateProcessByID(pid));
    ASSERT_TRUE(child.waitForFinished(kGenerousWaitMs));
    // Qt reports an end by signal as CrashExit and on Unix puts the signal number in the exit
    // code, so the next check tells SIGKILL from a gentler signal.
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(child.exitCode(), SIGKILL);
}

TEST(ProcessServices, OwnProcess)
{
    const pid_t self = ::getpid();
    EXPECT_EQ(GetExePathFromPID(self), QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath());
    // The entry belongs to the C library and must not be freed.
    const passwd *pw = ::getpwuid(::geteuid());
    ASSERT_NE(pw, nullptr);
    EXPECT_EQ(GetUserFromPID(self), QString::fromLocal8Bit(pw->pw_name));
}

TEST(ProcessServices, ProcessesThatDoNotExist)
{
    bool ok = false;
    // The kernel hands out ids below this limit, so the number above it cannot belong to a
    // process: with a limit of 32768 the first id tried is 32769.
    const int pidMax = ShellOut(QStringLiteral("cat /proc/sys/kernel/pid_max")).toInt(&ok);
    ASSERT_TRUE(ok);
    for (const pid_t pid : {pid_t(pidMax + 1), pid_t(INT_MAX)}) {
        EXPECT_EQ(GetExePathFromPID(pid), QString()) << pid;
        EXPECT_EQ(GetUserFromPID(pid), QString()) << pid;
        EXPECT_FALSE(TerminateProcessByID(pid)) << pid;
        EXPECT_EQ(GetMainHandleOfPID(pid), nullptr) << pid;
        EXPECT_FALSE(BringProcessToFront(pid)) << pid;
    }
    // Only the lookups are tried with these ids here. Termination with 0 or -1 is left to the
    // unprivileged child, since a wrong answer would take this test run down.
    for (const pid_t pid : {pid_t(0), pid_t(-1)}) {
        EXPECT_EQ(GetExePathFromPID(pid), QString()) << pid;
        EXPECT_EQ(GetUserFromPID(pid), QString()) << pid;
    }
}

// As another user: a process that may not be inspected raises, one that may
// not be signalled is not killed, and ids naming groups are refused.
TEST(ProcessServices, AsAnUnprivilegedUser)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "dropping to another user needs root";
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The target is this very process, which runs as root and so is out of reach for the child's
    // user.
    env.insert(QStringLiteral("TROVE_OSF_TARGET"), QString::number(::getpid()));
    const TChildResult r = RunChild(QStringLiteral("unprivileged"), env, true);
    // No line at all together with a normal, non-zero exit means that the scenario did not get
    // going, for example because that user may not enter the build folder. Once a single line has
    // arrived, the checks below apply.
    if (!r.Values.contains(QStringLiteral("alive")) && r.Values.isEmpty() && r.Finished && r.ExitCode != 0)
        GTEST_SKIP() << "the test executable cannot run as nobody here: " << r.StdErr.toStdString();
    ASSERT_TRUE(r.Finished) << r.StdErr.toStdString();
    EXPECT_EQ(r.ExitCode, 0) << r.StdErr.toStdString();
    EXPECT_EQ(r.Values.value(QStringLiteral("exe")), QStringLiteral("EOSError:%1").arg(EACCES));
    // Only the executable's path is protected; the owner of a process can be read by other users
    // too.
    EXPECT_EQ(r.Values.value(QStringLiteral("user")), u"root");
    EXPECT_EQ(r.Values.value(QStringLiteral("termtarget")), u"0");
    EXPECT_EQ(r.Values.value(QStringLiteral("term0")), u"0");
    EXPECT_EQ(r.Values.value(QStringLiteral("termminus1")), u"0");
    EXPECT_EQ(r.Values.value(QStringLiteral("termmin")), u"0");
    EXPECT_EQ(r.Values.value(QStringLiteral("alive")), u"1");
}

// ---------------------------------------------------------------------------
// Windows

TEST(WindowServices, TopLevelWindowIsTheOutermostAncestor)
{
    // The form owns the panel and the panel the button, so both go with it and need no delete.
    QWidget form;
    QWidget *panel = new QWidget(&form);
    QWidget *button = new QWidget(panel);
    EXPECT_EQ(GetTopLevelWindow(button), &form);
    EXPECT_EQ(GetTopLevelWindow(panel), &form);
    // A widget without a parent has no ancestor to report, so the answer is null and not the
    // widget itself.
    EXPECT_EQ(GetTopLevelWindow(&form), nullptr);
    EXPECT_EQ(GetTopLevelWindow(nullptr), nullptr);
}

TEST(WindowServices, ForegroundRestoresShowsAndKeepsMaximised)
{
    struct Case
    {
        const char *Name;
        std::function<void(QWidget &)> Prepare;
        bool WantMaximised;
    };
    const Case cases[] = {
        {"hidden", [](QWidget &) {}, false},
        {"minimised",
         [](QWidget &w) {
             w.show();
             w.setWindowState(Qt::WindowMinimized);
         },
         false},
        {"minimised from maximised",
         [](QWidget &w) {
             w.showMaximized();
             // Adds the minimised flag to the present state instead of replacing it. Restoring
             // must then remove just that flag and leave the window maximised.
             w.setWindowState(w.windowState() | Qt::WindowMinimized);
         },
         true},
        {"normal", [](QWidget &w) { w.show(); }, false},
    };
    for (const Case &c : cases) {
        // A fresh widget per case, so no window state carries over from the one before.
        QWidget w;
        c.Prepare(w);
        EXPECT_TRUE(SetForegroundWindowAdvanced(&w)) << c.Name;
        EXPECT_TRUE(w.isVisible()) << c.Name;
        EXPECT_FALSE(w.isMinimized()) << c.Name;
        EXPECT_EQ(w.isMaximized(), c.WantMaximised) << c.Name;
    }
    EXPECT_FALSE(SetForegroundWindowAdvanced(nullptr));
}

TEST(WindowServices, MainWindowIsKnownForThisProcessOnly)
{
    const pid_t self = ::getpid();
    QWidget form;
    QWidget *child = new QWidget(&form);
    EXPECT_EQ(GetMainHandleOfPID(self), nullptr); // nothing shown yet
    EXPECT_FALSE(BringProcessToFront(self));

    // A tooltip is a visible top-level widget too. It stays shown for the rest of the test, so the
    // form must be picked by its kind and not for being the only visible window.
    QWidget tip(nullptr, Qt::ToolTip);
    tip.show();
    EXPECT_EQ(GetMainHandleOfPID(self), nullptr); // transient windows do not count

    form.show();
    EXPECT_EQ(GetMainHandleOfPID(self), &form);
    EXPECT_NE(GetMainHandleOfPID(self), child);
    EXPECT_EQ(GetMainHandleOfPID(::getppid()), nullptr);

    form.setWindowState(Qt::WindowMinimized);
    EXPECT_TRUE(BringProcessToFront(self));
    EXPECT_FALSE(form.isMinimized());

    // The answer follows what is visible now: the form still exists, but once hidden it no longer
    // counts.
    form.hide();
    EXPECT_EQ(GetMainHandleOfPID(self), nullptr);
}

TEST(WindowServices, FlashingNeverFails)
{
    QWidget form;
    QWidget *child = new QWidget(&form);
    form.show();
    // Covers a widget inside a window, a count of zero and a null pointer. Flashing leaves nothing
    // to query, so the test passes if the calls return.
    FlashTitleBarEx(child, 3);
    FlashTitleBarEx(&form, 0);
    FlashTitleBarEx(nullptr, 3);
    SUCCEED();
}

// ---------------------------------------------------------------------------
// Sleep inhibition

TEST(SleepInhibition, WithoutAnyBusBothAnswerFalse)
{
    // The callback answers every reported line with a newline, which is more than the two the
    // child reads; the surplus is simply left unread.
    const TChildResult r = RunChild(QStringLiteral("sleep"), EnvWithBuses(kNoBus, kNoBus), false,
                                    [](const QString &, const QString &, QProcess &p) { p.write("\n"); });
    ASSERT_TRUE(r.Finished) << r.StdErr.toStdString();
    EXPECT_EQ(r.ExitCode, 0);
    EXPECT_EQ(r.Values.value(QStringLiteral("prevent")), u"0");
    EXPECT_EQ(r.Values.value(QStringLiteral("prevent2")), u"0");
    EXPECT_EQ(r.Values.value(QStringLiteral("allow")), u"0");
    EXPECT_EQ(r.Values.value(QStringLiteral("allow2")), u"0");
}

TEST(SleepInhibition, ScreenSaverCookieIsHeldOnceAndGivenBack)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TPrivateBus bus(dir.path());
    if (bus.Address().isEmpty())
        GTEST_SKIP() << "dbus-daemon is not installed";
    TFakeInhibitors fake;
    {
        QDBusConnection conn = QDBusConnection::connectToBus(bus.Address(), QStringLiteral("trove-fake-screensaver"));
        ASSERT_TRUE(conn.isConnected());
        ASSERT_TRUE(conn.registerVirtualObject(QStringLiteral("/org/freedesktop/ScreenSaver"), &fake));
        ASSERT_TRUE(conn.registerService(QStringLiteral("org.freedesktop.ScreenSaver")));

        // The system bus address leads nowhere, so a successful PreventSleep can only have come
        // through the screen saver.
        const TChildResult r = RunChild(QStringLiteral("sleep"), EnvWithBuses(bus.Address(), kNoBus), false,
                                        [](const QString &, const QString &, QProcess &p) { p.write("\n"); });
        // Done before the assertions, because a failing one leaves the test at once and the object
        // must be off the bus by then.
        conn.unregisterObject(QStringLiteral("/org/freedesktop/ScreenSaver"));
        ASSERT_TRUE(r.Finished) << r.StdErr.toStdString();
        EXPECT_EQ(r.ExitCode, 0);
        EXPECT_EQ(r.Values.value(QStringLiteral("prevent")), u"1");
        EXPECT_EQ(r.Values.value(QStringLiteral("prevent2")), u"1");
        EXPECT_EQ(r.Values.value(QStringLiteral("allow")), u"1");
        // The first AllowSleep gave the cookie back, so the second has nothing to release and
        // answers false.
        EXPECT_EQ(r.Values.value(QStringLiteral("allow2")), u"0");
    }
    // Qt keeps a named connection open while a QDBusConnection object refers to it, hence the
    // inner block that ends conn first.
    QDBusConnection::disconnectFromBus(QStringLiteral("trove-fake-screensaver"));

    const QList<QDBusMessage> calls = fake.Calls();
    ASSERT_EQ(calls.size(), 2); // a second PreventSleep does not stack a second inhibitor
    EXPECT_EQ(calls[0].member(), u"Inhibit");
    ASSERT_EQ(calls[0].arguments().size(), 2);
    EXPECT_FALSE(calls[0].arguments().at(0).toString().isEmpty());
    EXPECT_EQ(calls[1].member(), u"UnInhibit");
    ASSERT_EQ(calls[1].arguments().size(), 1);
    // Returning the very cookie from the Inhibit reply is what ties the release to the right
    // inhibitor.
    EXPECT_EQ(calls[1].arguments().at(0).toUInt(), TFakeInhibitors::kCookie);
}

TEST(SleepInhibition, LogindDescriptorIsKeptUntilAllowSleep)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TPrivateBus bus(dir.path());
    if (bus.Address().isEmpty())
        GTEST_SKIP() << "dbus-daemon is not installed";
    TFakeInhibitors fake;
    bool openWhileHeld = false;
    bool closedAfterAllow = false;
    {
        QDBusConnection conn = QDBusConnection::connectToBus(bus.Address(), QStringLiteral("trove-fake-logind"));
        ASSERT_TRUE(conn.isConnected());
        ASSERT_TRUE(conn.registerVirtualObject(QStringLiteral("/org/freedesktop/login1"), &fake));
        ASSERT_TRUE(conn.registerService(QStringLiteral("org.freedesktop.login1")));

        // The session bus answers, but without a screen saver on it: logind is
        // the second choice.
        const TChildResult r = RunChild(QStringLiteral("sleep"), EnvWithBuses(bus.Address(), bus.Address()), false,
                                        [&](const QString &key, const QString &, QProcess &p) {
                                            // Runs while the child waits after its first
                                            // PreventSleep, since the newline that frees it is
                                            // written only afterwards. This check therefore sees
                                            // the descriptor as the living process holds it.
                                            if (key == u"prevent")
                                                openWhileHeld = !fake.HandedOutEndClosed();
                                            else if (key == u"allow")
                                                closedAfterAllow = fake.HandedOutEndClosed(10000);
                                            p.write("\n");
                                        });
        conn.unregisterObject(QStringLiteral("/org/freedesktop/login1"));
        ASSERT_TRUE(r.Finished) << r.StdErr.toStdString();
        EXPECT_EQ(r.ExitCode, 0);
        EXPECT_EQ(r.Values.value(QStringLiteral("prevent")), u"1");
        EXPECT_EQ(r.Values.value(QStringLiteral("prevent2")), u"1");
        EXPECT_EQ(r.Values.value(QStringLiteral("allow")), u"1");
        EXPECT_EQ(r.Values.value(QStringLiteral("allow2")), u"0");
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("trove-fake-logind"));

    EXPECT_TRUE(openWhileHeld);
    EXPECT_TRUE(closedAfterAllow);
    const QList<QDBusMessage> calls = fake.Calls();
    // logind has no call for releasing an inhibitor; closing the descriptor does it. So one
    // Inhibit is the only message expected, even though AllowSleep succeeded.
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].member(), u"Inhibit");
    ASSERT_EQ(calls[0].arguments().size(), 4);
    // Inhibit takes what, who, why and mode. The first is a colon-separated list, here covering
    // both idling and sleeping, and "block" asks logind to prevent them for as long as the
    // descriptor is open, where "delay" would only postpone them.
    EXPECT_EQ(calls[0].arguments().at(0).toString(), u"idle:sleep");
    EXPECT_EQ(calls[0].arguments().at(3).toString(), u"block");
}

// The single-instance guard over real local sockets: the running instance
// listens in this process; the starting one is a child copy of this test
// program or a client in a thread, so both sides talk through the kernel.
#include <gtest/gtest.h>

#include "TestSupport.h"

#include "app/UHandleNonCMDParams.h"
#include "app/UMySingleInst.h"
#include "foundation/libFileFolderFcts.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace {

using testsupport::TScopedEnv;

// Checks how a second start of the program finds the running one, hands over its arguments or a
// bare restore request, and decides whether to open its own window. The running side is a guard
// listening in this process, and it only answers while this thread's event loop turns. Starters
// therefore run in a child process or a thread, with WhileServing or RunServing keeping the loop
// going meanwhile. The fixtures point XDG_RUNTIME_DIR at a temporary folder, so that the socket is
// apart from that of a program in real use. The last tests cover the wire format and the
// process-wide object.
constexpr int kWouldOpenOwnWindow = 3;

// Child: a second start of the main window with the arguments it was given.
int ChildSecondStart()
{
    TMySingleInst inst;
    // CanStartApp says true when nobody took the arguments. The exit code carries that to the
    // parent: 3 for an own window, 0 for handed over.
    return inst.CanStartApp(QCoreApplication::arguments()) ? kWouldOpenOwnWindow : 0;
}
// SecondStart selects this scenario by the same name through TROVE_TEST_CHILD, so the two strings
// must agree.
TROVE_CHILD_SCENARIO("singleinst-second-start", ChildSecondStart);

// A copy of the program of another version.
class TOtherVersionInst : public TMySingleInst
{
public:
    // The socket path is derived from this name, so a different name leads to a different socket.
    QString WdwClassName() const override { return QStringLiteral("Trovelander.99.0.0.1"); }
};

// Leaves a socket file nobody listens on, as a crashed instance does.
bool MakeStaleSocket(const QString &path)
{
    // Plain system calls, because a QLocalServer removes its socket file when it closes. Here bind
    // creates the file, listen is never called, and close leaves the file behind, so a connection
    // to it is refused.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray p = QFile::encodeName(path);
    // The path must fit in sun_path; the caller takes it from ServerPathFor, which returns nothing
    // for a name too long.
    std::memcpy(addr.sun_path, p.constData(), size_t(p.size()));
    const bool ok = ::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

// Runs f in a thread while this thread keeps serving its event loop.
template <class F> auto WhileServing(F f)
{
    std::atomic<bool> done{false};
    // Only the thread writes the result and it is read after the join, so it needs no lock. Its
    // type must be default constructible.
    decltype(f()) result{};
    std::thread t([&] {
        result = f();
        done = true;
    });
    // The deadline ends the serving, not the thread: join still waits for f, so f needs time
    // limits of its own.
    const QDeadlineTimer deadline(20000);
    while (!done && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    t.join();
    return result;
}

// One raw frame from a client in a thread; the answer byte, or -1.
int SendRaw(const QString &path, const QByteArray &bytes)
{
    return WhileServing([&] {
        QLocalSocket s;
        s.connectToServer(path);
        if (!s.waitForConnected(3000))
            return -1;
        s.write(bytes);
        s.waitForBytesWritten(3000);
        // The answer may already have come in during the wait for writing; waiting for more would
        // then run into the timeout.
        if (s.bytesAvailable() < 1 && !s.waitForReadyRead(3000))
            return -1;
        char c = 0;
        return s.getChar(&c) ? int(c) : -1;
    });
}

struct TServedRun
{
    // Stays -1 if the program could not be started or had to be ended; -4 stands for a crash.
    int ExitCode = -1;
    QByteArray StdErr;
    bool StillRunning = false;
};

// Runs a program and serves this thread's event loop (the guard under test)
// until it ends.
// A program still running after waitMs is ended and reported with
// StillRunning (ExitCode stays -1).
TServedRun RunServing(const QString &program, const QStringList &args, const QProcessEnvironment &env,
                      int waitMs = 30000, const QString &workingFolder = QString())
{
    TServedRun r;
    QProcess p;
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(workingFolder);
    QEventLoop loop;
    // Two things end the loop, the end of the program or the timer. The state afterwards tells
    // which of them it was.
    QObject::connect(&p, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(waitMs, &loop, &QEventLoop::quit);
    p.start(program, args);
    if (!p.waitForStarted())
        return r;
    // A program that ended during waitForStarted has already sent its signal. A quit before exec
    // has no effect, so entering the loop then would wait for the whole time limit.
    if (p.state() != QProcess::NotRunning)
        loop.exec();
    if (p.state() != QProcess::NotRunning) {
        r.StillRunning = true;
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.StdErr = p.readAllStandardError();
    r.ExitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -4;
    return r;
}

class SingleInstance : public ::testing::Test
{
protected:
    QTemporaryDir FRun; // 0700, ours: a runtime folder
    // Members are made in the order they are declared: the folder, then the variable naming it,
    // then the guard FA further down, which thus finds the variable set.
    TScopedEnv FRunEnv{"XDG_RUNTIME_DIR", QFile::encodeName(FRun.path())};

    void SetUp() override
    {
        // Keeps both stages: the argument list as it arrived, and the pane changes HandleParam
        // reads from it, marked "L:" or "R:".
        FA.SetOnProcessParam([this](const QStringList &tokens) {
            FReceived << tokens;
            HandleParam(tokens, [this](TLPaneSide side, const QString &path) {
                FChanges << (side == TLPaneSide::Left ? QStringLiteral("L:") : QStringLiteral("R:")) + path;
            });
        });
        ASSERT_TRUE(FA.Listen());
    }

    // Starts a second copy with these arguments and serves the guard until
    // it ends; its exit code.
    int SecondStart(const QStringList &args)
    {
        // Taken from the current environment, so the child gets the temporary XDG_RUNTIME_DIR and
        // looks for the socket where FA listens.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TROVE_TEST_CHILD"), QStringLiteral("singleinst-second-start"));
        return RunServing(QCoreApplication::applicationFilePath(), args, env).ExitCode;
    }

    TMySingleInst FA;
    QList<QStringList> FReceived;
    QStringList FChanges;
};

TEST_F(SingleInstance, SecondStartHandsItsArgumentsOverAndEnds)
{
    QWidget window;
    window.showMinimized();
    FA.SetMainWindow(&window);

    EXPECT_EQ(SecondStart({"-TLLeft", "/tmp/x y", "-TLRight", "/tmp"}), 0);
    ASSERT_EQ(FReceived.size(), 1);
    // The program path travels along as the first item, ahead of the arguments.
    EXPECT_EQ(FReceived[0],
              (QStringList{QCoreApplication::applicationFilePath(), "-TLLeft", "/tmp/x y", "-TLRight", "/tmp"}));
    EXPECT_EQ(FChanges, (QStringList{"L:/tmp/x y", "R:/tmp"}));
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.isMinimized()) << "the running window is brought back";

    // Characters a joined command line could not carry.
    FReceived.clear();
    FChanges.clear();
    const QString odd = QStringLiteral("/tmp/a\tb \"q\" \xe2\x82\xac");
    const QString odd2 = QStringLiteral("/tmp/new\nline\"");
    EXPECT_EQ(SecondStart({"-TLLeft", odd, "-TLRight", odd2}), 0);
    EXPECT_EQ(FChanges, (QStringList{"L:" + odd, "R:" + odd2}));

    // "-New" anywhere but first is an ordinary argument: handed over too.
    FChanges.clear();
    EXPECT_EQ(SecondStart({"-TLLeft", "/srv", "-New"}), 0);
    EXPECT_EQ(FChanges, QStringList{"L:/srv"});
}

TEST_F(SingleInstance, SecondStartWithoutArgumentsOnlyRestores)
{
    QWidget window;
    window.showMinimized();
    // Makes sure of the starting state; on a window that was never minimized the check below would
    // prove nothing.
    ASSERT_TRUE(window.isMinimized());
    FA.SetMainWindow(&window);

    EXPECT_EQ(SecondStart({}), 0);
    EXPECT_TRUE(FReceived.isEmpty()) << "no data without arguments";
    EXPECT_FALSE(window.isMinimized());
    EXPECT_TRUE(window.isVisible());
}

TEST_F(SingleInstance, AcceptedLineWithoutPaneSwitchStillEndsTheStarter)
{
    // The pane switch comes second here, behind "/tmp", and no pane is changed. The line was still
    // accepted, and that alone decides how the starter ends.
    EXPECT_EQ(SecondStart({"/tmp", "-TLLeft", "/srv"}), 0);
    ASSERT_EQ(FReceived.size(), 1);
    EXPECT_TRUE(FChanges.isEmpty());
}

TEST_F(SingleInstance, ForeignOrMalformedFramesAreRefused)
{
    const QString path = FA.ListeningPath();
    // A well-formed argument list, used again below with a wrong tag, a byte missing and a byte
    // too many, so that each refusal has one cause.
    const QByteArray args = TSingleInst::EncodeArguments({"p", "-TLLeft", "/x"});
    EXPECT_EQ(SendRaw(path, TSingleInst::EncodeFrame(0xDEADBEEFu, args)), 0) << "foreign tag";
    EXPECT_EQ(SendRaw(path, TSingleInst::EncodeFrame(0, args)), 0) << "the base class's tag is not ours";
    QByteArray truncated = args;
    truncated.chop(1);
    EXPECT_EQ(SendRaw(path, TSingleInst::EncodeFrame(TLSingleInstWaterMark, truncated)), 0);
    EXPECT_EQ(SendRaw(path, TSingleInst::EncodeFrame(TLSingleInstWaterMark, args + "x")), 0);
    QByteArray huge;
    // Read lowest byte first, the four length bytes announce 2147483647 bytes. The refusal has to
    // come from the header alone, as no body follows.
    huge.append("TLSI").append("\xff\xff\xff\x7f", 4); // announces far more than a receiver reads
    EXPECT_EQ(SendRaw(path, huge), 0);
    EXPECT_TRUE(FReceived.isEmpty());

    // The same list under the right tag goes through, which shows that the refusals above were due
    // to the tag or the form.
    EXPECT_EQ(SendRaw(path, TSingleInst::EncodeFrame(TLSingleInstWaterMark, args)), 1);
    EXPECT_EQ(FChanges, QStringList{"L:/x"});

    // Two frames in one write are both answered, in order.
    FChanges.clear();
    const QByteArray two =
        TSingleInst::EncodeFrame(TLSingleInstWaterMark, args) + TSingleInst::EncodeFrame(SingleInstRestoreTag, {});
    const int answers = WhileServing([&] {
        QLocalSocket s;
        s.connectToServer(path);
        if (!s.waitForConnected(3000))
            return -1;
        s.write(two);
        s.waitForBytesWritten(3000);
        // The two answer bytes may arrive separately, so reading starts only when both are there.
        while (s.bytesAvailable() < 2)
            if (!s.waitForReadyRead(3000))
                return -1;
        return int(s.read(2) == QByteArray("\x01\x01", 2));
    });
    EXPECT_EQ(answers, 1);
    // Still a single change: the restore frame brings no arguments and does not reach the
    // handler's pane part.
    EXPECT_EQ(FChanges, QStringList{"L:/x"});
}

TEST_F(SingleInstance, HandlerStateDecidesTheAnswer)
{
    const QString path = FA.ListeningPath();
    const QByteArray frame =
        TSingleInst::EncodeFrame(TLSingleInstWaterMark, TSingleInst::EncodeArguments({"p", "-TLLeft", "/x"}));

    // The exception must not get out of the guard into the event loop, nor turn the answer into a
    // refusal.
    FA.SetOnProcessParam([](const QStringList &) { throw std::runtime_error("pane refused"); });
    EXPECT_EQ(SendRaw(path, frame), 1) << "the handler ran: accepted, whatever it made of it";

    FA.SetOnProcessParam({});
    EXPECT_EQ(SendRaw(path, frame), 0) << "no handler yet: refused, so the starter opens its own window";
    // Restoring the window needs no handler, so it is accepted even now.
    EXPECT_EQ(SendRaw(path, TSingleInst::EncodeFrame(SingleInstRestoreTag, {})), 1);
}

TEST_F(SingleInstance, AnotherVersionNeverConnects)
{
    TOtherVersionInst other;
    EXPECT_TRUE(other.FindDuplicateMainWdw() == nullptr);
    // FA is listening all the while, yet the other version may start, because it looks under its
    // own socket name.
    EXPECT_TRUE(other.CanStartApp({"p", "-TLLeft", "/tmp"}));
    EXPECT_TRUE(FReceived.isEmpty());
    EXPECT_NE(TSingleInst::ServerPathFor(other.WdwClassName()), FA.ListeningPath());
}

TEST_F(SingleInstance, SocketIsTheOwnersOnly)
{
    const QString path = FA.ListeningPath();
    // mid(12) cuts off "Trovelander.", which has 12 characters, leaving the version part of the
    // name.
    EXPECT_EQ(path, FRun.path() + QStringLiteral("/Trovelander.") + FA.WdwClassName().mid(12));
    EXPECT_TRUE(FA.WdwClassName().startsWith(QStringLiteral("Trovelander.")));
    struct stat st
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    // Connecting to a socket file on Linux takes write permission on it, so mode 0700 keeps other
    // ordinary users out.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, ::getuid());
}

TEST_F(SingleInstance, LiveInstanceKeepsItsName)
{
    TMySingleInst second;
    EXPECT_FALSE(second.Listen()) << "a live instance is never displaced";
    // The failed attempt must not have removed or replaced the first socket: a new start still
    // reaches FA.
    EXPECT_EQ(SecondStart({"-TLRight", "/opt"}), 0);
    EXPECT_EQ(FChanges, QStringList{"R:/opt"});
}

TEST(SingleInstanceFolder, OpenOrForeignRuntimeFolderIsNotUsed)
{
    QTemporaryDir run;
    // A QTemporaryDir starts out as 0700. Opened to reading by others, it no longer qualifies, and
    // the socket path moves to the program's own temporary folder.
    ASSERT_TRUE(QFile::setPermissions(run.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                      QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                                      QFile::ExeOther));
    const QString tl = GetTLTempFolder();
    ASSERT_FALSE(tl.isEmpty());
    {
        TScopedEnv env("XDG_RUNTIME_DIR", QFile::encodeName(run.path()));
        EXPECT_EQ(TSingleInst::ServerPathFor(QStringLiteral("Trovelander.1")), tl + QStringLiteral("Trovelander.1"));
    }
    {
        TScopedEnv env("XDG_RUNTIME_DIR", "relative/run");
        EXPECT_EQ(TSingleInst::ServerPathFor(QStringLiteral("Trovelander.1")), tl + QStringLiteral("Trovelander.1"));
    }
    // A slash in the name would lead out of the folder, so there is no path at all.
    EXPECT_TRUE(TSingleInst::ServerPathFor(QStringLiteral("a/b")).isEmpty());
    EXPECT_TRUE(TSingleInst::ServerPathFor(QString(200, u'x')).isEmpty()) << "longer than a socket address holds";
}

// The program itself as the second start: its role choice, its reading of
// "RunOnce" and its guard.
class ProgramStart : public SingleInstance
{
protected:
    QTemporaryDir FHomeRoot;
    // Points the XDG home folders below FHomeRoot, so it is declared after it and undone before
    // that folder is removed.
    testsupport::TScopedXdgHome FHome{FHomeRoot.path()};

    QString Program() const { return QStringLiteral(TROVE_BINARY_DIR "/src/trovelander"); }
    void WriteMainIni(const QByteArray &content)
    {
        const QString folder = qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/Trovelander/Ini");
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(testsupport::WriteFile(folder + QStringLiteral("/Trovelander.ini"), content));
    }
    TServedRun Start(const QStringList &args, int waitMs = 30000, const QString &workingFolder = QString())
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The offscreen platform lets the program open its window without a display.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        return RunServing(Program(), args, env, waitMs, workingFolder);
    }
    // A start that opens its own main window keeps running until the window
    // closes; one that handed over would have ended long before.
    bool OpensOwnWindow(const QStringList &args) { return Start(args, 3000).StillRunning; }
};

TEST_F(ProgramStart, RunOnceHandsOverUnlessNewComesFirst)
{
    if (!QFile::exists(Program()))
        GTEST_SKIP() << "the program is not built";
    WriteMainIni("[General]\nRunOnce=1\n");
    const TServedRun r = Start({"-TLLeft", "/tmp/x y", "-TLRight", "/tmp"});
    EXPECT_EQ(r.ExitCode, 0);
    ASSERT_EQ(FReceived.size(), 1);
    // mid(1) skips the program path, which heads the list.
    EXPECT_EQ(FReceived[0].mid(1), (QStringList{"-TLLeft", "/tmp/x y", "-TLRight", "/tmp"}));
    EXPECT_EQ(FChanges, (QStringList{"L:/tmp/x y", "R:/tmp"}));

    FReceived.clear();
    // Given in lower case here: the switch is recognized in any case. The program counts as having
    // opened its window when it still runs after 3 s, and is then ended.
    EXPECT_TRUE(OpensOwnWindow({"-new", "-TLLeft", "/srv"}));
    EXPECT_TRUE(FReceived.isEmpty()) << "-New as argument 1 skips the guard";

    WriteMainIni("[General]\nRunOnce=0\n");
    EXPECT_TRUE(OpensOwnWindow({"-TLLeft", "/srv"}));
    EXPECT_TRUE(FReceived.isEmpty()) << "without RunOnce no running window is looked for";
}

// A folder handed over as a desktop launcher or a shell gives it (a "file:"
// URL, a path relative to the starter's folder) reaches the running window as
// the path the starter meant: the window's own working folder is another.
TEST_F(ProgramStart, HandedOverFoldersArePathsTheRunningWindowOpens)
{
    if (!QFile::exists(Program()))
        GTEST_SKIP() << "the program is not built";
    WriteMainIni("[General]\nRunOnce=1\n");
    QTemporaryDir where;
    ASSERT_TRUE(where.isValid());
    const QString start = where.path();
    ASSERT_TRUE(QDir().mkpath(start + QStringLiteral("/sub dir")));
    // The space in "sub dir" is %20 in the URL, and the rest of the path is encoded with its
    // slashes kept. Both arguments thus mean the same folder in two spellings.
    const QString url = QStringLiteral("file://") + QUrl::toPercentEncoding(start, "/") + QStringLiteral("/sub%20dir");
    // The starter runs in the parent folder, so "sub dir" can only be resolved there, before it is
    // handed over.
    const TServedRun r = Start({"-TLLeft", "sub dir", "-TLRight", url}, 30000, start);
    EXPECT_EQ(r.ExitCode, 0) << r.StdErr.constData();
    EXPECT_EQ(FChanges, (QStringList{"L:" + start + "/sub dir", "R:" + start + "/sub dir"}));
}

TEST_F(ProgramStart, LaterRolesEndWithAMessage)
{
    if (!QFile::exists(Program()))
        GTEST_SKIP() << "the program is not built";
    WriteMainIni("[General]\nRunOnce=1\n");
    // The elevated operation runs without windows and reports to the
    // instance that started it: with none to reach, it says so and ends.
    const TServedRun r = Start({"-tloperation", "/tmp/TLO1.tmp"});
    // Exit code 2 tells this end apart from a hand-over, which gives 0.
    EXPECT_EQ(r.ExitCode, 2);
    EXPECT_TRUE(r.StdErr.contains("elevated operation cannot reach")) << r.StdErr.constData();
    EXPECT_TRUE(FReceived.isEmpty()) << "a tool never asks the running main window";
    // The duplicate finder opens its own window, without asking either.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    EXPECT_TRUE(OpensOwnWindow({"-tldupfinder", folder.path()}));
    EXPECT_TRUE(FReceived.isEmpty()) << "a tool never asks the running main window";
}

// The same temporary runtime folder but with no guard listening, so a test decides itself what is
// found at the socket path.
class SingleInstanceNoServer : public ::testing::Test
{
protected:
    QTemporaryDir FRun;
    TScopedEnv FRunEnv{"XDG_RUNTIME_DIR", QFile::encodeName(FRun.path())};
};

TEST_F(SingleInstanceNoServer, NobodyRunningMeansOwnWindow)
{
    TMySingleInst b;
    EXPECT_TRUE(b.CanStartApp({"p", "-TLLeft", "/tmp"}));
    EXPECT_TRUE(b.CanStartApp({"p"}));
}

TEST_F(SingleInstanceNoServer, StaleSocketAfterACrashIsRecovered)
{
    TMySingleInst a;
    const QString path = TSingleInst::ServerPathFor(a.WdwClassName());
    ASSERT_TRUE(MakeStaleSocket(path));
    ASSERT_TRUE(QFile::exists(path));

    TMySingleInst b;
    // The file exists but the connection is refused, and the starter goes on at once with its own
    // window.
    EXPECT_TRUE(b.CanStartApp({"p", "-TLLeft", "/tmp"})) << "a dead socket is nobody";

    QStringList got;
    a.SetOnProcessParam([&](const QStringList &t) { got = t; });
    // Listening has to clear away the dead file first, since bind fails on a path that exists. The
    // frame sent next proves that the new socket is in use.
    ASSERT_TRUE(a.Listen());
    EXPECT_EQ(SendRaw(path, TSingleInst::EncodeFrame(TLSingleInstWaterMark,
                                                     TSingleInst::EncodeArguments({"p", "-TLLeft", "/tmp"}))),
              1);
    // Item 2 is the folder, after the program and the switch. value() gives an empty string if the
    // list is too short, so the check fails instead of crashing.
    EXPECT_EQ(got.value(2), QStringLiteral("/tmp"));
}

TEST_F(SingleInstanceNoServer, UnansweredHandOverFallsBackToOwnWindow)
{
    TMySingleInst b;
    // Cuts the default wait of 3000 ms, as both calls below run into the timeout.
    b.SetSendTimeoutMs(300);
    // A running window that accepts connections but never answers (hung).
    QLocalServer hung;
    // The kernel completes the connections for a listening socket by itself. This thread then
    // blocks in CanStartApp and nothing reads or answers.
    ASSERT_TRUE(hung.listen(TSingleInst::ServerPathFor(b.WdwClassName())));
    EXPECT_TRUE(b.CanStartApp({"p", "-TLLeft", "/tmp"}));
    EXPECT_TRUE(b.CanStartApp({"p"})) << "an unanswered restore is no running window either";
}

TEST(SingleInstanceWire, ArgumentListRoundTrip)
{
    // An empty list and a list holding one empty string must stay distinct. The last case has a
    // tab, a newline, a quote and a character outside the 16-bit range.
    const QStringList cases[] = {
        {},
        {""},
        {"/usr/bin/trovelander", "-TLLeft", "/tmp/x y", "a\tb\nc\"d", QString::fromUtf8("\xc3\xa9\xf0\x9f\x98\x80")},
    };
    for (const QStringList &c : cases) {
        // Starts out filled, so the comparison also shows that decoding replaces the old content
        // instead of adding to it.
        QStringList back{"stale"};
        EXPECT_TRUE(TSingleInst::DecodeArguments(TSingleInst::EncodeArguments(c), back));
        EXPECT_EQ(back, c);
    }
    QStringList out;
    // No bytes at all is an error, unlike an encoded empty list, which still decodes.
    EXPECT_FALSE(TSingleInst::DecodeArguments({}, out));
    EXPECT_FALSE(TSingleInst::DecodeArguments(QByteArray("\xff\xff\xff\xff", 4), out)) << "count beyond the data";
    // The data announces one string of length 9, but only four bytes follow: "abc" and the closing
    // zero of the literal.
    EXPECT_FALSE(TSingleInst::DecodeArguments(QByteArray("\x01\0\0\0\x09\0\0\0abc", 12), out))
        << "length beyond the data";
}

} // namespace

namespace {

TEST(SingleInstanceObject, OneProcessWideObjectOfTheRegisteredClass)
{
    // Registers the class before the object is first asked for. The water mark then shows that it
    // is this class and not the base class, whose tag differs.
    RegisterMySingleInst();
    TSingleInst &first = SingleInst();
    EXPECT_EQ(&first, &SingleInst());
    EXPECT_EQ(first.WaterMark(), TLSingleInstWaterMark);
    EXPECT_TRUE(first.WdwClassName().startsWith(QStringLiteral("Trovelander.")));
    EXPECT_EQ(first.SendTimeoutMs(), 3000);
    EXPECT_FALSE(first.IsListening()) << "nothing listens before a main window asks for it";
}

} // namespace

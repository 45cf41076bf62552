// The real program started under Xvfb with its cover flows as stored: the
// left flow of the default settings loads the OpenGL driver only after both
// panes have reported their first painted rows; with both flows off no
// driver is loaded at all. The dynamic loader's trace and the first-paint
// line share the standard error stream, so their order is exact.
#include <gtest/gtest.h>

#include "TestSupport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <signal.h>

namespace {

using testsupport::TScopedEnv;

// Result of one run. Either SkipReason is set and the rest keeps its defaults, or Lines holds the
// output and both indexes point into it, so comparing the indexes compares the order of the
// events.
struct TStartTrace
{
    QString SkipReason;
    qint64 Pid = 0;
    int ReportLine = -1; // index of the first-paint line, -1 when none came
    int DriverLine = -1; // index of the first OpenGL driver the program loaded
    QStringList Lines;
};

// Starts the program on two folders of pictures, with the ini text given,
// and reads its trace for `quietMs` after its first paint (or until it has
// loaded an OpenGL driver, when `untilDriver`), then ends it.
TStartTrace StartAndTrace(const QByteArray &ini, bool untilDriver, int quietMs)
{
    TStartTrace t;
    const QString program = QStringLiteral(TROVE_BINARY_DIR "/src/trovelander");
    if (!QFile::exists(program)) {
        t.SkipReason = QStringLiteral("the program is not built");
        return t;
    }
    if (QStandardPaths::findExecutable(QStringLiteral("xvfb-run")).isEmpty()) {
        t.SkipReason = QStringLiteral("no xvfb-run");
        return t;
    }
    // Declared before the environment guards and the process, so it is destroyed after them and
    // the folder outlives everything that points into it.
    QTemporaryDir tmp;
    if (!tmp.isValid()) {
        t.SkipReason = QStringLiteral("no temporary folder");
        return t;
    }
    const QString root = tmp.path();
    testsupport::TScopedXdgHome home(root);
    QDir().mkpath(root + QStringLiteral("/run"));
    // The XDG rules want the runtime folder open to its owner only, and Qt complains about other
    // permissions.
    QFile::setPermissions(root + QStringLiteral("/run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    TScopedEnv run("XDG_RUNTIME_DIR", QFile::encodeName(root + QStringLiteral("/run")));
    QDir().mkpath(root + QStringLiteral("/tmp"));
    TScopedEnv tmpDir("TMPDIR", QFile::encodeName(root + QStringLiteral("/tmp")));
    // Read only after the scoped home is in place, so that the ini text lands under the temporary
    // root.
    const QString iniFolder = qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/Trovelander/Ini");
    QDir().mkpath(iniFolder);
    if (!ini.isEmpty())
        testsupport::WriteFile(iniFolder + QStringLiteral("/Trovelander.ini"), ini);
    const QString left = root + QStringLiteral("/left"), right = root + QStringLiteral("/right");
    for (const QString &dir : {left, right}) {
        QDir().mkpath(dir);
        for (int i = 0; i < 3; ++i) {
            QImage picture(64, 48, QImage::Format_RGB32);
            picture.fill(QColor(40 * i, 90, 200));
            picture.save(dir + QStringLiteral("/p%1.png").arg(i));
        }
    }

    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    // The variables go through env behind xvfb-run, so the loader's trace starts with the program
    // and leaves out xvfb-run and its X server. The option -a picks a free display number, which
    // lets several runs go side by side.
    p.start(QStringLiteral("xvfb-run"),
            {QStringLiteral("-a"), QStringLiteral("-s"), QStringLiteral("-screen 0 1200x800x24"), QStringLiteral("env"),
             QStringLiteral("QT_QPA_PLATFORM=xcb"), QStringLiteral("LD_DEBUG=files"),
             QStringLiteral("TROVE_FIRST_PAINT_REPORT=2"), program, QStringLiteral("-TLLeft"), left,
             QStringLiteral("-TLRight"), right});
    if (!p.waitForStarted(10000)) {
        t.SkipReason = QStringLiteral("xvfb-run did not start");
        return t;
    }
    // The loader puts the process id before each line: "4242: initialize program:
    // /b/src/trovelander" gives Pid 4242, and "4242: file=/usr/lib/dri/swrast_dri.so" then counts
    // as a driver of that process.
    static const QRegularExpression started(QStringLiteral("^\\s*(\\d+):\\s+initialize program: (.*)$"));
    static const QRegularExpression driver(QStringLiteral("^\\s*(\\d+):\\s+file=\\S*(_dri\\.so|swrast|libLLVM)"));
    QByteArray pending;
    QDeadlineTimer deadline(120000);
    // Stays unlimited until the first-paint line arrives and is then set to quietMs. Until that
    // moment only the two-minute deadline or the end of the process stops the loop.
    QDeadlineTimer quiet(QDeadlineTimer::Forever);
    while (!deadline.hasExpired() && !quiet.hasExpired() && p.state() != QProcess::NotRunning) {
        p.waitForReadyRead(100);
        pending += p.readAll();
        qsizetype nl;
        // Only whole lines are taken. A piece without its newline waits in pending for the next
        // read, so a line split between two reads is still matched as one.
        while ((nl = pending.indexOf('\n')) >= 0) {
            const QString line = QString::fromLocal8Bit(pending.left(nl));
            pending.remove(0, nl + 1);
            t.Lines << line;
            if (t.Pid == 0) {
                const QRegularExpressionMatch m = started.match(line);
                // The first match is kept, so a later process cannot replace the id.
                if (m.hasMatch() && m.captured(2).endsWith(QStringLiteral("/trovelander")))
                    t.Pid = m.captured(1).toLongLong();
            }
            if (t.ReportLine < 0 && line.contains(QStringLiteral("first_paint_ns="))) {
                t.ReportLine = int(t.Lines.size() - 1);
                quiet = QDeadlineTimer(quietMs);
            }
            const QRegularExpressionMatch m = driver.match(line);
            // Processes started by the program inherit the trace setting, so a driver line counts
            // only when its id is the program's own.
            if (t.DriverLine < 0 && t.Pid != 0 && m.hasMatch() && m.captured(1).toLongLong() == t.Pid)
                t.DriverLine = int(t.Lines.size() - 1);
        }
        // Checked after the whole batch is split, so a first-paint line read together with the
        // driver line is recorded too.
        if (untilDriver && t.DriverLine >= 0)
            break;
    }
    // The signal goes to the program and not to xvfb-run, which can then see its child end and
    // stop the X server. An id of 0 must never get here, as kill would then signal the test's own
    // process group.
    if (t.Pid > 0)
        ::kill(pid_t(t.Pid), SIGTERM);
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished(5000);
    }
    return t;
}

// Looks in the multiarch folders, such as /usr/lib/x86_64-linux-gnu/dri, and the first hit is
// enough.
bool MesaSoftwareDriverInstalled()
{
    for (const QString &dir : QDir(QStringLiteral("/usr/lib")).entryList({QStringLiteral("*-linux-gnu")}, QDir::Dirs))
        if (QFile::exists(QStringLiteral("/usr/lib/%1/dri/swrast_dri.so").arg(dir)))
            return true;
    return false;
}

QString Tail(const TStartTrace &t)
{
    // With 100 lines the tail starts at index 60, and with fewer than 40 it starts at 0. The type
    // is spelled out because the int 0 and the qsizetype difference would not deduce to one.
    return t.Lines.mid(std::max<qsizetype>(0, t.Lines.size() - 40)).join(u'\n');
}

TEST(StartCoverFlow, TheStoredLeftFlowMovesToOpenGLOnlyAfterTheFirstRowsArePainted)
{
    if (testsupport::BuiltWithThreadSanitizer())
        GTEST_SKIP() << "Xlib, xcb and Mesa are not built for the thread sanitizer";
    if (!MesaSoftwareDriverInstalled())
        GTEST_SKIP() << "no software OpenGL driver is installed";
    // Default settings: the left flow is shown.
    const TStartTrace t = StartAndTrace(QByteArray(), true, 30000);
    if (!t.SkipReason.isEmpty())
        GTEST_SKIP() << t.SkipReason.toStdString();
    ASSERT_GT(t.Pid, 0) << Tail(t).toStdString();
    ASSERT_GE(t.ReportLine, 0) << "no first paint: " << Tail(t).toStdString();
    ASSERT_GE(t.DriverLine, 0) << "the flow never moved to OpenGL: " << Tail(t).toStdString();
    // Both indexes were asserted to be set, so -1 cannot take part in this comparison.
    EXPECT_GT(t.DriverLine, t.ReportLine) << "the driver came before the panes' first rows";
}

TEST(StartCoverFlow, WithBothFlowsOffNoOpenGLDriverIsEverLoaded)
{
    if (testsupport::BuiltWithThreadSanitizer())
        GTEST_SKIP() << "Xlib, xcb and Mesa are not built for the thread sanitizer";
    // Without a driver to wait for, the run goes on for the full 3 seconds after the first paint,
    // so a late load would still be caught.
    const TStartTrace t =
        StartAndTrace("[LeftPane]\nThumbFlowLV1Visible=0\n[RightPane]\nThumbFlowLV2Visible=0\n", false, 3000);
    if (!t.SkipReason.isEmpty())
        GTEST_SKIP() << t.SkipReason.toStdString();
    ASSERT_GT(t.Pid, 0) << Tail(t).toStdString();
    ASSERT_GE(t.ReportLine, 0) << "no first paint: " << Tail(t).toStdString();
    // DriverLine must still be -1. On a failure the message shows the loader's line that broke the
    // rule.
    EXPECT_LT(t.DriverLine, 0) << t.Lines.value(t.DriverLine).toStdString();
}

} // namespace

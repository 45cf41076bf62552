// The file manager's executable maps only what its panes use: the viewer's
// renderers (PDF, the code view) live in the viewer's own executable, which
// the main one hands viewer starts to, and the web engine (Qml and Quick
// under it) in a module that executable loads for a web page. The tools'
// executables (hash tool, duplicate finder) map nothing the main window's
// panes draw with.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "test_program_home.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <signal.h>

namespace {

// The shared libraries the dynamic loader maps for an executable, every
// level of dependencies included.
QByteArray LoadedLibraries(const QString &executable)
{
    const testsupport::TRunResult r = testsupport::Run(QStringLiteral("ldd"), {executable});
    EXPECT_EQ(r.ExitCode, 0) << r.StdErr.constData();
    return r.StdOut;
}

TEST(ProcessSplit, OnlyTheViewerExecutableLinksTheRenderers)
{
    const QString program = QStringLiteral(TROVE_BINARY_DIR "/src/trovelander");
    const QString viewer = QStringLiteral(TROVE_BINARY_DIR "/src/trovelander-viewer");
    const QString web = QStringLiteral(TROVE_BINARY_DIR "/src/libtrovelander-web.so");
    ASSERT_TRUE(QFile::exists(program));
    ASSERT_TRUE(QFile::exists(viewer)) << "the viewer's executable is built beside the program";
    const QByteArray main = LoadedLibraries(program);
    const QByteArray renderers = LoadedLibraries(viewer);
    ASSERT_TRUE(main.contains("libQt6Widgets")) << main.constData();
    for (const char *library : {"libQt6WebEngine", "libQt6Qml", "libQt6Quick", "libQt6Pdf", "libqscintilla2"}) {
        EXPECT_FALSE(main.contains(library)) << library << " in the file manager's process";
    }
    for (const char *library : {"libQt6Pdf", "libqscintilla2"})
        EXPECT_TRUE(renderers.contains(library)) << library << " missing from the viewer";
    // The web engine comes with the module the viewer loads for a web page.
    ASSERT_TRUE(QFile::exists(web)) << "the web view's module is built beside the viewer";
    for (const char *library : {"libQt6WebEngine", "libQt6Qml", "libQt6Quick"})
        EXPECT_FALSE(renderers.contains(library)) << library << " linked into the viewer";
    EXPECT_TRUE(LoadedLibraries(web).contains("libQt6WebEngineWidgets"));
}

// The working database's library is mapped by the duplicate finder's
// executable alone, which the main one hands "-TLDupFinder" starts to.
TEST(ProcessSplit, OnlyTheDupFinderExecutableLinksTheDatabase)
{
    const QString program = QStringLiteral(TROVE_BINARY_DIR "/src/trovelander");
    const QString finder = QStringLiteral(TROVE_BINARY_DIR "/src/trovelander-dupfinder");
    ASSERT_TRUE(QFile::exists(finder)) << "the duplicate finder's executable is built beside the program";
    EXPECT_FALSE(LoadedLibraries(program).contains("libsqlite3"));
    EXPECT_TRUE(LoadedLibraries(finder).contains("libsqlite3"));
}

// Qt OpenGL is linked by the main executable alone (the cover flow draws
// with it); the tools' executables link the start frame without the panes.
TEST(ProcessSplit, OnlyTheMainExecutableLinksQtOpenGL)
{
    EXPECT_TRUE(LoadedLibraries(QStringLiteral(TROVE_BINARY_DIR "/src/trovelander")).contains("libQt6OpenGL"));
    for (const char *tool : {"trovelander-hash", "trovelander-dupfinder"}) {
        const QString path = QStringLiteral(TROVE_BINARY_DIR "/src/") + QLatin1String(tool);
        ASSERT_TRUE(QFile::exists(path)) << tool << " is built beside the program";
        EXPECT_FALSE(LoadedLibraries(path).contains("libQt6OpenGL")) << tool;
    }
}

// The OpenGL libraries (dispatch libraries, drivers, Qt's OpenGL modules) a
// process has mapped beyond those Qt's GUI library itself needs, which every
// window of any Qt program maps.
QStringList OpenGLBeyondQtGui(const QByteArray &maps)
{
    static const QRegularExpression gl(
        QStringLiteral("(libGL|libEGL|libOpenGL|libGLX|libGLdispatch|libQt6OpenGL|_dri\\.so|libLLVM|glx-integration)"));
    // Qt's GUI library as this test program maps it, and what it needs.
    QSet<QString> qtGui;
    QFile own(QStringLiteral("/proc/self/maps"));
    if (own.open(QIODevice::ReadOnly))
        for (const QByteArray &line : own.readAll().split('\n'))
            if (line.contains("/libQt6Gui.so")) {
                const QString gui = QString::fromLocal8Bit(line.mid(line.indexOf('/')));
                for (const QByteArray &dep : LoadedLibraries(gui).split('\n')) {
                    const QList<QByteArray> fields = dep.trimmed().split(' ');
                    if (fields.size() >= 3 && fields[1] == "=>")
                        qtGui << QFileInfo(QString::fromLocal8Bit(fields[2])).canonicalFilePath();
                }
                break;
            }
    QStringList beyond;
    for (const QByteArray &line : maps.split('\n')) {
        const qsizetype slash = line.indexOf('/');
        if (slash < 0)
            continue;
        const QString path = QString::fromLocal8Bit(line.mid(slash));
        if (gl.match(QFileInfo(path).fileName()).hasMatch() && !qtGui.contains(path) && !beyond.contains(path))
            beyond << path;
    }
    return beyond;
}

struct TShownProcess
{
    QString Executable; // what the process runs once it has shown its window
    QByteArray Maps;
    QByteArray FirstPaint;
    QString Failure;
};

// Starts program on a virtual X server until it reports its first painted
// rows, reads what the process has mapped then, and ends it.
TShownProcess StartUntilShown(const QString &root, const QString &program, const QStringList &args)
{
    TShownProcess shown;
    const QString pidFile = root + QStringLiteral("/pid");
    const QString report = root + QStringLiteral("/first-paint");
    QFile::remove(pidFile);
    QFile::remove(report);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("TROVE_FIRST_PAINT_REPORT"), report);
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    // The shell's process id is the program's: exec keeps it, and so does
    // the program's own hand-over to the tool's executable.
    p.start(QStringLiteral("xvfb-run"), QStringList{QStringLiteral("-a"), QStringLiteral("-s"),
                                                    QStringLiteral("-screen 0 1280x800x24"), QStringLiteral("sh"),
                                                    QStringLiteral("-c"), QStringLiteral("echo $$ >\"$0\"; exec \"$@\""),
                                                    pidFile, program} +
                                            args);
    if (!p.waitForStarted(10000)) {
        shown.Failure = QStringLiteral("xvfb-run did not start");
        return shown;
    }
    const bool painted = testsupport::WaitFor(
        [&] { return !testsupport::ReadFile(report).isEmpty() || p.state() == QProcess::NotRunning; }, 60000);
    const pid_t pid = pid_t(testsupport::ReadFile(pidFile).trimmed().toLongLong());
    shown.FirstPaint = testsupport::ReadFile(report);
    if (!painted || shown.FirstPaint.isEmpty() || pid <= 0) {
        shown.Failure = QStringLiteral("no first paint reported: ") + QString::fromLocal8Bit(p.readAll());
    } else {
        shown.Executable = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
        shown.Maps = testsupport::ReadFile(QStringLiteral("/proc/%1/maps").arg(pid));
    }
    if (pid > 0)
        ::kill(pid, SIGTERM);
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished(5000);
    }
    return shown;
}

// Each tool's real process, started as the main window starts it, maps no
// OpenGL beyond what Qt's GUI library brings into any window: neither Qt's
// OpenGL modules nor a driver.
TEST(ProcessSplit, TheToolsProcessesMapNoOpenGL)
{
    const QString skip = testsupport::XvfbChildSkipReason();
    if (!skip.isEmpty())
        GTEST_SKIP() << skip.toStdString();
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString root = tmp.path();
    TProgramHome home(root);
    const QString folder = root + QStringLiteral("/data");
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const char *name : {"/a.txt", "/b.txt"})
        ASSERT_TRUE(testsupport::WriteFile(folder + QLatin1String(name), "same content\n"));

    const QString program = QStringLiteral(TROVE_BINARY_DIR "/src/trovelander");
    const struct
    {
        QStringList Args;
        const char *Executable;
    } roles[] = {
        {{QStringLiteral("-TLHash"), folder + QStringLiteral("/a.txt")}, "trovelander-hash"},
        {{QStringLiteral("-TLDupFinder"), folder}, "trovelander-dupfinder"},
    };
    for (const auto &role : roles) {
        SCOPED_TRACE(role.Args.join(u' ').toStdString());
        const TShownProcess shown = StartUntilShown(root, program, role.Args);
        ASSERT_TRUE(shown.Failure.isEmpty()) << shown.Failure.toStdString();
        EXPECT_EQ(QFileInfo(shown.Executable).fileName(), QLatin1String(role.Executable));
        ASSERT_TRUE(shown.Maps.contains("libQt6Widgets")) << "a window was shown";
        EXPECT_EQ(OpenGLBeyondQtGui(shown.Maps), QStringList());
    }
}

} // namespace

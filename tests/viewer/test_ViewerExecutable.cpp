// The viewer's own executable as the user reaches it: "trovelander -TLViewer
// <file>" hands the start on to it (the same process id, so whoever started
// the viewer still owns it), and it shows the file. Each start gets its own
// home, settings, temporary and runtime folders.
#include <gtest/gtest.h>

#include "../support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

using testsupport::TScopedEnv;

// A home, settings, temporary and runtime folders of the test's own, a
// display of no size, and the viewer's report of its first painted page.
class ViewerStartTest : public ::testing::Test
{
protected:
    QTemporaryDir Root;
    testsupport::TScopedXdgHome Home{Root.path()};
    TScopedEnv Runtime{"XDG_RUNTIME_DIR", Folder("run", 0700)};
    TScopedEnv TmpDir{"TMPDIR", Folder("tmp", 0755)};
    TScopedEnv Qpa{"QT_QPA_PLATFORM", QByteArray("offscreen")};
    QString Report = Root.filePath(QStringLiteral("first-paint"));
    TScopedEnv ReportTo{"TROVE_FIRST_PAINT_REPORT", QFile::encodeName(Report)};

    QByteArray Folder(const char *name, mode_t mode)
    {
        const QString path = Root.filePath(QString::fromLatin1(name));
        QDir().mkpath(path);
        ::chmod(QFile::encodeName(path).constData(), mode);
        return QFile::encodeName(path);
    }
};

TEST_F(ViewerStartTest, TheProgramHandsAViewerStartOnAndItShowsTheFile)
{
    ASSERT_TRUE(Root.isValid());
    const QString file = Root.filePath(QStringLiteral("notes.txt"));
    ASSERT_TRUE(testsupport::WriteFile(file, "a line of text\nand another\n"));
    TScopedEnv quit("TROVE_FIRST_PAINT_QUIT", "1");

    // Either switch, in any case, reaches the viewer.
    for (const char *viewerSwitch : {"-TLViewer", "-tlviewer"}) {
        SCOPED_TRACE(viewerSwitch);
        QFile::remove(Report);
        const testsupport::TRunResult r =
            testsupport::Run(QStringLiteral(TROVE_EXE_PATH), {QString::fromLatin1(viewerSwitch), file}, 120000);
        EXPECT_EQ(r.ExitCode, 0) << r.StdErr.constData();
        const QByteArray line = testsupport::ReadFile(Report);
        EXPECT_TRUE(line.startsWith("first_paint_ns=")) << r.StdErr.constData();
        EXPECT_TRUE(line.contains(" left_rows=1 ")) << line.constData();
    }
}

// The web engine is some eighty megabytes of libraries and a drawing context:
// a viewer that shows a text never maps it, one that shows a page loads it.
TEST_F(ViewerStartTest, OnlyAViewerShowingAWebPageMapsTheWebEngine)
{
    ASSERT_TRUE(Root.isValid());
    const QString text = Root.filePath(QStringLiteral("notes.txt"));
    const QString page = Root.filePath(QStringLiteral("page.html"));
    ASSERT_TRUE(testsupport::WriteFile(text, "a line of text\n"));
    ASSERT_TRUE(testsupport::WriteFile(page, "<html><body><h1>A page</h1></body></html>\n"));
    auto mapsOf = [](const QProcess &p) {
        return testsupport::ReadFile(QStringLiteral("/proc/%1/maps").arg(p.processId()));
    };
    auto start = [](QProcess &p, const QString &file) {
        p.setProcessChannelMode(QProcess::SeparateChannels);
        p.start(QStringLiteral(TROVE_EXE_PATH), {QStringLiteral("-TLViewer"), file});
        return p.waitForStarted(30000);
    };

    QProcess viewer;
    ASSERT_TRUE(start(viewer, text));
    ASSERT_TRUE(testsupport::WaitFor([&] { return QFile::exists(Report); }, 120000)) << "the text was never painted";
    const QByteArray textMaps = mapsOf(viewer);
    EXPECT_TRUE(textMaps.contains("libQt6Widgets"));
    EXPECT_FALSE(textMaps.contains("libQt6WebEngineCore"));
    EXPECT_FALSE(textMaps.contains("libtrovelander-web"));
    viewer.kill();
    viewer.waitForFinished(30000);

    QProcess web;
    ASSERT_TRUE(start(web, page));
    EXPECT_TRUE(testsupport::WaitFor([&] { return mapsOf(web).contains("libQt6WebEngineCore"); }, 120000))
        << "the page never brought the web engine in";
    EXPECT_TRUE(mapsOf(web).contains("libtrovelander-web"));
    web.kill();
    web.waitForFinished(30000);
    // Loading it late is on purpose: no warning about it reaches the user.
    EXPECT_FALSE(web.readAllStandardError().contains("initialized from a plugin"));
}

TEST(ViewerExecutable, TheViewerExecutableRefusesEveryOtherRole)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    testsupport::TScopedXdgHome home(root.path());
    TScopedEnv qpa("QT_QPA_PLATFORM", QByteArray("offscreen"));
    const QString viewer =
        QFileInfo(QStringLiteral(TROVE_EXE_PATH)).absolutePath() + QStringLiteral("/trovelander-viewer");
    for (const QStringList &args : {QStringList{}, QStringList{QStringLiteral("-TLDiff")}, QStringList{root.path()}}) {
        const testsupport::TRunResult r = testsupport::Run(viewer, args, 120000);
        EXPECT_NE(r.ExitCode, 0) << args.join(u' ').toStdString();
        EXPECT_TRUE(r.StdErr.contains("-TLViewer")) << r.StdErr.constData();
    }
}

} // namespace

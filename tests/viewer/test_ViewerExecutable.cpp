// The viewer's own executable as the user reaches it: "trovelander -TLViewer
// <file>" hands the start on to it (the same process id, so whoever started
// the viewer still owns it), and it shows the file. Each start gets its own
// home, settings, temporary and runtime folders.
#include <gtest/gtest.h>

#include "../support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

using testsupport::TScopedEnv;

TEST(ViewerExecutable, TheProgramHandsAViewerStartOnAndItShowsTheFile)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    testsupport::TScopedXdgHome home(root.path());
    const QString run = root.filePath(QStringLiteral("run"));
    const QString tmp = root.filePath(QStringLiteral("tmp"));
    QDir().mkpath(run);
    QDir().mkpath(tmp);
    ::chmod(QFile::encodeName(run).constData(), 0700);
    TScopedEnv runtime("XDG_RUNTIME_DIR", QFile::encodeName(run));
    TScopedEnv tmpDir("TMPDIR", QFile::encodeName(tmp));
    TScopedEnv qpa("QT_QPA_PLATFORM", QByteArray("offscreen"));
    const QString file = root.filePath(QStringLiteral("notes.txt"));
    ASSERT_TRUE(testsupport::WriteFile(file, "a line of text\nand another\n"));
    const QString report = root.filePath(QStringLiteral("first-paint"));
    TScopedEnv reportTo("TROVE_FIRST_PAINT_REPORT", QFile::encodeName(report));
    TScopedEnv quit("TROVE_FIRST_PAINT_QUIT", "1");

    // Either switch, in any case, reaches the viewer.
    for (const char *viewerSwitch : {"-TLViewer", "-tlviewer"}) {
        SCOPED_TRACE(viewerSwitch);
        QFile::remove(report);
        const testsupport::TRunResult r =
            testsupport::Run(QStringLiteral(TROVE_EXE_PATH), {QString::fromLatin1(viewerSwitch), file}, 120000);
        EXPECT_EQ(r.ExitCode, 0) << r.StdErr.constData();
        const QByteArray line = testsupport::ReadFile(report);
        EXPECT_TRUE(line.startsWith("first_paint_ns=")) << r.StdErr.constData();
        EXPECT_TRUE(line.contains(" left_rows=1 ")) << line.constData();
    }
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

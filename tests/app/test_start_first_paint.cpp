// What the start does for its first picture: the report of the first painted
// frame that start-up measurements ask for, the program reporting it and
// ending, and the icon theme and MIME database loaded on a worker.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "test_program_home.h"

#include "app/TLFirstPaintReport.h"
#include "app/TLProgramServices.h"
#include "foundation/uUiThreadPost.h"
#include "imaging/TLIconTheme.h"
#include "platform/shellns/TLIconRegistry.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <QWidget>
#include <QWindow>

#include <unistd.h>

namespace {

TEST(FirstPaintRequest, ParsesTheEnvironmentValues)
{
    const struct
    {
        const char *Report;
        const char *Quit;
        int Fd;
        const char *Path;
        bool Quits;
    } cases[] = {
        {"", "1", -1, "", false},    // unset: nothing wanted, whatever the other says
        {"3", "", 3, "", false},     // a descriptor number
        {" 7 \n", "1", 7, "", true}, // blanks around the values
        {"/tmp/r.txt", "0", -1, "/tmp/r.txt", false},
        {"report.txt", "yes", -1, "report.txt", false}, // only "1" asks to quit
        {"99999999999", "1", -1, "", false},            // no descriptor can have that number
    };
    for (const auto &c : cases) {
        const TLFirstPaintRequest r = TLParseFirstPaintRequest(c.Report, c.Quit);
        EXPECT_EQ(r.Fd, c.Fd) << c.Report;
        EXPECT_EQ(r.Path, QString::fromLatin1(c.Path)) << c.Report;
        EXPECT_EQ(r.Quit, c.Quits) << c.Report;
        EXPECT_EQ(r.Wanted(), c.Fd >= 0 || *c.Path) << c.Report;
    }
}

TEST(FirstPaintWatcher, ReportsOnceWhenEverySideHasPaintedRows)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString path = tmp.path() + QStringLiteral("/report");
    QWidget window;
    window.resize(200, 100);
    auto *left = new QWidget(&window);
    auto *right = new QWidget(&window);
    left->setGeometry(0, 0, 100, 100);
    right->setGeometry(100, 0, 100, 100);
    int32_t leftRows = 5;
    int32_t rightRows = 0;
    TLFirstPaintRequest request;
    request.Path = path;
    auto *watcher = new TTLFirstPaintWatcher(
        request, {{{left}, [&] { return leftRows; }}, {{right}, [&] { return rightRows; }}}, &window);
    const int64_t before = TLMonotonicNs();
    window.show();
    ASSERT_TRUE(testsupport::WaitFor([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }));
    left->repaint();
    right->repaint();
    QCoreApplication::processEvents();
    EXPECT_FALSE(QFile::exists(path)) << "the right side has painted no row yet";

    rightRows = 7;
    right->repaint();
    ASSERT_TRUE(testsupport::WaitFor([&] { return watcher->Reported(); }));
    const QByteArray line = testsupport::ReadFile(path);
    ASSERT_TRUE(line.endsWith('\n'));
    const QList<QByteArray> fields = line.trimmed().split(' ');
    ASSERT_EQ(fields.size(), 5) << line.constData();
    ASSERT_TRUE(fields[0].startsWith("first_paint_ns="));
    const int64_t at = fields[0].mid(15).toLongLong();
    EXPECT_GE(at, before);
    EXPECT_LE(at, TLMonotonicNs());
    EXPECT_EQ(fields[1], "left_rows=5");
    EXPECT_EQ(fields[2], "right_rows=7");
    EXPECT_EQ(fields[3], "shown_ns=0") << "nobody said when the window was shown";
    ASSERT_TRUE(fields[4].startsWith("rss_kb=")) << line.constData();
    EXPECT_GT(fields[4].mid(7).toLongLong(), 0) << "the resident memory at that moment";

    // One report only: later pictures write nothing.
    ASSERT_TRUE(QFile::remove(path));
    left->repaint();
    right->repaint();
    QCoreApplication::processEvents();
    EXPECT_FALSE(QFile::exists(path));
}

TEST(FirstPaintWatcher, WritesToADescriptorItIsGiven)
{
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    TLFirstPaintRequest request;
    request.Fd = fds[1];
    EXPECT_TRUE(TLWriteFirstPaintLine(request, "first_paint_ns=1 left_rows=1 right_rows=1\n"));
    ::close(fds[1]);
    char buf[128] = {};
    const ssize_t n = ::read(fds[0], buf, sizeof buf - 1);
    ::close(fds[0]);
    EXPECT_EQ(QByteArray(buf, n > 0 ? int(n) : 0), "first_paint_ns=1 left_rows=1 right_rows=1\n");

    request.Fd = -1;
    request.Path = QStringLiteral("/nonexistent-folder/report");
    EXPECT_FALSE(TLWriteFirstPaintLine(request, "x\n"));
}

// The real program, asked to report its first frame and end.
TEST(FirstPaintReport, TheProgramReportsBothPanesRowsAndEnds)
{
    const QString program = QStringLiteral(TROVE_BINARY_DIR "/src/trovelander");
    if (!QFile::exists(program))
        GTEST_SKIP() << "the program is not built";
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString root = tmp.path();
    TProgramHome home(root);
    const QString left = root + QStringLiteral("/left");
    const QString right = root + QStringLiteral("/right");
    for (const QString &dir : {left, right})
        ASSERT_TRUE(MadeFolderOfFiles(dir, 3));
    const QString report = root + QStringLiteral("/first-paint");
    TFirstPaintAsked asked(report);

    const int64_t before = TLMonotonicNs();
    const testsupport::TRunResult r =
        testsupport::Run(program, {QStringLiteral("-TLLeft"), left, QStringLiteral("-TLRight"), right}, 120000);
    EXPECT_EQ(r.ExitCode, 0) << r.StdErr.constData();
    const QByteArray line = testsupport::ReadFile(report);
    ASSERT_FALSE(line.isEmpty()) << r.StdErr.constData();
    EXPECT_GT(line.mid(15).split(' ').value(0).toLongLong(), before);
    // Three files and ".." on each side.
    EXPECT_TRUE(line.contains(" left_rows=4 ")) << line.constData();
    EXPECT_TRUE(line.contains(" right_rows=4 ")) << line.constData();
    const qint64 shown = line.mid(line.indexOf("shown_ns=") + 9).split(' ').value(0).trimmed().toLongLong();
    EXPECT_GT(shown, before);
    EXPECT_LE(shown, line.mid(15).split(' ').value(0).toLongLong());
    // The resident memory at that moment, in KiB: more than the 1 MiB no Qt
    // program stays under, less than the 16 GiB none of ours comes near.
    const qint64 rss = line.mid(line.indexOf(" rss_kb=") + 8).trimmed().toLongLong();
    EXPECT_GT(rss, 1024) << line.constData();
    EXPECT_LT(rss, 16ll * 1024 * 1024) << line.constData();
}

// Folders as a desktop launcher or a shell hands them over: a path relative
// to the folder the start is made in, and a "file:" URL.
TEST(FirstPaintReport, FoldersGivenRelativeOrAsFileUrlsOpenInThePanes)
{
    const QString program = QStringLiteral(TROVE_BINARY_DIR "/src/trovelander");
    if (!QFile::exists(program))
        GTEST_SKIP() << "the program is not built";
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString root = tmp.path();
    TProgramHome home(root);
    const QString start = root + QStringLiteral("/start");
    const QString left = start + QStringLiteral("/three files");
    const QString right = root + QStringLiteral("/five files");
    ASSERT_TRUE(MadeFolderOfFiles(left, 3));
    ASSERT_TRUE(MadeFolderOfFiles(right, 5));
    const QString report = root + QStringLiteral("/first-paint");
    TFirstPaintAsked asked(report);

    const QString url = QStringLiteral("file://") + QString::fromLatin1(QUrl::toPercentEncoding(right, "/"));
    const testsupport::TRunResult r = testsupport::Run(
        QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("cd \"$0\" && exec \"$@\""), start, program,
                                    QStringLiteral("-TLLeft"), QStringLiteral("three files"), QStringLiteral("-TLRight"), url},
        120000);
    EXPECT_EQ(r.ExitCode, 0) << r.StdErr.constData();
    const QByteArray line = testsupport::ReadFile(report);
    // The files and ".." on each side.
    EXPECT_TRUE(line.contains(" left_rows=4 ")) << line.constData();
    EXPECT_TRUE(line.contains(" right_rows=6 ")) << line.constData();
}

TEST(StartPreloads, TheIconThemeLoadsOnceOnAWorkerAndDrawsTheSame)
{
    ResetIconThemeForTests();
    const QImage fresh = RenderIconIndex(siFolderClosed, 32);
    ResetIconThemeForTests();
    const int loads = IconThemeChainLoadsForTests();
    StartMainWindowPreloads();
    // Drawn while the worker may still be loading: it waits for it.
    const QImage drawn = RenderIconIndex(siFolderClosed, 32);
    ASSERT_TRUE(WaitForDetachedWorkers(60000));
    EXPECT_EQ(IconThemeChainLoadsForTests(), loads + 1);
    EXPECT_EQ(drawn, fresh);
}

} // namespace

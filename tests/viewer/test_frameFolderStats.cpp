// The folder-statistics frame on real folders, driven through its controls.
#include "viewer/frameFolderStats.h"

#include "folderstats/uFolderStats.h"
#include "foundation/libFileFolderFcts.h"
#include "platform/lang/TLLanguage.h"
#include "ui/TLLanguageController.h"
#include "ui/TLSkins.h"

#include "TestSupport.h"
#include "ViewerFrameFixture.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChartView>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QHorizontalBarSeries>
#include <QLabel>
#include <QMessageBox>
#include <QPieSeries>
#include <QPieSlice>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

using testsupport::WaitFor;

namespace {

// Builds folders with known sizes and ages, scans them with TframeFolderStats and compares labels,
// charts, log and page with figures worked out by hand. Most tests go through RunScan, which sets
// the folder, presses Inspect and waits until Scanning() turns false; others call Scan directly or
// stop a run halfway. Page 0 of TCMain is the scan page and page 1 the results, so the page index
// tells whether a run delivered any. The unreadable folder is scanned in a child process, and the
// viewer test drives the same frame inside the real viewer.
void MakeFile(const QString &path, int size, double ageDays)
{
    // The ASSERT macros return from this helper only. The calling test goes on after a failure
    // here, though it is still marked as failed.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    ASSERT_TRUE(testsupport::WriteFile(path, QByteArray(size, 'x')));
    // The times are set after writing, since writing would make the file new again. ageDays may be
    // a fraction: 0.1 is 8640 seconds, or 2.4 hours.
    const time_t t = time(nullptr) - time_t(ageDays * 86400);
    struct timespec times[2] = {{t, 0}, {t, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

// Records a failure when the child is missing but still returns the null pointer, as ASSERT cannot
// be used in a function that returns a value. Callers that go on to use the pointer have to check
// it.
template <class T> T *Child(QWidget &frame, const char *name)
{
    T *w = frame.findChild<T *>(QLatin1String(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

QString Text(QWidget &frame, const char *name)
{
    QLabel *l = Child<QLabel>(frame, name);
    return l ? l->text() : QString();
}

// Answers every plain message box with OK and keeps its text.
class TMessageCloser
{
public:
    TMessageCloser()
    {
        // A modal message box runs its own event loop inside the call that opened it, and the
        // timer keeps firing there. The closer therefore has to exist before that call, or the
        // test would wait in the box forever.
        FTimer.setInterval(5);
        QObject::connect(&FTimer, &QTimer::timeout, [this] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                // The text is kept before the click, because the click closes the box.
                Texts << box->text();
                box->button(QMessageBox::Ok)->click();
            }
        });
        FTimer.start();
    }
    QStringList Texts;

private:
    // Declared after Texts and so destroyed before it, which ends the timer's connection while the
    // list it fills still exists.
    QTimer FTimer;
};

// Returns false when Inspect is missing or disabled, or when the run has not ended within 30
// seconds. A true result only says that the run is over, so the tests look at the page and the
// labels for the outcome.
bool RunScan(TframeFolderStats &frame, const QString &folder)
{
    frame.SetFolderToScan(folder);
    QPushButton *inspect = frame.findChild<QPushButton *>(QStringLiteral("btnScanFolder"));
    if (!inspect || !inspect->isEnabled())
        return false;
    inspect->click();
    return WaitFor([&] { return !frame.Scanning(); }, 30000);
}

} // namespace

TEST(FolderStatsFrame, ShowsTheFiguresAndChartsOfARealFolder)
{
    QTemporaryDir tmp;
    const QString r = tmp.path() + QStringLiteral("/Holiday");
    // The sizes add up to 22465 bytes in 8 files. The two folders are sub and emptydir, as the
    // root itself is not counted, and both lie at depth 1.
    MakeFile(r + QStringLiteral("/a.png"), 2000, 400);
    MakeFile(r + QStringLiteral("/b.png"), 100, 400);
    MakeFile(r + QStringLiteral("/c.txt"), 0, 400);
    MakeFile(r + QStringLiteral("/d"), 50, 400);
    MakeFile(r + QStringLiteral("/.hidden.txt"), 10, 400);
    MakeFile(r + QStringLiteral("/sub/e.mp3"), 20000, 400);
    MakeFile(r + QStringLiteral("/sub/f.jpg"), 5, 2); // the one file of the last week
    MakeFile(r + QStringLiteral("/sub/g.zip"), 300, 400);
    ASSERT_TRUE(QDir().mkpath(r + QStringLiteral("/emptydir")));

    TframeFolderStats frame;
    frame.resize(900, 700);
    // The frame has to be shown for the last check: isVisible() is false for every child of a
    // window that is not shown, so a Cancel button left on the page would go unnoticed.
    frame.show();
    ASSERT_TRUE(RunScan(frame, r));
    EXPECT_EQ(Child<QStackedWidget>(frame, "TCMain")->currentIndex(), 1);

    EXPECT_EQ(Text(frame, "lblRootName"), QStringLiteral("Holiday"));
    EXPECT_EQ(Text(frame, "lblRootPath"), r);
    EXPECT_EQ(Text(frame, "lblRootSummaryFilesVal"), QStringLiteral("8"));
    EXPECT_EQ(Text(frame, "lblRootSummaryFoldersVal"), QStringLiteral("2"));
    EXPECT_EQ(Text(frame, "lblRootSummaryDepthMaxVal"), QStringLiteral("1"));
    EXPECT_EQ(Text(frame, "lblRootSummaryTotSizeVal"), GetFormattedSize(22465, sfDynamic));
    EXPECT_FALSE(Text(frame, "lblRootSummaryMostRecentDate").isEmpty());

    // Halves go to the even neighbour: 1 of 8 is 12 %, 7 of 8 is 88 %.
    EXPECT_EQ(Text(frame, "lblActivityModified7dVal"), QStringLiteral("1 (12%)"));
    EXPECT_EQ(Text(frame, "lblActivityNotModified1yVal"), QStringLiteral("7 (88%)"));
    EXPECT_EQ(Text(frame, "lblActivityLevel"), QStringLiteral("Cold"));
    EXPECT_EQ(Text(frame, "lblRootActivityTag"), QStringLiteral("(Little recent activity)"));
    EXPECT_EQ(Text(frame, "lblActivityLevelPct"), QStringLiteral("3%"));
    EXPECT_EQ(frame.ActivityColor(), QColor(0x6B, 0x72, 0x80));
    // The level label must be painted in the same colour that ActivityColor() reports.
    EXPECT_EQ(Child<QLabel>(frame, "lblActivityLevel")->palette().color(QPalette::WindowText),
              QColor(0x6B, 0x72, 0x80));

    auto *pie = Child<QChartView>(frame, "ChartFileTypes");
    ASSERT_NE(pie, nullptr);
    // value(0) gives a null pointer for an empty list, so a chart without a series ends at the
    // assertion below instead of crashing.
    auto *types = qobject_cast<QPieSeries *>(pie->chart()->series().value(0));
    ASSERT_NE(types, nullptr);
    QStringList slices;
    for (QPieSlice *s : types->slices())
        slices << s->label();
    // Three of the eight files are images: 37.5 % goes to 38. The single files have 12.5 % each
    // and go to 12, so the labels add up to 99 and not to 100. The order of the slices is part of
    // the check. The file "d" has no extension and falls under Others, while ".hidden.txt" counts
    // as a document.
    EXPECT_EQ(slices, (QStringList{QStringLiteral("Images (38%)"), QStringLiteral("Documents (25%)"),
                                   QStringLiteral("Audio (12%)"), QStringLiteral("Compr. Arch. (12%)"),
                                   QStringLiteral("Others (12%)")}));

    auto *bars = Child<QChartView>(frame, "ChartFileSizes");
    ASSERT_NE(bars, nullptr);
    auto *sizes = qobject_cast<QHorizontalBarSeries *>(bars->chart()->series().value(0));
    ASSERT_NE(sizes, nullptr);
    auto *axis = qobject_cast<QBarCategoryAxis *>(bars->chart()->axes(Qt::Vertical).value(0));
    ASSERT_NE(axis, nullptr);
    // Only size ranges that hold files get a category. The empty c.txt has a range of its own,
    // e.mp3 with 20000 bytes is alone in the last one, and the other six share the middle.
    EXPECT_EQ(axis->categories(), (QStringList{QStringLiteral("0B (1)"), QStringLiteral("1B\u219210KB (6)"),
                                               QStringLiteral("10KB\u2192100KB (1)")}));
    ASSERT_EQ(sizes->count(), 1);
    QList<qreal> values;
    for (int i = 0; i < sizes->barSets()[0]->count(); ++i)
        values << sizes->barSets()[0]->at(i);
    // The bars carry the rounded percentages, not the file counts: 1, 6 and 1 of 8 become 12, 75
    // and 12.
    EXPECT_EQ(values, (QList<qreal>{12, 75, 12}));

    EXPECT_EQ(Text(frame, "lblNotableItemsLargestFile"),
              QStringLiteral("Largest file\r\ne.mp3\r\n") + GetFormattedSize(20000, sfDynamic));
    EXPECT_EQ(Text(frame, "lblNotableItemsZeroByte"), QStringLiteral("0-byte files\r\n1"));
    EXPECT_EQ(Text(frame, "lblNotableItemsNoExt"), QStringLiteral("Without extension\r\n1"));
    EXPECT_EQ(Text(frame, "lblNotableItemsEmptyFolders"), QStringLiteral("Empty folders\r\n1"));
    EXPECT_EQ(Text(frame, "lblAttrHiddenVal"), QStringLiteral("1"));
    EXPECT_EQ(Text(frame, "lblAttrReparseVal"), QStringLiteral("0"));

    // The last progress report stays on the (now hidden) progress label.
    EXPECT_EQ(Text(frame, "lblProgress"), QStringLiteral("Scanning folders... 10 items (2 folders, 8 files [%1])")
                                              .arg(GetFormattedSize(22465, sfDynamic)));
    EXPECT_TRUE(Child<QPushButton>(frame, "btnScanFolder")->isEnabled());
    EXPECT_FALSE(Child<QPushButton>(frame, "btnCancel")->isVisible());
}

// Two nested folders and no file. Both dates must become a dash instead of some zero date, the
// percentages have to cope with a total of 0, and neither chart gets an entry.
TEST(FolderStatsFrame, AFolderWithoutFilesShowsNoDate)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(QDir().mkpath(tmp.path() + QStringLiteral("/only/folders")));
    TframeFolderStats frame;
    ASSERT_TRUE(RunScan(frame, tmp.path()));
    EXPECT_EQ(Text(frame, "lblRootSummaryMostRecentDate"), QStringLiteral("\u2014"));
    EXPECT_EQ(Text(frame, "lblActivityLastVal"), QStringLiteral("\u2014"));
    EXPECT_EQ(Text(frame, "lblRootSummaryTotSizeVal"), QStringLiteral("0 B"));
    EXPECT_EQ(Text(frame, "lblActivityLevel"), QStringLiteral("Cold"));
    EXPECT_EQ(Text(frame, "lblActivityLevelPct"), QStringLiteral("0%"));
    EXPECT_EQ(Text(frame, "lblActivityModified7dVal"), QStringLiteral("0 (0%)"));
    EXPECT_EQ(frame.TypeSeries->count(), 0);
    EXPECT_EQ(frame.SizeSeries->count(), 0);
}

TEST(FolderStatsFrame, SettingAFolderFollowsThePageRules)
{
    QTemporaryDir tmp;
    const QString r = tmp.path() + QStringLiteral("/Case");
    MakeFile(r + QStringLiteral("/f.txt"), 1, 1);
    TframeFolderStats frame;
    ASSERT_TRUE(RunScan(frame, r));
    auto *pages = Child<QStackedWidget>(frame, "TCMain");
    ASSERT_EQ(pages->currentIndex(), 1);
    frame.SetFolderToScan(r); // the same folder keeps the results
    EXPECT_EQ(pages->currentIndex(), 1);
    // This folder was never made, yet the results page has to go: it belongs to the folder scanned
    // before, and paths are compared with their letter case.
    frame.SetFolderToScan(tmp.path() + QStringLiteral("/case")); // another letter case is another folder
    EXPECT_EQ(pages->currentIndex(), 0);

    // Inspect says whether the button is offered, LabelEmpty whether the folder label stays blank.
    // The name starting with "::" gets no button either, but unlike the missing folder it has a
    // label text.
    struct
    {
        QString Folder;
        bool Inspect;
        bool LabelEmpty;
    } cases[] = {
        {r, true, false},
        {tmp.path() + QStringLiteral("/missing"), false, true},
        {QStringLiteral("::{20D04FE0-3AEA-1069-A2D8-08002B30309D}"), false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Folder.toStdString());
        frame.SetFolderToScan(c.Folder);
        EXPECT_EQ(frame.FolderToScan(), c.Folder);
        // The frame is never shown in this test, so isVisibleTo asks whether the button would
        // appear if the frame did.
        EXPECT_EQ(frame.btnScanFolder->isVisibleTo(&frame), c.Inspect);
        EXPECT_EQ(frame.btnScanFolder->isEnabled(), c.Inspect);
        EXPECT_EQ(frame.lblFolderToScan->text().isEmpty(), c.LabelEmpty);
        EXPECT_FALSE(frame.Scanning()); // setting a folder never scans
    }
    // The label still belongs to the last case of the loop. It must show some other text than the
    // raw "::" name.
    EXPECT_NE(frame.lblFolderToScan->text(), QStringLiteral("::{20D04FE0-3AEA-1069-A2D8-08002B30309D}"));
}

TEST(FolderStatsFrame, PlainMessagesRefuseScansThatCannotRun)
{
    QTemporaryDir tmp;
    // The folders give the first run something to do. Scan is then called twice in a row with no
    // wait between, so the second call meets a frame that is still scanning.
    for (int i = 0; i < 30; ++i)
        MakeFile(tmp.path() + QStringLiteral("/d%1/f").arg(i), 1, 1);
    TframeFolderStats frame;
    TMessageCloser closer;
    frame.Scan(tmp.path() + QStringLiteral("/missing"));
    EXPECT_FALSE(frame.Scanning());
    frame.Scan(tmp.path());
    frame.Scan(tmp.path()); // the first run has not reported its end yet
    ASSERT_TRUE(WaitFor([&] { return !frame.Scanning(); }, 30000));
    // A folder that went away before Inspect was pressed.
    const QString gone = tmp.path() + QStringLiteral("/d0");
    // The folder is set while it exists, which enables Inspect, and is removed only afterwards.
    // The press therefore has to check the folder again, and it answers with another message than
    // a direct Scan of a missing folder.
    frame.SetFolderToScan(gone);
    ASSERT_TRUE(QDir(gone).removeRecursively());
    frame.btnScanFolder->click();
    EXPECT_FALSE(frame.Scanning());
    // The list is compared as a whole, so each refusal must bring exactly one box, in this order,
    // and the run that was accepted must bring none.
    EXPECT_EQ(closer.Texts, (QStringList{QStringLiteral("Invalid folder"), QStringLiteral("Scan already running"),
                                         QStringLiteral("There is no valid folder to scan!")}));
}

TEST(FolderStatsFrame, CancelAndANewFolderStopTheRunWithoutResults)
{
    QTemporaryDir tmp;
    for (int i = 0; i < 200; ++i)
        MakeFile(tmp.path() + QStringLiteral("/d%1/e/f").arg(i), 1, 1);
    TframeFolderStats frame;
    frame.SetDisplayVerboseLog(true);
    frame.SetFolderToScan(tmp.path());
    frame.btnScanFolder->click();
    // No events are handled between the press and this check. Scanning() has to be true as soon as
    // the press returns, without waiting for a first report.
    ASSERT_TRUE(frame.Scanning());
    EXPECT_TRUE(frame.btnCancel->isVisibleTo(&frame));
    EXPECT_FALSE(frame.btnScanFolder->isEnabled());
    frame.btnCancel->click();
    // Cancel only asks the run to stop. The frame counts as scanning until the end has been
    // reported, so the page and the log can be checked only after this wait.
    ASSERT_TRUE(WaitFor([&] { return !frame.Scanning(); }, 30000));
    EXPECT_EQ(frame.TCMain->currentIndex(), 0);
    EXPECT_TRUE(frame.MemoLog->toPlainText().contains(QStringLiteral("--- SCAN CANCELLED ---")));
    EXPECT_TRUE(frame.MemoLog->toPlainText().startsWith(QStringLiteral("--- SCAN START ---\nPath: ") + tmp.path()));

    // Setting any folder cancels a run, even the folder being scanned.
    frame.btnScanFolder->click();
    ASSERT_TRUE(frame.Scanning());
    // When no run is active, setting the same folder again keeps the page as it is. During a run
    // it has to cancel, and the scan page stays in front.
    frame.SetFolderToScan(tmp.path());
    ASSERT_TRUE(WaitFor([&] { return !frame.Scanning(); }, 30000));
    EXPECT_EQ(frame.TCMain->currentIndex(), 0);
    EXPECT_FALSE(frame.btnCancel->isVisibleTo(&frame));
}

TEST(FolderStatsFrame, DestroyedWhileScanningLeavesNothingBehind)
{
    QTemporaryDir tmp;
    for (int i = 0; i < 300; ++i)
        MakeFile(tmp.path() + QStringLiteral("/d%1/f").arg(i), 1, 1);
    // Made with new so that the frame can be deleted at a chosen moment, in the middle of its run.
    auto *frame = new TframeFolderStats();
    frame->SetFolderToScan(tmp.path());
    frame->btnScanFolder->click();
    ASSERT_TRUE(frame->Scanning());
    QPointer<QWidget> guard(frame);
    delete frame;
    EXPECT_TRUE(guard.isNull());
    // Whatever the worker queued for the frame is dropped, never delivered.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

namespace {

// The frame in a process of nobody's (when the tests run as root), on a root
// it cannot list: prints what its scan page and log show afterwards.
int UnreadableRootScenario()
{
    // Root may read a folder whatever its mode, so the error would never appear. The groups and
    // the group id are given up before the user id, because without root's rights the process
    // could no longer change them. All this comes before the frame is made, so its scan runs with
    // the reduced rights.
    if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
        return 3;
    TframeFolderStats frame;
    frame.SetDisplayVerboseLog(true);
    // Scan is called directly, so the run does not depend on whether the scan page would offer
    // Inspect for such a folder.
    frame.Scan(QString::fromLocal8Bit(qgetenv("TROVE_STATS_ROOT")));
    if (!WaitFor([&] { return !frame.Scanning(); }, 30000))
        return 4;
    // The log's line breaks become "|", which keeps it on one output line. The parent can then
    // look for "|ERROR: ..." and knows that the error starts a line of its own.
    std::printf("page %d\nprogress %s\nvisible %d\nlog %s\n", frame.TCMain->currentIndex(),
                frame.lblProgress->text().toUtf8().constData(), int(frame.lblProgress->isVisibleTo(&frame)),
                frame.MemoLog->toPlainText().replace(u'\n', u'|').toUtf8().constData());
    return 0;
}
// The name has to match the value the parent test puts into TROVE_TEST_CHILD, as that is how the
// child run finds this scenario.
TROVE_CHILD_SCENARIO("folderstats-unreadable-root", UnreadableRootScenario);

} // namespace

TEST(FolderStatsFrame, AScanErrorShowsInTheProgressLabelAndTheLog)
{
    // A QTemporaryDir is open to its owner alone. It gets mode 0755 next, so that a child running
    // as another user can pass through it and fails at the locked folder, not above it.
    QTemporaryDir tmp;
    ::chmod(QFile::encodeName(tmp.path()).constData(), 0755);
    const QString locked = tmp.path() + QStringLiteral("/locked");
    MakeFile(locked + QStringLiteral("/f"), 1, 1);
    ASSERT_EQ(::chmod(QFile::encodeName(locked).constData(), 0), 0);
    testsupport::TScopedEnv child("TROVE_TEST_CHILD", "folderstats-unreadable-root");
    testsupport::TScopedEnv root("TROVE_STATS_ROOT", QFile::encodeName(locked));
    // The test program starts itself again, with the two variables above telling the child which
    // scenario to run and on which folder.
    const testsupport::TRunResult run = testsupport::Run(QCoreApplication::applicationFilePath(), {});
    ::chmod(QFile::encodeName(locked).constData(), 0755);
    // The mode was put back before this assertion, which can leave the test early. A folder still
    // locked would keep the temporary directory from being removed. Exit code 3 means that the
    // rights could not be dropped, 4 that the scan did not end in time.
    ASSERT_EQ(run.ExitCode, 0) << run.StdErr.constData();
    const QString out = QString::fromUtf8(run.StdOut);
    EXPECT_TRUE(out.contains(QStringLiteral("page 0\n")));
    EXPECT_TRUE(out.contains(QStringLiteral("progress ERROR: Cannot read the folder ") + locked)) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("visible 1\n")));
    EXPECT_TRUE(out.contains(QStringLiteral("|ERROR: Cannot read the folder ") + locked)) << out.toStdString();
}

TEST(FolderStatsFrame, TextScaleSizesFontsFromTheLevelLabel)
{
    TframeFolderStats frame;
    QFont base = frame.lblRootActivity->font();
    // The size is fixed at 9 points so that the expected numbers do not depend on the desktop
    // font. Going from 100 to 200 makes it 9 * 200 / 100 = 18, and the other fonts follow from
    // that label: the name is 2 points larger (20), the tagline 2 smaller (16).
    base.setPointSize(9);
    frame.lblRootActivity->setFont(base);
    const int barWidth = frame.pnlActivityLevelProgress->width();
    frame.ApplyTextScale(100, 200);
    EXPECT_EQ(frame.lblRootActivity->font().pointSize(), 18);
    EXPECT_EQ(frame.lblRootName->font().pointSize(), 20);
    EXPECT_EQ(frame.lblActivityTagline->font().pointSize(), 16);
    EXPECT_EQ(frame.lblAttrTitle->font().pointSize(), 18);
    EXPECT_EQ(frame.pnlActivityLevelProgress->width(), barWidth * 2);
    frame.ApplyTextScale(150, 150); // nothing changes
    EXPECT_EQ(frame.lblRootActivity->font().pointSize(), 18);
}

TEST(FolderStatsFrame, SkinRefreshBlendsTheSeparators)
{
    TframeFolderStats frame;
    frame.RefreshStatsSkin();
    const QList<QFrame *> lines = frame.findChildren<QFrame *>(QStringLiteral("shpSeparator"));
    ASSERT_FALSE(lines.isEmpty());
    // The last argument is the share of the second colour, so the separators are 30 % Mid and 70 %
    // Window. The expected colour is taken from the frame's own palette and holds under any theme.
    const QColor expected =
        BlendColors(frame.palette().color(QPalette::Mid), frame.palette().color(QPalette::Window), 0.7);
    for (QFrame *l : lines)
        EXPECT_EQ(l->palette().color(QPalette::Window), expected);
    EXPECT_EQ(frame.ChartFileTypes->chart()->backgroundBrush().color(),
              ThemeColorToQColor(GetThemeColor(ccNormalBackground)));
}

// Exact halves go to the even neighbour: 1 of 200 is 0.5 and gives 0, 3 of 200 is 1.5 and gives 2.
// A total of 0 gives 0 instead of a division by zero. The blend from black to white follows the
// same rule, with 255 * 0.7 = 178.5 giving 178.
TEST(FolderStatsFrame, PercentagesAndBlendsRoundHalvesToEven)
{
    const struct
    {
        double Value, Total;
        int Expected;
    } cases[] = {{1, 8, 12}, {7, 8, 88}, {3, 8, 38}, {1, 200, 0}, {3, 200, 2}, {5, 0, 0}, {8, 8, 100}};
    for (const auto &c : cases)
        EXPECT_EQ(StatsPercentage(c.Value, c.Total), c.Expected) << c.Value << "/" << c.Total;
    EXPECT_EQ(BlendColors(QColor(0, 0, 0), QColor(255, 255, 255), 0.7), QColor(178, 178, 178));
    EXPECT_EQ(BlendColors(QColor(10, 20, 30), QColor(10, 20, 30), 0.7), QColor(10, 20, 30));
    EXPECT_EQ(BlendColors(QColor(1, 0, 0), QColor(0, 0, 0), 0.5), QColor(0, 0, 0)); // 0.5 goes to 0
}

TEST(FolderStatsFrame, ALanguageChangeRebuildsTheShownResults)
{
    QTemporaryDir tmp;
    // The scanned tree lies beside the language file, not above it, so German.lng does not enter
    // the figures.
    ASSERT_TRUE(QDir().mkpath(tmp.path() + QStringLiteral("/tree/empty")));
    ASSERT_TRUE(testsupport::WriteFile(tmp.path() + QStringLiteral("/German.lng"),
                                       "[Language]\nLanguageID=1031\nLanguageName=Deutsch\n[Texts]\n"
                                       "TLStatsLevelCold=Kalt\nTLStatsTaglineCold=Wenig los\n"
                                       "TLStatsEmptyFolders=Leere Ordner: %s\n"));
    TframeFolderStats frame;
    ASSERT_TRUE(RunScan(frame, tmp.path() + QStringLiteral("/tree")));
    ASSERT_EQ(Text(frame, "lblNotableItemsEmptyFolders"), QStringLiteral("Empty folders\r\n1"));
    // No second scan follows. The frame must build its texts again from the results it still
    // holds, and has done so by the time SetLanguage returns. The %s in the German text takes the
    // count of 1.
    ASSERT_TRUE(TTLLanguageManager::Instance().SetLanguage(1031, tmp.path()));
    EXPECT_EQ(Text(frame, "lblActivityLevel"), QStringLiteral("Kalt"));
    EXPECT_EQ(Text(frame, "lblRootActivityTag"), QStringLiteral("(Wenig los)"));
    EXPECT_EQ(Text(frame, "lblNotableItemsEmptyFolders"), QStringLiteral("Leere Ordner: 1"));
    TLResetToEnglish();
    // The language belongs to the whole process, so it has to go back to English or the tests that
    // run later would read German labels. The check after it shows that the way back rebuilds the
    // results too.
    TTLLanguageManager::Instance().SetLanguage(TLEnglishLanguageID, tmp.path());
    EXPECT_EQ(Text(frame, "lblActivityLevel"), QStringLiteral("Cold"));
}

namespace {
// Adds nothing to the fixture. It only gives the viewer test a suite name of its own.
class FolderStatsInViewer : public ViewerFrameFixture
{
};
} // namespace

// The user's road: the viewer opens a folder, Inspect, the statistics page.
TEST_F(FolderStatsInViewer, TheViewerShowsAFoldersStatisticsAfterInspect)
{
    Make(QStringLiteral("one.txt"), "12345");
    Make(QStringLiteral("two.png"), "123");
    Frame->show();
    ASSERT_TRUE(Frame->Open(Dir.path()));
    TframeFolderStats *stats = Frame->findChild<TframeFolderStats *>(QStringLiteral("frameFolderStats1"));
    ASSERT_NE(stats, nullptr);
    ASSERT_TRUE(stats->isVisible());
    QPushButton *inspect = stats->findChild<QPushButton *>(QStringLiteral("btnScanFolder"));
    ASSERT_TRUE(inspect && inspect->isVisible());
    inspect->click();
    ASSERT_TRUE(WaitFor([&] { return !stats->Scanning(); }, 30000));
    EXPECT_EQ(stats->TCMain->currentIndex(), 1);
    EXPECT_TRUE(stats->ChartFileTypes->isVisible());
    // The expected count is read from the folder itself, hidden files included, so it does not
    // rely on the two files above being the only ones. It looks at the top level only and would no
    // longer match if a subfolder held files.
    EXPECT_EQ(Text(*stats, "lblRootSummaryFilesVal").toInt(),
              QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden).size());
    // The viewer's text scale reaches the frame.
    const int before = stats->lblRootActivity->font().pointSize();
    Frame->ApplyTextScale(100, 200);
    // The frame's font must grow by the same ratio as the viewer's, starting from whatever size it
    // had before.
    EXPECT_EQ(stats->lblRootActivity->font().pointSize(), MulDiv(before, 200, 100));
}

TEST(FolderStatsFrame, TheVerboseLogListsTheFiguresOfTheRun)
{
    QTemporaryDir tmp;
    MakeFile(tmp.path() + QStringLiteral("/a.txt"), 100, 400);
    // An age of 0.1 days puts this file alone in the "< 24h" line, and its 20000 bytes make it the
    // largest file. Together with the 100 bytes of a.txt the total is 20,100.
    MakeFile(tmp.path() + QStringLiteral("/sub/b.png"), 20000, 0.1);
    TframeFolderStats frame;
    frame.SetDisplayVerboseLog(true);
    ASSERT_TRUE(RunScan(frame, tmp.path()));
    const QStringList lines = frame.MemoLog->toPlainText().split(u'\n');
    const QStringList head{QStringLiteral("--- SCAN START ---"),
                           QStringLiteral("Path: ") + tmp.path(),
                           QString(),
                           QStringLiteral("--- SCAN DONE ---"),
                           QString(),
                           QStringLiteral("=== OVERVIEW ==="),
                           QStringLiteral("Files: 2"),
                           QStringLiteral("Folders: 1"),
                           QStringLiteral("Reparse Pts: 0 Folders, 0 Files"),
                           QStringLiteral("Total size: 20,100"),
                           QStringLiteral("Max depth: 1")};
    // The first lines must match exactly, blank ones included. The later sections are only
    // searched for single lines, so their order is left open.
    EXPECT_EQ(lines.mid(0, head.size()), head);
    EXPECT_TRUE(lines.contains(QStringLiteral("Images: 1 files (20,000 bytes)")));
    EXPECT_TRUE(lines.contains(QStringLiteral("< 24h: 1")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Largest file: ") + tmp.path() + QStringLiteral("/sub/b.png")));
    // Unlike the chart, the log also lists size ranges without files. Its percentages keep one
    // decimal: a.txt is 1 of 2 files, 50.0%.
    EXPECT_TRUE(lines.contains(QStringLiteral("0 B : 0 files (0.0%)")));
    EXPECT_TRUE(lines.contains(QStringLiteral("1 B \u2192 10 KB : 1 files (50.0%)")));
    EXPECT_TRUE(lines.contains(QStringLiteral("=== SIZE DISTRIBUTION ===")));

    frame.SetDisplayVerboseLog(false); // a hidden log takes no lines
    ASSERT_TRUE(RunScan(frame, tmp.path()));
    // An empty log proves two things: the second run wrote nothing, and the lines of the first run
    // are gone as well.
    EXPECT_TRUE(frame.MemoLog->toPlainText().isEmpty());
}

// The text compare frame, offscreen on real files: loading, comparing, the
// row mapping, navigation, copying changes, options, reloading and drops.
#include "FrameDiffTxtFixture.h"

#include "compare/HashUnit.h"
#include "compare/text/TLDiffMarkup.h"
#include "platform/lang/TLLanguage.h"

#include <QApplication>
#include <QDropEvent>
#include <QFileSystemWatcher>
#include <QFontInfo>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QSet>
#include <QSignalSpy>
#include <QSplitter>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

using txtfixture::Lines;
using txtfixture::TTxtFrameTest;
using txtfixture::WriteAll;

namespace {

const QString NoDiff = QStringLiteral("There is no difference between the two files");

} // namespace

TEST_F(TTxtFrameTest, LoadShowsLinesThenCompareAlignsRowsWithRecords)
{
    Load(Lines({"a", "b", "c"}), Lines({"a", "x", "c", "d"}));
    // Before a comparison: one row per line, five more numbers.
    EXPECT_EQ(RowTexts("VT1"), QStringList({"a", "b", "c"}));
    EXPECT_EQ(Rows("VT1Index"), 8);
    EXPECT_EQ(Rows("VT2"), 4);
    EXPECT_EQ(Rows("VT2Index"), 9);
    EXPECT_EQ(Label("stb1lbEOL"), "EOL Type: Unix (0A / LF)");
    EXPECT_EQ(Label("stb1lblCP"), "Codepage Type: ANSI");
    EXPECT_EQ(Label("stb2lblCP"), "Codepage Type : ANSI");
    EXPECT_EQ(frame->findChild<QLineEdit *>("edPathA")->text(), Path("A.txt"));

    frame->DoCompare();
    EXPECT_TRUE(Messages().isEmpty()) << Messages().join('|').toStdString();
    // a = a, b ~ x, c = c, + d.
    EXPECT_EQ(RowTexts("VT1"), QStringList({"a", "b", "c", ""}));
    EXPECT_EQ(RowTexts("VT2"), QStringList({"a", "x", "c", "d"}));
    EXPECT_EQ(RowTexts("VT1Index"), QStringList({"1", "2", "3", "", "", "", "", "", ""}));
    EXPECT_EQ(RowTexts("VT2Index").mid(0, 4), QStringList({"1", "2", "3", "4"}));
    EXPECT_EQ(Rows("VT2Index"), 9);
    EXPECT_EQ(Label("stbLblMod"), " Modified: 1");
    EXPECT_EQ(Label("stbLblAdd"), " Right only: 1");
    EXPECT_EQ(Label("stbLblDel"), " Left only: 0");
    // The first change is focused on both sides.
    EXPECT_EQ(FocusedRow("VT2"), 1);
    EXPECT_EQ(FocusedRow("VT1"), 1);
}

TEST_F(TTxtFrameTest, CharacterSetsLineEndsAndLongLines)
{
    const QString longLine(5000, QLatin1Char('q'));
    struct Case
    {
        QByteArray bytes;
        QStringList lines;
        const char *eol;
        const char *cp;
        bool endsWithNewline;
    } cases[] = {
        {"a\r\nb\r\n", {"a", "b"}, "EOL Type: Windows (0D0A / CRLF)", "Codepage Type: ANSI", true},
        {"a\rb", {"a", "b"}, "EOL Type: Macintosh (0D / CR)", "Codepage Type: ANSI", false},
        {"a\r\nb\nc", {"a", "b", "c"}, "EOL Type: MIXED", "Codepage Type: ANSI", false},
        {"single", {"single"}, "EOL Type: Unknown", "Codepage Type: ANSI", false},
        {"", {}, "EOL Type: Unknown", "Codepage Type: ANSI", true},
        // Valid UTF-8 without a mark reads as UTF-8; other bytes as windows-1252.
        {"caf\xC3\xA9\n", {QString::fromUtf8("caf\xC3\xA9")}, "EOL Type: Unix (0A / LF)", "Codepage Type: ANSI", true},
        {"caf\xE9 \x80\n",
         {QString::fromUtf8("caf\xC3\xA9 \xE2\x82\xAC")},
         "EOL Type: Unix (0A / LF)",
         "Codepage Type: ANSI",
         true},
        {"\xEF\xBB\xBFx\n", {"x"}, "EOL Type: Unix (0A / LF)", "Codepage Type: UTF8", true},
        {QByteArray("\xFF\xFEx\0\n\0", 6), {"x"}, "EOL Type: Unix (0A / LF)", "Codepage Type: Unicode (LE)", true},
        {QByteArray("\xFE\xFF\0x\0\n", 6), {"x"}, "EOL Type: Unix (0A / LF)", "Codepage Type: Unicode (BE)", true},
        {longLine.toLatin1() + "\nz\n", {longLine, "z"}, "EOL Type: Unix (0A / LF)", "Codepage Type: ANSI", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bytes.left(20).toHex().toStdString());
        WriteAll(Path("A.txt"), c.bytes);
        frame->Clear(true, true);
        frame->OpenFile1(Path("A.txt"));
        EXPECT_EQ(frame->Source1(), c.lines);
        EXPECT_EQ(RowTexts("VT1"), c.lines);
        EXPECT_EQ(Label("stb1lbEOL"), c.eol);
        EXPECT_EQ(Label("stb1lblCP"), c.cp);
    }
}

TEST_F(TTxtFrameTest, MessagesForMissingAndSameSides)
{
    // Nothing loaded: both names are empty, so they are "the same".
    frame->DoCompare();
    ASSERT_EQ(Messages().size(), 1);
    EXPECT_EQ(Messages().last(), "The two paths are identical");
    EXPECT_EQ(dlg.Calls().last().Type, MB_OK | MB_ICONWARNING);

    // One side only: no comparison, no message; n rows and n + 5 numbers.
    WriteAll(Path("A.txt"), Lines({"1", "2", "3"}));
    frame->OpenFile1(Path("A.txt"));
    frame->DoCompare();
    EXPECT_EQ(Messages().size(), 1);
    EXPECT_EQ(Rows("VT1"), 3);
    EXPECT_EQ(RowTexts("VT1Index"), QStringList({"1", "2", "3", "", "", "", "", ""}));
    EXPECT_FALSE(frame->Compared());
    // No report without a comparison.
    QString error;
    EXPECT_FALSE(frame->SaveDiffReport(Path("report"), &error));
    EXPECT_EQ(error, "Compare the two files before saving a report");
    EXPECT_FALSE(QFile::exists(Path("report")));

    // The same file on both sides.
    frame->OpenFile2(Path("A.txt"));
    frame->DoCompare();
    EXPECT_EQ(Messages().last(), "The two paths are identical");
    EXPECT_FALSE(frame->Compared());

    // A missing file changes nothing and says nothing.
    frame->OpenFile2(Path("missing.txt"));
    EXPECT_EQ(frame->File2(), Path("A.txt"));
    EXPECT_EQ(Messages().size(), 2);

    // Identical contents: the information box.
    WriteAll(Path("B.txt"), Lines({"1", "2", "3"}));
    frame->OpenFile2(Path("B.txt"));
    frame->DoCompare();
    EXPECT_EQ(Messages().last(), NoDiff);
    EXPECT_EQ(dlg.Calls().last().Type, MB_OK | MB_ICONINFORMATION);

    // An empty file is still a file: all of the other side differs.
    WriteAll(Path("B.txt"), QByteArray());
    frame->OpenFile2(Path("B.txt"));
    frame->DoCompare();
    EXPECT_EQ(Label("stbLblDel"), " Left only: 3");
}

TEST_F(TTxtFrameTest, NavigationVisitsBlocksOfChanges)
{
    // Rows 2-3 and 6 are modified; the rest is equal.
    LoadAndCompare({"1", "2", "X", "Y", "5", "6", "Z", "8"}, {"1", "2", "x", "y", "5", "6", "z", "8"});
    ASSERT_EQ(Rows("VT2"), 8);
    enum Op
    {
        First,
        Last,
        Next,
        Prev
    };
    struct Case
    {
        int from;
        Op op;
        int expected;
    } cases[] = {
        {0, First, 2}, {0, Last, 6}, {0, Next, 2}, {2, Next, 6},
        {3, Next, 6},  {4, Next, 6}, {6, Next, 6},               // after the last block: a beep, the focus stays
        {7, Prev, 6},  {6, Prev, 3}, {5, Prev, 3}, {2, Prev, 2}, // before the first block: a beep
    };
    QListView *vt2 = View("VT2");
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "from " << c.from << " op " << c.op);
        vt2->setCurrentIndex(vt2->model()->index(c.from, 0));
        ASSERT_EQ(FocusedRow("VT1"), c.from); // the other side follows
        switch (c.op) {
        case First:
            frame->FocusFirstDiff();
            break;
        case Last:
            frame->FocusLastDiff();
            break;
        case Next:
            frame->FocusNextDiff();
            break;
        case Prev:
            frame->FocusPrevDiff();
            break;
        }
        EXPECT_EQ(FocusedRow("VT2"), c.expected);
        EXPECT_EQ(FocusedRow("VT1"), c.expected);
        EXPECT_TRUE(View("VT1")->selectionModel()->isRowSelected(c.expected, QModelIndex()));
    }
}

// Stepping through the changes scrolls up and down only: the text stays
// where the user scrolled it sideways (at the left margin here).
TEST_F(TTxtFrameTest, NavigationNeverScrollsSideways)
{
    QStringList a, b;
    for (int i = 0; i < 200; ++i) {
        const QString line = QStringLiteral("line %1: ").arg(i) + QString(60, QLatin1Char('x'));
        a << line;
        b << (i % 40 == 20 ? line + QStringLiteral(" changed") : line);
    }
    frame->resize(500, 300);
    frame->show();
    LoadAndCompare(a, b);
    QApplication::processEvents();
    QListView *vt1 = View("VT1"), *vt2 = View("VT2");
    ASSERT_GT(vt2->horizontalScrollBar()->maximum(), 0); // the lines are wider than the lists
    for (int step = 0; step < 4; ++step) {
        SCOPED_TRACE(step);
        frame->FocusNextDiff();
        QApplication::processEvents();
        EXPECT_EQ(vt2->horizontalScrollBar()->value(), 0);
        EXPECT_EQ(vt1->horizontalScrollBar()->value(), 0);
    }
}

// The sideways arrow keys scroll the text of both lists (the rows have no
// columns to move between); the focused row stays; the rows are as wide as
// the longest line, so its end can be scrolled into sight.
TEST_F(TTxtFrameTest, SidewaysKeysScrollTheTextOfBothLists)
{
    const QString longLine = QStringLiteral("long ") + QString(300, QLatin1Char('y'));
    frame->resize(500, 300);
    LoadAndCompare({"a", longLine, "c"}, {"a", longLine + "!", "c"});
    QListView *vt1 = View("VT1"), *vt2 = View("VT2");
    QTRY_VERIFY_WITH_TIMEOUT(vt1->horizontalScrollBar()->maximum() > 0, 5000);
    const QFontMetrics fm(vt1->font());
    EXPECT_GE(vt1->visualRect(vt1->model()->index(0, 0)).width(), fm.horizontalAdvance(longLine));
    vt1->setFocus();
    const int row = vt1->currentIndex().row();
    QTest::keyClick(vt1, Qt::Key_Right);
    QTest::keyClick(vt1, Qt::Key_Right);
    const int scrolled = vt1->horizontalScrollBar()->value();
    EXPECT_GT(scrolled, 0);
    EXPECT_EQ(vt2->horizontalScrollBar()->value(), scrolled);
    EXPECT_EQ(vt1->currentIndex().row(), row);
    QTest::keyClick(vt1, Qt::Key_Left);
    EXPECT_LT(vt1->horizontalScrollBar()->value(), scrolled);
    EXPECT_EQ(vt1->currentIndex().row(), row);
}

TEST_F(TTxtFrameTest, CopyingChangesMakesTheSidesEqual)
{
    struct Case
    {
        QStringList a, b;
        bool ltr;
        QList<int> selected;  // empty: every change
        QStringList expected; // the changed side afterwards
    } cases[] = {
        {{"a", "b", "c", "d"}, {"a", "x", "c", "e", "f"}, true, {}, {"a", "b", "c", "d"}},
        // Lines after the last common one go to the end in their order.
        {{"a", "d", "e"}, {"a"}, true, {}, {"a", "d", "e"}},
        {{"a", "b", "c"}, {"x", "a", "c", "d"}, false, {}, {"x", "a", "c", "d"}},
        {{"p", "q"}, {"r"}, false, {}, {"r"}},
        // One selected addition goes in before the next common line.
        {{"a", "c"}, {"a", "b", "c"}, false, {1}, {"a", "b", "c"}},
        // Only the selected modification is copied.
        {{"a", "B1", "c", "D1"}, {"a", "b", "c", "d"}, true, {1}, {"a", "B1", "c", "d"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.a.join(',').toStdString() + " / " + c.b.join(',').toStdString());
        dlg.ClearCalls();
        LoadAndCompare(c.a, c.b);
        QListView *v = View(c.ltr ? "VT1" : "VT2");
        if (!c.selected.isEmpty()) {
            v->selectionModel()->clearSelection();
            for (int row : c.selected)
                v->selectionModel()->select(v->model()->index(row, 0), QItemSelectionModel::Select);
        }
        dlg.ClearCalls();
        if (c.ltr)
            frame->CopyDiffLTR(!c.selected.isEmpty());
        else
            frame->CopyDiffRTL(!c.selected.isEmpty());
        EXPECT_EQ(c.ltr ? frame->Source2() : frame->Source1(), c.expected);
        // The files on disk are untouched and still named.
        EXPECT_EQ(frame->File1(), Path("A.txt"));
        EXPECT_EQ(frame->File2(), Path("B.txt"));
        EXPECT_EQ(frame->findChild<QLineEdit *>(c.ltr ? "edPathB" : "edPathA")->text(),
                  Path(c.ltr ? "B.txt" : "A.txt"));
        if (c.selected.isEmpty()) {
            EXPECT_EQ(Messages(), QStringList({NoDiff}));
        }
    }
}

TEST_F(TTxtFrameTest, IgnoreOptionsChangeTheLineKeys)
{
    LoadAndCompare({"Hello World", "same"}, {"hello world", "same"});
    EXPECT_EQ(Label("stbLblMod"), " Modified: 1");
    dlg.ClearCalls();
    frame->SetIgnoreCase(true);
    EXPECT_EQ(Label("stbLblMod"), " Modified: 0");
    EXPECT_EQ(Messages(), QStringList({NoDiff}));
    frame->SetIgnoreCase(false);
    EXPECT_EQ(Label("stbLblMod"), " Modified: 1");

    LoadAndCompare({"a b\tc", "x"}, {"abc  ", "x"});
    EXPECT_EQ(Label("stbLblMod"), " Modified: 1");
    dlg.ClearCalls();
    frame->SetIgnoreWhiteSpace(true);
    EXPECT_EQ(Label("stbLblMod"), " Modified: 0");
    EXPECT_EQ(Messages(), QStringList({NoDiff}));
    // Both together: blanks and case.
    LoadAndCompare({"A b"}, {"ab", "more"});
    EXPECT_EQ(Label("stbLblMod"), " Modified: 1");
    frame->SetIgnoreCase(true);
    EXPECT_EQ(Label("stbLblMod"), " Modified: 0");
    EXPECT_EQ(Label("stbLblAdd"), " Right only: 1");
}

TEST_F(TTxtFrameTest, CollidingKeysAreStillChanges)
{
    // Two different lines with one 32-bit key, found by a birthday search
    // (over random texts: lines that differ in a few bits never collide).
    QHash<quint32, QString> seen;
    QString c1, c2;
    QRandomGenerator rng(3);
    for (int i = 0; c1.isEmpty() && i < 2000000; ++i) {
        const QString s = QString::number(rng.generate64(), 36) + QString::number(rng.generate64(), 36);
        const quint32 key = HashLine(s, false, false);
        if (seen.contains(key)) {
            c1 = seen.value(key);
            c2 = s;
        }
        seen.insert(key, s);
    }
    ASSERT_FALSE(c1.isEmpty());
    LoadAndCompare({"x", c1, "y"}, {"x", c2, "y"});
    EXPECT_EQ(Label("stbLblMod"), " Modified: 1");
    EXPECT_TRUE(Messages().isEmpty());
}

TEST_F(TTxtFrameTest, ReloadAsksOncePerActivationLeftFirst)
{
    LoadAndCompare({"a", "b"}, {"a", "b"});
    ASSERT_EQ(Messages(), QStringList({NoDiff}));
    auto *watchA = frame->findChild<QFileSystemWatcher *>("ATFileNotificationA");
    auto *watchB = frame->findChild<QFileSystemWatcher *>("ATFileNotificationB");
    ASSERT_TRUE(watchA && watchB);
    QSignalSpy spyA(watchA, &QFileSystemWatcher::fileChanged), spyB(watchB, &QFileSystemWatcher::fileChanged);

    WriteAll(Path("A.txt"), Lines({"a", "changed"}));
    WriteAll(Path("B.txt"), Lines({"a", "b", "c"}));
    ASSERT_TRUE(spyA.wait(5000) || spyA.count() > 0);
    if (spyB.count() == 0) {
        ASSERT_TRUE(spyB.wait(5000));
    }

    const QString ask = TLText("TLViewConfirmFileChanged");
    // No: nothing changes, the question comes again next time.
    dlg.ClearCalls();
    dlg.Script(mrNo);
    frame->OnActivateInternal();
    EXPECT_EQ(Messages(), QStringList({ask}));
    EXPECT_EQ(dlg.Calls().first().Type, MB_YESNO | MB_ICONINFORMATION);
    EXPECT_EQ(frame->Source1(), QStringList({"a", "b"}));

    // Yes: A only is reloaded and compared against the B still in memory.
    dlg.ClearCalls();
    dlg.Script(mrYes);
    frame->OnActivateInternal();
    EXPECT_EQ(Messages().value(0), ask);
    EXPECT_EQ(frame->Source1(), QStringList({"a", "changed"}));
    EXPECT_EQ(frame->Source2(), QStringList({"a", "b"}));
    EXPECT_EQ(Label("stbLblMod"), " Modified: 1");

    // The next activation asks about B.
    dlg.ClearCalls();
    dlg.Script(mrYes);
    frame->OnActivateInternal();
    EXPECT_EQ(Messages().value(0), ask);
    EXPECT_EQ(frame->Source2(), QStringList({"a", "b", "c"}));
    EXPECT_EQ(Label("stbLblAdd"), " Right only: 1");

    // Nothing changed since: no question.
    dlg.ClearCalls();
    frame->OnActivateInternal();
    EXPECT_TRUE(Messages().isEmpty());
}

TEST_F(TTxtFrameTest, ReloadOfADeletedFileEmptiesTheSide)
{
    LoadAndCompare({"a"}, {"b"});
    auto *watchA = frame->findChild<QFileSystemWatcher *>("ATFileNotificationA");
    QSignalSpy spyA(watchA, &QFileSystemWatcher::fileChanged);
    ASSERT_TRUE(QFile::remove(Path("A.txt")));
    ASSERT_TRUE(spyA.wait(5000) || spyA.count() > 0);
    dlg.ClearCalls();
    dlg.Script(mrYes);
    frame->OnActivateInternal();
    EXPECT_EQ(Messages(), QStringList({TLText("TLViewConfirmFileChanged")}));
    EXPECT_TRUE(frame->Source1().isEmpty());
    EXPECT_EQ(frame->findChild<QLineEdit *>("edPathA")->text(), "No file loaded");
    EXPECT_FALSE(frame->Compared());
}

TEST_F(TTxtFrameTest, DropOfTwoFilesLoadsTheFirstOnTheSideDroppedOn)
{
    WriteAll(Path("one.txt"), Lines({"1"}));
    WriteAll(Path("two.txt"), Lines({"2"}));
    const auto drop = [&](QWidget *target, const QStringList &names) {
        QMimeData mime;
        QList<QUrl> urls;
        for (const QString &n : names)
            urls.append(QUrl::fromLocalFile(n));
        mime.setUrls(urls);
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        const bool accepted = enter.isAccepted();
        QDropEvent ev(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &ev);
        return accepted;
    };
    EXPECT_TRUE(drop(View("VT2")->viewport(), {Path("one.txt"), Path("two.txt")}));
    EXPECT_EQ(frame->File2(), Path("one.txt"));
    EXPECT_TRUE(frame->File1().isEmpty());
    // The placeholder over an empty side takes drops for its side.
    EXPECT_TRUE(drop(frame->findChild<QLabel *>("lblNoFileA"), {Path("one.txt")}));
    EXPECT_EQ(frame->File1(), Path("one.txt"));
    EXPECT_TRUE(drop(View("VT1Index")->viewport(), {Path("two.txt")}));
    EXPECT_EQ(frame->File1(), Path("two.txt"));
    // A first name that is no file is refused.
    EXPECT_FALSE(drop(frame->findChild<QLineEdit *>("edPathA"), {dir.path(), Path("one.txt")}));
    EXPECT_EQ(frame->File1(), Path("two.txt"));
    EXPECT_TRUE(Messages().isEmpty());
}

TEST_F(TTxtFrameTest, PathBoxesLoadTypedAndPickedFiles)
{
    WriteAll(Path("A.txt"), Lines({"1"}));
    WriteAll(Path("a.TXT"), Lines({"other"}));
    auto *ed = frame->findChild<QLineEdit *>("edPathA");
    ed->setText(QStringLiteral("  ") + Path("A.txt") + QStringLiteral(" "));
    EXPECT_EQ(frame->File1(), Path("A.txt"));
    // Names that differ only in case are different files here.
    ed->setText(Path("a.TXT"));
    EXPECT_EQ(frame->File1(), Path("a.TXT"));
    EXPECT_EQ(frame->Source1(), QStringList({"other"}));

    QString askedTitle, askedDir;
    TFrameDiffTxt::SetOpenDialogHookForTests([&](const QString &title, const QString &start, QString &chosen) {
        askedTitle = title;
        askedDir = start;
        chosen = Path("A.txt");
        return true;
    });
    frame->findChild<QToolButton *>("btnPathB")->click();
    TFrameDiffTxt::SetOpenDialogHookForTests({});
    EXPECT_EQ(askedTitle, "Select file B (right)");
    EXPECT_EQ(frame->File2(), Path("A.txt"));
}

TEST_F(TTxtFrameTest, FileOverTheElementLimitIsReportedAsTooLarge)
{
    frame->DiffForTests().SetElementLimit(10);
    QStringList many;
    for (int i = 0; i < 20; ++i)
        many.append(QString::number(i));
    LoadAndCompare(many, {"x"});
    ASSERT_EQ(Messages().size(), 1);
    EXPECT_TRUE(Messages().first().startsWith("The files are too large to compare"))
        << Messages().first().toStdString();
    EXPECT_EQ(dlg.Calls().first().Type, MB_OK | MB_ICONERROR);
    EXPECT_FALSE(frame->Compared());
    EXPECT_EQ(Rows("VT1"), 20);
}

TEST_F(TTxtFrameTest, CancelDuringTheRunLeavesTheFilesShown)
{
    // Unrelated random lines make the search long enough to yield.
    QRandomGenerator rng(7);
    QStringList a, b;
    for (int i = 0; i < 6000; ++i) {
        a.append(QString::number(rng.bounded(50)));
        b.append(QString::number(rng.bounded(50)));
    }
    Load(Lines(a), Lines(b));
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        // The frame refuses to be cleared or re-run while comparing.
        frame->Clear(true, true);
        frame->DoCompare();
        if (++ticks == 1)
            frame->Cancel();
    });
    timer.start(0);
    frame->DoCompare();
    timer.stop();
    ASSERT_GE(ticks, 1) << "the comparison never yielded";
    EXPECT_FALSE(frame->Compared());
    EXPECT_EQ(frame->Source1().size(), 6000);
    EXPECT_EQ(Rows("VT1"), 6000);
    EXPECT_EQ(Rows("VT2"), 6000);
    EXPECT_TRUE(Messages().isEmpty());
    // A new run afterwards completes.
    frame->DoCompare();
    EXPECT_TRUE(frame->Compared());
}

TEST_F(TTxtFrameTest, ScrollingOneListScrollsTheOthers)
{
    QStringList a, b;
    for (int i = 0; i < 400; ++i) {
        a.append(QStringLiteral("line %1").arg(i));
        b.append(i % 50 == 0 ? QStringLiteral("changed %1").arg(i) : a.last());
    }
    LoadAndCompare(a, b);
    QApplication::processEvents();
    int calls = 0;
    frame->OnScrolledView = [&](QObject *, int, int) { ++calls; };
    View("VT1")->verticalScrollBar()->setValue(120);
    EXPECT_EQ(View("VT2")->verticalScrollBar()->value(), 120);
    EXPECT_EQ(View("VT1Index")->verticalScrollBar()->value(), 120);
    EXPECT_EQ(View("VT2Index")->verticalScrollBar()->value(), 120);
    View("VT2")->verticalScrollBar()->setValue(33);
    EXPECT_EQ(View("VT1")->verticalScrollBar()->value(), 33);
    EXPECT_EQ(View("VT1Index")->verticalScrollBar()->value(), 33);
    EXPECT_EQ(View("VT2Index")->verticalScrollBar()->value(), 33);
    EXPECT_GE(calls, 2);
    // The viewport indicator is shown over the bar.
    QWidget *shape = frame->findChild<QWidget *>("Shape1");
    ASSERT_NE(shape, nullptr);
    EXPECT_TRUE(shape->isVisible());
    // Modified rows have their changed characters marked on both sides.
    EXPECT_FALSE(frame->MarkUp(0, true).empty());
    EXPECT_FALSE(frame->MarkUp(0, false).empty());
    EXPECT_TRUE(frame->MarkUp(1, true).empty());
}

TEST_F(TTxtFrameTest, SplitterRatioIsKeptOnResize)
{
    auto *split = frame->findChild<QSplitter *>("SpTBXSplitter1");
    ASSERT_NE(split, nullptr);
    frame->resize(900, 500);
    QApplication::processEvents();
    const int total = split->width();
    split->setSizes({total / 3, total - total / 3});
    // What a drag of the handle reports.
    QMetaObject::invokeMethod(split, "splitterMoved", Q_ARG(int, total / 3), Q_ARG(int, 1));
    frame->resize(1200, 500);
    QApplication::processEvents();
    const int left = frame->findChild<QWidget *>("pnlVT1")->width();
    EXPECT_NEAR(double(left) / split->width(), 1.0 / 3.0, 0.02);
}

TEST_F(TTxtFrameTest, RowsArePaintedByTheirChange)
{
    LoadAndCompare({"same", "abc"}, {"same", "abd", "new"});
    QListView *vt1 = View("VT1"), *vt2 = View("VT2");
    // Only the unchanged first row selected (the selection follows on VT1).
    vt2->setCurrentIndex(vt2->model()->index(0, 0));
    ASSERT_FALSE(vt1->selectionModel()->isRowSelected(1, QModelIndex()));
    QApplication::processEvents();
    const QImage img1 = vt1->viewport()->grab().toImage();
    const QImage img2 = vt2->viewport()->grab().toImage();
    const auto rowY = [](QListView *v, int row) { return v->visualRect(v->model()->index(row, 0)).center().y(); };
    const QColor missing(0xFF, 0xBB, 0xBB), modified(0xFF, 0xDD, 0xDD);
    const int dpr = int(img1.devicePixelRatio());
    const int right1 = img1.width() - 3 * dpr, right2 = img2.width() - 3 * dpr;
    // The added line: solid on the right, hatched where it is missing.
    EXPECT_EQ(img2.pixelColor(right2, rowY(vt2, 2) * dpr), missing);
    QSet<QRgb> hatch;
    for (int x = 0; x < 40; ++x)
        hatch.insert(img1.pixel(img1.width() - 50 + x, rowY(vt1, 2) * dpr));
    EXPECT_GE(hatch.size(), 2) << "no hatching on the missing side";
    // The modified line: its colour, and the changed character over it.
    EXPECT_EQ(img1.pixelColor(right1, rowY(vt1, 1) * dpr), modified);
    const TLeftRightRecArray &marks = frame->MarkUp(1, true);
    ASSERT_EQ(marks.size(), 1u);
    // (the row's top line: clear of the glyphs)
    const int top1 = vt1->visualRect(vt1->model()->index(1, 0)).top() + 1;
    EXPECT_EQ(img1.pixelColor(((marks[0].Left + marks[0].Right) / 2) * dpr, top1 * dpr), missing);
    EXPECT_EQ(img1.pixelColor((marks[0].Left - 3) * dpr, top1 * dpr), modified);
    // The unchanged line keeps the list's background (under the selection).
    EXPECT_NE(img1.pixelColor(right1, rowY(vt1, 0) * dpr), modified);
}

// The line numbers are coloured on changed rows only; the others keep the
// gutter's own face, whatever the skin's focus colour is.
TEST_F(TTxtFrameTest, GutterIsColouredOnChangedRowsOnly)
{
    const TColor pink = 0x00ADAED6; // the default focus colour of the panes
    frame->FClrThemeFocusedBackGround = pink;
    LoadAndCompare({"same", "abc", "tail"}, {"same", "abd", "tail"});
    QApplication::processEvents();
    for (const char *name : {"VT1Index", "VT2Index"}) {
        SCOPED_TRACE(name);
        QListView *v = View(name);
        const QImage img = v->viewport()->grab().toImage();
        const int dpr = int(img.devicePixelRatio());
        const auto at = [&](int row) {
            const QRect r = v->visualRect(v->model()->index(row, 0));
            return img.pixelColor((r.left() + 2) * dpr, (r.top() + 1) * dpr);
        };
        const QColor face = v->palette().color(QPalette::Button);
        EXPECT_EQ(at(0), face);
        EXPECT_EQ(at(2), face);
        EXPECT_NE(at(0), QColor(0xD6, 0xAE, 0xAD));
        EXPECT_EQ(at(1), QColor(0xFF, 0xDD, 0xDD)); // the modified row
    }
}

TEST_F(TTxtFrameTest, BigFilesReadAlikeWhateverTheirSize)
{
    // Big enough to be read in pieces: CRLF lines, a legacy byte at the very
    // end (so the whole file is windows-1252), no final line end.
    QByteArray bytes;
    const int n = 300000;
    for (int i = 0; i < n; ++i)
        bytes += "line " + QByteArray::number(i) + " \xC3\xA9\r\n";
    bytes += "last \xE9";
    WriteAll(Path("A.txt"), bytes);
    frame->OpenFile1(Path("A.txt"));
    ASSERT_EQ(frame->Source1().size(), n + 1);
    EXPECT_EQ(frame->Source1().at(12345), QString::fromUtf8("line 12345 \xC3\x83\xC2\xA9"));
    EXPECT_EQ(frame->Source1().last(), QString::fromUtf8("last \xC3\xA9"));
    EXPECT_EQ(Label("stb1lbEOL"), "EOL Type: Windows (0D0A / CRLF)");

    // The same as UTF-8 with a final line end: every line whole and decoded.
    bytes.chop(6);
    WriteAll(Path("A.txt"), bytes + "last\n");
    frame->OpenFile1(Path("A.txt"));
    ASSERT_EQ(frame->Source1().size(), n + 1);
    EXPECT_EQ(frame->Source1().at(n - 1), QStringLiteral("line %1 ").arg(n - 1) + QChar(0xE9));
    EXPECT_EQ(Label("stb1lbEOL"), "EOL Type: MIXED");
}

TEST_F(TTxtFrameTest, TextScaleAndFonts)
{
    auto *ed = frame->findChild<QLineEdit *>("edPathA");
    auto *btn = frame->findChild<QToolButton *>("btnPathB");
    auto *pnl = frame->findChild<QWidget *>("pnlPath1");
    const int px = ed->font().pixelSize(), bw = btn->width(), ph = pnl->height();
    EXPECT_EQ(px, 12);
    EXPECT_TRUE(ed->font().bold());
    frame->ApplyTextScale(9, 18);
    QApplication::processEvents();
    EXPECT_EQ(frame->findChild<QLineEdit *>("edPathB")->font().pixelSize(), 2 * px);
    EXPECT_EQ(btn->width(), 2 * bw);
    EXPECT_EQ(frame->findChild<QWidget *>("pnlPath2")->height(), 2 * ph);
    EXPECT_EQ(View("VT2Index")->width(), View("VT1Index")->width());
    EXPECT_NEAR(View("VT1Index")->width(), 120, 2);
    frame->ApplyTextScale(18, 18); // nothing to do
    EXPECT_EQ(btn->width(), 2 * bw);
    // All four lists show one fixed-pitch font.
    frame->UpdateVTFont();
    const QFont f = View("VT1")->font();
    EXPECT_TRUE(QFontInfo(f).fixedPitch());
    for (const char *name : {"VT2", "VT1Index", "VT2Index"})
        EXPECT_EQ(View(name)->font(), f) << name;
}

TEST_F(TTxtFrameTest, PlaceholderClickOpensThePicker)
{
    WriteAll(Path("A.txt"), Lines({"1"}));
    QString askedTitle;
    TFrameDiffTxt::SetOpenDialogHookForTests([&](const QString &title, const QString &, QString &chosen) {
        askedTitle = title;
        chosen = Path("A.txt");
        return true;
    });
    auto *lbl = frame->findChild<QLabel *>("lblNoFileA");
    ASSERT_TRUE(lbl->isVisible());
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), lbl->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(lbl, &press);
    TFrameDiffTxt::SetOpenDialogHookForTests({});
    EXPECT_EQ(askedTitle, "Select file A (left)");
    EXPECT_EQ(frame->File1(), Path("A.txt"));
    EXPECT_FALSE(lbl->isVisible());
}

TEST_F(TTxtFrameTest, FirstChangeFarDownIsShownOnBothSides)
{
    QStringList a, b;
    for (int i = 0; i < 3000; ++i) {
        a.append(QStringLiteral("row %1").arg(i));
        b.append(i == 2500 ? QStringLiteral("changed") : a.last());
    }
    LoadAndCompare(a, b);
    QApplication::processEvents();
    const int v2 = View("VT2")->verticalScrollBar()->value();
    EXPECT_GT(v2, 2000);
    EXPECT_EQ(View("VT1")->verticalScrollBar()->value(), v2);
    EXPECT_EQ(View("VT1Index")->verticalScrollBar()->value(), v2);
    EXPECT_EQ(View("VT2Index")->verticalScrollBar()->value(), v2);
}

TEST_F(TTxtFrameTest, UnreadableFileKeepsTheSideAsItWas)
{
    // A regular file whose reading fails, even for root: this process's
    // memory read from address 0.
    const QString unreadable = QStringLiteral("/proc/self/mem");
    {
        QFile probe(unreadable);
        if (!probe.open(QIODevice::ReadOnly) || (probe.readAll(), probe.error() == QFileDevice::NoError))
            GTEST_SKIP() << "no file here fails to read";
    }
    LoadAndCompare({"a"}, {"b"});
    dlg.ClearCalls();
    frame->OpenFile1(unreadable);
    ASSERT_EQ(dlg.Calls().size(), 1);
    EXPECT_EQ(dlg.Calls().first().Type, MB_OK | MB_ICONERROR);
    EXPECT_FALSE(Messages().first().isEmpty());
    // The side keeps its lines and the name they came from, so a report or
    // a reload still names the right file.
    EXPECT_EQ(frame->File1(), Path("A.txt"));
    EXPECT_EQ(frame->Source1(), QStringList({"a"}));
    EXPECT_EQ(frame->findChild<QLineEdit *>("edPathA")->text(), Path("A.txt"));
    EXPECT_TRUE(frame->Compared());
}

// A tab is shown up to the next stop of eight columns; the marks of a
// modified line lie over the characters as they are shown, so a line with
// tabs is marked and drawn exactly like the same line with those blanks.
TEST_F(TTxtFrameTest, MarksOfLinesWithTabsLieOverTheShownCharacters)
{
    struct TCase
    {
        const char *Name;
        QString TabA, TabB;     // lines with tabs
        QString BlankA, BlankB; // the same lines as shown
        bool IgnoreWhiteSpace;
    };
    const QString b16(16, QLatin1Char(' '));
    const TCase cases[] = {
        {"leading tabs", "\t\tx = foo(1);", "\t\tx = bar(1);", b16 + "x = foo(1);", b16 + "x = bar(1);", false},
        {"leading tabs, blanks ignored", "\t\tx = foo(1);", "\t\tx = bar(1);", b16 + "x = foo(1);", b16 + "x = bar(1);",
         true},
        {"tab inside the line", "ab\tfoo\tend", "ab\tbar\tend", "ab      foo     end", "ab      bar     end", false},
    };
    const auto markAndRow = [this](const QString &a, const QString &b, bool ignoreWs) {
        frame->SetIgnoreWhiteSpace(false);
        LoadAndCompare({"same", a}, {"same", b});
        frame->SetIgnoreWhiteSpace(ignoreWs);
        QListView *vt1 = View("VT1");
        vt1->selectionModel()->clearSelection();
        vt1->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
        QApplication::processEvents();
        const QRect row = vt1->visualRect(vt1->model()->index(1, 0));
        return std::make_pair(frame->MarkUp(1, true), vt1->viewport()->grab(row).toImage());
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        const auto [tabMarks, tabRow] = markAndRow(c.TabA, c.TabB, c.IgnoreWhiteSpace);
        const auto [blankMarks, blankRow] = markAndRow(c.BlankA, c.BlankB, c.IgnoreWhiteSpace);
        ASSERT_EQ(blankMarks.size(), 1u);
        ASSERT_EQ(tabMarks.size(), blankMarks.size());
        EXPECT_EQ(tabMarks[0].Left, blankMarks[0].Left);
        EXPECT_EQ(tabMarks[0].Right, blankMarks[0].Right);
        EXPECT_TRUE(tabRow == blankRow) << "the line with tabs is drawn otherwise";
    }
}

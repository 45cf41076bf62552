// The folder compare frame: its two trees over one comparison, the mirroring
// between them, the actions, navigation, commands and the compare, delete
// and synchronise flows (comparison and sync dialog answered by the test).
#include "FrameDiffDirFixture.h"

#include "MessageApiDouble.h"
#include "compare/folder/frmDiffOps.h"
#include "foundation/libFileFolderFcts.h"
#include "platform/lang/TLLanguage.h"
#include "settings/TLSettingsGeneral.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDropEvent>
#include <QFileDialog>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QUrl>

#include "platform/nativefs/TLNativePath.h"
#include "ui/TLPathInput.h"

#include <sys/fsuid.h>
#include <sys/stat.h>

using namespace diffdirtest;

namespace {

// The marking functions may still be placeholders in a partial build.
bool MarkingAvailable()
{
    // The probe is a left-only item, for which copying left to right is an allowed operation. A
    // placeholder that does nothing leaves OperationTodo at its starting value, so reading the
    // mark back tells whether real marking code is linked in.
    TFolderDiffItem probe;
    probe.Existence = esLeft;
    TLFolderDiff::ChangeOperationTodo({&probe}, otCopyLTR);
    return probe.OperationTodo == otCopyLTR;
}

QList<QAction *> FrameActions(TFrameDiffDir &F)
{
    // This list holds all the actions that the availability test switches on and off, Synchronize
    // included. An action missing here would escape those loops without any test failing.
    return {F.actCopyLTR,        F.actCopyRTL,  F.actMoveLTR,   F.actMoveRTL,      F.actClearOps,
            F.actDelLeft,        F.actDelRight, F.actDelBoth,   F.actCompareFiles, F.actQuickViewLeft,
            F.actQuickViewRight, F.actEditLeft, F.actEditRight, F.actSynchronize};
}

} // namespace

// The expected cells are written out as literals, while the mark glyphs are compared with what
// MarkGlyphIndex gives for the same record. Widths and hidden columns are read from the headers of
// the two trees, since both share one model and differ only in what they show of it.
TEST(FrameDiffDir, RowsCellsAndGlyphsOfBothTrees)
{
    TDiffDirFixture fx;
    // Two marks are written straight into the records, so the glyph loop further down meets at
    // least a delete mark and a copy mark and not just unmarked rows.
    fx.Rec.at("old.txt")->OperationTodo = otDelLeft;
    fx.Rec.at("docs/a.txt")->OperationTodo = otCopyLTR;
    TDiffDirModel *m = fx.Model();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(fx.TreeRight()->model(), m); // one model behind both trees

    // Same rows on both sides: five at the top, four in "docs", one in "new".
    EXPECT_EQ(m->rowCount(), 5);
    // Children hang under column 0, as is usual in Qt item models, so the row count is asked for
    // with an index of that column.
    EXPECT_EQ(m->rowCount(fx.Index("docs", 0)), 4);
    EXPECT_EQ(m->rowCount(fx.Index("new", 0)), 1);
    EXPECT_TRUE(fx.TreeLeft()->isExpanded(fx.Index("docs", 0)));
    EXPECT_TRUE(fx.TreeRight()->isExpanded(fx.Index("docs", 0)));

    // A size below zero means the cell must be empty, which keeps it apart from a real size of 0.
    // Folders have -1 on both sides but still show their dates.
    struct TRow
    {
        const char *Rel;
        const char *Name1, *Name2;
        int64_t Size1, Size2; // -1: empty cell
        bool Date1, Date2;
    };
    const TRow rows[] = {
        {"docs", "docs", "docs", -1, -1, true, true},          {"docs/a.txt", "a.txt", "a.txt", 3, 5, true, true},
        {"docs/b.txt", "b.txt", "b.txt", 1, -1, true, false}, // right shows the display name
        {"docs/c.txt", "c.txt", "c.txt", -1, 1, false, true},  {"new", "new", "new", -1, -1, false, true},
        {"old.txt", "old.txt", "old.txt", 3, -1, true, false},
    };
    for (const TRow &r : rows) {
        SCOPED_TRACE(r.Rel);
        // The lookup goes by path and column, so a row is found wherever the sort order puts it.
        auto text = [&](int col) { return fx.Index(r.Rel, col).data().toString(); };
        EXPECT_EQ(text(dcName1), QString::fromUtf8(r.Name1));
        EXPECT_EQ(text(dcName2), QString::fromUtf8(r.Name2));
        EXPECT_EQ(text(dcSize1), r.Size1 < 0 ? QString() : GetFormattedSize(double(r.Size1), sfDynamic));
        EXPECT_EQ(text(dcSize2), r.Size2 < 0 ? QString() : GetFormattedSize(double(r.Size2), sfDynamic));
        EXPECT_EQ(!text(dcDate1).isEmpty(), r.Date1);
        EXPECT_EQ(!text(dcDate2).isEmpty(), r.Date2);
    }
    // Every row's mark glyph is the record's.
    for (TFolderDiffItem *rec : fx.Frame.AllRecords())
        EXPECT_EQ(m->IndexOf(rec, dcMark).data(DiffDirGlyphRole).toInt(), MarkGlyphIndex(*rec))
            << rec->DisplayName.toStdString();

    // Columns: the left tree shows name, size, date; the right one the mark
    // column first, 20 pixels wide, then its name, size and date.
    QHeaderView *hl = fx.TreeLeft()->header(), *hr = fx.TreeRight()->header();
    // The column numbers are split at dcMark: lower ones belong to the left tree, dcMark and
    // higher ones to the right. Each column is therefore visible in exactly one tree. Inserting a
    // column on the wrong side of dcMark would show it in the wrong tree.
    for (int c = 0; c < dcCount; ++c) {
        EXPECT_EQ(hl->isSectionHidden(c), c >= dcMark) << c;
        EXPECT_EQ(hr->isSectionHidden(c), c < dcMark) << c;
    }
    // Position 0 is a pixel position. Hidden sections take no width, so the first section found
    // there is the first visible one.
    EXPECT_EQ(hr->logicalIndexAt(0), int(dcMark));
    EXPECT_EQ(hr->sectionSize(dcMark), 20);
    EXPECT_EQ(hl->sectionSize(dcName1), 300);
    EXPECT_EQ(hl->sectionSize(dcSize1), 100);
    EXPECT_EQ(hr->sectionSize(dcName2), 300);
    EXPECT_EQ(m->headerData(dcName2, Qt::Horizontal).toString(), QStringLiteral("Item Name"));
    // Both date columns show a whole date and time, and their title.
    const QFontMetrics fm(fx.TreeLeft()->font());
    // Each date column is checked in the header of the tree that shows it. The comparison is
    // strictly greater, because text that fills the section exactly would leave no room for the
    // cell's margins.
    for (const auto &[header, column] : {std::pair{hl, int(dcDate1)}, std::pair{hr, int(dcDate2)}}) {
        SCOPED_TRACE(column);
        EXPECT_GT(header->sectionSize(column), fm.horizontalAdvance(m->headerData(column, Qt::Horizontal).toString()));
        // A row without a date on this side gives an empty string of width 0 and passes; the rows
        // that have a date do the real checking.
        for (const TRow &r : rows) {
            const QString date = fx.Index(r.Rel, column).data().toString();
            EXPECT_GT(header->sectionSize(column), fm.horizontalAdvance(date)) << date.toStdString();
        }
    }
}

// The three colour bytes are added up and black is expected only above 384. So 0x808080 gives 3 *
// 128 = 384 and stays white, 0x808081 gives 385 and turns black, and pure 0xFF gives 255 and stays
// white.
TEST(FrameDiffDir, ContrastColourTurnsAtSumOf384)
{
    const struct
    {
        TColor Color;
        bool Black;
    } cases[] = {
        {0x00FFFFFF, true}, {0x00000000, false}, {0x00808080, false}, // 128 * 3 = 384: still white
        {0x00808081, true}, {14540287, true},    {12303359, true},    {0x000000FF, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ContrastColor(c.Color), c.Black ? QColor(Qt::black) : QColor(Qt::white)) << std::hex << c.Color;
}

TEST(FrameDiffDir, SelectionFocusExpansionAndScrollAreMirrored)
{
    TDiffDirFixture fx(30);
    // The frame is kept low so that the rows do not fit and the vertical bars get a range. The
    // later check for a maximum above 5 guards this: with a shorter range setValue(4) could be
    // clamped and the scroll checks would mean nothing.
    fx.Frame.resize(1100, 260);
    fx.Frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&fx.Frame));
    QTreeView *l = fx.TreeLeft(), *r = fx.TreeRight();

    // A row picked on the left is focused and selected on the right.
    fx.Select(l, {"docs/b.txt"});
    EXPECT_EQ(fx.CurrentRight(), fx.Rec.at("docs/b.txt"));
    EXPECT_EQ(fx.Selected(r), std::set<TFolderDiffItem *>{fx.Rec.at("docs/b.txt")});
    // Several rows picked on the right are selected on the left.
    fx.Select(r, {"docs/a.txt", "old.txt"});
    // With several rows picked, the focused one is expected to be the last of the list, on the
    // other tree as well.
    EXPECT_EQ(fx.CurrentLeft(), fx.Rec.at("old.txt"));
    EXPECT_EQ(fx.Selected(l), (std::set<TFolderDiffItem *>{fx.Rec.at("docs/a.txt"), fx.Rec.at("old.txt")}));
    // Unlike the two set comparisons this one compares vectors, so the order of SelectedRecords
    // counts too: docs/a.txt has to come before old.txt.
    EXPECT_EQ(fx.Frame.SelectedRecords(),
              (std::vector<TFolderDiffItem *>{fx.Rec.at("docs/a.txt"), fx.Rec.at("old.txt")}));

    // Collapsing on one side collapses the other and focuses the row.
    r->collapse(fx.Index("docs", 0));
    EXPECT_FALSE(l->isExpanded(fx.Index("docs", 0)));
    EXPECT_EQ(fx.CurrentLeft(), fx.Rec.at("docs"));
    l->expand(fx.Index("docs", 0));
    EXPECT_TRUE(r->isExpanded(fx.Index("docs", 0)));

    // Vertical scrolling follows both ways; horizontal scrolling does not.
    ASSERT_GT(r->verticalScrollBar()->maximum(), 5);
    l->verticalScrollBar()->setValue(4);
    EXPECT_EQ(r->verticalScrollBar()->value(), 4);
    // The value differs from the 4 set before. If the right tree did not drive the left one, the
    // left bar would still stand at 4 and the next check would fail.
    r->verticalScrollBar()->setValue(2);
    EXPECT_EQ(l->verticalScrollBar()->value(), 2);
    const int rightH = r->horizontalScrollBar()->value();
    // Widening the name column to 900 pixels gives the left tree something to scroll sideways. The
    // check for a value above 0 proves that it did move, without which an unmoved right bar would
    // prove nothing.
    l->header()->resizeSection(dcName1, 900);
    l->horizontalScrollBar()->setValue(l->horizontalScrollBar()->maximum());
    EXPECT_GT(l->horizontalScrollBar()->value(), 0);
    EXPECT_EQ(r->horizontalScrollBar()->value(), rightH);
}

TEST(FrameDiffDir, ActionAvailabilityFollowsSelection)
{
    TDiffDirFixture fx;
    TFrameDiffDir &f = fx.Frame;
    const QList<QAction *> acts = FrameActions(f);

    // No focused row: nothing to do.
    fx.TreeRight()->selectionModel()->clear();
    // The update is called directly, so this check does not depend on which signals the cleared
    // selection model sends.
    f.UpdateActions();
    for (QAction *a : acts)
        EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();

    // One row: each action by the capability rule of its tag.
    for (const char *rel : {"docs", "docs/a.txt", "docs/b.txt", "docs/c.txt", "unk", "same2.txt"}) {
        // The rows cover a folder, a file on both sides, files on one side only and further
        // states. The expectation comes from CheckCapabilities itself, so this part tests that
        // tag, record and enabled state are wired together, not whether the rule is right.
        SCOPED_TRACE(rel);
        fx.Select(fx.TreeRight(), {rel});
        const TFolderDiffItem *rec = fx.Rec.at(rel);
        for (QAction *a : acts)
            EXPECT_EQ(a->isEnabled(), CheckCapabilities(TOperationTodo(a->data().toInt()), rec->Existence,
                                                        rec->Modified, rec->IsFolder))
                << a->objectName().toStdString();
        // These two are also required outright, so a changed rule that switched them off for one
        // of these rows would fail here even though the loop above still agreed with it.
        EXPECT_TRUE(f.actSynchronize->isEnabled());
        EXPECT_TRUE(f.actClearOps->isEnabled());
    }

    // Two rows: the one-file commands go off, everything else is on.
    fx.Select(fx.TreeLeft(), {"docs/a.txt", "docs/b.txt"});
    // Five actions work on a single file and must be off; the other nine of the fourteen stay on,
    // whatever the two records would allow one by one.
    for (QAction *a : acts) {
        const bool oneFileOnly = a == f.actCompareFiles || a == f.actQuickViewLeft || a == f.actQuickViewRight ||
                                 a == f.actEditLeft || a == f.actEditRight;
        EXPECT_EQ(a->isEnabled(), !oneFileOnly) << a->objectName().toStdString();
    }
    // The tags are the operation numbers.
    EXPECT_EQ(f.actCopyLTR->data().toInt(), 1);
    EXPECT_EQ(f.actDelBoth->data().toInt(), 7);
    EXPECT_EQ(f.actEditRight->data().toInt(), 12);
}

TEST(FrameDiffDir, NavigationVisitsCollapsedAndHiddenRows)
{
    TDiffDirFixture fx;
    TFrameDiffDir &f = fx.Frame;
    fx.TreeRight()->collapse(fx.Index("docs", 0));
    fx.TreeRight()->collapse(fx.Index("new", 0));
    fx.Rec.at("docs/b.txt")->IsVisible = false;
    // Setting IsVisible only changes the record. This call carries the flags over to the rows of
    // the trees, so it has to follow them.
    f.ApplyItemsVisibility();

    f.FocusFirstDiff();
    EXPECT_EQ(fx.CurrentRight(), fx.Rec.at("docs"));
    // The walk goes through the records in tree order, parents before children, and not through
    // what is on screen: docs is collapsed and docs/b.txt is filtered out, yet both are passed
    // through. The equal files docs/same.txt and same2.txt are skipped.
    const char *expected[] = {"docs/a.txt", "docs/b.txt", "docs/c.txt", "new",
                              "new/n.txt",  "unk",        "old.txt",    "old.txt" /* no further difference: stays */};
    for (const char *rel : expected) {
        f.FocusNextDiff();
        EXPECT_EQ(fx.CurrentRight(), fx.Rec.at(rel)) << rel;
        EXPECT_EQ(fx.CurrentLeft(), fx.Rec.at(rel)) << rel;
    }
    f.FocusPrevDiff();
    EXPECT_EQ(fx.CurrentRight(), fx.Rec.at("unk"));
    f.FocusLastDiff();
    EXPECT_EQ(fx.CurrentRight(), fx.Rec.at("old.txt"));
    f.FocusFirstDiff();
    f.FocusPrevDiff(); // nothing before the first difference
    EXPECT_EQ(fx.CurrentRight(), fx.Rec.at("docs"));
}

TEST(FrameDiffDir, FilterChangeKeepsFocusNearby)
{
    // Each case focuses a row, hides some records and names the row that must then have the focus.
    // In the last one only docs is hidden: the file's own flag still says visible, but it vanishes
    // with its folder, so the focus moves past the whole docs subtree to new.
    const struct
    {
        const char *Focused;
        std::vector<const char *> Hide;
        const char *Expected;
    } cases[] = {
        {"docs/a.txt", {"docs/c.txt"}, "docs/a.txt"}, // still visible
        {"docs/b.txt", {"docs/b.txt"}, "docs"},       // nearest visible ancestor
        {"new/n.txt", {"new", "new/n.txt"}, "unk"},   // no visible ancestor: next visible row
        {"docs/same.txt", {"docs"}, "new"},           // hidden with its folder
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Focused);
        TDiffDirFixture fx;
        fx.Select(fx.TreeLeft(), {c.Focused});
        for (const char *h : c.Hide)
            fx.Rec.at(h)->IsVisible = false;
        fx.Frame.ApplyItemsVisibility();
        EXPECT_EQ(fx.CurrentLeft(), fx.Rec.at(c.Expected));
        EXPECT_EQ(fx.CurrentRight(), fx.Rec.at(c.Expected));
        // Qt keeps hidden rows by row number under a parent, so both are taken from the same
        // index. The focus was set in the left tree, and the hiding is checked in the right one.
        for (const char *h : c.Hide)
            EXPECT_TRUE(fx.TreeRight()->isRowHidden(fx.Index(h, 0).row(), fx.Index(h, 0).parent()));
    }
}

TEST(FrameDiffDir, DoubleClickComparesFilePairsOnly)
{
    const struct
    {
        const char *Rel;
        bool RightTree;
        bool Compares;
    } cases[] = {
        {"docs/a.txt", false, true},  {"docs/same.txt", true, true}, {"docs", false, false},
        {"docs/b.txt", false, false}, {"docs/c.txt", true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Rel);
        TDiffDirFixture fx;
        fx.Frame.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&fx.Frame));
        QStringList got;
        // Both paths go into one list in the order of the arguments. The case clicked in the right
        // tree thereby also shows that the left path comes first whichever tree was clicked.
        fx.Frame.OnFileCompareWanted = [&](const QString &a, const QString &b) { got << a << b; };
        QTreeView *t = c.RightTree ? fx.TreeRight() : fx.TreeLeft();
        const QRect rect = t->visualRect(fx.Index(c.Rel, c.RightTree ? dcName2 : dcName1));
        // A row that is scrolled away or sits in a collapsed folder has an empty rectangle. The
        // clicks would then miss it, and the cases that expect no comparison would pass for the
        // wrong reason.
        ASSERT_TRUE(rect.isValid());
        // Qt's item views accept a double click only on the item that was pressed before, so a
        // plain click on the same spot comes first.
        QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, rect.center());
        QTest::mouseDClick(t->viewport(), Qt::LeftButton, {}, rect.center());
        const TFolderDiffItem *rec = fx.Rec.at(c.Rel);
        if (c.Compares)
            EXPECT_EQ(got, (QStringList{rec->FolderItem1->AbsolutePath, rec->FolderItem2->AbsolutePath}));
        else
            EXPECT_TRUE(got.isEmpty()) << got.join(u',').toStdString();
    }
}

TEST(FrameDiffDir, CompareRefusesEqualOrInvalidFolders)
{
    QTemporaryDir a, b;
    const QString missing = a.path() + QStringLiteral("/gone");
    const struct
    {
        QString Path1, Path2;
        QString Message; // empty: the comparison runs
        const char *Box; // path box whose text is selected
    } cases[] = {
        {a.path(), a.path(), TLText("TLDiffSamePath"), nullptr},
        {missing, b.path(), TLText("TLDiffErrLeftPath") + QStringLiteral("\r\n") + missing, "edPath1"},
        {a.path(), missing, TLText("TLDiffErrRightPath") + QStringLiteral("\r\n") + missing, "edPath2"},
        {a.path(), b.path(), QString(), nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Message.toStdString());
        testsupport::TMessageApiDouble dlg;
        TFrameDiffDir f;
        int runs = 0;
        // The runner stands in for the comparison, counts its calls and checks that both paths
        // arrive unchanged. It hands back the ignore-content value it was given, so the frame's
        // option stays as it was.
        f.ComparisonRunner = [&](TFolderCompare &, const QString &p1, const QString &p2, bool ic) {
            ++runs;
            EXPECT_EQ(p1, c.Path1);
            EXPECT_EQ(p2, c.Path2);
            return TComparisonOutcome{true, ic};
        };
        f.DoCompare(); // neither side opened: nothing at all
        f.OpenFolder1(c.Path1);
        f.DoCompare(); // right side never opened
        // In the second case the left path is already missing at this point, and still no message
        // may appear. Opening a bad folder is silent, and an unopened side ends DoCompare before
        // the paths are judged.
        EXPECT_EQ(dlg.Calls().size(), 0);
        EXPECT_EQ(runs, 0);
        f.OpenFolder2(c.Path2);
        f.DoCompare();
        if (c.Message.isEmpty()) {
            EXPECT_EQ(dlg.Calls().size(), 0);
            EXPECT_EQ(runs, 1);
            continue;
        }
        EXPECT_EQ(runs, 0);
        ASSERT_EQ(dlg.Calls().size(), 1);
        EXPECT_EQ(dlg.Calls()[0].Text, c.Message);
        EXPECT_EQ(dlg.Calls()[0].Type, MB_OK | MB_ICONWARNING);
        if (c.Box) {
            // The faulty path has to be selected in its box, so that the user can type over it at
            // once. The case of two equal paths names no box, as neither side is wrong by itself.
            EXPECT_EQ(f.findChild<QLineEdit *>(QString::fromLatin1(c.Box))->selectedText(), missing);
        }
    }
}

TEST(FrameDiffDir, CompareRefusesFoldersItCannotList)
{
    // An existing folder whose content cannot be listed would compare as
    // empty: everything of the other side would show as present there only.
    QTemporaryDir root;
    const QString a = root.filePath(QStringLiteral("a"));
    const QString closed = root.filePath(QStringLiteral("closed"));      // no rights at all
    const QString unsearchable = root.filePath(QStringLiteral("names")); // names, no details
    for (const QString &p : {a, closed, unsearchable})
        ASSERT_TRUE(QDir().mkpath(p));
    ASSERT_TRUE(QFile(closed + QStringLiteral("/x")).open(QIODevice::WriteOnly));
    // A temporary folder is created with rights for its owner alone. Without opening it up, the
    // other user could not reach the subfolders at all, and even the good folder would be refused.
    ASSERT_EQ(::chmod(ToNativePath(root.path()).constData(), 0755), 0);
    ASSERT_EQ(::chmod(ToNativePath(closed).constData(), 0), 0);
    // On a directory the read right lists the names, while the execute right is needed to look up
    // an entry's details. With 0444 the listing works but the details of its entries cannot be
    // had, which must be refused as well.
    ASSERT_EQ(::chmod(ToNativePath(unsearchable).constData(), 0444), 0);
    for (const QString &bad : {closed, unsearchable}) {
        SCOPED_TRACE(bad.toStdString());
        testsupport::TMessageApiDouble dlg;
        TFrameDiffDir f;
        int runs = 0;
        f.ComparisonRunner = [&](TFolderCompare &, const QString &, const QString &, bool ic) {
            ++runs;
            return TComparisonOutcome{true, ic};
        };
        f.OpenFolder1(a);
        f.OpenFolder2(bad);
        // As an unprivileged user: root may list any folder.
        ::setfsgid(65534);
        ::setfsuid(65534);
        // On Linux the filesystem ids belong to the calling thread, so the folder access DoCompare
        // makes on this thread is judged by the other user's rights. They are set back right after
        // it, ahead of the ASSERT that could leave the test early.
        f.DoCompare();
        ::setfsuid(0);
        ::setfsgid(0);
        EXPECT_EQ(runs, 0);
        ASSERT_EQ(dlg.Calls().size(), 1);
        EXPECT_EQ(dlg.Calls()[0].Text, TLText("TLDiffErrRightPath") + QStringLiteral("\r\n") + bad);
        EXPECT_EQ(f.findChild<QLineEdit *>(QStringLiteral("edPath2"))->selectedText(), bad);
    }
    ::chmod(ToNativePath(closed).constData(), 0755);
    ::chmod(ToNativePath(unsearchable).constData(), 0755);
}

TEST(FrameDiffDir, CompareOutcomeOptionsAndHiddenItems)
{
    QTemporaryDir a, b;
    TFrameDiffDir f;
    f.OpenFolder1(a.path());
    f.OpenFolder2(b.path());
    int runs = 0;
    bool includeHidden = false;
    // The dialog's switch turned content comparison on during the run.
    f.ComparisonRunner = [&](TFolderCompare &c, const QString &, const QString &, bool) {
        ++runs;
        includeHidden = c.Options.IncludeHidden;
        return TComparisonOutcome{true, false};
    };
    // The setting is static and shared with other tests, so it is saved, set for this one call and
    // restored before anything is checked.
    const bool savedHidden = TrovelanderSetting::ShowHiddenSystem;
    TrovelanderSetting::ShowHiddenSystem = true;
    f.DoCompare();
    TrovelanderSetting::ShowHiddenSystem = savedHidden;
    EXPECT_EQ(runs, 1); // taken over, not run again
    EXPECT_TRUE(includeHidden);
    EXPECT_FALSE(f.IgnoreContent());
    // The option and its check box must agree. Updating the box must not count as a click either,
    // or the run counter above would show 2.
    EXPECT_FALSE(f.findChild<QCheckBox *>(QStringLiteral("chkIgnoreContent"))->isChecked());

    // Compare options rerun, display filters do not; clicking a box sets it.
    f.ComparisonRunner = [&](TFolderCompare &, const QString &, const QString &, bool ic) {
        ++runs;
        return TComparisonOutcome{true, ic};
    };
    // Clicking toggles the box, so the false expected next also shows that the option was on
    // before. The same holds for chkShowSimilar below.
    f.findChild<QCheckBox *>(QStringLiteral("chkIgnoreDate"))->click();
    EXPECT_FALSE(f.IgnoreDate());
    EXPECT_EQ(runs, 2);
    f.findChild<QCheckBox *>(QStringLiteral("chkShowSimilar"))->click();
    EXPECT_FALSE(f.ShowSimilar());
    EXPECT_EQ(runs, 2);
    for (const char *name : {"chkIgnoreNameCase", "chkRecursive", "chkIgnoreDate", "chkIgnoreContent",
                             "chkIgnoreReparse", "chkIgnoreHardLinks", "chkIgnoreOnlineOnly", "chkShowDiffOnBoth",
                             "chkShowDiffOnLeft", "chkShowDiffOnRight", "chkShowSimilar"})
        EXPECT_NE(f.findChild<QCheckBox *>(QString::fromLatin1(name)), nullptr) << name;
}

TEST(FrameDiffDir, DeletionAnsweredNoClearsOnlySelectedMarks)
{
    if (!MarkingAvailable())
        GTEST_SKIP() << "marking not part of this build";
    TDiffDirFixture fx;
    TFrameDiffDir &f = fx.Frame;
    int launches = 0;
    // The launcher is a static member, so it applies to all frames, and it holds references to
    // local variables here. It is therefore set back to null once the last launch is done. The
    // lambda counts the launch and returns 0.
    TFrameDiffDir::DiffOpsLauncher = [&](TfrmDiffOps &) { return ++launches, 0; };
    // All differences get a copy mark first, so that the answer No has marks to clear on the
    // selected rows and others it must leave alone. The two ASSERTs make sure that this starting
    // point really exists.
    f.CopyDiffLTR(false);
    ASSERT_EQ(fx.Rec.at("old.txt")->OperationTodo, otCopyLTR);
    ASSERT_EQ(fx.Rec.at("docs/a.txt")->OperationTodo, otCopyLTR);

    testsupport::TMessageApiDouble dlg;
    dlg.Script(mrNo);
    fx.Select(fx.TreeRight(), {"old.txt", "docs/b.txt"});
    f.actDelLeft->trigger();
    ASSERT_EQ(dlg.Calls().size(), 1);
    EXPECT_EQ(dlg.Calls()[0].Text, TLText("TLListConfirmDeletion"));
    EXPECT_EQ(dlg.Calls()[0].Type, MB_YESNO | MB_ICONWARNING);
    // Both selected rows end without any mark: No does not bring back the copy mark they had
    // before. The unselected file and the folder docs, the parent of a selected row, keep theirs.
    EXPECT_EQ(fx.Rec.at("old.txt")->OperationTodo, otNone);
    EXPECT_EQ(fx.Rec.at("docs/b.txt")->OperationTodo, otNone);
    EXPECT_EQ(fx.Rec.at("docs/a.txt")->OperationTodo, otCopyLTR);
    EXPECT_EQ(fx.Rec.at("docs")->OperationTodo, otCopyLTR);
    EXPECT_EQ(launches, 0);

    // Yes: the dialog gets the left item of the selected row, then the
    // folders are compared again.
    int runs = 0;
    f.ComparisonRunner = [&](TFolderCompare &, const QString &, const QString &, bool ic) {
        ++runs;
        return TComparisonOutcome{true, ic};
    };
    QStringList delL, delR;
    TFrameDiffDir::DiffOpsLauncher = [&](TfrmDiffOps &d) {
        // The lists are copied while the launcher runs, since the dialog is only lent to it by
        // reference.
        delL = d.lstDelL;
        delR = d.lstDelR;
        return ++launches, 0;
    };
    // The path is read before the action runs, because the new comparison that follows replaces
    // the records and this one could be gone by then.
    const QString oldPath = fx.Rec.at("old.txt")->FolderItem1->AbsolutePath;
    dlg.Script(mrYes);
    fx.Select(fx.TreeRight(), {"old.txt"});
    f.actDelLeft->trigger();
    TFrameDiffDir::DiffOpsLauncher = nullptr;
    EXPECT_EQ(launches, 1);
    // One deletion takes two entries in the list: the path, followed by an empty one.
    EXPECT_EQ(delL, (QStringList{oldPath, QString()}));
    EXPECT_TRUE(delR.isEmpty());
    EXPECT_EQ(runs, 1);
}

TEST(FrameDiffDir, SynchronizeWithoutMarksShowsDialogThenComparesAgain)
{
    TDiffDirFixture fx;
    TFrameDiffDir &f = fx.Frame;
    int runs = 0;
    f.ComparisonRunner = [&](TFolderCompare &, const QString &, const QString &, bool ic) {
        ++runs;
        return TComparisonOutcome{true, ic};
    };
    int launches = 0;
    QStringList lists;
    TFrameDiffDir::DiffOpsLauncher = [&](TfrmDiffOps &d) {
        ++launches;
        // All six lists are poured into one, so a single check for emptiness covers every kind of
        // operation.
        lists << d.lstCopyLTR << d.lstCopyRTL << d.lstMoveLTR << d.lstMoveRTL << d.lstDelL << d.lstDelR;
        return 0;
    };
    f.actSynchronize->trigger();
    TFrameDiffDir::DiffOpsLauncher = nullptr;
    EXPECT_EQ(launches, 1);
    EXPECT_TRUE(lists.isEmpty()) << lists.join(u',').toStdString();
    // The folders are compared again even though no operation was marked, as a result of the
    // dialog having been shown.
    EXPECT_EQ(runs, 1);
    // The rerun dropped the hand-built records.
    EXPECT_EQ(fx.Model()->rowCount(), 0);
    EXPECT_EQ(f.Folder1(), fx.Left.path());
    EXPECT_EQ(f.Folder2(), fx.Right.path());
}

TEST(FrameDiffDir, PathBoxesPickerDropsAndMasksOpenAndCompare)
{
    QTemporaryDir a, b, c;
    ASSERT_TRUE(QDir().mkpath(c.path() + QStringLiteral("/sub")));
    TFrameDiffDir f;
    f.resize(1000, 400);
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    int runs = 0;
    QString mask, exclude;
    f.ComparisonRunner = [&](TFolderCompare &cmp, const QString &, const QString &, bool ic) {
        ++runs;
        mask = cmp.Options.Mask;
        exclude = cmp.Options.MaskExclude;
        return TComparisonOutcome{true, ic};
    };

    // Typing opens the trimmed text on that side; opening never compares.
    auto *ed1 = f.findChild<QLineEdit *>(QStringLiteral("edPath1"));
    ed1->setFocus();
    // The blanks around the path test the trimming. No Enter follows, so the folder has to be
    // taken over from the typing alone.
    QTest::keyClicks(ed1, QStringLiteral(" ") + a.path() + QStringLiteral(" "));
    EXPECT_EQ(f.Folder1(), a.path());

    // "..." asks for a folder with the side's caption, starting at its folder.
    QString title;
    // The hook answers in place of the folder dialog and notes its title. It refers to local
    // variables, so it is removed straight after the click.
    SetSelectDirectoryHookForTests([&](QFileDialog &d, QStringList &chosen) {
        title = d.windowTitle();
        chosen = {b.path()};
        return true;
    });
    f.findChild<QToolButton *>(QStringLiteral("btnBrowse2"))->click();
    SetSelectDirectoryHookForTests({});
    EXPECT_EQ(title, TLText("TLDiffSelectRightFolder"));
    EXPECT_EQ(f.Folder2(), b.path());
    // Both sides are open by now, so a comparison would be possible; the count of 0 shows that
    // neither typing nor browsing starts one.
    EXPECT_EQ(runs, 0);

    // A dropped folder opens on the side it lands on; a dropped file does not.
    auto drop = [&](QWidget *target, const QString &path) {
        // Both events only point to this data. They are sent synchronously, so it lives long
        // enough on the stack.
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(path)});
        // As a drag would: enter first (that makes the widget the target), then drop.
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        if (!enter.isAccepted())
            return false;
        QDropEvent ev(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &ev);
        return ev.isAccepted() && ev.dropAction() == Qt::CopyAction;
    };
    QTreeView *right = f.findChild<QTreeView *>(QStringLiteral("VstRight"));
    // This path names nothing that exists, so the drop has to be refused and the right side must
    // keep its folder. The viewport is the target because in Qt's scroll areas it is the widget
    // that receives drag events.
    EXPECT_FALSE(drop(right->viewport(), ed1->text() + QStringLiteral("/nothing-here")));
    EXPECT_EQ(f.Folder2(), b.path());
    EXPECT_TRUE(drop(right->viewport(), c.path() + QStringLiteral("/sub")));
    EXPECT_EQ(f.Folder2(), c.path() + QStringLiteral("/sub"));
    EXPECT_TRUE(drop(f.findChild<QWidget *>(QStringLiteral("pnlPath1")), c.path()));
    EXPECT_EQ(f.Folder1(), c.path());

    // Enter in a mask box takes the mask and compares with it.
    auto *inc = f.findChild<QComboBox *>(QStringLiteral("cbIncludeMask"));
    auto *exc = f.findChild<QComboBox *>(QStringLiteral("cbExcludeMask"));
    inc->lineEdit()->setFocus();
    // Selecting the text makes the typed mask replace what the box held; otherwise the two would
    // run together.
    inc->lineEdit()->selectAll();
    QTest::keyClicks(inc->lineEdit(), QStringLiteral("*.txt;*.md"));
    EXPECT_EQ(runs, 0);
    QTest::keyClick(inc->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(mask, QStringLiteral("*.txt;*.md"));
    exc->lineEdit()->setFocus();
    QTest::keyClicks(exc->lineEdit(), QStringLiteral("*.bak"));
    // Leaving the box with Tab has to take the mask over just as Enter does. The counter goes from
    // 1 to 2, and the include mask entered before must still be in force.
    QTest::keyClick(exc->lineEdit(), Qt::Key_Tab);
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(exclude, QStringLiteral("*.bak"));
    EXPECT_EQ(mask, QStringLiteral("*.txt;*.md"));
    EXPECT_EQ(inc->toolTip(), TLText("TLCommMaskHint"));
}

TEST(FrameDiffDir, QuickViewAndEditRaiseTheSidesPath)
{
    const struct
    {
        const char *Rel;
        // The letters L and R are mere flags: a side that is not empty means the path of that
        // side's item is expected. The folder row expects nothing although it exists on both
        // sides.
        QString Left, Right; // expected for the left and right commands ("" = none)
    } cases[] = {
        {"docs/a.txt", "L", "R"},
        {"docs/b.txt", "L", ""},
        {"docs/c.txt", "", "R"},
        {"docs", "", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Rel);
        TDiffDirFixture fx;
        TFrameDiffDir &f = fx.Frame;
        QStringList viewed, edited;
        f.OnQuickViewWanted = [&](const QString &p) { viewed << p; };
        f.OnEditWanted = [&](const QString &p) { edited << p; };
        fx.Select(fx.TreeRight(), {c.Rel});
        const TFolderDiffItem *rec = fx.Rec.at(c.Rel);
        // The item is touched only when a path is expected, because a record present on one side
        // may have no item for the other.
        auto expect = [&](const QString &side, const TFolderItem *item) {
            return side.isEmpty() ? QStringList() : QStringList{item->AbsolutePath};
        };
        f.QuickViewLeft();
        EXPECT_EQ(viewed, expect(c.Left, rec->FolderItem1));
        // Clearing the list lets the next command be judged alone. With an untouched list, a left
        // path would still be there when the right command is checked.
        viewed.clear();
        f.QuickViewRight();
        EXPECT_EQ(viewed, expect(c.Right, rec->FolderItem2));
        f.EditLeft();
        EXPECT_EQ(edited, expect(c.Left, rec->FolderItem1));
        edited.clear();
        f.EditRight();
        EXPECT_EQ(edited, expect(c.Right, rec->FolderItem2));
    }
}

TEST(FrameDiffDir, LeftClickOnMarkColumnOpensTheContextMenu)
{
    TDiffDirFixture fx;
    fx.Frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&fx.Frame));
    auto *menu = fx.Frame.findChild<QMenu *>(QStringLiteral("pmTrees"));
    ASSERT_NE(menu, nullptr);
    // Thirteen actions: everything but Synchronize.
    int acts = 0;
    for (QAction *a : menu->actions())
        acts += a->isSeparator() ? 0 : 1;
    EXPECT_EQ(acts, 13);
    EXPECT_FALSE(menu->actions().contains(fx.Frame.actSynchronize));

    QTreeView *r = fx.TreeRight();
    // A click on the name column comes first and must not open the menu. This shows that the
    // column decides, not the click as such, and it has to precede the other click, after which
    // the menu is open.
    QTest::mouseClick(r->viewport(), Qt::LeftButton, {}, r->visualRect(fx.Index("old.txt", dcName2)).center());
    EXPECT_FALSE(menu->isVisible());
    QTest::mouseClick(r->viewport(), Qt::LeftButton, {}, r->visualRect(fx.Index("old.txt", dcMark)).center());
    EXPECT_TRUE(menu->isVisible());
    // An open popup takes the mouse and keyboard input for itself, so it is closed before the
    // frame goes away.
    menu->hide();
}

TEST(FrameDiffDir, TextScaleGrowsColumnsRowsAndHeaders)
{
    TDiffDirFixture fx;
    QTreeView *l = fx.TreeLeft(), *r = fx.TreeRight();
    fx.Frame.ApplyTextScale(100, 100); // unchanged: nothing to do
    EXPECT_EQ(r->header()->sectionSize(dcMark), 20);
    // The arguments are the old and the new percentage, and sizes grow by their ratio: 20 * 150 /
    // 100 = 30 for the mark column and 300 * 150 / 100 = 450 for the names.
    fx.Frame.ApplyTextScale(100, 150);
    EXPECT_EQ(r->header()->sectionSize(dcMark), 30);
    EXPECT_EQ(l->header()->sectionSize(dcName1), 450);
    EXPECT_EQ(r->header()->sectionSize(dcName2), 450);
    EXPECT_EQ(l->header()->height(), 27);
    EXPECT_EQ(l->visualRect(fx.Index("docs", dcName1)).height(), 29);
    EXPECT_EQ(r->visualRect(fx.Index("docs", dcName2)).height(), 29);
    // Scaling back starts from the current sizes: 30 * 100 / 150 = 20. The rows go from 29 to 19,
    // as 29 * 100 / 150 is 19.3, so rounding on the way up must not make them creep.
    fx.Frame.ApplyTextScale(150, 100);
    EXPECT_EQ(r->header()->sectionSize(dcMark), 20);
    EXPECT_EQ(l->visualRect(fx.Index("docs", dcName1)).height(), 19);
}

TEST(FrameDiffDir, ResetKeepsAnOpenedSideWhileTheOtherIsUnopened)
{
    QTemporaryDir a, b;
    testsupport::TMessageApiDouble dlg;
    TFrameDiffDir f;
    int runs = 0;
    f.ComparisonRunner = [&](TFolderCompare &, const QString &, const QString &, bool ic) {
        ++runs;
        return TComparisonOutcome{true, ic};
    };
    f.OpenFolder1(a.path());
    f.SetRecursive(false); // reruns: the right side is not open yet
    EXPECT_EQ(f.Folder1(), a.path());
    f.OpenFolder2(b.path());
    f.ResetAndCompare();
    // The single run comes from ResetAndCompare. Changing the option with one side unopened and
    // opening the second folder must not have started any, nor shown a message.
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(dlg.Calls().size(), 0);
}

TEST(FrameDiffDir, RowsArePaintedInTheFramesColours)
{
    TDiffDirFixture fx;
    TFrameDiffDir &f = fx.Frame;
    // These colours keep red in the lowest byte and blue in the highest, the reverse of Qt's
    // notation, so 0x00FF0000 has to appear on screen as QColor(0, 0, 255).
    f.ColorModified = 0x00FF0000; // blue
    f.ColorAdded = 0x0000FF00;    // green
    f.ColorDeleted = 0x000000FF;  // red
    f.SetThemeColors(0x00FFFFFF, 0x00000000, 0x00C0C0C0, 0x00000000, 0x00808080, 0x00FFFFFF);
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    // The selection is put on a row that none of the colour checks read, so that its highlight
    // cannot cover a colour under test.
    fx.Select(fx.TreeLeft(), {"same2.txt"});

    const QImage left = fx.TreeLeft()->viewport()->grab().toImage();
    const QImage right = fx.TreeRight()->viewport()->grab().toImage();
    // A spot of a row's size cell away from its right-aligned text.
    auto at = [&](const QImage &img, const char *rel, int col) {
        // The tree is chosen by the address of the image, so the helpers must be given left or
        // right themselves; a copy of the left image would be measured with the right tree's rows.
        const QRect r = (&img == &left ? fx.TreeLeft() : fx.TreeRight())->visualRect(fx.Index(rel, col));
        return img.pixelColor(r.left() + 4, r.center().y());
    };
    // The colours of the distinct pixels along a cell's left part.
    auto shades = [&](const QImage &img, const char *rel, int col) {
        const QRect r = (&img == &left ? fx.TreeLeft() : fx.TreeRight())->visualRect(fx.Index(rel, col));
        std::set<QRgb> out;
        // The sampled area is 38 pixels wide and keeps 2 pixels away from the cell's edges, so
        // borders and neighbouring rows add no colours of their own.
        for (int x = r.left() + 2; x < r.left() + 40; ++x)
            for (int y = r.top() + 2; y < r.bottom() - 2; ++y)
                out.insert(img.pixel(x, y));
        return out;
    };
    EXPECT_EQ(at(left, "docs/a.txt", dcSize1), QColor(0, 0, 255)); // modified: both sides
    EXPECT_EQ(at(right, "docs/a.txt", dcSize2), QColor(0, 0, 255));
    EXPECT_EQ(at(left, "docs/b.txt", dcSize1), QColor(255, 0, 0));  // left only: coloured on the left
    EXPECT_EQ(at(right, "docs/c.txt", dcSize2), QColor(0, 255, 0)); // right only: coloured on the right
    EXPECT_EQ(at(left, "docs/same.txt", dcSize1), QColor(255, 255, 255));
    // The missing side is hatched in the text colour over the background.
    const std::set<QRgb> hatch = shades(left, "docs/c.txt", dcSize1);
    EXPECT_TRUE(hatch.count(qRgb(0, 0, 0)) && hatch.count(qRgb(255, 255, 255)));
    // An equal file's cell serves as the counter-check: the same area must hold nothing but
    // background. The black found in the hatched cell therefore does not come from something drawn
    // in every cell.
    const std::set<QRgb> plain = shades(left, "docs/same.txt", dcSize1);
    EXPECT_EQ(plain, std::set<QRgb>{qRgb(255, 255, 255)});
}

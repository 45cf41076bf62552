// The search page of a side: Ctrl+F, reuse, closing, opening a result's
// folder, and results held against find(1) over a generated tree.

#include "test_main_panes_fixture.h"

#include "app/frmMainSearch.h"

#include "models/FindFileWTL.h"
#include "panel/frmLVSearch.h"
#include "platform/lang/TLLanguage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QSpinBox>
#include <QTest>
#include <QTimeEdit>

#include <sys/stat.h>
#include <utime.h>

using namespace testsupport;

namespace {

// Drives the search page of the main window as a user would, through its action, its form and its
// buttons. SetUp shows the same folder in both panes and makes the left one the focused pane,
// which decides the side that gets the page. The static helpers find that page by its object name
// and the pane inside it. The tests cover opening, reusing and closing the page and going to a
// result's folder; the last one runs searches over a generated tree and compares the listed paths
// with the output of find and grep.
class SearchPageTest : public MainPanesTest
{
protected:
    void SetUp() override
    {
        MainPanesTest::SetUp();
        MakeWindow();
        CreateSearchActions(*Win);
        // A shortcut only works for an action that belongs to a widget, so the action is added to
        // the window unless it is there already.
        if (QAction *a = Win->Act(QStringLiteral("ActSearchForShellItem"));
            a && !a->associatedObjects().contains(Win.get()))
            Win->addAction(a);
        Win->Frame21->ChangePath(W);
        Win->Frame22->ChangePath(W);
        Win->FrmLVFocused = Win->Frame21;
        // As activating the pane would: its commands follow it.
        Win->AdjustActionEnabled();
    }
    void TearDown() override
    {
        for (QTabWidget *side : {Win->PCLeft, Win->PcRight})
            for (int i = 0; i < side->count(); ++i)
                if (TFrame2 *p = SearchPaneOf(side); p && p->GetSearchModeSearching()) {
                    // A search still running is stopped and given up to 5 s to end before the base
                    // class tears down what it works on.
                    p->SearchAbort();
                    WaitFor([p] { return !p->GetSearchModeSearching(); }, 5000);
                }
        MainPanesTest::TearDown();
    }
    static QWidget *SearchPage(QTabWidget *side)
    {
        // The page is known by the name of its tab widget plus "_TLSearch", so the two sides
        // cannot be mixed up.
        for (int i = 0; i < side->count(); ++i)
            if (side->widget(i)->objectName() == side->objectName() + QStringLiteral("_TLSearch"))
                return side->widget(i);
        return nullptr;
    }
    static TFrame2 *SearchPaneOf(QTabWidget *side)
    {
        QWidget *page = SearchPage(side);
        return page ? page->findChild<TFrame2 *>() : nullptr;
    }
    static int SearchPages(QTabWidget *side)
    {
        int n = 0;
        // Looser than SearchPage on purpose of counting: a second page under a slightly different
        // name or case is counted too. The bool adds 0 or 1.
        for (int i = 0; i < side->count(); ++i)
            n += side->widget(i)->objectName().contains(QStringLiteral("_TLSearch"), Qt::CaseInsensitive);
        return n;
    }
    // Triggers the action itself instead of sending a key, so the test does not depend on the
    // window having the keyboard focus.
    void CtrlF() { Win->Act(QStringLiteral("ActSearchForShellItem"))->trigger(); }
};

} // namespace

TEST_F(SearchPageTest, CtrlFWithoutSelectionOpensAndReusesTheSidesPage)
{
    CtrlF();
    TFrame2 *pane = SearchPaneOf(Win->PCLeft);
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(SearchPages(Win->PcRight), 0);
    EXPECT_EQ(Win->PCLeft->currentWidget(), SearchPage(Win->PCLeft));
    EXPECT_EQ(Win->PCLeft->tabText(Win->PCLeft->currentIndex()), QStringLiteral("Search"));
    EXPECT_FALSE(Win->PCLeft->tabToolTip(Win->PCLeft->currentIndex()).isEmpty());
    EXPECT_TRUE(pane->SearchMode());
    TSearchForm *form = pane->SearchForm();
    ASSERT_NE(form, nullptr);
    // With nothing selected the form falls back to the folder of the focused pane and to a mask
    // for everything.
    EXPECT_EQ(form->edFolderList->text(), W);
    EXPECT_EQ(form->cboFileMasks->currentText(), QStringLiteral("*.*"));
    // isVisibleTo asks whether the panel would show if the pane did, so the answer does not depend
    // on the window being on screen.
    EXPECT_TRUE(form->pnlSearchLite->isVisibleTo(pane)) << "a new page starts with the short form";

    // The advanced form stays when the page is asked again.
    pane->btnAdvSearchClick();
    Win->FrmLVFocused = Win->Frame21;
    // Leaves the search tab, so that the next CtrlF has to bring the page to the front again as
    // well as reuse it.
    Win->PCLeft->setCurrentIndex(0);
    CtrlF();
    EXPECT_EQ(SearchPages(Win->PCLeft), 1);
    EXPECT_EQ(SearchPaneOf(Win->PCLeft), pane);
    EXPECT_EQ(Win->PCLeft->currentWidget(), SearchPage(Win->PCLeft));
    EXPECT_FALSE(form->pnlSearchLite->isVisibleTo(pane));

    // The right side gets its own page.
    Win->FrmLVFocused = Win->Frame22;
    CtrlF();
    EXPECT_EQ(SearchPages(Win->PcRight), 1);
    EXPECT_NE(SearchPaneOf(Win->PcRight), pane);

    // A search pane asking for a search does nothing.
    Win->FrmLVFocused = pane;
    CtrlF();
    EXPECT_EQ(SearchPages(Win->PCLeft), 1);
}

TEST_F(SearchPageTest, CtrlFWithASelectionSearchesTheFoldersForTheFileNames)
{
    MakeFile(QStringLiteral("a.txt"));
    MakeFile(QStringLiteral("b.log"));
    const QString sub = MakeDir(QStringLiteral("sub"));
    MakeDir(QStringLiteral("unselected"));
    // The pane listed W before these files were made; without a new listing IndexOf would not find
    // them.
    Win->Frame21->ChangePath(W);
    TFrmLVControler &ctl = *Win->Frame21->Controler();
    for (const char *name : {"a.txt", "b.log", "sub"}) {
        const int i = IndexOf(Win->Frame21, QLatin1String(name));
        ASSERT_GE(i, 0) << name;
        ctl.SetItemSelected(i, true);
    }
    CtrlF();
    TFrame2 *pane = SearchPaneOf(Win->PCLeft);
    ASSERT_NE(pane, nullptr);
    // A selected folder becomes the place to search, in place of W, while selected files become
    // the masks. The folder "unselected" must not turn up here.
    EXPECT_EQ(pane->SearchForm()->edFolderList->text(), sub);
    const QString masks = pane->SearchForm()->cboFileMasks->currentText();
    // Either order of the masks is accepted; each mask is followed by a semicolon, the last one
    // too.
    EXPECT_TRUE(masks == QStringLiteral("a.txt;b.log;") || masks == QStringLiteral("b.log;a.txt;"))
        << masks.toStdString();

    // Paths that no longer exist search the active pane's folder.
    Win->FrmLVFocused = Win->Frame21;
    SearchInFolder(*Win, Win->Frame21, {W + QStringLiteral("/gone"), W + QStringLiteral("/gone.txt")});
    EXPECT_EQ(pane->SearchForm()->edFolderList->text(), W);
    // Folders are sorted with duplicates dropped.
    const QString z = MakeDir(QStringLiteral("z"));
    Win->FrmLVFocused = Win->Frame21;
    SearchInFolder(*Win, Win->Frame21, {z, sub, z});
    EXPECT_EQ(pane->SearchForm()->edFolderList->text(), sub + QLatin1Char(';') + z);
}

TEST_F(SearchPageTest, ExitClosesThePageThroughTheQueuedRequest)
{
    CtrlF();
    TFrame2 *pane = SearchPaneOf(Win->PCLeft);
    ASSERT_NE(pane, nullptr);
    // QPointer turns null when the pane is destroyed, which lets the test watch for that without
    // touching a dead object.
    QPointer<TFrame2> guard(pane);
    Win->FrmLVFocused = pane;
    pane->SearchForm()->btnExit->click();
    // Nothing goes inside the pane's own event.
    EXPECT_FALSE(guard.isNull());
    EXPECT_EQ(SearchPages(Win->PCLeft), 1);
    // WaitFor keeps events running, and only then is the queued close carried out.
    ASSERT_TRUE(WaitFor([&] { return guard.isNull(); }));
    EXPECT_EQ(SearchPages(Win->PCLeft), 0);
    EXPECT_EQ(Win->PCLeft->currentIndex(), 0);
    // The reference to the focused pane has to move off the closed one, back to the ordinary pane
    // of that side.
    EXPECT_EQ(Win->FrmLVFocused, Win->Frame21);
    EXPECT_EQ(Win->PCLeft->count(), 2);
}

TEST_F(SearchPageTest, OpeningAResultsFolderShowsItInTabZeroWithTheItemPreselected)
{
    const QString deep = MakeDir(QStringLiteral("x/y"));
    MakeFile(QStringLiteral("x/y/one.txt"));
    MakeFile(QStringLiteral("x/y/target.txt"));
    MakeFile(QStringLiteral("x/y/zzz.txt"));
    CtrlF();
    TFrame2 *pane = SearchPaneOf(Win->PCLeft);
    ASSERT_NE(pane, nullptr);
    // The two item lists belong to this test: they stay valid through the call and the wait, and
    // are freed at the end.
    PItemIDList folder = GetPIDLFromPath(deep);
    PItemIDList item = GetPIDLFromPath(deep + QStringLiteral("/target.txt"));
    ASSERT_TRUE(folder && item);
    FrameSearchOnQueryFolder(*Win, pane, folder, item);
    EXPECT_EQ(Win->PCLeft->currentIndex(), 0);
    EXPECT_EQ(SearchPages(Win->PCLeft), 1) << "the search page stays";
    EXPECT_EQ(Win->Frame21->Path(), deep);
    // The focus on the item may arrive after the folder is shown, so it is waited for. The index
    // is checked first because there may be no focused item yet.
    ASSERT_TRUE(WaitFor([&] {
        const int f = Win->Frame21->ListLayer()->FocusedItemIndex();
        return f >= 0 && Win->Frame21->Controler()->ItemFileName(f, false) == QStringLiteral("target.txt");
    }));
    ILFree(folder);
    ILFree(item);
}

namespace {

QSet<QString> RunFind(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral("find"), args);
    EXPECT_TRUE(p.waitForFinished(30000));
    // A set, because find and the search page need not report in the same order. The output ends
    // in a newline, so the split leaves an empty last piece to drop.
    QSet<QString> out;
    for (const QByteArray &line : p.readAllStandardOutput().split('\n'))
        if (!line.isEmpty())
            out.insert(QString::fromUtf8(line));
    return out;
}

void SetMTime(const QString &path, const QDateTime &when)
{
    struct utimbuf t;
    // utime works in whole seconds, which keeps the date bounds below exact. The access time is
    // set to the same moment.
    t.actime = time_t(when.toSecsSinceEpoch());
    t.modtime = t.actime;
    ASSERT_EQ(utime(QFile::encodeName(path).constData(), &t), 0) << path.toStdString();
}

} // namespace

TEST_F(SearchPageTest, ResultsAreWhatFindPrints)
{
    // A generated tree: names in mixed case, sizes around the bounds, times
    // spread over years, content in some files, four levels deep.
    const QString tree = MakeDir(QStringLiteral("tree"));
    const QDateTime base(QDate(2021, 6, 15), QTime(12, 0));
    int n = 0;
    for (int d1 = 0; d1 < 3; ++d1)
        for (int d2 = 0; d2 < 3; ++d2)
            for (int d3 = 0; d3 < 2; ++d3) {
                const QString dir = QStringLiteral("tree/L%1/M%2/N%3").arg(d1).arg(d2).arg(d3);
                MakeDir(dir);
                // n runs on across the folders, from 0 to 107, so names never clash even where
                // several rounds write into the same folder.
                for (int k = 0; k < 6; ++k, ++n) {
                    const QString name = (k % 2 ? QStringLiteral("Report%1.TXT") : QStringLiteral("data%1.bin")).arg(n);
                    // Sizes climb by 37 bytes and wrap at 3000: file 27 has 999 bytes and file 28
                    // has 1036, on either side of the lower size bound.
                    QByteArray body(n * 37 % 3000, 'a');
                    if (n % 5 == 0)
                        body.insert(body.size() / 2, "the Needle phrase");
                    // Files go two by two to the first, second and third level below the tree, so
                    // the depth limit has something to cut off.
                    const QString level = k < 2   ? QStringLiteral("tree/L%1").arg(d1)
                                          : k < 4 ? QStringLiteral("tree/L%1/M%2").arg(d1).arg(d2)
                                                  : dir;
                    const QString path = MakeFile(level + QLatin1Char('/') + name + QString::number(d3), body);
                    // Some files end in a hole: sparse, as their blocks show.
                    if (n % 7 == 3) {
                        // Growing the file writes no data, which leaves the hole. At 4 MiB these
                        // files also fall outside both size ranges.
                        ASSERT_TRUE(QFile::resize(path, 4 * 1024 * 1024));
                    }
                    // Has to come last, since writing and resizing change the time. The days run
                    // from 300 before the base date (file 0) to 877 after it (file 107), so files
                    // lie before, within and after 2021.
                    SetMTime(path, base.addDays(n * 11 - 300));
                }
            }
    Win->Frame21->ChangePath(tree);
    CtrlF();
    TFrame2 *pane = SearchPaneOf(Win->PCLeft);
    ASSERT_NE(pane, nullptr);
    pane->btnAdvSearchClick();
    TSearchForm *f = pane->SearchForm();

    // Runs one search and returns the full paths it listed. The end is taken as reached only when
    // the pane no longer searches and the button bears its search caption again; reading the list
    // earlier could miss results.
    const auto results = [&] {
        f->btnSearch->click();
        EXPECT_TRUE(WaitFor(
            [&] { return !pane->GetSearchModeSearching() && f->btnSearch->text() == TLText("TLListFindSearch"); },
            20000));
        QSet<QString> out;
        for (int i = 0; i < pane->Controler()->Count(); ++i)
            out.insert(pane->Controler()->ItemFileName(i, true));
        return out;
    };
    // The cases share one form, so each new group of conditions starts here and then sets just
    // what it needs. The KB case below skips it in order to keep the size choice of the case
    // before.
    const auto reset = [&] {
        pane->SearchShow(nullptr, nullptr, TFrame2::slsKeepAsItIs);
        f->edFolderList->setText(tree);
        f->cboFileMasks->setEditText(QStringLiteral("*"));
    };

    // A mask: files only on both sides.
    reset();
    // Written in lower case to match names such as "Report1.TXT0", hence -iname on the other side.
    // The question mark takes the digit added after the extension.
    f->cboFileMasks->setEditText(QStringLiteral("report*.txt?"));
    f->AttrBoxes[sabDirectory]->setCheckState(Qt::Unchecked);
    EXPECT_EQ(results(), RunFind({tree, QStringLiteral("-type"), QStringLiteral("f"), QStringLiteral("-iname"),
                                  QStringLiteral("report*.txt?")}));

    // A size range in bytes, bounds included: 1000..2000 bytes.
    reset();
    f->AttrBoxes[sabDirectory]->setCheckState(Qt::Unchecked);
    f->rbSizeBetween->setChecked(true);
    f->seSizeNum1->setValue(1000);
    f->seSizeNum2->setValue(2000);
    // find's + and - mean strictly more and strictly less, so +999c with -2001c is 1000 to 2000
    // with both bounds in.
    EXPECT_EQ(results(), RunFind({tree, QStringLiteral("-type"), QStringLiteral("f"), QStringLiteral("-size"),
                                  QStringLiteral("+999c"), QStringLiteral("-size"), QStringLiteral("-2001c")}));
    // The same with units: 1 KB .. 2 KB.
    f->seSizeNum1->setValue(1);
    f->cbSizeUnit1->setCurrentIndex(1);
    f->seSizeNum2->setValue(2);
    f->cbSizeUnit2->setCurrentIndex(1);
    // With 1 KB as 1024 bytes the bounds are 1024 and 2048, again widened by one for find.
    EXPECT_EQ(results(), RunFind({tree, QStringLiteral("-type"), QStringLiteral("f"), QStringLiteral("-size"),
                                  QStringLiteral("+1023c"), QStringLiteral("-size"), QStringLiteral("-2049c")}));

    // A date range on modification.
    reset();
    f->AttrBoxes[sabDirectory]->setCheckState(Qt::Unchecked);
    f->rbSpecifyDate->setChecked(true);
    f->DateRows[sdrModified].Check->setChecked(true);
    f->DateRows[sdrModified].DateFrom->setDate(QDate(2021, 1, 1));
    // -newermt means strictly newer than midnight; with times in whole seconds that is 00:00:01 or
    // later. The upper bound is a negated -newermt, so 23:59:59 itself still counts.
    f->DateRows[sdrModified].TimeFrom->setTime(QTime(0, 0, 1));
    f->DateRows[sdrModified].DateTo->setDate(QDate(2021, 12, 31));
    f->DateRows[sdrModified].TimeTo->setTime(QTime(23, 59, 59));
    EXPECT_EQ(results(), RunFind({tree, QStringLiteral("-type"), QStringLiteral("f"), QStringLiteral("-newermt"),
                                  QStringLiteral("2021-01-01 00:00:00"), QStringLiteral("!"),
                                  QStringLiteral("-newermt"), QStringLiteral("2021-12-31 23:59:59")}));

    // A depth limit: the target's own entries and one level below.
    reset();
    f->cboSearchDepthOptions->setCurrentIndex(sdoChooseDepth);
    f->seSearchDepthCustom->setValue(2);
    // -mindepth 1 leaves out the tree folder itself. Folders stay in this comparison, as their box
    // is not unchecked here.
    EXPECT_EQ(results(), RunFind({tree, QStringLiteral("-mindepth"), QStringLiteral("1"), QStringLiteral("-maxdepth"),
                                  QStringLiteral("2")}));

    // The sparse attribute: fewer bytes allocated than the length, as find's
    // sparseness figure (%S) tells.
    reset();
    f->AttrBoxes[sabSparseFile]->setCheckState(Qt::Checked);
    QProcess sparse;
    sparse.start(QStringLiteral("find"), {tree, QStringLiteral("-type"), QStringLiteral("f"), QStringLiteral("-printf"),
                                          QStringLiteral("%S\t%p\n")});
    ASSERT_TRUE(sparse.waitForFinished(30000));
    QSet<QString> holey;
    for (const QByteArray &line : sparse.readAllStandardOutput().split('\n')) {
        const qsizetype tab = line.indexOf('\t');
        // The figure is allocated bytes over length: a 4 MiB file with one 4 KiB block gives about
        // 0.001, a short file filling a whole block gives far more than 1. The tab test also drops
        // the empty last line.
        if (tab > 0 && line.left(tab).toDouble() < 1.0)
            holey.insert(QString::fromUtf8(line.mid(tab + 1)));
    }
    EXPECT_EQ(results(), holey);

    // A content phrase, exact bytes.
    reset();
    f->cboFileContent->setEditText(QStringLiteral("Needle phrase"));
    f->chkCaseSensitive->setChecked(true);
    QProcess grep;
    grep.start(QStringLiteral("grep"), {QStringLiteral("-r"), QStringLiteral("-l"), QStringLiteral("-F"),
                                        QStringLiteral("Needle phrase"), tree});
    ASSERT_TRUE(grep.waitForFinished(30000));
    QSet<QString> grepped;
    for (const QByteArray &line : grep.readAllStandardOutput().split('\n'))
        if (!line.isEmpty())
            grepped.insert(QString::fromUtf8(line));
    // Without this, a grep that found nothing would agree with a search that found nothing. The
    // phrase is in every fifth file.
    ASSERT_FALSE(grepped.isEmpty());
    EXPECT_EQ(results(), grepped);
}

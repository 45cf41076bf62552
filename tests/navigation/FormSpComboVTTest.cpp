// The folder pop-up list over real folders and the real shell model: filling,
// order, the cascade by click, hover and keys, the close reports, placement
// and icon answers.
#include "navigation/FormSpComboVT.h"

#include "ShellModelFixture.h"
#include "TestSupport.h"

#include "foundation/MPThreadManagerTL.h"
#include "foundation/libFileFolderFcts.h"
#include "foundation/libTLPIDLFcts.h"
#include "platform/lang/TLLanguage.h"
#include "platform/nativefs/TLFindData.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMouseEvent>
#include <QScreen>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using testsupport::TTestShellModel;

namespace {

// The real model, except that folders named in FailPaths cannot be listed
// (root reads everything, so a permission failure has to be made up).
class TFailingModel : public TTestShellModel
{
public:
    // Matched as exact strings, so an entry must be spelled the way the model names the folder.
    // While the set is empty the model behaves like its base class.
    QSet<QString> FailPaths;
    // A list carries no text to compare, so it is turned into a path first. A refusal returns
    // before itemList is touched.
    bool EnumeratePIDL(PCItemIDList rootPIDL, bool flag, bool showHidden, TIDListArray &itemList) override
    {
        if (FailPaths.contains(GetPathNameFromAbsoluteID(rootPIDL)))
            return false;
        return TTestShellModel::EnumeratePIDL(rootPIDL, flag, showHidden, itemList);
    }
    bool EnumeratePath(const QString &rootPath, bool onlyFolder, bool sorted, bool showHidden,
                       std::unique_ptr<QStringList> &itemList) override
    {
        if (FailPaths.contains(rootPath)) {
            // A refused listing hands back a null pointer along with false, so a list left over
            // from an earlier call can't be taken for the answer.
            itemList.reset();
            return false;
        }
        return TTestShellModel::EnumeratePath(rootPath, onlyFolder, sorted, showHidden, itemList);
    }
};

// One call of OnNeedToClose, kept by value. The chosen list is stored as its path because the
// callback frees the list itself, and the tests read the report later.
struct TReport
{
    TPopupComboVT *Sender = nullptr;
    bool LostFocus = false;
    bool Selected = false;
    QString PidlPath; // path of the chosen list, empty for none
    QString StringPath;
};

class PopupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here makes gtest skip the test body but still run TearDown, which is why
        // TearDown has to cope with a null Popup.
        ASSERT_TRUE(Tmp.isValid());
        InitGlobalVariables();
        Root = Tmp.path();
        // alpha/{a1, a2/deep}, Beta/b1, delta/d1, gamma (no sub-folder, one file)
        for (const char *d : {"alpha/a1", "alpha/a2/deep", "Beta/b1", "delta/d1", "gamma"})
            ASSERT_TRUE(QDir().mkpath(Root + QLatin1Char('/') + QLatin1String(d)));
        ASSERT_TRUE(testsupport::WriteFile(Root + QStringLiteral("/gamma/file.txt"), "x"));
        Owner.resize(200, 100);
        Popup = new TPopupComboVT(&Owner);
        // Set before the first fill, so that listings go through the failing model and FailPaths
        // takes effect.
        Popup->ModelInUse = &Model;
        Popup->SetIsPIDLEnum(true);
        // As the owner does: close the pop-up, empty it, keep the report.
        Popup->OnNeedToClose = [this](TPopupComboVT *sender, bool lost, bool selected, bool, PItemIDList pidl,
                                      const QString &path) {
            // The path has to be read before ILFree below: the callback owns the list it is given.
            // A null list, meaning no choice, is recorded as an empty path.
            Reports.push_back({sender, lost, selected, pidl ? GetPathNameFromAbsoluteID(pidl) : QString(), path});
            ILFree(pidl);
            Popup->hide();
            Popup->CleanAllItems();
        };
    }
    void TearDown() override
    {
        if (Popup)
            Popup->hide();
        // Events left over from the closing run here, while Owner and Model still exist.
        QApplication::processEvents();
    }

    QString P(const QString &rel) const { return Root + QLatin1Char('/') + rel; }

    // Order matters: the fill decides the size, and whether the form fits on the screen depends on
    // that size, so the position is corrected last before showing. The list from GetPIDLFromPath
    // is handed to the pop-up and not freed here.
    void ShowAt(TPopupComboVT *popup, QPoint topLeft, const QString &folder)
    {
        popup->SetRootPIDL(GetPIDLFromPath(folder));
        popup->move(topLeft);
        popup->FormResize();
        popup->CorrectFormPosition(topLeft.x());
        popup->show();
        QApplication::processEvents();
    }

    static QStringList Names(const TPopupComboVT *popup)
    {
        QStringList names;
        for (int i = 0; i < popup->GetItemCount(); ++i)
            names << popup->Node(i)->DisplayName;
        return names;
    }
    // The comparison is case-sensitive, so "Beta" is not found as "beta". Row numbers shift when
    // rows are inserted, so look a row up again after AddItem.
    static int RowOf(const TPopupComboVT *popup, const QString &name)
    {
        for (int i = 0; i < popup->GetItemCount(); ++i)
            if (popup->Node(i)->DisplayName == name)
                return i;
        // A fatal ASSERT needs a function returning void, so a missing row is recorded as an
        // ordinary failure and the test runs on with -1.
        ADD_FAILURE() << "no row " << name.toStdString();
        return -1;
    }
    // A Qt scroll area gets its mouse events on the viewport, and RowRect and ArrowRect are used
    // in the viewport's coordinates. Key events go to VT() itself instead.
    static QWidget *ListOf(TPopupComboVT *popup) { return popup->VT()->viewport(); }
    // The mouse moving over a list, as the window system reports it.
    static void MoveMouse(TPopupComboVT *popup, QPoint pos)
    {
        QWidget *list = ListOf(popup);
        QMouseEvent move(QEvent::MouseMove, pos, list->mapToGlobal(pos), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        // sendEvent delivers at once, so the pop-up has handled the move when this returns.
        QApplication::sendEvent(list, &move);
    }
    static QPoint ArrowOf(TPopupComboVT *popup, int row) { return popup->ArrowRect(row).center(); }
    // A third of the way along the row is on the text, clear of the arrow column: for a row
    // starting at 0 and 150 wide, x is 50. A click there chooses the row instead of expanding it.
    static QPoint TextOf(TPopupComboVT *popup, int row)
    {
        const QRect r = popup->RowRect(row);
        return QPoint(r.left() + r.width() / 3, r.center().y());
    }
    static void ClickArrow(TPopupComboVT *popup, const QString &name)
    {
        QTest::mouseClick(ListOf(popup), Qt::LeftButton, {}, ArrowOf(popup, RowOf(popup, name)));
        QApplication::processEvents();
    }
    // The pointer alone proves nothing, since a sub-pop-up object can outlive its closing. The
    // parent's flag and the real visibility must both agree.
    static bool Open(const TPopupComboVT *popup)
    {
        return popup && popup->IsShowingSubMenu() && popup->SubForm() && popup->SubForm()->isVisible();
    }

    QTemporaryDir Tmp;
    QString Root;
    // Declared before Owner on purpose. Members are destroyed in reverse order, so Owner takes the
    // pop-ups down while the model they point to still exists.
    TFailingModel Model;
    QWidget Owner;
    TPopupComboVT *Popup = nullptr; // owned by Owner
    std::vector<TReport> Reports;
};

TEST_F(PopupTest, ListsSubFoldersAlphabeticallyWithoutRegardToCase)
{
    // Created out of order, with mixed case. A plain byte comparison would give Apricot, Banana,
    // apple, cherry, so the expected order below tells the two sorts apart.
    for (const char *d : {"cherry", "Banana", "apple", "Apricot"})
        ASSERT_TRUE(QDir().mkpath(P(QStringLiteral("fruit/")) + QLatin1String(d)));
    // By name this file would come first, so it would show up at once if files were listed.
    ASSERT_TRUE(testsupport::WriteFile(P(QStringLiteral("fruit/a-file")), "x"));
    Popup->SetRootPIDL(GetPIDLFromPath(P(QStringLiteral("fruit"))));
    EXPECT_EQ(Names(Popup), (QStringList{QStringLiteral("apple"), QStringLiteral("Apricot"), QStringLiteral("Banana"),
                                         QStringLiteral("cherry")}))
        << "folders only, case ignored";
    EXPECT_EQ(Popup->Items(), Names(Popup)) << "the texts follow the rows";
    // A fresh list for the same folder has another address, so the contents are compared. The
    // temporary guard lives to the end of the full expression, which keeps P valid during the
    // call.
    EXPECT_TRUE(ILIsEqual(Popup->RootPIDL(), TPidlGuard(GetPIDLFromPath(P(QStringLiteral("fruit")))).P));
    for (int i = 0; i < Popup->GetItemCount(); ++i) {
        const auto *row = Popup->Node(i);
        EXPECT_EQ(GetPathNameFromAbsoluteID(row->FullPIDL), P(QStringLiteral("fruit/")) + row->DisplayName);
        // A row filled from a list holds both forms: the absolute one, and its last element
        // relative to the parent. FullPath stays empty, as it belongs to rows filled from paths.
        EXPECT_TRUE(ILIsEqual(row->SimplePIDL, ILFindLastID(row->FullPIDL)));
        EXPECT_TRUE(row->FullPath.isEmpty());
        EXPECT_FALSE(row->IsSeparator);
    }
}

TEST_F(PopupTest, HiddenFoldersFollowShowHidden)
{
    ASSERT_TRUE(QDir().mkpath(P(QStringLiteral("alpha/.secret"))));
    // Showing comes first, so the second round also proves that a refill drops the row that was
    // there. Both ways of filling are checked against the same flag.
    for (const bool hidden : {true, false}) {
        SCOPED_TRACE(hidden);
        // Must be set before the fill, because the filter is applied while the folder is being
        // listed.
        Popup->ShowHidden = hidden;
        Popup->SetRootPIDL(GetPIDLFromPath(P(QStringLiteral("alpha"))));
        EXPECT_EQ(Names(Popup).contains(QStringLiteral(".secret")), hidden);
        Popup->SetRootPath(P(QStringLiteral("alpha")));
        EXPECT_EQ(Names(Popup).contains(QStringLiteral(".secret")), hidden);
    }
}

TEST_F(PopupTest, DesktopAndComputerKeepTheShellOrder)
{
    for (PCItemIDList root : {PCItemIDList(TLDesktopVirtPIDL), PCItemIDList(TLMyComputerPIDL)}) {
        ASSERT_NE(root, nullptr);
        TIDListArray shell;
        ASSERT_TRUE(Model.EnumeratePIDL(root, true, true, shell));
        // The pop-up takes over the list it gets, so it receives a copy; the shared global list
        // has to survive.
        Popup->SetRootPIDL(ILClone(root));
        ASSERT_EQ(size_t(Popup->GetItemCount()), shell.size());
        // Compared row by row with the model's raw result: sorting by name, as done for ordinary
        // folders, would break this wherever the shell's order is not alphabetical.
        for (size_t i = 0; i < shell.size(); ++i)
            EXPECT_TRUE(ILIsEqual(Popup->Node(int(i))->FullPIDL, shell[i])) << "row " << i;
        ILFreeArray(shell);
    }
}

TEST_F(PopupTest, FolderWithoutSubFoldersIsAnError)
{
    struct TCase
    {
        const char *Name;
        QString Folder;
        bool ByPath;
    };
    const TCase cases[] = {
        {"folder with a file only, by list", P(QStringLiteral("gamma")), false},
        {"folder with a file only, by path", P(QStringLiteral("gamma")), true},
        {"gone folder, by path", P(QStringLiteral("nothing-here")), true},
    };
    // Pins the real text once. Without it, the comparison in the loop could pass with two lookups
    // that both failed in the same way.
    ASSERT_EQ(TLText("TLFolderEmpty"), QStringLiteral("Folder is empty"));
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        Popup->SetRootPIDL(GetPIDLFromPath(Root)); // something to replace
        ASSERT_GT(Popup->GetItemCount(), 0);
        try {
            if (c.ByPath)
                Popup->SetRootPath(c.Folder);
            else
                Popup->SetRootPIDL(GetPIDLFromPath(c.Folder));
            // Reached only when the fill returned normally. An exception of another type isn't
            // caught here and fails the test through gtest.
            ADD_FAILURE() << "no error";
        } catch (const EListError &e) {
            EXPECT_EQ(e.Message(), TLText("TLFolderEmpty"));
        }
        // The rows of Root were there before the attempt, so zero shows that a failed fill leaves
        // the pop-up empty and doesn't bring the old rows back.
        EXPECT_EQ(Popup->GetItemCount(), 0);
        EXPECT_TRUE(Popup->Items().isEmpty());
    }
    // Nil and an empty path change nothing.
    Popup->SetRootPIDL(GetPIDLFromPath(Root));
    Popup->SetRootPIDL(nullptr);
    Popup->SetRootPath(QString());
    // The four are alpha, Beta, delta and gamma; the deeper folders and gamma's file don't count.
    EXPECT_EQ(Popup->GetItemCount(), 4);
}

TEST_F(PopupTest, RowsFromPathsTextsAndTheHighlightedPath)
{
    Popup->SetRootPath(Root);
    QStringList ordered;
    {
        std::unique_ptr<QStringList> paths;
        ASSERT_TRUE(Model.EnumeratePath(Root, true, true, true, paths));
        for (const QString &path : *paths)
            ordered << QFileInfo(path).fileName();
    }
    EXPECT_EQ(Names(Popup), ordered) << "the model's own order";
    const int folderIcon = GetAssociatedIcon(QString(), false, FILE_ATTRIBUTE_DIRECTORY);
    for (int i = 0; i < Popup->GetItemCount(); ++i) {
        const auto *row = Popup->Node(i);
        EXPECT_EQ(row->FullPIDL, nullptr);
        EXPECT_EQ(row->FullPath, P(row->DisplayName));
        // Rows from paths know at fill time whether there is something below them. Rows from lists
        // differ: there gamma starts with an arrow and loses it when opening fails.
        EXPECT_EQ(row->HasSubFolder, row->DisplayName != QLatin1String("gamma")) << row->DisplayName.toStdString();
        EXPECT_EQ(row->ClosedImageIndex, folderIcon);
    }

    // Both of the first two go in at position 0, so "Top" pushes the separator down to row 1.
    // Position 99 is past the end and means append: 4 + 3 rows make 7, with "Last" at 6. The text
    // "-" is what makes a row a separator.
    Popup->AddItem(QStringLiteral("-"), QString(), -1, 0);
    Popup->AddItem(QStringLiteral("Top"), QStringLiteral("key"), 7, 0);
    Popup->AddItem(QStringLiteral("Last"), QString(), -1, 99);
    EXPECT_EQ(Popup->GetItemCount(), 7);
    EXPECT_EQ(Popup->Node(0)->Tag, QStringLiteral("key"));
    EXPECT_EQ(Popup->Node(0)->ClosedImageIndex, 7);
    EXPECT_TRUE(Popup->Node(1)->IsSeparator);
    EXPECT_EQ(Popup->Node(6)->DisplayName, QStringLiteral("Last"));
    EXPECT_EQ(Popup->Items().first(), QStringLiteral("Top"));

    // The panel is in alpha/a2/deep: alpha is on its path, nothing else.
    TPidlGuard here(GetPIDLFromPath(P(QStringLiteral("alpha/a2/deep"))));
    // The pop-up is lent this pointer while the guard keeps the list. It is set before the fill,
    // which decides what is bold.
    Popup->PIDLPathToHighlight = here.P;
    Popup->SetRootPIDL(GetPIDLFromPath(Root));
    for (int i = 0; i < Popup->GetItemCount(); ++i)
        EXPECT_EQ(Popup->Node(i)->Bolded, Popup->Node(i)->DisplayName == QLatin1String("alpha"));
    // The guard dies at the end of this test but the pop-up lives on in the fixture, so the
    // borrowed pointer is taken back first.
    Popup->PIDLPathToHighlight = nullptr;
}

TEST_F(PopupTest, WidthFollowsTheLongestTextWithinTheOwnersBounds)
{
    const QString longName(60, QLatin1Char('w'));
    ASSERT_TRUE(QDir().mkpath(P(QStringLiteral("wide/")) + longName));
    ASSERT_TRUE(QDir().mkpath(P(QStringLiteral("wide/x"))));
    Popup->SetRootPIDL(GetPIDLFromPath(P(QStringLiteral("wide"))));
    const int textWidth = QFontMetrics(Popup->VT()->font()).horizontalAdvance(longName);
    EXPECT_GT(Popup->GetWidth(), textWidth + 16) << "text, image and arrow column";
    // No FormResize was called: the fill itself has already given the form its size.
    EXPECT_EQ(Popup->width(), Popup->GetWidth());
    EXPECT_EQ(Popup->height(), Popup->GetHeight());
    EXPECT_GE(Popup->GetHeight(), 2 * Popup->RowHeight());

    // Room for one row where two are needed, and narrower than the long name, so both limits have
    // to bite.
    Popup->setMaximumSize(150, Popup->RowHeight() + 2);
    Popup->FormResize();
    EXPECT_EQ(Popup->width(), 150);
    EXPECT_EQ(Popup->height(), Popup->RowHeight() + 2) << "the list scrolls instead";
}

TEST_F(PopupTest, PlacementOnTheMonitor)
{
    const QRect monitor(0, 0, 800, 600);
    struct TCase
    {
        const char *Name;
        QRect Form;
        int LeftEdgeOfCaller;
        QPoint Expected;
    };
    // Right edge: 700 + 150 = 850 passes 800, so the form goes to 600 - 150 = 450. Bottom: 500 +
    // 200 = 700 passes 600, so the top becomes 600 - 200 = 400. Height 900 would give 600 - 900 =
    // -300, raised to 0. With the caller at 100 the flip gives 100 - 150 = -50, also raised to 0.
    const TCase cases[] = {
        {"fits", QRect(100, 100, 150, 200), 50, QPoint(100, 100)},
        {"right edge: opens left of the caller", QRect(700, 100, 150, 200), 600, QPoint(450, 100)},
        {"bottom edge: moves up", QRect(100, 500, 150, 200), 50, QPoint(100, 400)},
        {"taller than the monitor: top stays on it", QRect(100, 100, 150, 900), 50, QPoint(100, 0)},
        {"flip past the left edge: kept on the monitor", QRect(700, 100, 150, 200), 100, QPoint(0, 100)},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        // A static function of plain rectangles, so the result doesn't depend on the screen the
        // tests run on.
        const QRect placed = TPopupComboVT::PlaceOnMonitor(c.Form, c.LeftEdgeOfCaller, monitor);
        EXPECT_EQ(placed.topLeft(), c.Expected);
        // Placement moves the form but doesn't shrink it, even when it is taller than the monitor.
        EXPECT_EQ(placed.size(), c.Form.size());
    }
}

TEST_F(PopupTest, CascadeOpensBesideTheRowAndFlipsAtTheRightEdge)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    ShowAt(Popup, QPoint(20, 30), Root);
    ClickArrow(Popup, QStringLiteral("alpha"));
    ASSERT_TRUE(Open(Popup));
    TPopupComboVT *level2 = Popup->SubForm();
    EXPECT_EQ(Names(level2), (QStringList{QStringLiteral("a1"), QStringLiteral("a2")}));
    EXPECT_EQ(level2->NestingTag(), 1);
    // QRect::right() is left + width - 1, hence the + 1. A form at 20 that is 150 wide has right()
    // 169, so its sub-pop-up starts at 170 - 4 = 166.
    EXPECT_EQ(level2->x(), Popup->frameGeometry().right() + 1 - 4) << "4 pixels of overlap";
    const int row = RowOf(Popup, QStringLiteral("alpha"));
    EXPECT_EQ(level2->y(), ListOf(Popup)->mapToGlobal(Popup->RowRect(row).topLeft()).y());
    EXPECT_TRUE(Popup->Node(row)->Expanded);

    // The same cascade against the right edge of the screen.
    Popup->hide();
    Popup->SetRootPIDL(GetPIDLFromPath(Root));
    // Leaves 10 pixels free at the right, too few for a sub-pop-up. The width is read here, so the
    // rows of Root must be filled in before.
    const int left = screen.right() + 1 - Popup->width() - 10;
    ShowAt(Popup, QPoint(left, 30), Root);
    // If the first level had been moved itself, it would no longer stand at the edge and the flip
    // below would prove nothing.
    ASSERT_EQ(Popup->x(), left);
    ClickArrow(Popup, QStringLiteral("alpha"));
    ASSERT_TRUE(Open(Popup));
    level2 = Popup->SubForm();
    // Flipped, the two forms touch without the 4 pixels of overlap used on the right.
    EXPECT_EQ(level2->x(), Popup->x() - level2->width()) << "opens to the left of its parent";
    EXPECT_LE(level2->frameGeometry().right(), screen.right());
}

TEST_F(PopupTest, EscapeClosesOneLevelAndAChoiceIsReportedOnce)
{
    struct TCase
    {
        const char *Name;
        bool ByKey;
    };
    for (const TCase c : {TCase{"Enter", true}, TCase{"click", false}}) {
        SCOPED_TRACE(c.Name);
        // Both rounds share one fixture, so the report of the first must not be counted in the
        // second.
        Reports.clear();
        ShowAt(Popup, QPoint(20, 30), Root);
        ClickArrow(Popup, QStringLiteral("alpha"));
        ASSERT_TRUE(Open(Popup));
        TPopupComboVT *level2 = Popup->SubForm();
        ClickArrow(level2, QStringLiteral("a2"));
        ASSERT_TRUE(Open(level2));
        TPopupComboVT *level3 = level2->SubForm();
        EXPECT_EQ(Names(level3), QStringList{QStringLiteral("deep")});

        // Escape in level 3 closes level 3 only.
        QTest::keyClick(level3->VT(), Qt::Key_Escape);
        QApplication::processEvents();
        EXPECT_FALSE(level3->isVisible());
        EXPECT_TRUE(level2->isVisible());
        EXPECT_TRUE(Popup->isVisible());
        EXPECT_FALSE(level2->IsShowingSubMenu());
        // Without an active window Qt reports no focus widget at all, and then the focus can't be
        // checked.
        EXPECT_TRUE(level2->VT()->hasFocus() || !QApplication::focusWidget());
        EXPECT_TRUE(Reports.empty()) << "nothing reaches the owner";

        // A choice in level 2 closes the cascade and is reported once.
        const int a1 = RowOf(level2, QStringLiteral("a1"));
        if (c.ByKey) {
            QTest::keyClick(level2->VT(), Qt::Key_Home);
            // Return chooses the focused row, so the focus must be known to be on a1 before the
            // key is sent.
            ASSERT_EQ(level2->FocusedRow(), a1);
            QTest::keyClick(level2->VT(), Qt::Key_Return);
        } else {
            QTest::mouseClick(ListOf(level2), Qt::LeftButton, {}, TextOf(level2, a1));
        }
        QApplication::processEvents(); // the emptied pop-up frees its sub-pop-ups now
        QApplication::processEvents();
        // Fatal, because the lines below read Reports[0]. The choice is made in level 2, yet the
        // owner hears of it once, with the first-level pop-up as sender. Don't use level2 or
        // level3 from here on, since they may be gone.
        ASSERT_EQ(Reports.size(), 1u);
        EXPECT_EQ(Reports[0].Sender, Popup);
        EXPECT_TRUE(Reports[0].Selected);
        EXPECT_FALSE(Reports[0].LostFocus);
        EXPECT_EQ(Reports[0].PidlPath, P(QStringLiteral("alpha/a1")));
        EXPECT_FALSE(Popup->isVisible());
        EXPECT_EQ(Popup->SubForm(), nullptr);
    }
}

TEST_F(PopupTest, LeftClosesALevelAndRightOpensOne)
{
    ShowAt(Popup, QPoint(20, 30), Root);
    QTest::keyClick(Popup->VT(), Qt::Key_Home);
    ASSERT_EQ(Popup->FocusedRow(), RowOf(Popup, QStringLiteral("alpha")));
    // The key does what a click on the arrow does, for the focused row.
    QTest::keyClick(Popup->VT(), Qt::Key_Right);
    ASSERT_TRUE(Open(Popup));
    QTest::keyClick(Popup->SubForm()->VT(), Qt::Key_Left);
    QApplication::processEvents();
    EXPECT_FALSE(Open(Popup));
    EXPECT_TRUE(Popup->isVisible());
    EXPECT_TRUE(Reports.empty());
    // Escape at the first level asks the owner to close, without a choice.
    QTest::keyClick(Popup->VT(), Qt::Key_Escape);
    ASSERT_EQ(Reports.size(), 1u);
    EXPECT_FALSE(Reports[0].Selected);
    EXPECT_FALSE(Reports[0].LostFocus);
    // Together with the two flags this is how an owner recognises a plain cancel: neither chosen
    // nor lost focus, and no list.
    EXPECT_TRUE(Reports[0].PidlPath.isEmpty());
}

TEST_F(PopupTest, ClickElsewhereClosesTheWholeCascade)
{
    ShowAt(Popup, QPoint(20, 30), Root);
    ClickArrow(Popup, QStringLiteral("alpha"));
    ASSERT_TRUE(Open(Popup));
    TPopupComboVT *level2 = Popup->SubForm();
    // Back in the parent: the sub-pop-up closes, the parent stays.
    QTest::mouseClick(level2, Qt::LeftButton, {}, level2->mapFromGlobal(Popup->mapToGlobal(QPoint(5, 5))));
    QApplication::processEvents();
    EXPECT_FALSE(level2->isVisible());
    EXPECT_TRUE(Popup->isVisible());
    EXPECT_TRUE(Reports.empty());

    ClickArrow(Popup, QStringLiteral("alpha"));
    ASSERT_TRUE(Open(Popup));
    // Fetched again, since the pop-up opened the second time need not be the same object.
    level2 = Popup->SubForm();
    // The click is sent to the deepest level though it lies outside it, so the screen point is
    // converted to that level's own coordinates.
    const QPoint far = level2->mapFromGlobal(QPoint(790, 590));
    ASSERT_FALSE(Popup->frameGeometry().contains(QPoint(790, 590)));
    QTest::mouseClick(level2, Qt::LeftButton, {}, far);
    QApplication::processEvents();
    ASSERT_EQ(Reports.size(), 1u);
    // This flag is what separates a click elsewhere from Escape, which reports neither flag.
    EXPECT_TRUE(Reports[0].LostFocus);
    EXPECT_FALSE(Reports[0].Selected);
    EXPECT_FALSE(Popup->isVisible());
}

TEST_F(PopupTest, HoverOpensTheRowUnderTheMouseWhenTheDelayEnds)
{
    struct TCase
    {
        const char *Name;
        QString MovedTo; // the row under the mouse when the timer fires
        bool OntoArrow;
        bool Opens;
    };
    const TCase cases[] = {
        {"stays on the arrow", QStringLiteral("alpha"), true, true},
        {"moved to another row's text", QStringLiteral("delta"), false, true},
        {"moved to a row without sub-folders", QStringLiteral("plain text"), false, false},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        ShowAt(Popup, QPoint(20, 30), Root);
        // Added after ShowAt, because a fill replaces the rows. It has neither list nor path, so
        // there is nothing to open below it.
        Popup->AddItem(QStringLiteral("plain text"), QString(), -1, -1);
        MoveMouse(Popup, ArrowOf(Popup, RowOf(Popup, QStringLiteral("alpha"))));
        QApplication::processEvents();
        EXPECT_TRUE(Popup->Node(RowOf(Popup, QStringLiteral("alpha")))->HotTrackedButton);
        const int target = RowOf(Popup, c.MovedTo);
        // The second move decides the result: what opens is the row under the mouse when the delay
        // ends, not the row where the delay began. In the second case that is delta, though
        // alpha's arrow was touched first.
        MoveMouse(Popup, c.OntoArrow ? ArrowOf(Popup, target) : TextOf(Popup, target));
        EXPECT_FALSE(Open(Popup)) << "not before the delay";
        if (c.Opens) {
            // Returns as soon as the sub-pop-up is open, so 3000 ms is a limit and not a fixed
            // wait.
            ASSERT_TRUE(QTest::qWaitFor([&] { return Open(Popup); }, 3000));
            EXPECT_EQ(GetPathNameFromAbsoluteID(Popup->SubForm()->RootPIDL()), P(c.MovedTo));
        } else {
            // Something that must not happen: past the hover delay, still closed.
            QTest::qWait(TPopupComboVT::kHoverDelayMs + 300);
            EXPECT_FALSE(Open(Popup));
        }
        Popup->hide();
    }
}

TEST_F(PopupTest, ASubFolderThatCannotBeListedLosesItsArrow)
{
    // Root itself can still be listed, so delta gets its row; the refusal comes when delta is
    // opened.
    Model.FailPaths.insert(P(QStringLiteral("delta")));
    struct TCase
    {
        const char *Name;
        QString Row;
        std::function<void()> Before;
    };
    const TCase cases[] = {
        {"no sub-folder inside", QStringLiteral("gamma"), [] {}},
        {"listing refused", QStringLiteral("delta"), [] {}},
        {"removed after the listing", QStringLiteral("Beta"),
         [this] { ASSERT_TRUE(QDir(P(QStringLiteral("Beta"))).removeRecursively()); }},
    };
    ShowAt(Popup, QPoint(20, 30), Root);
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        // Looked up once per case. A failed attempt takes the arrow away but keeps the row, so the
        // number still holds for the checks below.
        const int row = RowOf(Popup, c.Row);
        ASSERT_TRUE(Popup->Node(row)->HasSubFolder) << "an arrow before the attempt";
        c.Before();
        ClickArrow(Popup, c.Row);
        EXPECT_FALSE(Open(Popup));
        EXPECT_EQ(Popup->SubForm(), nullptr);
        EXPECT_FALSE(Popup->Node(row)->HasSubFolder);
        EXPECT_TRUE(Popup->isVisible());
        // A second attempt opens nothing either, and the others still open.
        Popup->Expand(row);
        EXPECT_FALSE(Open(Popup));
    }
    // A failed sub-folder stays a matter of its row: the owner isn't asked to close anything, and
    // the error raised for an empty folder doesn't reach the caller.
    EXPECT_TRUE(Reports.empty());
    ClickArrow(Popup, QStringLiteral("alpha"));
    EXPECT_TRUE(Open(Popup));
}

TEST_F(PopupTest, TextRowsCascadeAndReportTheirPath)
{
    // Filled by path and therefore not through ShowAt, which fills from a list.
    Popup->SetRootPath(Root);
    Popup->move(20, 30);
    Popup->show();
    ClickArrow(Popup, QStringLiteral("alpha"));
    ASSERT_TRUE(Open(Popup));
    TPopupComboVT *level2 = Popup->SubForm();
    EXPECT_EQ(level2->RootPath(), P(QStringLiteral("alpha")));
    QTest::keyClick(level2->VT(), Qt::Key_End);
    // Key_Enter is the keypad key in Qt; the main one, Key_Return, is covered by the Escape test.
    QTest::keyClick(level2->VT(), Qt::Key_Enter);
    QApplication::processEvents();
    ASSERT_EQ(Reports.size(), 1u);
    EXPECT_TRUE(Reports[0].PidlPath.isEmpty()) << "a text row has no list";
    EXPECT_EQ(Reports[0].StringPath, P(QStringLiteral("alpha/a2")));
}

// Icon answers are applied only to the row that asked, with the list it asked for.
class PopupIconTest : public PopupTest
{
protected:
    // An answer as the engine delivers it; the pop-up must release it.
    void Deliver(TPopupComboVT *popup, const void *item, PCItemIDList pidl, bool open, int index)
    {
        // Built on the heap with a count of 1, so the pop-up's release is the last one. The
        // request has its own copy of the list, and Item serves as a mere address to identify the
        // row.
        auto *request = new TShellIconThreadRequest;
        request->ID = kThreadRequestIcon;
        request->Window = popup;
        request->Item = const_cast<void *>(item);
        request->PIDL = ILClone(pidl);
        request->Open = open;
        request->ImageIndex = index;
        request->RefCount = 1;
        // May live on the stack, because sendEvent returns after delivery and doesn't take the
        // event over, unlike postEvent.
        TWMThreadRequest msg(WM_COMMONTHREADCALLBACK, kThreadRequestIcon, request);
        QCoreApplication::sendEvent(popup, &msg);
    }
};

TEST_F(PopupIconTest, AnswersForGoneOrChangedRowsAreIgnored)
{
    // The counter is global, so the checks compare with this starting value and not with zero.
    const int alive = ThreadRequestsAlive.load();
    const int placeholder = GetAssociatedIcon(QString(), true, FILE_ATTRIBUTE_DIRECTORY);
    GlobalThreadManager()->SetEnabled(false); // only the answers below arrive
    // The manager is shared by the whole program. The guard switches it back on even when an
    // ASSERT leaves the test early.
    const auto enable = qScopeGuard([] { GlobalThreadManager()->SetEnabled(true); });
    Popup->SetRootPIDL(GetPIDLFromPath(Root));
    const auto *alpha = Popup->Node(RowOf(Popup, QStringLiteral("alpha")));
    const auto *beta = Popup->Node(RowOf(Popup, QStringLiteral("Beta")));
    EXPECT_EQ(alpha->ClosedImageIndex, placeholder);
    EXPECT_EQ(alpha->OpenedImageIndex, placeholder);

    // The Open flag picks the field: 3 goes to the closed image and 21 to the opened one, and
    // neither disturbs the other.
    Deliver(Popup, alpha, alpha->FullPIDL, false, 3);
    Deliver(Popup, alpha, alpha->FullPIDL, true, 21);
    EXPECT_EQ(alpha->ClosedImageIndex, 3);
    EXPECT_EQ(alpha->OpenedImageIndex, 21);

    Deliver(Popup, beta, alpha->FullPIDL, false, 9) /* the row's list differs */;
    EXPECT_EQ(beta->ClosedImageIndex, placeholder);

    // Refilled: the old row is gone, even if a new one reuses its address.
    TPidlGuard oldAlpha(ILClone(alpha->FullPIDL));
    // Kept as an address to send back, not to be read: the refill destroys the row. Its list had
    // to be cloned beforehand for the same reason.
    const void *oldItem = alpha;
    Popup->SetRootPIDL(GetPIDLFromPath(P(QStringLiteral("alpha"))));
    Deliver(Popup, oldItem, oldAlpha.P, false, 9);
    for (int i = 0; i < Popup->GetItemCount(); ++i)
        EXPECT_EQ(Popup->Node(i)->ClosedImageIndex, placeholder);
    EXPECT_EQ(ThreadRequestsAlive.load(), alive) << "every answer released";
}

TEST_F(PopupIconTest, TheEngineAnswersAnOpenPopupAndNotAClosedOne)
{
    const int alive = ThreadRequestsAlive.load();
    const int placeholder = GetAssociatedIcon(QString(), true, FILE_ATTRIBUTE_DIRECTORY);
    // Open: the real icons arrive.
    ShowAt(Popup, QPoint(20, 30), Root);
    const auto *alpha = Popup->Node(RowOf(Popup, QStringLiteral("alpha")));
    // The answers arrive as events, so the wait has to keep the event loop running. The row
    // pointer stays good until the next fill.
    ASSERT_TRUE(QTest::qWaitFor([&] { return alpha->ClosedImageIndex != placeholder; }, 5000));
    EXPECT_EQ(alpha->ClosedImageIndex, GetShellIconIndex(alpha->FullPIDL));

    // The first part must have no requests left, or its late answers would mix with the steps
    // counted below.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ThreadRequestsAlive.load() == alive; }, 5000));

    // Closed before the worker answers: nothing is applied, nothing leaks.
    TCommonEventThread *worker = GlobalThreadManager()->Thread();
    // In step mode the worker goes on when told to, which fixes the moment of closing between two
    // answers instead of leaving it to chance.
    worker->SetStepModeForTest(true);
    const auto resume = qScopeGuard([worker] { worker->SetStepModeForTest(false); });
    Popup->SetRootPIDL(GetPIDLFromPath(P(QStringLiteral("alpha"))));
    worker->StepForTest(1); // one answer is ready before the close
    ASSERT_TRUE(worker->WaitStepsDoneForTest());
    Popup->hide();
    // The waiting requests are worked off after the close. The folder has just two rows, a1 and
    // a2.
    worker->StepForTest(8);
    ASSERT_TRUE(worker->WaitStepsDoneForTest());
    QTest::qWait(50); // answers that must not be applied: a short look is enough
    for (int i = 0; i < Popup->GetItemCount(); ++i) {
        EXPECT_EQ(Popup->Node(i)->ClosedImageIndex, placeholder);
        EXPECT_EQ(Popup->Node(i)->OpenedImageIndex, placeholder);
    }
    // Dropped answers must be released just like applied ones, so the count returns to where it
    // started.
    EXPECT_EQ(ThreadRequestsAlive.load(), alive);
}

} // namespace

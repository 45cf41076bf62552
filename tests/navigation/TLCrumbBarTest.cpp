// The breadcrumb bar over real folders and the real namespace: crumbs of
// shell and text locations, edit mode, scrolling when narrow, drop-target hit
// tests and the arrows' pop-ups.
#include "navigation/TLCrumbBar.h"

#include "../support/ModelFakes.h"
#include "../support/ShellModelFixture.h"
#include "../support/TestSupport.h"

#include "foundation/libTLPIDLFcts.h"
#include "imaging/clsTLImageList.h"
#include "navigation/FormSpComboVT.h"
#include "platform/shellns/TLIconRegistry.h"
#include "ui/TLSkins.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

struct TReport
{
    QString Path;
    QString PIDLPath; // parsing name of the list, empty when none came
    bool HadPIDL = false;
};

class CrumbBarTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitGlobalVariables();
        ASSERT_TRUE(Tmp.isValid());
        Files.Root = QDir(Tmp.path()).canonicalPath();
        Window.resize(700, 80);
        auto *lay = new QVBoxLayout(&Window);
        Bar = new TTLCrumbBar(&Window);
        Other = new QLineEdit(&Window);
        Other->setObjectName(QStringLiteral("OtherEdit"));
        lay->addWidget(Bar);
        lay->addWidget(Other);
        Bar->SetShellModel(&Model);
        Bar->OnNewPath = [this](QObject *sender, const QString &path, PCItemIDList pidl) {
            EXPECT_EQ(sender, Bar);
            Reports.push_back({path, pidl ? GetPathNameFromAbsoluteID(pidl) : QString(), pidl != nullptr});
        };
        Bar->OnBeginEdit = [this](QObject *) { ++BeginEdits; };
        Bar->OnEndEdit = [this](QObject *) { ++EndEdits; };
        Bar->OnBeepForTests = [this] { ++Beeps; };
        Window.show();
        Window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&Window, 5000));
    }

    void ShowPath(const QString &path)
    {
        TOwnedPidl pidl(GetPIDLFromPath(path));
        ASSERT_TRUE(pidl.P) << path.toStdString();
        Bar->SetPIDL(pidl.P);
    }
    QStringList Captions() const
    {
        QStringList l;
        for (int i = 0; i < Bar->CrumbCount(); ++i)
            l << Bar->CrumbCaption(i);
        return l;
    }
    QStringList Paths() const
    {
        QStringList l;
        for (int i = 0; i < Bar->CrumbCount(); ++i)
            l << Bar->CrumbPath(i);
        return l;
    }
    // The caption and list every level of a shell location must show.
    void ExpectShellCrumbs(PCItemIDList location)
    {
        const int levels = std::max(1, ILGetCount(location));
        ASSERT_EQ(Bar->CrumbCount(), levels);
        for (int i = 0; i < levels; ++i) {
            PCItemIDList crumb = Bar->CrumbPIDL(i);
            ASSERT_TRUE(crumb);
            EXPECT_EQ(ILGetCount(crumb), ILIsEmpty(location) ? 0 : i + 1);
            EXPECT_TRUE(i + 1 < levels ? ILIsParent(crumb, location, false) : ILIsEqual(crumb, location));
            EXPECT_EQ(Bar->CrumbCaption(i), GetDisplayNameFromAbsoluteID(crumb));
            EXPECT_EQ(Bar->CrumbPath(i), GetPathNameFromAbsoluteID(crumb));
        }
    }
    // A point of a widget inside the bar, in the bar's coordinates.
    QPoint InBar(QWidget *w, QPoint at) const { return w->mapTo(Bar, at); }
    QLineEdit *Edit() const { return Bar->findChild<QLineEdit *>(QStringLiteral("FEditCrumb")); }
    void StartEditing()
    {
        auto *icon = Bar->findChild<QToolButton *>(QStringLiteral("MainToolbarButton"));
        ASSERT_TRUE(icon);
        QTest::mouseClick(icon, Qt::LeftButton);
        ASSERT_TRUE(Bar->Editing());
        ASSERT_TRUE(QTest::qWaitFor([this] { return Edit()->hasFocus(); }, 2000));
    }
    void Type(const QString &text, int key)
    {
        Edit()->setText(text);
        QTest::keyClick(Edit(), static_cast<Qt::Key>(key));
    }

    QTemporaryDir Tmp;
    TRootedFiles Files;
    TTestShellModel Model;
    QWidget Window;
    TTLCrumbBar *Bar = nullptr;
    QLineEdit *Other = nullptr;
    std::vector<TReport> Reports;
    int BeginEdits = 0;
    int EndEdits = 0;
    int Beeps = 0;
};

// ---- Shell locations ----------------------------------------------------------------

TEST_F(CrumbBarTest, ShellLocationsShowOneCrumbPerLevelBelowTheDesktop)
{
    const QString deep = Files.MakeDir(QStringLiteral("a/b & c/d"));
    struct TCase
    {
        const char *Name;
        PItemIDList Location;
        bool Owned;
    };
    const TCase cases[] = {
        {"Desktop", TLDesktopVirtPIDL, false},
        {"Computer", TLMyComputerPIDL, false},
        {"Trash", TLRecyclePIDL, false},
        {"deep folder", GetPIDLFromPath(deep), true},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_TRUE(c.Location);
        Bar->SetPIDL(c.Location);
        ExpectShellCrumbs(c.Location);
        EXPECT_TRUE(ILIsEqual(Bar->PIDL(), c.Location));
        EXPECT_EQ(Bar->Path(), GetPathNameFromAbsoluteID(c.Location));
        EXPECT_EQ(Bar->findChild<QToolButton *>(QStringLiteral("MainToolbarButton"))->property("imageIndex").toInt(),
                  TLImageListSysSmall().GetSystemIconIndex(c.Location));
    }
    // The Desktop is a crumb only as the location itself.
    Bar->SetPIDL(TLDesktopVirtPIDL);
    EXPECT_EQ(Captions(), QStringList{GetDisplayNameFromAbsoluteID(TLDesktopVirtPIDL)});
    // A deep folder starts with Computer and ends with its own name; "&"
    // shows literally.
    Bar->SetPIDL(cases[3].Location);
    EXPECT_EQ(Bar->CrumbCaption(0), GetDisplayNameFromAbsoluteID(TLMyComputerPIDL));
    EXPECT_EQ(Captions().mid(Bar->CrumbCount() - 3),
              (QStringList{QStringLiteral("a"), QStringLiteral("b & c"), QStringLiteral("d")}));
    EXPECT_EQ(Bar->CrumbButton(Bar->CrumbCount() - 2)->text(), QStringLiteral("b && c"));
    EXPECT_EQ(Bar->CrumbPath(Bar->CrumbCount() - 1), deep);
    for (const TCase &c : cases)
        if (c.Owned)
            ILFree(c.Location);
}

TEST_F(CrumbBarTest, TheLocationItShowsChangesNothingExceptTheDesktop)
{
    const QString folder = Files.MakeDir(QStringLiteral("same"));
    ShowPath(folder);
    QToolButton *last = Bar->CrumbButton(Bar->CrumbCount() - 1);
    ShowPath(folder);
    EXPECT_EQ(Bar->CrumbButton(Bar->CrumbCount() - 1), last);
    Bar->SetPath(folder);
    Bar->SetPath(folder + QLatin1Char('/'));
    EXPECT_EQ(Bar->CrumbButton(Bar->CrumbCount() - 1), last);
    Bar->SetPath(QStringLiteral("   "));
    Bar->SetPIDL(nullptr);
    EXPECT_EQ(Bar->CrumbButton(Bar->CrumbCount() - 1), last);
    EXPECT_EQ(Bar->Path(), folder);

    // The Desktop is always built again.
    Bar->SetPIDL(TLDesktopVirtPIDL);
    QToolButton *desktop = Bar->CrumbButton(0);
    Bar->SetPIDL(TLDesktopVirtPIDL);
    EXPECT_NE(Bar->CrumbButton(0), desktop);
    EXPECT_EQ(Bar->CrumbCount(), 1);
}

// ---- Text locations -----------------------------------------------------------------

TEST_F(CrumbBarTest, TextLocationsShowTheirCrumbs)
{
    const QString folder = Files.MakeDir(QStringLiteral("x/y"));
    const QString archive = Files.Make(QStringLiteral("x/pack.zip"));
    TOwnedPidl folderPIDL(GetPIDLFromPath(folder));
    TOwnedPidl archivePIDL(GetPIDLFromPath(archive));
    const int archiveLevels = ILGetCount(archivePIDL.P);

    // An existing folder is shown by its list, the text kept as written.
    Bar->SetPath(folder + QLatin1Char('/'));
    ExpectShellCrumbs(folderPIDL.P);
    EXPECT_EQ(Bar->Path(), folder);

    // FTP addresses: the server is the root.
    Bar->SetPath(QStringLiteral("ftp://server/dir/sub/"));
    EXPECT_EQ(Captions(), (QStringList{"ftp://server", "dir", "sub"}));
    EXPECT_EQ(Paths(), (QStringList{"/", "/dir/", "/dir/sub/"}));
    EXPECT_EQ(Bar->Path(), QStringLiteral("ftp://server/dir/sub"));
    EXPECT_EQ(Bar->PIDL(), nullptr);
    EXPECT_EQ(Bar->CrumbPIDL(0), nullptr);
    Bar->SetPath(QStringLiteral("ftp://user:secret@server/dir"));
    EXPECT_EQ(Captions(), (QStringList{"ftp://user@server", "dir"}));
    EXPECT_EQ(Paths(), (QStringList{"/", "/dir/"}));
    Bar->SetPath(QStringLiteral("FTPS://host"));
    EXPECT_EQ(Captions(), QStringList{"FTPS://host"});
    EXPECT_EQ(Paths(), QStringList{"/"});

    // Inside an archive: the file's own crumbs, then one per inner folder,
    // each path leading to its own folder from the archive's root.
    Bar->SetPath(archive + QStringLiteral("/sub/dir"));
    ASSERT_EQ(Bar->CrumbCount(), archiveLevels + 2);
    EXPECT_TRUE(ILIsEqual(Bar->CrumbPIDL(archiveLevels - 1), archivePIDL.P));
    EXPECT_EQ(Bar->CrumbCaption(archiveLevels - 1), QStringLiteral("pack.zip"));
    EXPECT_EQ(Captions().mid(archiveLevels), (QStringList{"sub", "dir"}));
    EXPECT_EQ(Paths().mid(archiveLevels), (QStringList{"/sub/", "/sub/dir/"}));
    EXPECT_EQ(Bar->CrumbPIDL(archiveLevels), nullptr);
    EXPECT_EQ(Bar->Path(), archive + QStringLiteral("/sub/dir"));
    EXPECT_TRUE(ILIsEqual(Bar->PIDL(), archivePIDL.P));
    EXPECT_EQ(Bar->findChild<QToolButton *>(QStringLiteral("MainToolbarButton"))->property("imageIndex").toInt(),
              TLImageListSysSmall().GetSystemIconIndex(archivePIDL.P));

    // Another folder of the same archive replaces the inner crumbs.
    Bar->SetPath(archive + QStringLiteral("/other"));
    EXPECT_EQ(Captions().mid(archiveLevels), QStringList{"other"});
    EXPECT_EQ(Paths().mid(archiveLevels), QStringList{"/other/"});

    // The archive file itself after its inner folder: its crumbs only.
    Bar->SetPIDL(archivePIDL.P);
    EXPECT_EQ(Bar->CrumbCount(), archiveLevels);

    // Nothing of the text exists below an existing folder: that folder's
    // crumbs, the text as the location, no empty crumb.
    Bar->SetPath(folder + QStringLiteral("/gone/deeper"));
    ExpectShellCrumbs(folderPIDL.P);
    EXPECT_EQ(Bar->Path(), folder + QStringLiteral("/gone/deeper"));
    EXPECT_FALSE(Captions().contains(QString()));

    // A text with nothing existing above it leaves the bar as it was.
    Bar->SetPath(QStringLiteral("nowhere/at/all"));
    EXPECT_EQ(Bar->Path(), folder + QStringLiteral("/gone/deeper"));
    ExpectShellCrumbs(folderPIDL.P);
}

// ---- Clicks -------------------------------------------------------------------------

TEST_F(CrumbBarTest, CrumbClicksReportTheirLevelOnce)
{
    const QString deep = Files.MakeDir(QStringLiteral("p/q/r"));
    ShowPath(deep);
    // The panel answers with the new location, which rebuilds the crumbs
    // under the click.
    Bar->OnNewPath = [this](QObject *, const QString &path, PCItemIDList pidl) {
        Reports.push_back({path, pidl ? GetPathNameFromAbsoluteID(pidl) : QString(), pidl != nullptr});
        Bar->SetPIDL(pidl);
    };
    const int q = Bar->CrumbCount() - 2;
    QTest::mouseClick(Bar->CrumbButton(q), Qt::LeftButton);
    ASSERT_EQ(Reports.size(), 1u);
    EXPECT_EQ(Reports[0].Path, Files.Root + QStringLiteral("/p/q"));
    EXPECT_EQ(Reports[0].PIDLPath, Files.Root + QStringLiteral("/p/q"));
    EXPECT_EQ(Bar->Path(), Files.Root + QStringLiteral("/p/q"));
    QApplication::processEvents(); // the old items go

    // A text crumb reports its path without a list.
    Bar->OnNewPath = [this](QObject *, const QString &path, PCItemIDList pidl) {
        Reports.push_back({path, QString(), pidl != nullptr});
    };
    Bar->SetPath(QStringLiteral("ftp://server/dir/sub"));
    QTest::mouseClick(Bar->CrumbButton(1), Qt::LeftButton);
    ASSERT_EQ(Reports.size(), 2u);
    EXPECT_EQ(Reports[1].Path, QStringLiteral("/dir/"));
    EXPECT_FALSE(Reports[1].HadPIDL);
}

TEST_F(CrumbBarTest, AnArrowWithoutSubFoldersBeepsAndOpensNothing)
{
    const QString leaf = Files.MakeDir(QStringLiteral("leaf"));
    Files.Make(QStringLiteral("leaf/file.txt"));
    ShowPath(leaf);
    QTest::mouseClick(Bar->CrumbArrow(Bar->CrumbCount() - 1), Qt::LeftButton);
    EXPECT_EQ(Beeps, 1);
    EXPECT_TRUE(Reports.empty());
    EXPECT_EQ(Bar->PopupedItem(), nullptr);
    EXPECT_FALSE(Bar->CrumbArrow(Bar->CrumbCount() - 1)->isChecked());
}

// The row of a pop-up showing a name; -1 when none does.
int RowOf(const TPopupComboVT *popup, const QString &name)
{
    for (int i = 0; i < popup->GetItemCount(); ++i)
        if (popup->Node(i)->DisplayName == name)
            return i;
    return -1;
}

TEST_F(CrumbBarTest, AChoiceInASecondLevelPopupIsReportedOnce)
{
    Files.MakeDir(QStringLiteral("top/alpha/x"));
    const QString y = Files.MakeDir(QStringLiteral("top/alpha/y"));
    Files.MakeDir(QStringLiteral("top/beta"));
    ShowPath(Files.Root + QStringLiteral("/top"));
    QToolButton *arrow = Bar->CrumbArrow(Bar->CrumbCount() - 1);
    QTest::mouseClick(arrow, Qt::LeftButton);
    TPopupComboVT *popup = Bar->Popup();
    ASSERT_TRUE(QTest::qWaitFor([&] { return popup->isVisible(); }, 2000));
    EXPECT_EQ(Beeps, 0);
    EXPECT_TRUE(arrow->isChecked());
    EXPECT_EQ(Bar->PopupedItem(), arrow);
    EXPECT_EQ(popup->Items(), (QStringList{"alpha", "beta"}));
    // Under the arrow, somewhat to its left, within the default limits.
    const QPoint arrowBottomRight = arrow->mapToGlobal(QPoint(arrow->width(), arrow->height()));
    EXPECT_EQ(popup->y(), arrowBottomRight.y());
    EXPECT_EQ(popup->x(), arrowBottomRight.x() - PxlDPI(60));
    EXPECT_EQ(popup->maximumWidth(), PxlDPI(300));
    EXPECT_EQ(popup->maximumHeight(), PxlDPI(400));
    EXPECT_EQ(popup->minimumWidth(), PxlDPI(120));
    EXPECT_GE(popup->width(), PxlDPI(120));

    const int alpha = RowOf(popup, QStringLiteral("alpha"));
    ASSERT_GE(alpha, 0);
    popup->Expand(alpha);
    TPopupComboVT *sub = popup->SubForm();
    ASSERT_TRUE(sub);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sub->isVisible(); }, 2000));
    EXPECT_EQ(sub->Items(), (QStringList{"x", "y"}));
    sub->SetItemIndex(static_cast<uint32_t>(RowOf(sub, QStringLiteral("y"))));
    QTest::keyClick(sub->VT(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Reports.empty(); }, 5000));
    ASSERT_EQ(Reports.size(), 1u);
    EXPECT_EQ(Reports[0].Path, y);
    EXPECT_EQ(Reports[0].PIDLPath, y);
    EXPECT_FALSE(popup->isVisible());
    EXPECT_FALSE(arrow->isChecked());
    EXPECT_EQ(Bar->PopupedItem(), nullptr);
    EXPECT_EQ(popup->GetItemCount(), 0);

    // Opened again and left with Escape: nothing reported, the arrow
    // unchecked.
    QTest::mouseClick(arrow, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return popup->isVisible(); }, 2000));
    Bar->SetPopupMaxWidth(150);
    Bar->SetPopupMaxHeight(90);
    QTest::keyClick(popup->VT(), Qt::Key_Escape);
    EXPECT_FALSE(popup->isVisible());
    EXPECT_FALSE(arrow->isChecked());
    EXPECT_EQ(Reports.size(), 1u);
    // The bar's own limits, once set.
    QTest::mouseClick(arrow, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return popup->isVisible(); }, 2000));
    EXPECT_EQ(popup->maximumWidth(), 150);
    EXPECT_EQ(popup->maximumHeight(), 90);
    QTest::keyClick(popup->VT(), Qt::Key_Escape);
}

TEST_F(CrumbBarTest, TheMainArrowListsTheDesktopAndItsChildren)
{
    ShowPath(Files.MakeDir(QStringLiteral("m")));
    auto *mainArrow = Bar->findChild<QToolButton *>(QStringLiteral("TLCrumb_MainArrow"));
    ASSERT_TRUE(mainArrow);
    QTest::mouseClick(mainArrow, Qt::LeftButton);
    TPopupComboVT *popup = Bar->Popup();
    ASSERT_TRUE(QTest::qWaitFor([&] { return popup->isVisible(); }, 2000));
    EXPECT_TRUE(mainArrow->isChecked());
    ASSERT_GE(popup->GetItemCount(), 3);
    ASSERT_TRUE(popup->Node(0)->FullPIDL);
    EXPECT_TRUE(ILIsEmpty(popup->Node(0)->FullPIDL));
    EXPECT_TRUE(popup->Node(1)->IsSeparator);
    EXPECT_GE(RowOf(popup, GetDisplayNameFromAbsoluteID(TLMyComputerPIDL)), 2);
    EXPECT_EQ(popup->maximumWidth(), PxlDPI(200));
    EXPECT_EQ(popup->pos(), mainArrow->mapToGlobal(QPoint(0, mainArrow->height())));

    // Choosing the Desktop row reports the Desktop by its list.
    popup->SetItemIndex(0);
    QTest::keyClick(popup->VT(), Qt::Key_Return);
    ASSERT_EQ(Reports.size(), 1u);
    EXPECT_TRUE(Reports[0].HadPIDL);
    EXPECT_EQ(Reports[0].Path, GetPathNameFromAbsoluteID(TLDesktopVirtPIDL));
    EXPECT_FALSE(mainArrow->isChecked());
}

TEST_F(CrumbBarTest, FilterIndicatorAndHints)
{
    auto *filter = Bar->findChild<QToolButton *>(QStringLiteral("FilteredDirButton"));
    ASSERT_TRUE(filter);
    EXPECT_FALSE(filter->isVisible());
    int clicks = 0;
    Bar->OnFilterButtonClick = [&](QObject *s) {
        EXPECT_EQ(s, Bar);
        ++clicks;
    };
    Bar->SetFilterButtonVisible(true);
    Bar->SetFilterButtonHint(QStringLiteral("filtered"));
    EXPECT_TRUE(filter->isVisible());
    EXPECT_EQ(filter->toolTip(), QStringLiteral("filtered"));
    QTest::mouseClick(filter, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
    // The leading icon moves right of the indicator.
    auto *icon = Bar->findChild<QToolButton *>(QStringLiteral("MainToolbarButton"));
    EXPECT_GE(icon->x(), filter->geometry().right());

    ShowPath(Files.MakeDir(QStringLiteral("h/i")));
    Bar->SetHint(QStringLiteral("the hint"));
    EXPECT_EQ(Bar->Hint(), QStringLiteral("the hint"));
    for (int i = 0; i < Bar->CrumbCount(); ++i) {
        EXPECT_EQ(Bar->CrumbButton(i)->toolTip(), QStringLiteral("the hint"));
        EXPECT_EQ(Bar->CrumbArrow(i)->toolTip(), QStringLiteral("the hint"));
    }
}

TEST_F(CrumbBarTest, ColoursScaleAndContextMenu)
{
    ShowPath(Files.MakeDir(QStringLiteral("c/d")));
    auto *main = Bar->findChild<QWidget *>(QStringLiteral("MainToolbar"));
    Bar->ColorActiveCaption = QColor(10, 20, 30);
    Bar->ColorInactiveCaption = QColor(200, 210, 220);
    Bar->ColorActiveCaptionText = QColor(250, 250, 250);
    Bar->ColorInactiveCaptionText = QColor(5, 5, 5);
    Bar->SetActive(false);
    EXPECT_EQ(main->palette().color(QPalette::Window), QColor(200, 210, 220));
    EXPECT_EQ(main->palette().color(QPalette::WindowText), QColor(5, 5, 5));
    EXPECT_EQ(Bar->GetColor(true, false), QColor(5, 5, 5));
    Bar->SetActive(true);
    EXPECT_TRUE(Bar->Active());
    EXPECT_EQ(main->palette().color(QPalette::Window), QColor(10, 20, 30));
    EXPECT_EQ(Bar->GetColor(false, false), QColor(250, 250, 250));
    Bar->Repaint();
    EXPECT_EQ(Bar->EditCrumb()->palette().color(QPalette::Base), QColor(200, 210, 220));
    EXPECT_EQ(Bar->EditCrumb()->palette().color(QPalette::Text), QColor(250, 250, 250));

    // A larger text makes a taller bar and a wider Go button.
    const int goWidth = Bar->GoButton()->width();
    const int parentHeight = Window.height();
    Bar->ApplyTextScale(100, 150);
    EXPECT_EQ(Bar->sizeHint().height(), MulDiv(parentHeight, 150, 100));
    Bar->SetEditing(true);
    EXPECT_EQ(Bar->GoButton()->width(), MulDiv(goWidth, 150, 100));
    Bar->SetEditing(false);

    // The context menu of the crumb row goes to the panel at the screen point.
    auto *scroller = Bar->findChild<QWidget *>(QStringLiteral("TLCrumb_ScrollWindow"));
    QObject *sender = nullptr;
    QPoint at;
    Bar->OnCrumbContextPopup = [&](QObject *s, QPoint screenPos) {
        sender = s;
        at = screenPos;
    };
    const QPoint local = Bar->CrumbButton(0)->rect().center();
    QContextMenuEvent ev(QContextMenuEvent::Mouse, local, Bar->CrumbButton(0)->mapToGlobal(local));
    QApplication::sendEvent(Bar->CrumbButton(0), &ev);
    EXPECT_EQ(sender, scroller);
    EXPECT_EQ(at, Bar->CrumbButton(0)->mapToGlobal(local));
}

// ---- Edit mode ----------------------------------------------------------------------

TEST_F(CrumbBarTest, EscapeAndFocusLossLeaveEditModeWithoutReport)
{
    const QString folder = Files.MakeDir(QStringLiteral("e"));
    ShowPath(folder);
    StartEditing();
    EXPECT_EQ(BeginEdits, 1);
    EXPECT_EQ(Edit()->text(), folder);
    EXPECT_TRUE(Bar->findChild<QToolButton *>(QStringLiteral("FGoButton"))->isVisible());
    EXPECT_FALSE(Bar->findChild<QWidget *>(QStringLiteral("MainToolbar"))->isVisible());
    // Asking again while editing neither restarts nor leaves it.
    Bar->SetEditing(true);
    EXPECT_EQ(BeginEdits, 1);
    EXPECT_TRUE(Bar->Editing());

    Type(QStringLiteral("/somewhere/else"), Qt::Key_Escape);
    EXPECT_FALSE(Bar->Editing());
    EXPECT_FALSE(Edit()->isVisible());
    EXPECT_TRUE(Bar->findChild<QWidget *>(QStringLiteral("MainToolbar"))->isVisible());
    EXPECT_EQ(EndEdits, 1);

    StartEditing();
    Edit()->setText(QStringLiteral("/tmp"));
    Other->setFocus(Qt::MouseFocusReason);
    EXPECT_TRUE(QTest::qWaitFor([this] { return !Bar->Editing(); }, 2000));
    EXPECT_EQ(EndEdits, 2);
    EXPECT_TRUE(Reports.empty());
    EXPECT_EQ(Bar->Path(), folder);
}

TEST_F(CrumbBarTest, EveryWayIntoTheEditBoxSelectsTheWholeLocation)
{
    const QString folder = Files.MakeDir(QStringLiteral("sel/inner"));
    ShowPath(folder);
    auto *row = Bar->findChild<QWidget *>(QStringLiteral("TLCrumb_ScrollWindow"));
    ASSERT_TRUE(row);
    const std::function<void()> ways[] = {
        [this] { StartEditing(); },
        // A click on the row beside the crumbs, as a user opens it.
        [&] {
            QTest::mouseClick(row, Qt::LeftButton, Qt::NoModifier, QPoint(row->width() - 2, row->height() / 2));
        },
        // The keyboard command of the panel asks the bar directly.
        [this] { Bar->SetEditing(true); },
    };
    for (size_t i = 0; i < std::size(ways); ++i) {
        SCOPED_TRACE(i);
        ways[i]();
        ASSERT_TRUE(Bar->Editing());
        EXPECT_EQ(Edit()->selectedText(), folder);
        // Typing replaces the location instead of adding to it.
        QTest::keyClicks(Edit(), QStringLiteral("/tmp"));
        EXPECT_EQ(Edit()->text(), QStringLiteral("/tmp"));
        QTest::keyClick(Edit(), Qt::Key_Escape);
        ASSERT_FALSE(Bar->Editing());
    }
    EXPECT_TRUE(Reports.empty());
}

TEST_F(CrumbBarTest, TypedPathsAreReported)
{
    const QString target = Files.MakeDir(QStringLiteral("typed dir/inner"));
    const QString home = Files.MakeDir(QStringLiteral("home"));
    const QString homeSub = Files.MakeDir(QStringLiteral("home/docs"));
    const QString file = Files.Make(QStringLiteral("typed dir/note.txt"));
    ShowPath(Files.Root + QStringLiteral("/typed dir"));
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", home.toLocal8Bit());
    qputenv("TL_CRUMB_TEST_ROOT", Files.Root.toLocal8Bit());
    struct TCase
    {
        QString Typed;
        QString Expected;
        bool ByList;
    };
    const TCase cases[] = {
        {QStringLiteral("  ") + target + QStringLiteral("  "), target, true},
        {QLatin1Char('"') + target + QLatin1Char('"'), target, true},
        {QStringLiteral("%TL_CRUMB_TEST_ROOT%/typed dir/inner"), target, true},
        {QStringLiteral("~"), home, true},
        {QStringLiteral("~/docs"), homeSub, true},
        {QStringLiteral("inner"), target, true}, // from the folder shown
        {target + QStringLiteral("/../inner"), target, true},
        {file, file, false},
        {Files.Root + QStringLiteral("/does/not/exist"), Files.Root + QStringLiteral("/does/not/exist"), false},
        {QStringLiteral("%TL_CRUMB_UNSET_VAR%/x"), QStringLiteral("%TL_CRUMB_UNSET_VAR%/x"), false},
        {QStringLiteral("ftp://server/dir"), QStringLiteral("ftp://server/dir"), false},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Typed.toStdString());
        Reports.clear();
        StartEditing();
        Type(c.Typed, Qt::Key_Return);
        ASSERT_EQ(Reports.size(), 1u);
        EXPECT_EQ(Reports[0].Path, c.Expected);
        EXPECT_EQ(Reports[0].HadPIDL, c.ByList);
        if (c.ByList) {
            EXPECT_EQ(Reports[0].PIDLPath, c.Expected);
        }
        EXPECT_FALSE(Bar->Editing());
        EXPECT_FALSE(Edit()->isVisible());
    }
    // The Go button does what Enter does.
    Reports.clear();
    StartEditing();
    Edit()->setText(target);
    QTest::mouseClick(Bar->findChild<QToolButton *>(QStringLiteral("FGoButton")), Qt::LeftButton);
    ASSERT_EQ(Reports.size(), 1u);
    EXPECT_EQ(Reports[0].PIDLPath, target);
    EXPECT_FALSE(Bar->Editing());
    qputenv("HOME", oldHome);
    qunsetenv("TL_CRUMB_TEST_ROOT");
}

// Virtual folders are kept by parsing names ("::{GUID}") that mean nothing
// to a reader: the edit box shows their display names, and both the name and
// the stored form lead back there.
TEST_F(CrumbBarTest, TheEditBoxShowsVirtualFoldersByNameAndReadsTheNameBack)
{
    const struct
    {
        const char *Name;
        PCItemIDList Location;
    } places[] = {{"Trash", TLRecyclePIDL}, {"Computer", TLMyComputerPIDL}};
    const QString folder = Files.MakeDir(QStringLiteral("plain"));
    for (const auto &p : places) {
        SCOPED_TRACE(p.Name);
        ASSERT_TRUE(p.Location);
        const QString stored = GetPathNameFromAbsoluteID(p.Location);
        const QString shown = GetDisplayNameFromAbsoluteID(p.Location);
        ASSERT_TRUE(stored.startsWith(QLatin1String("::")));
        ASSERT_FALSE(shown.isEmpty());
        Bar->SetPIDL(p.Location);
        EXPECT_EQ(Bar->Path(), stored); // what is kept stays the parsing name
        StartEditing();
        EXPECT_EQ(Edit()->text(), shown);
        EXPECT_FALSE(Edit()->text().contains(QLatin1String("::{")));
        Edit()->setFocus();
        QTest::keyClick(Edit(), Qt::Key_Escape);

        // From an ordinary folder, the display name (any case) or the stored
        // form goes there.
        for (const QString &typed : {shown, shown.toUpper(), stored}) {
            SCOPED_TRACE(typed.toStdString());
            ShowPath(folder);
            Reports.clear();
            StartEditing();
            EXPECT_EQ(Edit()->text(), folder);
            Type(typed, Qt::Key_Return);
            ASSERT_EQ(Reports.size(), 1u);
            if (typed != stored) {
                EXPECT_TRUE(Reports[0].HadPIDL);
                EXPECT_EQ(Reports[0].PIDLPath, stored);
            } else {
                EXPECT_EQ(Reports[0].Path, stored);
            }
        }
    }
    // A real folder of that name next to the one shown still wins.
    const QString trashName = GetDisplayNameFromAbsoluteID(TLRecyclePIDL);
    const QString local = Files.MakeDir(QStringLiteral("plain/") + trashName);
    ShowPath(folder);
    Reports.clear();
    StartEditing();
    Type(trashName, Qt::Key_Return);
    ASSERT_EQ(Reports.size(), 1u);
    EXPECT_EQ(Reports[0].PIDLPath, local);
}

TEST_F(CrumbBarTest, AnEmptyPartOfTheCrumbRowStartsEditing)
{
    ShowPath(Files.MakeDir(QStringLiteral("short")));
    Bar->SetPIDL(TLMyComputerPIDL);
    auto *scroller = Bar->findChild<QWidget *>(QStringLiteral("TLCrumb_ScrollWindow"));
    ASSERT_TRUE(scroller);
    QTest::mouseClick(scroller, Qt::LeftButton, {}, QPoint(scroller->width() - 5, scroller->height() / 2));
    EXPECT_TRUE(Bar->Editing());
    EXPECT_EQ(BeginEdits, 1);
}

// ---- Layout -------------------------------------------------------------------------

TEST_F(CrumbBarTest, TheDeepestCrumbStaysVisibleWhenNarrow)
{
    QString rel;
    for (int i = 0; i < 16; ++i)
        rel += QStringLiteral("level %1/").arg(i);
    const QString deep = Files.MakeDir(rel.chopped(1));
    ShowPath(deep);
    auto *scroller = Bar->findChild<QWidget *>(QStringLiteral("TLCrumb_ScrollWindow"));
    auto *crumbs = Bar->findChild<QWidget *>(QStringLiteral("TLCrumb_DynamicToolBar"));
    ASSERT_TRUE(scroller && crumbs);
    auto visibleRange = [&](QWidget *item) {
        const QRect r(item->mapTo(scroller, QPoint(0, 0)), item->size());
        return r;
    };
    for (int width : {250, 400, 180}) {
        SCOPED_TRACE(width);
        Window.resize(width, 80);
        ASSERT_TRUE(QTest::qWaitFor([&] { return Bar->width() <= width; }, 2000));
        ASSERT_GT(crumbs->width(), scroller->width());
        const int last = Bar->CrumbCount() - 1;
        const QRect arrow = visibleRange(Bar->CrumbArrow(last));
        EXPECT_EQ(arrow.right(), scroller->width() - 1);
        EXPECT_GE(visibleRange(Bar->CrumbButton(last)).left(), 0);
        EXPECT_LT(visibleRange(Bar->CrumbButton(0)).right(), 0); // the outermost crumbs scrolled off
        EXPECT_GT(Bar->ScrollPosition(), 0);
    }
    // Wide enough for every crumb: they start at the left again.
    Window.resize(6000, 80);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Bar->width() > crumbs->width() + 200; }, 2000));
    EXPECT_EQ(Bar->ScrollPosition(), 0);
    EXPECT_EQ(visibleRange(Bar->CrumbButton(0)).left(), 0);
}

// ---- Drop targets -------------------------------------------------------------------

TEST_F(CrumbBarTest, HitTestsNameTheCrumbUnderThePoint)
{
    const QString deep = Files.MakeDir(QStringLiteral("drop/on/me"));
    ShowPath(deep);
    const int n = Bar->CrumbCount();
    for (int i = n - 3; i < n; ++i) {
        for (QToolButton *item : {Bar->CrumbButton(i), Bar->CrumbArrow(i)}) {
            SCOPED_TRACE(item->objectName().toStdString());
            PItemIDList pidl = nullptr;
            QString path;
            EXPECT_TRUE(Bar->GetHitInfo(InBar(item, item->rect().center()), pidl, path));
            TOwnedPidl got(pidl);
            EXPECT_EQ(path, Bar->CrumbPath(i));
            EXPECT_TRUE(ILIsEqual(got.P, Bar->CrumbPIDL(i)));
            EXPECT_NE(got.P, Bar->CrumbPIDL(i)); // a copy of its own
            for (int j = 0; j < n; ++j) {
                EXPECT_EQ(Bar->CrumbButton(j)->isChecked(), j == i);
                EXPECT_EQ(Bar->CrumbArrow(j)->isChecked(), j == i);
            }
        }
    }
    // Over the leading icon: the bar's own folder, nothing highlighted.
    auto *icon = Bar->findChild<QToolButton *>(QStringLiteral("MainToolbarButton"));
    PItemIDList pidl = nullptr;
    QString path;
    EXPECT_FALSE(Bar->GetHitInfo(InBar(icon, icon->rect().center()), pidl, path));
    TOwnedPidl own(pidl);
    EXPECT_EQ(path, deep);
    EXPECT_TRUE(ILIsEqual(own.P, Bar->PIDL()));
    for (int j = 0; j < n; ++j)
        EXPECT_FALSE(Bar->CrumbButton(j)->isChecked());

    // Highlight, then the drag leaves.
    PItemIDList again = nullptr;
    ASSERT_TRUE(Bar->GetHitInfo(InBar(Bar->CrumbButton(n - 1), QPoint(2, 2)), again, path));
    ILFree(again);
    Bar->DragLeave();
    for (int j = 0; j < n; ++j) {
        EXPECT_FALSE(Bar->CrumbButton(j)->isChecked());
        EXPECT_FALSE(Bar->CrumbArrow(j)->isChecked());
    }

    // A text location: a text crumb has no list, elsewhere no list either.
    Bar->SetPath(QStringLiteral("ftp://server/dir"));
    QToolButton *dir = Bar->CrumbButton(1);
    PItemIDList none = reinterpret_cast<PItemIDList>(1);
    EXPECT_TRUE(Bar->GetHitInfo(InBar(dir, dir->rect().center()), none, path));
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(path, QStringLiteral("/dir/"));
    none = reinterpret_cast<PItemIDList>(1);
    EXPECT_FALSE(Bar->GetHitInfo(InBar(icon, icon->rect().center()), none, path));
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(path, QStringLiteral("ftp://server/dir"));
}

} // namespace

#include "launcher/frmChooseApp.h"
#include "launcher/uAppBar.h"
#include "launcher/uAppIdentity.h"
#include "launcher/uAppsFolder.h"

#include "LauncherTestSupport.h"
#include "foundation/libTLPIDLFcts.h"
#include "settings/TrovelanderSetting.h"

#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolBar>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// Installed applications of every kind the chooser meets, a launcher bar
// with its icon cache in the fixture, and the chooser's list refreshed.
class ChooseAppTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FOldAppData = TrovelanderSetting::TLAppDataPath;
        TrovelanderSetting::TLAppDataPath = Fx.Root() + QStringLiteral("/appdata/");
        Editor = Fx.Program(QStringLiteral("My Tools/editor"));
        Viewer = Fx.Program(QStringLiteral("viewer"));
        Paint = Fx.Program(QStringLiteral("paint"));
        EditorEntry = Fx.Entry(Fx.SystemApps(), QStringLiteral("editor.desktop"),
                               "Type=Application\nName=alpha Editor\nExec=\"" + Editor.toUtf8() + "\" --x %F\n");
        ViewerEntry = Fx.Entry(Fx.SystemApps(), QStringLiteral("org.example.Viewer.desktop"),
                               "Type=Application\nName=Viewer\nIcon=image-viewer\nExec=viewer %u\n");
        PaintEntry = Fx.Entry(Fx.UserApps(), QStringLiteral("paint.desktop"),
                              "Type=Application\nName=Zebra Paint\nExec=env LANG=C paint\nTryExec=paint\n");
        BrokenEntry = Fx.Entry(Fx.SystemApps(), QStringLiteral("broken.desktop"),
                               "Type=Application\nName=broken program\nExec=not-installed-anywhere\n");
        Fx.Entry(Fx.SystemApps(), QStringLiteral("menuless.desktop"),
                 "Type=Application\nName=Menuless\nNoDisplay=true\nExec=viewer\n");
        Fx.Entry(Fx.SystemApps(), QStringLiteral("folder.desktop"), "Type=Directory\nName=A Folder\n");
        TTLAppsFolder::Instance()->Populate();
    }
    void TearDown() override
    {
        delete frmChooseApp;
        frmChooseApp = nullptr;
        ChooseAppExecHookForTests = nullptr;
        TfrmChooseApp::BrowseHookForTests = nullptr;
        TTLAppsFolder::Instance()->Clear();
        TrovelanderSetting::TLAppDataPath = FOldAppData;
    }
    static QStringList Column(const TfrmChooseApp &dlg, int column)
    {
        QStringList out;
        for (int i = 0; i < dlg.VT->topLevelItemCount(); ++i)
            out << dlg.VT->topLevelItem(i)->text(column);
        return out;
    }
    static QTreeWidgetItem *Row(const TfrmChooseApp &dlg, const QString &name)
    {
        for (int i = 0; i < dlg.VT->topLevelItemCount(); ++i)
            if (dlg.VT->topLevelItem(i)->text(0) == name)
                return dlg.VT->topLevelItem(i);
        return nullptr;
    }
    static void ShowAndWait(TfrmChooseApp &dlg)
    {
        QSignalSpy shown(&dlg, &TfrmChooseApp::ListShown);
        dlg.show();
        ASSERT_TRUE(shown.wait(30000));
    }

    TAppsFixture Fx;
    QString FOldAppData;
    QString Editor, Viewer, Paint, EditorEntry, ViewerEntry, PaintEntry, BrokenEntry;
};

TEST_F(ChooseAppTest, ListsTheDesktopsApplicationsSortedAfterGatheringInTheBackground)
{
    TfrmChooseApp dlg;
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Choose applications"));
    QSignalSpy shown(&dlg, &TfrmChooseApp::ListShown);
    dlg.show();
    // Busy until the list arrives: the buttons are off, the indicator runs.
    EXPECT_FALSE(dlg.TBXbtnOK->isEnabled());
    EXPECT_TRUE(dlg.ActivityIndicator->isVisible());
    ASSERT_TRUE(shown.wait(30000));
    EXPECT_TRUE(dlg.TBXbtnOK->isEnabled());
    EXPECT_FALSE(dlg.ActivityIndicator->isVisible());

    // Sorted by name without regard to case; the entry whose program is
    // missing is listed by its desktop file; menu-less entries and other
    // types are not.
    EXPECT_EQ(Column(dlg, 0), (QStringList{"alpha Editor", "broken program", "Viewer", "Zebra Paint"}));
    EXPECT_EQ(Column(dlg, 1), (QStringList{"\"" + Editor + "\" --x %F", QString(), "viewer %u", "env LANG=C paint"}));
    EXPECT_EQ(Column(dlg, 2), (QStringList{Editor, BrokenEntry, Viewer, Paint}));
    for (int i = 0; i < dlg.VT->topLevelItemCount(); ++i) {
        EXPECT_EQ(dlg.VT->topLevelItem(i)->checkState(0), Qt::Unchecked);
        EXPECT_FALSE(dlg.VT->topLevelItem(i)->icon(0).isNull());
    }

    // Shown again: the same list at once, no second gathering.
    dlg.hide();
    dlg.show();
    EXPECT_FALSE(dlg.Gathering());
    EXPECT_TRUE(dlg.TBXbtnOK->isEnabled());
    EXPECT_EQ(dlg.AppList().size(), 4);
}

// Through the launcher's road: programs on the bar are checked and stay so;
// OK appends the newly checked ones in list order, as their desktop entries.
TEST_F(ChooseAppTest, BarProgramsArePrecheckedAndOkAppendsTheNewlyCheckedOnes)
{
    QToolBar toolbar;
    TAppBar bar(&toolbar);
    bar.SetIniPath(Fx.Root() + QStringLiteral("/TLFavorites.ini"));
    {
        testsupport::TOwnedPidl viewer(GetPIDLFromPath(ViewerEntry));
        bar.AppendAppToBar(viewer.P, true);
    }
    ASSERT_EQ(bar.Count(), 1);

    ChooseAppExecHookForTests = [&](TfrmChooseApp *dlg) {
        ShowAndWait(*dlg);
        QTreeWidgetItem *viewer = Row(*dlg, QStringLiteral("Viewer"));
        EXPECT_TRUE(viewer && viewer->checkState(0) == Qt::Checked);
        // Unchecking a program of the bar is refused.
        viewer->setCheckState(0, Qt::Unchecked);
        EXPECT_EQ(viewer->checkState(0), Qt::Checked);
        Row(*dlg, QStringLiteral("Zebra Paint"))->setCheckState(0, Qt::Checked);
        Row(*dlg, QStringLiteral("alpha Editor"))->setCheckState(0, Qt::Checked);
        dlg->TBXbtnOK->click();
        return dlg->result();
    };
    EXPECT_EQ(ShowChooseApp(&bar, nullptr), int(QDialog::Accepted));
    ASSERT_EQ(bar.Count(), 3);
    EXPECT_EQ(bar.Items(1)->Path, EditorEntry);
    EXPECT_EQ(bar.Items(2)->Path, PaintEntry);

    // The next showing keeps the gathered list and its marks; what OK added
    // is on the bar now and stays checked without being added twice.
    ChooseAppExecHookForTests = [&](TfrmChooseApp *dlg) {
        dlg->show();
        EXPECT_TRUE(dlg->TBXbtnOK->isEnabled());
        QTreeWidgetItem *paint = Row(*dlg, QStringLiteral("Zebra Paint"));
        paint->setCheckState(0, Qt::Unchecked);
        EXPECT_EQ(paint->checkState(0), Qt::Checked);
        dlg->TBXbtnOK->click();
        return dlg->result();
    };
    EXPECT_EQ(ShowChooseApp(&bar, nullptr), int(QDialog::Accepted));
    EXPECT_EQ(bar.Count(), 3);
}

TEST_F(ChooseAppTest, BrowseSelectAllAndRestore)
{
    QToolBar toolbar;
    TAppBar bar(&toolbar);
    bar.SetIniPath(Fx.Root() + QStringLiteral("/TLFavorites.ini"));
    TfrmChooseApp dlg;
    dlg.AppBarMngr = &bar;
    ShowAndWait(dlg);

    // A browsed program lands at the end, checked, even when listed already.
    TfrmChooseApp::BrowseHookForTests = [&](TfrmChooseApp *) { return Viewer; };
    dlg.TBXBtnBrowse->click();
    ASSERT_EQ(dlg.VT->topLevelItemCount(), 5);
    QTreeWidgetItem *last = dlg.VT->topLevelItem(4);
    EXPECT_EQ(last->text(2), Viewer);
    EXPECT_EQ(last->checkState(0), Qt::Checked);
    EXPECT_EQ(dlg.VT->currentItem(), last);

    // Restore gathers again: the browsed row is gone, nothing is checked.
    QSignalSpy shown(&dlg, &TfrmChooseApp::ListShown);
    dlg.TBXBtnRestore->click();
    EXPECT_FALSE(dlg.TBXbtnOK->isEnabled());
    ASSERT_TRUE(shown.wait(30000));
    EXPECT_EQ(dlg.VT->topLevelItemCount(), 4);

    dlg.TBXBtnBrowse->click();
    dlg.TBXBtnSelectAll->click();
    for (int i = 0; i < dlg.VT->topLevelItemCount(); ++i)
        EXPECT_EQ(dlg.VT->topLevelItem(i)->checkState(0), Qt::Checked);
    dlg.TBXbtnOK->click();
    EXPECT_EQ(dlg.result(), int(QDialog::Accepted));
    // Every row in list order, the browsed program as itself.
    QStringList paths;
    for (int i = 0; i < bar.Count(); ++i)
        paths << bar.Items(i)->Path;
    EXPECT_EQ(paths, (QStringList{EditorEntry, BrokenEntry, ViewerEntry, PaintEntry, Viewer}));
}

} // namespace

// The chooser goes with the window it was opened over; a later call over a
// new window makes a new one.
TEST_F(ChooseAppTest, TheChooserGoesWithItsOwnerWindow)
{
    ChooseAppExecHookForTests = [](TfrmChooseApp *dlg) { return dlg->result(); };
    {
        QWidget owner;
        ShowChooseApp(nullptr, &owner);
        ASSERT_NE(frmChooseApp, nullptr);
        EXPECT_EQ(frmChooseApp->parentWidget(), &owner);
    }
    EXPECT_EQ(frmChooseApp, nullptr);
    QWidget second;
    ShowChooseApp(nullptr, &second);
    ASSERT_NE(frmChooseApp, nullptr);
    EXPECT_EQ(frmChooseApp->parentWidget(), &second);
}

// The favourites in the running window: the first start's favourites on the
// bar, opening one in the active pane (or the other while the active one
// searches), the bar's pop-up menu, the favourites commands and the
// favourites manager reached from a pane's drive bar.
#include "test_main_view_fixture.h"

#include "navigation/Favorites.h"
#include "navigation/clsTLFavList.h"
#include "platform/ini/TLIniFile.h"
#include "platform/lang/TLLanguage.h"

#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

// The search mode is set only by the search page; the test stands in for it.
struct TFrame2AnswersTestAccess
{
    static void SetSearchMode(TFrame2 &f, bool v) { f.FSearchMode = v; }
};

using namespace mainview;

namespace {

class FavouritesTest : public MainViewTest
{
protected:
    QString FavIni() const { return TrovelanderSetting::TLIniFolderPath + QStringLiteral("TLFavorites.ini"); }
    // The favourites file the window starts with: one favourite per folder.
    void WriteFavourites(const QList<QPair<QString, QString>> &aliasAndFolder, bool visible = true)
    {
        TTLFavList list;
        list.Visible = visible;
        for (const auto &f : aliasAndFolder) {
            PItemIDList p = GetPIDLFromPath(f.second);
            ASSERT_NE(p, nullptr) << f.second.toStdString();
            list.AddFav(p, QStringLiteral("about ") + f.first, f.first);
            PIDLFreeAndNil(p);
        }
        ASSERT_TRUE(list.SaveToIni(FavIni(), QStringLiteral("Favorites")));
    }
    static QList<QAction *> FavButtons(TfrmMainGui &w) { return w.tbFavTabs->actions().mid(1); }
    static QStringList Captions(TfrmMainGui &w)
    {
        QStringList out;
        for (QAction *a : FavButtons(w))
            out << a->text();
        return out;
    }
    static void Click(TfrmMainGui &w, QAction *a)
    {
        QWidget *button = w.tbFavTabs->widgetForAction(a);
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
        QCoreApplication::processEvents();
    }
    std::unique_ptr<TTLFavList> Stored() const
    {
        auto list = std::make_unique<TTLFavList>();
        list->LoadFromIni(FavIni(), QStringLiteral("Favorites"));
        return list;
    }
};

TEST_F(FavouritesTest, FirstStartPutsTheUserFoldersOnTheBar)
{
    const QString home = Root + QStringLiteral("/home");
    ASSERT_TRUE(testsupport::WriteFile(home + QStringLiteral("/.config/user-dirs.dirs"),
                                       "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n"
                                       "XDG_PICTURES_DIR=\"$HOME/Pics\"\n"
                                       "XDG_MUSIC_DIR=\"$HOME/Tunes\"\n"
                                       "XDG_VIDEOS_DIR=\"$HOME/Films\"\n"));
    for (const char *d : {"Docs", "Pics", "Tunes", "Films"})
        ASSERT_TRUE(QDir().mkpath(home + u'/' + QLatin1String(d)));
    ASSERT_FALSE(QFileInfo::exists(FavIni()));

    TfrmMainGui &w = Open();
    ShowOn(w, W, W);
    ASSERT_NE(w.MyTLFavList, nullptr);
    EXPECT_FALSE(w.tbFavTabs->isHidden());
    EXPECT_TRUE(w.Act(QStringLiteral("ActShowHideFavtab"))->isChecked());
    // The permanent first item, then the favourites sorted by alias.
    EXPECT_EQ(w.tbFavTabs->actions().first(), w.Act(QStringLiteral("ActFavoritesManager")));
    const QString desktop = GetDisplayNameFromAbsoluteID(TLDesktopVirtPIDL);
    QStringList expected{desktop, "Docs", "Films", "Pics", "Tunes"};
    std::sort(expected.begin(), expected.end(),
              [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    EXPECT_EQ(Captions(w), expected);

    // The bar opens a favourite in the active pane.
    Activate(w, w.Frame22);
    Click(w, FavButtons(w)[expected.indexOf(QStringLiteral("Pics"))]);
    EXPECT_TRUE(WaitFor([&] { return PanePath(w.Frame22) == home + QStringLiteral("/Pics"); }))
        << PanePath(w.Frame22).toStdString();
    EXPECT_EQ(PanePath(w.Frame21), W);

    // The favourites are kept with the window's settings.
    w.SaveSettings(TrovelanderSetting::IniSections({TrovelanderSetting::isAllSections}));
    EXPECT_EQ(Stored()->Count(), 5);
}

TEST_F(FavouritesTest, TheBarAvoidsASearchingPaneAndDoublesAmpersands)
{
    const QString a = MakeFolder(QStringLiteral("a"), 1), b = MakeFolder(QStringLiteral("b"), 1);
    const QString rnd = MakeFolder(QStringLiteral("rnd"), 1);
    WriteFavourites({{QStringLiteral("R&D"), rnd}, {QStringLiteral("Bee"), b}});
    TfrmMainGui &w = Open();
    ShowOn(w, a, a);
    ASSERT_EQ(Captions(w), (QStringList{"Bee", "R&&D"}));
    QAction *rd = FavButtons(w)[1];
    EXPECT_EQ(rd->toolTip(), QStringLiteral("R&D - about R&D (") + rnd + u')');
    EXPECT_EQ(rd->data().toInt(), 1);

    // Left pane active but searching: the right pane opens it.
    TFrame2AnswersTestAccess::SetSearchMode(*w.Frame21, true);
    Click(w, rd);
    EXPECT_TRUE(WaitFor([&] { return PanePath(w.Frame22) == rnd; }));
    EXPECT_EQ(PanePath(w.Frame21), a);
    // Both searching: nothing opens.
    TFrame2AnswersTestAccess::SetSearchMode(*w.Frame22, true);
    Click(w, FavButtons(w)[0]);
    QTest::qWait(50); // a navigation that must not happen: a short look is enough
    EXPECT_EQ(PanePath(w.Frame21), a);
    EXPECT_EQ(PanePath(w.Frame22), rnd);
    TFrame2AnswersTestAccess::SetSearchMode(*w.Frame21, false);
    TFrame2AnswersTestAccess::SetSearchMode(*w.Frame22, false);

    // The "Navigate" menu lists them as "index alias".
    w.MainMenuClick(5);
    QMenu *navigateFavs = w.findChild<QMenu *>(QStringLiteral("TLFavorites1"));
    ASSERT_NE(navigateFavs, nullptr);
    QStringList items;
    for (QAction *x : navigateFavs->actions())
        items << x->text();
    EXPECT_EQ(items, (QStringList{"0 Bee", "1 R&&D"}));
    navigateFavs->actions()[0]->trigger();
    EXPECT_TRUE(WaitFor([&] { return PanePath(w.Frame21) == b; }));
}

TEST_F(FavouritesTest, ThePopUpOpensOnlyOverAnItemAndItsCommandsWork)
{
    const QString a = MakeFolder(QStringLiteral("a"), 1), b = MakeFolder(QStringLiteral("b"), 1);
    const QString gone = MakeFolder(QStringLiteral("gone"), 0);
    WriteFavourites({{QStringLiteral("alpha"), a}, {QStringLiteral("gone"), gone}, {QStringLiteral("beta"), b}});
    {
        // Virtual folders stay through "Remove invalid Favorites".
        TTLFavList list;
        list.LoadFromIni(FavIni(), QStringLiteral("Favorites"));
        list.AddFav(TLDesktopVirtPIDL, QString(), QStringLiteral("Root"));
        list.AddFav(TLRecyclePIDL, QString(), QStringLiteral("Bin"));
        ASSERT_TRUE(list.SaveToIni(FavIni(), QStringLiteral("Favorites")));
    }
    TfrmMainGui &w = Open();
    ShowOn(w, a, b);
    ASSERT_EQ(Captions(w), (QStringList{"alpha", "beta", "Bin", "gone", "Root"}));

    // Off the items: no menu.
    const QPoint empty(w.tbFavTabs->width() - 3, w.tbFavTabs->height() / 2);
    ASSERT_EQ(w.tbFavTabs->actionAt(empty), nullptr);
    EXPECT_FALSE(w.TbFavTabsContextPopup(empty));
    EXPECT_FALSE(w.PopUpFav->isVisible());
    // Over "beta": the menu, tagged with its index.
    const QPoint onBeta = w.tbFavTabs->widgetForAction(FavButtons(w)[1])->geometry().center();
    ASSERT_TRUE(w.TbFavTabsContextPopup(onBeta));
    EXPECT_TRUE(w.PopUpFav->isVisible());
    EXPECT_EQ(w.PopUpFavTag, 1);
    w.PopUpFav->close();
    w.Act(QStringLiteral("ActOpenThisItem"))->trigger();
    EXPECT_TRUE(WaitFor([&] { return PanePath(w.Frame21) == b; }));

    // Invert sort: Z to A, saved.
    w.Act(QStringLiteral("ActInvertSort"))->trigger();
    EXPECT_EQ(Captions(w), (QStringList{"Root", "gone", "Bin", "beta", "alpha"}));
    EXPECT_EQ(w.MyTLFavList->SortOrder(), soDescending);
    EXPECT_EQ(Stored()->Count(), 5);

    // Remove this favourite: the one under the menu, by its new place (once
    // the rebuilt bar is laid out).
    QCoreApplication::processEvents();
    const QPoint onBin = w.tbFavTabs->widgetForAction(FavButtons(w)[2])->geometry().center();
    ASSERT_TRUE(w.TbFavTabsContextPopup(onBin));
    EXPECT_EQ(w.PopUpFavTag, 2);
    w.PopUpFav->close();
    w.Act(QStringLiteral("ActDeleteThisItem"))->trigger();
    EXPECT_EQ(Captions(w), (QStringList{"Root", "gone", "beta", "alpha"}));
    EXPECT_EQ(Stored()->Count(), 4);

    // Remove invalid: only the folder that no longer exists goes.
    ASSERT_TRUE(QDir(gone).removeRecursively());
    w.Act(QStringLiteral("ActDeleteUnexistingPaths"))->trigger();
    EXPECT_EQ(Captions(w), (QStringList{"Root", "beta", "alpha"}));
    EXPECT_EQ(Stored()->Count(), 3);

    // Remove all of them, without a question.
    Dlg.ClearCalls();
    w.Act(QStringLiteral("ActDeleteAll"))->trigger();
    EXPECT_TRUE(Captions(w).isEmpty());
    EXPECT_TRUE(Dlg.Calls().isEmpty());
    EXPECT_EQ(Stored()->Count(), 0) << "an emptied list stays empty, no defaults";

    // Showing the bar with no favourites while it is hidden says so.
    w.tbFavTabs->hide();
    w.Act(QStringLiteral("ActShowHideFavtab"))->setChecked(false);
    w.Act(QStringLiteral("ActShowHideFavtab"))->trigger();
    ASSERT_EQ(Dlg.Calls().size(), 1);
    EXPECT_EQ(Dlg.Calls()[0].Text, QStringLiteral("There are no favorites to show"));
    EXPECT_TRUE(w.tbFavTabs->isHidden());

    // Adding the left pane's folder brings a button named after it.
    Activate(w, w.Frame21);
    w.Act(QStringLiteral("ActAddLeftPathToFav"))->trigger();
    EXPECT_EQ(Captions(w), QStringList{"b"});
    EXPECT_EQ(Stored()->GetPath(0), b);
}

TEST_F(FavouritesTest, TheDriveBarsMoreButtonOpensTheManagerForItsPane)
{
    const QString a = MakeFolder(QStringLiteral("a"), 1), b = MakeFolder(QStringLiteral("b"), 1);
    const QString fav = MakeFolder(QStringLiteral("fav"), 1);
    WriteFavourites({{QStringLiteral("Fav"), fav}});
    TfrmMainGui &w = Open();
    ShowOn(w, a, b);
    int shown = 0;
    w.OnFavoritesDialogForTests = [&](TfrmFavorites &dialog) {
        ++shown;
        EXPECT_EQ(dialog.CallingFrame, w.Frame22);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        ASSERT_EQ(dialog.NodeUser()->childCount(), 1);
        QTreeWidgetItem *row = dialog.NodeUser()->child(0);
        dialog.ListView1->setCurrentItem(row);
        const QPoint at = dialog.ListView1->visualItemRect(row).center();
        QTest::mouseClick(dialog.ListView1->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(dialog.ListView1->viewport(), Qt::LeftButton, {}, at);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    };
    w.Frame22->ShowDrivesPane();
    QToolButton *more = nullptr;
    EXPECT_TRUE(WaitFor([&] {
        for (QToolButton *t : w.Frame22->findChildren<QToolButton *>())
            if (t->text() == TLText("TLDriveMoreFav") && t->isVisible())
                more = t;
        return more != nullptr;
    }));
    ASSERT_NE(more, nullptr);
    QTest::mouseClick(more, Qt::LeftButton);
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(WaitFor([&] { return PanePath(w.Frame22) == fav; }));
    EXPECT_EQ(PanePath(w.Frame21), a);
}

} // namespace

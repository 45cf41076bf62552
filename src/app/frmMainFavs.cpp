// The favourites in the main window: the list and its file, the favourites
// bar with its pop-up menu, the favourites commands, the "Navigate" menu's
// favourites and the favourites manager.
#include "app/frmMain.h"

#include "foundation/libTLPIDLFcts.h"
#include "models/frmLVControler.h"
#include "navigation/Favorites.h"
#include "navigation/clsTLFavList.h"
#include "platform/lang/TLLanguage.h"
#include "ui/SynTaskDialogExt.h"

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QToolBar>

using namespace TrovelanderSetting;

namespace {

// Menu and toolbar texts take a single ampersand as the mark of a shortcut letter, so a name such
// as "R&D" has to go in as "R&&D" to show unchanged. The parameter is a copy, so the caller's
// string keeps its single ampersands.
QString Doubled(QString text)
{
    return text.replace(u'&', QStringLiteral("&&"));
}

// Where a favourite's folder opens: the active pane, or the other one while
// the active pane searches; nowhere when both search.
TFrame2 *FavoriteTarget(TFrame2 *active, TFrame2 *other)
{
    if (active && !active->SearchMode())
        return active;
    if (other && !other->SearchMode())
        return other;
    return nullptr;
}

} // namespace

void TfrmMainGui::CreateFavActions()
{
    // The list pointer doubles as the run-once mark: a second call returns before any action is
    // connected or added to the bar twice.
    if (MyTLFavList)
        return;
    MyTLFavList = new TTLFavList;

    auto fav = [this](const char *name, const char *caption, std::function<void()> run) {
        QAction *a = Act(QLatin1String(name));
        // An action already registered under this name is reused as it is; the handler passed here
        // is then dropped.
        if (!a)
            a = NewAction(QLatin1String(name), QLatin1String(caption), std::move(run));
        return a;
    };
    fav("ActFavoritesManager", "Favorites manager", [this] { FrameOnQueryFavorites(Frame21); });
    fav("ActOpenThisItem", "Open this Favorite", [this] { TbFavTabsClick(PopUpFavTag); });
    fav("ActInvertSort", "Invert sort", [this] {
        // Changing the order does not by itself refresh the bar; FavoritesChanged sorts again,
        // rebuilds the buttons and saves.
        MyTLFavList->SetSortOrder(MyTLFavList->SortOrder() == soAscending ? soDescending : soAscending);
        FavoritesChanged();
    });
    fav("ActAddLeftPathToFav", "Add left path to Favorites", [this] { AddPaneToFavorites(Frame21); });
    fav("ActAddRightPathToFav", "Add right path to Favorites", [this] { AddPaneToFavorites(Frame22); });
    fav("ActDeleteThisItem", "Remove this favorites", [this] {
        // Only a favourite under the pop-up menu; the bar's permanent item has none.
        if (PopUpFavTag < 0 || PopUpFavTag >= MyTLFavList->Count())
            return;
        MyTLFavList->DeleteFavItem(PopUpFavTag);
        FavoritesChanged();
    });
    fav("ActDeleteAll", "Remove all Favorites", [this] {
        MyTLFavList->Clear();
        FavoritesChanged();
    });
    fav("ActDeleteUnexistingPaths", "Remove invalid Favorites", [this] {
        // Runs from the end because deleting entry i moves only later entries, which are already
        // checked. Going upwards would skip the one that slides into the gap.
        for (int32_t i = MyTLFavList->Count() - 1; i >= 0; --i) {
            PItemIDList copy = MyTLFavList->GetPIDL(i);
            // The namespace root (the Desktop) always exists.
            if (copy && !ILIsEmpty(copy) && !ILIsExisting(copy))
                MyTLFavList->DeleteFavItem(i);
            // The item list is freed in each round, whether or not its entry was deleted.
            PIDLFreeAndNil(copy);
        }
        FavoritesChanged();
    });
    QAction *showHide = Act(QStringLiteral("ActShowHideFavtab"));
    if (!showHide)
        showHide = NewAction(QStringLiteral("ActShowHideFavtab"), QStringLiteral("Show or hide the Favorites Bar"), {},
                             {}, true);
    // The triggered signal comes from the user's choice and not from setChecked, so setting the
    // check mark in code does not run the handler.
    connect(showHide, &QAction::triggered, this, [this](bool checked) { ShowHideFavtab(checked); });

    // The bar: its permanent first item, then one button per favourite.
    if (tbFavTabs) {
        if (QAction *manager = Act(QStringLiteral("ActFavoritesManager"))) {
            // This must be the bar's first action: TbFavTabsUpdate keeps position 0 and rebuilds
            // everything after it. It gets no data, which is how the pop-up tells it from a
            // favourite.
            tbFavTabs->addAction(manager);
            if (QWidget *button = tbFavTabs->widgetForAction(manager))
                button->setObjectName(QStringLiteral("itEditFav"));
        }
        tbFavTabs->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(tbFavTabs, &QWidget::customContextMenuRequested, this,
                [this](const QPoint &pos) { TbFavTabsContextPopup(pos); });
    }
    PopUpFav = new QMenu(this);
    PopUpFav->setObjectName(QStringLiteral("PopUpFav"));
    for (const char *n : {"ActOpenThisItem", "ActInvertSort", "-", "ActAddLeftPathToFav", "ActAddRightPathToFav", "-",
                          "ActFavoritesManager", "ActShowHideFavtab", "-", "ActDeleteThisItem", "ActDeleteAll",
                          "ActDeleteUnexistingPaths"}) {
        if (qstrcmp(n, "-") == 0)
            PopUpFav->addSeparator();
        else if (QAction *a = Act(QLatin1String(n)))
            PopUpFav->addAction(a);
    }
}

// Reads and sorts the list and sets the bar's visibility, but makes no buttons; FavoritesStartUp
// does that.
void TfrmMainGui::LoadFavorites()
{
    // Has to come first, since it creates the list that the next lines fill.
    CreateFavActions();
    MyTLFavList->LoadFromIni(TTLFavList::DefaultIniPath(), QLatin1String(TTLFavList::kSection));
    MyTLFavList->SortList();
    if (tbFavTabs)
        tbFavTabs->setVisible(MyTLFavList->Visible);
}

void TfrmMainGui::FavoritesStartUp()
{
    if (!MyTLFavList)
        return;
    MyTLFavList->SortList();
    // False, because showing the list changes nothing that would need saving.
    TbFavTabsUpdate(false);
    // The toolbar layout may have brought back another state: the list decides.
    if (tbFavTabs)
        tbFavTabs->setVisible(MyTLFavList->Visible);
    // Asks isHidden and not isVisible: a bar that is switched on still counts as not visible while
    // its window has not been shown.
    CheckAct("ActShowHideFavtab", tbFavTabs && !tbFavTabs->isHidden());
}

// Writes to the same file and section that LoadFavorites reads. Without a list it does nothing, so
// it has to run before FreeFavorites.
void TfrmMainGui::SaveFavorites()
{
    if (MyTLFavList)
        MyTLFavList->SaveToIni(TTLFavList::DefaultIniPath(), QLatin1String(TTLFavList::kSection));
}

void TfrmMainGui::FreeFavorites()
{
    delete MyTLFavList;
    // The null pointer makes the checks in the other methods hold, so a late click or save returns
    // early.
    MyTLFavList = nullptr;
}

// To be called after each change to the list's entries or order. The sort comes before the rebuild
// because every button carries its entry's position. The list must exist, as it is not checked
// here.
void TfrmMainGui::FavoritesChanged()
{
    MyTLFavList->SortList();
    TbFavTabsUpdate(true);
}

void TfrmMainGui::TbFavTabsUpdate(bool UpdateIni)
{
    if (!tbFavTabs || !MyTLFavList)
        return;
    const QList<QAction *> items = tbFavTabs->actions();
    // Stops at 1 to keep the permanent item. With three favourites the bar holds four actions, and
    // i runs 3, 2, 1.
    for (qsizetype i = items.size() - 1; i >= 1; --i) {
        tbFavTabs->removeAction(items[i]);
        // Only actions owned by the bar are deleted; one with another parent is just taken off.
        if (items[i]->parent() == tbFavTabs)
            delete items[i];
    }
    for (int32_t i = 0; i < MyTLFavList->Count(); ++i) {
        auto *a = new QAction(Doubled(MyTLFavList->GetAlias(i)), tbFavTabs);
        a->setObjectName(QStringLiteral("itFav%1").arg(i));
        a->setToolTip(MyTLFavList->GetHint(i));
        a->setStatusTip(a->toolTip());
        a->setData(i);
        // The position is captured by value and is right only until the list changes, which is why
        // the buttons are all rebuilt and not patched.
        connect(a, &QAction::triggered, this, [this, i] { TbFavTabsClick(i); });
        tbFavTabs->addAction(a);
    }
    if (UpdateIni)
        SaveSettings(IniSections({isFavorites}));
}

void TfrmMainGui::TbFavTabsClick(int32_t index)
{
    // The range check also covers the -1 that PopUpFavTag holds when the menu was opened over the
    // permanent item.
    if (!MyTLFavList || index < 0 || index >= MyTLFavList->Count())
        return;
    TFrame2 *active = FrmLVFocused;
    // Worked out before the fallback below. With no focused pane, other becomes Frame22 and active
    // then becomes Frame21, so the left pane is tried first and the right one second.
    TFrame2 *other = active == Frame22 ? Frame21 : Frame22;
    if (!active)
        active = Frame21;
    TFrame2 *target = FavoriteTarget(active, other);
    if (!target)
        return;
    // The copy is ours to free once the pane has been sent to it.
    PItemIDList copy = MyTLFavList->GetPIDL(index);
    target->ChangePath(copy, nullptr);
    PIDLFreeAndNil(copy);
}

// Returns true only if the menu was opened; a click on an empty part of the bar opens none.
bool TfrmMainGui::TbFavTabsContextPopup(const QPoint &pos)
{
    if (!tbFavTabs || !PopUpFav || !MyTLFavList)
        return false;
    QAction *item = tbFavTabs->actionAt(pos);
    if (!item)
        return false;
    // The validity test matters: toInt on missing data gives 0, which would make the permanent
    // item stand for the first favourite.
    PopUpFavTag = item->data().isValid() ? item->data().toInt() : -1;
    if (QAction *invert = Act(QStringLiteral("ActInvertSort")))
        invert->setIcon(QIcon::fromTheme(MyTLFavList->SortOrder() == soAscending
                                             ? QStringLiteral("view-sort-ascending")
                                             : QStringLiteral("view-sort-descending")));
    CheckAct("ActShowHideFavtab", !tbFavTabs->isHidden());
    // The "current path" menu shows only the active side's entry; here both.
    for (const char *n : {"ActAddLeftPathToFav", "ActAddRightPathToFav"})
        if (QAction *a = Act(QLatin1String(n)))
            a->setVisible(true);
    // The call returns while the menu is still open, so the chosen command reads PopUpFavTag
    // later, from the member.
    PopUpFav->popup(tbFavTabs->mapToGlobal(pos));
    return true;
}

void TfrmMainGui::ShowHideFavtab(bool checked)
{
    if (!MyTLFavList || !tbFavTabs)
        return;
    // The wish is kept even when the list is empty, though the bar itself then stays as it is.
    MyTLFavList->Visible = checked;
    if (MyTLFavList->Count() > 0) {
        tbFavTabs->setVisible(checked);
    } else if (tbFavTabs->isHidden()) {
        ShowMessage(TLText("TLNoFavorites"), true);
    }
    // The click has already flipped the check mark. This sets it back to the bar's real state, for
    // instance when an empty list kept the bar hidden.
    CheckAct("ActShowHideFavtab", !tbFavTabs->isHidden());
}

void TfrmMainGui::AddPaneToFavorites(TFrame2 *pane)
{
    if (!pane || !pane->Controler() || !pane->Controler()->FullPIDL() || !MyTLFavList)
        return;
    MyTLFavList->AddFav(pane->Controler()->FullPIDL(), QString(), QString());
    FavoritesChanged();
}

// Fills the menu afresh from the list; its entries run the same click handler as the bar's
// buttons. Without a list it counts as empty.
void TfrmMainGui::PopulateFavoritesMenu(QMenu *menu)
{
    if (!menu)
        return;
    menu->clear();
    const int32_t count = MyTLFavList ? MyTLFavList->Count() : 0;
    for (int32_t i = 0; i < count; ++i) {
        // The number in front is the list position and starts at 0, so the first entry reads like
        // "0 Music".
        QAction *a = menu->addAction(Doubled(QString::number(i) + u' ' + MyTLFavList->GetAlias(i)));
        a->setToolTip(MyTLFavList->GetHint(i));
        a->setStatusTip(a->toolTip());
        a->setData(i);
        connect(a, &QAction::triggered, this, [this, i] { TbFavTabsClick(i); });
    }
    menu->menuAction()->setEnabled(count > 0);
}

void TfrmMainGui::FrameOnQueryFavorites(QObject *sender)
{
    if (!MyTLFavList)
        return;
    TfrmFavorites dialog(MyTLFavList, this);
    dialog.CallingFrame = sender;
    dialog.OnOpenLocation = [](QObject *frame, PCItemIDList pidl, const QString &path) {
        // Gives null if the caller was not a pane; the chosen location is then ignored.
        auto *pane = qobject_cast<TFrame2 *>(frame);
        if (!pane)
            return;
        // The item list is preferred, and the text path serves only when there is none.
        if (pidl)
            pane->ChangePath(pidl, nullptr);
        else
            pane->ChangePath(path);
    };
    dialog.OnFavTabsUpdate = [this](bool updateIni) { TbFavTabsUpdate(updateIni); };
    if (OnFavoritesDialogForTests)
        OnFavoritesDialogForTests(dialog);
    else
        dialog.exec();
    // Saves however the dialog was closed, since its result is not looked at.
    SaveSettings(IniSections({isFavorites}));
}

void TfrmMainGui::FrameOnQueryAddToFavorites(QObject *, PCItemIDList aFullPIDL, const QString &aAlias)
{
    if (!MyTLFavList || !aFullPIDL)
        return;
    MyTLFavList->AddFav(aFullPIDL, QString(), aAlias);
    MyTLFavList->SortList();
    // The very first favourite brings a hidden bar into view. With more entries a hidden bar is
    // left hidden, as the user may have chosen.
    if (MyTLFavList->Count() == 1 && tbFavTabs && tbFavTabs->isHidden()) {
        MyTLFavList->Visible = true;
        tbFavTabs->setVisible(true);
        CheckAct("ActShowHideFavtab", true);
    }
    // Comes last so that the save it starts follows the change of Visible above.
    TbFavTabsUpdate(true);
}

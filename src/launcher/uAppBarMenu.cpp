/*
 * Builds the launcher bar's context menu once, fits it to the clicked item at each opening and
 * carries out the chosen command on the bar. TBXBarContextPopup turns the click position into an
 * index, Prepare stores that as FTag and hides what does not apply, and the click handlers find
 * their item through FTag afterwards. Prepare therefore has to run before the menu is shown.
 * Commands that change the item list finish with SaveToIni; a rejected chooser or a "no" to a
 * question returns before it.
 */
#include "launcher/uAppBarMenu.h"

#include "launcher/formAppBarParams.h"
#include "launcher/frmChooseApp.h"
#include "launcher/uAppBar.h"
#include "launcher/uAppBarLaunch.h"

#include "foundation/libTLPIDLFcts.h"
#include "platform/lang/TLLanguage.h"
#include "ui/SynTaskDialogExt.h"

#include <QAction>
#include <QDialog>
#include <QScopeGuard>
#include <QToolBar>

namespace {

QAction *MenuItem(QMenu *menu, const char *name, const char *caption, const char *hint)
{
    QAction *a = menu->addAction(QString::fromUtf8(caption));
    a->setObjectName(QLatin1String(name));
    a->setStatusTip(QString::fromUtf8(hint));
    a->setToolTip(QString::fromUtf8(hint));
    return a;
}

} // namespace

TAppBarPopup::TAppBarPopup(TAppBar *bar, QWidget *parent) : QMenu(parent), FBar(bar)
{
    setObjectName(QStringLiteral("PopupAppBar"));
    // QMenu shows no tool tips by default, so without this the hints set by MenuItem would reach
    // the status bar only.
    setToolTipsVisible(true);
    AppBarLaunch = MenuItem(this, "AppBarLaunch", "Run", "Run the target item of this application shortcut");
    AppBarRunAs =
        MenuItem(this, "AppBarRunAs", "Run As",
                 "Run the target item of this application shortcut with a system prompt for other credentials");
    addSeparator();
    AppBarAddseparator =
        MenuItem(this, "AppBarAddseparator", "Add separator", "Add a button separator before this item");
    AppBarAddPrograms =
        MenuItem(this, "AppBarAddPrograms", "Add Programs",
                 "Open a dialog box allowing to choose an item to add as shortcut in the Application Bar");
    AppBarGotoAppDir =
        MenuItem(this, "AppBarGotoAppDir", "Go to it",
                 "Open in the focused pane the path of the target of this application shortcut and focus the item");
    AppBarDeletebutton = MenuItem(this, "AppBarDeletebutton", "Remove button",
                                  "Remove the application shortcut from the Application Bar");
    AppBarDeleteAllbuttons = MenuItem(this, "AppBarDeleteAllbuttons", "Remove all buttons",
                                      "Remove all application shortcuts from the Application Bar");
    FBigIconsSeparator = addSeparator();
    // The bar owns this action and the menu merely lists it. It has to be set before PopupAppBar
    // first builds the menu, as it is not looked for again later.
    if (bar->BigIconsAction)
        addAction(bar->BigIconsAction);
    AppBarProperties = MenuItem(this, "AppBarProperties", "Properties", "Show the properties of the Application Bar");

    connect(AppBarLaunch, &QAction::triggered, this, &TAppBarPopup::AppBarLaunchClick);
    connect(AppBarRunAs, &QAction::triggered, this, &TAppBarPopup::AppBarRunAsClick);
    connect(AppBarAddseparator, &QAction::triggered, this, &TAppBarPopup::AppBarAddseparatorClick);
    connect(AppBarAddPrograms, &QAction::triggered, this, &TAppBarPopup::AppBarAddProgramsClick);
    connect(AppBarGotoAppDir, &QAction::triggered, this, &TAppBarPopup::AppBarGotoAppDirClick);
    connect(AppBarDeletebutton, &QAction::triggered, this, &TAppBarPopup::AppBarDeletebuttonClick);
    connect(AppBarDeleteAllbuttons, &QAction::triggered, this, &TAppBarPopup::AppBarDeleteAllbuttonsClick);
    connect(AppBarProperties, &QAction::triggered, this, &TAppBarPopup::AppBarPropertiesClick);
}

void TAppBarPopup::Prepare(int index)
{
    // The same menu serves each opening, so whatever the previous item hid is shown again first.
    // This covers the separators and the shared big-icons action too.
    for (QAction *a : actions())
        a->setVisible(true);
    const PRecAppBar rec = FBar->Items(index);
    // An index without a record becomes -1, which the handlers read as the empty space of the bar.
    FTag = rec ? index : -1;
    if (!rec) {
        for (QAction *a : {AppBarGotoAppDir, AppBarLaunch, AppBarRunAs, AppBarDeletebutton})
            a->setVisible(false);
        return;
    }
    // A record without an item list is a button separator: it can be removed, but there is nothing
    // to run or go to.
    if (!rec->FullPidl) {
        for (QAction *a : {AppBarAddseparator, AppBarGotoAppDir, AppBarLaunch, AppBarRunAs})
            a->setVisible(false);
        AppBarDeletebutton->setText(TLText("frmAppBarRemSeparator"));
        AppBarGotoAppDir->setToolTip(QString());
        AppBarGotoAppDir->setStatusTip(QString());
        return;
    }
    AppBarDeletebutton->setText(TLText("frmAppBarRemButton"));
    // The hint is the target's own path, so it is replaced for each item the menu opens on.
    AppBarGotoAppDir->setToolTip(rec->Path);
    AppBarGotoAppDir->setStatusTip(rec->Path);
    // Elevation goes through pkexec: without it there is nothing to offer.
    AppBarRunAs->setVisible(rec->IsExecutable && !AppBarPkexecPath().isEmpty());
}

void TAppBarPopup::AppBarLaunchClick()
{
    if (FTag >= 0)
        FBar->ExecuteApp(FTag);
}

void TAppBarPopup::AppBarRunAsClick()
{
    const PRecAppBar rec = FBar->Items(FTag);
    if (!rec)
        return;
    // ExecuteApp has no parameter for elevation; RunItem reads it from the record. The flag is
    // therefore raised for this one start only, and the guard puts the old value back however the
    // start ends. It looks the record up again by index instead of keeping the pointer across the
    // start.
    const bool saved = rec->RunAs;
    rec->RunAs = true;
    const int index = FTag;
    const auto restore = qScopeGuard([this, index, saved] {
        if (PRecAppBar r = FBar->Items(index))
            r->RunAs = saved;
    });
    FBar->ExecuteApp(index);
}

void TAppBarPopup::AppBarAddseparatorClick()
{
    // A null item list stands for a separator. On empty space it is appended at the end; on item 2
    // it is inserted at index 2, in front of that item.
    if (FTag < 0)
        FBar->AppendAppToBar(nullptr, true);
    else
        FBar->InsertIntoBar(nullptr, FTag);
    FBar->SaveToIni();
}

void TAppBarPopup::AppBarAddProgramsClick()
{
    QWidget *owner = FBar->TBXBar() ? FBar->TBXBar()->window() : nullptr;
    if (ShowChooseApp(FBar, owner) == QDialog::Rejected)
        return;
    if (FBar->OnItemsChangedOutside)
        FBar->OnItemsChangedOutside(FBar);
    FBar->SaveToIni();
}

void TAppBarPopup::AppBarGotoAppDirClick()
{
    const PRecAppBar rec = FBar->Items(FTag);
    if (!rec || !rec->FullPidl || !FBar->OnFolderToBrowse)
        return;
    // GetParentPIDL hands over a list that is freed here as soon as the callback returns, so a
    // handler that needs the folder longer must copy it. The third argument names the item to
    // focus in that folder.
    PItemIDList parent = GetParentPIDL(rec->FullPidl);
    FBar->OnFolderToBrowse(FBar, parent, rec->FullPidl);
    ILFree(parent);
}

void TAppBarPopup::AppBarDeletebuttonClick()
{
    if (FTag < 0)
        return;
    // The key lets the user's answer be remembered, so the question may not appear each time.
    // Removing all buttons has no such key.
    const int32_t answer =
        DisplayMessageIfNotCheckedForRemember(QStringLiteral("AppBar_ConfirmRemoveItem"), TLText("TLConfirmRemoveItem"),
                                              TLText("TLMsgRememberChoice"), tcbYes | tcbNo, tiQuestion);
    if (answer == mrNo)
        return;
    FBar->RemoveAppFromBar(FTag, true);
    FBar->SaveToIni();
}

void TAppBarPopup::AppBarDeleteAllbuttonsClick()
{
    if (MessageBox(TLText("TLConfirmRemoveAllItems"), MB_YESNO | MB_ICONWARNING) == mrNo)
        return;
    FBar->ClearAppBar(true);
    FBar->SaveToIni();
}

void TAppBarPopup::AppBarPropertiesClick()
{
    QWidget *owner = FBar->TBXBar() ? FBar->TBXBar()->window() : nullptr;
    ShowAppBarParams(FBar, FTag, owner);
}

// ---- The model's side ------------------------------------------------------------------

TAppBarPopup *TAppBar::PopupAppBar()
{
    // Created at the first request and then kept; the toolbar is its parent and deletes it.
    if (!FPopupAppBar)
        FPopupAppBar = new TAppBarPopup(this, FTBXBar);
    return FPopupAppBar;
}

void TAppBar::TBXBarContextPopup(const QPoint &pos)
{
    if (!FTBXBar)
        return;
    QAction *item = FTBXBar->actionAt(pos);
    TAppBarPopup *menu = PopupAppBar();
    // A click beside the buttons finds no action and gives -1, the empty-space form of the menu.
    menu->Prepare(item ? IndexOfAction(item) : -1);
    // A test hook receives the prepared menu in place of the display. Otherwise popup() returns at
    // once and the chosen handler runs later, which is why the index is kept in FTag.
    if (OnPopupForTests)
        OnPopupForTests(menu);
    else
        menu->popup(FTBXBar->mapToGlobal(pos));
}

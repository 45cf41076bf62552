// The panel side of its folder tabs: what goes into a tab and comes back out
// of it, the tab commands, the mouse on the row of tabs.
#include "panel/frmLV.h"

#include "models/frmLVControler.h"
#include "models/frmLVShellModel.h"
#include "navigation/TLFolderTabSet.h"
#include "navigation/clsTLTabFolder.h"
#include "platform/lang/TLLanguage.h"
#include "platform/nativefs/TLNativeFS.h"
#include "settings/TrovelanderSetting.h"
#include "ui/SynTaskDialogExt.h"

#include <QAbstractItemView>
#include <QBoxLayout>
#include <QMenu>
#include <QToolButton>

#include <algorithm>

namespace {

// The folder a path comes to when what it names has gone: the nearest
// folder above it that exists. Paths that are not of the file system, and
// paths of which some part is a file (an archive's inside), stay as they are.
QString NearestExistingPlace(const QString &path)
{
    if (!path.startsWith(u'/'))
        return path;
    QString at = path;
    while (at.size() > 1) {
        if (NativeDirectoryExists(at))
            return at;
        if (NativeFileExists(at))
            return path;
        const qsizetype cut = at.lastIndexOf(u'/');
        at = cut <= 0 ? QStringLiteral("/") : at.left(cut);
    }
    return at;
}

// What a tab calls a place that is no shell folder: the FTP connection's
// name, the archive's file name; empty for a shell folder, whose tab takes
// the folder's own name.
QString TabNameOfPane(const TFrmLVControler &ctl)
{
    const TBaseFrmLVModel *shown = ctl.ModelInUse();
    if (!shown)
        return {};
    if (TNonFSFTPFolderList *ftp = ctl.ModelInUseForNonWinFSFTP();
        ftp && shown == static_cast<const TBaseFrmLVModel *>(ftp))
        return ftp->CurrentNonWinFSName;
    if (TNonFSFolderList *archive = ctl.ModelInUseForNonWinFS();
        archive && shown == static_cast<const TBaseFrmLVModel *>(archive) && !archive->CurrentNonWinFSName.isEmpty()) {
        const QString &file = archive->CurrentNonWinFSName;
        return file.mid(file.lastIndexOf(u'/') + 1);
    }
    return {};
}

} // namespace

// ---- Set-up ------------------------------------------------------------------------

void TFrame2::CreateTabFolder()
{
    TabFolder.reset();
    TabFolder = std::make_unique<TTabFolder>(TCFolderTabs);
    TabFolder->OnTabCloseButtonClicked = [this](int32_t index) { CloseThisPageClick(index); };
    TabFolder->OnQueryNewTab = [this] { NewPageClick(this); };
    TabFolder->OnDblClick = [this] { TCFolderTabsDblClick(this); };
    TabFolder->OnMouseUp = [this](Qt::MouseButton b, Qt::KeyboardModifiers s, int32_t x, int32_t y) {
        TCFolderTabsMouseUp(this, b, s, x, y);
    };
    TabFolder->OnBeep = [this] { Beep(); };
    TabFolder->OnSaveFailed = [this](const QString &message) {
        if (OnLogEvent)
            OnLogEvent(this, message);
    };
    TCFolderTabs->OnActiveTabChange = [this](int32_t index) { TCFolderTabsActiveTabChange(this, index); };
    // Tabs wrapping onto another row make the row of tabs taller.
    TCFolderTabs->OnRowsChanged = [this] {
        if (SpTBXPnlTabFolder)
            SpTBXPnlTabFolder->updateGeometry();
    };
    if (!puTabFolder) {
        puTabFolder = new QMenu(this);
        puTabFolder->setObjectName(QStringLiteral("puTabFolder"));
        // The main window gives these entries its tab commands.
        const struct
        {
            const char *Name;
            const char *Text;
        } entries[] = {{"NewPage", "frmLVTabNewPage"},
                       {"NewPageBackGround", "frmLVTabNewPageBack"},
                       {"RenamePage", "frmLVTabRenamePage"},
                       {"ToggleLockPage", "frmLVTabToggleLock"},
                       {"CloseThisPage", "frmLVTabCloseThis"},
                       {"CloseAllUnlockedPage", "frmLVTabCloseUnlocked"},
                       {"ShowHideTabFolders", "frmLVTabShowHide"}};
        for (const auto &e : entries) {
            QAction *a = puTabFolder->addAction(TLText(e.Text));
            a->setObjectName(QLatin1String(e.Name));
            // Renaming a tab is not offered.
            if (qstrcmp(e.Name, "RenamePage") == 0)
                a->setVisible(false);
        }
        connect(puTabFolder, &QMenu::aboutToShow, this, [this] { FocusListControl(); });
        connect(SpTBXSpeedButton1, &QToolButton::clicked, this, [this] { sbNewTabClick(SpTBXSpeedButton1); });
    }
    TCFolderTabs->PopupMenu = puTabFolder;
}

bool TFrame2::TabRowVisible() const
{
    return SpTBXPnlTabFolder && !SpTBXPnlTabFolder->isHidden();
}

void TFrame2::SetTabFolderPosition(TTabFolderPosition position)
{
    auto *column =
        SpTBXPnlTabFolder ? qobject_cast<QBoxLayout *>(SpTBXPnlTabFolder->parentWidget()->layout()) : nullptr;
    if (!column || (position != tpTop && position != tpBottom))
        return;
    column->removeWidget(SpTBXPnlTabFolder);
    if (position == tpTop) {
        column->insertWidget(0, SpTBXPnlTabFolder);
    } else {
        // Last of the list's column, just above the status bars.
        column->insertWidget(column->indexOf(pnlListViews) + 1, SpTBXPnlTabFolder);
    }
}

// ---- Into a tab and back out -------------------------------------------------------

void TFrame2::SetInfosToTab(int32_t aIndex, bool CreateTab, bool CreateTabBackground)
{
    if (aIndex < 0 || !TabFolder || !MyFrmLVControler)
        return;
    TFrmLVControler &ctl = *MyFrmLVControler;
    // A panel showing nothing yet has no place to give a tab. A server's
    // root has no folder name of its own, but the connection names it.
    const QString ownName = TabNameOfPane(ctl);
    if (ctl.DisplayName().trimmed().isEmpty() && ownName.isEmpty())
        return;
    QString focusedName;
    if (ctl.Count() > 0) {
        const int32_t focused = frmLVSyncsManager1->FocusedItemIndex();
        focusedName = ctl.ItemDisplayName(focused >= 0 && focused < ctl.Count() ? focused : 0);
    }
    int32_t copyFrom = -1;
    if (CreateTab) {
        const int32_t underPopup = TabFolder->TabUnderPopup();
        copyFrom = underPopup >= 0 && underPopup < TabFolder->Count() ? underPopup : aIndex;
        TabFolder->SetTabUnderPopup(-1);
    }
    // An FTP place is kept by its address alone: it has no list of the
    // namespace, and none of the local folder shown before may stand in.
    const TNonFSFTPFolderList *ftp = ctl.ModelInUseForNonWinFSFTP();
    const bool onServer = ftp && ctl.ModelInUse() == static_cast<const TBaseFrmLVModel *>(ftp);
    QString caption = ownName;
    caption.replace(QLatin1String("&"), QLatin1String("&&"));
    TabFolder->SetTabInfos(aIndex, onServer ? nullptr : ctl.FullPIDL(), ctl.Path(), focusedName, caption,
                           ctl.SortColumn(), 0, ctl.SortOrderAsc(), static_cast<int32_t>(ViewMode()),
                           FViewStyleWithThumb, CreateTab, CreateTabBackground, copyFrom);
}

void TFrame2::GetInfosFromTab(int32_t aIndex)
{
    if (aIndex < 0 || !TabFolder || !MyFrmLVControler || !TabFolder->Items(aIndex))
        return;
    PCItemIDList own = nullptr;
    QString path, focused;
    int32_t sortCol = 0, offsetY = 0, viewStyle = vmList;
    bool ascending = true, thumbs = false;
    TabFolder->GetTabInfos(aIndex, own, path, focused, sortCol, offsetY, ascending, viewStyle, thumbs);
    // The tab takes the folder shown while the panel navigates: its own list
    // would be gone under our feet.
    PItemIDList pidl = ILClone(own);
    struct TFree
    {
        PItemIDList &P;
        ~TFree() { PIDLFreeAndNil(P); }
    } freeList{pidl};

    if (viewStyle >= vmReport && viewStyle <= vmThumbs && viewStyle != static_cast<int32_t>(ViewMode()))
        SetLVViewMode(static_cast<TLVViewMode>(viewStyle));

    // A locked tab would open the navigation in a new tab.
    const bool locked = TabFolder->Items(aIndex)->Lock;
    TabFolder->Items(aIndex)->Lock = false;
    struct TRelock
    {
        TFrame2 *Self;
        int32_t Index;
        bool Locked;
        ~TRelock()
        {
            if (!Locked || !Self->TabFolder || !Self->TabFolder->Items(Index))
                return;
            Self->TabFolder->SetTabUnderPopup(Index);
            Self->TabFolder->ToggleLockPageClick();
        }
    } relock{this, aIndex, locked};

    const QString listPath = pidl ? GetPathNameFromAbsoluteID(pidl) : QString();
    if (pidl && listPath.startsWith(u'/') && NativeFileExists(listPath)) {
        // An archive shown as a folder: its path holds the place inside.
        ChangePath(path);
    } else if (pidl && listPath.startsWith(u'/') && !NativeDirectoryExists(listPath)) {
        ChangePath(NearestExistingPlace(listPath));
    } else if (pidl) {
        ChangePath(pidl, nullptr);
    } else {
        ChangePath(NearestExistingPlace(path));
    }

    SortList(sortCol, ascending, true);
    FPendingTabFocus.clear();
    if (!focused.isEmpty() && !MyFrmLVControler->SetFocusedByDisplayName(focused)) {
        // A large folder is still arriving: the item gets the focus when it comes.
        if (TIShellFolderList *shell = MyFrmLVControler->ModelInUseForThisFS(); shell && shell->IsListing())
            FPendingTabFocus = focused;
    }
    frmLVSyncsManager1->SetOffsetXY(QPoint(0, offsetY));
}

void TFrame2::TCFolderTabsActiveTabChange(QObject *, int32_t TabIndex)
{
    if (!TabFolder)
        return;
    RunWithCursor(Qt::WaitCursor, [&] {
        SetInfosToTab(TabFolder->CurrentUsedByClient(), false, false);
        GetInfosFromTab(TabIndex);
        if (TabFolder)
            TabFolder->TabFolderChoose(TabIndex);
    });
}

// ---- Commands ----------------------------------------------------------------------

void TFrame2::NewPageClick(QObject *)
{
    if (!TabFolder || (!TabRowVisible() && TabFolder->Count() > 0))
        return;
    SetInfosToTab(std::max(TabFolder->ActiveIndex(), 0), true, false);
    ReportProperty(pcTabChanged, true);
}

void TFrame2::NewPageBackGroundClick(QObject *)
{
    if (!TabFolder || (!TabRowVisible() && TabFolder->Count() > 0))
        return;
    SetInfosToTab(std::max(TabFolder->ActiveIndex(), 0), true, true);
    ReportProperty(pcTabChanged, true);
}

void TFrame2::sbNewTabClick(QObject *)
{
    if (!TabRowVisible())
        return;
    NewPageClick(this);
    FocusListControl();
}

void TFrame2::ToggleLockPageClick(QObject *)
{
    if (!TabFolder || !TabRowVisible())
        return;
    TabFolder->ToggleLockPageClick();
    ReportProperty(pcTabChanged, true);
}

void TFrame2::CloseThisPageClick(int32_t tabIndex)
{
    if (!TabFolder || !TabRowVisible())
        return;
    if (TabFolder->Count() <= 1) {
        MessageBoxWithTitle(TLText("TLListTabFolderEmptyCaption"), TLText("TLListTabFolderEmptyTitle"),
                            CommonButtons({tcbOk}), tiError);
        return;
    }
    int32_t index = tabIndex;
    if (index < 0) {
        index = TabFolder->TabUnderPopup();
        TabFolder->SetTabUnderPopup(-1);
    }
    const PFolderItem item = TabFolder->Items(index);
    if (!item)
        return;
    if (item->Lock && DisplayMessageIfNotCheckedForRemember(
                          QStringLiteral("List_TabRemoveLocked"), TLText("TLListTabFolderRemoveLocked"),
                          TLText("TLMsgRememberChoice"), CommonButtons({tcbYes, tcbNo}), tiWarning) == 7)
        return;
    const int32_t active = TabFolder->ActiveIndex();
    TabFolder->TabFolderDelete(index, index == active ? -1 : active);
    GetInfosFromTab(TabFolder->ActiveIndex());
    ReportProperty(pcTabChanged, true);
}

void TFrame2::CloseAllUnlockedPageClick(QObject *)
{
    if (!TabFolder || !TabRowVisible())
        return;
    TabFolder->CloseAllUnlockedPageClick();
    GetInfosFromTab(TabFolder->ActiveIndex());
    ReportProperty(pcTabChanged, true);
}

void TFrame2::ShowHideTabFoldersClick(QObject *)
{
    if (!SpTBXPnlTabFolder)
        return;
    const bool show = SpTBXPnlTabFolder->isHidden();
    SpTBXPnlTabFolder->setVisible(show);
    if (TabFolder)
        TabFolder->SetFVisible(show);
    ReportProperty(pcTabChanged, true);
}

void TFrame2::TCFScrollLeftExecute(QObject *)
{
    if (!TabFolder || !TabRowVisible() || TabFolder->Count() < 2)
        return;
    const int32_t active = TabFolder->ActiveIndex();
    TCFolderTabs->SetActiveIndex(active <= 0 ? TabFolder->Count() - 1 : active - 1);
}

void TFrame2::TCFScrollRightExecute(QObject *)
{
    if (!TabFolder || !TabRowVisible() || TabFolder->Count() < 2)
        return;
    const int32_t active = TabFolder->ActiveIndex();
    TCFolderTabs->SetActiveIndex(active < 0 || active + 1 >= TabFolder->Count() ? 0 : active + 1);
}

// ---- The mouse on the row of tabs -------------------------------------------------

void TFrame2::TCFolderTabsDblClick(QObject *)
{
    if (!TabFolder)
        return;
    const QPoint at = TCFolderTabs->LastMousePos();
    if (TCFolderTabs->TabAt(at) < 0) {
        sbNewTabClick(this);
        TabFolder->SetUnderDBlClick(-2);
        FocusListControl();
        return;
    }
    TabFolder->TCFolderTabsContextPopup(at);
    CloseThisPageClick(-1);
    if (TabFolder)
        TabFolder->SetUnderDBlClick(-2);
}

void TFrame2::TCFolderTabsMouseUp(QObject *sender, Qt::MouseButton button, Qt::KeyboardModifiers, int32_t, int32_t)
{
    if (button == Qt::MiddleButton)
        TCFolderTabsDblClick(sender);
}

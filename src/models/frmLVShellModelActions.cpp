// Item actions and file operations of the shell folder model. Names, the
// folder pop-up enumerations and moving between folders work now; renaming,
// menus, properties, new folders, sizes, file operations, clipboard and drag
// and drop answer "nothing done" until they are built.
#include "models/frmLVShellModel.h"

#include "foundation/libTLPIDLFcts.h"
#include "platform/nativefs/TLNativeFS.h"
#include "platform/shellns/TLShellFolders.h"

#include <QApplication>

#include <algorithm>

#pragma GCC diagnostic ignored "-Wunused-parameter"

QString TIShellFolderList::GetItemName(bool fullPath)
{
    PFSItem item = GetFSItemFocused();
    if (!item && LVSync)
        item = Items(LVSync->GetFocusedItemIndex());
    return GetItemName(item, fullPath);
}

QString TIShellFolderList::GetItemName(int32_t index, bool fullPath)
{
    return GetItemName(Items(index), fullPath);
}

QString TIShellFolderList::GetItemName(PFSItem item, bool fullPath)
{
    if (!item)
        return {};
    if (fullPath)
        return item->FullPath;
    if (!item->FileData.cFileName.isEmpty())
        return item->FileData.cFileName;
    return item->DisplayName;
}

void TIShellFolderList::ListViewDblClick()
{
    PFSItem item = GetFSItemFocused();
    if (!item && LVSync)
        item = Items(LVSync->GetFocusedItemIndex());
    if (!item)
        return;
    if (item->IsUpDir) {
        Back();
        return;
    }
    if (item->IsFolder) {
        PItemIDList target = ILClone(item->FullID);
        SetPath(target, nullptr, 0);
        ILFree(target);
    }
    // Opening other items belongs to the item actions.
}

void TIShellFolderList::ListViewKeyDown(int &key, Qt::KeyboardModifiers shift)
{
    if (shift != Qt::NoModifier)
        return;
    if (key == Qt::Key_Backspace) {
        key = 0;
        Back();
    } else if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        key = 0;
        ListViewDblClick();
    }
}

void TIShellFolderList::Back()
{
    if (!FullPIDL || ILIsEmpty(FullPIDL)) {
        QApplication::beep();
        return;
    }
    PItemIDList cameFrom = ILClone(FullPIDL);
    PItemIDList parent = ILClone(FullPIDL);
    ILRemoveLastID(parent);
    SetPath(parent, cameFrom, 0);
    ILFree(parent);
    ILFree(cameFrom);
}

bool TIShellFolderList::IsPathStillAvailable()
{
    if (!FullPIDL)
        return false;
    if (ILIsEmpty(FullPIDL))
        return true;
    if (Path.startsWith(QLatin1Char('/')) && !PathIsVirtualFolder)
        return NativeDirectoryExists(Path);
    return ILIsExisting(FullPIDL);
}

bool TIShellFolderList::EnumeratePIDL(PCItemIDList rootPIDL, bool flag, bool showHidden, TIDListArray &itemList)
{
    InitGlobalVariables();
    TShellFolderPtr folder;
    if (!rootPIDL || ILIsEmpty(rootPIDL))
        folder = TLDesktopFolder;
    else if (FAILED(TLDesktopFolder->BindToObject(rootPIDL, &folder)) || !folder)
        return false;
    // The folder pop-up of the address bar lists folders.
    uint32_t flags = SHCONTF_FOLDERS;
    if (showHidden)
        flags |= 0x10080;
    std::unique_ptr<IEnumIDList> enumerator;
    if (folder->EnumObjects(flags, &enumerator) != S_OK || !enumerator)
        return false;
    PItemIDList relative = nullptr;
    while (enumerator->Next(&relative, nullptr)) {
        PItemIDList absolute = ILCombine(rootPIDL ? rootPIDL : TLDesktopVirtPIDL, relative);
        ILFree(relative);
        relative = nullptr;
        if (absolute)
            itemList.push_back(absolute);
    }
    return true;
}

bool TIShellFolderList::EnumeratePath(const QString &rootPath, bool onlyFolder, bool sorted, bool showHidden,
                                      std::unique_ptr<QStringList> &itemList)
{
    if (rootPath.isEmpty() || !NativeDirectoryExists(rootPath)) {
        itemList.reset();
        return false;
    }
    TNativeDirReader reader(rootPath);
    if (!reader.IsOpen()) {
        itemList.reset();
        return false;
    }
    if (!itemList)
        itemList = std::make_unique<QStringList>();
    const QString prefix = rootPath.endsWith(QLatin1Char('/')) ? rootPath : rootPath + QLatin1Char('/');
    QStringList found;
    WIN32_FIND_DATAW fd;
    while (reader.Next(fd)) {
        if (onlyFolder && !fd.IsDirectory())
            continue;
        if (!showHidden && ((fd.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) || fd.cFileName.startsWith(QLatin1Char('.'))))
            continue;
        found.append(prefix + fd.cFileName);
    }
    if (sorted)
        std::sort(found.begin(), found.end(),
                  [](const QString &a, const QString &b) { return StrCmpLogicalW(a, b) < 0; });
    itemList->append(found);
    return true;
}

bool TIShellFolderList::HasSubFolder(const QString &fullPath)
{
    TNativeDirReader reader(fullPath);
    if (!reader.IsOpen())
        return false;
    WIN32_FIND_DATAW fd;
    while (reader.Next(fd)) {
        if (!fd.IsDirectory())
            continue;
        if (!bShowHiddenSystem &&
            ((fd.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) || fd.cFileName.startsWith(QLatin1Char('.'))))
            continue;
        return true;
    }
    return false;
}

// -- Built with the item actions and file operations ---------------------------

void TIShellFolderList::GetHintText(uint32_t itemIndex, QString &myHintText) {}
bool TIShellFolderList::RenameItem(uint32_t itemIndex, const QString &newName)
{
    return false;
}
bool TIShellFolderList::IsItemRenamable(uint32_t itemIndex)
{
    return false;
}
QString TIShellFolderList::GetDisplaynameForRenaming(uint32_t itemIndex)
{
    return {};
}
QString TIShellFolderList::CreateShortcut(int32_t senderTag, const QString &filePath, const QString &fileName)
{
    return {};
}
int32_t TIShellFolderList::ContextMenuPopup(QPoint topLeft, bool forParentFolder, TNotifyEvent callBackMethod)
{
    return -1;
}
void TIShellFolderList::ShowProperties(bool forParentFolder) {}
bool TIShellFolderList::CanCreateDir()
{
    return false;
}
bool TIShellFolderList::CreateNewDir(const QString &newDirPath, const QString &newDirName)
{
    return false;
}
bool TIShellFolderList::DirSize(int32_t itemIndex)
{
    return false;
}
void TIShellFolderList::GetItemCapabilities(int32_t itemIndex, bool &renamable, bool &movable, bool &copiable,
                                            bool &recyclable, bool &deletable, bool &parentIsTarget)
{
    renamable = movable = copiable = recyclable = deletable = parentIsTarget = false;
}
bool TIShellFolderList::LaunchFileOperation(PCItemIDList fullPIDLCible, TNotifyEvent onFileOpCreated,
                                            TNotifyEvent onFileOpLaunched, TNotifyEvent onFileOpDestroyed,
                                            const TIDListArray &arrFullPIDLs, TOperationBetweenFrames operationType,
                                            TShiftState shift, bool bBackGround, bool bSilent)
{
    return false;
}
bool TIShellFolderList::LaunchFileOperation(PCItemIDList fullPIDLCible, TNotifyEvent onFileOpCreated,
                                            TNotifyEvent onFileOpLaunched, TNotifyEvent onFileOpDestroyed,
                                            TOperationBetweenFrames operationType, bool bBackGround, bool bSilent,
                                            bool srcIsParentFolder)
{
    return false;
}
void TIShellFolderList::GetDropEffectOnPath(TDropComboTarget *dropTarget, int32_t &effect, TShiftState shiftState,
                                            QPoint point)
{
    effect = int32_t(DROPEFFECT_NONE);
}
void TIShellFolderList::GetDropEffectOnItem(TDropComboTarget *dropTarget, int32_t itemIndex, int32_t &effect,
                                            TShiftState shiftState, QPoint point)
{
    effect = int32_t(DROPEFFECT_NONE);
}
void TIShellFolderList::CutItemsToClipboard(TDropPIDLSource *ddSource) {}
void TIShellFolderList::CopyItemsToClipboard(TDropPIDLSource *ddSource) {}
void TIShellFolderList::PasteItemFromClipboard(TDropComboTarget *ddTarget) {}
void TIShellFolderList::BeginDrag(TDropPIDLSource *ddSource) {}
void TIShellFolderList::DoDrop(TDropComboTarget *ddTarget, TShiftState shiftState, QPoint point, int32_t &effect,
                               bool dragDropFromThisApp, TNotifyEvent onFileOpCreated, TNotifyEvent onFileOpLaunched,
                               TNotifyEvent onFileOpDestroyed)
{
    effect = int32_t(DROPEFFECT_NONE);
}
void TIShellFolderList::DoDragSourceOnDrop(QObject *sender, TDragType dragType, bool &continueDrop)
{
    continueDrop = false;
}
bool TIShellFolderList::IsThisPathRelative(QString &relativePath)
{
    return false;
}
bool TIShellFolderList::IsThisPathAbsolute(QString &absolutePath)
{
    return false;
}

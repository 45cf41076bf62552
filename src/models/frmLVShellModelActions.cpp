// Item actions of the shell folder model: opening items, going up, names,
// hints, renaming, new items and folders, the context menu and verbs, the
// clipboard, starting a drag, folder sizes and capabilities.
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
void TIShellFolderList::CutItemsToClipboard(TDropPIDLSource *ddSource) {}
void TIShellFolderList::CopyItemsToClipboard(TDropPIDLSource *ddSource) {}
void TIShellFolderList::PasteItemFromClipboard(TDropComboTarget *ddTarget) {}
void TIShellFolderList::BeginDrag(TDropPIDLSource *ddSource) {}

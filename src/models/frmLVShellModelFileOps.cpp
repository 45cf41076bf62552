// File operations of the shell folder model: starting copy, move, recycle,
// delete, link and archive operations, drop effects and drops, real files
// for virtual items, typed-path tests and the enumerations of the navigation
// aids.
#include "models/frmLVShellModel.h"

#include "foundation/libTLPIDLFcts.h"
#include "platform/nativefs/TLNativeFS.h"
#include "platform/shellns/TLShellFolders.h"

#include <algorithm>

#pragma GCC diagnostic ignored "-Wunused-parameter"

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

// File operations of the shell folder model: starting copy, move, recycle,
// delete, link and archive operations, drop effects and drops, real files
// for virtual items, typed-path tests and the enumerations of the navigation
// aids.
#include "models/frmLVShellModel.h"

#include "fileops/frmFileOp.h"
#include "foundation/libFileFolderFcts.h"
#include "foundation/libShellExecute.h"
#include "foundation/libShellLink.h"
#include "foundation/libTLPIDLFcts.h"
#include "foundation/uFileOperationRequest.h"
#include "imaging/clsTLImageList.h"
#include "models/uDragDropAdapters.h"
#include "platform/lang/TLLanguage.h"
#include "platform/nativefs/TLNativeFS.h"
#include "platform/nativefs/TLNativePath.h"
#include "platform/shellns/TLShellFolders.h"
#include "shellui/uShellContextMenu.h"
#include "ui/SynTaskDialogExt.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <initializer_list>
#include <mutex>

namespace {

// Frees the lists it holds when it goes out of scope.
struct TOwnedLists
{
    TIDListArray List;
    TOwnedLists() = default;
    TOwnedLists(const TOwnedLists &) = delete;
    TOwnedLists &operator=(const TOwnedLists &) = delete;
    ~TOwnedLists()
    {
        for (PItemIDList p : List)
            ILFree(p);
    }
};

bool BindParent(PCItemIDList absolute, TShellFolderPtr *parent, PCItemIDList *last)
{
    InitGlobalVariables();
    if (!absolute || ILIsEmpty(absolute))
        return false;
    return SUCCEEDED(SHBindToParent(absolute, TLDesktopFolder, parent, last)) && *parent && *last;
}

// Copies and moves that reach a real folder through the namespace's drop
// handler go to the same file-operation request as everything else; the
// namespace cannot reach it itself.
void EnsureShellTransfersGoToRequests()
{
    RouteShellTransfersToRequests();
}

TOperationBetweenFrames OperationOfEffect(uint32_t effect)
{
    switch (effect) {
    case DROPEFFECT_COPY:
        return opCopy;
    case DROPEFFECT_MOVE:
        return opMoveRename;
    case DROPEFFECT_LINK:
        return opLink;
    default:
        return opNone;
    }
}

std::vector<PCItemIDList> DraggedLists(const TDropComboTarget *dropTarget)
{
    std::vector<PCItemIDList> out;
    if (dropTarget)
        out.assign(dropTarget->PIDLs.begin(), dropTarget->PIDLs.end());
    return out;
}

uint32_t KeyStateOf(const TShiftState &shift)
{
    return KeyStateFromShiftState(shift.Keys, shift.Buttons);
}

QString LeftTrimmed(const QString &s)
{
    qsizetype i = 0;
    while (i < s.size() && s.at(i).isSpace())
        ++i;
    return s.mid(i);
}

QString RightTrimmed(const QString &s)
{
    qsizetype n = s.size();
    while (n > 0 && s.at(n - 1).isSpace())
        --n;
    return s.left(n);
}

// The text as typed, then trimmed at the left, at the right and at both
// ends: the first form for which exists() holds replaces the text.
bool FirstExistingForm(QString &text, const std::function<bool(const QString &)> &exists)
{
    for (const QString &form : {text, LeftTrimmed(text), RightTrimmed(text), text.trimmed()}) {
        if (form.trimmed().isEmpty())
            continue;
        if (exists(form)) {
            text = form;
            return true;
        }
    }
    return false;
}

} // namespace

// ---- Virtual items -----------------------------------------------------------

bool TIShellFolderList::IsVirtualItem(PCItemIDList absolute)
{
    if (!absolute)
        return false;
    // Everything below the Trash: its parsing name is a file inside the
    // trash folder, which answers as a real path but is not the user's item.
    if (ILGetCount(absolute) >= 2 && ILElementGuid(absolute) == CLSID_RecycleBin)
        return true;
    return ILIsVirtual(absolute);
}

// ---- Starting operations -------------------------------------------------------

bool TIShellFolderList::LaunchFileOperation(PCItemIDList fullPIDLCible, TNotifyEvent onFileOpCreated,
                                            TNotifyEvent onFileOpLaunched, TNotifyEvent onFileOpDestroyed,
                                            const TIDListArray &arrFullPIDLs, TOperationBetweenFrames operationType,
                                            TShiftState shift, bool bBackGround, bool bSilent)
{
    InitGlobalVariables();
    if (arrFullPIDLs.empty() || std::find(arrFullPIDLs.begin(), arrFullPIDLs.end(), nullptr) != arrFullPIDLs.end())
        return false;
    // The lists given may be items of a listing, and the questions below run
    // an event loop in which the listing can be read again: work on copies.
    TOwnedLists ownedSources;
    for (PItemIDList source : arrFullPIDLs)
        ownedSources.List.push_back(ILClone(source));
    const TIDListArray &sources = ownedSources.List;
    TOwnedLists ownedTarget;
    if (fullPIDLCible)
        ownedTarget.List.push_back(ILClone(fullPIDLCible));
    const PCItemIDList target = fullPIDLCible ? ownedTarget.List.front() : nullptr;
    const bool transfer = operationType == opCopy || operationType == opMoveRename;
    const bool removal = operationType == opRecycle || operationType == opKill;
    QWidget *owner = FileOpOwnerWindow ? FileOpOwnerWindow.data() : QApplication::activeWindow();

    if (transfer || removal) {
        // Every source must allow the operation in its folder.
        for (PItemIDList source : sources) {
            TShellFolderPtr parent;
            PCItemIDList last = nullptr;
            bool allowed = BindParent(source, &parent, &last);
            if (allowed) {
                allowed = operationType == opCopy         ? IsCopiable(parent, last)
                          : operationType == opMoveRename ? IsMovable(parent, last)
                                                          : IsDeletable(parent, last);
            }
            if (allowed)
                continue;
            if (!bSilent) {
                const char *text = operationType == opCopy         ? "TLOpsTrdErrCopyItem"
                                   : operationType == opMoveRename ? "TLOpsTrdErrMoveItem"
                                                                   : "TLOpsTrdErrSuppressItem";
                MessageBox(TLFillPercentS(TLText(text), {GetDisplayNameFromAbsoluteID(source)}), MB_OK | MB_ICONERROR);
            }
            return false;
        }

        bool isVirtual = target && IsVirtualItem(target);
        for (PItemIDList source : sources)
            isVirtual = isVirtual || IsVirtualItem(source);

        if (isVirtual && transfer) {
            EnsureShellTransfersGoToRequests();
            bool result = false;
            TShellFolderPtr parent;
            PCItemIDList last = nullptr;
            bool cancelled = false;
            if (target && BindParent(target, &parent, &last) && IsDropTarget(parent, last)) {
                const QString targetName =
                    GetDisplayName(parent, last, IsFileSystem(parent, last) ? SHGDN_FORPARSING : SHGDN_FORADDRESSBAR);
                // A target that takes items only by moving them (the Trash)
                // says so before anything is asked, rather than fail after.
                std::shared_ptr<IDropTarget> probe;
                if (operationType == opCopy && SUCCEEDED(parent->GetDropTarget(last, &probe)) && probe) {
                    const std::vector<PCItemIDList> items(sources.begin(), sources.end());
                    if (probe->DragOver(items, MK_LBUTTON, DROPEFFECT_COPY) == DROPEFFECT_NONE &&
                        probe->DragOver(items, MK_LBUTTON, DROPEFFECT_MOVE) != DROPEFFECT_NONE) {
                        if (!bSilent)
                            MessageBox(TLFillPercentS(TLText("TLListVirtMoveOnly"), {targetName}),
                                       MB_OK | MB_ICONWARNING);
                        else if (ActToPerformAfterOperation)
                            ActToPerformAfterOperation();
                        return false;
                    }
                }
                if (!bSilent) {
                    const char *question = operationType == opCopy ? "TLListConfirmVirtCopy" : "TLListConfirmVirtMove";
                    const QString text =
                        TLFillPercentS(TLText(question), {QString::number(sources.size()), targetName});
                    cancelled = MessageBox(text, MB_OKCANCEL | MB_ICONQUESTION) != mrOk;
                }
                std::shared_ptr<IDropTarget> dropTarget;
                if (!cancelled && SUCCEEDED(parent->GetDropTarget(last, &dropTarget)) && dropTarget) {
                    const std::vector<PCItemIDList> items(sources.begin(), sources.end());
                    uint32_t effect = operationType == opCopy ? DROPEFFECT_COPY : DROPEFFECT_MOVE;
                    effect = dropTarget->DragOver(items, MK_LBUTTON, effect);
                    if (effect != DROPEFFECT_NONE)
                        result = dropTarget->Drop(items, MK_LBUTTON, &effect) == S_OK;
                }
            }
            if (cancelled)
                return false;
            if (!result) {
                if (bSilent) {
                    if (ActToPerformAfterOperation)
                        ActToPerformAfterOperation();
                } else {
                    MessageBox(TLText("TLOpsTrdErrUnk"), MB_OK | MB_ICONERROR);
                }
            }
            return result;
        }

        if (isVirtual && removal) {
            if (!bSilent) {
                const QString text =
                    TLFillPercentS(TLText("TLListConfirmVirtDelete"), {QString::number(sources.size())});
                if (MessageBox(text, MB_OKCANCEL | MB_ICONQUESTION) != mrOk)
                    return false;
            }
            const bool result =
                ExecuteVerbFromCtxtMenu(QCoreApplication::instance(), owner, QStringLiteral("delete"), sources);
            if (!bSilent) {
                if (!result)
                    QApplication::beep();
                if (ActToPerformAfterOperation)
                    ActToPerformAfterOperation();
            }
            return result;
        }
    }

    // Everything else is confirmed in the operation dialog, whose request
    // does the work.
    auto *dialog = new TformFileOp(owner);
    DialogFileOp = dialog;
    dialog->OnFrmFileOpCreated = std::move(onFileOpCreated);
    dialog->OnFrmFileOpDestroyed = std::move(onFileOpDestroyed);
    dialog->OnFrmFileOpLaunched = std::move(onFileOpLaunched);
    dialog->ActionToPerformAtTerminate = ActToPerformAfterOperation;
    dialog->ShowDetails = true;
    dialog->SetSmLVILHandle(int(TLImageListSysSmall().ImagelistStyle()));
    dialog->CurrentDirectory = Path;
    const size_t count = sources.size();
    for (size_t i = 0; i < count; ++i) {
        TShellFolderPtr parent;
        PCItemIDList last = nullptr;
        BindParent(sources[i], &parent, &last);
        PItemIDList full = ILClone(sources[i]);
        dialog->ListFOParams(dialog->AddFOToList(), parent, ILFindLastID(full), full, -1, i + 1 == count);
    }
    dialog->PIDLTarget = target ? ILClone(target) : nullptr;
    dialog->ShiftState = shift;
    dialog->OperationType = operationType;
    dialog->DoOnBackGround = bBackGround;
    if (bBackGround) {
        // Deletes itself when closed; DialogFileOp forgets it then.
        dialog->ShowNonModal(owner);
    } else {
        // The dialog hides while its operation runs, so the user may start
        // another one from this model meanwhile: free only our own dialog.
        QPointer<TformFileOp> mine(dialog);
        dialog->ShowModal();
        if (DialogFileOp == mine)
            DialogFileOp = nullptr;
        delete mine.data(); // unless a callback has already freed it
    }
    return true;
}

bool TIShellFolderList::LaunchFileOperation(PCItemIDList fullPIDLCible, TNotifyEvent onFileOpCreated,
                                            TNotifyEvent onFileOpLaunched, TNotifyEvent onFileOpDestroyed,
                                            TOperationBetweenFrames operationType, bool bBackGround, bool bSilent,
                                            bool srcIsParentFolder)
{
    TShiftState shift;
    shift.Keys = QGuiApplication::queryKeyboardModifiers();
    shift.Buttons = QGuiApplication::mouseButtons();

    TFullIDLists chosen;
    TIDListArray sources;
    if (srcIsParentFolder) {
        if (FullPIDL)
            sources.push_back(FullPIDL);
    } else {
        for (PFSItem item : std::as_const(FItems))
            if (item && item->Selected && !item->IsUpDir && item->HasFullID())
                chosen.Add(*item);
        if (chosen.Empty()) {
            PFSItem focused = GetFSItemFocused();
            if (!focused || focused->IsUpDir || !focused->HasFullID()) {
                MessageBox(TLText("TLErrNoItemSelected"), MB_OK | MB_ICONWARNING);
                return false;
            }
            chosen.Add(*focused);
        }
        sources = chosen.Lists;
    }
    return LaunchFileOperation(fullPIDLCible, std::move(onFileOpCreated), std::move(onFileOpLaunched),
                               std::move(onFileOpDestroyed), sources, operationType, shift, bBackGround, bSilent);
}

// ---- Drop effects and drops ----------------------------------------------------

void TIShellFolderList::GetDropEffectOnPath(TDropComboTarget *dropTarget, int32_t &effect, TShiftState shiftState,
                                            QPoint)
{
    effect = int32_t(FullPIDL ? DropPIDLTargetGetEffect(DraggedLists(dropTarget), FullPIDL, KeyStateOf(shiftState))
                              : DROPEFFECT_NONE);
}

void TIShellFolderList::GetDropEffectOnItem(TDropComboTarget *dropTarget, int32_t itemIndex, int32_t &effect,
                                            TShiftState shiftState, QPoint)
{
    PFSItem item = GetFSItem(itemIndex);
    effect = int32_t(item && item->HasFullID()
                         ? DropPIDLTargetGetEffect(DraggedLists(dropTarget), item->FullID(), KeyStateOf(shiftState))
                         : DROPEFFECT_NONE);
}

void TIShellFolderList::DoDrop(TDropComboTarget *ddTarget, TShiftState shiftState, QPoint point, int32_t &effect,
                               bool dragDropFromThisApp, TNotifyEvent onFileOpCreated, TNotifyEvent onFileOpLaunched,
                               TNotifyEvent onFileOpDestroyed)
{
    InitGlobalVariables();
    shiftState.Buttons |= Qt::LeftButton;

    // The destination: the folder shown for empty space, else the item the
    // drag highlighted.
    PCItemIDList destination = FullPIDL;
    TFullIDList destList;
    bool destIsFolder = true;
    bool destIsLink = false;
    PFSItem destItem = nullptr;
    if ((LVSync ? LVSync->GetItemAt(point.x(), point.y()) : -1) != -1) {
        destItem = BoldedListItem ? BoldedListItem : GetFSItem(LVSync->GetItemAt(point.x(), point.y()));
        if (destItem && destItem->HasFullID()) {
            destList = destItem->FullID();
            destination = destList;
            destIsFolder = destItem->IsFolder || destItem->IsUpDir;
            destIsLink = destItem->IsLink && !destItem->IsUpDir;
        }
    }

    if (!ddTarget || ddTarget->PIDLs.empty()) {
        DoDropDataNoPIDL(ddTarget, destination);
        return;
    }

    const std::vector<PCItemIDList> dragged = DraggedLists(ddTarget);
    const uint32_t computed =
        destination ? DropPIDLTargetGetEffect(dragged, destination, KeyStateOf(shiftState)) : DROPEFFECT_NONE;
    effect = int32_t(computed);
    if ((computed & ~kDropEffectScroll) == 0)
        return;

    // A shortcut to a folder takes the drop into its target.
    PItemIDList linkTarget = nullptr;
    if (destIsLink) {
        const QString link = GetPathNameFromAbsoluteID(destination);
        QString target = GetLinkTarget(link);
        // A relative target is relative to the link's own folder.
        if (!target.isEmpty() && !target.startsWith(u'/') && link.startsWith(u'/'))
            target = ExtractFilePath(link) + target;
        if (target.startsWith(u'/') && NativeDirectoryExists(target))
            linkTarget = GetPIDLFromPath(target);
        if (linkTarget) {
            destination = linkTarget;
            destIsFolder = true;
        }
    }

    if (destIsFolder) {
        LaunchFileOperation(destination, std::move(onFileOpCreated), std::move(onFileOpLaunched),
                            std::move(onFileOpDestroyed), ddTarget->PIDLs, OperationOfEffect(computed), shiftState,
                            dragDropFromThisApp, false);
    } else {
        QStringList paths;
        for (PCItemIDList item : dragged) {
            const QString path = GetPathNameFromAbsoluteID(item);
            if (path.startsWith(u'/'))
                paths << path;
        }
        TShellFolderPtr parent;
        PCItemIDList last = nullptr;
        uint32_t handled = computed;
        if (!paths.isEmpty() && BindParent(destination, &parent, &last))
            DropHandlerExecute(paths, parent, last, handled);
        else
            handled = DROPEFFECT_NONE;
        effect = int32_t(handled);
    }
    ILFree(linkTarget);
}

namespace {

// The longest file name the kernel accepts, in bytes.
constexpr qsizetype kMaxDropNameBytes = 255;
// Numbered names tried before a link drop gives up.
constexpr int kMaxLinkNameAttempts = 10000;

// A name starting with "-" reads as an option to any command line given a
// wildcard ("rm *"); its leading dashes become "_". Only the last component
// counts: the rest of a foreign name is dropped anyway.
QString WithoutLeadingDashes(QString name)
{
    qsizetype end = name.size();
    while (end > 0 && (name[end - 1] == u'/' || name[end - 1] == u'\\'))
        --end;
    qsizetype start = end;
    while (start > 0 && name[start - 1] != u'/' && name[start - 1] != u'\\')
        --start;
    for (qsizetype i = start; i < end && name[i] == u'-'; ++i)
        name[i] = u'_';
    return name;
}

// A title from another program as the stem of a file name: one line, no
// separator, no control character, no leading dash.
QString LinkFileStem(const QString &title)
{
    QString stem = title.trimmed();
    for (QChar &c : stem)
        if (c == u'/' || c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = u'_';
    return WithoutLeadingDashes(stem);
}

// stem + " (n)" + ext within the byte limit, never half a surrogate pair.
QString NumberedName(QString stem, const QString &ext, int number)
{
    const QString tail = (number > 1 ? QStringLiteral(" (%1)").arg(number) : QString()) + ext;
    while (!stem.isEmpty() && ToNativePath(stem + tail).size() > kMaxDropNameBytes) {
        stem.chop(1);
        if (!stem.isEmpty() && stem.back().isHighSurrogate())
            stem.chop(1);
    }
    return stem + tail;
}

} // namespace

QStringList TIShellFolderList::DoDropDataNoPIDL(TDropComboTarget *target, PCItemIDList targetID)
{
    if (!target)
        return {};
    // Dropped onto a file (the item under the pointer), the data goes into
    // the file's folder.
    const QString targetPath = targetID ? GetPathNameFromAbsoluteID(targetID) : QString();
    PItemIDList parentOfFile =
        targetPath.startsWith(u'/') && NativeFileExists(targetPath) ? GetParentPIDL(targetID) : nullptr;
    const std::unique_ptr<ITEMIDLIST, void (*)(PItemIDList)> ownedParent(parentOfFile,
                                                                         [](PItemIDList p) { ILFree(p); });
    if (parentOfFile)
        targetID = parentOfFile;

    if (!target->Streams.isEmpty()) {
        TDropComboTarget renamed;
        for (TDropStream stream : std::as_const(target->Streams)) {
            stream.Name = WithoutLeadingDashes(stream.Name);
            renamed.Streams << stream;
        }
        return TCommonFrmLVModel::DoDropDataNoPIDL(&renamed, targetID);
    }

    // An address may come from any program: a line break in it would add
    // lines to the entry.
    QString url;
    for (QChar c : std::as_const(target->URL))
        if (c != u'\r' && c != u'\n' && !c.isNull())
            url += c;
    url = url.trimmed();
    if (url.isEmpty())
        return {};
    const QString destFolder = targetID ? GetPathNameFromAbsoluteID(targetID) : QString();
    if (!destFolder.startsWith(u'/') || !NativeDirectoryExists(destFolder)) {
        ShowMessage(SystemErrorMessage(ENOENT), true);
        return {};
    }
    QString title = target->Title;
    title.remove(QChar(0));
    title = title.simplified();
    if (title.isEmpty()) {
        title = url.left(128);
        if (title.back().isHighSurrogate())
            title.chop(1);
    }
    QString stem = LinkFileStem(title);
    if (stem.isEmpty())
        stem = QStringLiteral("Link");
    const QString ext = QStringLiteral(".desktop");
    for (int n = 1; n <= kMaxLinkNameAttempts; ++n) {
        const QString file = IncludeTrailingPathDelimiter(destFolder) + NumberedName(stem, ext, n);
        errno = 0;
        if (CreateDesktopLinkFile(url, title, QString(), file))
            return {file};
        if (errno != EEXIST) {
            ShowMessage(SystemErrorMessage(errno ? errno : EIO), true);
            return {};
        }
    }
    ShowMessage(SystemErrorMessage(EEXIST), true);
    return {};
}

void TIShellFolderList::DoDragSourceOnDrop(QObject *, TDragType, bool &continueDrop)
{
    continueDrop = true;
}

// ---- Real files for virtual items ------------------------------------------------

std::unique_ptr<QStringList> TIShellFolderList::ExtractSelectionFromVirtual2FileSystem(const QString &destinationPath,
                                                                                       bool skipFolders,
                                                                                       bool focusedFileOnly)
{
    QList<PFSItem> chosen;
    if (!focusedFileOnly) {
        for (PFSItem item : std::as_const(FItems))
            if (item && item->Selected && !item->IsUpDir && !(skipFolders && item->IsFolder))
                chosen << item;
    }
    if (chosen.isEmpty()) {
        PFSItem focused = GetFSItemFocused();
        if (focused && !focused->IsUpDir)
            chosen << focused;
    }
    auto result = std::make_unique<QStringList>();
    TFullIDLists virtuals;
    for (PFSItem item : std::as_const(chosen)) {
        if (item->HasFullID() && IsVirtualItem(item->FullID()))
            virtuals.Add(*item);
        else if (item->FullPath().startsWith(u'/'))
            *result << item->FullPath();
    }
    if (!virtuals.Empty())
        *result << *ExtractPIDLsFromVirtual2FileSystem(virtuals.Lists, destinationPath);
    std::sort(result->begin(), result->end());
    return result;
}

std::unique_ptr<QStringList>
TIShellFolderList::ExtractFSItemFromVirtual2FileSystem(PFSItem fsItem, const QString &destinationPath, bool)
{
    if (!fsItem || !fsItem->HasFullID() || fsItem->IsUpDir)
        return std::make_unique<QStringList>();
    const TFullIDList list = fsItem->FullID();
    return ExtractPIDLsFromVirtual2FileSystem({list.ForArray()}, destinationPath);
}

std::unique_ptr<QStringList> TIShellFolderList::ExtractPIDLsFromVirtual2FileSystem(const TIDListArray &arrFullPIDLs,
                                                                                   const QString &destinationPath)
{
    auto result = std::make_unique<QStringList>();
    // A real item is already a file: copying it would go through the
    // confirmation dialog, which a silent extraction must never show.
    TIDListArray virtuals;
    for (PItemIDList item : arrFullPIDLs) {
        if (!item)
            continue;
        if (IsVirtualItem(item))
            virtuals.push_back(item);
        else if (const QString path = GetPathNameFromAbsoluteID(item); path.startsWith(u'/'))
            *result << path;
    }
    if (virtuals.empty() || !destinationPath.startsWith(u'/'))
        return result;
    PItemIDList destination = GetPIDLFromPath(destinationPath);
    if (!destination)
        return result;
    const bool copied =
        LaunchFileOperation(destination, nullptr, nullptr, nullptr, virtuals, opCopy, TShiftState(), false, true);
    ILFree(destination);
    if (copied)
        *result << ListFolderContent(destinationPath, QStringLiteral("*.*"), true, true, true, true);
    return result;
}

// ---- Typed paths -----------------------------------------------------------------

bool TIShellFolderList::IsThisPathRelative(QString &relativePath)
{
    if (Path.isEmpty() || !Path.startsWith(u'/'))
        return false;
    const QString base = IncludeTrailingPathDelimiter(Path);
    return FirstExistingForm(relativePath, [&base](const QString &form) { return NativeDirectoryExists(base + form); });
}

bool TIShellFolderList::IsThisPathAbsolute(QString &absolutePath)
{
    // A relative text would be resolved against the process's current
    // folder, which means nothing here.
    return FirstExistingForm(absolutePath,
                             [](const QString &form) { return form.startsWith(u'/') && NativeDirectoryExists(form); });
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

// ---- Enumerations for the navigation aids ----------------------------------------

bool TIShellFolderList::EnumeratePIDL(PCItemIDList rootPIDL, bool, bool showHidden, TIDListArray &itemList)
{
    InitGlobalVariables();
    const bool desktopRoot = !rootPIDL || ILIsEmpty(rootPIDL);
    TShellFolderPtr folder;
    if (desktopRoot)
        folder = TLDesktopFolder;
    else if (!ILFolderIsExisting(rootPIDL) || FAILED(TLDesktopFolder->BindToObject(rootPIDL, &folder)))
        folder.reset();
    // SHCONTF_INCLUDEHIDDEN and SHCONTF_INCLUDESUPERHIDDEN: our folders know one kind of hidden item only.
    const uint32_t flags = SHCONTF_FOLDERS | (showHidden ? SHCONTF_INCLUDEHIDDEN | 0x10000u : 0u);
    std::unique_ptr<IEnumIDList> enumerator;
    if (!folder || folder->EnumObjects(flags, &enumerator) != S_OK || !enumerator) {
        // The lists handed back so far are the caller's results: freed with the list.
        for (PItemIDList p : itemList)
            ILFree(p);
        itemList.clear();
        return false;
    }
    // Only folders, whatever was asked: the pop-ups list where one can go.
    // An archive is a file in our namespace, never a folder: nothing to leave out.
    PItemIDList relative = nullptr;
    while (enumerator->Next(&relative, nullptr)) {
        if (PItemIDList absolute = ILCombine(desktopRoot ? TLDesktopVirtPIDL : rootPIDL, relative))
            itemList.push_back(absolute);
        ILFree(relative);
        relative = nullptr;
    }
    return true;
}

bool TIShellFolderList::EnumeratePath(const QString &rootPath, bool onlyFolder, bool sorted, bool showHidden,
                                      std::unique_ptr<QStringList> &itemList)
{
    if (rootPath.isEmpty() || !rootPath.startsWith(u'/') || !NativeDirectoryExists(rootPath)) {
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
    itemList->clear();
    const QString prefix = IncludeTrailingPathDelimiter(rootPath);
    WIN32_FIND_DATAW fd;
    while (reader.Next(fd)) {
        if (onlyFolder && !fd.IsDirectory())
            continue;
        if (!showHidden && ((fd.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) || fd.cFileName.startsWith(QLatin1Char('.'))))
            continue;
        itemList->append(prefix + fd.cFileName);
    }
    if (sorted)
        std::sort(itemList->begin(), itemList->end(),
                  [](const QString &a, const QString &b) { return StrCmpLogicalW(a, b) < 0; });
    return true;
}

bool TIShellFolderList::HasSubFolder(const QString &fullPath)
{
    if (!fullPath.startsWith(u'/'))
        return false;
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

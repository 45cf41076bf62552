// The controller's requests to the current model, the operations from one
// panel towards the other, and the bridges to archives, FTP and the search.
#include "models/frmLVControler.h"

#include "foundation/TLCommons.h"
#include "foundation/libFileFolderFcts.h"
#include "foundation/libTLPIDLFcts.h"
#include "imaging/clsTLImageList.h"
#include "platform/core/TLExceptions.h"
#include "platform/lang/TLLanguage.h"
#include "platform/nativefs/TLNativeFS.h"
#include "ui/SynTaskDialogExt.h"

#include <QApplication>
#include <QGuiApplication>
#include <QWidget>

#include <algorithm>
#include <utility>

namespace {

// Frees the item-ID lists it holds when it goes out of scope.
struct TOwnedIDLists
{
    // Holds only lists this object may free. Pointers borrowed from a model's items must never be
    // put here, since the destructor passes each entry to ILFree.
    TIDListArray List;
    TOwnedIDLists() = default;
    // Copying is barred because two holders with the same pointers would free each list twice.
    TOwnedIDLists(const TOwnedIDLists &) = delete;
    TOwnedIDLists &operator=(const TOwnedIDLists &) = delete;
    ~TOwnedIDLists()
    {
        for (PItemIDList p : List)
            ILFree(p);
    }
};

// The items an operation from a listing acts on: the selected ones except
// "..", in list order; when none is selected, the focused one unless it is
// "..". The lists live as long as the result.
TFullIDLists SelectedOrFocused(TBaseFrmLVModel *model)
{
    // Items without an ID list are passed over, as a file operation is given its sources by list.
    TFullIDLists result;
    for (PFSItem item : model->ItemList()) {
        if (item && item->Selected && !item->IsUpDir && item->HasFullID())
            result.Add(*item);
    }
    // The test is on what was gathered, not on the selection. When the only selected item is ".."
    // or has no ID list, nothing was added and the focused item is tried; if that one does not
    // qualify either, the result stays empty.
    if (result.Empty()) {
        PFSItem focused = model->GetFSItemFocused();
        if (focused && !focused->IsUpDir && focused->HasFullID())
            result.Add(*focused);
    }
    return result;
}

// The question before deleting in an archive or on a server names what it
// is about: the names of the items the deletion takes, a few at most.
QString DeletionQuestion(TBaseFrmLVModel *model)
{
    constexpr int kNamesShown = 10;
    QStringList names;
    int count = 0;
    // Shared by the selected items and the focused one. Items without a name are neither listed
    // nor counted.
    const auto take = [&](PFSItem item) {
        const QString name = model->GetItemName(item, false);
        if (name.isEmpty())
            return;
        // The count goes on past the limit while the names stop, so the end of the function can
        // tell that some were left out. With 12 named items, names holds 10 and count is 12.
        if (++count <= kNamesShown)
            names << name;
    };
    for (PFSItem item : model->ItemList())
        if (item && item->Selected && !item->IsUpDir)
            take(item);
    // Reached when no selected item had a name to show. The focused item then stands for the
    // deletion, the same fallback as in SelectedOrFocused.
    if (count == 0)
        if (PFSItem focused = model->GetFSItemFocused(); focused && !focused->IsUpDir)
            take(focused);
    QString text = TLText("TLListConfirmDeletion");
    if (!names.isEmpty())
        text += QStringLiteral("\r\n\r\n") + names.join(QStringLiteral("\r\n"));
    // Exactly 10 names fill the list without dots; the eleventh adds the line with "...".
    if (count > kNamesShown)
        text += QStringLiteral("\r\n...");
    return text;
}

// The state is taken at the moment of the call. queryKeyboardModifiers asks the system for the
// keys held now, instead of using the state of the last event received.
TShiftState CurrentShiftState()
{
    TShiftState shift;
    shift.Keys = QGuiApplication::queryKeyboardModifiers();
    shift.Buttons = QGuiApplication::mouseButtons();
    return shift;
}

// The path of an item that is a real file or folder; empty for virtual items.
QString RealPathOf(PFSItem item)
{
    // HasFullID is tested before FullID is asked for, and ".." is refused although it may stand
    // for a real folder, so it never counts as a source file.
    if (!item || item->IsUpDir || !item->IsFileSystem || !item->HasFullID())
        return {};
    const QString path = GetPathNameFromAbsoluteID(item->FullID());
    // Only an absolute path counts as real. Any other text becomes empty, which RealPathsOfItems
    // takes as "no entry".
    return path.startsWith(u'/') ? path : QString();
}

// Real files of a listing that is no shell folder model; virtual items give
// no entry.
QStringList RealPathsOfItems(const QList<PFSItem> &items, bool bFullPaths)
{
    QStringList result;
    for (PFSItem item : items) {
        QString path = RealPathOf(item);
        if (path.isEmpty())
            continue;
        // The trailing delimiter is removed before the name is cut out, so a folder given as
        // /a/docs/ yields docs and not an empty name.
        result << (bFullPaths ? path : ExtractFileName(ExcludeTrailingPathDelimiter(path)));
    }
    return result;
}

// Keeps one name for each path, in the same order, so an entry here has the index it had in the
// list of paths.
QStringList FileNamesOf(const QStringList &paths)
{
    QStringList names;
    for (const QString &path : paths)
        names << ExtractFileName(ExcludeTrailingPathDelimiter(path));
    return names;
}

// The work folder's content, one level deep. "*.*" in the Windows dialect
// also matches names without an extension.
QStringList WorkFolderContent(const QString &workFolder)
{
    return ListFolderContent(workFolder, QStringLiteral("*.*"), true, true, true, true);
}

// A folder that received files must stay, because the list returned to the caller is about those
// files. Only one that nothing was put into is removed.
void RemoveWorkFolderWhenEmpty(const QString &workFolder)
{
    if (ListFolderContent(workFolder, QStringLiteral("*"), true, true, false, true).isEmpty())
        NativeRemoveDir(workFolder);
}

void FocusMainWindow()
{
    // This is whichever window of the application is active, and it may be nullptr when another
    // program has the focus; then nothing is done.
    QWidget *main = QApplication::activeWindow();
    if (main && TLCanFocus(main))
        main->setFocus();
}

} // namespace

// ---- Folder state ----------------------------------------------------------

PCItemIDList TFrmLVControler::FullPIDL() const { return FModel->FullPIDL; }
// These getters read the current model at each call and keep nothing in the controller, so the
// answers change as soon as another model becomes current. FModel must be set before they are
// used.
QString TFrmLVControler::Path() const { return FModel->Path; }
QString TFrmLVControler::Address() const { return FModel->Address; }
QString TFrmLVControler::DisplayName() const { return FModel->DisplayName; }
bool TFrmLVControler::PathIsVirtualFolder() const { return FModel->PathIsVirtualFolder; }
int32_t TFrmLVControler::Count() const { return FModel->Count(); }
uint32_t TFrmLVControler::NbrOfFiles() const { return static_cast<uint32_t>(FModel->NbrOfFiles); }
uint32_t TFrmLVControler::NbrOfFolders() const { return static_cast<uint32_t>(FModel->NbrOfFolders); }
int64_t TFrmLVControler::NbrOfSelectedItems() const { return FModel->NbrOfSelectedItems; }
int64_t TFrmLVControler::TotFileSize() const { return FModel->TotFileSize; }
int64_t TFrmLVControler::TotSelectedItemSize() const { return FModel->TotSelectedItemSize; }
// The one getter of this group that does not ask the current model: the small icons come from the
// system image list, whichever model is shown.
TTLImageList &TFrmLVControler::ImgLstSmall() const { return TLImageListSysSmall(); }

void TFrmLVControler::SetGlobalUpdirIcons(const QString &upDir16, const QString &upDir256)
{
    // Reaches the model that is current now; the panel's other models are not told here.
    FModel->SetUpDirIcons(upDir16, upDir256);
}

TFilterAttributes TFrmLVControler::FilterAttrs() const { return FModel->FilterAttrs; }
// Stores the filter in the current model and does nothing more here: no re-read is requested, and
// the other models keep their own filter.
void TFrmLVControler::SetFilterAttrs(const TFilterAttributes &value) { FModel->FilterAttrs = value; }
TFilterAttributes TFrmLVControler::SelectionAttrs() const { return FModel->SelectionAttrs; }
void TFrmLVControler::SetSelectionAttrs(const TFilterAttributes &value) { FModel->SelectionAttrs = value; }

// ---- Item fields -------------------------------------------------------------

QString TFrmLVControler::ItemDisplayName(int32_t i) const { return FModel->GetFSItem(i)->DisplayName; }
// The accessors that read a field through GetFSItem(i) do not test the pointer, so i must be an
// index for which ItemExist(i) is true.
TFullIDList TFrmLVControler::ItemFullPIDL(int32_t i) const { return FModel->GetFSItem(i)->FullID(); }
bool TFrmLVControler::ItemFolder(int32_t i) const { return FModel->GetFSItem(i)->IsFolder; }

std::shared_ptr<TThumbRequestFormats> TFrmLVControler::ItemThumb(int32_t i) const
{
    const PFSItem item = FModel->GetFSItem(i);
    // The result is dropped: the call is made for its effect on the item and has to come before
    // the request object is read. The caller then shares ownership of that object through the
    // shared_ptr.
    item->ThumbFormats();
    return item->ThumbRqstFrmt();
}

bool TFrmLVControler::ItemThumbIsForViewOnly(int32_t i) const { return FModel->GetFSItem(i)->ThumbIsForViewOnly; }
bool TFrmLVControler::ItemIsWinFS(int32_t i) const { return FModel->GetFSItem(i)->IsFileSystem; }
bool TFrmLVControler::ItemIsUpDirDotDot(int32_t i) const { return FModel->GetFSItem(i)->IsUpDir; }
bool TFrmLVControler::ItemIsNTFSCompressed(int32_t i) const { return FModel->GetFSItem(i)->IsNTFSCompressed; }
// Gives the model's own item, not a copy, so a change made through the pointer shows in the
// listing. The result is nullptr where ItemExist(i) is false.
PFSItem TFrmLVControler::GetItemFSItem(int32_t i) const { return FModel->GetFSItem(i); }
bool TFrmLVControler::ItemSelected(int32_t i) const { return FModel->GetFSItem(i)->Selected; }
// The field only: the panel repaints and recounts itself.
void TFrmLVControler::SetItemSelected(int32_t i, bool value) { FModel->GetFSItem(i)->Selected = value; }
bool TFrmLVControler::ItemBolded(int32_t i) const { return FModel->GetFSItem(i)->Bolded; }
bool TFrmLVControler::ItemExist(int32_t i) const { return FModel->GetFSItem(i) != nullptr; }
QString TFrmLVControler::ItemFileName(int32_t i, bool fullPath) const { return FModel->GetItemName(i, fullPath); }
// The models take an unsigned index here and in the calls below that cast. A negative i would
// wrap, -1 becoming 4294967295, so "no item" must be sorted out before the call.
TColor TFrmLVControler::ItemColor(int32_t i) const { return FModel->GetItemTextColor(static_cast<uint32_t>(i)); }
bool TFrmLVControler::ItemRenamable(int32_t i) const { return FModel->IsItemRenamable(static_cast<uint32_t>(i)); }

QString TFrmLVControler::ItemDisplayNameForRenaming(int32_t i) const
{
    return FModel->GetDisplaynameForRenaming(static_cast<uint32_t>(i));
}

QString TFrmLVControler::GetNodeHintText(int32_t i) const
{
    // The model fills the text by reference; it starts empty, so an item for which nothing is
    // written gives an empty hint.
    QString text;
    FModel->GetHintText(static_cast<uint32_t>(i), text);
    return text;
}

void TFrmLVControler::GetItemCapabilities(int32_t i, bool &renamable, bool &movable, bool &copiable, bool &recyclable,
                                          bool &deletable, bool &parentIsPastable) const
{
    FModel->GetItemCapabilities(i, renamable, movable, copiable, recyclable, deletable, parentIsPastable);
}

PFSItem TFrmLVControler::GetFocusedFSItem() const { return FModel->GetFSItemFocused(); }

int32_t TFrmLVControler::GetFocusedItemIndex() const
{
    PFSItem item = FModel->GetFSItemFocused();
    // The index is read from the item itself, without a search through the list. -1 means that
    // nothing is focused and must not be passed on to the accessors by index.
    return item ? item->IndexInList : -1;
}

// ---- List view feed, sorting, selection ------------------------------------

void TFrmLVControler::InitNodes(int32_t startIndex, int32_t endIndex) { FModel->InitFSItems(startIndex, endIndex); }

void TFrmLVControler::GetNodeText(int32_t index, int32_t column, QString &cellText, TSizeFormat formatSizeSetting)
{
    FModel->ListviewGetText(static_cast<uint32_t>(index), column, cellText, formatSizeSetting);
}

void TFrmLVControler::GetNodeImageIndex(int32_t index, int32_t column, bool overlay, bool &vGhosted,
                                        int32_t &vImageIndex)
{
    FModel->ListviewGetImageIndex(static_cast<uint32_t>(index), column, overlay, vGhosted, vImageIndex);
}

bool TFrmLVControler::GenerateThumbnails(int32_t i, bool allowIcons)
{
    return FModel->GenerateThumbnail(static_cast<uint32_t>(i), allowIcons);
}

// Hands the column to the model only. FSortColumn is not written here, so SortColumn() does not
// report a column merely because it was passed to this method.
void TFrmLVControler::SortList(int32_t columnIndex) { FModel->SortList(columnIndex); }
bool TFrmLVControler::ColumnIsDate(int32_t c) { return FModel->ColumnIsDate(c); }
bool TFrmLVControler::ColumnIsSize(int32_t c) { return FModel->ColumnIsSize(c); }
void TFrmLVControler::SelectAll(bool withFolder) { FModel->SelectAll(withFolder); }
void TFrmLVControler::DeselectAll() { FModel->DeselectAll(); }
void TFrmLVControler::InvertSelection() { FModel->InvertSelection(); }
void TFrmLVControler::SelectByFilter() { FModel->SelectByFilter(); }
void TFrmLVControler::DeSelectByFilter() { FModel->DeselectByFilter(); }

void TFrmLVControler::ReturnSelectionStats(int64_t &nbShellItems, int64_t &nbFiles, int64_t &nbFolders,
                                           int64_t &nbVirtuals, int64_t &sizeFiles, int64_t &sizeFolders)
{
    FModel->ReturnSelectionStats(nbShellItems, nbFiles, nbFolders, nbVirtuals, sizeFiles, sizeFolders);
}

// ---- Focus -------------------------------------------------------------------

bool TFrmLVControler::SetFocusedItem(int32_t i) { return FModel->SetFocusedItem(i, false); }
bool TFrmLVControler::SetFocusedByFileName(const QString &name) { return FModel->SetFocusedByFileName(name); }
bool TFrmLVControler::SetFocusedByDisplayName(const QString &name) { return FModel->SetFocusedByCaption(name); }
bool TFrmLVControler::SetFocusedByFullPath(const QString &path) { return FModel->SetFocusedByFullPath(path); }
bool TFrmLVControler::SetFocusedByPIDL(PCItemIDList pidl) { return FModel->SetFocusedByPidl(pidl); }

bool TFrmLVControler::SetFocusedByParenthood(PCItemIDList childFullPIDL)
{
    // Without a child there is nothing to look for, and the focus stays where it was.
    if (!childFullPIDL)
        return false;
    const QList<PFSItem> &items = FModel->ItemList();
    for (int i = 0; i < items.size(); ++i) {
        PFSItem item = items.at(i);
        // The ".." entry is skipped because its list would be that of the folder above, which is a
        // parent of nearly everything here and would win over the right item.
        if (!item || item->IsUpDir || !item->HasFullID())
            continue;
        // With false as the last argument the child may lie at any depth. In a listing of /a, the
        // child /a/b/c/d focuses b although it is not directly inside it.
        if (ILIsParent(item->FullID(), childFullPIDL, false)) {
            // The position in ItemList is the index the model expects. The first match in list
            // order ends the search, and true reports that a match was found, not what
            // SetFocusedItem answered.
            FModel->SetFocusedItem(i, false);
            return true;
        }
    }
    return false;
}

// ---- Items, menus, clipboard, drag and drop ----------------------------------

bool TFrmLVControler::RenameItem(int32_t i, const QString &newName)
{
    return FModel->RenameItem(static_cast<uint32_t>(i), newName);
}

QString TFrmLVControler::CreateShortCut(int32_t senderTag, const QString &filePath, const QString &fileName)
{
    return FModel->CreateShortcut(senderTag, filePath, fileName);
}

bool TFrmLVControler::CanCreateDir() { return FModel->CanCreateDir(); }

// In the folder /home/a the name "new" reaches the shell model as /home/a/new and any other model
// as plain "new". The delimiter is added only where it is lacking, so at the root the result is
// /new and not //new.
bool TFrmLVControler::CreateNewDir(const QString &newDirName)
{
    // The shell model creates by absolute name; the others inside their
    // current folder.
    if (FModel == FShellModel)
        return FModel->CreateNewDir(QString(), IncludeTrailingPathDelimiter(FModel->Path) + newDirName);
    return FModel->CreateNewDir(QString(), newDirName);
}

bool TFrmLVControler::DirSize(int32_t i) { return FModel->DirSize(i); }
bool TFrmLVControler::DirSize(int32_t i, std::function<void(bool counted)> done)
{
    // The callback is lent to the model for this one count. It has to be in place before DirSize
    // starts, as the model reports through this field.
    FModel->OnDirSizeDone = std::move(done);
    const bool ok = FModel->DirSize(i);
    // Cleared after the call, so that a later count started through the plain DirSize(i) does not
    // report to this caller, whose captured objects may be gone by then.
    FModel->OnDirSizeDone = {};
    return ok;
}
bool TFrmLVControler::CanCalcDirSize() const
{
    // Unlike the other forwards this one also answers without a current model, with false.
    return FModel && FModel->FCanCalcDirSize;
}
// Only lowers a flag and returns at once. The running count has to notice it by itself, so the
// count may not have ended when this method is back.
void TFrmLVControler::AbortCalcDirSize() { FModel->CalcDirSizeContinue = false; }

int32_t TFrmLVControler::ContextMenuPopUp(QPoint topLeft, bool forParentFolder, TNotifyEvent callBackMethod)
{
    return FModel->ContextMenuPopup(topLeft, forParentFolder, std::move(callBackMethod));
}

void TFrmLVControler::ShowProperties(bool forParentFolder) { FModel->ShowProperties(forParentFolder); }
void TFrmLVControler::CopyItemsToClipboard(TDropPIDLSource *ddSource) { FModel->CopyItemsToClipboard(ddSource); }
void TFrmLVControler::CutItemsToClipboard(TDropPIDLSource *ddSource) { FModel->CutItemsToClipboard(ddSource); }
void TFrmLVControler::PasteItemFromClipboard(TDropComboTarget *ddTarget) { FModel->PasteItemFromClipboard(ddTarget); }
void TFrmLVControler::BeginDrag(TDropPIDLSource *ddSource) { FModel->BeginDrag(ddSource); }

void TFrmLVControler::GetDropEffectOnPath(TDropComboTarget *target, int32_t &effect, TShiftState shiftState,
                                          QPoint point)
{
    FModel->GetDropEffectOnPath(target, effect, shiftState, point);
}

void TFrmLVControler::DoDragOver(TDropComboTarget *target, TShiftState shiftState, QPoint point, int32_t &effect)
{
    FModel->DoDragOver(target, shiftState, point, effect);
}

void TFrmLVControler::DoDragLeave() { FModel->DoDragLeave(); }

void TFrmLVControler::DoDrop(TDropComboTarget *target, TShiftState shiftState, QPoint point, int32_t &effect,
                             bool dragDropFromThisApp, TNotifyEvent onFileOpCreated, TNotifyEvent onFileOpLaunched,
                             TNotifyEvent onFileOpDestroyed)
{
    // The handlers arrive by value and are used once, so they are moved on. After this call the
    // parameters must not be read again.
    FModel->DoDrop(target, shiftState, point, effect, dragDropFromThisApp, std::move(onFileOpCreated),
                   std::move(onFileOpLaunched), std::move(onFileOpDestroyed));
}

QStringList TFrmLVControler::DoDropDataNoPIDL(TDropComboTarget *target, PCItemIDList targetID)
{
    return FModel->DoDropDataNoPIDL(target, targetID);
}

// ---- Pane to pane ------------------------------------------------------------

bool TFrmLVControler::QueryFileOpFromOuterFrame(TFrmLVControler *target, TOperationBetweenFrames operation,
                                                TNotifyEvent onFileOpCreated, TNotifyEvent onFileOpLaunched,
                                                TNotifyEvent onFileOpDestroyed, bool backGround, bool partOfSerie,
                                                bool srcIsParentFolder)
{
    if (!target)
        return false;
    TBaseFrmLVModel *targetModel = target->FModel;
    // The null test comes first: without it a target with no current model could equal an archive
    // or FTP model that is absent too, nullptr matching nullptr.
    const bool targetIsNonFS =
        targetModel && (targetModel == target->FNonFSModel || targetModel == target->ModelInUseForNonWinFSFTP());
    // From a shell listing into an archive or onto a server, the target's model does the work and
    // is given the source items. In all other pairs this panel's model does it and is given only
    // the target folder; a search listing sent to an archive panel therefore takes the second way.
    if (targetIsNonFS && FModel == FShellModel) {
        // Declared outside the branch that fills it: items receives just the pointers, and the
        // lists behind them live only as long as chosen. Moving it into the else block would leave
        // items dangling at the launch.
        TFullIDLists chosen;
        TIDListArray items;
        if (srcIsParentFolder) {
            // The folder's own list is borrowed from the shell model and is not freed here.
            // Without a list the operation gets no items.
            if (FShellModel->FullPIDL)
                items.push_back(FShellModel->FullPIDL);
        } else {
            chosen = SelectedOrFocused(FModel);
            items = chosen.Lists;
        }
        // In a series the caller's three handlers are not passed on, and the last argument tells
        // the model that the operation is one of several.
        if (partOfSerie)
            return targetModel->LaunchFileOperation(targetModel->FullPIDL, nullptr, nullptr, nullptr, items,
                                                    operation, CurrentShiftState(), backGround, true);
        return targetModel->LaunchFileOperation(targetModel->FullPIDL, std::move(onFileOpCreated),
                                                std::move(onFileOpLaunched), std::move(onFileOpDestroyed), items,
                                                operation, CurrentShiftState(), backGround, false);
    }
    // The second overload does the rest, including the question before a deletion in an archive or
    // on a server.
    return QueryFileOpFromOuterFrame(target->FullPIDL(), operation, std::move(onFileOpCreated),
                                     std::move(onFileOpLaunched), std::move(onFileOpDestroyed), backGround,
                                     partOfSerie, srcIsParentFolder);
}

bool TFrmLVControler::QueryFileOpFromOuterFrame(PCItemIDList targetPIDL, TOperationBetweenFrames operation,
                                                TNotifyEvent onFileOpCreated, TNotifyEvent onFileOpLaunched,
                                                TNotifyEvent onFileOpDestroyed, bool backGround, bool partOfSerie,
                                                bool srcIsParentFolder)
{
    // Shell and search listings are left out, so this question appears for archive and FTP
    // listings only. It is asked before anything starts: the answer No returns false with nothing
    // launched.
    if ((operation == opRecycle || operation == opKill) && FModel != FShellModel && FModel != FSearchModel) {
        if (MessageBox(DeletionQuestion(FModel), MB_YESNO | MB_ICONQUESTION) == mrNo)
            return false;
    }
    FocusMainWindow();
    // As in the other overload, a series runs without the caller's handlers.
    if (partOfSerie)
        return FModel->LaunchFileOperation(targetPIDL, nullptr, nullptr, nullptr, operation, backGround, true,
                                           srcIsParentFolder);
    return FModel->LaunchFileOperation(targetPIDL, std::move(onFileOpCreated), std::move(onFileOpLaunched),
                                       std::move(onFileOpDestroyed), operation, backGround, false,
                                       srcIsParentFolder);
}

// ---- Archive bridges ---------------------------------------------------------

// The archive bridges work from a shell or search listing only: from inside
// an archive they raise (the text says why), from an FTP listing they beep.
bool TFrmLVControler::ArchiveBridgeSourceAllowed(const char *errorFromArchive) const
{
    // Has to be tested before the next condition, which the archive model would meet as well: it
    // would then beep instead of raising the text that explains the refusal.
    if (FModel == FNonFSModel)
        throw Exception(TLText(errorFromArchive));
    if (FModel != FShellModel && FModel != FSearchModel) {
        QApplication::beep();
        return false;
    }
    return true;
}

namespace {

// The archive model packs or unpacks whatever model is current.
bool LaunchArchiveOperation(TNonFSFolderList *archiveModel, PCItemIDList target, const TIDListArray &items,
                            TOperationBetweenFrames operation, bool backGround, bool partOfSerie)
{
    // Without an archive model the answer is false. No handlers are passed, and the empty shift
    // state keeps keys held by the user out of the operation, unlike the operations between
    // panels, which read the keys at launch.
    return archiveModel && archiveModel->LaunchFileOperation(target, nullptr, nullptr, nullptr, items, operation,
                                                             TShiftState{}, backGround, partOfSerie);
}

// Absolute lists of the paths that parse, freed with the holder.
void PIDLsOfPaths(const QStringList &paths, TOwnedIDLists &pidls)
{
    // A path that gives no list is skipped without an error, so the result can be shorter than the
    // input: three paths of which one does not parse give two lists. Each list belongs to the
    // holder once it is added.
    for (const QString &path : paths)
        if (PItemIDList p = GetPIDLFromPath(path))
            pidls.List.push_back(p);
}

} // namespace

bool TFrmLVControler::UnArchiveSelected(PCItemIDList fullPIDLCible, bool backGround, bool partOfSerie)
{
    // The source is checked in this overload only, because it is the one that reads the current
    // listing. The two below take their items from the caller and work whatever model is current.
    if (!ArchiveBridgeSourceAllowed("TLListErrUnArcFromNonFS"))
        return false;
    // Must stay a named local until the call returns, since the array passed on holds only
    // pointers into it.
    const TFullIDLists chosen = SelectedOrFocused(FModel);
    return UnArchiveSelected(fullPIDLCible, chosen.Lists, backGround, partOfSerie);
}

bool TFrmLVControler::UnArchiveSelected(PCItemIDList fullPIDLCible, const TIDListArray &arrOfPIDLs, bool backGround,
                                        bool partOfSerie)
{
    // The lists remain the caller's; nothing here frees them.
    return LaunchArchiveOperation(FNonFSModel, fullPIDLCible, arrOfPIDLs, opUnarchive, backGround, partOfSerie);
}

bool TFrmLVControler::UnArchiveSelected(PCItemIDList fullPIDLCible, const QStringList &arrOfItems, bool backGround,
                                        bool partOfSerie)
{
    // Frees the lists when this method returns, so the archive model may use them only during the
    // call, even for an operation that goes on in the background.
    TOwnedIDLists pidls;
    PIDLsOfPaths(arrOfItems, pidls);
    return UnArchiveSelected(fullPIDLCible, pidls.List, backGround, partOfSerie);
}

bool TFrmLVControler::DoArchiveSelected(PCItemIDList fullPIDLCible, bool backGround, bool partOfSerie,
                                        bool srcIsParentFolder)
{
    if (!ArchiveBridgeSourceAllowed("TLListErrDoArcFromNonFS"))
        return false;
    // Kept outside the else block for the same reason as in the operation between panels: items
    // borrows its pointers from it until the launch has returned.
    TFullIDLists chosen;
    TIDListArray items;
    if (srcIsParentFolder) {
        // Takes the list of the current model and not of the shell model, because a search listing
        // is allowed as the source too.
        if (FModel->FullPIDL)
            items.push_back(FModel->FullPIDL);
    } else {
        chosen = SelectedOrFocused(FModel);
        items = chosen.Lists;
    }
    // Both cases end in the same overload: one list for the folder itself, or one for each chosen
    // item.
    return DoArchiveSelected(fullPIDLCible, items, backGround, partOfSerie);
}

bool TFrmLVControler::DoArchiveSelected(PCItemIDList fullPIDLCible, const TIDListArray &arrOfPIDLs, bool backGround,
                                        bool partOfSerie)
{
    return LaunchArchiveOperation(FNonFSModel, fullPIDLCible, arrOfPIDLs, opArchive, backGround, partOfSerie);
}

bool TFrmLVControler::DoArchiveSelected(PCItemIDList fullPIDLCible, const QStringList &arrOfItems, bool backGround,
                                        bool partOfSerie)
{
    // Temporary lists for the duration of the call, as in the matching overload of
    // UnArchiveSelected.
    TOwnedIDLists pidls;
    PIDLsOfPaths(arrOfItems, pidls);
    return DoArchiveSelected(fullPIDLCible, pidls.List, backGround, partOfSerie);
}

// ---- Real-file bridges -------------------------------------------------------

std::unique_ptr<QStringList> TFrmLVControler::ForceSelectionToRealShellAndReturnList(bool bFullPaths,
                                                                                     bool allowPartial,
                                                                                     bool focusedFileOnly)
{
    // Made before the kind of model is looked at, so that each branch can write into it; the end
    // of the method removes it again if it was not needed.
    const QString workFolder = CreateFolderInTemp();
    if (workFolder.isEmpty())
        return nullptr;
    std::unique_ptr<QStringList> result;
    // The static_cast below rests on this test: only archive and FTP models get here, and both
    // must derive from TNonFSFolderList.
    if (FModel == FNonFSModel || IsFTPModel(FModel)) {
        auto *nonFS = static_cast<TNonFSFolderList *>(FModel);
        const bool ok = nonFS->ExtractFilesSelected(workFolder, true, false, false, focusedFileOnly);
        // A failed extraction still yields a list when allowPartial is set, namely whatever
        // reached the work folder. Otherwise the result stays nullptr, even if some files had been
        // written.
        if (ok || allowPartial)
            result = std::make_unique<QStringList>(WorkFolderContent(workFolder));
    } else if (auto *shell = dynamic_cast<TIShellFolderList *>(FModel)) {
        // Virtual items (Trash entries ...) are copied into the work folder first.
        result = shell->ExtractSelectionFromVirtual2FileSystem(workFolder, false, focusedFileOnly);
        // The shell model is asked for paths; they are cut down to names only on request. A null
        // result stays null.
        if (result && !bFullPaths)
            *result = FileNamesOf(*result);
    } else {
        // What remains is the search listing, whose items are used where they lie and are not
        // copied.
        QList<PFSItem> items;
        if (focusedFileOnly) {
            if (PFSItem focused = FModel->GetFSItemFocused())
                items << focused;
        } else {
            for (PFSItem item : FModel->ItemList()) {
                if (item && item->Selected && !item->IsUpDir)
                    items << item;
            }
            // Same fallback as in SelectedOrFocused. A focused ".." may get into the list here,
            // but RealPathsOfItems drops it.
            if (items.isEmpty()) {
                if (PFSItem focused = FModel->GetFSItemFocused())
                    items << focused;
            }
        }
        // When none of the items has a real path, the result is an empty list and not nullptr, so
        // a caller has to look at the content as well.
        result = std::make_unique<QStringList>(RealPathsOfItems(items, bFullPaths));
    }
    // Comes last, after the content was listed. Extracted files stay behind for the caller; the
    // folder goes only when nothing was put into it.
    RemoveWorkFolderWhenEmpty(workFolder);
    return result;
}

std::unique_ptr<QStringList> TFrmLVControler::ForceFSItemToRealShellAndReturnList(PFSItem fsItem, bool bFullPaths,
                                                                                  bool allowPartial, bool)
{
    // Tested before the work folder is made, so this way out leaves nothing on disk.
    if (!fsItem)
        return nullptr;
    const QString workFolder = CreateFolderInTemp();
    if (workFolder.isEmpty())
        return nullptr;
    std::unique_ptr<QStringList> result;
    // The same three cases as for the selection, with one given item. The unnamed last parameter
    // has no effect, since the item is already chosen.
    if (FModel == FNonFSModel || IsFTPModel(FModel)) {
        auto *nonFS = static_cast<TNonFSFolderList *>(FModel);
        const bool ok = nonFS->ExtractFSItem(fsItem, workFolder, true, false, false);
        if (ok || allowPartial)
            result = std::make_unique<QStringList>(WorkFolderContent(workFolder));
    } else if (auto *shell = dynamic_cast<TIShellFolderList *>(FModel)) {
        result = shell->ExtractFSItemFromVirtual2FileSystem(fsItem, workFolder, false);
        if (result && !bFullPaths)
            *result = FileNamesOf(*result);
    } else {
        // A list of one item, so that ".." and virtual items are filtered by the same rule; for
        // them the result is an empty list.
        result = std::make_unique<QStringList>(RealPathsOfItems({fsItem}, bFullPaths));
    }
    RemoveWorkFolderWhenEmpty(workFolder);
    return result;
}

void TFrmLVControler::DoDragSourceOnDrop(QObject *sender, TDragType dragType, bool &continueDrop, bool)
{
    // The last parameter is not passed on: the model decides without knowing whether the drag
    // began in this application.
    FModel->DoDragSourceOnDrop(sender, dragType, continueDrop);
}

// ---- FTP bridges -------------------------------------------------------------

bool TFrmLVControler::SetPathFTP(const TFTPSettings &recFTP, QStringList *log)
{
    // Asked only while an FTP listing is shown. Any answer but Yes keeps that connection in the
    // list, and the new one is added beside it.
    if (IsFTPModel(FModel)) {
        const int32_t answer = DisplayMessageIfNotCheckedForRemember(
            QStringLiteral("List_ConfirmCloseFTP"), TLText("TLListConfirmCloseFTP"), TLText("TLMsgRememberChoice"),
            CommonButtons({tcbYes, tcbNo}), tiQuestion);
        // The current model's own position, whatever the index says.
        const auto it = std::find(FarrNonFSModelFTP.begin(), FarrNonFSModelFTP.end(), FModel);
        // The position is checked too, so a model that is not in the list is neither announced as
        // closed nor freed here.
        if (answer == mrYes && it != FarrNonFSModelFTP.end()) {
            const auto index = static_cast<int32_t>(it - FarrNonFSModelFTP.begin());
            TNonFSFTPFolderList *closing = *it;
            // Told while the model still exists and the index still points at it in FTPModels(),
            // because the handler receives its name and its position.
            if (OnFTPConnectAction)
                OnFTPConnectAction(this, closing->CurrentNonWinFSName, index, ftpcaDisconnect);
            // Leave the model before it is freed: a failing connection below
            // re-reads whatever is current.
            TBaseFrmLVModel *previous = FLastModelBeforeFTP;
            // The model used before FTP may be unset or may itself be a connection. The shell
            // model is the fallback, so that closing one server does not lead to another.
            if (!previous || IsFTPModel(previous))
                previous = FShellModel;
            MakeCurrent(previous);
            // The remembered model must not be the one about to be freed, or a later return from
            // FTP would use a dead pointer.
            if (FLastModelBeforeFTP == closing)
                FLastModelBeforeFTP = nullptr;
            // The entries behind it move down by one: with three connections, closing index 1
            // turns index 2 into 1. Indexes kept elsewhere from before are no longer valid.
            DeleteFTPItem(FarrNonFSModelFTP, index);
            // -1 stands for no current connection. It stays so if the new connection fails, and is
            // replaced by the new index when it succeeds.
            FCurrentFTPIdx = -1;
        }
    }

    // Until it is added to the list the new model belongs to this method alone, so the failure
    // path has to delete it.
    TNonFSFTPFolderList *model = MakeFTPModel();
    if (!model) {
        ReReadSource();
        return false;
    }
    bool connected = false;
    // A connection that ends in an exception is treated like one that was refused: the caller sees
    // only false.
    try {
        connected = model->SetPathFTP(recFTP, log);
    } catch (const std::exception &) {
        connected = false;
    }
    if (!connected) {
        // Can be deleted directly, as it is neither in the list nor current yet. The re-read then
        // refreshes the listing still shown, which after a closing above is the one switched to
        // there.
        delete model;
        ReReadSource();
        return false;
    }
    // List, index and current model are set before the event is sent, so the handler finds the new
    // connection in FTPModels() at the index it is told.
    const int32_t index = AddFTPItem(FarrNonFSModelFTP, model);
    FCurrentFTPIdx = index;
    MakeCurrent(model);
    if (OnFTPConnectAction)
        OnFTPConnectAction(this, model->CurrentNonWinFSName, index, ftpcaConnect);
    return true;
}

int32_t TFrmLVControler::AddFTPItem(TNonWinFSModelFTPList &x, TNonFSFTPFolderList *ftpItem)
{
    x.push_back(ftpItem);
    // The new entry is the last one: added to a list of two it gets index 2. From here on the
    // model belongs to the list, and DeleteFTPItem frees it.
    return static_cast<int32_t>(x.size()) - 1;
}

void TFrmLVControler::DeleteFTPItem(TNonWinFSModelFTPList &x, int32_t index)
{
    // An index outside the list, -1 included, is ignored.
    if (index < 0 || size_t(index) >= x.size())
        return;
    TNonFSFTPFolderList *model = x.at(size_t(index));
    // Taken out before it is closed, so nothing that looks at the list during CloseFS finds a
    // model about to go. Being static, the method cannot adjust FCurrentFTPIdx; the caller has to.
    x.erase(x.begin() + index);
    if (model) {
        model->CloseFS();
        delete model;
    }
}

// ---- Search bridges ----------------------------------------------------------

void TFrmLVControler::RaiseIfNotSearch() const
{
    // Both tests are needed. The search model outlives the switch to another listing, so its
    // existence does not mean it is shown; and with no model at all, two null pointers would
    // compare equal.
    if (!FSearchModel || FModel != FSearchModel)
        throw Exception(TLText("TLListErrFindOnNonSearch"));
}

void TFrmLVControler::SearchFrameShow()
{
    // Leaving search mode makes the shell model current; entering it again
    // must show the search model, not the folder underneath.
    if (FSearchModel) {
        // The model made earlier is used again, with its handlers and results; if it is already
        // current, nothing happens.
        if (FModel != FSearchModel)
            MakeCurrent(FSearchModel);
        return;
    }
    // Held by a unique_ptr while it is being set up, so an exception on the way frees it and
    // FSearchModel stays null.
    std::unique_ptr<TFrmSearchFS> search = MakeSearchModel();
    search->InitFS(FLVSyncsManager, FThreadCallbackDestinator);
    search->SetImageSortAscIdx(FImageSortAscIdx);
    search->SetImageSortDescIdx(FImageSortDescIdx);
    // The callback holds this controller's address, so the search model must not outlive the
    // controller.
    search->INeedToQuit = [this](TFrmSearchFS *sender) { NonFSNeedToQuit(sender); };
    // The action to run after an operation is taken over from the shell model, so it works in
    // search results too.
    if (FShellModel)
        search->ActToPerformAfterOperation = FShellModel->ActToPerformAfterOperation;
    // The setters further down keep a copy of each handler in the controller; these lines give
    // those copies to a newly made model.
    search->OnFileMatch = FOnFileMatch;
    search->OnFolderChange = FOnFolderChange;
    search->OnSearchBegin = FOnSearchBegin;
    search->OnSearchFinish = FOnSearchFinish;
    search->OnFolderToOpen = FOnSearchOpenFolder;
    // Ownership passes to the member only when the model is complete, and it is made current after
    // that.
    FSearchModel = search.release();
    MakeCurrent(FSearchModel);
}

void TFrmLVControler::SearchFrameStart()
{
    RaiseIfNotSearch();
    // Relative locations belong to the pane's folder (nothing changes the
    // process's current folder); the walk runs in the engine's thread.
    if (TFindFileWTL *engine = FSearchModel->SearchFindFile()) {
        // A virtual folder (Trash, Computer) has no path to resolve against;
        // the folder of an earlier start must not stay.
        const bool realFolder = FShellModel && FShellModel->Path.startsWith(QLatin1Char('/')) &&
                                !FShellModel->Path.startsWith(QLatin1String("//"));
        // In the folder /home/a relative locations are resolved against /home/a. For a path that
        // is empty or starts with "//", an empty text is set on purpose, replacing the folder of
        // the last start.
        engine->Criteria().Files.SetBaseFolder(realFolder ? FShellModel->Path : QString());
        // Set before the start below, since the engine has to know by then that it runs in its own
        // thread.
        engine->Threaded = true;
    }
    FSearchModel->SearchStart();
}

void TFrmLVControler::SearchFrameAbort()
{
    // Raises when the search listing is not the current one, so a caller that may already have
    // left it must check first.
    RaiseIfNotSearch();
    FSearchModel->SearchAbort();
}

TFindFileWTL *TFrmLVControler::SearchFindFile()
{
    // The result can be nullptr; SearchFrameStart tests it before use, and other callers should do
    // the same.
    RaiseIfNotSearch();
    return FSearchModel->SearchFindFile();
}

void TFrmLVControler::SetOnFileMatch(TFileMatchEvent handler)
{
    RaiseIfNotSearch();
    // Copied here first and moved into the model afterwards. In the opposite order the controller
    // would keep an emptied handler for the next search model.
    FOnFileMatch = handler;
    FSearchModel->OnFileMatch = std::move(handler);
}

void TFrmLVControler::SetOnFolderChange(TFolderChangeEvent handler)
{
    RaiseIfNotSearch();
    // Stored twice, as above: in the controller for a model made later, and in the present model
    // for immediate effect.
    FOnFolderChange = handler;
    FSearchModel->OnFolderChange = std::move(handler);
}

void TFrmLVControler::SetOnSearchBegin(TNotifyEvent handler)
{
    // Like the other setters this needs SearchFrameShow to have been called before; otherwise it
    // raises and the handler is stored nowhere.
    RaiseIfNotSearch();
    FOnSearchBegin = handler;
    FSearchModel->OnSearchBegin = std::move(handler);
}

void TFrmLVControler::SetOnSearchFinish(TNotifyEvent handler)
{
    RaiseIfNotSearch();
    // The copy has to precede the move in the next line.
    FOnSearchFinish = handler;
    FSearchModel->OnSearchFinish = std::move(handler);
}

void TFrmLVControler::SetOnSearchOpenFolder(std::function<void(QObject *, PCItemIDList, PCItemIDList)> handler)
{
    RaiseIfNotSearch();
    // The model's field has another name, OnFolderToOpen; SearchFrameShow makes the same link when
    // it builds a model.
    FOnSearchOpenFolder = handler;
    FSearchModel->OnFolderToOpen = std::move(handler);
}

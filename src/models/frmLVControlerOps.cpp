// Placeholder until forwarding and the bridges land.
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include "models/frmLVControler.h"
#include "imaging/clsTLImageList.h"

PCItemIDList TFrmLVControler::FullPIDL() const { return nullptr; }
QString TFrmLVControler::Path() const { return {}; }
QString TFrmLVControler::Address() const { return {}; }
QString TFrmLVControler::DisplayName() const { return {}; }
bool TFrmLVControler::PathIsVirtualFolder() const { return false; }
int32_t TFrmLVControler::Count() const { return 0; }
uint32_t TFrmLVControler::NbrOfFiles() const { return 0; }
uint32_t TFrmLVControler::NbrOfFolders() const { return 0; }
int64_t TFrmLVControler::NbrOfSelectedItems() const { return 0; }
int64_t TFrmLVControler::TotFileSize() const { return 0; }
int64_t TFrmLVControler::TotSelectedItemSize() const { return 0; }
TTLImageList &TFrmLVControler::ImgLstSmall() const { return TLImageListSysSmall(); }
void TFrmLVControler::SetGlobalUpdirIcons(const QString &upDir16, const QString &upDir256) {}
TFilterAttributes TFrmLVControler::FilterAttrs() const { return {}; }
void TFrmLVControler::SetFilterAttrs(const TFilterAttributes &value) {}
TFilterAttributes TFrmLVControler::SelectionAttrs() const { return {}; }
void TFrmLVControler::SetSelectionAttrs(const TFilterAttributes &value) {}
QString TFrmLVControler::ItemDisplayName(int32_t i) const { return {}; }
PCItemIDList TFrmLVControler::ItemFullPIDL(int32_t i) const { return nullptr; }
bool TFrmLVControler::ItemFolder(int32_t i) const { return false; }
std::shared_ptr<TThumbRequestFormats> TFrmLVControler::ItemThumb(int32_t i) const { return {}; }
bool TFrmLVControler::ItemThumbIsForViewOnly(int32_t i) const { return false; }
bool TFrmLVControler::ItemIsWinFS(int32_t i) const { return false; }
bool TFrmLVControler::ItemIsUpDirDotDot(int32_t i) const { return false; }
bool TFrmLVControler::ItemIsNTFSCompressed(int32_t i) const { return false; }
PFSItem TFrmLVControler::GetItemFSItem(int32_t i) const { return nullptr; }
bool TFrmLVControler::ItemSelected(int32_t i) const { return false; }
void TFrmLVControler::SetItemSelected(int32_t i, bool value) {}
bool TFrmLVControler::ItemBolded(int32_t i) const { return false; }
bool TFrmLVControler::ItemExist(int32_t i) const { return false; }
QString TFrmLVControler::ItemFileName(int32_t i, bool fullPath) const { return {}; }
TColor TFrmLVControler::ItemColor(int32_t i) const { return clNone; }
bool TFrmLVControler::ItemRenamable(int32_t i) const { return false; }
QString TFrmLVControler::ItemDisplayNameForRenaming(int32_t i) const { return {}; }
QString TFrmLVControler::GetNodeHintText(int32_t i) const { return {}; }
void TFrmLVControler::GetItemCapabilities(int32_t i, bool &renamable, bool &movable, bool &copiable, bool &recyclable, bool &deletable, bool &parentIsPastable) const {}
PFSItem TFrmLVControler::GetFocusedFSItem() const { return nullptr; }
int32_t TFrmLVControler::GetFocusedItemIndex() const { return 0; }
void TFrmLVControler::InitNodes(int32_t startIndex, int32_t endIndex) {}
void TFrmLVControler::GetNodeText(int32_t index, int32_t column, QString &cellText, TSizeFormat formatSizeSetting) {}
void TFrmLVControler::GetNodeImageIndex(int32_t index, int32_t column, bool overlay, bool &vGhosted, int32_t &vImageIndex) {}
bool TFrmLVControler::GenerateThumbnails(int32_t i, bool allowIcons) { return false; }
void TFrmLVControler::SortList(int32_t columnIndex) {}
bool TFrmLVControler::ColumnIsDate(int32_t c) { return false; }
bool TFrmLVControler::ColumnIsSize(int32_t c) { return false; }
void TFrmLVControler::SelectAll(bool withFolder) {}
void TFrmLVControler::DeselectAll() {}
void TFrmLVControler::InvertSelection() {}
void TFrmLVControler::SelectByFilter() {}
void TFrmLVControler::DeSelectByFilter() {}
void TFrmLVControler::ReturnSelectionStats(int64_t &nbShellItems, int64_t &nbFiles, int64_t &nbFolders, int64_t &nbVirtuals, int64_t &sizeFiles, int64_t &sizeFolders) {}
bool TFrmLVControler::SetFocusedItem(int32_t i) { return false; }
bool TFrmLVControler::SetFocusedByFileName(const QString &name) { return false; }
bool TFrmLVControler::SetFocusedByDisplayName(const QString &name) { return false; }
bool TFrmLVControler::SetFocusedByFullPath(const QString &path) { return false; }
bool TFrmLVControler::SetFocusedByPIDL(PCItemIDList pidl) { return false; }
bool TFrmLVControler::SetFocusedByParenthood(PCItemIDList childFullPIDL) { return false; }
bool TFrmLVControler::RenameItem(int32_t i, const QString &newName) { return false; }
QString TFrmLVControler::CreateShortCut(int32_t senderTag, const QString &filePath, const QString &fileName) { return {}; }
bool TFrmLVControler::CanCreateDir() { return false; }
bool TFrmLVControler::CreateNewDir(const QString &newDirName) { return false; }
bool TFrmLVControler::DirSize(int32_t i) { return false; }
void TFrmLVControler::AbortCalcDirSize() {}
int32_t TFrmLVControler::ContextMenuPopUp(QPoint topLeft, bool forParentFolder, TNotifyEvent callBackMethod) { return 0; }
void TFrmLVControler::ShowProperties(bool forParentFolder) {}
void TFrmLVControler::CopyItemsToClipboard(TDropPIDLSource *ddSource) {}
void TFrmLVControler::CutItemsToClipboard(TDropPIDLSource *ddSource) {}
void TFrmLVControler::PasteItemFromClipboard(TDropComboTarget *ddTarget) {}
void TFrmLVControler::BeginDrag(TDropPIDLSource *ddSource) {}
void TFrmLVControler::GetDropEffectOnPath(TDropComboTarget *target, int32_t &effect, TShiftState shiftState, QPoint point) {}
void TFrmLVControler::DoDragOver(TDropComboTarget *target, TShiftState shiftState, QPoint point, int32_t &effect) {}
void TFrmLVControler::DoDragLeave() {}
void TFrmLVControler::DoDrop(TDropComboTarget *target, TShiftState shiftState, QPoint point, int32_t &effect, bool dragDropFromThisApp, TNotifyEvent onFileOpCreated, TNotifyEvent onFileOpLaunched, TNotifyEvent onFileOpDestroyed) {}
QStringList TFrmLVControler::DoDropDataNoPIDL(TDropComboTarget *target, PCItemIDList targetID) { return {}; }
bool TFrmLVControler::QueryFileOpFromOuterFrame(TFrmLVControler *target, TOperationBetweenFrames operation, TNotifyEvent onFileOpCreated, TNotifyEvent onFileOpLaunched, TNotifyEvent onFileOpDestroyed, bool backGround, bool partOfSerie, bool srcIsParentFolder) { return false; }
bool TFrmLVControler::QueryFileOpFromOuterFrame(PCItemIDList targetPIDL, TOperationBetweenFrames operation, TNotifyEvent onFileOpCreated, TNotifyEvent onFileOpLaunched, TNotifyEvent onFileOpDestroyed, bool backGround, bool partOfSerie, bool srcIsParentFolder) { return false; }
bool TFrmLVControler::UnArchiveSelected(PCItemIDList fullPIDLCible, bool backGround, bool partOfSerie) { return false; }
bool TFrmLVControler::UnArchiveSelected(PCItemIDList fullPIDLCible, const TIDListArray &arrOfPIDLs, bool backGround, bool partOfSerie) { return false; }
bool TFrmLVControler::UnArchiveSelected(PCItemIDList fullPIDLCible, const QStringList &arrOfItems, bool backGround, bool partOfSerie) { return false; }
bool TFrmLVControler::DoArchiveSelected(PCItemIDList fullPIDLCible, bool backGround, bool partOfSerie, bool srcIsParentFolder) { return false; }
bool TFrmLVControler::DoArchiveSelected(PCItemIDList fullPIDLCible, const TIDListArray &arrOfPIDLs, bool backGround, bool partOfSerie) { return false; }
bool TFrmLVControler::DoArchiveSelected(PCItemIDList fullPIDLCible, const QStringList &arrOfItems, bool backGround, bool partOfSerie) { return false; }
std::unique_ptr<QStringList> TFrmLVControler::ForceSelectionToRealShellAndReturnList(bool bFullPaths, bool allowPartial, bool focusedFileOnly) { return {}; }
std::unique_ptr<QStringList> TFrmLVControler::ForceFSItemToRealShellAndReturnList(PFSItem fsItem, bool bFullPaths, bool allowPartial, bool focusedFileOnly) { return {}; }
void TFrmLVControler::DoDragSourceOnDrop(QObject *sender, TDragType dragType, bool &continueDrop, bool dragFromThisApp) {}
bool TFrmLVControler::SetPathFTP(const TFTPSettings &recFTP, QStringList *log) { return false; }
int32_t TFrmLVControler::AddFTPItem(TNonWinFSModelFTPList &x, TNonFSFTPFolderList *ftpItem) { return 0; }
void TFrmLVControler::DeleteFTPItem(TNonWinFSModelFTPList &x, int32_t index) {}
void TFrmLVControler::SearchFrameShow() {}
void TFrmLVControler::SearchFrameStart() {}
void TFrmLVControler::SearchFrameAbort() {}
void *TFrmLVControler::SearchFindFile() { return nullptr; }
void TFrmLVControler::SetOnFileMatch(std::function<void(QObject *, const QString &)> handler) {}
void TFrmLVControler::SetOnFolderChange(std::function<void(QObject *, const QString &, int &)> handler) {}
void TFrmLVControler::SetOnSearchBegin(TNotifyEvent handler) {}
void TFrmLVControler::SetOnSearchFinish(TNotifyEvent handler) {}
void TFrmLVControler::SetOnSearchOpenFolder(std::function<void(QObject *, PCItemIDList, PCItemIDList)> handler) {}
void TFrmLVControler::SetSSLCheckForTest(std::function<bool()> check) {}

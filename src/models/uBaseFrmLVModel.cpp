// Placeholder until selection, focus and drops land.
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include "models/uBaseFrmLVModel.h"

bool gExtractedUpIcon = false;
int32_t gIconUpIndexInImgList16 = -1;
std::shared_ptr<TThumbRequestFormats> gIconUpBMP256;

TCommonFrmLVModel::TCommonFrmLVModel() { Filter = QStringLiteral("*.*"); }
TCommonFrmLVModel::~TCommonFrmLVModel() = default;
void TCommonFrmLVModel::InitFS(TfrmLVSyncsManager *lvSyncsManager, QObject *threadCallbackDestinator) {}
void TCommonFrmLVModel::CloseFS() {}
void TCommonFrmLVModel::SetAlternativeView(TfrmLVAlterBase *value) {}
void TCommonFrmLVModel::ClearIDList() {}
void TCommonFrmLVModel::IDListPopulated() {}
PFSItem TCommonFrmLVModel::GetFSItemFocused() { return nullptr; }
PFSItem TCommonFrmLVModel::GetFSItem(int32_t itemIdx) { return nullptr; }
PFSItem TCommonFrmLVModel::GetFSItem(PCItemIDList pidl) { return nullptr; }
void TCommonFrmLVModel::ListviewGetImageIndex(uint32_t index, int32_t column, bool overlay, bool &vGhosted, int32_t &vImageIndex) {}
void TCommonFrmLVModel::CreateRightIcone(int32_t itemIndex) {}
void TCommonFrmLVModel::WMCommonThreadCallback(TWMThreadRequest &msg) {}
void TCommonFrmLVModel::IconIsGenerated(PFSItem item) {}
void TCommonFrmLVModel::ThumbIsGenerated(PFSItem item) {}
void TCommonFrmLVModel::SelectAll(bool withFolders) {}
void TCommonFrmLVModel::InvertSelection() {}
void TCommonFrmLVModel::DeselectAll() {}
void TCommonFrmLVModel::SelectByFilter() {}
void TCommonFrmLVModel::DeselectByFilter() {}
bool TCommonFrmLVModel::SetFocusedItem(int32_t ind, bool scrollToIt) { return false; }
bool TCommonFrmLVModel::SetFocusedByPidl(PCItemIDList pidl) { return false; }
bool TCommonFrmLVModel::SetFocusedByFileName(const QString &fileName) { return false; }
bool TCommonFrmLVModel::SetFocusedByCaption(const QString &caption) { return false; }
bool TCommonFrmLVModel::SetFocusedByFullPath(const QString &fullPath) { return false; }
int32_t TCommonFrmLVModel::FindLVIndexByCaption(const QString &caption) { return 0; }
int32_t TCommonFrmLVModel::FindLVIndexByFileName(const QString &fileName) { return 0; }
void TCommonFrmLVModel::ReturnSelectionStats(int64_t &nbShellItems, int64_t &nbFiles, int64_t &nbFolders, int64_t &nbVirtuals, int64_t &sizeFiles, int64_t &sizeFolders) {}
void TCommonFrmLVModel::SetUpDirIcons(const QString &upIcon16, const QString &upIcon256) {}
void TCommonFrmLVModel::DoDragOver(TDropComboTarget *ddTarget, TShiftState shiftState, QPoint point, int32_t &effect) {}
void TCommonFrmLVModel::DoDragLeave() {}
int32_t TCommonFrmLVModel::DragOverWichItem() { return 0; }
QStringList TCommonFrmLVModel::DoDropDataNoPIDL(TDropComboTarget *target, PCItemIDList targetID) { return {}; }
void TCommonFrmLVModel::RefillAlternativeView() {}
void TCommonFrmLVModel::RemoveDragHighlight() {}
bool TCommonFrmLVModel::AlternativeViewShowsMe() const { return false; }

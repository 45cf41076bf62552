// Placeholder until routing lands.
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include "models/frmLVControler.h"
#include "imaging/clsTLImageList.h"

TFrmLVControler::TFrmLVControler(TfrmLVSyncsManager *lvSyncsManager, QObject *threadCallbackDestinator) {}
TFrmLVControler::~TFrmLVControler() = default;
TNonFSFTPFolderList *TFrmLVControler::ModelInUseForNonWinFSFTP() const { return nullptr; }
bool TFrmLVControler::SetPath(const QString &value, bool silent) { return false; }
bool TFrmLVControler::SetPath(PCItemIDList aFullID, PCItemIDList preselectedPIDL, int32_t selectPosition) { return false; }
void TFrmLVControler::EnterOrDblClickPressed(int32_t itemIndex) {}
void TFrmLVControler::Back() {}
void TFrmLVControler::ReReadSource() {}
void TFrmLVControler::ForceInArchive() {}
void TFrmLVControler::LanguageHasChanged() {}
void TFrmLVControler::WMCommonThreadCallback(TWMThreadRequest &msg) {}
void TFrmLVControler::NonFSNeedToQuit(TBaseFrmLVModel *sender) {}
bool TFrmLVControler::ParseFTPAddress(const QString &address, TFTPSettings &recFTP) { return false; }
void TFrmLVControler::SetSortOrderAsc(bool value) {}
void TFrmLVControler::SetSortColumn(int32_t value) {}
void TFrmLVControler::SetFolderMustBeSorted(bool value) {}
void TFrmLVControler::SetSortWithLogicalOrder(bool value) {}
void TFrmLVControler::SetImageSortAscIdx(int32_t value) {}
void TFrmLVControler::SetImageSortDescIdx(int32_t value) {}
void TFrmLVControler::SetActionAfterOperation(std::function<void()> action) {}
void TFrmLVControler::SetAlternativeView(TfrmLVAlterBase *view) {}
void TFrmLVControler::SetShowHiddenAndSystem(bool value) {}
void TFrmLVControler::SetUseShellNS(bool value) {}
void TFrmLVControler::UpdateModelForThisPath(int32_t itemIndex, const void *pointer, PointerType kind) {}
void TFrmLVControler::OpenFTPAddress(const QString &s) {}
void TFrmLVControler::MakeCurrent(TBaseFrmLVModel *model) {}
TNonFSFTPFolderList *TFrmLVControler::MakeFTPModel() { return nullptr; }
void TFrmLVControler::RaiseIfNotSearch() const {}
bool TFrmLVControler::IsFTPModel(const TBaseFrmLVModel *model) const { return false; }

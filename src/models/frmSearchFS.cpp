// The search results model. (Being built: the overrides forward to the shell
// folder model until the results model lands.)
#include "models/frmSearchFS.h"

namespace {
std::function<std::unique_ptr<TFrmSearchFS>()> &Factory()
{
    static std::function<std::unique_ptr<TFrmSearchFS>()> f;
    return f;
}
} // namespace

void SetSearchModelFactory(std::function<std::unique_ptr<TFrmSearchFS>()> factory)
{
    Factory() = std::move(factory);
}

std::unique_ptr<TFrmSearchFS> MakeSearchModel()
{
    return Factory() ? Factory()() : std::make_unique<TFrmSearchFS>();
}

TFrmSearchFS::TFrmSearchFS() = default;
TFrmSearchFS::~TFrmSearchFS() { delete FFindFile; }
void TFrmSearchFS::SearchStart() {}
void TFrmSearchFS::SearchAbort() {}
void TFrmSearchFS::UpdateColumns() {}
void TFrmSearchFS::GetHeaders(THeaderCol &) {}
void TFrmSearchFS::InitFS(TfrmLVSyncsManager *lv, QObject *dest) { TIShellFolderList::InitFS(lv, dest); }
void TFrmSearchFS::CloseFS() { TIShellFolderList::CloseFS(); }
QString TFrmSearchFS::GetItemStringForSort(PFSItem item, int32_t c) { return TIShellFolderList::GetItemStringForSort(item, c); }
FILETIME TFrmSearchFS::GetItemDateForSort(PFSItem item, int32_t c) { return TIShellFolderList::GetItemDateForSort(item, c); }
int64_t TFrmSearchFS::GetItemIntForSort(PFSItem item, int32_t c) { return TIShellFolderList::GetItemIntForSort(item, c); }
bool TFrmSearchFS::SetPath(const QString &, bool) { return true; }
bool TFrmSearchFS::SetPath(PCItemIDList, PCItemIDList, int32_t) { return true; }
void TFrmSearchFS::ReReadSource() {}
bool TFrmSearchFS::ColumnIsDate(int32_t c) { return TIShellFolderList::ColumnIsDate(c); }
bool TFrmSearchFS::ColumnIsSize(int32_t c) { return TIShellFolderList::ColumnIsSize(c); }
void TFrmSearchFS::SortList(int32_t c) { TIShellFolderList::SortList(c); }
void TFrmSearchFS::ListviewGetText(uint32_t i, int32_t c, QString &t, TSizeFormat f) { TIShellFolderList::ListviewGetText(i, c, t, f); }
void TFrmSearchFS::ListViewDblClick() {}
void TFrmSearchFS::ListViewKeyDown(int &key, Qt::KeyboardModifiers s) { TIShellFolderList::ListViewKeyDown(key, s); }
void TFrmSearchFS::Back() {}
void TFrmSearchFS::GetHintText(uint32_t i, QString &t) { TIShellFolderList::GetHintText(i, t); }
bool TFrmSearchFS::RenameItem(uint32_t, const QString &) { return false; }
QString TFrmSearchFS::CreateShortcut(int32_t, const QString &, const QString &) { return {}; }
int32_t TFrmSearchFS::ContextMenuPopup(QPoint, bool, TNotifyEvent) { return kOwnMenuAllowEdit; }
void TFrmSearchFS::ShowProperties(bool) {}
bool TFrmSearchFS::CanCreateDir() { return false; }
bool TFrmSearchFS::DirSize(int32_t) { return false; }
bool TFrmSearchFS::LaunchFileOperation(PCItemIDList a, TNotifyEvent b, TNotifyEvent c, TNotifyEvent d,
                                       const TIDListArray &e, TOperationBetweenFrames f, TShiftState g, bool h, bool i)
{
    return TIShellFolderList::LaunchFileOperation(a, b, c, d, e, f, g, h, i);
}
bool TFrmSearchFS::LaunchFileOperation(PCItemIDList a, TNotifyEvent b, TNotifyEvent c, TNotifyEvent d,
                                       TOperationBetweenFrames e, bool f, bool g, bool)
{
    return TIShellFolderList::LaunchFileOperation(a, b, c, d, e, f, g, false);
}
void TFrmSearchFS::GetDropEffectOnPath(TDropComboTarget *, int32_t &effect, TShiftState, QPoint) { effect = 0; }
void TFrmSearchFS::PasteItemFromClipboard(TDropComboTarget *) {}
void TFrmSearchFS::BeginDrag(TDropPIDLSource *s) { TIShellFolderList::BeginDrag(s); }
void TFrmSearchFS::DoDrop(TDropComboTarget *, TShiftState, QPoint, int32_t &, bool, TNotifyEvent, TNotifyEvent,
                          TNotifyEvent)
{
}
bool TFrmSearchFS::IsPathStillAvailable() { return true; }
void TFrmSearchFS::LanguageHasChanged() {}
void TFrmSearchFS::FindFileSearchBegin(QObject *) {}
void TFrmSearchFS::FindFileFileMatchEx(QObject *, const TFileDetails &, const WIN32_FIND_DATAW &, PCItemIDList) {}
void TFrmSearchFS::FindFileFolderChange(QObject *, const QString &, TFolderIgnore &) {}
void TFrmSearchFS::FindFileSearchFinish(QObject *) {}
bool TFrmSearchFS::PopulateIDList(const TFileDetails &, const WIN32_FIND_DATAW &, PCItemIDList) { return true; }
int32_t TFrmSearchFS::TakeOverWaitingItems() { return 0; }

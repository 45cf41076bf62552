// Recording stand-ins for what a panel gives its models: the list layer, the
// report view's header and the alternative view. Tests drive models with them
// and read back what the models asked for.
#pragma once

#include "models/clsTLColumnHeader.h"
#include "models/uBaseFrmLVModel.h"
#include "models/uPanelViewServices.h"

#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace testsupport {

class TFakeReportView : public IReportColumnsView
{
public:
    struct TCol
    {
        TReportViewColumn Def;
        int Position = 0;
    };
    std::vector<TCol> Cols;
    int Updates = 0;  // BeginUpdate calls
    int Rebuilds = 0; // ClearColumns calls
    int MainColumn = -1;
    int Dpi = 96;

    int ColumnCount() const override { return int(Cols.size()); }
    TReportViewColumn Column(int c) const override { return Cols.at(size_t(c)).Def; }
    int ColumnPosition(int c) const override { return Cols.at(size_t(c)).Position; }
    void SetColumnPosition(int c, int position) override { Cols.at(size_t(c)).Position = position; }
    void SetColumnVisible(int c, bool visible) override { Cols.at(size_t(c)).Def.Visible = visible; }
    void BeginUpdate() override { ++Updates; }
    void EndUpdate() override {}
    void ClearColumns() override
    {
        Cols.clear();
        ++Rebuilds;
    }
    void AddColumn(const TReportViewColumn &column) override { Cols.push_back({column, int(Cols.size())}); }
    void SetMainColumn(int c) override { MainColumn = c; }
    // 7 pixels a character: predictable widths.
    int TextWidth(const QString &text) const override { return 7 * int(text.size()); }
    int PixelsPerInch() const override { return Dpi; }
};

class TFakeLVSyncsManager : public TfrmLVSyncsServices
{
public:
    TFakeLVSyncsManager() : Header(std::make_unique<TTLColumnHeader>(&View)) {}

    TLVViewMode Mode = vmReport;
    int Width = 800;
    int32_t Count = 0;
    int32_t Focused = -1;
    int UpdateDepth = 0;
    int ViewModeSets = 0;
    std::vector<int32_t> Repainted;
    std::vector<int32_t> MadeVisible;
    int32_t SortColumn = -1;
    int32_t SortImage = -1;
    // GetItemAt answers this row for any point.
    int32_t RowAtPoint = -1;
    TFakeReportView View;
    std::unique_ptr<TTLColumnHeader> Header;

    TLVViewMode ViewMode() const override { return Mode; }
    int VisibleWidth() const override { return Width; }
    void SetItemsCount(int32_t count) override
    {
        Count = count;
        Focused = -1;
    }
    int32_t GetItemsCount() const override { return Count; }
    int32_t GetFocusedItemIndex() const override { return Focused; }
    void SetFocusedItemIndex(int32_t i) override { Focused = i; }
    void MakeVisible(int32_t i, bool) override
    {
        if (i >= 0 && i < Count)
            MadeVisible.push_back(i);
    }
    void RepaintItem(int32_t i) override
    {
        if (i >= 0 && i < Count)
            Repainted.push_back(i);
    }
    void RepaintAll() override {}
    int32_t GetItemAt(int32_t, int32_t) const override { return RowAtPoint; }
    void SetSortingHeaderIcon(int32_t column, int32_t image) override
    {
        SortColumn = column;
        SortImage = image;
    }
    void BeginUpdate() override { ++UpdateDepth; }
    void EndUpdate() override { --UpdateDepth; }
    void SetViewMode(TLVViewMode mode) override
    {
        Mode = mode;
        ++ViewModeSets;
    }
    TTLColumnHeader *GetTLColumnHeaders() override { return Header.get(); }
};

class TFakeAlterView : public TfrmLVAlterBase
{
public:
    TCommonFrmLVModel *Source = nullptr;
    std::vector<PFSItem> Items;
    int Clears = 0;
    int32_t FocusedIdx = -1;
    std::vector<std::pair<int32_t, bool>> SelectedCalls;
    std::vector<PFSItem> Thumbs, Icons;

    TCommonFrmLVModel *CurrentSource() const override { return Source; }
    void SetCurrentSource(TCommonFrmLVModel *m) override { Source = m; }
    void Clear() override
    {
        Items.clear();
        ++Clears;
    }
    void AddItem(PFSItem item) override { Items.push_back(item); }
    void BeginUpdate() override {}
    void EndUpdate() override {}
    void SetFocusedItem(int32_t i) override { FocusedIdx = i; }
    void SetSelectedItem(int32_t i, bool s) override { SelectedCalls.push_back({i, s}); }
    void ThumbGenerated(PFSItem item) override { Thumbs.push_back(item); }
    void IconGenerated(PFSItem item) override { Icons.push_back(item); }
};

// A model with simple per-model behaviour, for testing the shared behaviour:
// column 0 sorts by the find-data name, 2 by LVSize, 3 by TypeName, 4 by the
// last-write time; InitFSItems counts its calls.
class TFakeModel : public TCommonFrmLVModel
{
public:
    int InitFSItemsCalls = 0;
    int CreateRightIconeCalls = 0;
    bool VirtualColumns = false; // ColumnsAreShell
    std::function<void(TDropComboTarget *, int32_t &)> DropEffectOnPath;
    std::function<void(TDropComboTarget *, int32_t, int32_t &)> DropEffectOnItem;

    // Appends a record as a listing would; the model owns it.
    PFSItem AddItem(const QString &name, uint32_t attributes, int64_t size = 0, bool upDir = false)
    {
        auto *item = new TFSItem;
        item->IsUpDir = upDir;
        item->DisplayName = upDir ? QStringLiteral("..") : name;
        item->FileData.dwFileAttributes = attributes;
        const QString n = upDir ? QString() : name;
        item->FileData.cFileName = n;
        item->IsFolder = (attributes & 0x10) != 0;
        item->IsFileSystem = attributes != 0;
        item->LVSize = size;
        item->SetFullPath(QStringLiteral("/fake/") + n);
        item->IndexInList = Count();
        FItems.append(item);
        return item;
    }

    QString GetItemStringForSort(PFSItem item, int32_t columnIndex) override
    {
        if (columnIndex == 3)
            return item->Details().TypeName;
        return item->FileData.cFileName;
    }
    FILETIME GetItemDateForSort(PFSItem item, int32_t) override { return item->FileData.ftLastWriteTime; }
    int64_t GetItemIntForSort(PFSItem item, int32_t) override { return item->LVSize; }
    bool ColumnIsDate(int32_t c) override { return c == 4; }
    bool ColumnIsSize(int32_t c) override { return c == 2; }
    bool ColumnsAreShell() override { return VirtualColumns; }
    void InitFSItems(int32_t, int32_t) override { ++InitFSItemsCalls; }
    void CreateRightIcone(int32_t) override { ++CreateRightIconeCalls; }
    void SortList(int32_t columnIndex) override
    {
        FSortColumnIndex = columnIndex;
        DoSort();
        for (int i = 0; i < Count(); ++i)
            FItems[i]->IndexInList = i;
    }
    void GetDropEffectOnPath(TDropComboTarget *t, int32_t &effect, TShiftState, QPoint) override
    {
        if (DropEffectOnPath)
            DropEffectOnPath(t, effect);
    }
    void GetDropEffectOnItem(TDropComboTarget *t, int32_t i, int32_t &effect, TShiftState, QPoint) override
    {
        if (DropEffectOnItem)
            DropEffectOnItem(t, i, effect);
    }

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
    bool SetPath(const QString &value, bool silent) override { return false; }
    bool SetPath(PCItemIDList aFullID, PCItemIDList preselectedPIDL, int32_t selectPosition) override { return false; }
    void ReReadSource() override {}
    QString GetItemName(bool fullPath) override { return {}; }
    QString GetItemName(int32_t index, bool fullPath) override { return {}; }
    QString GetItemName(PFSItem item, bool fullPath) override { return {}; }
    int32_t ComparePIDLs(int32_t columnIndex, PCItemIDList pidl1, PCItemIDList pidl2) override { return 0; }
    void ListviewGetText(uint32_t index, int32_t column, QString &cellText, TSizeFormat formatSizeSetting) override {}
    void ListViewDblClick() override {}
    void ListViewKeyDown(int &key, Qt::KeyboardModifiers shift) override {}
    void Back() override {}
    bool GenerateThumbnail(uint32_t itemIndex, bool allowIcons) override { return false; }
    void GetHintText(uint32_t itemIndex, QString &myHintText) override {}
    bool RenameItem(uint32_t itemIndex, const QString &newName) override { return false; }
    bool IsItemRenamable(uint32_t itemIndex) override { return false; }
    QString GetDisplaynameForRenaming(uint32_t itemIndex) override { return {}; }
    QString CreateShortcut(int32_t senderTag, const QString &filePath, const QString &fileName) override { return {}; }
    int32_t ContextMenuPopup(QPoint topLeft, bool forParentFolder, TNotifyEvent callBackMethod) override { return 0; }
    void ShowProperties(bool forParentFolder) override {}
    bool CanCreateDir() override { return false; }
    bool CreateNewDir(const QString &newDirPath, const QString &newDirName) override { return false; }
    bool DirSize(int32_t itemIndex) override { return false; }
    void GetItemCapabilities(int32_t itemIndex, bool &renamable, bool &movable, bool &copiable, bool &recyclable, bool &deletable, bool &parentIsTarget) override {}
    bool LaunchFileOperation(PCItemIDList fullPIDLCible, TNotifyEvent onFileOpCreated, TNotifyEvent onFileOpLaunched, TNotifyEvent onFileOpDestroyed, const TIDListArray &arrFullPIDLs, TOperationBetweenFrames operationType, TShiftState shift, bool bBackGround, bool bSilent) override { return false; }
    bool LaunchFileOperation(PCItemIDList fullPIDLCible, TNotifyEvent onFileOpCreated, TNotifyEvent onFileOpLaunched, TNotifyEvent onFileOpDestroyed, TOperationBetweenFrames operationType, bool bBackGround, bool bSilent, bool srcIsParentFolder) override { return false; }
    void CutItemsToClipboard(TDropPIDLSource *ddSource) override {}
    void CopyItemsToClipboard(TDropPIDLSource *ddSource) override {}
    void PasteItemFromClipboard(TDropComboTarget *ddTarget) override {}
    void BeginDrag(TDropPIDLSource *ddSource) override {}
    void DoDrop(TDropComboTarget *ddTarget, TShiftState shiftState, QPoint point, int32_t &effect, bool dragDropFromThisApp, TNotifyEvent onFileOpCreated, TNotifyEvent onFileOpLaunched, TNotifyEvent onFileOpDestroyed) override {}
    void DoDragSourceOnDrop(QObject *sender, TDragType dragType, bool &continueDrop) override {}
    bool IsThisPathRelative(QString &relativePath) override { return false; }
    bool IsThisPathAbsolute(QString &absolutePath) override { return false; }
    bool IsPathStillAvailable() override { return false; }
    bool EnumeratePIDL(PCItemIDList rootPIDL, bool flag, bool showHidden, TIDListArray &itemList) override { return false; }
    bool EnumeratePath(const QString &rootPath, bool onlyFolder, bool sorted, bool showHidden, std::unique_ptr<QStringList> &itemList) override { return false; }
    bool HasSubFolder(const QString &fullPath) override { return false; }
    void LanguageHasChanged() override {}
#pragma GCC diagnostic pop
};

} // namespace testsupport

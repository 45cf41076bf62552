// The columns of a panel's report view: the 8 default columns of a
// file-system folder, the detail columns a virtual folder offers, or a set a
// model lays down itself. The object keeps the column list, builds the view's
// header from it, reads per-item detail texts, and keeps the default widths
// and order for the settings.
#pragma once

#include "foundation/clsTLShellItem.h"
#include "platform/shellns/TLShellFolder.h"

#include <QString>
#include <QStringList>
#include <Qt>

#include <array>
#include <memory>
#include <vector>

// Column-state bits of TColumnItem::Flag.
constexpr uint32_t SHCOLSTATE_TYPE_STR = 0x1;
constexpr uint32_t SHCOLSTATE_TYPE_INT = 0x2;
constexpr uint32_t SHCOLSTATE_TYPE_DATE = 0x3;
constexpr uint32_t SHCOLSTATE_ONBYDEFAULT = 0x10;
constexpr uint32_t SHCOLSTATE_HIDDEN = 0x100;

enum TDefaultColumnTypes : int
{
    ctName = 0,
    ctOnlineStatus = 1,
    ctSize = 2,
    ctType = 3,
    ctModifiedDate = 4,
    ctLastAccessDate = 5,
    ctCreationDate = 6,
    ctAttributes = 7
};

struct TColumnItem
{
    QString Name;
    int32_t Width = 0;
    Qt::Alignment Alignment = Qt::AlignLeft;
    int32_t Index = 0;
    uint32_t Flag = 0;
};
using PColumnItem = TColumnItem *;

// One column as the report view creates it.
struct TReportViewColumn
{
    QString Title;
    int32_t Width = 0;
    Qt::Alignment Alignment = Qt::AlignLeft;
    int32_t Tag = 0;
    bool Visible = true;
    bool Resizable = true;
    int32_t MinWidth = 0; // 0: no limit
    int32_t MaxWidth = 0; // 0: no limit
};

// The report view's header as the column object drives it; the panel's
// report view implements it (tests use a recording fake).
class IReportColumnsView
{
public:
    virtual ~IReportColumnsView() = default;
    virtual int ColumnCount() const = 0;
    virtual TReportViewColumn Column(int column) const = 0;
    // The display position of a column (columns can be dragged around).
    virtual int ColumnPosition(int column) const = 0;
    virtual void SetColumnPosition(int column, int position) = 0;
    virtual void SetColumnVisible(int column, bool visible) = 0;
    virtual void BeginUpdate() = 0;
    virtual void EndUpdate() = 0;
    virtual void ClearColumns() = 0;
    virtual void AddColumn(const TReportViewColumn &column) = 0;
    virtual void SetMainColumn(int column) = 0;
    // Width of a text in the view's font, in pixels.
    virtual int TextWidth(const QString &text) const = 0;
    // The screen's logical dots per inch (96 unscaled).
    virtual int PixelsPerInch() const = 0;
    // The width a column needs to show a title whole in the header (text,
    // margins and sort glyph).
    virtual int TitleWidth(const QString &title) const { return TextWidth(title); }
};

class TTLColumnHeader
{
public:
    // Binds to the view, fills the default titles, takes the widths of the
    // view's first (at most 8) columns as default widths, order 0..7.
    explicit TTLColumnHeader(IReportColumnsView *aListView);
    ~TTLColumnHeader();
    TTLColumnHeader(const TTLColumnHeader &) = delete;
    TTLColumnHeader &operator=(const TTLColumnHeader &) = delete;

    void ClearList();
    void AddColumn(const QString &aName, int32_t aWidth, Qt::Alignment aAlignment, int32_t aIndex, uint32_t aFlag);
    int Count() const { return static_cast<int>(FItems.size()); }
    PColumnItem ColumnItem(int index); // raises EArgumentOutOfRangeException outside the list
    void SetDefaultColumnsTitles();
    void InsertDefaultColumnHeaders();
    // The folder's detail columns: those shown by default when the folder
    // tells column states, else every column it describes. The count, -1 when
    // none. Items 0..6 but the last take the stored default widths.
    int32_t GetColumnsTitles(const TShellFolderPtr &parentFolder, PCItemIDList aPIDL);
    // Fills item->Details().VirtColDetails (one text per column); 0 when read, else -1.
    int32_t GetColumnDetails(const TShellFolderPtr &parentFolder, PCItemIDList aPidl, PCItemIDList aFullPidl,
                             PFSItem fsItem);
    void ApplyColumnTitles(bool virtualFolder);
    // "01234567" by default.
    QString GetColumnsArrayAsString();
    // The stored order string ("ColOrderLV1"/"ColOrderLV2") read back: one
    // digit per column index 0 to 7; a missing or non-digit character gives
    // the column's own index.
    static std::array<int32_t, 8> ColumnOrderFromString(const QString &order);

    bool IsOnlineStorageFolder() const { return FIsOnlineStorageFolder; }
    void SetIsOnlineStorageFolder(bool value);

    IReportColumnsView *myLV = nullptr;
    bool IsDefaultColumns = false;
    bool IsDefaultColumnChanged = true;
    TShellFolderPtr FIShellFolder;
    PCItemIDList ParentPIDL = nullptr; // not owned
    QStringList ColDefaultTitleText;
    std::array<int32_t, 8> ColDefaultTitleSizes{};
    std::array<int32_t, 8> ColOrdering{0, 1, 2, 3, 4, 5, 6, 7};

private:
    void RefreshOrderingFromView();
    bool DefaultColumnShown(int index) const;

    bool FIsOnlineStorageFolder = false;
    std::vector<std::unique_ptr<TColumnItem>> FItems;
};

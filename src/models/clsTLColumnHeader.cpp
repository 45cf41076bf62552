/*
 * Keeps the list of columns behind a panel's report view and builds the view's header from it.
 * InsertDefaultColumnHeaders lays down the eight fixed columns; for other folders GetColumnsTitles
 * reads the columns into the list, ApplyColumnTitles then puts them in the view, and
 * GetColumnDetails fetches an item's texts in the same list order. IsDefaultColumns tells which
 * kind of header is up and so whether the view's positions may be read back into ColOrdering. A
 * null view is allowed; the steps that need it are skipped.
 */
#include "models/clsTLColumnHeader.h"

#include "platform/core/TLExceptions.h"
#include "platform/lang/TLLanguage.h"
#include "settings/TLSettingsGeneral.h"

#include <algorithm>
#include <exception>

namespace {

constexpr int kDefaultColumnCount = 8;
// The online-status column shows one state icon: a fixed width at 96 dpi.
constexpr int kOnlineStatusWidth96 = 26;
// A folder that never refuses a column number would enumerate forever.
constexpr uint32_t kMaxShellColumns = 1024;
// Shell widths come in characters.
constexpr int kPixelsPerShellChar = 6;

// Opens an update of the view and closes it however the rebuild ends.
class TViewUpdate
{
public:
    explicit TViewUpdate(IReportColumnsView *view) : FView(view) { FView->BeginUpdate(); }
    ~TViewUpdate() { FView->EndUpdate(); }
    TViewUpdate(const TViewUpdate &) = delete;
    TViewUpdate &operator=(const TViewUpdate &) = delete;

private:
    IReportColumnsView *FView;
};

Qt::Alignment AlignmentFromFormat(int format)
{
    switch (format) {
    case 1:
        return Qt::AlignRight;
    case 2:
        return Qt::AlignHCenter;
    default:
        return Qt::AlignLeft;
    }
}

uint32_t DefaultColumnFlag(int index)
{
    switch (index) {
    case ctOnlineStatus:
    case ctSize:
        return SHCOLSTATE_TYPE_INT;
    case ctModifiedDate:
    case ctLastAccessDate:
    case ctCreationDate:
        return SHCOLSTATE_TYPE_DATE;
    default:
        return SHCOLSTATE_TYPE_STR;
    }
}

// a * b / c rounded to the nearest integer.
int MulDiv(int a, int b, int c)
{
    if (c == 0)
        return -1;
    const int64_t p = int64_t(a) * b;
    // Half the divisor is added away from zero before the truncating division: 26 at 120 dpi gives
    // 3120, then (3120 + 48) / 96 = 33, where 32.5 would be cut to 32.
    const int64_t q = (p >= 0) == (c > 0) ? (p + c / 2) / c : (p - c / 2) / c;
    return int(q);
}

// A stored order is only usable when it names each default column once.
bool IsPermutation(const std::array<int32_t, 8> &order)
{
    // Eight entries, all within 0 to 7 and none repeated, must name every column; {0, 1, 1, ...}
    // fails at the second 1.
    std::array<bool, 8> seen{};
    for (int32_t c : order) {
        if (c < 0 || c >= kDefaultColumnCount || seen[size_t(c)])
            return false;
        seen[size_t(c)] = true;
    }
    return true;
}

} // namespace

TTLColumnHeader::TTLColumnHeader(IReportColumnsView *aListView) : myLV(aListView)
{
    SetDefaultColumnsTitles();
    if (myLV) {
        const int n = std::min(myLV->ColumnCount(), kDefaultColumnCount);
        for (int i = 0; i < n; ++i)
            ColDefaultTitleSizes[size_t(i)] = myLV->Column(i).Width;
    }
}

TTLColumnHeader::~TTLColumnHeader() = default;

void TTLColumnHeader::ClearList()
{
    FItems.clear();
}

// Extends the list only, not the view. Each item is allocated by itself, so a pointer from
// ColumnItem survives later additions, until ClearList.
void TTLColumnHeader::AddColumn(const QString &aName, int32_t aWidth, Qt::Alignment aAlignment, int32_t aIndex,
                                uint32_t aFlag)
{
    FItems.push_back(std::make_unique<TColumnItem>(TColumnItem{aName, aWidth, aAlignment, aIndex, aFlag}));
}

PColumnItem TTLColumnHeader::ColumnItem(int index)
{
    if (index < 0 || index >= Count())
        throw EArgumentOutOfRangeException(
            QStringLiteral("Column index %1 out of range (0..%2)").arg(index).arg(Count() - 1));
    return FItems[size_t(index)].get();
}

// Titles stand in the order of TDefaultColumnTypes. The online-status entry holds its place so
// that later titles keep their index; the header shows that column without a title.
void TTLColumnHeader::SetDefaultColumnsTitles()
{
    ColDefaultTitleText =
        QStringList{TLText("TLListColName"),    QStringLiteral("TLOnlineStatus"), TLText("TLListColSize"),
                    TLText("TLListColType"),    TLText("TLListColModifDT"),       TLText("TLListColLastDT"),
                    TLText("TLListColCreatDT"), TLText("TLListColAttrs")};
    // Makes the next InsertDefaultColumnHeaders rebuild a default header that is already up.
    IsDefaultColumnChanged = true;
}

// Turns the view's column-to-position answers into position-to-column: if column 2 was dragged to
// the front, ColOrdering[0] becomes 2. Callers make sure that myLV is set and shows the default
// columns.
void TTLColumnHeader::RefreshOrderingFromView()
{
    const int n = std::min(myLV->ColumnCount(), kDefaultColumnCount);
    for (int c = 0; c < n; ++c) {
        const int position = myLV->ColumnPosition(c);
        if (position >= 0 && position < kDefaultColumnCount)
            ColOrdering[size_t(position)] = c;
    }
}

bool TTLColumnHeader::DefaultColumnShown(int index) const
{
    switch (index) {
    case ctOnlineStatus:
        return FIsOnlineStorageFolder;
    case ctLastAccessDate:
        return TrovelanderSetting::ShowColumnLastAccDate;
    case ctCreationDate:
        return TrovelanderSetting::ShowColumnCreationDate;
    case ctAttributes:
        return TrovelanderSetting::ShowColumnAttributes;
    default:
        return true;
    }
}

void TTLColumnHeader::InsertDefaultColumnHeaders()
{
    ClearList();
    if (!myLV)
        return;
    // Only a default header has positions worth reading, and they must be read before ClearColumns
    // drops them. After another folder's columns, ColOrdering still holds the last default order.
    if (IsDefaultColumns) {
        RefreshOrderingFromView();
        if (!IsDefaultColumnChanged)
            return;
    }
    {
        TViewUpdate update(myLV);
        myLV->ClearColumns();
        const int statusWidth = MulDiv(kOnlineStatusWidth96, myLV->PixelsPerInch(), 96);
        for (int i = 0; i < kDefaultColumnCount; ++i) {
            TReportViewColumn c;
            c.Tag = i;
            c.Alignment = i == ctSize ? Qt::AlignRight : Qt::AlignLeft;
            c.Visible = DefaultColumnShown(i);
            if (i == ctOnlineStatus) {
                c.Width = c.MinWidth = c.MaxWidth = statusWidth;
                c.Resizable = false;
            } else {
                c.Title = ColDefaultTitleText.value(i);
                c.Width = ColDefaultTitleSizes[size_t(i)];
            }
            myLV->AddColumn(c);
            AddColumn(c.Title, myLV->TextWidth(c.Title), c.Alignment, i, DefaultColumnFlag(i));
        }
        // The stored order restores where the user dragged the columns; an
        // order that does not name every column once (a damaged setting) is
        // dropped for the natural one.
        if (!IsPermutation(ColOrdering))
            ColOrdering = {0, 1, 2, 3, 4, 5, 6, 7};
        // ColOrdering holds the column for each position, so {2, 0, 1, ...} puts the size column
        // first. Filling from the left keeps settled positions in place when a move shifts the
        // columns to its right.
        for (int position = 0; position < kDefaultColumnCount; ++position)
            myLV->SetColumnPosition(ColOrdering[size_t(position)], position);
        myLV->SetMainColumn(ctName);
    }
    IsDefaultColumns = true;
    IsDefaultColumnChanged = false;
}

int32_t TTLColumnHeader::GetColumnsTitles(const TShellFolderPtr &parentFolder, PCItemIDList aPIDL)
{
    // The list is borrowed, so the caller keeps it alive. The folder is kept for GetColumnDetails
    // calls that pass none.
    ParentPIDL = aPIDL;
    FIShellFolder = parentFolder;
    ClearList();
    if (!parentFolder)
        return -1;
    // A folder without column states offers all its columns; one with states
    // only those shown by default.
    try {
        uint32_t firstState = 0;
        const bool withStates = parentFolder->GetDefaultColumnState(0, &firstState) != E_NOTIMPL;
        for (uint32_t column = 0; column < kMaxShellColumns; ++column) {
            SHELLDETAILS d;
            if (FAILED(parentFolder->GetDetailsOf(nullptr, column, &d)))
                break;
            uint32_t flag = 0;
            if (withStates) {
                // A column skipped here leaves a gap between list position and shell number, which
                // is why the item stores its number: with 0, 1 and 3 shown, item 2 has Index 3.
                if (FAILED(parentFolder->GetDefaultColumnState(column, &flag)) || !(flag & SHCOLSTATE_ONBYDEFAULT))
                    continue;
            }
            AddColumn(d.Text, d.CharWidth * kPixelsPerShellChar, AlignmentFromFormat(d.Format), int32_t(column), flag);
        }
    } catch (const std::exception &) {
        // A folder failing inside the enumeration: the columns read so far stay.
    }
    // The stored default widths fit better than character counts; the
    // online-status width has no shell counterpart and is skipped.
    const int last = std::min(Count() - 2, 6);
    // Five columns give last = 3: items 0 to 3 take stored widths 0, 2, 3 and 4, and item 4 keeps
    // its own. A single column gives -1 and the loop does nothing.
    for (int i = 0; i <= last; ++i)
        FItems[size_t(i)]->Width = ColDefaultTitleSizes[size_t(i == 0 ? 0 : i + 1)];
    // A width borrowed from another column must still show this one's title.
    if (myLV)
        for (const auto &item : FItems)
            item->Width = std::max(item->Width, myLV->TitleWidth(item->Name));
    return Count() > 0 ? Count() : -1;
}

int32_t TTLColumnHeader::GetColumnDetails(const TShellFolderPtr &parentFolder, PCItemIDList aPidl, PCItemIDList,
                                          PFSItem fsItem)
{
    if (!fsItem)
        return -1;
    // Old texts go first, so even a failed read leaves one entry per column, empty where nothing
    // came.
    fsItem->Details().VirtColDetails = QStringList();
    for (int i = 0; i < Count(); ++i)
        fsItem->Details().VirtColDetails.append(QString());
    // aPidl is relative to parentFolder: read it there, the folder of the
    // last column read when none is given.
    const TShellFolderPtr folder = parentFolder ? parentFolder : FIShellFolder;
    if (!folder || !aPidl)
        return -1;
    int32_t result = -1;
    for (int i = 0; i < Count(); ++i) {
        SHELLDETAILS d;
        // The folder is asked by its own column number, the text is stored by list position. One
        // column read is enough for a result of 0.
        if (SUCCEEDED(folder->GetDetailsOf(aPidl, uint32_t(FItems[size_t(i)]->Index), &d))) {
            fsItem->Details().VirtColDetails[i] = d.Text;
            result = 0;
        }
    }
    return result;
}

void TTLColumnHeader::ApplyColumnTitles(bool)
{
    // Cleared even without a view, so the next InsertDefaultColumnHeaders rebuilds and does not
    // take these columns' positions for the default order.
    IsDefaultColumns = false;
    if (!myLV)
        return;
    TViewUpdate update(myLV);
    myLV->ClearColumns();
    for (int i = 0; i < Count(); ++i) {
        const TColumnItem &item = *FItems[size_t(i)];
        TReportViewColumn c;
        c.Title = item.Name;
        c.Width = item.Width;
        c.Alignment = item.Alignment;
        c.Tag = i;
        c.Visible = !(item.Flag & SHCOLSTATE_HIDDEN);
        myLV->AddColumn(c);
        myLV->SetColumnPosition(i, i);
    }
    if (Count() > 0)
        myLV->SetMainColumn(0);
}

// One digit per position is enough because indexes end at 7; with column 2 moved before column 1
// the text is "02134567".
QString TTLColumnHeader::GetColumnsArrayAsString()
{
    if (IsDefaultColumns && myLV)
        RefreshOrderingFromView();
    QString out;
    for (int32_t c : ColOrdering)
        out += QString::number(c);
    return out;
}

void TTLColumnHeader::SetIsOnlineStorageFolder(bool value)
{
    if (value == FIsOnlineStorageFolder)
        return;
    FIsOnlineStorageFolder = value;
    // Column 1 is the online status only in a default header; otherwise the flag waits for the
    // next rebuild, where DefaultColumnShown reads it.
    if (IsDefaultColumns && myLV && myLV->ColumnCount() > ctOnlineStatus)
        myLV->SetColumnVisible(ctOnlineStatus, value);
}

std::array<int32_t, 8> TTLColumnHeader::ColumnOrderFromString(const QString &order)
{
    std::array<int32_t, 8> result{};
    for (int i = 0; i < 8; ++i) {
        const QChar c = i < order.size() ? order.at(i) : QChar();
        // "0x2" reads as 0, 1, 2 and then 3 to 7. Digits 8 and 9 and repeats pass here;
        // IsPermutation rejects them when the header is built.
        result[size_t(i)] = (c >= u'0' && c <= u'9') ? c.unicode() - u'0' : i;
    }
    return result;
}

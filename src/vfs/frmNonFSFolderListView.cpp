// The archive panel model: how its rows are presented (columns, cell texts,
// sort keys, icons, thumbnails, hints) and the small per-row services.
#include "vfs/frmNonFSFolderList.h"

#include "foundation/ImageExtract.h"
#include "foundation/libFileFolderFcts.h"
#include "imaging/clsTLImageList.h"
#include "models/clsTLColumnHeader.h"
#include "platform/lang/TLLanguage.h"
#include "settings/TLSettingsGeneral.h"
#include "ui/SynTaskDialogExt.h"
#include "ui/TLSkins.h"
#include "vfs/uBaseNonWinFS.h"

#include <QApplication>
#include <QFontMetrics>

#include <algorithm>

using namespace TrovelanderSetting;

namespace {

// Column numbers double as positions in the handler's header list: UpdateColumns fits widths and
// registers columns by position, while the cell and sort methods switch on these values. The
// handler must therefore supply its headers in this order, and a new column needs a case in each
// of those switches.
constexpr int kColName = 0;
constexpr int kColSize = 1;
constexpr int kColType = 2;
constexpr int kColPacked = 3;
constexpr int kColCRC = 4;
constexpr int kColDate = 5;
constexpr int kColMethod = 6;
constexpr int kColAttrs = 7;
constexpr int kFirstColumnWidth = 300;
// Rows measured to fit a column, and the room a cell keeps around its text
// (96-dpi pixels).
constexpr int kMaxRowsMeasured = 5000;
constexpr int kCellPadding = 16;

QString ExtensionOf(const QString &name)
{
    return ExtractFileExt(name);
}

// Resolves the type name at most once per row, with GotTypeName as the guard. The flag is needed
// because TypeName alone proves nothing: InitFSItems puts the bare extension there as a
// placeholder. Both painting and sorting by type come through here, so they see the same text.
void FillTypeName(PFSItem item)
{
    if (item->GotTypeName)
        return;
    item->Details().TypeName = GetFileType(ExtensionOf(item->DisplayName), item->FileData.dwFileAttributes);
    item->GotTypeName = true;
}

} // namespace

void TNonFSArchiveFolderList::UpdateColumns()
{
    if (!NonWinFSHandler || !LVSync)
        return;
    TTLColumnHeader *columns = LVSync->GetTLColumnHeaders();
    if (!columns)
        return;
    nonwinfs::THeaderCol headers;
    NonWinFSHandler->GetHeaders(headers);
    // Size and date columns are at least as wide as their widest value
    // among the rows listed so far (sizes in bytes, their longest form) and
    // their title: a server's folder opens with nothing cut short.
    const QFontMetrics fm(QApplication::font());
    // Gives the larger of the handler's own width and the widest text plus padding. At 96 dpi, a
    // 40-pixel title over a widest value of 90 pixels needs 90 + 16 = 106, so a header width of 80
    // grows to 106 while one of 120 stays. Columns other than size and date are measured by title
    // alone, which also avoids resolving type names here.
    const auto fitted = [&](int column, const nonwinfs::THeaderDetails &h) {
        int widest = fm.horizontalAdvance(h.Caption);
        if (ColumnIsSize(column) || ColumnIsDate(column)) {
            const int rows = std::min(Count(), kMaxRowsMeasured);
            for (int row = 0; row < rows; ++row) {
                QString text;
                ListviewGetText(uint32_t(row), column, text, sfByte);
                widest = std::max(widest, fm.horizontalAdvance(text));
            }
        }
        return std::max(h.Width, widest + PxlDPI(kCellPadding));
    };
    // The set is rebuilt from nothing, so calling this again, as LanguageHasChanged does, replaces
    // the columns instead of appending a second set.
    columns->ClearList();
    for (int i = 0; i < headers.size(); ++i) {
        const nonwinfs::THeaderDetails &h = headers.at(i);
        columns->AddColumn(h.Caption, i == 0 ? kFirstColumnWidth : fitted(i, h), h.Alignment, i, 0);
    }
    columns->ApplyColumnTitles(false);
}

void TNonFSArchiveFolderList::ListviewGetText(uint32_t index, int32_t column, QString &cellText,
                                              TSizeFormat formatSizeSetting)
{
    // An index past the end leaves cellText as the caller passed it. The unsigned comparison also
    // rejects a negative row number that was cast, since it wraps to a huge value.
    if (index >= uint32_t(Count()))
        return;
    PFSItem item = FItems.at(int(index));
    if (item->IsUpDir) {
        switch (column) {
        case kColName:
            cellText = item->DisplayName;
            break;
        case kColType:
            // As in a folder pane: the handler's internal name means nothing
            // to a reader.
            cellText = TLText("TLListUpDirType");
            break;
        default:
            cellText.clear();
        }
        return;
    }
    switch (column) {
    case kColName:
        cellText = item->DisplayName;
        break;
    case kColSize:
        // LVSize serves here only as a marker: -1 shows the directory word and -2 shows nothing.
        // For other values the number shown comes from UnpSize, so a folder's cell changes from
        // word to size once DirSize has overwritten the marker.
        if (item->LVSize == -1)
            cellText = TLText("TLListDirType");
        else if (item->LVSize == -2)
            cellText.clear();
        else
            cellText = GetFormattedSize(double(item->Details().UnpSize), formatSizeSetting);
        break;
    case kColType:
        FillTypeName(item);
        cellText = item->Details().TypeName;
        break;
    case kColPacked:
        cellText = GetFormattedSize(double(item->Details().PackSize), formatSizeSetting);
        break;
    case kColCRC:
        cellText = QString::number(item->Details().FileCRC);
        break;
    case kColDate: {
        // An entry whose time does not convert to a valid date gets a blank cell. Valid times are
        // shown in the user's local time zone.
        const QDateTime dt = FileTimeToQDateTime(item->Details().FileTime);
        cellText = dt.isValid() ? FormatDateTimeText(dt.toLocalTime()) : QString();
        break;
    }
    case kColMethod:
        cellText = item->Details().Method;
        break;
    case kColAttrs:
        cellText = GetAttributes(item->FileData.dwFileAttributes);
        break;
    default:
        break;
    }
}

// Prepares the rows from startIndex to endIndex, both included, clamped to the list: -3 to 4 over
// three rows handles 0, 1 and 2. Empty marks a row not yet prepared and is cleared at the end, so
// overlapping ranges do not repeat the work. Code that changes what is derived here must set Empty
// again for it to be recomputed.
void TNonFSArchiveFolderList::InitFSItems(int32_t startIndex, int32_t endIndex)
{
    for (int32_t i = qMax(0, startIndex); i <= endIndex && i < Count(); ++i) {
        PFSItem item = FItems.at(i);
        if (!item->Empty)
            continue;
        item->Bolded = false;
        if (item->IsUpDir) {
            item->ImageIndex = gIconUpIndexInImgList16;
            item->ThumbExtractionStatus = tesExtractedIfAny;
        } else {
            item->IsGhosted = (item->FileData.dwFileAttributes & kNonFSAttrHidden) != 0;
            if (item->FileData.dwFileAttributes & kNonFSAttrCompressed)
                item->TextColor = ColorCompressed;
            // A negative LVSize means no number is known yet. For a folder, DirSize has the
            // handler total its content; if that is refused, for instance without a handler, the
            // size falls back to the one in FileData.
            if (item->LVSize < 0) {
                if (item->IsFolder && DirSize(i))
                    item->LVSize = item->Details().UnpSize;
                else
                    item->LVSize = GetItemSize(item->FileData, false);
            }
            // The shell's type name comes when the type column is painted.
            if (!item->GotTypeName)
                item->Details().TypeName = ExtensionOf(item->DisplayName);
        }
        item->Empty = false;
    }
}

// Looks icons up by extension and attributes, as the entry has no file on disk to ask. The open
// variant is fetched for folders only, and an overlay of -1 means none.
void TNonFSArchiveFolderList::CreateRightIcone(int32_t itemIndex)
{
    PFSItem item = GetFSItem(itemIndex);
    if (!item || item->IsUpDir)
        return;
    const QString ext = ExtensionOf(item->DisplayName);
    const uint32_t attrs = item->FileData.dwFileAttributes;
    item->ImageIndex = GetAssociatedIcon(ext, false, attrs);
    item->OverlayIndex = item->IsLink ? 1 : -1;
    item->ClosedImageIndex = item->ImageIndex;
    if (item->IsFolder)
        item->OpenImageIndex = GetAssociatedIcon(ext, true, attrs);
}

// Returns true only when the row already holds a bitmap. The call that builds one still returns
// false and announces the result through ThumbIsGenerated, so false does not mean that no picture
// will appear.
bool TNonFSArchiveFolderList::GenerateThumbnail(uint32_t itemIndex, bool allowIcons)
{
    Q_UNUSED(allowIcons);
    PFSItem item = GetFSItem(int32_t(itemIndex));
    if (!item)
        return false;
    if (itemIndex == 0 || item->IsUpDir) {
        item->ThumbExtractionStatus = tesExtractedIfAny;
        return false;
    }
    if (item->ThumbFormats().HasBitmap())
        return true;
    // The picture is drawn from the icon, so the index has to be resolved before the extraction
    // below. An index of -1 means CreateRightIcone has not served this row yet.
    if (item->ImageIndex == -1) {
        item->ImageIndex = GetAssociatedIcon(ExtensionOf(item->DisplayName), false, item->FileData.dwFileAttributes);
        IconIsGenerated(item);
    }
    // Archived content is never decoded for a picture: the type's icon
    // stands for every file.
    TThumbRequestFormats &holder = item->ThumbFormats();
    holder.Width = ThumbSize;
    holder.Height = ThumbSize;
    const QImage picture = ImgLstExtractBmpWithAlpha(item->ImageIndex, ThumbSize, ThumbSize, ilsJumbo);
    // If the image list yields nothing, no bitmap is stored, but the status below is still set, so
    // the row does not stay marked as being extracted.
    if (!picture.isNull())
        holder.StoreBitmap(picture);
    item->ThumbExtractionStatus = tesExtractedIfAny;
    item->IconIsExtracting = false;
    item->ThumbIsForViewOnly = true;
    ThumbIsGenerated(item);
    return false;
}

// Builds the hint on first request and keeps it in sInfoTip, which later calls return directly.
// The up row is answered before the cache is touched.
void TNonFSArchiveFolderList::GetHintText(uint32_t itemIndex, QString &myHintText)
{
    PFSItem item = GetFSItem(int32_t(itemIndex));
    if (!item)
        return;
    if (item->IsUpDir) {
        myHintText = TLText("TLListParentFolder");
        return;
    }
    if (!item->Details().sInfoTip.isEmpty()) {
        // In the large report view, a text meant only for tooltips is dropped and control falls
        // through to build a new hint. Clearing sInfoTip also matters for the fallback below,
        // which runs only when it is empty.
        if (LVSync && LVSync->ViewMode() == vmReportLarge && item->sInfoTipOnlyForToolTip) {
            item->Details().sInfoTip.clear();
            item->sInfoTipOnlyForToolTip = false;
        } else {
            myHintText = item->Details().sInfoTip;
            return;
        }
    }
    myHintText = NonWinFSHandler ? NonWinFSHandler->GetHintText(item) : QString();
    // With nothing from the handler, a file gets three lines: name, type and size. The type must
    // be filled first, because TypeName may still hold only the extension.
    if (item->IsFileSystem && !item->IsFolder && myHintText.isEmpty() && item->Details().sInfoTip.isEmpty()) {
        FillTypeName(item);
        myHintText = item->DisplayName + QStringLiteral("\r\n") + item->Details().TypeName + QStringLiteral("\r\n") +
                     GetFormattedSize(double(item->LVSize), sfDynamic);
    }
    item->Details().sInfoTip = myHintText;
}

// ---------------------------------------------------------------------------
// Sorting

bool TNonFSArchiveFolderList::ColumnIsDate(int32_t columnIndex)
{
    return columnIndex == kColDate;
}

bool TNonFSArchiveFolderList::ColumnIsSize(int32_t columnIndex)
{
    return columnIndex == kColSize || columnIndex == kColPacked;
}

bool TNonFSArchiveFolderList::ColumnsAreShell()
{
    return false;
}

bool TNonFSArchiveFolderList::SortKeysNeedCompletion(int32_t columnIndex)
{
    // Only the type name is filled late.
    return columnIndex == kColType;
}

// Gives the sort key for the text columns. Size, packed size and date yield an empty string here;
// their keys come from GetItemIntForSort and GetItemDateForSort.
QString TNonFSArchiveFolderList::GetItemStringForSort(PFSItem item, int32_t columnIndex)
{
    if (!item)
        return {};
    switch (columnIndex) {
    case kColName:
        // The raw entry name is preferred over the caption, which serves only when the former is
        // empty.
        return item->FileData.cFileName.isEmpty() ? item->DisplayName : item->FileData.cFileName;
    case kColType:
        FillTypeName(item);
        return item->Details().TypeName;
    case kColCRC:
        // The shared sort compares this column as text: fixed-width digits
        // keep the numeric order.
        return QStringLiteral("%1").arg(uint64_t(uint32_t(item->Details().FileCRC)), 10, 10, QLatin1Char('0'));
    case kColMethod:
        return item->Details().Method;
    case kColAttrs:
        if (item->Details().LVAttrs.isEmpty())
            item->Details().LVAttrs = GetAttributes(item->FileData.dwFileAttributes);
        return item->Details().LVAttrs;
    default:
        return {};
    }
}

int64_t TNonFSArchiveFolderList::GetItemIntForSort(PFSItem item, int32_t columnIndex)
{
    if (!item)
        return 0;
    switch (columnIndex) {
    case kColSize:
        return item->Details().UnpSize;
    case kColPacked:
        return item->Details().PackSize;
    case kColCRC:
        return item->Details().FileCRC;
    default:
        return 0;
    }
}

// There is a single date column, so the column number is not needed. A null item yields a zero
// time.
FILETIME TNonFSArchiveFolderList::GetItemDateForSort(PFSItem item, int32_t columnIndex)
{
    Q_UNUSED(columnIndex);
    return item ? item->Details().FileTime : FILETIME{};
}

// Rows are not ordered by shell item lists, so each pair is reported as equal.
int32_t TNonFSArchiveFolderList::ComparePIDLs(int32_t columnIndex, PCItemIDList pidl1, PCItemIDList pidl2)
{
    Q_UNUSED(columnIndex);
    Q_UNUSED(pidl1);
    Q_UNUSED(pidl2);
    return 0;
}

// Sorts the rows in place and keeps the focus on the same entry. An empty list returns before the
// sort column is recorded or the header arrow changes.
void TNonFSArchiveFolderList::SortList(int32_t columnIndex)
{
    if (FItems.isEmpty())
        return;
    PFSItem focused = GetFSItemFocused();
    // The name is taken before sorting because the focused position may hold another row
    // afterwards.
    const QString focusedName = focused ? focused->DisplayName : QString();
    SetSortColumnIndex(columnIndex);
    DoSort();
    SetHeaderIcon(columnIndex, FSortOrderAsc);
    // IndexInList must match the new positions before the view is told of the reordering, since a
    // repaint may rely on it.
    for (int i = 0; i < FItems.size(); ++i)
        FItems[i]->IndexInList = i;
    if (LVSync)
        LVSync->ItemsReordered();
    if (!focusedName.isEmpty())
        SetFocusedByCaption(focusedName);
}

// ---------------------------------------------------------------------------
// Names and per-row services

QString TNonFSArchiveFolderList::GetItemName(PFSItem item, bool fullPath)
{
    if (!item)
        return {};
    if (!fullPath)
        return item->DisplayName;
    // The archive file, then the row's path from the archive's root: the
    // same text whatever folder of the archive is shown.
    if (item->IsUpDir)
        return Path;
    // With the archive "C:/a/b.zip" and the row path "docs/x.txt", this gives
    // "C:/a/b.zip/docs/x.txt".
    return CurrentNonWinFSName + u'/' + item->FullPath();
}

QString TNonFSArchiveFolderList::GetItemName(bool fullPath)
{
    return GetItemName(GetFSItemFocused(), fullPath);
}

QString TNonFSArchiveFolderList::GetItemName(int32_t index, bool fullPath)
{
    return GetItemName(GetFSItem(index), fullPath);
}

// Offers the path from the archive root, not the bare name, so that editing the folder part can
// move the entry. RenameItem accepts the same form.
QString TNonFSArchiveFolderList::GetDisplaynameForRenaming(uint32_t itemIndex)
{
    PFSItem item = GetFSItem(int32_t(itemIndex));
    return item ? item->FullPath() : QString();
}

// Answers from the archive's capabilities alone. RenameItem does the further checks for the up row
// and for whether writing is available.
bool TNonFSArchiveFolderList::IsItemRenamable(uint32_t itemIndex)
{
    Q_UNUSED(itemIndex);
    return HasCaps(nwcCanModify);
}

// Works on the focused row, not on itemIndex, so the row to rename must have the focus before the
// call. Returns true only after the handler has succeeded and the list has been read again.
bool TNonFSArchiveFolderList::RenameItem(uint32_t itemIndex, const QString &newName)
{
    Q_UNUSED(itemIndex);
    if (!NonWinFSHandler)
        return false;
    PFSItem focused = GetFSItemFocused();
    if (!focused || focused->IsUpDir || !HasCaps(nwcCanModify) || !ArchiveWritingAvailable())
        return false;
    // The editor offers the path from the archive root; a bare name stays in
    // the folder shown.
    QString target = newName;
    // Trailing slashes would leave an empty last component: "docs/" becomes "docs", and a name
    // made only of slashes ends up empty and is refused below.
    while (target.endsWith(u'/'))
        target.chop(1);
    if (target.isEmpty())
        return false;
    if (!target.contains(u'/'))
        target = NonWinFSHandler->Path() + target;
    bool ok = false;
    try {
        ok = NonWinFSHandler->RenameItem(focused, target, nullptr, false);
    } catch (const std::exception &e) {
        MessageBox(QString::fromUtf8(e.what()), MB_ICONERROR);
        return false;
    }
    if (!ok)
        return false;
    // The listing changed under the rows: read it again and follow the item
    // when it stayed in this folder.
    ReReadSource();
    // Only the last component is looked up, as rows carry bare names: "docs/b.txt" gives "b.txt".
    // Without a slash, lastIndexOf returns -1, so mid starts at 0 and takes the whole name. The
    // search goes by name because the item pointer from before the reread must not be reused.
    SetFocusedByFileName(target.mid(target.lastIndexOf(u'/') + 1));
    return true;
}

// Derives what may be done with a row from the archive's capabilities. Row 0 is taken as the up
// row by position, so it can be neither moved, deleted, renamed nor copied out. Entries are never
// recyclable, and without a handler everything else is allowed.
void TNonFSArchiveFolderList::GetItemCapabilities(int32_t itemIndex, bool &renamable, bool &movable, bool &copiable,
                                                  bool &recyclable, bool &deletable, bool &parentIsTarget)
{
    recyclable = false;
    if (!NonWinFSHandler) {
        renamable = movable = copiable = deletable = parentIsTarget = true;
        return;
    }
    const bool notUp = itemIndex != 0;
    movable = notUp && HasCaps(nwcCanModify);
    deletable = movable;
    copiable = notUp && HasCaps(nwcCanGet);
    renamable = movable;
    parentIsTarget = HasCaps(nwcCanPut);
}

// Opens no menu itself. The returned code tells the caller whether its own menu may include
// editing, which depends on the archive accepting new entries.
int32_t TNonFSArchiveFolderList::ContextMenuPopup(QPoint topLeft, bool forParentFolder, TNotifyEvent callBackMethod)
{
    Q_UNUSED(topLeft);
    Q_UNUSED(forParentFolder);
    Q_UNUSED(callBackMethod);
    return HasCaps(nwcCanPut) ? kOwnMenuAllowEdit : kOwnMenuNoEdit;
}

void TNonFSArchiveFolderList::ShowProperties(bool forParentFolder)
{
    if (!NonWinFSHandler)
        return;
    MessageBox(NonWinFSHandler->GetItemsProperties(forParentFolder, GetFSItemFocused()), MB_ICONINFORMATION);
}

// The handler writes the total into UnpSize, which is then copied to LVSize so that the size cell
// and the hint agree. True means the calculation was run; the up row, an invalid index or a
// missing handler gives false.
bool TNonFSArchiveFolderList::DirSize(int32_t itemIndex)
{
    PFSItem item = GetFSItem(itemIndex);
    if (!item || !NonWinFSHandler || item->IsUpDir)
        return false;
    NonWinFSHandler->CalcDirSize(item);
    item->LVSize = item->Details().UnpSize;
    return true;
}

// Column titles are fetched again from the handler, and cached hints are dropped so that
// GetHintText rebuilds them in the new language on the next request.
void TNonFSArchiveFolderList::LanguageHasChanged()
{
    UpdateColumns();
    for (PFSItem item : std::as_const(FItems))
        if (item)
            item->Details().sInfoTip.clear();
}

// Completing the items of a listing when the list first shows them, their
// icons (cheap by extension at once, exact ones in the background), thumbnails
// and cloud states, the texts of the report columns and the sort keys.
#include "models/frmLVShellModel.h"

#include "foundation/ImageExtract.h"
#include "foundation/libTLPIDLFcts.h"
#include "foundation/uOnlineStorageStatus.h"
#include "imaging/clsTLImageList.h"
#include "imaging/libDrawing.h"
#include "models/clsTLColumnHeader.h"
#include "platform/lang/TLLanguage.h"
#include "settings/TLSettingsGeneral.h"

#include <QImage>

#include <utility>

namespace {

// Null when no list view is attached yet or it has no columns; callers test the result before
// using it.
TTLColumnHeader *HeaderOf(TfrmLVSyncsServices *sync)
{
    return sync ? sync->GetTLColumnHeaders() : nullptr;
}

// Folders are left out because their execute bits only grant entry. For files one bit of the three
// is enough: mode 0644 gives 0, mode 0744 gives 0100 and counts as a program.
bool IsExecutableFile(const WIN32_FIND_DATAW &fd)
{
    return !fd.IsDirectory() && (fd.Mode & 0111) != 0;
}

// The overlay through the folder the item already holds, instead of binding
// its parent again from the absolute list for every item.
int ItemOverlay(PFSItem item)
{
    const bool forceShared = item->IsShared && TrovelanderSetting::ForceSharedOverlay;
    // Without a folder or a relative ID there is nothing to ask, so the absolute list is used
    // after all.
    if (!item->ShellFolder() || !item->ID || ILIsEmpty(item->ID))
        return GetShellImageOverlay(item->FullID(), forceShared);
    int oneBased = 0;
    int result = -1;
    // The folder's answer counts from one while callers expect a zero-based index with -1 for
    // none: an answer of 2 becomes 1, and 0 leaves -1.
    if (SUCCEEDED(item->ShellFolder()->GetOverlayIndex(item->ID, &oneBased)) && oneBased > 0)
        result = oneBased - 1;
    // The forced shared mark only fills a gap; an overlay reported by the folder wins over it.
    if (forceShared && result == -1)
        result = 0;
    return result;
}

} // namespace

// Completes the rows from startIndex to endIndex, both included, and may be called again for the
// same rows since finished ones are skipped. With 10 items, a range of -3 to 50 becomes 0 to 9;
// with an empty list endIndex becomes -1 and the loop never runs.
void TIShellFolderList::InitFSItems(int32_t startIndex, int32_t endIndex)
{
    if (startIndex < 0)
        startIndex = 0;
    if (endIndex >= Count())
        endIndex = Count() - 1;
    TTLColumnHeader *header = HeaderOf(LVSync);
    const bool shellColumns =
        (ContainsAtLeast1Virtual || PathIsVirtualFolder) && !ILIsEmpty(FullPIDL) && header && header->Count() > 0;
    for (int32_t i = startIndex; i <= endIndex; ++i) {
        PFSItem item = FItems[i];
        if (!item || !item->Empty)
            continue;
        item->Bolded = false;
        // The parent entry needs no shell lookup. Its thumbnail counts as settled, so
        // GenerateThumbnail returns before queueing anything for it.
        if (item->IsUpDir) {
            item->ImageIndex = gIconUpIndexInImgList16;
            item->ThumbExtractionStatus = tesExtractedIfAny;
            item->Empty = false;
            continue;
        }
        const WIN32_FIND_DATAW &fd = item->FileData;
        item->OverlayIndex = ItemOverlay(item);
        item->IsGhosted = (fd.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) != 0;
        item->IsNTFSCompressed = (fd.dwFileAttributes & FILE_ATTRIBUTE_COMPRESSED) != 0;
        // A size of zero or more that is already known is kept; a negative one is worked out again
        // from the find data.
        if (item->LVSize < 0)
            item->LVSize = GetItemSize(fd, false);
        // Here the header fills the texts from the shell folder, so the type, date and attribute
        // texts of the default columns are not built.
        if (shellColumns) {
            header->GetColumnDetails(item->ShellFolder(), item->ID, item->FullID(), item);
            item->Empty = false;
            continue;
        }
        // Called for its side effect: it stores the type name in the item's details, unless a sort
        // by type has already done so.
        TypeKey(item);
        TFSItemDetails &details = item->Details();
        details.LVModifDate = GetModDate(fd);
        details.LVAccessDate = GetLastDate(fd);
        details.LVCreatDate = GetCreationDate(fd);
        details.LVAttrs = GetAttributes(fd);
        // Cleared only after the texts are in place, because AttributesKey reads the stored text
        // as soon as this flag is off.
        item->Empty = false;
    }
}

// Gives the item a quick icon and queues up to two independent background requests, one for the
// exact icon and one for the cloud state. WMCommonThreadCallback takes in both answers. The two
// extracting flags keep repeated calls from queueing the same work twice.
void TIShellFolderList::CreateRightIcone(int32_t itemIndex)
{
    PFSItem item = Items(itemIndex);
    if (!item)
        return;
    if (item->ImageIndex < 0 && !item->IconIsExtracting) {
        const WIN32_FIND_DATAW &fd = item->FileData;
        // Upper case makes the comparison with .DESKTOP below work for names in any case.
        QString ext = ExtractFileExt(fd.cFileName).toUpper();
        if (ext.isEmpty() && fd.cFileName.isEmpty())
            ext = ExtractFileExt(item->FullPath());
        if (ext.isEmpty() && fd.cFileName.isEmpty()) {
            item->ImageIndex = -1;
        } else {
            // A name without an extension is looked up as a whole, so "Makefile" itself becomes
            // the key.
            if (ext.isEmpty())
                ext = fd.cFileName;
            item->ImageIndex = GetAssociatedIcon(ext, false, fd.dwFileAttributes);
        }
        // Programs, desktop entries, folders, links and virtual items have
        // icons of their own; the rest keep the icon of their extension.
        const bool exact = IsExecutableFile(fd) || ext == QLatin1String(".DESKTOP") || item->IsFolder ||
                           !item->IsFileSystem || PathIsVirtualFolder || item->IsLink || item->ImageIndex < 0;
        if (exact) {
            // -1 marks the overlay as still open; the callback works it out when the exact icon
            // arrives.
            item->OverlayIndex = -1;
            item->ClosedImageIndex = item->ImageIndex;
            item->OpenImageIndex = -1;
            if (FThreadCallbackDestinator) {
                // Set before the request is queued, so that a further call while the worker is
                // busy does not add a second one.
                item->IconIsExtracting = true;
                auto *request = new TShellIconThreadRequest;
                request->ID = kThreadRequestIcon;
                request->Item = item;
                // The request carries its own copy of the ID list, which the callback later
                // compares with the item to see whether the answer still belongs to it.
                request->PIDL = item->CloneFullID();
                request->Window = FThreadCallbackDestinator;
                request->Priority = 1;
                GlobalThreadManager()->AddRequest(request, true);
            }
            if (item->IsFolder)
                item->OpenImageIndex = GetAssociatedIcon(ext, true, fd.dwFileAttributes);
        } else {
            item->OpenImageIndex = item->ImageIndex;
            item->ClosedImageIndex = item->ImageIndex;
            // No icon answer will follow for these items, so the overlay is fetched right away.
            item->OverlayIndex = ItemOverlay(item);
        }
    }
    if (OnlineStorageFolder && item->OnlineStorageStatus == kOnlineStatusNotFetched &&
        !item->OnlineStatusIsExtracting && FThreadCallbackDestinator) {
        item->OnlineStatusIsExtracting = true;
        auto *request = new TOnlineStatusThreadRequest;
        request->ID = kThreadRequestOnlineStatus;
        request->Item = item;
        request->PIDL = item->CloneFullID();
        request->Window = FThreadCallbackDestinator;
        request->Priority = 25;
        GlobalThreadManager()->AddRequest(request, true);
    }
}

// True means that a thumbnail was requested now or earlier, or that the matter is settled; false
// means that no request was made. The status moves from tesNothing to tesExtracting here and to
// tesExtractedIfAny in the callback.
bool TIShellFolderList::GenerateThumbnail(uint32_t itemIndex, bool allowIcons)
{
    PFSItem item = Items(int(itemIndex));
    if (!item)
        return false;
    if (item->ThumbExtractionStatus != tesNothing)
        return true;
    item->ThumbIsForViewOnly = false;
    if (item->IsUpDir || (item->IsFolder && !TrovelanderSetting::ThExtractForFolder) || !FThreadCallbackDestinator)
        return false;
    DrawingThumPriorityMethod = uint8_t(TrovelanderSetting::ThIExtractPrior);
    item->ThumbExtractionStatus = tesExtracting;
    TThumbRequestFormats &formats = item->ThumbFormats();
    formats.Width = TrovelanderSetting::ThumbSize;
    formats.Height = TrovelanderSetting::ThumbSize;
    formats.AllowIcon = allowIcons;
    auto *request = new TThumbnailThreadRequest;
    request->ID = kThreadRequestThumbnail;
    request->Item = item;
    request->PIDL = item->CloneFullID();
    request->Window = FThreadCallbackDestinator;
    request->Priority = 50;
    // The holder's pointer travels along as a ticket: the callback drops the answer if the item
    // has another holder by then.
    request->ThumbRqstFrmt = item->ThumbRqstFrmt();
    // The worker fills a holder of its own: the item's is painted meanwhile.
    request->Result = std::make_shared<TThumbRequestFormats>();
    request->Result->Width = formats.Width;
    request->Result->Height = formats.Height;
    request->Result->AllowIcon = allowIcons;
    GlobalThreadManager()->AddRequest(request, true);
    return true;
}

void TIShellFolderList::WMCommonThreadCallback(TWMThreadRequest &msg)
{
    auto *request = dynamic_cast<TPIDLThreadRequest *>(msg.Request);
    if (!request)
        return;
    // Only a pointer value until FSItemAnswerApplies has accepted it; reading through it earlier
    // could touch a deleted item.
    auto item = static_cast<PFSItem>(request->Item);
    // The item may be gone or listed again since the request left.
    if (!FSItemAnswerApplies(FItems, item, request->PIDL))
        return;
    switch (request->ID) {
    case kThreadRequestThumbnail: {
        auto *thumb = dynamic_cast<TThumbnailThreadRequest *>(request);
        // The last test is needed because two null holders would compare as equal.
        if (!thumb || thumb->ThumbRqstFrmt != item->ThumbRqstFrmt() || !item->ThumbRqstFrmt())
            return;
        // Set even when the worker brought no picture, so that the same item is not requested over
        // and over.
        item->ThumbExtractionStatus = tesExtractedIfAny;
        TThumbRequestFormats &holder = *item->ThumbRqstFrmt();
        // When the worker has no picture an empty image is stored, which leads to the icon branch
        // below.
        if (thumb->Result)
            holder.StoreBitmap(thumb->Result->HasBitmap() ? *thumb->Result->Bitmap : QImage());
        if (holder.HasBitmap()) {
            item->ThumbIsForViewOnly = false;
        } else {
            if (item->ImageIndex == -1)
                item->ImageIndex = GetShellIconIndex(item->ShellFolder(), item->ID, item->FullID());
            const int w = holder.Width > 0 ? holder.Width : TrovelanderSetting::ThumbSize;
            const int h = holder.Height > 0 ? holder.Height : TrovelanderSetting::ThumbSize;
            // Draws the item's icon at the requested size instead; the flag set next tells this
            // picture from a real thumbnail.
            holder.StoreBitmap(ImgLstExtractBmpWithAlpha(item->ImageIndex, w, h, ilsJumbo));
            item->ThumbIsForViewOnly = true;
        }
        if (holder.HasBitmap())
            ThumbIsGenerated(item);
        break;
    }
    case kThreadRequestIcon: {
        auto *icon = dynamic_cast<TShellIconThreadRequest *>(request);
        if (!icon)
            return;
        item->IconIsExtracting = false;
        item->ImageIndex = icon->ImageIndex;
        // Still -1 from CreateRightIcone unless something has set an overlay meanwhile, in which
        // case that one is kept.
        if (item->OverlayIndex == -1)
            item->OverlayIndex = ItemOverlay(item);
        item->ClosedImageIndex = item->ImageIndex;
        IconIsGenerated(item);
        break;
    }
    case kThreadRequestOnlineStatus: {
        auto *online = dynamic_cast<TOnlineStatusThreadRequest *>(request);
        if (!online)
            return;
        // Once this is off, CreateRightIcone may ask again, but only if the stored state is still
        // kOnlineStatusNotFetched.
        item->OnlineStatusIsExtracting = false;
        item->OnlineStorageStatus = uint8_t(online->OnlineStorageStatus);
        OnlineStatusIsRetrieved(item);
        break;
    }
    default:
        break;
    }
}

void TIShellFolderList::OnlineStatusIsRetrieved(PFSItem item)
{
    // Relies on IndexInList matching the item's place in the list, which SortList restores after
    // each reordering.
    if (LVSync && item)
        LVSync->RepaintItem(item->IndexInList);
}

void TIShellFolderList::ListviewGetText(uint32_t index, int32_t column, QString &cellText,
                                        TSizeFormat formatSizeSetting)
{
    PFSItem item = Items(int(index));
    if (!item)
        return;
    if (column == 0) {
        // Short 8.3 names do not exist here, so the alternate-name setting
        // shows the names themselves.
        cellText = item->DisplayName;
        return;
    }
    // Read without making the detail part of a row not filled yet.
    const TFSItemDetails &shown = std::as_const(*item).Details();
    // The shell's texts are indexed by column number. A row not completed yet has too few of them,
    // and cellText then stays as the caller passed it.
    if (ColumnsAreShell()) {
        if (column < shown.VirtColDetails.size())
            cellText = shown.VirtColDetails.at(column);
        return;
    }
    switch (column) {
    // The cloud state has no text; GetItemIntForSort supplies its value for sorting.
    case 1:
        cellText.clear();
        break;
    case 2:
        // -1 stands for a folder and shows the folder label, the other two marks show nothing, and
        // a true size of 0 is still formatted.
        if (item->LVSize == -1)
            cellText = TLText("TLListDirType");
        else if (item->LVSize == -2 || item->LVSize == kLVSizeNotComputed)
            cellText.clear();
        else
            cellText = GetFormattedSize(double(item->LVSize), formatSizeSetting);
        break;
    case 3:
        cellText = item->IsUpDir ? TLText("TLListUpDirType") : shown.TypeName;
        break;
    case 4:
        cellText = shown.LVModifDate;
        break;
    case 5:
        cellText = shown.LVAccessDate;
        break;
    case 6:
        cellText = shown.LVCreatDate;
        break;
    case 7:
        cellText = shown.LVAttrs;
        break;
    default:
        break;
    }
}

// Text keys only: with the default columns, dates come from GetItemDateForSort and sizes and cloud
// states from GetItemIntForSort, so those columns give an empty string here.
QString TIShellFolderList::GetItemStringForSort(PFSItem item, int32_t columnIndex)
{
    if (!item)
        return {};
    if (ColumnsAreShell()) {
        const QStringList &details = std::as_const(*item).Details().VirtColDetails;
        if (columnIndex == 0 || columnIndex >= details.size())
            return item->DisplayName;
        return details.at(columnIndex);
    }
    switch (columnIndex) {
    case 0:
        return item->FileData.cFileName;
    case 3:
        return TypeKey(item);
    case 7:
        return AttributesKey(item);
    default:
        return {};
    }
}

const QString &TIShellFolderList::TypeKey(PFSItem item)
{
    // The flag, not the text, records the lookup, so an item whose type name came back empty is
    // not looked up again.
    if (!item->GotTypeName && !item->IsUpDir) {
        item->Details().TypeName = GetItemType(item->ShellFolder(), item->ID, item->FullID(), item->FileData, true);
        item->GotTypeName = true;
    }
    return item->Details().TypeName;
}

QString TIShellFolderList::AttributesKey(PFSItem item)
{
    // Before completion the text is computed from the find data and not stored, which lets a sort
    // run on untouched rows.
    return item->Empty ? GetAttributes(item->FileData) : std::as_const(*item).Details().LVAttrs;
}

FILETIME TIShellFolderList::GetItemDateForSort(PFSItem item, int32_t columnIndex)
{
    if (!item)
        return {};
    // Column 4, the modification date, is served by the default branch. The raw times are returned
    // because the formatted texts need not sort in time order.
    switch (columnIndex) {
    case 5:
        return item->FileData.ftLastAccessTime;
    case 6:
        return item->FileData.ftCreationTime;
    default:
        return item->FileData.ftLastWriteTime;
    }
}

int64_t TIShellFolderList::GetItemIntForSort(PFSItem item, int32_t columnIndex)
{
    if (!item)
        return 0;
    switch (columnIndex) {
    case 2:
        // A size computed for the key is not written back; InitFSItems stores it when the row is
        // shown.
        return item->LVSize == kLVSizeNotComputed ? GetItemSize(item->FileData, false) : item->LVSize;
    case 1:
        return item->OnlineStorageStatus;
    default:
        return 0;
    }
}

bool TIShellFolderList::ColumnIsDate(int32_t columnIndex)
{
    return !ColumnsAreShell() && columnIndex >= 4 && columnIndex <= 6;
}

bool TIShellFolderList::ColumnIsSize(int32_t columnIndex)
{
    // Column 1 counts as a size because its cloud state is also compared as an integer.
    return !ColumnsAreShell() && (columnIndex == 1 || columnIndex == 2);
}

bool TIShellFolderList::ColumnsAreShell()
{
    TTLColumnHeader *header = HeaderOf(LVSync);
    // Without a header the default columns are assumed.
    return header && !header->IsDefaultColumns;
}

// Sorts and keeps the focus on the same item. Positions change, so the focused item is remembered
// by a copy of its ID list, looked up again at the end, and the copy is freed here.
void TIShellFolderList::SortList(int32_t columnIndex)
{
    if (Count() == 0)
        return;
    PFSItem focused = Items(int(FocusedIndex));
    PItemIDList remembered = focused ? focused->CloneFullID() : nullptr;
    FSortColumnIndex = columnIndex;
    DoSort();
    SetHeaderIcon(FSortColumnIndex, FSortOrderAsc);
    // Renumbering comes before the view is told, since repaints find their row through
    // IndexInList.
    for (int i = 0; i < Count(); ++i)
        FItems[i]->IndexInList = i;
    if (LVSync)
        LVSync->ItemsReordered();
    if (remembered) {
        SetFocusedByPidl(remembered);
        ILFree(remembered);
    }
}

// Every key of the default columns comes from the listing's own find data
// (a type name is looked up for the key alone): completing 100,000 items for
// a sort would take seconds, while only the rows shown need it. The shell's
// detail columns exist only on completed items.
bool TIShellFolderList::SortKeysNeedCompletion(int32_t columnIndex)
{
    // Column 0 sorts by the display name, which needs no completed details.
    return columnIndex != 0 && ColumnsAreShell();
}

int32_t TIShellFolderList::ComparePIDLs(int32_t columnIndex, PCItemIDList pidl1, PCItemIDList pidl2)
{
    if (!FIShellFolder)
        return 0;
    // The order as -1/0/1: the raw result keeps a negative order in its low
    // 16 bits, which would read as a large positive number.
    return CompareResultOrder(FIShellFolder->CompareIDs(intptr_t(columnIndex & 0xFFFF), pidl1, pidl2));
}

void TIShellFolderList::LanguageHasChanged()
{
    if (TTLColumnHeader *header = HeaderOf(LVSync))
        header->SetDefaultColumnsTitles();
    UpdateColumns();
    // HasDetails is asked first so that rows never shown do not get a detail part merely to have
    // an empty tip cleared.
    for (PFSItem item : std::as_const(FItems))
        if (item && item->IsUpDir)
            item->Details().sInfoTip = TLText("TLListParentFolder");
        else if (item && item->HasDetails())
            item->Details().sInfoTip.clear();
}

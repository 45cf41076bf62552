/*
 * Computes where an info tip goes and what it says, fills the status and crumb texts, picks and
 * places the cloud-state picture, and rescales panel sizes. The functions keep no state between
 * calls: results depend on the arguments, and only ScaleTextSizes writes to one. FolderStatsText
 * is the one that builds on another here, taking its item count from FolderItemCount.
 */
#include "panel/TLInfoTipRules.h"

#include "platform/lang/TLLanguage.h"
#include "ui/TLSkins.h"

QPoint InfoTipScreenPos(const TInfoTipPlace &place)
{
    if (!place.IndexValid)
        return place.ListTopLeft;

    QPoint p;
    if (place.AtCursorPos) {
        p.setX(place.Cursor.x() + 15);
        // In the report view the tip sits just under the row, so it never
        // covers the item the pointer rests on.
        p.setY(place.ViewMode == vmReport ? place.RowBottom : place.Cursor.y() + 15);
    } else {
        p = place.ItemBottomLeft;
    }

    // The order of these three corrections matters, as a later one overrides an earlier. With a
    // client area from 100 to 300, a list width of 200, a hint of 260 and a desktop edge at 320, x
    // = 150 becomes 40, then 100, then 60.
    if (p.x() + place.HintWidth > place.ListClientRight)
        p.setX(place.ListClientRight - place.HintWidth);
    if (place.ListWidth < place.HintWidth)
        p.setX(place.ListClientLeft);
    if (p.x() + place.HintWidth > place.DesktopRight)
        p.setX(place.DesktopRight - place.HintWidth);
    return p;
}

TInfoTipContent InfoTipContent(const QString &hintText, bool gotThumb, bool isFolder, int64_t selectedItems,
                               const QString &noInfoTipText)
{
    TInfoTipContent c;
    c.Text = hintText;
    // With a selection the tip still has something to say: its header.
    if (c.Text.isEmpty() && !gotThumb && selectedItems > 0)
        c.Text = noInfoTipText;
    // A folder's picture alone explains nothing (it is its icon).
    c.Hide = c.Text.isEmpty() && (!gotThumb || isFolder);
    return c;
}

int64_t FolderItemCount(int64_t count, bool firstIsUpDir)
{
    // The count > 0 test keeps an empty listing at 0 instead of -1.
    return firstIsUpDir && count > 0 ? count - 1 : count;
}

QString FolderStatsText(const QString &pattern, int64_t count, bool firstIsUpDir, int64_t folders, int64_t files,
                        const QString &totalSize)
{
    return TLFillPercentS(pattern, {QString::number(FolderItemCount(count, firstIsUpDir)), QString::number(folders),
                                    QString::number(files), totalSize});
}

QString SelectionStatsText(const QString &pattern, const TSelectionStats &stats, const QString &sizeDynamic,
                           const QString &sizeBytes)
{
    // Values go in by position, files before folders, the reverse of FolderStatsText.
    return TLFillPercentS(pattern,
                          {QString::number(stats.Items), QString::number(stats.Files), QString::number(stats.Folders),
                           QString::number(stats.Virtuals), sizeDynamic, sizeBytes});
}

QString CrumbHintText(const QString &title, bool virtualShellFolder, const QString &address, const QString &path)
{
    QString hint = title + QLatin1String("\r\n");
    if (virtualShellFolder)
        hint += address;
    // No separator is added, so an address runs straight into the bracket.
    hint += u'[' + path + u']';
    return hint;
}

int32_t CloudStatusPicture(int32_t status)
{
    switch (status) {
    case 1:
        return 1; // cloud
    case 2:
        return 0; // clear check
    case 3:
        return 3; // solid check
    case 4:
    case 5:
    case 6:
    case 10:
        return 4; // syncing
    case 7:
        return 2; // error
    case 8:
        return 5; // warning
    default:
        return -1;
    }
}

bool CloudIconColumn(TLVViewMode mode, int32_t column)
{
    switch (mode) {
    case vmReport:
        return column == 1;
    case vmReportLarge:
        return column == 0;
    default:
        return true;
    }
}

QPoint CloudIconPos(TLVViewMode mode, const QRect &cellRect, int32_t (*px)(int32_t))
{
    switch (mode) {
    case vmReport: {
        // Centred in the cell: a width of 40 and a side of 12 leave 14 pixels on the left.
        const int32_t side = px(12);
        return {cellRect.left() + (cellRect.width() - side) / 2, cellRect.top() + (cellRect.height() - side) / 2};
    }
    case vmList:
        return cellRect.topLeft() + QPoint(px(18), px(2));
    default:
        return cellRect.topLeft() + QPoint(px(2), px(2));
    }
}

bool ScaleTextSizes(int32_t oldPercent, int32_t newPercent, TTextScaleSizes &sizes)
{
    // A zero oldPercent must stop here, since the widths below are divided by it.
    if (oldPercent == newPercent || oldPercent <= 0 || newPercent <= 0)
        return false;
    sizes.ToolImageSize = MulDiv(16, newPercent, 100);
    sizes.DriveButtonHeight = MulDiv(sizes.DefaultDriveButtonHeight, newPercent, 100);
    // Widths scale from their current values, which must therefore belong to oldPercent: 60 at 150
    // percent becomes 80 at 200.
    sizes.DrivesCompactWidth = MulDiv(sizes.DrivesCompactWidth, newPercent, oldPercent);
    sizes.DrivesOpenedWidth = MulDiv(sizes.DrivesOpenedWidth, newPercent, oldPercent);
    sizes.DrivesToggleWidth = MulDiv(sizes.DrivesToggleWidth, newPercent, oldPercent);
    sizes.TreeCompactWidth = MulDiv(sizes.TreeCompactWidth, newPercent, oldPercent);
    sizes.TreeToggleWidth = MulDiv(sizes.TreeToggleWidth, newPercent, oldPercent);
    return true;
}

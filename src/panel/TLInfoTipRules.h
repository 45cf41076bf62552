// The arithmetic behind a panel's info tip, its status texts, the cloud-state
// picture of a cell and its text-scale change. Free of widgets: the panel
// gathers the geometry and the counts and shows what these answer.
#pragma once

#include "models/uPanelViewServices.h"

#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>

#include <cstdint>

// Where an info tip goes. Every point is in screen coordinates, except
// ListTopLeft, which is the list's own top-left corner (also on the screen).
struct TInfoTipPlace
{
    bool IndexValid = false;  // the item index lies in 0..count-1
    bool AtCursorPos = false; // placed at the pointer, not at the item
    TLVViewMode ViewMode = vmReport;
    QPoint Cursor;               // pointer position
    int32_t RowBottom = 0;       // bottom edge of the item's row (report view)
    QPoint ItemBottomLeft;       // bottom-left corner of the item's rectangle
    QPoint ListTopLeft;          // top-left corner of the list
    int32_t ListClientLeft = 0;  // left edge of the list's client area
    int32_t ListClientRight = 0; // right edge of the list's client area
    int32_t ListWidth = 0;
    int32_t HintWidth = 0;
    int32_t DesktopRight = 0; // right edge of all monitors together
};

// The tip's top-left corner. Only X is ever corrected: a tip stays below the
// row it explains even when that pushes it off the bottom of the screen (the
// hint window itself keeps it on its screen).
QPoint InfoTipScreenPos(const TInfoTipPlace &place);

// What the info tip shows for an item, or that it hides.
struct TInfoTipContent
{
    bool Hide = false;
    QString Text;
};
// hintText: the item's description; gotThumb: a picture goes into the tip;
// noInfoTipText: the text standing in when items are selected but this one
// has no description.
TInfoTipContent InfoTipContent(const QString &hintText, bool gotThumb, bool isFolder, int64_t selectedItems,
                               const QString &noInfoTipText);


// The items a folder listing counts: the ".." entry is no item of the folder.
int64_t FolderItemCount(int64_t count, bool firstIsUpDir);

// "%s items (%s folders, %s files [%s])" filled with the folder's counts.
QString FolderStatsText(const QString &pattern, int64_t count, bool firstIsUpDir, int64_t folders, int64_t files,
                        const QString &totalSize);

// The selection figures the status bar and the tip header show.
struct TSelectionStats
{
    int64_t Items = 0;
    int64_t Files = 0;
    int64_t Folders = 0;
    int64_t Virtuals = 0;
    int64_t SizeFiles = 0;
    int64_t SizeFolders = 0;
};
// The pattern filled with items, files, folders, virtual items, the byte
// total of files and folders in the dynamic unit and in bytes.
QString SelectionStatsText(const QString &pattern, const TSelectionStats &stats, const QString &sizeDynamic,
                           const QString &sizeBytes);

// The crumb bar's hint: the title line, the address of a virtual shell folder,
// then the path in brackets.
QString CrumbHintText(const QString &title, bool virtualShellFolder, const QString &address, const QString &path);

// The picture of the online-icon list for a cloud-sync state (0 clear check,
// 1 cloud, 2 error, 3 solid check, 4 syncing, 5 warning); -1 = no picture.
int32_t CloudStatusPicture(int32_t status);

// Which cells carry the cloud-state picture: column 1 in the report view,
// column 0 in the large report view, every cell in the other views.
bool CloudIconColumn(TLVViewMode mode, int32_t column);

// Top-left corner of the cloud-state picture in a cell. px(n) is n pixels at
// 96 dpi scaled to the screen.
QPoint CloudIconPos(TLVViewMode mode, const QRect &cellRect, int32_t (*px)(int32_t));

// The sizes a text-scale change gives; unchanged when old equals new.
struct TTextScaleSizes
{
    int32_t ToolImageSize = 16;
    int32_t DrivesCompactWidth = 0;
    int32_t DrivesOpenedWidth = 0;
    int32_t DrivesToggleWidth = 0;
    int32_t TreeCompactWidth = 0;
    int32_t TreeToggleWidth = 0;
    int32_t DriveButtonHeight = 0; // from the drive bar's default height
    int32_t DefaultDriveButtonHeight = 0;
};
// False (and sizes untouched) when the scale does not change or is not
// positive.
bool ScaleTextSizes(int32_t oldPercent, int32_t newPercent, TTextScaleSizes &sizes);

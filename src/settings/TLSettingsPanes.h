// Settings of the two file panes: [RootPaths], [LeftPane], [RightPane].
// The left pane's variables end in 1, the right pane's in 2.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <cstdint>

class TMemIniFile;

namespace TrovelanderSetting {

// Last location of each pane: the text form of its absolute item-ID list.
extern QString CheminLV1;
extern QString CheminLV2;

extern int32_t StyleLV1Thumb; // TLVViewMode ordinal
extern int32_t StyleLV2Thumb;
extern bool ThumbFlowLV1Visible;
extern bool ThumbFlowLV2Visible;
// Report column widths in pixels: name, a fixed 26, size, type, modified,
// last access, created, attributes. Never negative.
extern QList<int32_t> ColumnsWidthLV1;
extern QList<int32_t> ColumnsWidthLV2;
// The widths the panes get when the file holds none.
const QList<int32_t> &DefaultColumnsWidthLV();
extern int32_t AllWaysSameDirLV1;
extern int32_t AllWaysSameDirLV2;
extern QString AllWaysDirLV1;
extern QString AllWaysDirLV2;
extern int32_t SortOnLV1;
extern int32_t SortOnLV2;
extern bool SortOrderAscLV1;
extern bool SortOrderAscLV2;
extern bool TreeVisibleLV1;
extern bool TreeVisibleLV2;
// In screen pixels (the file holds the width at 96 dots per inch).
extern int32_t TreeWidthLV1;
extern int32_t TreeWidthLV2;
extern QString ColOrderLV1; // one digit per column index
extern QString ColOrderLV2;

// The pane's list filter.
extern QString CurrentFilterNameLV1;
extern QString CurrentFilterNameLV2;
extern QDateTime CurrentFilterModDateFromLV1;
extern QDateTime CurrentFilterModDateFromLV2;
extern QDateTime CurrentFilterCreatDateFromLV1;
extern QDateTime CurrentFilterCreatDateFromLV2;
extern QDateTime CurrentFilterLastAccDateFromLV1;
extern QDateTime CurrentFilterLastAccDateFromLV2;
extern QDateTime CurrentFilterModDateToLV1;
extern QDateTime CurrentFilterModDateToLV2;
extern QDateTime CurrentFilterCreatDateToLV1;
extern QDateTime CurrentFilterCreatDateToLV2;
extern QDateTime CurrentFilterLastAccDateToLV1;
extern QDateTime CurrentFilterLastAccDateToLV2;
extern int32_t CurrentFilterAttributesLV1;
extern int32_t CurrentFilterAttributesLV2;
extern bool ApplyfilterFNLV1;
extern bool ApplyfilterFNLV2;
extern bool ApplyFilterModLV1;
extern bool ApplyFilterModLV2;
extern bool ApplyFilterCreatLV1;
extern bool ApplyFilterCreatLV2;
extern bool ApplyFilterLastAccLV1;
extern bool ApplyFilterLastAccLV2;
extern bool ApplyFilterAttributesLV1;
extern bool ApplyFilterAttributesLV2;

void LoadRootPathsSection(TMemIniFile &ini);
void SaveRootPathsSection(TMemIniFile &ini);
// paneNumber 1: the left pane ([LeftPane], keys ending in 1); 2: the right pane.
void LoadPaneSection(TMemIniFile &ini, int paneNumber);
void SavePaneSection(TMemIniFile &ini, int paneNumber);

} // namespace TrovelanderSetting

// Placeholder until sorting, the display filter and colours land.
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include "models/uBaseFrmLVModel.h"

int StrCmpLogicalW(const QString &a, const QString &b) { return QString::compare(a, b, Qt::CaseInsensitive); }
int WideCompareStr(const QString &a, const QString &b) { return QString::compare(a, b); }
TColor GetColorForFileOnMask(const QString &) { return clNone; }
int TCommonFrmLVModel::ListViewCompare(PFSItem item1, PFSItem item2) { return 0; }
void TCommonFrmLVModel::DoSort() {}
bool TCommonFrmLVModel::MayBeDisplayed(const WIN32_FIND_DATAW &fileData, const TFilterAttributes &filterRec) { return true; }
bool TCommonFrmLVModel::FilterPasses(const WIN32_FIND_DATAW &fileData, const TFilterAttributes &filterRec) { return true; }
TColor TCommonFrmLVModel::GetItemTextColor(uint32_t itemIndex) { return clNone; }
void TCommonFrmLVModel::SetHeaderIcon(int32_t columnIndex, bool bSortOrderAsc) {}

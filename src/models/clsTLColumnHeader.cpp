// Placeholder until the report columns land.
#include "models/clsTLColumnHeader.h"
#pragma GCC diagnostic ignored "-Wunused-parameter"

TTLColumnHeader::TTLColumnHeader(IReportColumnsView *aListView) : myLV(aListView) {}
TTLColumnHeader::~TTLColumnHeader() = default;
void TTLColumnHeader::ClearList() { FItems.clear(); }
void TTLColumnHeader::AddColumn(const QString &aName, int32_t aWidth, Qt::Alignment aAlignment, int32_t aIndex,
                                uint32_t aFlag)
{
    FItems.push_back(std::make_unique<TColumnItem>(TColumnItem{aName, aWidth, aAlignment, aIndex, aFlag}));
}
PColumnItem TTLColumnHeader::ColumnItem(int index) { return FItems.at(size_t(index)).get(); }
void TTLColumnHeader::SetDefaultColumnsTitles() {}
void TTLColumnHeader::InsertDefaultColumnHeaders() { IsDefaultColumns = true; }
int32_t TTLColumnHeader::GetColumnsTitles(const TShellFolderPtr &, PCItemIDList) { return -1; }
int32_t TTLColumnHeader::GetColumnDetails(const TShellFolderPtr &, PCItemIDList, PCItemIDList, PFSItem) { return -1; }
void TTLColumnHeader::ApplyColumnTitles(bool) { IsDefaultColumns = false; }
QString TTLColumnHeader::GetColumnsArrayAsString() { return QStringLiteral("01234567"); }
void TTLColumnHeader::SetIsOnlineStorageFolder(bool value) { FIsOnlineStorageFolder = value; }

// Placeholder so dependents build before this part lands.
#include "panel/frmLV.h"

#include <QColor>
#include <QPoint>

void TFrame2::ChangePath(const QString &) {}
void TFrame2::ChangePath(PCItemIDList, PCItemIDList) {}
void TFrame2::ChangePath(uint8_t) {}
void TFrame2::PathHasChanged() {}
void TFrame2::RefreshListIfChangeInFolder() {}
void TFrame2::tbToolRefreshClick(QObject *, bool) {}
void TFrame2::tbHistPrevClick(QObject *) {}
void TFrame2::tbHistNextClick(QObject *) {}
void TFrame2::PrevClick(const QString &, int32_t) {}
void TFrame2::PopUpHistoryClick(const QString &) {}
void TFrame2::tbToolRootClick(QObject *) {}
void TFrame2::tbToolParentPathClick(QObject *) {}
void TFrame2::ShellChangeNotifier1Change(QObject *) {}
void TFrame2::SetIsRefreshing(bool) {}
int32_t TFrame2::FolderAge(const QString &) { return 0; }
void TFrame2::CalcDiskSize() {}
void TFrame2::GenerateUpDirThumb() {}
QString TFrame2::ReturnPath() const { return {}; }
bool TFrame2::ReturnIsPathVirtual() const { return false; }
void TFrame2::SetTickClockForTest(TTickClock) {}

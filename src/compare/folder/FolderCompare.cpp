#include "compare/folder/FolderCompare.h"

namespace TLFolderDiff {

TContentResult CompareFileContents(const QString &, const QString &) { return TContentResult::Failed; }

struct TFolderCompareControl::TGate
{
};
void TFolderCompareControl::SetPaused(bool) {}
bool TFolderCompareControl::Paused() const { return false; }
bool TFolderCompareControl::CheckPoint() { return Aborted.load(); }
void TFolderCompareControl::WakeAll() {}

struct TFolderCompare::TImpl
{
};
TFolderCompare::TFolderCompare() : FImpl(std::make_unique<TImpl>()) {}
TFolderCompare::~TFolderCompare() = default;
bool TFolderCompare::Run(const QString &, const QString &, TFolderCompareControl &) { return false; }
void TFolderCompare::Clear() {}
void TFolderCompare::ComputeCounters() {}
QStringList TFolderCompare::StatusTexts() const { return {}; }
QString TFolderCompare::StatusLine(const TFolderDiffItem &) { return {}; }
void TFolderCompare::SetItemsVisibility(const TFolderDisplayFilters &) {}
QByteArray TFolderCompare::BuildReport(const QDateTime &) const { return {}; }
bool TFolderCompare::SaveDiffReport(const QString &, QString *) const { return false; }

} // namespace TLFolderDiff

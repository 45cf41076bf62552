#include "compare/folder/frmComparisonProgress.h"

namespace TLFolderDiff {

TTrdCompare::TTrdCompare(TFolderCompare &Compare, TFolderCompareControl &Control, QObject *parent)
    : QThread(parent), FCompare(Compare), FControl(Control)
{
}
void TTrdCompare::run() {}

TformComparisonProgress::TformComparisonProgress(QWidget *parent) : QDialog(parent) {}
TformComparisonProgress::~TformComparisonProgress() = default;
TformComparisonProgress *TformComparisonProgress::Instance(QWidget *) { return nullptr; }
TComparisonOutcome TformComparisonProgress::RunComparison(TFolderCompare &, const QString &, const QString &,
                                                          bool IgnoreContent, const QString &)
{
    return {false, IgnoreContent};
}

} // namespace TLFolderDiff

#include "compare/folder/frmDiffOps.h"

namespace TLFolderDiff {

TfrmDiffOps::TfrmDiffOps(QWidget *parent) : QDialog(parent) {}
TfrmDiffOps::~TfrmDiffOps() = default;
void TfrmDiffOps::SetOperation(TSyncOperation Op) { FOperation = Op; }
void TfrmDiffOps::SetLeftDest(const QString &Path) { FLeftDest = Path; }
void TfrmDiffOps::SetRightDest(const QString &Path) { FRightDest = Path; }
void TfrmDiffOps::RegisterOperation(TSyncOperation, const QString &, const QString &, const QStringList &,
                                    const QStringList &)
{
}

} // namespace TLFolderDiff

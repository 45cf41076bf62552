// "Sync operations": the confirmation dialog of a synchronisation or a
// deletion, which runs each list through the file-operation worker, one
// run after the other.
#pragma once

#include "compare/folder/FolderSync.h"

#include <QDialog>
#include <QStringList>

class QCheckBox;
class QLineEdit;
class QWidget;

namespace TLFolderDiff {

enum TSyncOperation : uint8_t { soCopy = 0, soMove = 1, soDelete = 2 };

class TfrmDiffOps : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmDiffOps(QWidget *parent = nullptr);
    ~TfrmDiffOps() override;

    void SetOperation(TSyncOperation Op);
    TSyncOperation Operation() const { return FOperation; }
    void SetLeftDest(const QString &Path);
    void SetRightDest(const QString &Path);
    QString LeftDest() const { return FLeftDest; }
    QString RightDest() const { return FRightDest; }

    // Hands two lists (pairs) to the dialog for the operation.
    void RegisterOperation(TSyncOperation Op, const QString &RightDest, const QString &LeftDest,
                           const QStringList &LeftList, const QStringList &RightList);

    QStringList lstCopyLTR, lstCopyRTL, lstMoveLTR, lstMoveRTL, lstDelL, lstDelR;

private:
    TSyncOperation FOperation = soCopy;
    int FDesignedHeight = 0;
    QString FLeftDest, FRightDest;
    bool FEveryOpsAreDone = false;
    // ----- private state of the sync dialog (free to change) -----
    // ----- end of private state -----
};

} // namespace TLFolderDiff

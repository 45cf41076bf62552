// "Sync operations": the confirmation dialog of a synchronisation or a
// deletion, which runs each list through the file-operation worker, one
// run after the other.
#pragma once

#include "compare/folder/FolderSync.h"

#include <QDialog>
#include <QStringList>

#include <functional>

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;
class TtrdFileOperations;
enum TOperationKind : int;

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

    // Shows the dialog modally and returns when it closes: after OK has run
    // the lists, or after Cancel.
    int Launch();
    // What OK does: runs each enabled and checked list, one worker run after
    // the other, then closes the dialog. Tests call it without the modal loop.
    void RunOperations();
    // Whether a worker run is going on (the dialog cannot be closed then).
    bool Running() const { return FRunning; }

    // Called with each worker before it starts; tests script its questions.
    std::function<void(TtrdFileOperations &worker)> OnWorkerCreated;

    QWidget *pnlCopyMove = nullptr;
    QWidget *pnlDelete = nullptr;
    QCheckBox *chkCopyLTR = nullptr;
    QCheckBox *chkCopyRTL = nullptr;
    QCheckBox *chkMoveLTR = nullptr;
    QCheckBox *chkMoveRTL = nullptr;
    QCheckBox *chkDelL = nullptr;
    QCheckBox *chkDelR = nullptr;
    QCheckBox *chkConfirmOverwrite = nullptr;
    QCheckBox *chkDeleteToRecycleBin = nullptr;
    QLabel *lblRightDest = nullptr;
    QLineEdit *edRightDest = nullptr;
    QLabel *lblLeftDest = nullptr;
    QLineEdit *edLeftDest = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;

    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    TSyncOperation FOperation = soCopy;
    int FDesignedHeight = 0;
    QString FLeftDest, FRightDest;
    bool FEveryOpsAreDone = false;
    // ----- private state of the sync dialog (free to change) -----
    // Sets FEveryOpsAreDone when a worker run ends.
    QAction *FEveryOpsAreDoneAction = nullptr;
    bool FRunning = false;

    // The boxes' texts and states from the lists.
    void UpdateBoxes();
    // One worker run over the pairs; returns when it has ended.
    void DoOperation(TOperationKind Kind, const QString &Dest, const QStringList &Pairs);
    // ----- end of private state -----
};

} // namespace TLFolderDiff

// "Manage Duplicates": moves or deletes the files the duplicate finder's
// results have marked, through the file-operation worker, and waits until
// the worker has ended. The finder window fills lstDups and shows it modally.
#pragma once

#include "dupfinder/uDuplicateGroups.h"

#include <QDialog>
#include <QStringList>

#include <functional>
#include <vector>

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;
class TtrdFileOperations;
enum TOperationKind : int;

class TfrmDupOps : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmDupOps(QWidget *parent = nullptr);
    ~TfrmDupOps() override;

    QRadioButton *chkMv = nullptr;
    QLabel *lblDstFolder = nullptr;
    QLineEdit *edDestFolder = nullptr;
    QToolButton *btnDestFolder = nullptr;
    QCheckBox *chkConfirmOverwrites = nullptr;
    QRadioButton *chkDel = nullptr;
    QCheckBox *chkDel2Recycle = nullptr;
    QPushButton *BtnOK = nullptr;
    QPushButton *BtnCancel = nullptr;
    // Run by the worker when it ends.
    QAction *actOpsAreDone = nullptr;

    // Full paths of the items to move or delete.
    QStringList lstDups;
    // The groups of copies those paths belong to. A delete or move asks first when
    // one of them would keep no copy: a mask can mark every member, and a
    // kept copy may have been deleted by another program since the listing.
    // Left empty for listings whose members are no copies of one another.
    std::vector<TDuplicateGroupPtr> Groups;

    // The captions with the count of lstDups; done when the dialog shows.
    void ApplyTexts();
    // What OK does: the chosen operation, then the dialog closes with OK.
    void BtnOKClick();
    // The destination's folder picker.
    void PickDestination();
    // Whether a worker run is going on (the dialog cannot be closed then).
    bool Running() const { return FRunning; }

    // ---- Seams ----
    // Called with each worker before it starts; tests script its questions.
    std::function<void(TtrdFileOperations &worker)> OnWorkerCreated;
    // The folder picker (start folder in, chosen folder out; empty: none).
    std::function<QString(const QString &start)> AskFolder;

    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The questions before a delete or a move: the groups that would be left
    // without a copy, then, for a delete that bypasses the trash, one for the
    // whole run. False when one was answered No.
    bool ConfirmRemoval(bool Permanent);
    // The groups losing a member of lstDups that keep no other member still
    // on the disk, each as the text that names it.
    QStringList GroupsLeftWithoutCopy() const;
    // A Yes/No warning whose default, for Return and for Space on the first
    // focus, is No.
    bool AskNoByDefault(const QString &Text);
    // One worker run over the paths; returns when it has ended.
    void DoOperation(TOperationKind Kind, const QString &Dest, const QStringList &Paths);

    bool FEveryOpsAreDone = false;
    bool FRunning = false;
};

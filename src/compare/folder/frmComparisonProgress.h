// The comparison thread and its progress dialog "Folder comparison": the
// thread runs TFolderCompare::Run while the dialog shows modally, with
// Pause/Resume, Cancel (asks first) and the "Ignore content" switch, whose
// change restarts the comparison in the same dialog.
#pragma once

#include "compare/folder/FolderCompare.h"

#include <QDialog>
#include <QThread>

#include <functional>
#include <mutex>

class QCloseEvent;
class QShowEvent;

class QLabel;
class QProgressBar;
class QPushButton;
class QCheckBox;

namespace TLFolderDiff {

class TTrdCompare : public QThread
{
    Q_OBJECT
public:
    // Ended runs whenEnded in the comparison's thread as its last step.
    TTrdCompare(TFolderCompare &Compare, TFolderCompareControl &Control, std::function<void()> whenEnded,
                QObject *parent = nullptr);
    // Ran to its end, not aborted. Read once the thread has ended: the lock
    // it takes also orders everything the run wrote into the comparison
    // before the reader looks at it (QThread's own wait is hidden from the
    // thread sanitizer).
    bool Finished() const;

protected:
    void run() override;

private:
    TFolderCompare &FCompare;
    TFolderCompareControl &FControl;
    std::function<void()> FWhenEnded;
    mutable std::mutex FEndLock;
    bool FFinished = false; // guarded by FEndLock
};

// How a comparison with progress ended.
struct TComparisonOutcome
{
    bool Finished = false;       // false: aborted, results dropped
    bool IgnoreContent = false;  // the content setting in force at the end (the
                                 // switch may have changed it)
};

class TformComparisonProgress : public QDialog
{
    Q_OBJECT
public:
    explicit TformComparisonProgress(QWidget *parent = nullptr);
    ~TformComparisonProgress() override;

    // The one dialog of the process, made on first use.
    static TformComparisonProgress *Instance(QWidget *ownerOnFirstUse);

    // Runs the comparison of Compare (its Options.IgnoreContent taken from
    // IgnoreContent) on a thread while this dialog shows modally;
    // ToggleCaption labels the switch. Restarts when the switch changes the
    // content setting and the user confirms.
    TComparisonOutcome RunComparison(TFolderCompare &Compare, const QString &FolderPath1,
                                     const QString &FolderPath2, bool IgnoreContent,
                                     const QString &ToggleCaption);

    int ItemsCompared() const { return FItemsCompared; }
    int ItemsTotal() const { return FItemsTotal; }
    // The pause gate and abort flag of the running comparison.
    TFolderCompareControl &Control() { return FControl; }
    // Sets the switch without firing its click.
    void SetIgnoreContent(bool Value);
    bool IgnoreContent() const { return FIgnoreContent; }

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void reject() override;

private:
    int FItemsCompared = 0;
    qint64 FItemsComparedLastCheckPoint = 0;
    int FItemsTotal = 0;
    bool FCompareAborted = false;
    bool FIgnoreContent = false;
    TTrdCompare *ThreadRunning = nullptr;
    bool ThreadFinished = false;
    // ----- private state of the progress dialog (free to change) -----
    void StartRun();
    void OnThreadFinished();
    void BtnPauseClick();
    void SwitchClick(bool checked);
    // Asks before ending a running comparison; Yes aborts it. True when the
    // dialog may close now (nothing runs).
    bool TryClose(bool fromSwitch = false);
    void PollCounts();
    void SetItemsCompared(int Value);
    void UpdatePauseCaption();

    TFolderCompareControl FControl;
    TFolderCompare *FCompare = nullptr;
    bool FRunIgnoreContent = false; // the content setting the running thread uses
    bool FAsking = false;
    bool FFinishPending = false;     // the thread ended while the question was open
    bool FOutcomeFinished = false;
    QLabel *lblItemsCompared = nullptr;
    QLabel *lblItemsComparedValue = nullptr;
    QLabel *lblItemsTotal = nullptr;
    QLabel *lblItemsTotalValue = nullptr;
    QProgressBar *pbProgress = nullptr;
    QPushButton *btnCancel = nullptr;
    QPushButton *btnPause = nullptr;
    QLabel *lblIgnoreContent = nullptr;
    QCheckBox *swIgnoreContent = nullptr;
    class QTimer *FPoll = nullptr;
    // ----- end of private state -----
};

} // namespace TLFolderDiff

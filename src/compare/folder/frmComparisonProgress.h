// The comparison thread and its progress dialog "Folder comparison": the
// thread runs TFolderCompare::Run while the dialog shows modally, with
// Pause/Resume, Cancel (asks first) and the "Ignore content" switch, whose
// change restarts the comparison in the same dialog.
#pragma once

#include "compare/folder/FolderCompare.h"

#include <QDialog>
#include <QThread>

class QLabel;
class QProgressBar;
class QPushButton;
class QCheckBox;

namespace TLFolderDiff {

class TTrdCompare : public QThread
{
    Q_OBJECT
public:
    TTrdCompare(TFolderCompare &Compare, TFolderCompareControl &Control, QObject *parent = nullptr);
    bool Finished() const { return FFinished; } // ran to its end, not aborted

protected:
    void run() override;

private:
    TFolderCompare &FCompare;
    TFolderCompareControl &FControl;
    bool FFinished = false;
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

private:
    int FItemsCompared = 0;
    qint64 FItemsComparedLastCheckPoint = 0;
    int FItemsTotal = 0;
    bool FCompareAborted = false;
    bool FIgnoreContent = false;
    TTrdCompare *ThreadRunning = nullptr;
    bool ThreadFinished = false;
    // ----- private state of the progress dialog (free to change) -----
    // ----- end of private state -----
};

} // namespace TLFolderDiff

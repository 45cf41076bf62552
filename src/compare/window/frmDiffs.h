// The compare window "Trovelander Diff & Sync": the main form of a
// "-TLDiff" process, holding the text compare and the folder compare.
#pragma once

#include "compare/folder/FrameDiffDir.h"
#include "compare/text/FrameDiffTxt.h"

#include <QElapsedTimer>
#include <QMainWindow>
#include <QPointer>
#include <QRect>
#include <QStringList>

#include <functional>

class QAction;
class QFileDialog;
class QHBoxLayout;
class QToolBar;
class QToolButton;
class QPushButton;
class QUrl;
class TMemIniFile;

enum TDiffMode : uint8_t
{
    dmFiles = 0,
    dmFolders = 1,
    dmImages = 2
};

class TFormDiffs : public QMainWindow
{
    Q_OBJECT
public:
    // Arguments as the process got them (argument 1 is "-TLDiff").
    explicit TFormDiffs(const QStringList &Arguments, QWidget *parent = nullptr);
    ~TFormDiffs() override;

    TFrameDiffTxt *FrameDiffTxt1 = nullptr;
    TFrameDiffDir *FrameDiffDir1 = nullptr;

    // ---- The compare window's own interface ------------------------------
    TDiffMode DiffMode() const { return FDiffMode; }
    void SetDiffMode(TDiffMode Value);
    QString PathA() const { return FPathA; }
    QString PathB() const { return FPathB; }
    // Stores the path and opens it in the frame of the current mode.
    void SetPathA(const QString &Value);
    void SetPathB(const QString &Value);
    void Compare();
    void CopyDiffLTR(bool OnlySelected);
    void CopyDiffRTL(bool OnlySelected);
    // Whether the first show has run (the command line is read then).
    bool FirstShowDone() const { return FTag != 0; }

    // Requests of the folder frame. When the window's own event of that kind
    // is assigned it gets the request; otherwise a new process of our own
    // executable (quick view, file compare) or the editor is started.
    void DiffWantQuickView(const QString &FileName);
    void DiffWantEdit(const QString &FileName);
    void DiffWantFileCompare(const QString &FileName1, const QString &FileName2);
    TOnQuickViewWanted OnQuickViewWanted;
    TOnEditWanted OnEditWanted;
    TOnFileCompareWanted OnFileCompareWanted;

    // The actions, by objectName (nullptr for an unknown one).
    QAction *Act(const QString &Name) const;
    QToolBar *tbDiff = nullptr;
    QToolButton *btnSynchronize = nullptr;
    QPushButton *btnCancel = nullptr;
    QPushButton *btnHelp = nullptr;

    // The documentation page of the current mode; invalid when there is none
    // (the Help button is then disabled).
    QUrl HelpAddress() const;

    // ---- Seams: how the window reaches the world outside -------------------
    // Starts a program with its arguments, one each, in a working folder;
    // answers the start code (SE_START_OK when it started). Default: the
    // detached start of libShellExecute.
    std::function<int(const QString &Program, const QStringList &Arguments, const QString &WorkDir)> OnStartProcess;
    // Answers a file or folder dialog, already set up, with the chosen path
    // (empty: cancelled). Default: the dialog is shown modally.
    std::function<QString(QFileDialog &Dialog)> OnFileDialog;
    // Opens a web page. Default: the desktop's browser.
    std::function<void(const QUrl &Url)> OnOpenUrl;
    // The running executable whose roles start the viewer and a second
    // compare (default: this process's own file).
    QString ExecutablePath;

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    // ----- private state of the compare window (free to change) -----
    void CreateActions();
    void CreateButtonRow();
    void ReadIni();
    void ApplyPlacement();
    void WriteIniOnClose();
    void SaveToolBarPositions();
    void HandleCommandLine();
    void ApplySkinColors();
    void UpdateToolbarAvailability();
    void SelectFile(bool SideA);
    void SelectFolder(bool SideA);
    void SaveDiffReport();
    void Help();
    void StartOwnProcess(const QStringList &Arguments, const QString &WorkDir);
    bool OwnExecutableRuns() const;
    QString RunFileDialog(QFileDialog &Dialog);
    void ExitClick();

    QStringList FArguments;
    // Work folders the main window filled for this comparison (an archive
    // or FTP folder's items); they go when the window closes.
    QStringList FWorkFolders;
    QString FPathA;
    QString FPathB;
    TDiffMode FDiffMode = dmFiles;
    bool FModeSet = false;
    bool FIniRead = false;
    bool FWinMaximized = false;
    int32_t FWinTop = 0;
    int32_t FWinLeft = 0;
    int32_t FWinWidth = 0;
    int32_t FWinHeight = 0;
    int FTag = 0;
    bool FClosed = false;
    QString FSaveDialogFolder;
    // Activation: times in ms of FActivationClock (-1: none yet).
    QElapsedTimer FActivationClock;
    qint64 FActivationStartMs = -1;
    qint64 FActivationDoneMs = -1;
    qint64 FInactiveSinceMs = -1;
    bool FInActivation = false;
    QWidget *pnlClient = nullptr;
    QWidget *pnlButtons = nullptr;
    QHBoxLayout *FButtonLayout = nullptr;
    // ----- end of private state -----
};

// The window of this process (null before it exists).
extern TFormDiffs *FormDiffs;

// The "-TLDiff" role: shows the window and runs until it closes.
int RunDiffProcess(const QStringList &Arguments);

// Where a window of the stored placement goes: a width or height of 0 takes
// three quarters of the first monitor's; a top above the desktop or whose
// window bottom would pass the desktop's bottom becomes the desktop's top,
// and the left edge likewise against the desktop's left and right.
void TLFitDiffWindowPlacement(const QRect &Desktop, const QSize &FirstMonitor, int32_t &Left, int32_t &Top,
                              int32_t &Width, int32_t &Height);

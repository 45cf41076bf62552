// Which processes hold a file, and the "Locked file" window that lets the user
// deal with the first of them before a file operation tries again.
//
// A process holds a file when it has it open (a descriptor), runs it (its
// executable), has it mapped (a shared library or a mapped data file), or uses
// it as its current or root folder: the same notion as `fuser`. Files are
// compared by device and inode, so a holder is found whatever name it used.
//
// The scan (`TLockingProcess` construction, `AcquireInfo`) touches no widget and
// may run in any thread; `ShowDialog`, `ShowDialogResultApplyToAll` and the
// destructor touch the window and belong to the user-interface thread.
#pragma once

#include "platform/shellns/TLItemIDList.h"

#include <QDialog>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;
class QTimer;
class QWidget;

// Application kinds of a holder; the numbers are those of the type texts.
enum TLockingAppType : int
{
    latUnknown = 0,
    latMainWindow = 1,
    latOtherWindow = 2,
    latService = 3,
    latExplorer = 4,
    latConsole = 5,
};

QString RmAppTypeToString(int appType);

class TLockingProcessInfo
{
public:
    TLockingProcessInfo(uint32_t processId, const QString &processName, int appType, const QString &filePath,
                        bool isRestartable = false);

    uint32_t ProcessId() const { return FProcessId; }
    QString ProcessName() const { return FProcessName; }
    bool IsRestartable() const { return FIsRestartable; }
    QString ApplicationType() const { return RmAppTypeToString(FAppType); }
    QString FilePath() const { return FFilePath; }
    // Looked up on first read and kept; empty when /proc does not tell us.
    QString ProcessPath() const;
    QString ProcessUser() const;

    // The process's top-level window and its title, where the display offers
    // them (X11 with _NET_WM_PID); 0 and empty otherwise.
    uint32_t MainWindow() const;
    QString WindowTitle() const;

    void BringProcessToFront() const;
    // Asks the holder's window to close (WM_DELETE_WINDOW); false without one.
    bool RequestClose() const;
    // SIGKILL; false when the signal could not be sent.
    bool KillProcess() const;

private:
    uint32_t FProcessId;
    QString FProcessName;
    int FAppType;
    QString FFilePath;
    bool FIsRestartable;
    mutable bool FExePathRead = false;
    mutable QString FExePath;
    mutable bool FExeUserRead = false;
    mutable QString FExeUser;
};

// The process ids that hold the file (ascending); empty when the file does not
// exist. Processes whose /proc entries we may not read are not seen.
std::vector<uint32_t> ScanLockingProcessIds(const QString &filePath);

class TfrmFileInUseDialog;

class TLockingProcess
{
public:
    // The modal result of the window's Ignore button (the message API's
    // results have no Ignore).
    static constexpr int32_t mrIgnore = 5;

    TLockingProcess(const QString &filePath, QWidget *ownerForm);
    // The item must be a file-system item; anything else is never locked.
    TLockingProcess(PCItemIDList absolute, QWidget *ownerForm);
    ~TLockingProcess();
    TLockingProcess(const TLockingProcess &) = delete;
    TLockingProcess &operator=(const TLockingProcess &) = delete;

    QString FilePath() const { return FFilePath; }
    bool IsLocked() const { return FIsLocked; }
    const std::vector<std::unique_ptr<TLockingProcessInfo>> &LockingProcesses() const { return FLockingProcesses; }

    void AcquireInfo();
    void ClearInfo();

    // User-interface thread. Modal result: mrOk (the lock went away after a
    // close request or a kill), mrCancel, mrRetry or mrIgnore (above).
    int ShowDialog();
    bool ShowDialogResultApplyToAll() const;
    TfrmFileInUseDialog *Dialog() const { return FLockProcForm.data(); }

    // Tests answer the window instead of running its modal loop: the hook gets
    // the filled window (not shown) and returns the modal result.
    using TShowHook = std::function<int(TfrmFileInUseDialog &dialog)>;
    static void SetShowHookForTests(TShowHook hook);

private:
    QString FFilePath;
    QPointer<QWidget> FOwnerForm;
    std::vector<std::unique_ptr<TLockingProcessInfo>> FLockingProcesses;
    bool FIsLocked = false;
    // Guarded: the owner form deletes the window when it goes first.
    QPointer<TfrmFileInUseDialog> FLockProcForm;
};

class TfrmFileInUseDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmFileInUseDialog(QWidget *owner);
    ~TfrmFileInUseDialog() override;

    void SetLockingProcess(TLockingProcess *lockingProcess) { FLockinProcess = lockingProcess; }
    // Fills the window from the first listed holder.
    void UpdateUI();
    bool ApplyToAll() const;
    // Time between a close request or a kill and the new query.
    int RecheckDelayMs = 1000;
    // True while a recheck is pending (the buttons are disabled meanwhile).
    bool RecheckPending() const;

    QLabel *lblLockedFileInfo, *lblFileName, *lblFilePath, *lblLockingProcessInfo;
    QLabel *imgFile, *imgApp, *imgWarning;
    QLabel *lblProcessName, *lblPID, *lblProcessPath, *lblProcessUser;
    QPushButton *btnSwitchTo, *btnCloseFile, *btnKill;
    QCheckBox *chkApplytoAll;
    QPushButton *btnRetry, *btnIgnore, *btnAbort;

    void done(int r) override;
    // Escape and the close box answer Cancel.
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void btnSwitchToClick();
    void btnCloseFileClick();
    void btnKillClick();
    void RecheckLock();
    void RecheckDone();
    void SetButtonsEnabled(bool enabled);

    TLockingProcess *FLockinProcess = nullptr;
    uint32_t FLockingProcessMainHwnd = 0;
    bool FScaled = false;
    QTimer *FRecheckTimer;
};

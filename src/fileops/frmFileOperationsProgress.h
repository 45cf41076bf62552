// The progress window of one background operation. The worker fills its
// labels and bars through synchronous calls into the user-interface thread,
// polls the shared cancel flag and waits at the pause gate; the window shows
// itself one second after the worker started following it, asks the worker's
// questions modally and shows an alert when the worker ends.
#pragma once

#include "fileops/TLThreadWithDesktopAlert.h"
#include "ui/SpTBXDesktopAlert.h"
#include "ui/TLConfirmDialog.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

// Progress windows whose worker has not ended yet. User-interface thread only.
extern int32_t CountOperationsRunning;

// Kilobytes per second from the elapsed milliseconds and the bytes done; 0
// when no time has passed or the product overflows.
int64_t CalcTransfertDebit(int64_t ElapsedMs, int64_t VolumeDone);

// Milliseconds left for RemainingBytes at SpeedKBps kilobytes per second;
// 0 when the speed is not positive or the product overflows.
int64_t CalcRemainingTimeMs(int64_t RemainingBytes, int64_t SpeedKBps);
// "hh:nn:ss", hours counted on past 24 (a long copy does not start over at 0).
QString FormatRemainingTime(int64_t Ms);

// The language constant of the end alert's header for a kind.
const char *EndAlertTextName(TEndAlertKind kind);

// Whether a locale (Windows-style language id, or a locale name) reads right to left.
bool IsLocaleRTL(int LocaleID);
bool IsLocaleRTLEx(const QString &LocaleName);

enum class TTaskbarProgressState : int
{
    None = 0,
    Normal,
    Paused,
    Error,
};

class TfrmFileOpProgr : public QWidget
{
    Q_OBJECT

public:
    TfrmFileOpProgr();
    ~TfrmFileOpProgr() override;

    QThread *CurrentThread() const { return FCurrentThread; }
    void SetCurrentThread(QThread *Value);

    bool bCancel() const { return FControl->Cancel.load(); }
    void SetCancel(bool Value) { FControl->SetCancel(Value); }
    bool bPaused() const { return FControl->Paused(); }
    bool ThreadRunning() const { return FControl->ThreadRunning.load(); }
    void SetThreadRunning(bool Value) { FControl->ThreadRunning = Value; }
    bool bAskedForElevation() const { return FControl->AskedForElevation.load(); }
    void SetAskedForElevation(bool Value) { FControl->AskedForElevation = Value; }
    const std::shared_ptr<TWorkerControl> &Control() const { return FControl; }

    bool ShowDesktopAlert = true;
    QPointer<QAction> LastActionToExecute;

    // The taskbar progress: no taskbar API is used on Linux, the values are
    // kept for whoever shows them.
    TTaskbarProgressState TaskbarState() const { return FTaskbarState; }
    int32_t TaskbarValue() const { return FTaskbarValue; }

    // The pause after hiding at the end, before the alert (ms).
    int32_t EndPauseMs = 500;
    // The alert shown by the last end, while it lives.
    TSpTBXDesktopAlert *EndAlert() const { return FEndAlert; }

    TDlgMessModalResult DisplayMessage(TBtnTypes Buttons, TDlgType Kind, const QString &Text,
                                       const QString &FileToRename, const QString &LogText, const QString &Title,
                                       std::optional<TBtnType> DefaultButton = std::nullopt);
    int AskForPassword(const QString &ArcName, QString &Password);
    void ExecuteTerminatingAction();
    void OnThreadEnds(QObject *Sender);
    void DKLCLanguageChanged();

    void Timer1Timer();
    void BtnPauseClick();
    void btnResumeClick();
    void btnCancelClick();

    QGroupBox *grpStatus = nullptr;
    QWidget *pnlInfoLeft = nullptr;
    QWidget *pnlInfoRight = nullptr;
    QWidget *pnlProgress = nullptr;
    QLabel *lblNbFichiersTotal = nullptr;
    QLabel *lblNbFichierExecutes = nullptr;
    QLabel *lblVitesseMoyenne = nullptr;
    QLabel *lblTempsRestant = nullptr;
    QLabel *lblVolumeTotal = nullptr;
    QLabel *lblVolumeExecute = nullptr;
    QLabel *lblCurrentFileSize = nullptr;
    QProgressBar *GgParFichier = nullptr;
    QLabel *lblFichierEnCours = nullptr;
    QLabel *lblFichierEnCree = nullptr;
    QProgressBar *GgGenerale = nullptr;
    QWidget *pnlButtons = nullptr;
    QPushButton *BtnPause = nullptr;
    QPushButton *btnCancel = nullptr;
    QPushButton *btnResume = nullptr;
    QTimer *Timer1 = nullptr;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FitStatusColumns();
    void ApplyTexts();
    void InitLabels();
    void SetTaskbarState(TTaskbarProgressState state);

    QPointer<QThread> FCurrentThread;
    std::shared_ptr<TWorkerControl> FControl;
    TTaskbarProgressState FTaskbarState = TTaskbarProgressState::None;
    int32_t FTaskbarValue = 0;
    bool FEnding = false;
    bool FAsking = false;
    QPointer<TSpTBXDesktopAlert> FEndAlert;
};

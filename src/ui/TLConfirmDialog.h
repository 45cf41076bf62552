// The question and error box of long-running operations (file, archive and
// FTP operations). The caller picks the buttons and the kind of message, sets
// ConfirmDialogFileToRename, calls Design and runs the dialog modally; the
// modal result is a TDlgMessModalResult. The dialog deletes itself when it
// closes, so the caller must not touch it after exec() returns.
#pragma once

#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <initializer_list>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

// The buttons a caller can ask for. Only some of them have a button of their
// own; the "to all" and help members exist for callers that pass whole sets.
enum TBtnType : int
{
    btYes = 0,
    btNo = 1,
    btOK = 2,
    btCancel = 3,
    btRetry = 4,
    btIgnore = 5,
    btNoToAll = 6,
    btYesToAll = 7,
    btHelp = 8,
    btRename = 9,
    btIgnoreAll = 10,
    btViewLog = 11,
    btElevate = 12,
};

// A set of TBtnType: bit n stands for ordinal n.
class TBtnTypes
{
public:
    constexpr TBtnTypes() = default;
    constexpr TBtnTypes(std::initializer_list<TBtnType> members)
    {
        for (TBtnType m : members)
            FBits |= Bit(m);
    }
    static constexpr TBtnTypes FromBits(uint32_t bits)
    {
        TBtnTypes t;
        t.FBits = bits & 0x1FFFu;
        return t;
    }
    constexpr bool Contains(TBtnType m) const { return (FBits & Bit(m)) != 0; }
    constexpr TBtnTypes &operator<<(TBtnType m)
    {
        FBits |= Bit(m);
        return *this;
    }
    constexpr uint32_t Bits() const { return FBits; }
    constexpr bool operator==(const TBtnTypes &) const = default;

private:
    static constexpr uint32_t Bit(TBtnType m) { return (m >= 0 && m < 32) ? (1u << m) : 0u; }
    uint32_t FBits = 0;
};

// The kind of message: decides the icon and the sound.
enum TDlgType : int
{
    dtWarning = 0,
    dtError = 1,
    dtInformation = 2,
    dtConfirmation = 3,
    dtCustom = 4,
    dtLockedFile = 5,
};

// The answer; the ordinal is the dialog's modal result.
enum TDlgMessModalResult : int
{
    dmmrNone = 0,
    dmmrOK = 1,
    dmmrCancel = 2,
    dmmrRetry = 3,
    dmmrIgnore = 4,
    dmmrYes = 5,
    dmmrNo = 6,
    dmmrNoToAll = 7,
    dmmrYesToAll = 8,
    dmmrHelp = 9,
    dmmrRename = 10,
    dmmrIgnoreAll = 11,
    dmmrTryElevated = 12,
};

// The program that starts another instance of ours with administrator
// rights: the one TROVE_ELEVATOR names (an absolute path), else pkexec from
// PATH; empty when there is none, or when this process is that instance
// already (it has the rights and offers no further elevation).
QString TLElevatorProgram();
bool TLElevationAvailable();
// The elevated instance says so at its start.
void TLSetElevationOffered(bool offered);

// In: the full path of the item the user may rename. Out, after dmmrRename:
// the full path the user chose. Only ever touched in the user-interface thread
// (workers reach the dialog through blocking calls into that thread).
extern QString ConfirmDialogFileToRename;

// The icon a dialog type shows (NoIcon: none) and the sound it plays
// (NoIcon: the simple beep).
QMessageBox::Icon ConfirmDialogIconOf(TDlgType dialogType);
QMessageBox::Icon ConfirmDialogSoundOf(TDlgType dialogType);

// What the Rename button asks of the Save-as dialog.
struct TConfirmSaveAsRequest
{
    QString Title;
    QString FileName;   // name part of ConfirmDialogFileToRename
    QString InitialDir; // its folder
    QString DefaultExt; // its extension without the dot
};

// Runs a Save-as dialog; true and the chosen full path when the user confirms.
using TConfirmSaveAsDialog =
    std::function<bool(QWidget *owner, const TConfirmSaveAsRequest &request, QString &chosenPath)>;
// Plays the sound of a dialog type (see ConfirmDialogSoundOf).
using TConfirmSoundPlayer = std::function<void(QMessageBox::Icon sound)>;

class TfrmConfirmDialog : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmConfirmDialog(QWidget *owner);
    ~TfrmConfirmDialog() override;

    void Design(TBtnTypes BtnsTypes, TDlgType DialogType, const QString &Text, const QString &aTitle);

    TDlgType DialogType() const { return FDialogType; }

    // Replace the Save-as dialog and the sound for every confirmation dialog
    // (tests script them); an empty function restores the real one.
    static void SetSaveAsDialog(TConfirmSaveAsDialog saveAs);
    static void SetSoundPlayer(TConfirmSoundPlayer player);

    // Escape and closing the window answer dmmrCancel.
    void reject() override;

    QWidget *pnlBody = nullptr;
    QLabel *imgIcon = nullptr;
    QLabel *lblText = nullptr;
    QPlainTextEdit *MemLog = nullptr;
    QWidget *pnlBtns = nullptr;
    QPushButton *btnElevate = nullptr;
    QPushButton *btnYes = nullptr;
    QPushButton *btnNo = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnIgnore = nullptr;
    QPushButton *btnRetry = nullptr;
    QPushButton *btnRename = nullptr;
    QPushButton *btnViewLog = nullptr;
    QPushButton *btnCancel = nullptr;
    QWidget *pnlApplyToAll = nullptr;
    QCheckBox *chkApplytoAll = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void ApplyLanguage();
    void AnswerWithApplyToAll(TDlgMessModalResult single, TDlgMessModalResult toAll);
    void btnViewLogClick();
    void btnRenameClick();
    void chkApplytoAllClick();
    void FocusChanged(QWidget *old, QWidget *now);

    TDlgType FDialogType = dtCustom;
    bool FDesigned = false;
    int FLogHeight = 150;
    QPointer<QWidget> FFocusBeforeCheckBox;
};

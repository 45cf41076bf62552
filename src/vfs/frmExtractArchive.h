// The dialog that asks where items taken out of an archive go: destination
// folder with its recent destinations, a password, and whether each archive
// gets a folder of its own; in download mode only the destination of items
// fetched from an FTP server. One instance lives for the whole run, hidden
// between requests: the caller fills it, shows it modally and reads the
// answers back. It extracts nothing itself; OK makes sure the destination
// folder exists and records it in the shared recent destinations.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QShowEvent;
class QToolButton;
class QWidget;
class TMyFormSpComboList;

class TformExtractArchive : public QDialog
{
    Q_OBJECT
public:
    // owner: the main window, whose font the dialog takes.
    explicit TformExtractArchive(QWidget *owner = nullptr);
    ~TformExtractArchive() override;

    // ---- The caller's view ----
    // Download mode for the next showing only; it falls back to false as
    // soon as the dialog shows.
    bool ConfirmForFTP = false;
    // The destination exactly as typed (may be empty or relative).
    QString DstPath() const;
    void SetDstPath(const QString &value);
    // The folder of the pane that asked: a relative destination lies below
    // it (the process's working folder when empty).
    QString BaseFolder;
    // The destination as a full path (AbsoluteDestination under BaseFolder).
    QString AbsoluteDstPath() const;
    // The mask of the items to extract ("*.*" from the panel models).
    QString Filter() const;
    void SetFilter(const QString &value);
    QString Password() const;
    bool CreateOneFolderPerArc() const;

    // Modal; answers QDialog::Accepted (OK) or Rejected (Cancel, Escape,
    // the close button). The dialog stays alive afterwards.
    int ShowModal();

    // The folder a typed destination names: "/..." as it stands, "~" and
    // "~/..." under the home folder, anything else (empty included) under
    // currentDir.
    static QString AbsoluteDestination(const QString &typed, const QString &currentDir);

    // ---- Recent destinations (main ini, shared with the other dialogs
    // that ask for a destination; this one keeps the newest 20) ----
    static constexpr int kHistoryMax = 20;
    QString IniFilePath; // the main ini unless a test sets another
    TMyFormSpComboList *FormEditPathList = nullptr;
    QStringList History() const;
    void LoadFromIni();
    void SaveToIni();

    // ---- Controls (objectName = member name) ----
    QLabel *lblPathAndHist = nullptr;
    QLineEdit *cboPathAndHist = nullptr;
    QToolButton *cboPathAndHistButton = nullptr;         // opens the recent destinations
    QToolButton *cboPathAndHistSubEditButton0 = nullptr; // "...": the folder picker
    QLabel *lblFilter = nullptr;
    QComboBox *cboFilter = nullptr; // never shown: carries the mask
    QGroupBox *gbSetPassword = nullptr;
    QLineEdit *TntEdTypePwd = nullptr;
    QCheckBox *TntChkShowPwd = nullptr;
    QCheckBox *chkCreateFolderForEach = nullptr;
    QWidget *pnlBtns = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;
    QPushButton *btnHelp = nullptr; // never shown

    // The handlers (also what a test drives).
    void btnOKClick();
    void cboPathAndHistButtonClick();
    void cboPathAndHistSubEditButton0Click();
    void TntChkShowPwdClick();

public slots:
    void done(int r) override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormShow();
    void FormEditPathListOnSelect();
    void ApplySkin();

    QString FPushedDestination; // what OK put first, written back at close
    bool FPushed = false;
    int FDesignWidth = 0;
};

// The instance of the run: made with the main window, freed at the end.
extern TformExtractArchive *formExtractArchive;
void CreateFormExtractArchive(QWidget *mainWindow);
void FreeFormExtractArchive();

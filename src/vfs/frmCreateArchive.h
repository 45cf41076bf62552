// The dialog that asks how selected items are put into a new archive: format,
// destination folder (with the recent destinations shared with the other
// destination dialogs), archive file name, TAR first, one archive per item,
// password and encryption, and the compression options whose lists follow
// the rules of uArcCreationOptions. It writes no archive: after OK the caller
// copies the order it filled (CompressionInfo), completes it and starts the
// archiving itself.
//
// One instance serves the whole run, hidden between requests; each showing
// starts from what the previous one left, except for the password and the
// per-item choice, which never carry over.
#pragma once

#include "vfs/uCompressionInfo.h"

#include <QDialog>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QShowEvent;
class QToolButton;
class QWidget;
class TMyFormSpComboList;
class TRollPanel;
struct TArcCreationOptions;

class TformCreateArchive : public QDialog
{
    Q_OBJECT
public:
    // owner: the main window, whose font the dialog takes.
    explicit TformCreateArchive(QWidget *owner = nullptr);
    ~TformCreateArchive() override;

    // ---- What the caller sets before showing ----
    // Base name when several items go into one archive.
    QString GroupedNameBody;
    bool ForMultipleItems = false;    // more than one item is archived
    bool ForAtLeastOneFolder = false; // at least one item is a folder
    // Whether "one archive per item" may be chosen at the next showings.
    bool FEnableOneArcByItem = false;
    bool EnabledCreateOneArcPerItem() const { return FEnableOneArcByItem; }
    void SetEnabledCreateOneArcPerItem(bool value) { FEnableOneArcByItem = value; }
    // The destination exactly as typed (may be empty or relative).
    QString DstPath() const;
    void SetDstPath(const QString &value);
    // The folder of the pane that asked: a relative destination lies below
    // it (the process's working folder when empty).
    QString BaseFolder;
    // The name mask ("*" and ".*" allowed); also puts the archive name derived
    // from it into the name box.
    void SetDstFilenameMask(const QString &value);
    // The caller's mask of the files to archive, carried into the order.
    QString Filter() const;
    void SetFilter(const QString &value);

    // The order filled by OK. OriginalItems is left for the caller. DestMask
    // is the destination folder made absolute (a relative one below the
    // current folder, "~" below home; the folder exists) plus the archive
    // name; when no destination was typed it is the bare name and the caller
    // puts its own folder in front.
    TCompressionInfo CompressionInfo() const { return FCompressionInfo; }

    // Modal; answers 1 (OK) or 2 (Cancel, Escape, the close button). The
    // dialog stays alive afterwards.
    int ShowModal();

    // ---- Remembered choices and recent destinations (main ini) ----
    static constexpr int kHistoryMax = 50;
    QString IniFilePath;            // the main ini unless a test sets another
    int32_t FLastArcFormatUsed = 0; // index into the format table
    int32_t FLastLevelUsed = 5;     // level number
    TMyFormSpComboList *FormEditPathList = nullptr;
    QStringList History() const;
    void LoadFromIni();
    void SaveToIni();

    // ---- Controls (objectName = member name) ----
    QLabel *lblArcFormat = nullptr;
    QComboBox *cboArcFormat = nullptr;
    QLabel *lblPathAndHist = nullptr;
    QLineEdit *SpTBXBEPathAndHist = nullptr;
    QToolButton *SpTBXBEPathAndHistButton = nullptr;         // opens the recent destinations
    QToolButton *SpTBXBEPathAndHistSubEditButton0 = nullptr; // "...": the folder picker
    QLabel *lblOutArcMask = nullptr;
    QComboBox *cboOutArcMask = nullptr;
    QCheckBox *chkCreateTarFirst = nullptr;
    QCheckBox *ChkOneArcByItemToHandle = nullptr;
    QLabel *lblFileFilter = nullptr;    // never shown
    QComboBox *cboFileFilter = nullptr; // never shown: carries the caller's mask
    QCheckBox *chkCreateSFX = nullptr;  // never shown, never checked

    TRollPanel *rpSecurity = nullptr;
    QLabel *lblPwdOri = nullptr;
    QLineEdit *edPwdOri = nullptr;
    QLabel *lblConfirmPwd = nullptr;
    QLineEdit *edConfirmPwd = nullptr;
    QLabel *lblEncryptionFormat = nullptr;
    QComboBox *cboEncryptionFormat = nullptr;
    QCheckBox *ChkShowPwd = nullptr;
    QCheckBox *chkEncryptNames = nullptr;

    TRollPanel *rpAdvanced = nullptr;
    QLabel *lblCompressionLvl = nullptr;
    QComboBox *cboCompressionLvl = nullptr;
    QLabel *lblCompressionMethod = nullptr;
    QComboBox *cboCompressionMethod = nullptr;
    QLabel *lblDictionarySize = nullptr;
    QComboBox *cboDictionarySize = nullptr;
    QLabel *lblWordSize = nullptr;
    QComboBox *cboWordSize = nullptr;
    QLabel *lblSolidBlockSize = nullptr;
    QComboBox *cboSolidBlockSize = nullptr;
    QLabel *lblNbrCPUThread = nullptr;
    QComboBox *cboNbrCPUThread = nullptr;
    QLabel *lblTotCPU = nullptr;
    QLabel *lblSplitVolumeSize = nullptr;    // never shown
    QComboBox *cboSplitVolumeSize = nullptr; // never shown: stays on "No split"

    QWidget *pnlBtns = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;
    QPushButton *btnHelp = nullptr; // never shown

    // The handlers (also what a test drives).
    void btnOKClick();
    void ChkShowPwdClick();
    void SpTBXBEPathAndHistButtonClick();
    void SpTBXBEPathAndHistSubEditButton0Click();

public slots:
    void done(int r) override;

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void FormShow();
    void FormEditPathListOnSelect();
    void ApplySkin();
    void ApplyMainWindowFont();
    // The dialog's construction steps: the format, destination and name
    // rows; the two roll-up option panels; the buttons; the signals; the
    // first size, which follows the main window's font.
    QGridLayout *BuildMainArea();
    void BuildSecurityPanel();
    void BuildAdvancedPanel();
    void BuildButtons();
    void ConnectControls();
    void ApplyStartSize();
    void RetranslateTexts();

    // The roll panels: their option grid and the height it needs.
    QWidget *PanelContent(TRollPanel *panel) const;
    int32_t ExpandedHeightOf(TRollPanel *panel) const;
    void RollPanelClick(TRollPanel *panel);

    // The option lists mirrored into their combo boxes.
    void SelectFormat(int32_t index);
    void ShowOptions();
    void ShowEnabledStates();
    void SetArchiveNameBox();
    void cboArcFormatChange();
    void cboCompressionLvlChange();
    void cboCompressionMethodChange();
    void cboDictionarySizeChange();
    void cboWordSizeChange();

    // Steps of OK that can refuse; each answers false when the dialog stays open.
    bool AskForTarFirst();
    bool CheckPassword();
    void FillCompressionInfo();
    bool CreateDestination();
    // The typed destination made absolute; empty when nothing was typed.
    QString DestinationFolder() const;

    QPointer<QWidget> FMainWindow;
    std::unique_ptr<TArcCreationOptions> FOptions;
    TCompressionInfo FCompressionInfo;
    QString FDstFilenameMask;
    QString FPushedDestination; // what OK put first, written back at close
    bool FPushed = false;
    bool FFilling = false; // the program is refilling the lists: no change handling
    bool FShownBefore = false;
    int32_t FSecurityHeight = 0; // expanded heights, scaled with the font
    int32_t FAdvancedHeight = 0;
};

// The instance of the run, created when first needed (not with the main
// window: most runs never make an archive) and reused for every request.
// mainWindow is the owner given to it when this call creates it.
TformCreateArchive *formCreateArchive(QWidget *mainWindow = nullptr);
// Frees the instance (end of the run); the next formCreateArchive() makes a new one.
void FreeFormCreateArchive();

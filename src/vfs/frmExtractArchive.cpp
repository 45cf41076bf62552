/*
 * Asks where the contents of an archive, or a download, should go and creates that folder;
 * extracting itself is left to the caller. The caller sets the destination, BaseFolder and
 * ConfirmForFTP, runs ShowModal() and reads the answers back before the next showing, because
 * FormShow() clears the password and the per-archive choice. OK resolves the typed text to an
 * absolute path, makes the folder, notes the entry in FPushed and FPushedDestination and closes.
 * Closing by OK or Cancel passes through done(), where SaveToIni() merges that entry into the
 * recent destinations shared through the ini file.
 */
#include "vfs/frmExtractArchive.h"

#include "foundation/libFileFolderFcts.h"
#include "platform/core/TLExceptions.h"
#include "platform/ini/TLIniFile.h"
#include "platform/lang/TLLanguage.h"
#include "settings/TLRecentDestinations.h"
#include "settings/TrovelanderSetting.h"
#include "ui/SynTaskDialogExt.h"
#include "ui/TLPathInput.h"
#include "ui/TLRollPanelCombo.h"
#include "ui/TLSkins.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QDir>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace ts = TrovelanderSetting;

// Null until CreateFormExtractArchive() runs and again once the instance is destroyed, so users
// must check it.
TformExtractArchive *formExtractArchive = nullptr;

namespace {

// Width in pixels for a 9 point font; the constructor scales it for other sizes.
constexpr int kDesignWidth = 420;
// Longest wait for the ini lock in SaveToIni(); without the lock the list is not written and the
// dialog still closes.
constexpr uint32_t kIniLockTimeoutMs = 5000;

} // namespace

// Builds the controls once for all showings. The order matters at the end: FormEditPathList and
// IniFilePath must both be set before LoadFromIni() fills the one from the other.
TformExtractArchive::TformExtractArchive(QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    ts::InitGlobalVariables();
    setObjectName(QStringLiteral("formExtractArchive"));
    setWindowTitle(TLText("TLUnArcArc"));
    setModal(true);

    lblPathAndHist = new QLabel(TLText("frmExtractArchiveLblPath"), this);
    lblPathAndHist->setObjectName(QStringLiteral("lblPathAndHist"));
    cboPathAndHist = new QLineEdit(this);
    cboPathAndHist->setObjectName(QStringLiteral("cboPathAndHist"));
    cboPathAndHist->setToolTip(TLText("frmExtractArchivePathHint"));
    lblPathAndHist->setBuddy(cboPathAndHist);
    cboPathAndHistButton = new QToolButton(this);
    cboPathAndHistButton->setObjectName(QStringLiteral("cboPathAndHistButton"));
    cboPathAndHistButton->setArrowType(Qt::DownArrow);
    cboPathAndHistSubEditButton0 = new QToolButton(this);
    cboPathAndHistSubEditButton0->setObjectName(QStringLiteral("cboPathAndHistSubEditButton0"));
    cboPathAndHistSubEditButton0->setText(QStringLiteral("..."));
    auto *pathRow = new QHBoxLayout;
    pathRow->setSpacing(2);
    pathRow->addWidget(cboPathAndHist, 1);
    pathRow->addWidget(cboPathAndHistButton);
    pathRow->addWidget(cboPathAndHistSubEditButton0);

    lblFilter = new QLabel(TLText("frmExtractArchiveLblFilter"), this);
    lblFilter->setObjectName(QStringLiteral("lblFilter"));
    cboFilter = new QComboBox(this);
    cboFilter->setObjectName(QStringLiteral("cboFilter"));
    // Has to be editable: setEditText() in SetFilter() has no effect on a combo box that is not,
    // and Filter() would lose the caller's mask. The box stays hidden and only carries that text.
    cboFilter->setEditable(true);
    lblFilter->setBuddy(cboFilter);
    lblFilter->hide();
    cboFilter->hide();

    gbSetPassword = new QGroupBox(TLText("frmExtractArchiveGbPassword"), this);
    gbSetPassword->setObjectName(QStringLiteral("gbSetPassword"));
    TntEdTypePwd = new QLineEdit(gbSetPassword);
    TntEdTypePwd->setObjectName(QStringLiteral("TntEdTypePwd"));
    TntEdTypePwd->setEchoMode(QLineEdit::Password);
    TntEdTypePwd->setToolTip(TLText("frmExtractArchivePwdHint"));
    TntChkShowPwd = new QCheckBox(TLText("frmExtractArchiveShowPwd"), gbSetPassword);
    TntChkShowPwd->setObjectName(QStringLiteral("TntChkShowPwd"));
    TntChkShowPwd->setToolTip(TLText("frmExtractArchiveShowPwdHint"));
    auto *pwdBox = new QVBoxLayout(gbSetPassword);
    pwdBox->addWidget(TntEdTypePwd);
    pwdBox->addWidget(TntChkShowPwd);

    chkCreateFolderForEach = new QCheckBox(TLText("frmExtractArchiveFolderForEach"), this);
    chkCreateFolderForEach->setObjectName(QStringLiteral("chkCreateFolderForEach"));

    pnlBtns = new QWidget(this);
    pnlBtns->setObjectName(QStringLiteral("pnlBtns"));
    btnHelp = new QPushButton(TLText("frmExtractArchiveHelp"), pnlBtns);
    btnHelp->setObjectName(QStringLiteral("btnHelp"));
    btnHelp->hide();
    btnOK = new QPushButton(TLText("frmExtractArchiveOK"), pnlBtns);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setToolTip(TLText("frmExtractArchiveOKHint"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(TLText("frmExtractArchiveCancel"), pnlBtns);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setToolTip(TLText("frmExtractArchiveCancelHint"));
    auto *btnRow = new QHBoxLayout(pnlBtns);
    btnRow->setContentsMargins(0, 0, 0, 0);
    btnRow->addWidget(btnHelp);
    btnRow->addStretch(1);
    btnRow->addWidget(btnOK);
    btnRow->addWidget(btnCancel);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lblPathAndHist);
    layout->addLayout(pathRow);
    layout->addWidget(lblFilter);
    layout->addWidget(cboFilter);
    layout->addWidget(gbSetPassword);
    layout->addWidget(chkCreateFolderForEach);
    layout->addSpacing(4);
    layout->addWidget(pnlBtns);
    // Fixed border: the dialog is exactly as large as what it shows.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    FormEditPathList = new TMyFormSpComboList(this);
    FormEditPathList->setObjectName(QStringLiteral("FormEditPathList"));
    FormEditPathList->OnSelectItem = [this](QObject *) { FormEditPathListOnSelect(); };

    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
    // reject() also ends in done(), so Cancel takes the same closing path as OK but with FPushed
    // still false.
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(cboPathAndHistButton, &QToolButton::clicked, this, [this] { cboPathAndHistButtonClick(); });
    connect(cboPathAndHistSubEditButton0, &QToolButton::clicked, this, [this] { cboPathAndHistSubEditButton0Click(); });
    connect(TntChkShowPwd, &QCheckBox::toggled, this, [this] { TntChkShowPwdClick(); });

    // The main window's font; a larger text widens the dialog with it.
    int width = kDesignWidth;
    if (owner) {
        const QFont f = owner->font();
        setFont(f);
        // A font sized in pixels reports a point size of -1 and keeps the design width. With 12
        // points the width becomes 420 * 12 / 9 = 560, and the path box gets a minimum of 480.
        if (f.pointSize() > 0 && f.pointSize() != 9)
            width = width * f.pointSize() / 9;
    }
    FDesignWidth = width;
    cboPathAndHist->setMinimumWidth(width - 80);

    // A copy that can be replaced afterwards: each showing reads the list again from whatever path
    // is set by then.
    IniFilePath = ts::TLIniFilePath;
    LoadFromIni();
}

TformExtractArchive::~TformExtractArchive()
{
    // Done here because the edit box still exists; child widgets are deleted only later, by the
    // base class destructor.
    RemoveEditboxFromAutoComplete(cboPathAndHist);
}

QString TformExtractArchive::DstPath() const
{
    return cboPathAndHist->text();
}

void TformExtractArchive::SetDstPath(const QString &value)
{
    cboPathAndHist->setText(value);
}

QString TformExtractArchive::Filter() const
{
    return cboFilter->currentText();
}

void TformExtractArchive::SetFilter(const QString &value)
{
    cboFilter->setEditText(value);
}

QString TformExtractArchive::Password() const
{
    return TntEdTypePwd->text();
}

bool TformExtractArchive::CreateOneFolderPerArc() const
{
    return chkCreateFolderForEach->isChecked();
}

int TformExtractArchive::ShowModal()
{
    return exec();
}

// An empty BaseFolder falls back to the working folder of the process. An empty destination
// therefore resolves to the base folder itself.
QString TformExtractArchive::AbsoluteDstPath() const
{
    return AbsoluteDestination(DstPath(), BaseFolder.isEmpty() ? QDir::currentPath() : BaseFolder);
}

// With currentDir "/data/in", "out" gives "/data/in/out" and "/tmp/x" stays as it is. The text is
// not trimmed or normalised, so ".." parts remain in the result.
QString TformExtractArchive::AbsoluteDestination(const QString &typed, const QString &currentDir)
{
    if (typed.startsWith(u'/'))
        return typed;
    // Only a lone "~" or a leading "~/" means home: "~/a" becomes the home path plus "/a". A text
    // such as "~a" is taken as a relative name.
    if (typed == QLatin1String("~") || typed.startsWith(QLatin1String("~/")))
        return QDir::homePath() + typed.mid(1);
    return IncludeTrailingPathDelimiter(currentDir) + typed;
}

// ---- Showing ------------------------------------------------------------------------

void TformExtractArchive::showEvent(QShowEvent *event)
{
    // Spontaneous events come from the window system, for example when a minimised window is
    // restored. Resetting then would wipe what the user has already typed.
    if (!event->spontaneous())
        FormShow();
    QDialog::showEvent(event);
}

// Prepares the dialog for one request. The destination text is left alone, since the caller sets
// it before showing.
void TformExtractArchive::FormShow()
{
    FPushed = false;
    FPushedDestination.clear();
    // Read again at each showing, because other dialogs may have changed the shared list since the
    // last one.
    LoadFromIni();
    // The flag holds for one showing: it is copied here and cleared below, so the next request is
    // an archive again unless the caller sets it anew. A download hides the password and the
    // per-archive option.
    const bool download = ConfirmForFTP;
    setWindowTitle(TLText(download ? "TLUnArcFTP" : "TLUnArcArc"));
    gbSetPassword->setVisible(!download);
    chkCreateFolderForEach->setVisible(!download);
    ConfirmForFTP = false;

    // Nothing of the last request carries over, a password least of all.
    chkCreateFolderForEach->setChecked(false);
    TntEdTypePwd->clear();
    TntChkShowPwd->setChecked(false);
    TntEdTypePwd->setEchoMode(QLineEdit::Password);

    // Repeated per showing because relative paths are completed against BaseFolder, which can
    // differ between requests.
    SetEditBoxForAutoComplete(cboPathAndHist, true, BaseFolder.isEmpty() ? QDir::currentPath() : BaseFolder);
    ApplySkin();
    cboFilter->setToolTip(TLText("TLCommMaskHint"));

    // Must follow the visibility changes above and precede the centring, which uses the resulting
    // size.
    adjustSize();
    if (const QScreen *screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
    cboPathAndHist->setFocus();
}

void TformExtractArchive::ApplySkin()
{
    SkinChildComponents(this);
}

// Changes only how the password is displayed; the text stays the same.
void TformExtractArchive::TntChkShowPwdClick()
{
    TntEdTypePwd->setEchoMode(TntChkShowPwd->isChecked() ? QLineEdit::Normal : QLineEdit::Password);
}

// ---- Destination --------------------------------------------------------------------

QStringList TformExtractArchive::History() const
{
    return FormEditPathList->Items();
}

void TformExtractArchive::cboPathAndHistButtonClick()
{
    FormEditPathList->DropDownBelow(cboPathAndHist);
}

void TformExtractArchive::FormEditPathListOnSelect()
{
    // Empty when nothing was chosen; the typed destination is then kept.
    const QString chosen = FormEditPathList->HideAndTakeChoice();
    if (!chosen.isEmpty())
        cboPathAndHist->setText(chosen);
}

void TformExtractArchive::cboPathAndHistSubEditButton0Click()
{
    // Passes the current text in and receives the chosen folder in the same variable, which is
    // copied back only when the picker reports success.
    QString directory = cboPathAndHist->text();
    if (WideSelectDirectory2(TLText("TLDialogOpenSelectDir"), directory, false))
        cboPathAndHist->setText(directory);
}

// ---- OK and closing -------------------------------------------------------------------

void TformExtractArchive::btnOKClick()
{
    const QString typed = cboPathAndHist->text();
    const QString absolute = AbsoluteDstPath();
    if (!absolute.trimmed().isEmpty()) {
        const TCreateDirResult made = TLForceDirectories(absolute);
        // A folder that already exists is as good as a new one. Any other result keeps the dialog
        // open with the text intact, and nothing is added to the recent destinations.
        if (made != cdrDone && made != cdrAlreadyExists) {
            MessageBox(TLText("TLErrDestPathCannotCreate"), MB_OK | MB_ICONERROR);
            return;
        }
    }
    // Stored as typed: a relative entry keeps meaning "below where we are".
    FormEditPathList->SetItems(ts::PushRecentDestination(FormEditPathList->Items(), typed).mid(0, kHistoryMax));
    // Both fields must be set before accept(), which calls done() at once, and SaveToIni() there
    // reads them.
    FPushed = true;
    FPushedDestination = typed;
    accept();
}

// Common end of accept() and reject(). The list is saved before the base class ends the modal
// loop, so the ini file is up to date when ShowModal() returns.
void TformExtractArchive::done(int r)
{
    FormEditPathList->hide();
    SaveToIni();
    QDialog::done(r);
}

// A read error is only logged, and the list keeps the entries it had. An empty IniFilePath turns
// both loading and saving off.
void TformExtractArchive::LoadFromIni()
{
    if (IniFilePath.isEmpty())
        return;
    try {
        const TMemIniFile ini(IniFilePath);
        FormEditPathList->SetItems(ts::LoadRecentDestinations(ini).mid(0, kHistoryMax));
    } catch (const Exception &e) {
        qWarning().noquote() << e.Message();
    }
}

// Reads, merges and writes while holding one lock, so that no entry stored by another dialog in
// between is lost.
void TformExtractArchive::SaveToIni()
{
    if (IniFilePath.isEmpty())
        return;
    ts::TLockedIniFile safe = ts::SafeCreateIni(IniFilePath, kIniLockTimeoutMs);
    if (!safe)
        return;
    try {
        // Another dialog may have added to the shared list while this one
        // was open: start from what is stored, put this dialog's entry first.
        QStringList list = ts::LoadRecentDestinations(*safe);
        // If the file held A, B and another dialog has since put C first, choosing D here stores
        // D, C, A, B. After Cancel the stored list is written back without a new entry.
        if (FPushed)
            list = ts::PushRecentDestination(list, FPushedDestination);
        ts::SaveRecentDestinations(*safe, list.mid(0, kHistoryMax));
        safe->UpdateFile();
        // Takes over the merged list, so the drop-down also shows what other dialogs added.
        FormEditPathList->SetItems(list.mid(0, kHistoryMax));
    } catch (const Exception &e) {
        qWarning().noquote() << e.Message();
    }
    FPushed = false;
    FPushedDestination.clear();
}

// ---- The instance of the run ------------------------------------------------------------

void CreateFormExtractArchive(QWidget *mainWindow)
{
    // A further call keeps the existing instance and ignores its mainWindow argument.
    if (formExtractArchive)
        return;
    formExtractArchive = new TformExtractArchive(mainWindow);
    // Freed with the main window when the run ends that way.
    QObject::connect(formExtractArchive, &QObject::destroyed, [] { formExtractArchive = nullptr; });
}

void FreeFormExtractArchive()
{
    // Works in either order with the main window: if that has already deleted the dialog, the
    // pointer is null and the delete does nothing.
    delete formExtractArchive;
    formExtractArchive = nullptr;
}

/*
 * Runs the modal dialog that turns a chosen type and a typed name into a new item through a pane's
 * controller. The selected row is the shared state: it gives the kind tag, the proposed name and
 * the enabled controls, and it is read again at each show because the dialog outlives a single
 * use. OK splits the name into folder and file name, hides the dialog and lets the controller
 * create the item; an error is reported and the dialog still ends as accepted. The controller has
 * to be set before OK is pressed, or the creation throws.
 */
#include "app/frmCreateItem.h"

#include "app/frmMain.h"

#include "foundation/libFileFolderFcts.h"
#include "foundation/libShellNew.h"
#include "models/frmLVControler.h"
#include "platform/core/TLExceptions.h"
#include "platform/lang/TLLanguage.h"
#include "ui/SynTaskDialogExt.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

// Returns a reference, so the setter and ShowModal work on the same object. While it holds no
// function, the dialog is shown normally.
TformCreateItem::TShowInterceptor &ShowInterceptor()
{
    static TformCreateItem::TShowInterceptor interceptor;
    return interceptor;
}

constexpr int32_t kShortcutRow = 2; // row of "Shortcut" (kind -1)
constexpr int32_t kFolderRow = 1;

// The type name of a row: a template row reads "Type [.ext]".
QString DisplayNameOfRow(const QString &row)
{
    // "Text file [.txt]" gives "Text file"; a row without " [." is returned whole.
    const qsizetype at = row.indexOf(QStringLiteral(" [."));
    return at >= 0 ? row.left(at) : row;
}

} // namespace

TformCreateItem::TformCreateItem(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("formCreateItem"));
    setWindowTitle(QStringLiteral("Create file or folder"));
    setModal(true);

    auto *root = new QVBoxLayout(this);
    lblChooseType = new QLabel(QStringLiteral("Choose the &type of item to create"), this);
    lblChooseType->setObjectName(QStringLiteral("lblChooseType"));
    cbItemType = new QComboBox(this);
    cbItemType->setObjectName(QStringLiteral("cbItemType"));
    cbItemType->setMaxVisibleItems(20);
    lblChooseType->setBuddy(cbItemType);
    lblEditName = new QLabel(
        QStringLiteral("Type the &name of the item (extension will be added automatically for predefined file types)"),
        this);
    lblEditName->setObjectName(QStringLiteral("lblEditName"));
    lblEditName->setWordWrap(true);
    edItemName = new QLineEdit(this);
    edItemName->setObjectName(QStringLiteral("edItemName"));
    lblEditName->setBuddy(edItemName);

    rgActionAfterCreation = new QGroupBox(QStringLiteral("Action to do after creation"), this);
    rgActionAfterCreation->setObjectName(QStringLiteral("rgActionAfterCreation"));
    auto *radios = new QVBoxLayout(rgActionAfterCreation);
    rbNothing = new QRadioButton(QStringLiteral("Don't do &anything"), rgActionAfterCreation);
    rbNothing->setObjectName(QStringLiteral("rbNothing"));
    rbEditor = new QRadioButton(QStringLiteral("Open with Trovelander's &editor (same as pressing F4)"),
                                rgActionAfterCreation);
    rbEditor->setObjectName(QStringLiteral("rbEditor"));
    rbProgram =
        new QRadioButton(QStringLiteral("Open with associated &program (same as double click)"), rgActionAfterCreation);
    rbProgram->setObjectName(QStringLiteral("rbProgram"));
    radios->addWidget(rbNothing);
    radios->addWidget(rbEditor);
    radios->addWidget(rbProgram);
    // ActionAfterCreation therefore answers 0 until another choice is made. The three buttons
    // share a parent, which makes them exclude each other.
    rbNothing->setChecked(true);

    pnlButtons = new QWidget(this);
    pnlButtons->setObjectName(QStringLiteral("pnlButtons"));
    auto *buttons = new QHBoxLayout(pnlButtons);
    btnHelp = new QPushButton(QStringLiteral("&Help"), pnlButtons);
    btnHelp->setObjectName(QStringLiteral("btnHelp"));
    btnHelp->hide();
    btnOK = new QPushButton(QStringLiteral("&OK"), pnlButtons);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("&Cancel"), pnlButtons);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(btnHelp);
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);

    root->addWidget(lblChooseType);
    root->addWidget(cbItemType);
    root->addWidget(lblEditName);
    root->addWidget(edItemName);
    root->addWidget(rgActionAfterCreation);
    root->addStretch(1);
    root->addWidget(pnlButtons);

    // Goes to OKClicked instead of straight to accept, so the dialog's result is set only after
    // the creation was tried.
    connect(btnOK, &QPushButton::clicked, this, [this] { OKClicked(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // The activated signal comes only from a choice by the user. Code that sets the row itself
    // must call cbItemTypeClick, as FormCreate does.
    connect(cbItemType, &QComboBox::activated, this, [this](int) { cbItemTypeClick(); });
    // Comes last because it fills and reads the controls made above.
    FormCreate();
}

TformCreateItem::~TformCreateItem() = default;

void TformCreateItem::FormCreate()
{
    // The main window's font, so the dialog reads like the window it serves.
    if (frmMainGui)
        setFont(frmMainGui->font());
    // The rows must exist before one can be made current.
    PopulateCombobox(cbItemType);
    cbItemType->setCurrentIndex(kFolderRow);
    cbItemTypeClick();
    ApplyFontScale(font().pointSize(), logicalDpiY());
}

void TformCreateItem::ApplyFontScale(int32_t fontPointSize, int32_t screenDpi)
{
    int32_t w = DesignClientWidth, h = DesignClientHeight, panel = DesignButtonPanelHeight, ok = DesignOKWidth;
    // Other resolutions scale through the desktop already.
    if (fontPointSize > 0 && fontPointSize != 9 && screenDpi == 96) {
        // Multiplying first keeps the fraction: at 12 points 420 * 12 / 9 is 560, while 12 / 9
        // alone would round down to 1. A font sized in pixels reports -1 points and keeps the
        // design sizes.
        w = w * fontPointSize / 9;
        h = h * fontPointSize / 9;
        panel = panel * fontPointSize / 9;
        ok = ok * fontPointSize / 9;
    }
    resize(w, h);
    pnlButtons->setMinimumHeight(panel);
    btnOK->setMinimumWidth(ok);
}

bool TformCreateItem::AllowCreation() const
{
    return FControlerToUse && FControlerToUse->CanCreateDir();
}

void TformCreateItem::cbItemTypeClick()
{
    const int32_t index = cbItemType->currentIndex();
    // Rows 0, 1 and 2 become -3, -2 and -1; the first template, row 3, becomes 0. The order of the
    // rows in the list is thus part of the contract.
    FItemToCreateTag = index - 3;
    const QString displayName = DisplayNameOfRow(cbItemType->currentText());
    const bool shortcut = index == kShortcutRow;
    // A shortcut takes no name here: the field is cleared below, so btnOKClick passes an empty
    // name on.
    lblEditName->setEnabled(!shortcut);
    edItemName->setEnabled(!shortcut);
    if (shortcut)
        edItemName->clear();
    else
        edItemName->setText(TLText("TLNewSmthg").replace(QStringLiteral("%s"), displayName));
    // Folders and shortcuts are not opened afterwards, nor is anything
    // outside the file system.
    const bool afterCreation = index != kFolderRow && !shortcut && FControlerToUse &&
                               FControlerToUse->ModelInUse() == FControlerToUse->ModelInUseForThisFS();
    rgActionAfterCreation->setEnabled(afterCreation);
}

int32_t TformCreateItem::ActionAfterCreation() const
{
    if (rbEditor->isChecked())
        return 1;
    if (rbProgram->isChecked())
        return 2;
    return 0;
}

// Throws when no controller is set; OKClicked is the caller that turns exceptions into a message.
void TformCreateItem::btnOKClick()
{
    if (!FControlerToUse)
        throw Exception(TLText("TLErrDestPathNotSet"));
    FCreatedItem = edItemName->text();
    QString targetFolder;
    QString name = FCreatedItem;
    // A nested name is made below the pane's folder, like an absolute one
    // below its own folder: the file kinds need their folder to exist.
    QString full = name;
    // With the pane on /data, "a/b.txt" becomes /data/a/b.txt and is split below. A plain "b.txt"
    // skips the split and leaves the target folder empty.
    if (!IsPathAbsolute(full) && full.contains(u'/') && !FControlerToUse->Path().isEmpty())
        full = IncludeTrailingPathDelimiter(FControlerToUse->Path()) + name;
    if (IsPathAbsolute(full)) {
        // Without this, "/data/new/" would end in an empty file name; trimmed, it splits into
        // /data and "new".
        const QString trimmed = ExcludeTrailingPathDelimiter(full);
        targetFolder = ExtractFilePath(trimmed);
        name = ExtractFileName(trimmed);
        FCreatedItem = name;
        if (FItemToCreateTag != ShellNewTagFolder && FItemToCreateTag != ShellNewTagShortcut)
            TLForceDirectories(targetFolder);
    }
    hide();
    FCreatedItem = FControlerToUse->CreateShortCut(FItemToCreateTag, targetFolder, name);
}

void TformCreateItem::OKClicked()
{
    // Taken before the attempt, since a failure can leave FCreatedItem already changed.
    const QString typed = edItemName->text();
    // Qt does not support exceptions that leave a slot, so errors have to be handled here.
    try {
        btnOKClick();
    } catch (const std::exception &e) {
        FCreatedItem = IsPathAbsolute(typed) ? ExtractFileName(ExcludeTrailingPathDelimiter(typed)) : typed;
        MessageBox(QString::fromUtf8(e.what()), MB_OK | MB_ICONERROR);
    }
    // Hiding the dialog in btnOKClick only ends the loop of exec(); this call sets the result to
    // accepted, before exec() gets to return it.
    accept();
}

int TformCreateItem::ShowModal()
{
    if (ShowInterceptor()) {
        // No show event comes on this path, so the preparation is run by hand.
        FormShow();
        const int result = ShowInterceptor()(*this);
        hide();
        return result;
    }
    return exec();
}

void TformCreateItem::SetShowInterceptorForTests(TShowInterceptor interceptor)
{
    ShowInterceptor() = std::move(interceptor);
}

void TformCreateItem::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TformCreateItem::FormShow()
{
    if (edItemName->isEnabled())
        edItemName->setFocus();
    else
        cbItemType->setFocus();
    // Replaces the name left from the previous use and follows a controller set since then.
    cbItemTypeClick();
    // Must follow cbItemTypeClick, as setting the text drops the selection. The first key typed
    // then replaces the whole proposal.
    edItemName->selectAll();
}

TformCreateItem *formCreateItem()
{
    // Turns null when the dialog is deleted, so a later call makes a new one instead of returning
    // a dangling pointer.
    static QPointer<TformCreateItem> dialog;
    if (!dialog) {
        dialog = new TformCreateItem(nullptr);
        // The dialog has no parent to delete it, so it is tied to the end of the application,
        // while Qt is still there for its widgets.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, dialog.data(), &QObject::deleteLater);
    }
    return dialog;
}

/*
 * Lets the user reorder, add, remove and edit the application bar's items in a modal dialog.
 * ShowAppBarParams hands over the bar and a selected index, and showing the dialog runs FormShow,
 * which clones the items, rebuilds the strip and selects one. From then on TmpPRecAppBar points at
 * the selected record inside ClonedAppBarList and PreSelectedItem holds its index, so code that
 * changes the list has to keep the two in step. Field edits stay in the widgets until
 * IsThereChangeInAppBarItem notices them and ApplyChange replaces the record. Handlers that change
 * the list themselves raise bSuspendPRecUpdate around FormShow, so that it redraws without cloning
 * the bar again. btnApplyClick empties the bar, refills it from the copy and saves it.
 */
#include "launcher/formAppBarParams.h"

#include "launcher/uAppBarIcons.h"

#include "foundation/libTLPIDLFcts.h"
#include "platform/lang/TLLanguage.h"
#include "settings/TLSettingsGeneral.h"
#include "ui/SynTaskDialogExt.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

TformAppBarParams *formAppBarParams = nullptr;
std::function<int(TformAppBarParams *)> AppBarParamsExecHookForTests;

namespace {

// Records store the line breaks of hints as CRLF, while the Qt widgets use a bare newline. Text is
// converted in both directions where it crosses between them.
const QString kCRLF = QStringLiteral("\r\n");

QToolButton *ToolButton(QWidget *parent, const char *name, const QString &text, const QString &hint)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setText(text);
    b->setToolTip(hint);
    return b;
}

QLineEdit *Edit(QWidget *parent, const char *name, const QString &hint)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setToolTip(hint);
    return e;
}

// Ignores surrounding blanks because ApplyChange stores trimmed text: "abc " in a field must not
// count as an edit of a stored "abc".
bool SameText(const QString &a, const QString &b)
{
    return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

} // namespace

TformAppBarParams::TformAppBarParams(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("formAppBarParams"));
    setWindowTitle(QStringLiteral("Applications parameters"));
    auto *root = new QVBoxLayout(this);

    // The strip of the working copy's items, with the order buttons beside it.
    auto *stripRow = new QHBoxLayout;
    pgscrlAppScroller = new QScrollArea(this);
    pgscrlAppScroller->setObjectName(QStringLiteral("pgscrlAppScroller"));
    pgscrlAppScroller->setWidgetResizable(true);
    pgscrlAppScroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tbAppToolbar = new QToolBar(pgscrlAppScroller);
    tbAppToolbar->setObjectName(QStringLiteral("tbAppToolbar"));
    tbAppToolbar->setIconSize(QSize(2 * AppBarSmallIconSide(), 2 * AppBarSmallIconSide()));
    pgscrlAppScroller->setWidget(tbAppToolbar);
    pgscrlAppScroller->setMinimumHeight(3 * AppBarSmallIconSide() + 12);
    // The group allows one checked button at a time, so checking an item's action unchecks the
    // previous one. AppButtonClick has to undo that when it refuses to leave an item.
    FStripGroup = new QActionGroup(this);
    FStripGroup->setExclusive(true);
    stripRow->addWidget(pgscrlAppScroller, 1);
    btnMoveLeft =
        ToolButton(this, "btnMoveLeft", QStringLiteral("<"), QStringLiteral("Select previous application shortcut"));
    btnRemoveApp =
        ToolButton(this, "btnRemoveApp", QStringLiteral("-"), QStringLiteral("Remove selected application shortcut"));
    btnMoveRight =
        ToolButton(this, "btnMoveRight", QStringLiteral(">"), QStringLiteral("Select next application shortcut"));
    btnAddApp = ToolButton(this, "btnAddApp", QStringLiteral("+"), QStringLiteral("Add a new Application shortcut"));
    for (QToolButton *b : {btnMoveLeft, btnRemoveApp, btnMoveRight, btnAddApp})
        stripRow->addWidget(b);
    root->addLayout(stripRow);
    chkAppBarBigIcons = new QCheckBox(QStringLiteral("Display big icons in AppBar"), this);
    chkAppBarBigIcons->setObjectName(QStringLiteral("chkAppBarBigIcons"));
    root->addWidget(chkAppBarBigIcons);

    auto bold = [this](const QString &text) {
        auto *l = new QLabel(text, this);
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
        return l;
    };
    root->addWidget(bold(QStringLiteral("Command")));
    auto *form = new QFormLayout;
    auto *pathRow = new QHBoxLayout;
    btnedPath = Edit(this, "btnedPath",
                     QStringLiteral("Choose between an existing application shortcut or click ellipsis button to "
                                    "choose a new target"));
    btnPathList = ToolButton(this, "btnPathList", QString(), btnedPath->toolTip());
    btnPathList->setArrowType(Qt::DownArrow);
    FormEditPathList = new QMenu(this);
    FormEditPathList->setObjectName(QStringLiteral("FormEditPathList"));
    btnPathList->setMenu(FormEditPathList);
    btnPathList->setPopupMode(QToolButton::InstantPopup);
    sebtnBrowseFile = ToolButton(this, "sebtnBrowseFile", QStringLiteral("..."), btnedPath->toolTip());
    pathRow->addWidget(btnedPath, 1);
    pathRow->addWidget(btnPathList);
    pathRow->addWidget(sebtnBrowseFile);
    form->addRow(QStringLiteral("Application &Path"), pathRow);
    edParams = Edit(this, "edParams", QStringLiteral("Parameter to use when the target is run"));
    form->addRow(QStringLiteral("Para&meters"), edParams);
    chkRunAs = new QCheckBox(QStringLiteral("&Run As"), this);
    chkRunAs->setObjectName(QStringLiteral("chkRunAs"));
    chkRunAs->setToolTip(QStringLiteral("When checked, the system prompts for other credentials to run the target. "));
    form->addRow(QString(), chkRunAs);
    auto *dirRow = new QHBoxLayout;
    edStartDir = Edit(this, "edStartDir", QStringLiteral("Define the start folder of the application"));
    sebtnBrowseFolder = ToolButton(this, "sebtnBrowseFolder", QStringLiteral("..."),
                                   QStringLiteral("Press this button to choose a start folder for the application"));
    dirRow->addWidget(edStartDir, 1);
    dirRow->addWidget(sebtnBrowseFolder);
    form->addRow(QStringLiteral("&Start Folder"), dirRow);
    cbWindowMode = new QComboBox(this);
    cbWindowMode->setObjectName(QStringLiteral("cbWindowMode"));
    cbWindowMode->setToolTip(QStringLiteral("Choose the size of the window of the application when it runs"));
    form->addRow(QStringLiteral("&Window Mode"), cbWindowMode);
    root->addLayout(form);

    root->addWidget(bold(QStringLiteral("Display")));
    auto *form2 = new QFormLayout;
    auto *iconRow = new QHBoxLayout;
    edIconPath = Edit(this, "edIconPath",
                      QStringLiteral("Path of the file containing the icon to use to display the application shortcut "
                                     "button"));
    sebtnBrowseIcon = ToolButton(this, "sebtnBrowseIcon", QStringLiteral("..."), edIconPath->toolTip());
    iconRow->addWidget(edIconPath, 1);
    iconRow->addWidget(sebtnBrowseIcon);
    form2->addRow(QStringLiteral("Ico&n Path (ico, png, svg, ...)"), iconRow);
    cbImgIndex = new QComboBox(this);
    cbImgIndex->setObjectName(QStringLiteral("cbImgIndex"));
    cbImgIndex->setToolTip(QStringLiteral("Choose the icon to use for the application shortcut"));
    form2->addRow(QStringLiteral("&Icon"), cbImgIndex);
    memoPersonalHint = new QPlainTextEdit(this);
    memoPersonalHint->setObjectName(QStringLiteral("memoPersonalHint"));
    memoPersonalHint->setToolTip(QStringLiteral("Write an infotip that will be showed when the the mouse pointer "
                                                "passes above the application shortcut button"));
    memoPersonalHint->setMaximumHeight(80);
    form2->addRow(QStringLiteral("Info&tip"), memoPersonalHint);
    root->addLayout(form2);

    auto *buttons = new QHBoxLayout;
    btnHelp = new QPushButton(QStringLiteral("&Help"), this);
    btnApply = new QPushButton(QStringLiteral("&Apply"), this);
    btnOk = new QPushButton(QStringLiteral("&OK"), this);
    btnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    btnHelp->setObjectName(QStringLiteral("btnHelp"));
    btnApply->setObjectName(QStringLiteral("btnApply"));
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnApply->setToolTip(
        QStringLiteral("Apply the changes made into Trovelander's Application Bar and keep this window open"));
    btnOk->setToolTip(QStringLiteral("Apply the settings and close this dialog box"));
    btnCancel->setToolTip(QStringLiteral("Cancel action, discard settings and close this dialog box"));
    btnHelp->setVisible(false); // no help page to open
    buttons->addWidget(btnHelp);
    buttons->addStretch(1);
    for (QPushButton *b : {btnApply, btnOk, btnCancel}) {
        // Without this, Enter pressed in one of the edit fields could trigger a button, because
        // push buttons in a QDialog are auto-default.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    root->addLayout(buttons);

    connect(btnApply, &QPushButton::clicked, this, &TformAppBarParams::btnApplyClick);
    connect(btnOk, &QPushButton::clicked, this, &TformAppBarParams::btnOkClick);
    connect(btnCancel, &QPushButton::clicked, this, &TformAppBarParams::btnCancelClick);
    connect(btnMoveLeft, &QToolButton::clicked, this, &TformAppBarParams::btnMoveLeftClick);
    connect(btnMoveRight, &QToolButton::clicked, this, &TformAppBarParams::btnMoveRightClick);
    connect(btnAddApp, &QToolButton::clicked, this, &TformAppBarParams::btnAddAppClick);
    connect(btnRemoveApp, &QToolButton::clicked, this, &TformAppBarParams::btnRemoveAppClick);
    connect(sebtnBrowseFile, &QToolButton::clicked, this, &TformAppBarParams::sebtnBrowseFileClick);
    connect(sebtnBrowseFolder, &QToolButton::clicked, this, &TformAppBarParams::sebtnBrowseFolderClick);
    connect(sebtnBrowseIcon, &QToolButton::clicked, this, &TformAppBarParams::sebtnBrowseIconClick);
    // textChanged also fires for setText, so changing the path from code refills the icon list
    // before setText returns. sebtnBrowseIconClick relies on this; code that loads a whole record
    // blocks the signal instead.
    connect(edIconPath, &QLineEdit::textChanged, this, [this] { InitIconeComboBox(); });
    // activated comes only from a choice by the user, so filling the combo or setting its index in
    // InitIconeComboBox does not add images to the bar.
    connect(cbImgIndex, &QComboBox::activated, this, [this] { cbImgIndexChange(); });
    // clicked is not emitted by setChecked, so FormShow can show the bar's current state without
    // switching it. This setting acts on the bar at once and is not part of the working copy.
    connect(chkAppBarBigIcons, &QCheckBox::clicked, this, [this](bool checked) {
        if (AppBarMngr && AppBarMngr->BigIconsAction) {
            // trigger() flips a checkable action, so it is called only when the action and the box
            // disagree. Going through the action keeps its check mark in line with the bar.
            if (AppBarMngr->BigIconsAction->isChecked() != checked)
                AppBarMngr->BigIconsAction->trigger();
        } else if (AppBarMngr) {
            AppBarMngr->SetLargeIcons(checked);
        }
    });
}

// Clears the global pointer, so that after a parent has destroyed the dialog the next
// ShowAppBarParams builds a new one instead of using a dead object.
TformAppBarParams::~TformAppBarParams()
{
    FreeClonedList();
    if (formAppBarParams == this)
        formAppBarParams = nullptr;
}

// Frees the records and forgets the selection with them, since TmpPRecAppBar points into this list
// and would otherwise dangle. With no selection, IsThereChangeInAppBarItem reports no change.
void TformAppBarParams::FreeClonedList()
{
    for (PRecAppBar rec : std::as_const(ClonedAppBarList))
        FreeRecAppBar(rec);
    ClonedAppBarList.clear();
    TmpPRecAppBar = nullptr;
}

// Copies record by record, so edits never touch the bar's own items. The caller owns the result
// and must free each record with FreeRecAppBar. A null bar gives an empty list.
QList<PRecAppBar> TformAppBarParams::CloneAppBar(TAppBar *AppBar) const
{
    QList<PRecAppBar> list;
    if (AppBar)
        for (const PRecAppBar rec : AppBar->List())
            list << CopyRecAppBar(*rec);
    return list;
}

// An index outside the list is ignored, which lets callers pass IndexOfTmp() even when nothing is
// selected and it is -1. If the selected record is the one removed, the selection becomes null
// before the record is freed. PreSelectedItem is left for the caller to adjust.
void TformAppBarParams::DeleteFromClonedList(int ItemIndex)
{
    if (ItemIndex < 0 || ItemIndex >= ClonedAppBarList.size())
        return;
    PRecAppBar rec = ClonedAppBarList.takeAt(ItemIndex);
    if (TmpPRecAppBar == rec)
        TmpPRecAppBar = nullptr;
    FreeRecAppBar(rec);
}

// Finds the record by pointer, not by content, and gives -1 when there is no selection.
int TformAppBarParams::IndexOfTmp() const
{
    return int(ClonedAppBarList.indexOf(TmpPRecAppBar));
}

void TformAppBarParams::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FClosingChecked = false;
    FormShow();
}

void TformAppBarParams::FormShow()
{
    btnOk->setFocus();
    chkAppBarBigIcons->setChecked(AppBarMngr && AppBarMngr->LargeIcons());
    CancelChangesDone = false;
    // Suspended means that the caller has already changed the working copy and wants only a
    // redraw. Cloning here would throw that change away and also reset WorkingCopyModified, so
    // closing would no longer ask.
    if (!bSuspendPRecUpdate) {
        FreeClonedList();
        ClonedAppBarList = CloneAppBar(AppBarMngr);
        WorkingCopyModified = false;
    }
    // Clearing the combo resets its index to -1. The old index is put back because a suspended
    // redraw does not reload the fields, and the lost mode would then look like an edit.
    const int mode = cbWindowMode->currentIndex();
    cbWindowMode->clear();
    // The order of these names is the stored value: the index is written to ShowCmd as it is, so
    // Hidden is 0, Normal 1 and NotActive 4. Reordering them would change the meaning of existing
    // items.
    for (const char *name : {"frmAppBarWinModeHidden", "frmAppBarWinModeNormal", "frmAppBarWinModeMinimized",
                             "frmAppBarWinModeMaximized", "frmAppBarWinModeNotActive"})
        cbWindowMode->addItem(TLText(name));
    cbWindowMode->setCurrentIndex(mode);
    // Must come before the selection below, because it clamps PreSelectedItem to the list and
    // creates the actions that AppButtonClick checks.
    UpdateExpressButtons();
    if (!ClonedAppBarList.isEmpty())
        AppButtonClick(PreSelectedItem);
    else
        EnableWidgets();
}

// Rebuilds the strip and the path drop-down from the working copy, with the same index for an item
// in both, then clamps PreSelectedItem.
void TformAppBarParams::UpdateExpressButtons()
{
    const QString pathText = btnedPath->text();
    for (QAction *a : tbAppToolbar->actions()) {
        tbAppToolbar->removeAction(a);
        // AppButtonClick runs from the signals of these actions and leaves the strip as it is.
        // Rebuilding from there would delete the action that is still emitting.
        delete a;
    }
    FormEditPathList->clear();
    for (int i = 0; i < ClonedAppBarList.size(); ++i) {
        const TRecAppBar &rec = *ClonedAppBarList[i];
        auto *a = new QAction(tbAppToolbar);
        a->setObjectName(QStringLiteral("AppButton%1").arg(i));
        a->setCheckable(true);
        a->setActionGroup(FStripGroup);
        QString hint;
        // A record without a FullPidl is drawn as a separator, with a bar character in place of an
        // icon.
        if (rec.FullPidl && AppBarMngr) {
            const QList<QIcon> &large = AppBarMngr->ImageListLarge();
            // A negative LocalIconID uses image 0, and so does one past the end: with 4 images, an
            // id of 9 falls back to the first. An empty image list gives a null icon.
            a->setIcon(large.value(rec.LocalIconID < 0 ? 0 : rec.LocalIconID, large.value(0)));
            hint = rec.Hint.isEmpty() ? QFileInfo(rec.Path).fileName() : rec.Hint;
            if (!rec.PersonalHint.isEmpty())
                hint += kCRLF + rec.PersonalHint;
            if (!rec.Path.startsWith(QLatin1String("::{")))
                hint += kCRLF + kCRLF + TLText("frmAppBarPath") + u' ' + rec.Path + kCRLF + TLText("frmAppBarParams") +
                        u' ' + rec.Parameters + kCRLF + TLText("frmAppBarStartDir") + u' ' + rec.StartDir;
            if (rec.RunAs)
                hint += kCRLF + TLText("frmAppBarRunAs");
        } else {
            a->setText(QStringLiteral("|"));
            hint = u'[' + TLText("frmAppBarSeparator") + u']';
        }
        a->setToolTip(QString(hint).replace(kCRLF, QStringLiteral("\n")));
        // The index is captured by value and is right only until the list order changes, so each
        // reorder, insertion or removal must be followed by a rebuild. ApplyChange needs none for
        // this, as it puts the new record at the old index.
        connect(a, &QAction::triggered, this, [this, i] { AppButtonClick(i); });
        tbAppToolbar->addAction(a);
        // The drop-down shows only the first line of the hint: "Editor\r\nMy notes" becomes
        // "Editor", while the tooltip keeps the whole text.
        const qsizetype br = hint.indexOf(kCRLF);
        QAction *entry = FormEditPathList->addAction(a->icon(), br < 0 ? hint : hint.left(br));
        connect(entry, &QAction::triggered, this, [this, i] { cbEditPathSelect(i); });
    }
    btnedPath->setText(pathText);
    // With 3 items, a request for 5 selects 2. With an empty list the first test may give 0, and
    // the second then brings it to -1, which stands for no selection.
    if (PreSelectedItem < 0)
        PreSelectedItem = 0;
    if (PreSelectedItem > ClonedAppBarList.size() - 1)
        PreSelectedItem = int(ClonedAppBarList.size()) - 1;
}

// Moves the selection to another item. Pending edits of the item being left are written to the
// working copy first, and if they are rejected the selection does not move. An index outside the
// list does nothing.
void TformAppBarParams::AppButtonClick(int index)
{
    if (index < 0 || index >= ClonedAppBarList.size())
        return;
    if (IsThereChangeInAppBarItem() && !ApplyChange(IndexOfTmp())) {
        // The previous item stays selected.
        if (QAction *prev = tbAppToolbar->actions().value(IndexOfTmp()))
            prev->setChecked(true);
        return;
    }
    PreSelectedItem = index;
    if (QAction *a = tbAppToolbar->actions().value(index)) {
        a->setChecked(true);
        if (QWidget *w = tbAppToolbar->widgetForAction(a))
            pgscrlAppScroller->ensureWidgetVisible(w, 20, 0);
    }
    TmpPRecAppBar = ClonedAppBarList[index];
    // During a suspended redraw the fields keep what they show, including edits not yet applied.
    // Callers that need other contents fill or clear the fields after FormShow returns.
    if (!bSuspendPRecUpdate)
        PopulateAllPropertiesWidgets();
    EnableWidgets();
}

// The path field and its two buttons are not in this list, so a separator or a newly added item
// can still be given a target. The remaining fields work only once the record has a FullPidl.
void TformAppBarParams::EnableWidgets()
{
    const bool target = TmpPRecAppBar && TmpPRecAppBar->FullPidl;
    for (QWidget *w :
         std::initializer_list<QWidget *>{edParams, edStartDir, sebtnBrowseFolder, cbWindowMode, edIconPath,
                                          sebtnBrowseIcon, cbImgIndex, memoPersonalHint, chkRunAs})
        w->setEnabled(target);
    const int i = PreSelectedItem;
    btnMoveLeft->setEnabled(i > 0);
    btnMoveRight->setEnabled(i >= 0 && i < ClonedAppBarList.size() - 1);
    btnRemoveApp->setEnabled(TmpPRecAppBar != nullptr);
}

// Loads the selected record into the fields. What it writes must compare equal in
// IsThereChangeInAppBarItem, or merely selecting an item would count as editing it.
void TformAppBarParams::PopulateAllPropertiesWidgets()
{
    if (!TmpPRecAppBar)
        return;
    const TRecAppBar &rec = *TmpPRecAppBar;
    btnedPath->setText(rec.Path);
    edParams->setText(rec.Parameters);
    edStartDir->setText(rec.StartDir);
    // A ShowCmd outside 0 to 4 has no entry in the combo and is shown as no choice.
    cbWindowMode->setCurrentIndex(rec.ShowCmd >= 0 && rec.ShowCmd <= 4 ? rec.ShowCmd : -1);
    chkRunAs->setChecked(rec.RunAs);
    {
        // Blocked so that the icon list is not filled once by textChanged and again by the
        // explicit call below, which is needed anyway because SysIconID can differ when the path
        // is the same.
        const QSignalBlocker block(edIconPath);
        edIconPath->setText(rec.IconFilePath.trimmed());
    }
    InitIconeComboBox();
    memoPersonalHint->setPlainText(QString(rec.PersonalHint).replace(kCRLF, QStringLiteral("\n")));
}

void TformAppBarParams::ClearAllPropertiesWidgets()
{
    btnedPath->clear();
    edParams->clear();
    edStartDir->clear();
    {
        const QSignalBlocker block(edIconPath);
        edIconPath->clear();
    }
    cbImgIndex->clear();
    memoPersonalHint->clear();
    cbWindowMode->setCurrentIndex(-1);
}

// Fills the combo with one rendered entry per image at the icon path, each labelled with its image
// number, then selects the record's SysIconID. If the location yields no image the combo stays
// empty, which other methods read as no icon available.
void TformAppBarParams::InitIconeComboBox()
{
    cbImgIndex->clear();
    const QString location = AppBarExpandEnvironment(edIconPath->text().trimmed());
    const int count = IconLocationImageCount(location);
    if (count <= 0)
        return;
    for (int i = 0; i < count; ++i) {
        QImage small, large;
        RenderIconLocation(location, i, small, large);
        cbImgIndex->addItem(QIcon(QPixmap::fromImage(small)), QString::number(i));
    }
    cbImgIndex->setCurrentIndex(0);
    const int id = TmpPRecAppBar ? TmpPRecAppBar->SysIconID : 0;
    // A negative id matches no image number, so it gets an extra entry of its own. With 3 images
    // and an id of -1, the entry at index 3 reads "-1", and reading the text back returns the same
    // id.
    if (id < 0) {
        cbImgIndex->addItem(QString::number(id));
        cbImgIndex->setCurrentIndex(cbImgIndex->count() - 1);
    } else {
        cbImgIndex->setCurrentIndex(id < count ? id : -1);
    }
}

// Shows the chosen icon in the strip straight away by adding its images to the bar's lists and
// pointing the selected record at them. SysIconID is not touched here; ApplyChange takes it from
// the combo, so the choice still counts as a pending edit.
void TformAppBarParams::cbImgIndexChange()
{
    if (!TmpPRecAppBar || !AppBarMngr || cbImgIndex->currentIndex() < 0)
        return;
    QImage small, large;
    RenderIconLocation(AppBarExpandEnvironment(edIconPath->text().trimmed()), cbImgIndex->currentText().toInt(), small,
                       large);
    if (large.isNull())
        return;
    TmpPRecAppBar->LocalIconID = AppBarMngr->AppendImages(small, large);
    // The redraw must keep the record just changed and the other fields' unsaved text, hence the
    // suspension.
    bSuspendPRecUpdate = true;
    FormShow();
    bSuspendPRecUpdate = false;
}

// Compares the fields with the selected record. It reports no change when nothing is selected or
// during a suspended redraw, when fields and record may belong to different items; without that,
// FormShow could apply one item's fields to another.
bool TformAppBarParams::IsThereChangeInAppBarItem() const
{
    if (!TmpPRecAppBar || bSuspendPRecUpdate)
        return false;
    const TRecAppBar &rec = *TmpPRecAppBar;
    if (!SameText(rec.Path, btnedPath->text()) || !SameText(rec.Parameters, edParams->text()) ||
        !SameText(rec.StartDir, edStartDir->text()))
        return true;
    if (rec.ShowCmd != cbWindowMode->currentIndex())
        return true;
    if (!SameText(rec.IconFilePath, edIconPath->text()))
        return true;
    // Compares the entry's text and not its index, because a negative id sits at the end of the
    // list. An empty combo offers no number to compare.
    if (cbImgIndex->count() > 0 && rec.SysIconID != cbImgIndex->currentText().toInt())
        return true;
    if (!SameText(QString(rec.PersonalHint).replace(kCRLF, QStringLiteral("\n")), memoPersonalHint->toPlainText()))
        return true;
    return rec.RunAs != chkRunAs->isChecked();
}

// Checks the fields, then builds a new record from them and puts it in the place of the old one.
// Both checks come before the first change, so on false the working copy and the selection are as
// they were. On true the old record has been freed, and pointers to it other than TmpPRecAppBar
// are invalid.
bool TformAppBarParams::ApplyChange(int ItemIndex)
{
    const QString path = AppBarExpandEnvironment(btnedPath->text().trimmed());
    const QFileInfo fi(path);
    PItemIDList pidl = path.isEmpty() ? nullptr : GetPIDLFromPath(path);
    // A path that is not on disk is still accepted if it resolves to an item id list. An empty
    // path skips this check.
    if (!path.isEmpty() && !fi.exists() && !pidl) {
        MessageBox(TLText("frmAppBarNoPathItem"), MB_OK | MB_ICONERROR);
        if (btnedPath->isEnabled())
            btnedPath->setFocus();
        return false;
    }
    const QString icon = AppBarExpandEnvironment(edIconPath->text().trimmed());
    // A theme icon name is a location too: only a path must name a file.
    if (!icon.isEmpty() && icon.contains(u'/') && !QFileInfo(icon).isFile()) {
        // The id list belongs to this method, so it is released on this early exit as well as
        // after the record is created. On the exit above it is null.
        ILFree(pidl);
        MessageBox(TLText("frmAppBarNoPathIcon"), MB_OK | MB_ICONERROR);
        if (edIconPath->isEnabled())
            edIconPath->setFocus();
        return false;
    }
    // What the fields do not show stays the item's own: its verb, whether it
    // runs on a click or only takes drops, and its place.
    QString fileOp;
    bool clickable = true;
    uint32_t position = 0;
    // Read before DeleteFromClonedList, which frees the old record. An index of -1 yields null
    // here and leaves the defaults.
    if (const PRecAppBar old = ClonedAppBarList.value(ItemIndex)) {
        fileOp = old->FileOp;
        clickable = old->Clickable;
        position = old->PositionInBar;
    }
    DeleteFromClonedList(ItemIndex);
    PRecAppBar rec = nullptr;
    // The id list is used only for a target that does not exist as a file; an existing file or an
    // empty path goes by the path.
    if (!path.isEmpty() && !fi.exists())
        rec = AppBarMngr->CreateNewItem(pidl);
    else
        rec = AppBarMngr->CreateNewItem(path);
    ILFree(pidl);
    rec->IconFilePath = icon;
    // Stores the number shown in the entry, which for a negative id differs from its position in
    // the list. An empty combo or no choice gives -1.
    rec->SysIconID = cbImgIndex->currentIndex() < 0 ? -1 : cbImgIndex->currentText().toInt();
    rec->Parameters = edParams->text().trimmed();
    rec->StartDir = edStartDir->text().trimmed();
    rec->ShowCmd = cbWindowMode->currentIndex();
    rec->PersonalHint = memoPersonalHint->toPlainText().trimmed().replace(u'\n', kCRLF);
    rec->RunAs = chkRunAs->isChecked();
    rec->PositionInBar = position;
    if (rec->FullPidl) {
        rec->FileOp = fileOp;
        rec->Clickable = clickable;
    }
    // The deletion has shortened the list by one, so an index equal to the size is valid.
    // Replacing the last of 3 items leaves 2, and inserting at 2 puts the new one last again. An
    // invalid index appends.
    if (ItemIndex < 0 || ItemIndex > ClonedAppBarList.size())
        ItemIndex = int(ClonedAppBarList.size());
    ClonedAppBarList.insert(ItemIndex, rec);
    TmpPRecAppBar = rec;
    WorkingCopyModified = true;
    return true;
}

// Moves the item itself, not just the selection, by swapping it with its left neighbour.
// PreSelectedItem follows it, so the same record stays selected, and the suspended redraw keeps
// unsaved text in the fields.
void TformAppBarParams::btnMoveLeftClick()
{
    if (PreSelectedItem <= 0 || PreSelectedItem >= ClonedAppBarList.size())
        return;
    ClonedAppBarList.swapItemsAt(PreSelectedItem, PreSelectedItem - 1);
    --PreSelectedItem;
    WorkingCopyModified = true;
    bSuspendPRecUpdate = true;
    FormShow();
    bSuspendPRecUpdate = false;
}

// The mirror of btnMoveLeftClick; the last item has no right neighbour and stays where it is.
void TformAppBarParams::btnMoveRightClick()
{
    if (PreSelectedItem < 0 || PreSelectedItem >= ClonedAppBarList.size() - 1)
        return;
    ClonedAppBarList.swapItemsAt(PreSelectedItem, PreSelectedItem + 1);
    ++PreSelectedItem;
    WorkingCopyModified = true;
    bSuspendPRecUpdate = true;
    FormShow();
    bSuspendPRecUpdate = false;
}

// The list takes ownership of rec. The index is not checked, so callers must pass 0 to the list's
// size. The redraw is suspended, which leaves the fields showing the previous item until the
// caller updates them.
void TformAppBarParams::InsertIntoWorkingCopy(int at, PRecAppBar rec)
{
    ClonedAppBarList.insert(at, rec);
    PreSelectedItem = at;
    TmpPRecAppBar = rec;
    WorkingCopyModified = true;
    bSuspendPRecUpdate = true;
    FormShow();
    bSuspendPRecUpdate = false;
}

// The new item takes the selected item's index and pushes that one to the right: with item 2
// selected, the new one becomes 2 and the old one 3. In an empty list it goes to 0.
void TformAppBarParams::btnAddAppClick()
{
    int at = PreSelectedItem;
    if (ClonedAppBarList.isEmpty())
        at = 0;
    else if (at < 0 || at >= ClonedAppBarList.size())
        at = int(ClonedAppBarList.size()) - 1;
    // A pending edit of the selected item goes into the copy first.
    if (IsThereChangeInAppBarItem() && !ApplyChange(IndexOfTmp()))
        return;
    auto *rec = new TRecAppBar;
    rec->ShowCmd = 1;
    InsertIntoWorkingCopy(at, rec);
    ClearAllPropertiesWidgets();
    // Clearing the fields set the combo to -1, which would differ from the record's ShowCmd of 1
    // and make the untouched new item look edited.
    cbWindowMode->setCurrentIndex(1);
    btnedPath->setEnabled(true);
}

void TformAppBarParams::btnRemoveAppClick()
{
    if (!TmpPRecAppBar)
        return;
    DeleteFromClonedList(IndexOfTmp());
    WorkingCopyModified = true;
    // The item that slides into the gap becomes selected, or the new last one: removing index 2 of
    // 3 gives min(2, 1) = 1. Removing the only item gives -1, and the fields are cleared below.
    PreSelectedItem = qMin(PreSelectedItem, int(ClonedAppBarList.size()) - 1);
    bSuspendPRecUpdate = true;
    FormShow();
    bSuspendPRecUpdate = false;
    if (PreSelectedItem >= 0) {
        // The suspended redraw did not load the fields, so they still show the removed item. They
        // are refilled here from the record now selected.
        TmpPRecAppBar = ClonedAppBarList[PreSelectedItem];
        PopulateAllPropertiesWidgets();
    } else {
        ClearAllPropertiesWidgets();
    }
    EnableWidgets();
}

void TformAppBarParams::cbEditPathSelect(int index)
{
    FormEditPathList->close();
    AppButtonClick(index);
}

// Returns the chosen path, or an empty string when the user cancels, which callers must treat as
// no choice.
QString TformAppBarParams::Browse(const QString &title, const QString &filter, const QString &start, bool folder)
{
    if (BrowseHookForTests)
        return BrowseHookForTests(title);
    QFileDialog dialog(this, title, start, filter);
    dialog.setFileMode(folder ? QFileDialog::Directory : QFileDialog::ExistingFile);
    if (folder)
        dialog.setOption(QFileDialog::ShowDirsOnly);
    if (TrovelanderSetting::ShowHiddenSystem)
        dialog.setFilter(dialog.filter() | QDir::Hidden | QDir::System);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first();
}

void TformAppBarParams::sebtnBrowseFileClick()
{
    QString start = TmpPRecAppBar ? TmpPRecAppBar->Path : QString();
    // Climbs from the current target to its folder, so that the picker opens there: /usr/bin/foo
    // becomes /usr/bin. A path that is not a file is passed on unchanged.
    while (QFileInfo(start).isFile())
        start = QFileInfo(start).absolutePath();
    const QString file = Browse(TLText("TLDialogOpenSelectFile"),
                                TLText("TLDialogFiltersAllFiles") + QStringLiteral(" (*)"), start, false);
    if (file.isEmpty() || !AppBarMngr)
        return;
    btnedPath->setText(file);
    // A new target means a new record, not an edit of the old one. Only the personal hint is
    // carried over, and it must be read before the old record is deleted below.
    PRecAppBar rec = AppBarMngr->CreateNewItem(file);
    if (TmpPRecAppBar)
        rec->PersonalHint = TmpPRecAppBar->PersonalHint;
    DeleteFromClonedList(IndexOfTmp());
    int at = PreSelectedItem;
    // After the deletion an index equal to the size is still valid and puts the new record back in
    // last place.
    if (at < 0 || at > ClonedAppBarList.size())
        at = int(ClonedAppBarList.size());
    InsertIntoWorkingCopy(at, rec);
    PopulateAllPropertiesWidgets();
    EnableWidgets();
}

void TformAppBarParams::sebtnBrowseFolderClick()
{
    const QString folder = Browse(TLText("TLDialogOpenSelectDir"), QString(), edStartDir->text(), true);
    if (!folder.isEmpty())
        edStartDir->setText(folder);
}

void TformAppBarParams::sebtnBrowseIconClick()
{
    const QString remembered = edIconPath->text().trimmed();
    const QString file = Browse(TLText("TLDialogOpenSelectFile"),
                                TLText("TLDialogFiltersIcon") + QStringLiteral(" (*.ico *.png *.svg *.xpm);;") +
                                    TLText("TLDialogFiltersAllFiles") + QStringLiteral(" (*)"),
                                TmpPRecAppBar ? TmpPRecAppBar->Path : QString(), false);
    if (!file.isEmpty())
        edIconPath->setText(file);
    // The setText above has already refilled the combo through textChanged, so an empty combo
    // means that the path gives no image. Restoring the remembered text refills it in the same
    // way.
    if (cbImgIndex->count() == 0) {
        MessageBoxWithTitle(TLText("frmAppBarErrorIcon"), TLText("frmAppBarErrorIconTitle"), tcbOk, tiError);
        edIconPath->setText(remembered);
    }
    cbImgIndexChange();
}

// Writes the working copy to the bar, saves it, and starts again from a new copy of the bar. The
// dialog stays open and the item at the same index stays selected. If the pending edit is
// rejected, it stops before the bar is touched.
void TformAppBarParams::btnApplyClick()
{
    if (!AppBarMngr)
        return;
    AppBarMngr->SetIsUpdating(true);
    btnApply->setEnabled(false);
    if (IsThereChangeInAppBarItem() && !ApplyChange(IndexOfTmp())) {
        AppBarMngr->SetIsUpdating(false);
        btnApply->setEnabled(true);
        return;
    }
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    AppBarMngr->ClearAppBar(false);
    // The records now belong to this local list and are freed one by one in the loop. Emptying the
    // member first keeps FreeClonedList from freeing them a second time.
    const QList<PRecAppBar> copy = ClonedAppBarList;
    ClonedAppBarList.clear();
    for (int i = 0; i < copy.size(); ++i) {
        PRecAppBar rec = copy[i];
        TmpPRecAppBar = rec;
        const int before = AppBarMngr->Count();
        AppBarMngr->AppendAppToBar(rec->FullPidl, i == copy.size() - 1);
        // An append may add nothing. The count tells, because without this check the fields would
        // be copied onto the previous item, which is then the last one.
        if (AppBarMngr->Count() > before) {
            PRecAppBar item = AppBarMngr->Items(AppBarMngr->Count() - 1);
            // The bar creates its item from the id list alone, so what the user entered has to be
            // copied over. The icon is loaded afterwards, once the item has its own icon path and
            // number.
            item->IconFilePath = rec->IconFilePath;
            item->SysIconID = rec->SysIconID;
            item->FileOp = rec->FileOp;
            item->Parameters = rec->Parameters;
            item->StartDir = rec->StartDir;
            item->ShowCmd = rec->ShowCmd;
            item->Path = rec->Path;
            item->Hint = rec->Hint;
            item->PersonalHint = rec->PersonalHint;
            item->Clickable = rec->Clickable;
            item->RunAs = rec->RunAs;
            item->IsExecutable = rec->IsExecutable;
            if (item->FullPidl)
                AppBarMngr->LoadIconFromDiskAndApply(item);
        }
        FreeRecAppBar(rec);
    }
    // The last record it pointed to was freed in the loop.
    TmpPRecAppBar = nullptr;
    AppBarMngr->SetIsUpdating(false);
    AppBarMngr->CreateButtons();
    // The old copies are gone, so new ones are taken from the bar's items. The redraw below is
    // suspended because a second cloning would be wasted.
    ClonedAppBarList = CloneAppBar(AppBarMngr);
    WorkingCopyModified = false;
    bSuspendPRecUpdate = true;
    FormShow();
    bSuspendPRecUpdate = false;
    // With an empty list PreSelectedItem is -1 and value() gives null, so nothing is selected.
    TmpPRecAppBar = ClonedAppBarList.value(PreSelectedItem);
    btnApply->setEnabled(true);
    QGuiApplication::restoreOverrideCursor();
    AppBarMngr->SaveToIni();
}

// Pending field edits go into the working copy before the question is asked, and a rejected edit
// keeps the dialog open without asking. Yes applies the copy, No lets the dialog close without
// applying, and Cancel or closing the question returns false.
bool TformAppBarParams::FormCloseQuery()
{
    if (!isVisible() || CancelChangesDone)
        return true;
    bool ask = WorkingCopyModified;
    if (IsThereChangeInAppBarItem()) {
        if (!ApplyChange(IndexOfTmp()))
            return false;
        ask = true;
    }
    // Order counts as a change too: after items 0 and 1 are swapped, the record at index 0 still
    // carries position 1. The loop stops at the first mismatch.
    for (int i = 0; i < ClonedAppBarList.size() && !ask; ++i)
        ask = ClonedAppBarList[i]->PositionInBar != uint32_t(i);
    if (ask) {
        const int32_t answer = MessageBox(TLText("TLConfirmApplyChanges"), MB_YESNOCANCEL | MB_ICONQUESTION);
        if (answer == mrCancel || answer == mrClose)
            return false;
        if (answer == mrYes)
            btnApplyClick();
    }
    return true;
}

void TformAppBarParams::closeEvent(QCloseEvent *event)
{
    if (!FClosingChecked && !FormCloseQuery()) {
        event->ignore();
        return;
    }
    FreeClonedList();
    CancelChangesDone = false;
    FClosingChecked = false;
    QDialog::closeEvent(event);
}

void TformAppBarParams::reject()
{
    // Esc and the window's close button ask as OK does; Cancel does not.
    if (!CancelChangesDone && !FormCloseQuery())
        return;
    FreeClonedList();
    CancelChangesDone = false;
    // The question has been settled, so a close event that arrives while the dialog is being
    // hidden must not ask it again. The flag is lowered afterwards for the next use of the same
    // dialog.
    FClosingChecked = true;
    QDialog::reject();
    FClosingChecked = false;
}

// Closes through accept() after the same question as the other ways out, so changes not yet
// applied reach the bar only on Yes.
void TformAppBarParams::btnOkClick()
{
    if (!FormCloseQuery())
        return;
    FreeClonedList();
    FClosingChecked = true;
    accept();
    FClosingChecked = false;
}

void TformAppBarParams::btnCancelClick()
{
    // Makes reject() skip the question and drop the working copy. reject() lowers the flag again,
    // so the next Esc asks as usual.
    CancelChangesDone = true;
    reject();
}

// Returns the result of the modal loop. The dialog is kept and reused between calls, so parent
// matters only for the call that creates it, while the bar and the selection are set each time.
// Too large an index is clamped later, in UpdateExpressButtons.
int ShowAppBarParams(TAppBar *appBar, int preSelectedItem, QWidget *parent)
{
    if (!formAppBarParams) {
        formAppBarParams = new TformAppBarParams(parent);
        formAppBarParams->setAttribute(Qt::WA_DeleteOnClose, false);
    }
    TformAppBarParams *dlg = formAppBarParams;
    dlg->AppBarMngr = appBar;
    dlg->PreSelectedItem = preSelectedItem < 0 ? 0 : preSelectedItem;
    // A handler that is already installed is left alone. This one goes through the global pointer
    // instead of capturing dlg, so it does nothing once the dialog has been destroyed. While the
    // dialog is visible, it replaces the working copy with the bar's new items.
    if (appBar && !appBar->OnItemsChangedOutside)
        appBar->OnItemsChangedOutside = [](TAppBar *) {
            if (formAppBarParams && formAppBarParams->isVisible())
                formAppBarParams->FormShow();
        };
    if (AppBarParamsExecHookForTests)
        return AppBarParamsExecHookForTests(dlg);
    return dlg->exec();
}

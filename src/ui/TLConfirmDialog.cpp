#include "ui/TLConfirmDialog.h"

#include "ui/TLAppTitle.h"
#include "ui/TLSkins.h"

#include "foundation/libFileFolderFcts.h"
#include "platform/lang/TLLanguage.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>
#include <cmath>

QString ConfirmDialogFileToRename;

namespace {
std::atomic<bool> gElevationOffered{true};
} // namespace

QString TLElevatorProgram()
{
    if (!gElevationOffered.load())
        return {};
    // The user's own choice of elevator (a test names a stand-in here): only
    // an absolute path, never looked up.
    const QString named = qEnvironmentVariable("TROVE_ELEVATOR");
    if (!named.isEmpty()) {
        const QFileInfo fi(named);
        return fi.isAbsolute() && fi.isFile() && fi.isExecutable() ? named : QString();
    }
    return QStandardPaths::findExecutable(QStringLiteral("pkexec"));
}

bool TLElevationAvailable()
{
    return !TLElevatorProgram().isEmpty();
}

void TLSetElevationOffered(bool offered)
{
    gElevationOffered = offered;
}

namespace {

// Sizes at the 9-point design font.
constexpr int DesignFontPoints = 9;
constexpr int ButtonWidth = 80;
constexpr int ElevateButtonWidth = 100;
constexpr int IconColumnWidth = 81;
constexpr int IconSize = 32;
constexpr int LogHeight = 150;
constexpr int PanelMargin = 8;
constexpr int ButtonMargin = 3;
// Limits of the message text area.
constexpr int MaxTextWidth = 750;

bool RealSaveAsDialog(QWidget *owner, const TConfirmSaveAsRequest &request, QString &chosenPath)
{
    QFileDialog dlg(owner, request.Title, request.InitialDir);
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setFileMode(QFileDialog::AnyFile);
    if (!request.DefaultExt.isEmpty())
        dlg.setDefaultSuffix(request.DefaultExt);
    if (!request.FileName.isEmpty())
        dlg.selectFile(request.FileName);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    const QStringList files = dlg.selectedFiles();
    if (files.isEmpty() || files.first().isEmpty())
        return false;
    chosenPath = files.first();
    return true;
}

void RealSoundPlayer(QMessageBox::Icon)
{
    // The desktop offers one bell; every kind of message rings it.
    QApplication::beep();
}

TConfirmSaveAsDialog &SaveAsDialog()
{
    static TConfirmSaveAsDialog fn = RealSaveAsDialog;
    return fn;
}

TConfirmSoundPlayer &SoundPlayer()
{
    static TConfirmSoundPlayer fn = RealSoundPlayer;
    return fn;
}

QStyle::StandardPixmap PixmapOf(QMessageBox::Icon icon)
{
    switch (icon) {
    case QMessageBox::Warning:
        return QStyle::SP_MessageBoxWarning;
    case QMessageBox::Critical:
        return QStyle::SP_MessageBoxCritical;
    case QMessageBox::Question:
        return QStyle::SP_MessageBoxQuestion;
    default:
        return QStyle::SP_MessageBoxInformation;
    }
}

QPushButton *MakeButton(QWidget *parent, const char *name, int width)
{
    auto *b = new QPushButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setMinimumWidth(width);
    b->setVisible(false);
    return b;
}

} // namespace

QMessageBox::Icon ConfirmDialogIconOf(TDlgType dialogType)
{
    switch (dialogType) {
    case dtWarning:
        return QMessageBox::Warning;
    case dtError:
        return QMessageBox::Critical;
    case dtInformation:
    case dtLockedFile:
        return QMessageBox::Information;
    case dtConfirmation:
        return QMessageBox::Question;
    case dtCustom:
        break;
    }
    return QMessageBox::NoIcon;
}

QMessageBox::Icon ConfirmDialogSoundOf(TDlgType dialogType)
{
    // A locked file is no error of the user's: it shows the information icon
    // but only rings the plain bell.
    if (dialogType == dtLockedFile)
        return QMessageBox::NoIcon;
    return ConfirmDialogIconOf(dialogType);
}

void TfrmConfirmDialog::SetSaveAsDialog(TConfirmSaveAsDialog saveAs)
{
    SaveAsDialog() = saveAs ? std::move(saveAs) : TConfirmSaveAsDialog(RealSaveAsDialog);
}

void TfrmConfirmDialog::SetSoundPlayer(TConfirmSoundPlayer player)
{
    SoundPlayer() = player ? std::move(player) : TConfirmSoundPlayer(RealSoundPlayer);
}

TfrmConfirmDialog::TfrmConfirmDialog(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmConfirmDialog"));
    // Callers fire and forget: the dialog is gone once exec() returns.
    setAttribute(Qt::WA_DeleteOnClose);
    setSizeGripEnabled(true);

    // Same font as the window that asks, so the question reads like the rest
    // of the program; sizes given for the 9-point design font follow it.
    setFont(owner ? owner->window()->font() : QApplication::font());
    double scale = 1.0;
    const double points = font().pointSizeF();
    if (points > 0 && std::lround(points) != DesignFontPoints && logicalDpiY() == 96)
        scale = points / DesignFontPoints;
    const auto scaled = [scale](int v) { return int(std::lround(v * scale)); };
    FLogHeight = LogHeight;

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    pnlBody = new QWidget(this);
    pnlBody->setObjectName(QStringLiteral("pnlBody"));
    auto *body = new QHBoxLayout(pnlBody);
    body->setContentsMargins(PanelMargin, PanelMargin, PanelMargin, 0);
    body->setSpacing(0);
    imgIcon = new QLabel(pnlBody);
    imgIcon->setObjectName(QStringLiteral("imgIcon"));
    imgIcon->setFixedWidth(IconColumnWidth);
    imgIcon->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    imgIcon->setProperty("IconSize", scaled(IconSize));
    lblText = new QLabel(pnlBody);
    lblText->setObjectName(QStringLiteral("lblText"));
    // Plain text and no buddy: file names with "&" or "<...>" show as they are.
    lblText->setTextFormat(Qt::PlainText);
    lblText->setWordWrap(true);
    lblText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    body->addWidget(imgIcon);
    body->addWidget(lblText, 1);
    root->addWidget(pnlBody);

    MemLog = new QPlainTextEdit(this);
    MemLog->setObjectName(QStringLiteral("MemLog"));
    MemLog->setReadOnly(true);
    MemLog->setLineWrapMode(QPlainTextEdit::NoWrap);
    MemLog->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MemLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MemLog->setMinimumHeight(FLogHeight);
    MemLog->setVisible(false);
    root->addWidget(MemLog, 1);

    // The check box sits where a task dialog puts its verification box:
    // right under what it answers, above the buttons it changes.
    pnlApplyToAll = new QWidget(this);
    pnlApplyToAll->setObjectName(QStringLiteral("pnlApplyToAll"));
    auto *apply = new QHBoxLayout(pnlApplyToAll);
    apply->setContentsMargins(PanelMargin, PanelMargin, PanelMargin, 0);
    chkApplytoAll = new QCheckBox(pnlApplyToAll);
    chkApplytoAll->setObjectName(QStringLiteral("chkApplytoAll"));
    apply->addWidget(chkApplytoAll);
    apply->addStretch(1);
    root->addWidget(pnlApplyToAll);

    pnlBtns = new QWidget(this);
    pnlBtns->setObjectName(QStringLiteral("pnlBtns"));
    auto *btns = new QHBoxLayout(pnlBtns);
    btns->setContentsMargins(PanelMargin, PanelMargin, PanelMargin, PanelMargin);
    btns->setSpacing(2 * ButtonMargin);
    btns->addStretch(1);
    // Created in their left-to-right order, which is also the tab order.
    btnElevate = MakeButton(pnlBtns, "btnElevate", scaled(ElevateButtonWidth));
    btnYes = MakeButton(pnlBtns, "btnYes", scaled(ButtonWidth));
    btnNo = MakeButton(pnlBtns, "btnNo", scaled(ButtonWidth));
    btnOK = MakeButton(pnlBtns, "btnOK", scaled(ButtonWidth));
    btnIgnore = MakeButton(pnlBtns, "btnIgnore", scaled(ButtonWidth));
    btnRetry = MakeButton(pnlBtns, "btnRetry", scaled(ButtonWidth));
    btnRename = MakeButton(pnlBtns, "btnRename", scaled(ButtonWidth));
    btnViewLog = MakeButton(pnlBtns, "btnViewLog", scaled(ButtonWidth));
    btnCancel = MakeButton(pnlBtns, "btnCancel", scaled(ButtonWidth));
    for (QPushButton *b : {btnElevate, btnYes, btnNo, btnOK, btnIgnore, btnRetry, btnRename, btnViewLog, btnCancel})
        btns->addWidget(b);
    root->addWidget(pnlBtns);

    const QIcon shield = QIcon::fromTheme(QStringLiteral("security-high"));
    if (!shield.isNull())
        btnElevate->setIcon(shield);

    connect(btnOK, &QPushButton::clicked, this, [this] { done(dmmrOK); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { done(dmmrCancel); });
    connect(btnRetry, &QPushButton::clicked, this, [this] { done(dmmrRetry); });
    connect(btnElevate, &QPushButton::clicked, this, [this] { done(dmmrTryElevated); });
    connect(btnYes, &QPushButton::clicked, this, [this] { AnswerWithApplyToAll(dmmrYes, dmmrYesToAll); });
    connect(btnNo, &QPushButton::clicked, this, [this] { AnswerWithApplyToAll(dmmrNo, dmmrNoToAll); });
    connect(btnIgnore, &QPushButton::clicked, this, [this] { AnswerWithApplyToAll(dmmrIgnore, dmmrIgnoreAll); });
    connect(btnViewLog, &QPushButton::clicked, this, &TfrmConfirmDialog::btnViewLogClick);
    connect(btnRename, &QPushButton::clicked, this, &TfrmConfirmDialog::btnRenameClick);
    connect(chkApplytoAll, &QCheckBox::clicked, this, &TfrmConfirmDialog::chkApplytoAllClick);
    connect(qApp, &QApplication::focusChanged, this, &TfrmConfirmDialog::FocusChanged);

    ApplyLanguage();
    setWindowTitle(TLText("frmConfirmDialogCaption"));
}

TfrmConfirmDialog::~TfrmConfirmDialog()
{
    // Focus moves while the base classes tear the children down; by then this
    // object can no longer take the notification.
    disconnect(qApp, nullptr, this, nullptr);
}

void TfrmConfirmDialog::ApplyLanguage()
{
    const auto set = [](QPushButton *b, const char *caption, const char *hint) {
        b->setText(TLText(caption));
        b->setToolTip(hint ? TLText(hint) : QString());
    };
    set(btnElevate, "frmConfirmDialogBtnElevate", "frmConfirmDialogBtnElevateHint");
    set(btnYes, "frmConfirmDialogBtnYes", nullptr);
    set(btnNo, "frmConfirmDialogBtnNo", nullptr);
    set(btnOK, "frmConfirmDialogBtnOK", nullptr);
    set(btnIgnore, "frmConfirmDialogBtnIgnore", "frmConfirmDialogBtnIgnoreHint");
    set(btnRetry, "frmConfirmDialogBtnRetry", "frmConfirmDialogBtnRetryHint");
    set(btnRename, "frmConfirmDialogBtnRename", "frmConfirmDialogBtnRenameHint");
    set(btnViewLog, "frmConfirmDialogBtnViewLog", "frmConfirmDialogBtnViewLogHint");
    set(btnCancel, "frmConfirmDialogBtnCancel", "frmConfirmDialogBtnCancelHint");
    chkApplytoAll->setText(TLText("frmConfirmDialogApplyToAll"));
}

void TfrmConfirmDialog::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        ApplyLanguage();
        // Once designed, the caption is the caller's, not ours.
        if (!FDesigned)
            setWindowTitle(TLText("frmConfirmDialogCaption"));
    }
    QDialog::changeEvent(event);
}

void TfrmConfirmDialog::Design(TBtnTypes BtnsTypes, TDlgType DialogType, const QString &Text, const QString &aTitle)
{
    FDesigned = true;
    FDialogType = DialogType;
    setWindowTitle(aTitle.isEmpty() ? TLApplicationTitle() : aTitle);

    // A plain-text label without buddy draws "&" as it is, so the text goes in
    // unchanged (doubling it, as mnemonic-aware labels need, would show "&&").
    lblText->setText(Text);

    const QMessageBox::Icon icon = ConfirmDialogIconOf(DialogType);
    if (icon == QMessageBox::NoIcon) {
        imgIcon->clear();
    } else {
        const int size = imgIcon->property("IconSize").toInt();
        imgIcon->setPixmap(style()->standardIcon(PixmapOf(icon), nullptr, this).pixmap(size, size));
    }

    const struct
    {
        TBtnType Type;
        QPushButton *Button;
    } shown[] = {{btYes, btnYes},       {btNo, btnNo},           {btOK, btnOK},
                 {btCancel, btnCancel}, {btRetry, btnRetry},     {btIgnore, btnIgnore},
                 {btRename, btnRename}, {btElevate, btnElevate}, {btViewLog, btnViewLog}};
    int buttonsWidth = 0;
    for (const auto &s : shown) {
        if (!BtnsTypes.Contains(s.Type))
            continue;
        // Nothing on this system could raise the rights.
        if (s.Type == btElevate && !TLElevationAvailable())
            continue;
        s.Button->setVisible(true);
        buttonsWidth += std::max(s.Button->minimumWidth(), s.Button->sizeHint().width()) + 2 * (2 * ButtonMargin);
    }
    buttonsWidth = std::max(buttonsWidth + 2 * PanelMargin, pnlBtns->minimumSizeHint().width());

    // Return answers with the first answer the row offers, left to right (for
    // the overwrite question: Yes). Raising privileges or unfolding the log
    // is never what a quick Return means.
    for (QPushButton *b : {btnElevate, btnYes, btnNo, btnOK, btnIgnore, btnRetry, btnRename, btnViewLog, btnCancel})
        b->setDefault(false);
    for (QPushButton *b : {btnYes, btnNo, btnOK, btnIgnore, btnRetry, btnRename, btnCancel})
        if (!b->isHidden()) {
            b->setDefault(true);
            b->setFocus(Qt::OtherFocusReason);
            break;
        }

    const QFontMetrics fm(lblText->font());
    const QRect measured =
        fm.boundingRect(QRect(0, 0, MaxTextWidth, 1 << 20), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, Text);
    const int textWidth = std::min(measured.width(), MaxTextWidth);
    // As tall as the text, and at least as the icon beside it: a fixed
    // minimum would leave an empty band under a one-line question.
    const int textHeight = std::max(measured.height(), imgIcon->property("IconSize").toInt());

    // The text decides the size; everything around it keeps its own.
    const QMargins bodyMargins = pnlBody->layout()->contentsMargins();
    int clientWidth =
        bodyMargins.left() + imgIcon->width() + pnlBody->layout()->spacing() + textWidth + bodyMargins.right();
    clientWidth = std::max(clientWidth, buttonsWidth);
    const bool applyToAll = btnYes->isVisibleTo(this) || btnNo->isVisibleTo(this) || btnIgnore->isVisibleTo(this);
    pnlApplyToAll->setVisible(applyToAll);
    int clientHeight = bodyMargins.top() + textHeight + bodyMargins.bottom() + pnlBtns->sizeHint().height() +
                       (applyToAll ? pnlApplyToAll->sizeHint().height() : 0);
    if (!MemLog->isHidden())
        clientHeight += FLogHeight;
    // An explicit minimum also keeps one very long word from widening the
    // window past the cap (the label's own minimum is the whole word).
    lblText->setMinimumSize(std::max(textWidth, 1), textHeight);
    resize(clientWidth, clientHeight);
}

void TfrmConfirmDialog::showEvent(QShowEvent *event)
{
    SkinChildComponents(this);
    // Buttons may have been shown or hidden after Design: the check box only
    // makes sense next to an answer that has a "to all" form.
    pnlApplyToAll->setVisible(btnYes->isVisibleTo(this) || btnNo->isVisibleTo(this) || btnIgnore->isVisibleTo(this));
    if (!pnlApplyToAll->isHidden()) {
        const int needed = chkApplytoAll->sizeHint().width() + 2 * pnlApplyToAll->layout()->contentsMargins().left();
        if (width() < needed)
            resize(needed, height());
    }
    // The taskbar flash of the main window has no counterpart to stop here:
    // the desktop ends an urgency hint itself once the window is activated.
    QDialog::showEvent(event);
    if (!event->spontaneous())
        SoundPlayer()(ConfirmDialogSoundOf(FDialogType));
}

void TfrmConfirmDialog::reject()
{
    done(dmmrCancel);
}

void TfrmConfirmDialog::AnswerWithApplyToAll(TDlgMessModalResult single, TDlgMessModalResult toAll)
{
    done(chkApplytoAll->isChecked() ? toAll : single);
}

void TfrmConfirmDialog::FocusChanged(QWidget *old, QWidget *now)
{
    if (now == chkApplytoAll && old && old != chkApplytoAll && isAncestorOf(old))
        FFocusBeforeCheckBox = old;
}

void TfrmConfirmDialog::chkApplytoAllClick()
{
    // Keep the keyboard on the answer buttons: ticking the box must not make
    // Enter toggle it again.
    QWidget *w = FFocusBeforeCheckBox;
    if (w && w->isEnabled() && w->isVisible() && w->focusPolicy() != Qt::NoFocus)
        w->setFocus(Qt::OtherFocusReason);
}

void TfrmConfirmDialog::btnViewLogClick()
{
    btnViewLog->setEnabled(false);
    if (MemLog->isHidden()) {
        const int grow = FLogHeight;
        MemLog->setVisible(true);
        resize(width(), height() + grow);
    }
}

void TfrmConfirmDialog::btnRenameClick()
{
    TConfirmSaveAsRequest request;
    request.Title = TLText("TLOpsTrdSaveAs");
    request.FileName = ExtractFileName(ConfirmDialogFileToRename);
    request.InitialDir = ExtractFilePath(ConfirmDialogFileToRename);
    request.DefaultExt = ExtractFileExt(ConfirmDialogFileToRename).mid(1);

    QString chosen;
    // Copy the hook: a scripted dialog may replace it while it runs.
    const TConfirmSaveAsDialog saveAs = SaveAsDialog();
    if (saveAs(this, request, chosen) && !chosen.isEmpty()) {
        ConfirmDialogFileToRename = chosen;
        done(dmmrRename);
        return;
    }

    // Cancelling the name is ambiguous: ask whether it meant this item, the
    // whole operation, or a slip of the hand. The follow-up's Rename asks for
    // the name again by itself, so its answer is ours as it stands.
    auto *fallback = new TfrmConfirmDialog(this);
    fallback->Design(TBtnTypes{btCancel, btIgnore, btRename}, dtConfirmation, TLText("TLOpsTrdSaveAsAborted"),
                     TLApplicationTitle());
    const QPointer<TfrmConfirmDialog> self(this);
    const int answer = fallback->exec();
    if (!self)
        return;
    // Whatever the follow-up answered (its "apply to all" included) is ours;
    // it can only have vanished without an answer when its owner went away.
    done(answer == dmmrNone ? dmmrCancel : answer);
}

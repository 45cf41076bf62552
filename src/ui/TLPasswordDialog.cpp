/*
 * Asks for a password, and optionally a user name, in a modal window of fixed size. The
 * constructor builds the widgets once; each change from hidden to visible then runs
 * PrepareForShow, which applies the skin, rebuilds the message, shows or hides the user row and
 * empties the password. Callers therefore set ArcPathName and ShowUserField before showing the
 * dialog and read the edits after exec() returns, because hiding leaves them filled.
 */
#include "ui/TLPasswordDialog.h"

#include "ui/TLSkins.h"

#include "platform/lang/TLLanguage.h"
#include "ui/TLPathCompact.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {

// Client width of the dialog at its design size; its height follows from the rows shown.
constexpr int DesignClientWidth = 426;
constexpr int DialogMargin = 12;
constexpr int KeyImageSize = 32;

} // namespace

TformGetPassword::TformGetPassword(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("formGetPassword"));
    setModal(true);

    lblMsg = new QLabel(this);
    lblMsg->setObjectName(QStringLiteral("lblMsg"));
    // The path is file-system data: never let it be read as markup.
    lblMsg->setTextFormat(Qt::PlainText);
    lblMsg->setWordWrap(true);
    // The fixed width is 426 - 2 * 12 = 402 pixels; both the word wrap and the shortening of the
    // path depend on it.
    lblMsg->setFixedWidth(DesignClientWidth - 2 * DialogMargin);

    lbUser = new QLabel(this);
    lbUser->setObjectName(QStringLiteral("lbUser"));
    lbUser->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    edTypeUserName = new QLineEdit(this);
    edTypeUserName->setObjectName(QStringLiteral("edTypeUserName"));
    lbUser->setBuddy(edTypeUserName);

    lbPassword = new QLabel(this);
    lbPassword->setObjectName(QStringLiteral("lbPassword"));
    lbPassword->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    edTypePwd = new QLineEdit(this);
    edTypePwd->setObjectName(QStringLiteral("edTypePwd"));
    lbPassword->setBuddy(edTypePwd);

    chkShowPwd = new QCheckBox(this);
    chkShowPwd->setObjectName(QStringLiteral("chkShowPwd"));
    connect(chkShowPwd, &QCheckBox::toggled, this, [this] { ApplyShowPassword(); });

    pnlbtn = new QWidget(this);
    pnlbtn->setObjectName(QStringLiteral("pnlbtn"));
    imgKey = new QLabel(pnlbtn);
    imgKey->setObjectName(QStringLiteral("imgKey"));
    const QIcon key = QIcon::fromTheme(QStringLiteral("dialog-password"));
    if (!key.isNull())
        imgKey->setPixmap(key.pixmap(KeyImageSize, KeyImageSize));
    btnOK = new QPushButton(pnlbtn);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    btnCancel = new QPushButton(pnlbtn);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(btnCancel, &QPushButton::clicked, this, &TformGetPassword::reject);
    btnHelp = new QPushButton(pnlbtn);
    btnHelp->setObjectName(QStringLiteral("btnHelp"));
    btnHelp->setVisible(false); // there is no help to show

    auto *fields = new QGridLayout;
    fields->addWidget(lbUser, 0, 0);
    fields->addWidget(edTypeUserName, 0, 1);
    fields->addWidget(lbPassword, 1, 0);
    fields->addWidget(edTypePwd, 1, 1);
    fields->addWidget(chkShowPwd, 2, 1);
    fields->setColumnStretch(1, 1);

    auto *buttons = new QHBoxLayout(pnlbtn);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addWidget(imgKey);
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    buttons->addWidget(btnHelp);

    auto *main = new QVBoxLayout(this);
    main->setContentsMargins(DialogMargin, DialogMargin, DialogMargin, DialogMargin);
    main->addWidget(lblMsg);
    main->addLayout(fields);
    main->addWidget(pnlbtn);
    // A fixed dialog: its size follows the rows shown and cannot be dragged.
    main->setSizeConstraint(QLayout::SetFixedSize);

    // Both calls use the widgets without a null check, so they come after all of them exist.
    ApplyLanguage();
    ApplyShowPassword();
}

void TformGetPassword::ApplyLanguage()
{
    setWindowTitle(TLText("formGetPasswordCaption"));
    lbUser->setText(TLText("formGetPasswordUser"));
    lbPassword->setText(TLText("formGetPasswordPassword"));
    chkShowPwd->setText(TLText("formGetPasswordShowPwd"));
    btnOK->setText(TLText("formGetPasswordOK"));
    btnCancel->setText(TLText("formGetPasswordCancel"));
    btnHelp->setText(TLText("formGetPasswordHelp"));
}

void TformGetPassword::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        ApplyLanguage();
        // A hidden dialog needs no new message, since the next show builds it.
        if (isVisible())
            PrepareMessage();
    }
    QDialog::changeEvent(event);
}

int TformGetPassword::MessageWidth() const
{
    // The label's width is fixed in the constructor, so this can be used before the layout has
    // run.
    return lblMsg->contentsRect().width() - 2 * lblMsg->margin();
}

void TformGetPassword::PrepareMessage()
{
    QString msg = TLText("TLArcPwdNeeded");
    msg.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // Spliced rather than formatted, so a "%" in the path stays as it is.
    const qsizetype at = msg.indexOf(QStringLiteral("%s"));
    // The 2 is the length of "%s"; a translation without that mark is shown without the path.
    if (at >= 0)
        msg.replace(at, 2, PathCompactPath(lblMsg->fontMetrics(), ArcPathName, MessageWidth(), false));
    lblMsg->setText(msg);
}

void TformGetPassword::PrepareForShow()
{
    // Skin first: PrepareMessage measures the path with the font the label has at that moment.
    SkinChildComponents(this);
    PrepareMessage();
    lbUser->setVisible(ShowUserField);
    edTypeUserName->setVisible(ShowUserField);
    ApplyShowPassword();
    // Whatever was typed or set before never carries over into a new question.
    edTypePwd->clear();
}

void TformGetPassword::setVisible(bool visible)
{
    // Runs before the base class shows the window, so the layout sizes it for the rows really
    // shown. A second show of a visible dialog skips this and keeps what the user has typed.
    if (visible && !isVisible())
        PrepareForShow();
    QDialog::setVisible(visible);
}

void TformGetPassword::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (QScreen *s = screen()) {
        // Centres the frame, title bar included, on the part of the screen free of panels: a 450 x
        // 200 frame in 1920 x 1040 at the origin lands at (735, 420).
        QRect r = frameGeometry();
        r.moveCenter(s->availableGeometry().center());
        move(r.topLeft());
    }
}

void TformGetPassword::reject()
{
    // The value 2 differs from QDialog::Rejected (0), so finished() and exec() report 2 and the
    // rejected() signal is not emitted.
    done(mrCancel);
}

void TformGetPassword::ApplyShowPassword()
{
    // setEchoMode sets or clears these same input hints itself, and clears them for Normal, so
    // they are added after it.
    edTypePwd->setEchoMode(chkShowPwd->isChecked() ? QLineEdit::Normal : QLineEdit::Password);
    // Shown in clear or not, the text stays out of input-method dictionaries.
    edTypePwd->setInputMethodHints(edTypePwd->inputMethodHints() | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText |
                                   Qt::ImhNoAutoUppercase);
}

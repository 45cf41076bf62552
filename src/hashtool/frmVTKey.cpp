/*
 * Builds the key dialog and turns the user's action into one of three results. Each change of the
 * edit runs the form check, which decides which of the two buttons can be pressed: a well-formed
 * key enables the confirming one and disables the one for the built-in key. Leaving by button, Esc
 * or window closing goes through done() with its own code. The key itself is not stored here; the
 * caller sets it before showing the dialog and reads it back after mrOK.
 */
#include "hashtool/frmVTKey.h"

#include "hashtool/uVirusTotal.h"
#include "platform/lang/TLLanguage.h"
#include "ui/TLSkins.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// The service's home page; not part of the translatable texts.
const char *const VirusTotalHome = "https://www.virustotal.com/";

QLabel *WrappedLabel(const char *name, const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

TfrmVirusTotalKey::TfrmVirusTotalKey(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmVirusTotalKey"));
    setWindowTitle(TLText("frmVirusTotalKeyCaption"));
    setModal(true);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(5, 5, 5, 5);

    lblVTAPIKey1 = WrappedLabel("lblVTAPIKey1", TLText("frmVirusTotalKeyIntro"), this);
    SpTBXLabel1 = new QLabel(this);
    SpTBXLabel1->setObjectName(QStringLiteral("SpTBXLabel1"));
    SpTBXLabel1->setAlignment(Qt::AlignCenter);
    SpTBXLabel1->setTextFormat(Qt::RichText);
    // The translated text is escaped because the label reads rich text; a "<" or "&" in it would
    // otherwise be taken as markup.
    SpTBXLabel1->setText(QStringLiteral("<a href=\"%1\">%2</a>")
                             .arg(QLatin1String(VirusTotalHome), TLText("frmVirusTotalKeyLink").toHtmlEscaped()));
    // With external links switched on QLabel would open the address itself and not emit
    // linkActivated.
    SpTBXLabel1->setOpenExternalLinks(false);
    connect(SpTBXLabel1, &QLabel::linkActivated, this,
            [](const QString &link) { QDesktopServices::openUrl(QUrl(link)); });
    SpTBXLabel2 = WrappedLabel("SpTBXLabel2", TLText("frmVirusTotalKeyHowTo"), this);
    edUserKey = new QLineEdit(this);
    edUserKey->setObjectName(QStringLiteral("edUserKey"));
    SpTBXLabel3 = WrappedLabel("SpTBXLabel3", TLText("frmVirusTotalKeyNote"), this);

    btnUseTLKey = new QPushButton(TLText("frmVirusTotalKeyUseTLKey"), this);
    btnUseTLKey->setObjectName(QStringLiteral("btnUseTLKey"));
    // Push buttons in a dialog are auto-default, so Enter could trigger this one while it has the
    // focus.
    btnUseTLKey->setAutoDefault(false);
    btnDone = new QPushButton(TLText("frmVirusTotalKeyDone"), this);
    btnDone->setObjectName(QStringLiteral("btnDone"));
    btnDone->setDefault(true);
    btnDone->setEnabled(false);

    for (QWidget *w :
         {static_cast<QWidget *>(lblVTAPIKey1), static_cast<QWidget *>(SpTBXLabel1),
          static_cast<QWidget *>(SpTBXLabel2), static_cast<QWidget *>(edUserKey), static_cast<QWidget *>(SpTBXLabel3)})
        layout->addWidget(w);
    auto *bar = new QHBoxLayout;
    bar->addWidget(btnUseTLKey);
    bar->addStretch(1);
    bar->addWidget(btnDone);
    layout->addLayout(bar);

    connect(edUserKey, &QLineEdit::textChanged, this, &TfrmVirusTotalKey::edUserKeyChange);
    connect(btnUseTLKey, &QPushButton::clicked, this, [this] { done(mrIgnore); });
    connect(btnDone, &QPushButton::clicked, this, [this] {
        // Checked again at the click, so mrOK is never given by this button for a malformed key.
        if (IsValidKey(edUserKey->text()))
            done(mrOK);
    });
    // A copy built without a key of its own has none to offer: declining
    // (Esc) is all that is left, and the note about the shared key says
    // nothing true.
    const bool internalKey = !TVirusTotal::BuiltInKey().isEmpty();
    btnUseTLKey->setVisible(internalKey);
    SpTBXLabel3->setVisible(internalKey);
    // Comes after the visibility is set, so the height leaves no room for hidden widgets.
    resize(460, sizeHint().height());
}

bool TfrmVirusTotalKey::IsValidKey(const QString &text)
{
    // Lower case serves the comparison only; Key() returns the text as typed. A leading or
    // trailing blank makes the key invalid, by its length or by the character check.
    const QString key = text.toLower();
    if (key.size() != 64)
        return false;
    for (const QChar c : key)
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f')))
            return false;
    return true;
}

void TfrmVirusTotalKey::SetKey(const QString &key)
{
    edUserKey->setText(key);
    edUserKeyChange(); // also when the text did not change
}

QString TfrmVirusTotalKey::Key() const
{
    return edUserKey->text();
}

// Keeps the two buttons opposite: clearing or spoiling a valid key makes the built-in one
// selectable again.
void TfrmVirusTotalKey::edUserKeyChange()
{
    const bool valid = IsValidKey(edUserKey->text());
    btnDone->setEnabled(valid);
    btnUseTLKey->setEnabled(!valid);
}

void TfrmVirusTotalKey::reject()
{
    // Closing the window; Esc is the "use the internal key" button's answer.
    done(mrCancel);
}

// Esc has to be caught before QDialog sees it, since the base class would call reject() and the
// result would be mrCancel. With a modifier held it is passed on.
void TfrmVirusTotalKey::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        done(mrIgnore);
        return;
    }
    QDialog::keyPressEvent(event);
}

void TfrmVirusTotalKey::showEvent(QShowEvent *event)
{
    // Skinned before the base class handles the event, at each showing.
    SkinChildComponents(this);
    QDialog::showEvent(event);
}

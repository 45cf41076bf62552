/*
 * Asks for a place to go to and turns the answer into a position the showing view understands. One
 * dialog is kept and reused: each call presets it, runs it modally and copies mode and value back
 * only on OK. Text is parsed when OK is pressed, and a bad value keeps the dialog open. Mapping
 * the value to a view is a separate function without any state, because the views count lines and
 * offsets from different bases.
 */
#include "viewer/search/TLFrmGoto.h"

#include "foundation/TLCommons.h"
#include "platform/lang/TLLanguage.h"
#include "ui/SynTaskDialogExt.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

QPointer<TTLFrmGoto> TLFrmGoto;

// Value is written only on success. Blanks around the text are ignored, so " ff " in hexadecimal
// mode gives 255. Decimal mode accepts a sign: "-5" gives -5.
bool ParseGotoValue(TTLGotoMode Mode, const QString &Text, int64_t &Value)
{
    bool ok = false;
    const QString t = Text.trimmed();
    if (Mode == gtHexOffset) {
        // Digits only: no sign and no "0x" of its own.
        if (t.isEmpty() || t.startsWith(QLatin1Char('-')) || t.startsWith(QLatin1Char('+')) ||
            t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
            return false;
        const qulonglong u = t.toULongLong(&ok, 16);
        // Sixteen digits can exceed the signed range: 7FFFFFFFFFFFFFFF passes, 8000000000000000 is
        // refused instead of turning negative.
        if (!ok || u > qulonglong(INT64_MAX))
            return false;
        Value = int64_t(u);
        return true;
    }
    const qlonglong v = t.toLongLong(&ok, 10);
    if (!ok)
        return false;
    Value = v;
    return true;
}

// CharSize matters only for offsets in the text view; a size other than 2 counts as one byte.
TTLGotoAction GotoActionFor(TTLGotoMode Mode, int64_t Value, TTLGotoView View, int CharSize)
{
    if (View == TTLGotoView::None)
        return {};
    const int cs = CharSize == 2 ? 2 : 1;
    switch (Mode) {
    case gtLine:
        return {TTLGotoAction::Line, View == TTLGotoView::Code ? Value - 1 : Value};
    case gtPercent:
        return {TTLGotoAction::Percent, Value};
    case gtOffset:
    case gtHexOffset:
        // Offset 5 counts characters: with two-byte characters it becomes byte (5 - 1) * 2 + 1 =
        // 9, with one-byte characters 5. The other views get 4.
        if (View == TTLGotoView::Text)
            return {TTLGotoAction::Offset, (Value - 1) * cs + 1};
        return {TTLGotoAction::Offset, Value - 1};
    }
    return {};
}

TTLFrmGoto::TTLFrmGoto(QWidget *Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("TLFrmGoto"));
    setWindowTitle(TLText("TLFrmGotoCaption"));
    setModal(true);
    lblMode = new QLabel(TLText("TLFrmGotolblMode"), this);
    lblMode->setObjectName(QStringLiteral("lblMode"));
    cbGotoMode = new QComboBox(this);
    cbGotoMode->setObjectName(QStringLiteral("cbGotoMode"));
    cbGotoMode->addItems({TLText("TLFrmGotoModeLine"), TLText("TLFrmGotoModePercent"), TLText("TLFrmGotoModeOffset"),
                          TLText("TLFrmGotoModeHexOffset")});
    lblMode->setBuddy(cbGotoMode);
    lblValue = new QLabel(TLText("TLFrmGotolblValue"), this);
    lblValue->setObjectName(QStringLiteral("lblValue"));
    edGotoValue = new QLineEdit(this);
    edGotoValue->setObjectName(QStringLiteral("edGotoValue"));
    lblValue->setBuddy(edGotoValue);
    btnOK = new QPushButton(TLText("TLFrmGotobtnOK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(TLText("TLFrmGotobtnCancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));

    auto *lay = new QVBoxLayout(this);
    lay->addWidget(lblMode);
    lay->addWidget(cbGotoMode);
    lay->addWidget(lblValue);
    lay->addWidget(edGotoValue);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    lay->addLayout(buttons);

    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TTLFrmGoto::btnOKClick()
{
    // The combo's index is the mode, so its items must stay in the order of TTLGotoMode. With
    // nothing selected the index is -1, which becomes 0, the line mode.
    const TTLGotoMode mode = TTLGotoMode(std::clamp(cbGotoMode->currentIndex(), 0, 3));
    int64_t v = 0;
    const QString text = edGotoValue->text();
    if (!ParseGotoValue(mode, text, v)) {
        if (mode == gtHexOffset) {
            MessageBoxWithTitle(QString(TLText("TLListFindErrHexaCaption")).replace(QLatin1String("%s"), text),
                                TLText("TLListFindErrHexaTitle"), CommonButtons({tcbOk}), tiError);
            if (TLCanFocus(edGotoValue))
                edGotoValue->setFocus();
        } else
            MessageBoxWithTitle(QString(TLText("TLErrNumericValueCaption")).replace(QLatin1String("%s"), text),
                                TLText("TLErrNumericValueTitle"), CommonButtons({tcbOk}), tiError);
        // Returning without accept leaves the dialog open with the text as typed, and FValue keeps
        // its former value.
        return;
    }
    FValue = v;
    accept();
}

void TTLFrmGoto::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // The dialog is reused, so focus is put back on the mode at each showing.
    if (TLCanFocus(cbGotoMode))
        cbGotoMode->setFocus();
}

int TLViewerGoto(QWidget *Parent, TTLGotoParam &GotoParam)
{
    // The owner deletes the dialog with itself; the QPointer then turns null and the next call
    // builds a new one. While the dialog lives, a different Parent has no effect.
    if (!TLFrmGoto)
        TLFrmGoto = new TTLFrmGoto(Parent);
    TTLFrmGoto *dlg = TLFrmGoto;
    // A mode beyond the last one would select no item, so it falls back to the first.
    dlg->cbGotoMode->setCurrentIndex(GotoParam.GotoMode <= gtHexOffset ? int(GotoParam.GotoMode) : 0);
    dlg->edGotoValue->setText(QStringLiteral("1"));
    const int result = dlg->exec();
    if (result == QDialog::Accepted) {
        GotoParam.GotoMode = TTLGotoMode(std::clamp(dlg->cbGotoMode->currentIndex(), 0, 3));
        GotoParam.GotoValue = dlg->Value();
    }
    return result;
}

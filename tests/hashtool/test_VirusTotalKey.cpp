// The VirusTotal key dialog: the form check on every change and the answers
// of its buttons, Esc and the window's close.
#include "hashtool/frmVTKey.h"
#include "hashtool/uVirusTotal.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Sixteen hex digits four times make 64 characters, the length the form accepts. The invalid texts
// below are cut from this one or add to it, so each breaks a single rule.
const QString Valid = QStringLiteral("0123456789abcdef").repeated(4);

// Holds a new dialog per instance and looks its controls up by object name on every call. A
// control that is not found comes back as null, so a renamed one has to be changed here too.
struct TKeyDialog
{
    TfrmVirusTotalKey dlg;
    QLineEdit *Edit() const { return dlg.findChild<QLineEdit *>(QStringLiteral("edUserKey")); }
    QPushButton *Done() const { return dlg.findChild<QPushButton *>(QStringLiteral("btnDone")); }
    QPushButton *UseTL() const { return dlg.findChild<QPushButton *>(QStringLiteral("btnUseTLKey")); }
};

} // namespace

TEST(VirusTotalKey, ValidationOnEveryChange)
{
    TKeyDialog d;
    // Stops here if a lookup gave null, since the lines below dereference all three.
    ASSERT_TRUE(d.Edit() && d.Done() && d.UseTL());
    EXPECT_EQ(d.dlg.windowTitle(), QStringLiteral("VirusTotal"));
    EXPECT_FALSE(d.Done()->isEnabled());
    EXPECT_TRUE(d.UseTL()->isEnabled());
    // Both sides of the length are tried, 63 and 65 characters. A leading space with 63 digits, or
    // 63 digits and a "g", is 64 characters long, so a check of the length alone would let these
    // two through.
    const struct
    {
        QString text;
        bool valid;
    } cases[] = {
        {Valid, true},
        {Valid.toUpper(), true},
        {Valid.left(63), false},
        {Valid + QLatin1Char('0'), false},
        {Valid + QLatin1Char(' '), false},
        {QLatin1Char(' ') + Valid.left(63), false},
        {Valid.left(63) + QLatin1Char('g'), false},
        {QString(), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // Typing adds to what is in the field, so the previous row's text has to go first. For the
        // empty row this is the only change, as no key is sent.
        d.Edit()->clear();
        QTest::keyClicks(d.Edit(), c.text);
        EXPECT_EQ(d.Done()->isEnabled(), c.valid);
        EXPECT_EQ(d.UseTL()->isEnabled(), !c.valid);
    }
}

TEST(VirusTotalKey, StoredKeyEnablesDoneAtOnce)
{
    TKeyDialog d;
    // No key is typed here: setting the key from code has to run the same check.
    d.dlg.SetKey(Valid);
    EXPECT_TRUE(d.Done()->isEnabled());
    EXPECT_FALSE(d.UseTL()->isEnabled());
}

TEST(VirusTotalKey, AnswersOfButtonsEscAndClose)
{
    enum TAct
    {
        ClickDone,
        Enter,
        ClickUseTL,
        Esc,
        Close
    };
    // Esc and closing the window differ on purpose: with the same valid key typed, Esc answers
    // mrIgnore and closing mrCancel. The internal key row types "x" because its button is enabled
    // only while the text is not a valid key.
    const struct
    {
        const char *what;
        QString text;
        TAct act;
        int result;
    } cases[] = {
        {"Done", Valid.toUpper(), ClickDone, TfrmVirusTotalKey::mrOK},
        {"Enter", Valid, Enter, TfrmVirusTotalKey::mrOK},
        {"internal key", QStringLiteral("x"), ClickUseTL, TfrmVirusTotalKey::mrIgnore},
        {"Esc with a valid key", Valid, Esc, TfrmVirusTotalKey::mrIgnore},
        {"window closed", Valid, Close, TfrmVirusTotalKey::mrCancel},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.act == ClickUseTL && TVirusTotal::BuiltInKey().isEmpty())
            continue; // not offered (below)
        TKeyDialog d;
        d.dlg.open(); // shown modal without a nested loop
        QTest::keyClicks(d.Edit(), c.text);
        // Created after the typing, so it counts only what the action itself sets off.
        QSignalSpy finished(&d.dlg, &QDialog::finished);
        switch (c.act) {
        case ClickDone:
            QTest::mouseClick(d.Done(), Qt::LeftButton);
            break;
        case Enter:
            QTest::keyClick(d.Edit(), Qt::Key_Return);
            break;
        case ClickUseTL:
            QTest::mouseClick(d.UseTL(), Qt::LeftButton);
            break;
        case Esc:
            QTest::keyClick(d.Edit(), Qt::Key_Escape);
            break;
        case Close:
            d.dlg.close();
            break;
        }
        // Zero would mean the action was ignored, two that the dialog ended twice. A failure here
        // also skips the remaining rows.
        ASSERT_EQ(finished.size(), 1);
        EXPECT_EQ(d.dlg.result(), c.result);
        EXPECT_FALSE(d.dlg.isVisible());
        if (c.result == TfrmVirusTotalKey::mrOK) {
            // The "Done" row typed capitals, so this also shows that the key keeps its letter
            // case.
            EXPECT_EQ(d.dlg.Key(), c.text);
        }
    }
}

// The internal key is offered only by a copy built with one (with the note
// about its shared quota); without it, declining is Esc alone.
TEST(VirusTotalKey, TheInternalKeyIsOfferedOnlyWhenThereIsOne)
{
    TKeyDialog d;
    d.dlg.open();
    const bool builtIn = !TVirusTotal::BuiltInKey().isEmpty();
    const QPushButton *useTL = d.UseTL();
    // A button that does not exist counts as not offered, just like a hidden one.
    EXPECT_EQ(useTL && useTL->isVisibleTo(&d.dlg), builtIn);
    const auto *note = d.dlg.findChild<QLabel *>(QStringLiteral("SpTBXLabel3"));
    EXPECT_EQ(note && note->isVisibleTo(&d.dlg), builtIn);
    EXPECT_TRUE(d.Done()->isVisibleTo(&d.dlg));
    // Typing keeps it out.
    QTest::keyClicks(d.Edit(), QStringLiteral("x"));
    EXPECT_EQ(useTL && useTL->isVisibleTo(&d.dlg), builtIn);
    d.dlg.done(TfrmVirusTotalKey::mrCancel);
}

TEST(VirusTotalKey, EnterWithAnInvalidKeyDoesNotClose)
{
    TKeyDialog d;
    d.dlg.open();
    // Ten digits are too few, so Done stays disabled and Return must have no effect.
    QTest::keyClicks(d.Edit(), Valid.left(10));
    QTest::keyClick(d.Edit(), Qt::Key_Return);
    EXPECT_TRUE(d.dlg.isVisible());
    d.dlg.done(TfrmVirusTotalKey::mrCancel);
}

// The go-to dialog: value parsing, the mapping of mode and value to a place
// in each view, and the dialog driven through the frame's command.
#include <gtest/gtest.h>

#include "../support/MessageApiDouble.h"
#include "../support/TestSupport.h"
#include "ViewerFrameFixture.h"
#include "settings/TrovelanderSetting.h"
#include "viewer/TLATViewer.h"
#include "viewer/frmViewer.h"
#include "viewer/frmViewerIni.h"
#include "viewer/search/TLFrmGoto.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <functional>

// Checks the go-to command from the typed text to the caret. ParseGotoValue turns text into a
// number for the chosen mode, and GotoActionFor turns that number into the kind and value of a
// move for one view; both are checked by table, without a window. The GotoFrame tests then open a
// file in the real frame, run the command and answer its modal dialog from a timer. They compare
// the caret, the remembered mode and the messages with what was typed.
TEST(GotoValue, ParseTable)
{
    // Value counts only where Ok is true; the 0 in the refused rows is filler. 9223372036854775808
    // and hexadecimal 8000000000000000 are both one past INT64_MAX, so they pin refusal on
    // overflow instead of a wrapped negative number.
    struct TCase
    {
        TTLGotoMode Mode;
        const char *Text;
        bool Ok;
        int64_t Value;
    } cases[] = {
        {gtLine, "1", true, 1},
        {gtLine, "1.5", false, 0},
        {gtOffset, "12x", false, 0},
        {gtOffset, "", false, 0},
        {gtPercent, " 50 ", true, 50},
        {gtOffset, "-3", true, -3}, // passed on; the view clamps
        {gtOffset, "5000000000", true, 5000000000LL},
        {gtOffset, "9223372036854775808", false, 0},
        {gtHexOffset, "10", true, 16},
        {gtHexOffset, "ff", true, 255},
        {gtHexOffset, "FF", true, 255},
        {gtHexOffset, "1G", false, 0},
        {gtHexOffset, "0x10", false, 0},
        {gtHexOffset, "-1", false, 0},
        {gtHexOffset, "7FFFFFFFFFFFFFFF", true, INT64_MAX},
        {gtHexOffset, "8000000000000000", false, 0},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(std::string(c.Text) + " mode " + std::to_string(int(c.Mode)));
        // Starts fresh for each row, so a value parsed for an earlier row can't satisfy a later
        // one.
        int64_t v = 0;
        EXPECT_EQ(ParseGotoValue(c.Mode, QString::fromLatin1(c.Text), v), c.Ok);
        // After a refusal the output value is left unchecked: callers have only the return value
        // to go by.
        if (c.Ok) {
            EXPECT_EQ(v, c.Value);
        }
    }
}

TEST(GotoValue, ActionTable)
{
    using A = TTLGotoAction;
    struct TCase
    {
        TTLGotoMode Mode;
        int64_t Value;
        TTLGotoView View;
        int CharSize;
        TTLGotoAction Expected;
    } cases[] = {
        {gtLine, 1, TTLGotoView::Code, 1, {A::Line, 0}},
        {gtLine, 1, TTLGotoView::Text, 1, {A::Line, 1}},
        {gtLine, 7, TTLGotoView::Text, 2, {A::Line, 7}},
        {gtPercent, 50, TTLGotoView::Code, 1, {A::Percent, 50}},
        {gtPercent, 50, TTLGotoView::Text, 2, {A::Percent, 50}},
        {gtOffset, 1, TTLGotoView::Code, 1, {A::Offset, 0}},
        {gtHexOffset, 16, TTLGotoView::Code, 1, {A::Offset, 15}},
        // The text view's setter counts from 1: offset N shows as offset N.
        {gtOffset, 1, TTLGotoView::Text, 1, {A::Offset, 1}},
        {gtHexOffset, 16, TTLGotoView::Text, 1, {A::Offset, 16}},
        // Characters in the Unicode layouts: on the character's first byte.
        {gtOffset, 1, TTLGotoView::Text, 2, {A::Offset, 1}},
        {gtOffset, 3, TTLGotoView::Text, 2, {A::Offset, 5}},
        {gtOffset, 5000000000LL, TTLGotoView::Text, 1, {A::Offset, 5000000000LL}},
        {gtOffset, 1, TTLGotoView::RichText, 1, {A::Offset, 0}},
        {gtOffset, 1, TTLGotoView::None, 1, {A::None, 0}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(std::to_string(int(c.Mode)) + "/" + std::to_string(c.Value) + "/" + std::to_string(int(c.View)) +
                     "/" + std::to_string(c.CharSize));
        const TTLGotoAction a = GotoActionFor(c.Mode, c.Value, c.View, c.CharSize);
        EXPECT_EQ(a.Kind, c.Expected.Kind);
        EXPECT_EQ(a.Value, c.Expected.Value);
    }
}

namespace {

// Drives the dialog through the frame's own command, and counts what happened so that a dialog
// that never came or never closed shows up in the test.
class GotoFrame : public ViewerFrameFixture
{
protected:
    void SetUp() override
    {
        // A fatal failure in the base SetUp only returns from that function; the wrapper makes
        // this one stop too, before the keeper is looked at.
        ASSERT_NO_FATAL_FAILURE(ViewerFrameFixture::SetUp());
        ASSERT_NE(ViewerIniKeeper, nullptr);
    }
    void Open(const QString &name, const QByteArray &content)
    {
        const QString p = Make(name, content);
        ASSERT_TRUE(Frame->Open(p));
        Frame->show();
    }
    // Runs the go-to command; Act gets the dialog once it shows (inside its
    // modal loop). A dialog Act leaves open is cancelled and counted.
    void Goto(const std::function<void(TTLFrmGoto *)> &Act)
    {
        // Both counters describe one run, so a test can call Goto repeatedly and expect 1 and 0
        // each time.
        Shown = 0;
        LeftOpen = 0;
        // Queued before the command is run, because the command blocks in the dialog's modal loop
        // and only that loop can then fire the timer.
        QTimer::singleShot(0, [this, Act] {
            // Read when the timer fires, not when it is queued: the dialog may not have been made
            // yet at that point.
            TTLFrmGoto *d = TLFrmGoto;
            if (!d || !d->isVisible())
                return;
            ++Shown;
            Act(d);
            // A dialog still open here, for example after a refused value, would keep the modal
            // loop running and hang the test.
            if (d->isVisible()) {
                ++LeftOpen;
                d->reject();
            }
        });
        Frame->SpTBXpopGotoClick();
        // If no dialog opened, no modal loop ran the timer. This fires it now, so that it doesn't
        // stay queued with a pointer to the fixture.
        QCoreApplication::processEvents();
    }
    // Makes an Act that fills in the dialog and presses OK. The mode is used directly as the combo
    // box index, so the list order has to match TTLGotoMode.
    static std::function<void(TTLFrmGoto *)> Answer(int mode, const QString &value)
    {
        return [mode, value](TTLFrmGoto *d) {
            d->cbGotoMode->setCurrentIndex(mode);
            d->edGotoValue->setText(value);
            d->btnOK->click();
        };
    }

    int Shown = 0, LeftOpen = 0;
};

} // namespace

TEST_F(GotoFrame, TheStatusOffsetIsTheTypedOffsetInEveryTextLayout)
{
    QByteArray content;
    // Zero padding gives each line the same length, 29 characters and a newline, so 1500 bytes in
    // all and positions that can be calculated.
    for (int i = 0; i < 50; ++i)
        content += "line " + QByteArray::number(i).rightJustified(3, '0') + " of the go-to fixture\n";
    Open(QStringLiteral("g.txt"), content);
    ASSERT_EQ(Frame->CurrentMode(), vTLmodeText);
    TTLATBinHex *bh = Frame->ATViewer1->TLBinHex();

    struct TCase
    {
        QAction *Layout;
        int Mode;
        const char *Value;
        int64_t StatusOffset; // the 1-based offset the status bar shows
    } cases[] = {
        {Frame->TBXItModeText, gtOffset, "1", 1},      {Frame->TBXItModeText, gtOffset, "100", 100},
        {Frame->TBXItModeText, gtHexOffset, "10", 16}, {Frame->TBXItModeHexa, gtHexOffset, "a0", 160},
        {Frame->TBXItModeBinaire, gtOffset, "33", 33},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Value);
        // The layout is switched before the command runs, as the caret offset is to match the
        // typed one in each layout.
        c.Layout->trigger();
        Goto(Answer(c.Mode, QString::fromLatin1(c.Value)));
        EXPECT_EQ(Shown, 1);
        EXPECT_EQ(LeftOpen, 0);
        // Counts from 1, unlike CaretTextPosition below: hexadecimal a0 has to read back as 160.
        EXPECT_EQ(bh->CaretPositionOffset(), c.StatusOffset);
        EXPECT_EQ(ViewerIniKeeper->ViGotoMode, c.Mode);
    }

    // The last row left the binary layout on; the line and percent checks need text.
    Frame->TBXItModeText->trigger();
    Goto(Answer(gtLine, QStringLiteral("1")));
    EXPECT_EQ(bh->CaretTextPosition(), 0);
    Goto(Answer(gtLine, QStringLiteral("3")));
    EXPECT_EQ(bh->CaretTextPosition(), 2 * content.indexOf('\n') + 2);
    Goto(Answer(gtPercent, QStringLiteral("50")));
    // Half of 1500 is the 750th byte counted from 1, which is position 749 counted from 0.
    EXPECT_EQ(bh->CaretTextPosition(), content.size() / 2 - 1);
}

TEST_F(GotoFrame, UnicodeOffsetsCountCharactersAndLandOnTheirFirstByte)
{
    Open(QStringLiteral("u.txt"), Utf16Le(QStringLiteral("abcdefghij")));
    ASSERT_EQ(Frame->CurrentMode(), vTLmodeUnicode);
    TTLATBinHex *bh = Frame->ATViewer1->TLBinHex();
    for (int n : {1, 2, 4}) {
        SCOPED_TRACE(n);
        Goto(Answer(gtOffset, QString::number(n)));
        // Needed beside the next check, whose division rounds down: position 3, inside the second
        // character, would also give 2.
        EXPECT_EQ(bh->CaretTextPosition() % 2, 0);
        // The status bar's Unicode offset: bytes div 2 + 1.
        EXPECT_EQ(bh->CaretTextPosition() / 2 + 1, n);
    }
}

TEST_F(GotoFrame, DialogRefusesBadValuesAndCancelChangesNothing)
{
    Open(QStringLiteral("v.txt"), QByteArray(300, 'x'));
    testsupport::TMessageApiDouble msgs;
    msgs.SetFallbackAnswer(mrOk);
    // Differs from the mode in each row below, so a refused or cancelled dialog that stored its
    // mode would be noticed.
    ViewerIniKeeper->ViGotoMode = gtPercent;
    const int64_t before = Frame->ATViewer1->TLBinHex()->CaretTextPosition();

    struct TCase
    {
        int Mode;
        const char *Value;
        const char *Title;
    } cases[] = {
        {gtOffset, "1.5", "Invalid numeric value"},
        {gtLine, "abc", "Invalid numeric value"},
        {gtHexOffset, "1G", "Hexadecimal value error"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Value);
        // Each row expects exactly one message of its own.
        msgs.ClearCalls();
        bool stayedOpen = false;
        Goto([&](TTLFrmGoto *d) {
            // The dialog opens with the last mode and the value 1.
            EXPECT_EQ(d->cbGotoMode->currentIndex(), int(gtPercent));
            EXPECT_EQ(d->edGotoValue->text(), QStringLiteral("1"));
            d->cbGotoMode->setCurrentIndex(c.Mode);
            d->edGotoValue->setText(QString::fromLatin1(c.Value));
            d->btnOK->click();
            // Has to be read before Cancel closes the dialog; it shows that the refused OK left it
            // open for correction.
            stayedOpen = d->isVisible();
            d->btnCancel->click();
        });
        EXPECT_TRUE(stayedOpen);
        // Fatal, because the lines below index the first call.
        ASSERT_EQ(msgs.Calls().size(), 1);
        EXPECT_EQ(msgs.Calls()[0].Routine, QStringLiteral("MessageBoxWithTitle"));
        EXPECT_EQ(msgs.Calls()[0].Title, QString::fromLatin1(c.Title));
        EXPECT_TRUE(msgs.Calls()[0].Text.startsWith(QString::fromLatin1(c.Value) + QLatin1Char(' ')));
        EXPECT_EQ(msgs.Calls()[0].Icon, tiError);
        // Cancel: neither the place nor the remembered mode changes.
        EXPECT_EQ(Frame->ATViewer1->TLBinHex()->CaretTextPosition(), before);
        EXPECT_EQ(ViewerIniKeeper->ViGotoMode, int(gtPercent));
    }
    // The dialog object outlives its closing, so its fixed texts can be checked after the loop.
    TTLFrmGoto *d = TLFrmGoto;
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Go to"));
    EXPECT_EQ(d->cbGotoMode->count(), 4);
    EXPECT_EQ(d->cbGotoMode->itemText(3), QStringLiteral("Hexadecimal Offset"));
    // The buddy link is what lets a label's shortcut key move the focus to its control.
    EXPECT_EQ(d->findChild<QLabel *>(QStringLiteral("lblMode"))->buddy(), d->cbGotoMode);
    EXPECT_EQ(d->findChild<QLabel *>(QStringLiteral("lblValue"))->buddy(), d->edGotoValue);
}

// No file is opened here, so the command has no view to move in and has to return without a
// dialog.
TEST_F(GotoFrame, NoViewShowingShowsNoDialog)
{
    ViewerIniKeeper->ViGotoMode = 7; // out of range: counts as line
    // Cancels the dialog should one appear after all; normally this function isn't called.
    Goto([](TTLFrmGoto *d) { d->btnCancel->click(); });
    EXPECT_EQ(Shown, 0);
    // The odd mode is kept as it was: it is not corrected on a run that shows no dialog.
    EXPECT_EQ(ViewerIniKeeper->ViGotoMode, 7);
}

// The viewer's search: hexadecimal values, the search object over the text
// view and the code view's editor (wrap, direction, options, a document past
// a hundred million bytes), and the frame's find bar.
#include <gtest/gtest.h>

#include "../support/MessageApiDouble.h"
#include "../support/TestSupport.h"
#include "ViewerFrameFixture.h"
#include "settings/TLSettingsGeneral.h"
#include "settings/TrovelanderSetting.h"
#include "viewer/TLATViewer.h"
#include "viewer/frmViewer.h"
#include "viewer/frmViewerIni.h"
#include "viewer/search/TLViewerSearch.h"

#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <stdexcept>
#include <vector>

using testsupport::WriteFile;

namespace {

// One row of the table. Bytes is compared only when Ok is true, so refused values leave it empty
// and say nothing about what the output holds after a failure.
struct THexCase
{
    const char *Value;
    bool Ok;
    QByteArray Bytes;
    bool IsHexa; // IsStringHexa: decodes with no digit added
};

// Feedback calls, in order.
struct TFeedbackLog
{
    std::vector<std::pair<bool, bool>> Calls;
    // The returned callback captures this log by pointer, so the log must stay in place for as
    // long as the search can call it. The first flag tells whether a match was found, the second
    // whether the search went round an end of the document.
    TOnFindResultFeedback Hook()
    {
        return [this](bool v, bool w) { Calls.emplace_back(v, w); };
    }
};

// Fixes the argument types to unsigned long and long, so that plain integers pick the numeric form
// of SendScintilla and not one of its pointer overloads.
long Sci(QsciScintilla &ed, unsigned int msg, unsigned long w = 0, long l = 0)
{
    return ed.SendScintilla(msg, w, l);
}

// Gives byte positions with the end exclusive. Two equal values mean that nothing is selected and
// the caret stands there.
std::pair<long, long> Selection(QsciScintilla &ed)
{
    return {Sci(ed, QsciScintillaBase::SCI_GETSELECTIONSTART), Sci(ed, QsciScintillaBase::SCI_GETSELECTIONEND)};
}

} // namespace

TEST(ViewerSearchHexa, HexaToBytesTable)
{
    // Spaces are dropped first, then an odd count of digits gets a zero in front: "414" becomes
    // "0414" and so 04 14, not 41 40. A tab, a "0x" prefix or a value without digits is refused.
    // IsStringHexa is stricter than HexaToBytes: it turns down "414" because that value needs the
    // added digit.
    const THexCase cases[] = {
        {"414", true, QByteArray("\x04\x14", 2), false},
        {"41 42", true, QByteArray("AB"), true},
        {"4 1 4", true, QByteArray("\x04\x14", 2), false},
        {"aBcD", true, QByteArray("\xAB\xCD", 2), true},
        {"00", true, QByteArray("\x00", 1), true},
        {"G", false, {}, false},
        {"41 4G", false, {}, false},
        {"0x41", false, {}, false},
        {"", false, {}, false},
        {"   ", false, {}, false},
        {"41\t42", false, {}, false},
    };
    for (const THexCase &c : cases) {
        SCOPED_TRACE(c.Value);
        // A new array for each row, so bytes from an earlier row can't make a later one pass.
        QByteArray b;
        EXPECT_EQ(HexaToBytes(QString::fromLatin1(c.Value), b), c.Ok);
        if (c.Ok) {
            EXPECT_EQ(b, c.Bytes);
        }
        EXPECT_EQ(IsStringHexa(QString::fromLatin1(c.Value)), c.IsHexa);
    }
}

// Runs one search object through a refused value and then a good one, to show that the refusal
// doesn't stop later searches.
TEST(ViewerSearchHexa, BadValueShowsTheErrorAndSearchesNothing)
{
    // Takes the place of the real message box and records each call, so the error neither blocks
    // the test nor goes unseen.
    testsupport::TMessageApiDouble dlg;
    TTLViewerSearch search;
    QsciScintilla ed;
    ed.setText(QStringLiteral("abc G abc"));
    search.SetViewerObject(&ed);
    search.Init();
    TFeedbackLog log;
    search.OnFindResultFeedback = log.Hook();
    search.SetSearchValue(QStringLiteral("G"));
    search.SetValueIsHexa(true); // repeats the search: refused
    EXPECT_FALSE(search.SearchNext());
    // Two refusals, two messages: one from the search that SetValueIsHexa repeats, one from
    // SearchNext.
    ASSERT_EQ(dlg.Calls().size(), 2);
    EXPECT_EQ(dlg.Calls()[0].Routine, QStringLiteral("MessageBox"));
    EXPECT_TRUE(dlg.Calls()[0].Text.startsWith(QStringLiteral("G is not a valid hexadecimal expression.")));
    // The mask keeps only the icon bits of the MessageBox type, so the buttons play no part in the
    // comparison.
    EXPECT_EQ(dlg.Calls()[0].Type & 0xF0, MB_ICONERROR);
    // "G" does occur in the text, so an empty log shows that the value was refused before a search
    // could report anything.
    EXPECT_TRUE(log.Calls.empty());

    // Bytes above 0x7F stand for their Latin-1 characters in the code view.
    ed.setText(QStringLiteral("x\u00e9y"));
    // Hexadecimal mode is still on from above, so "e9" is decoded to the single byte E9 and not
    // searched as two letters.
    search.SetSearchValue(QStringLiteral("e9"));
    EXPECT_TRUE(search.Search());
    EXPECT_EQ(ed.selectedText(), QStringLiteral("\u00e9"));
}

TEST(ViewerSearchObject, BindingAndInitErrors)
{
    TTLViewerSearch search;
    // Init needs a bound view. Without one it throws instead of returning quietly.
    EXPECT_THROW(search.Init(), std::logic_error);
    QObject other;
    // A plain QObject is neither the text view nor the editor, so binding it throws. The object
    // stays usable: the editor is bound just below.
    EXPECT_THROW(search.SetViewerObject(&other), std::logic_error);
    // Before any Init the find operations answer true and do nothing.
    QsciScintilla ed;
    ed.setText(QStringLiteral("abc abc"));
    search.SetViewerObject(&ed);
    TFeedbackLog log;
    search.OnFindResultFeedback = log.Hook();
    // This value isn't in the text, so the true answers below can't come from a real search.
    search.SetSearchValue(QStringLiteral("zzz"));
    EXPECT_TRUE(search.SearchNext());
    EXPECT_TRUE(search.SearchPrev());
    EXPECT_TRUE(log.Calls.empty());
    EXPECT_FALSE(ed.hasSelectedText());
}

// --- the text view ----------------------------------------------------------------------------

class ViewerSearchTextView : public ::testing::Test
{
protected:
    void Open(const QByteArray &content)
    {
        ASSERT_TRUE(Dir.isValid());
        const QString p = Dir.filePath(QStringLiteral("t.txt"));
        ASSERT_TRUE(WriteFile(p, content));
        View.resize(600, 400);
        ASSERT_TRUE(View.Open(p));
        Search.SetViewerObject(&View);
        Search.OnFindResultFeedback = Log.Hook();
    }
    // What the frame hands over before each search: the caret, or backwards
    // the start of the selection.
    bool Next()
    {
        // The search doesn't follow the caret of the text view by itself. Without this call it
        // would go on from the position last handed over.
        Search.SetViewerObjectCurrentPosition(View.TLBinHex()->CaretTextPosition());
        return Search.SearchNext();
    }
    bool Prev()
    {
        // A selection length of 0 means there is no start to use, so the caret takes its place.
        Search.SetViewerObjectCurrentPosition(View.SelLength() ? View.SelStart()
                                                               : View.TLBinHex()->CaretTextPosition());
        return Search.SearchPrev();
    }
    // Declared before the view and so destroyed after it: the view that opened a file in this
    // directory is gone when the directory is removed.
    QTemporaryDir Dir;
    TTLATViewer View;
    TTLViewerSearch Search;
    TFeedbackLog Log;
};

// One running search is taken through a whole round forwards, a change of direction and a change
// of options. Each step starts from the selection the step before left, so the order of the calls
// matters.
TEST_F(ViewerSearchTextView, WrapDirectionChangeAndOptionChange)
{
    //                      0         1         2
    //                      0123456789012345678901234
    Open(QByteArray("One xx one xx ONE xx one"));
    View.TLBinHex()->ChangeCaretTextPos(0);
    Search.Init(); // selects the word at the caret: "One"
    EXPECT_EQ(Search.SearchValue(), QStringLiteral("One"));
    Search.SetSearchValue(QStringLiteral("one"));
    // Init placed the search for the word it picked up. Setting 0 makes the first Search start at
    // the beginning of the text.
    Search.SetViewerObjectCurrentPosition(0);

    std::vector<int64_t> hits;
    for (int i = 0; i < 5; ++i) {
        // Only the first pass starts a search. The other four continue it from the caret, so the
        // fifth has no match left after 21 and comes back to 0.
        ASSERT_TRUE(i == 0 ? Search.Search() : Next());
        hits.push_back(View.SelStart());
    }
    EXPECT_EQ(hits, (std::vector<int64_t>{0, 7, 14, 21, 0}));
    ASSERT_EQ(Log.Calls.size(), 5u);
    EXPECT_EQ(Log.Calls[3], std::make_pair(true, false));
    EXPECT_EQ(Log.Calls[4], std::make_pair(true, true)); // went round the end

    // Backwards from the first hit goes round to the last one.
    ASSERT_TRUE(Prev());
    EXPECT_EQ(View.SelStart(), 21);
    ASSERT_TRUE(Prev());
    EXPECT_EQ(View.SelStart(), 14);
    // Forwards again: the direction change restarts from the caret.
    ASSERT_TRUE(Next());
    EXPECT_EQ(View.SelStart(), 21);
    ASSERT_TRUE(Prev());
    ASSERT_TRUE(Prev());
    ASSERT_EQ(View.SelStart(), 7);

    // An option change searches again from the selection's start.
    Log.Calls.clear();
    Search.SetCaseSensitive(true);
    // The word at 7 is already "one" in lower case, so the repeated search stays on it. Had it
    // started after the selection, it would have moved on to 21.
    EXPECT_EQ(View.SelStart(), 7);
    ASSERT_TRUE(Next());
    EXPECT_EQ(View.SelStart(), 21); // "ONE" at 14 no longer counts
    ASSERT_TRUE(Next());
    // Going round from 21 also passes over "One" at 0, which no longer matches by case, and stops
    // at 7.
    EXPECT_EQ(View.SelStart(), 7);
    EXPECT_EQ(Log.Calls.back(), std::make_pair(true, true));
    Search.SetWholeWordOnly(true);
    // "on" occurs only inside "one", so the whole word option leaves no match.
    Search.SetSearchValue(QStringLiteral("on"));
    EXPECT_FALSE(Search.Search());
    EXPECT_FALSE(Log.Calls.back().first);
}

TEST_F(ViewerSearchTextView, HexValueSearchesTheRawBytes)
{
    // The length is given because the content holds a zero byte at 11, where a plain C string
    // would end. The 17 bytes have E9 at 4 and 6, and "one" at 8 and 14.
    Open(QByteArray("One \xE9t\xE9 one\x00\x01 one", 17));
    Search.SetViewerObjectCurrentPosition(0);
    Search.Init();
    Search.SetSearchValue(QStringLiteral("6F 6E 65")); // "one": bytes, so case counts
    Search.SetValueIsHexa(true);
    ASSERT_TRUE(Search.Search());
    // "One" at 0 starts with 4F, not 6F, so the first match of the bytes is at 8.
    EXPECT_EQ(View.SelStart(), 8);
    EXPECT_EQ(View.SelLength(), 3);
    Search.SetSearchValue(QStringLiteral("0001"));
    ASSERT_TRUE(Search.Search());
    EXPECT_EQ(View.SelStart(), 11);
    // The value changes while hexadecimal mode stays on, so it is decoded anew. E9 is searched as
    // a raw byte, without regard to any text encoding.
    Search.SetSearchValue(QStringLiteral("E9"));
    ASSERT_TRUE(Search.Search());
    EXPECT_EQ(View.SelStart(), 4);
}

// --- the code view's editor -------------------------------------------------------------------

TEST(ViewerSearchCode, FirstSearchWrapSingleMatchAndNotFound)
{
    QsciScintilla ed;
    //                        0         1         2
    //                        0123456789012345678901234567
    ed.setText(QStringLiteral("alpha beta alpha gamma alpha"));
    TTLViewerSearch search;
    TFeedbackLog log;
    search.SetViewerObject(&ed);
    search.OnFindResultFeedback = log.Hook();
    // Position 20 lies inside "gamma", which spans 17 to 22. Init takes the whole word, not just
    // the part after the caret.
    ed.SendScintilla(QsciScintillaBase::SCI_GOTOPOS, 20L);
    search.Init(); // the word at the caret
    EXPECT_EQ(search.SearchValue(), QStringLiteral("gamma"));
    search.SetSearchValue(QStringLiteral("alpha"));

    // The first search takes the document's first match, whatever the
    // direction and the caret.
    ASSERT_TRUE(search.SearchPrev());
    EXPECT_EQ(Selection(ed), std::make_pair(0L, 5L));
    ASSERT_TRUE(search.SearchNext());
    EXPECT_EQ(Selection(ed), std::make_pair(11L, 16L));
    ASSERT_TRUE(search.SearchNext());
    EXPECT_EQ(Selection(ed), std::make_pair(23L, 28L));
    ASSERT_TRUE(search.SearchNext());
    EXPECT_EQ(Selection(ed), std::make_pair(0L, 5L));
    EXPECT_EQ(log.Calls.back(), std::make_pair(true, true));
    // Going back from the match at 0 leaves nothing before it, so the search goes round to 23. The
    // next step back, to 11, is an ordinary one and reports no wrap.
    ASSERT_TRUE(search.SearchPrev());
    EXPECT_EQ(Selection(ed), std::make_pair(23L, 28L));
    EXPECT_EQ(log.Calls.back(), std::make_pair(true, true));
    ASSERT_TRUE(search.SearchPrev());
    EXPECT_EQ(Selection(ed), std::make_pair(11L, 16L));
    EXPECT_EQ(log.Calls.back(), std::make_pair(true, false));

    // One match: every Find Next selects it again and reports a wrap.
    search.SetSearchValue(QStringLiteral("beta"));
    // This call starts the search for the new value. Only the repeats in the loop have to go round
    // the document to reach the same match.
    ASSERT_TRUE(search.SearchNext());
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(search.SearchNext());
        EXPECT_EQ(Selection(ed), std::make_pair(6L, 10L));
        EXPECT_EQ(log.Calls.back(), std::make_pair(true, true));
    }

    // Whole words and case.
    search.SetSearchValue(QStringLiteral("ALPH"));
    ASSERT_TRUE(search.Search());
    // "ALPH" was found as the start of "alpha" with case ignored. The setter repeats the search at
    // once, and since no whole word matches, the search no longer counts as started.
    search.SetWholeWordOnly(true);
    EXPECT_FALSE(search.SearchIsStarted());
    EXPECT_EQ(log.Calls.back(), std::make_pair(false, false));
    search.SetWholeWordOnly(false);
    search.SetCaseSensitive(true);
    EXPECT_EQ(log.Calls.back(), std::make_pair(false, false));

    // A running search that stops finding: the selection collapses to its start.
    search.SetCaseSensitive(false);
    search.SetSearchValue(QStringLiteral("gamma"));
    ASSERT_TRUE(search.Search());
    // Replaces the text under a running search, so that "gamma" is gone while the search still
    // counts as started.
    ed.setText(QStringLiteral("nothing here at all"));
    ed.SendScintilla(QsciScintillaBase::SCI_SETSEL, 3L, 7L);
    EXPECT_FALSE(search.SearchNext());
    // The second flag is true although nothing was found: the search reached the end, tried once
    // more from the start and failed there too.
    EXPECT_EQ(log.Calls.back(), std::make_pair(false, true));
    // The second try started at the document's start: the caret stays there.
    EXPECT_EQ(Selection(ed), std::make_pair(0L, 0L));
}

// No Search call is made here: the setters themselves place, renew and clear the marks.
TEST(ViewerSearchCode, HighlightAllMarksEveryMatchAndOffClearsThem)
{
    QsciScintilla ed;
    ed.setText(QStringLiteral("ab xx AB xx ab"));
    TTLViewerSearch search;
    search.SetViewerObject(&ed);
    search.Init();
    search.SetSearchValue(QStringLiteral("ab"));
    search.SetHighlightColor(QColor(0x11, 0x22, 0x33));
    search.SetHighlightAll(true);
    // Reads indicator 0 at each of the 14 positions, so a match shows up as one entry for each of
    // its bytes: "AB" at 6 gives 6 and 7.
    auto marked = [&ed] {
        std::vector<long> at;
        for (long p = 0; p < 14; ++p)
            if (ed.SendScintilla(QsciScintillaBase::SCI_INDICATORVALUEAT, 0UL, p))
                at.push_back(p);
        return at;
    };
    EXPECT_EQ(marked(), (std::vector<long>{0, 1, 6, 7, 12, 13}));
    EXPECT_EQ(Sci(ed, QsciScintillaBase::SCI_INDICGETSTYLE, 0), long(QsciScintillaBase::INDIC_ROUNDBOX));
    // Scintilla keeps colours with red in the lowest byte, so red 11, green 22 and blue 33 read
    // back as 332211.
    EXPECT_EQ(Sci(ed, QsciScintillaBase::SCI_INDICGETFORE, 0), 0x332211L);
    EXPECT_EQ(Sci(ed, QsciScintillaBase::SCI_INDICGETALPHA, 0), 100L);
    EXPECT_EQ(Sci(ed, QsciScintillaBase::SCI_INDICGETOUTLINEALPHA, 0), 120L);
    EXPECT_EQ(Sci(ed, QsciScintillaBase::SCI_INDICGETUNDER, 0), 1L);
    search.SetCaseSensitive(true);
    // The marks follow the option: those on "AB" at 6 and 7 go away without highlighting being
    // switched off and on.
    EXPECT_EQ(marked(), (std::vector<long>{0, 1, 12, 13}));
    search.SetHighlightAll(false);
    EXPECT_TRUE(marked().empty());
}

TEST(ViewerSearchCode, WholeDocumentSearchFindsAMatchPastAHundredMillionBytes)
{
    QsciScintilla ed;
    // With undo collection on, the editor would also keep the inserted text in its undo history,
    // which is costly at this size.
    ed.SendScintilla(QsciScintillaBase::SCI_SETUNDOCOLLECTION, 0L);
    const QByteArray needle("needle at the end");
    {
        // One append: the editor takes the whole text in one insertion.
        QByteArray text;
        text.reserve((110 << 20) + needle.size());
        const QByteArray line = QByteArray(99, 'x') + '\n';
        // Whole lines of 100 bytes are added until 115,343,360 is reached, which gives 115,343,400
        // bytes. The 17 bytes of the needle follow, so the only match starts at 115,343,400.
        while (text.size() < (110 << 20))
            text += line;
        text += needle;
        ed.SendScintilla(QsciScintillaBase::SCI_APPENDTEXT, (unsigned long)text.size(), text.constData());
    }
    const long len = Sci(ed, QsciScintillaBase::SCI_GETLENGTH);
    // Guards the point of the test: a shorter document would let the search pass without ever
    // going beyond a hundred million bytes.
    ASSERT_GT(len, 100000000L);

    TTLViewerSearch search;
    search.SetViewerObject(&ed);
    search.Init();
    search.SetCaseSensitive(true);
    search.SetSearchValue(QString::fromLatin1(needle));
    ASSERT_TRUE(search.Search());
    EXPECT_EQ(Selection(ed), std::make_pair(len - long(needle.size()), len));
    EXPECT_EQ(search.SciLastValidSearchStart(), len - long(needle.size()));
}

// --- the frame's find bar ---------------------------------------------------------------------

class ViewerFindBar : public ViewerFrameFixture
{
protected:
    // The frame isn't made by the base fixture but in SetUp below, after the shared history has
    // been emptied.
    ViewerFindBar() : ViewerFrameFixture(kFrameByTest) {}
    void SetUp() override
    {
        // A fatal failure in the base SetUp leaves only that function. The macro ends this one
        // too, so no frame is built on a half-made fixture.
        ASSERT_NO_FATAL_FAILURE(ViewerFrameFixture::SetUp());
        // ContentStrings is static and outlives the test, so its values are kept here and put back
        // in TearDown.
        FSavedHistory = TrovelanderSetting::ContentStrings;
        TrovelanderSetting::ContentStrings.clear();
        MakeFrame();
        ASSERT_NE(ViewerIniKeeper, nullptr);
    }
    void TearDown() override
    {
        ViewerFrameFixture::TearDown();
        // Comes after the base TearDown, so whatever that does to the list is overwritten by the
        // saved values.
        TrovelanderSetting::ContentStrings = FSavedHistory;
    }
    void OpenText(const QByteArray &content)
    {
        const QString p = Make(QStringLiteral("f.txt"), content);
        ASSERT_TRUE(Frame->Open(p));
        // The tests that use this helper read positions from ATViewer1, so the file must have
        // opened as text.
        ASSERT_EQ(Frame->CurrentMode(), vTLmodeText);
        Frame->show();
    }
    QColor BoxBase() const { return Frame->cbFindValue->lineEdit()->palette().color(QPalette::Base); }

    QStringList FSavedHistory;
};

TEST_F(ViewerFindBar, FindTakesTheWordAtTheCaretAndEscapeClosesIntoTheView)
{
    OpenText("first second\r\nthird second\r\n");
    Frame->ATViewer1->TLBinHex()->ChangeCaretTextPos(8); // inside "second"
    ViewerIniKeeper->ViFindCaseSensitive = true;
    // Carries the changed setting into the frame before the bar opens. The match case button is
    // checked against it below.
    Frame->UpdateViewerSettings();
    Frame->SpTBXpopFind->trigger();
    ASSERT_FALSE(Frame->pnlSearch->isHidden());
    EXPECT_EQ(Frame->cbFindValue->currentText(), QStringLiteral("second"));
    // Opening the bar has already searched for the word: it is selected from its start at 6,
    // although the caret was at 8.
    EXPECT_EQ(Frame->ATViewer1->SelStart(), 6);
    EXPECT_EQ(Frame->ATViewer1->SelLength(), 6);
    EXPECT_TRUE(Frame->btnFindMatchCase->isChecked());
    QWidget *focus = Frame->focusWidget();
    // The combo box may hand its focus to its inner edit, so either of them counts.
    EXPECT_TRUE(focus == Frame->cbFindValue || Frame->cbFindValue->isAncestorOf(focus));

    // Enter in the box finds on.
    QTest::keyClick(Frame->cbFindValue->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(Frame->ATViewer1->SelStart(), 20);

    Frame->btnFindWholeWord->click();
    // Puts the focus in the box first, so that finding it inside the view afterwards shows that
    // Escape moved it.
    Frame->cbFindValue->setFocus();
    QTest::keyClick(Frame->cbFindValue->lineEdit(), Qt::Key_Escape);
    EXPECT_TRUE(Frame->pnlSearch->isHidden());
    EXPECT_TRUE(Frame->ATViewer1->isAncestorOf(Frame->focusWidget()));
    EXPECT_TRUE(ViewerIniKeeper->ViFindWholeWord);
    EXPECT_TRUE(ViewerIniKeeper->ViFindCaseSensitive);
    // Closing keeps the value in the frame for the next time and empties it in the search object.
    EXPECT_EQ(Frame->FLastSearchContent, QStringLiteral("second"));
    EXPECT_TRUE(GTLViewerSearch().SearchValue().isEmpty());
}

TEST_F(ViewerFindBar, NotFoundColoursTheBoxAndFoundPutsTheColoursBack)
{
    OpenText("alpha beta");
    ViewerIniKeeper->ViFindFailColor = 0x0000FF; // red (BGR)
    Frame->SpTBXpopFind->trigger();
    Frame->cbFindValue->setEditText(QStringLiteral("zzz"));
    Frame->btnFindNext->click();
    EXPECT_EQ(BoxBase(), QColor(Qt::red));
    EXPECT_EQ(Frame->cbFindValue->lineEdit()->palette().color(QPalette::Text), QColor(Qt::white));
    Frame->cbFindValue->setEditText(QStringLiteral("beta"));
    Frame->btnFindNext->click();
    // Only the fail colour is ruled out, since the normal base colour depends on the palette in
    // use.
    EXPECT_NE(BoxBase(), QColor(Qt::red));
    EXPECT_EQ(Frame->ATViewer1->SelStart(), 6);
}

TEST_F(ViewerFindBar, FindNextWithTheBarClosedSearchesOnceAndHexStaysOffFromTheMenu)
{
    OpenText("w1 x w1 x w1");
    Frame->FLastSearchContent = QStringLiteral("w1");
    Frame->SpTBXpopFindNext->trigger();
    ASSERT_FALSE(Frame->pnlSearch->isHidden());
    // The matches are at 0, 5 and 10. Opening the bar and searching must count as one step: a
    // second search would already stand at 5.
    EXPECT_EQ(Frame->ATViewer1->SelStart(), 0);
    Frame->SpTBXpopFindNext->trigger();
    EXPECT_EQ(Frame->ATViewer1->SelStart(), 5);
    Frame->SpTBXpopFindPrev->trigger();
    EXPECT_EQ(Frame->ATViewer1->SelStart(), 0);
    Frame->btnFindDoneClick();

    // Hexadecimal survives only with a value that is one (no selection and
    // no word at the caret to take its place).
    Frame->ATViewer1->SelectNone();
    Frame->ATViewer1->TLBinHex()->ChangeCaretTextPos(12);
    Frame->FLastSearchHexa = true;
    // The bytes 77 31 are "w1". With the caret at the end of the text, at 12, the search has to go
    // round to reach the match at 0.
    Frame->FLastSearchContent = QStringLiteral("77 31");
    Frame->SpTBXpopFindNext->trigger();
    EXPECT_TRUE(Frame->btnFindHexa->isChecked());
    EXPECT_EQ(Frame->ATViewer1->SelStart(), 0);
    Frame->btnFindDoneClick();
    // The match at 0 is still selected, and its text "w1" isn't a hexadecimal value, so opening
    // the bar switches the mode off.
    Frame->SpTBXpopFind->trigger();
    EXPECT_FALSE(Frame->btnFindHexa->isChecked());
    EXPECT_FALSE(Frame->FLastSearchHexa);
}

TEST_F(ViewerFindBar, HistoryKeepsTheFortyLatestValues)
{
    QByteArray content;
    for (int i = 0; i < 45; ++i)
        content += "v" + QByteArray::number(i) + " ";
    OpenText(content);
    Frame->SpTBXpopFind->trigger();
    for (int i = 0; i < 45; ++i) {
        Frame->cbFindValue->setEditText(QStringLiteral("v%1").arg(i));
        // Each click searches and puts the value in front of the history. After 45 values the five
        // oldest, v0 to v4, have dropped out, which leaves v5 last at index 39.
        Frame->btnFindNext->click();
    }
    Frame->cbFindValue->setEditText(QStringLiteral("V44")); // same value, other case: no new entry
    Frame->btnFindNext->click();
    EXPECT_EQ(Frame->cbFindValue->count(), 40);
    EXPECT_EQ(TrovelanderSetting::ContentStrings.size(), 40);
    // Compared in lower case because either spelling, "v44" or "V44", may be the one that is kept.
    EXPECT_EQ(Frame->cbFindValue->itemText(0).toLower(), QStringLiteral("v44"));
    EXPECT_EQ(Frame->cbFindValue->itemText(39), QStringLiteral("v5"));
    // A blank value does not go into the history.
    Frame->cbFindValue->setEditText(QStringLiteral("  "));
    Frame->btnFindNext->click();
    EXPECT_EQ(Frame->cbFindValue->count(), 40);
}

// No file is opened here, so the Find action has no view to search and must leave the bar hidden.
TEST_F(ViewerFindBar, NoViewShowingOpensNoBar)
{
    Frame->SpTBXpopFind->trigger();
    EXPECT_TRUE(Frame->pnlSearch->isHidden());
    // A shortcut works in the frame only if the action has been added to a widget there, so this
    // is checked along with the keys.
    EXPECT_TRUE(Frame->actions().contains(Frame->SpTBXpopFind));
    EXPECT_EQ(Frame->SpTBXpopFind->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F));
    EXPECT_EQ(Frame->SpTBXpopFindNext->shortcut(), QKeySequence(Qt::Key_F3));
    EXPECT_EQ(Frame->SpTBXpopFindPrev->shortcut(), QKeySequence(Qt::SHIFT | Qt::Key_F3));
    EXPECT_EQ(Frame->SpTBXpopGoto->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_G));
}

TEST(ViewerSearchCode, InitTakesTheSelectionWithoutLineEnds)
{
    QsciScintilla ed;
    ed.setText(QStringLiteral("x\r\n\r\nab\r\ncd\ny"));
    // The selection runs from the first line end at 1 to just after "cd" at 11. Dropping its CR
    // and LF characters joins "ab" and "cd" into one value, while the position still counts them
    // and stays 11.
    ed.SendScintilla(QsciScintillaBase::SCI_SETSEL, 1L, 11L);
    TTLViewerSearch search;
    search.SetViewerObject(&ed);
    search.Init();
    EXPECT_EQ(search.SearchValue(), QStringLiteral("abcd"));
    EXPECT_EQ(search.ViewerObjectCurrentPosition(), 11);
}

TEST_F(ViewerFindBar, HugeFilesOpenTheBarWithHighlightingOff)
{
    const QString p = Dir.filePath(QStringLiteral("huge.bin"));
    {
        // The block closes the file before the frame opens the same path.
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(524288000)); // sparse
    }
    // Asks for highlighting beforehand, so that finding it off below is due to the size of the
    // file and not to a default.
    Frame->FLastSearchHighlightAll = true;
    ASSERT_TRUE(Frame->Open(p));
    Frame->show();
    Frame->SpTBXpopFind->trigger();
    ASSERT_FALSE(Frame->pnlSearch->isHidden());
    EXPECT_FALSE(Frame->btnFindHighlightAll->isChecked());
    EXPECT_FALSE(GTLViewerSearch().HighlightAll());
    Frame->btnFindHighlightAll->click(); // by hand it still goes on
    EXPECT_TRUE(GTLViewerSearch().HighlightAll());
    EXPECT_TRUE(Frame->FLastSearchHighlightAll);
    Frame->btnFindDoneClick();
    // Closing switches highlighting off in the search object, but the choice made by hand is kept
    // in the settings.
    EXPECT_FALSE(GTLViewerSearch().HighlightAll());
    EXPECT_TRUE(ViewerIniKeeper->ViFindHighlightAll);
}

// The viewer frame's status bar: the label texts from the views' numbers,
// and the bar over real files in the text view's layouts.
#include <gtest/gtest.h>

#include "../support/TestSupport.h"
#include "ViewerFrameFixture.h"
#include "foundation/TLCommons.h"
#include "foundation/libFileFolderFcts.h"
#include "settings/TrovelanderSetting.h"
#include "viewer/TLATViewer.h"
#include "viewer/TLViewerStatusText.h"
#include "viewer/code/frmScintilla.h"
#include "viewer/frmViewer.h"
#include "viewer/frmViewerIni.h"

#include <Qsci/qsciscintilla.h>

#include <QLabel>
#include <QMenu>
#include <QTextEdit>
#include <QToolButton>

namespace {

// Checks the status bar in two stages. The first tests call plain functions: converters turn each
// view's own counting into a TStatusPlace, whose row, column and position start at 1, and
// StatusTexts turns such a place and the file size into label texts. The later tests open real
// files in a frame built by ViewerStatusTest and read the labels back after caret and selection
// moves. In the text and rich text layouts the labels follow those moves without a further call,
// while the code view test calls CheckSetStatusBar after each change.
struct TTextsCase
{
    const char *Name;
    TStatusPlace Place;
    // Handed to StatusTexts but without influence on the four texts of the row. The file size
    // label is checked on its own below the loop.
    int64_t Size;
    const char *Row, *Column, *Offset, *Selection;
};

// The offset shown is Position - 1, in decimal and in hex padded to at least eight digits:
// Position 5 gives "4 (0x00000004)". Rows and columns of 0 or -3 count as unknown and show "--",
// while the offset falls back to 0 and never shows a dash.
TEST(ViewerStatusText, LabelTexts)
{
    const TTextsCase cases[] = {
        {"start", {1, 1, 1, 0}, 10, "Row: 1", "Column: 1", "Offset: 0 (0x00000000)", "Selection length: 0"},
        {"row and column unknown",
         {0, -3, 5, 2},
         10,
         "Row: --",
         "Column: --",
         "Offset: 4 (0x00000004)",
         "Selection length: 2"},
        {"hex upper case",
         {12, 40, 0xABCDEF + 1, 17},
         10,
         "Row: 12",
         "Column: 40",
         "Offset: 11259375 (0x00ABCDEF)",
         "Selection length: 17"},
        // Beyond 4 GiB the offset takes more than eight digits.
        {"large",
         {1, 1, 0x123456789ll + 1, 0},
         10,
         "Row: 1",
         "Column: 1",
         "Offset: 4886718345 (0x123456789)",
         "Selection length: 0"},
        // A caret not placed yet (position 0) shows the start, not -1.
        {"no caret", {0, 0, 0, 0}, 0, "Row: --", "Column: --", "Offset: 0 (0x00000000)", "Selection length: 0"},
    };
    for (const TTextsCase &c : cases) {
        SCOPED_TRACE(c.Name);
        const TStatusTexts t = StatusTexts(c.Place, c.Size);
        EXPECT_EQ(t.Row, QString::fromLatin1(c.Row));
        EXPECT_EQ(t.Column, QString::fromLatin1(c.Column));
        EXPECT_EQ(t.Offset, QString::fromLatin1(c.Offset));
        EXPECT_EQ(t.Selection, QString::fromLatin1(c.Selection));
    }
    // The rounded part is built with GetFormattedSize itself, so these two checks fix the exact
    // byte count and the layout around it, not the wording of the rounded size.
    EXPECT_EQ(StatusTexts({}, 1536).FileSize,
              QStringLiteral("File size: 1536 (") + GetFormattedSize(1536.0, sfDynamic) + u')');
    EXPECT_EQ(StatusTexts({}, 0).FileSize, QStringLiteral("File size: 0 (") + GetFormattedSize(0.0, sfDynamic) + u')');
}

// Each converter gets its view's raw numbers and must return counts from 1. The rich text column
// comes from the position and the start of the line: position 10 in a line starting at 8 gives 10
// - 8 + 1 = 3. For Unicode the position is (offset - 1) / 2 + 1, so 7 gives 4, and an odd
// selection of 3 bytes is cut down to 1 character.
TEST(ViewerStatusText, PlacesFromEachView)
{
    const struct
    {
        const char *Name;
        TStatusPlace Got, Want;
    } cases[] = {
        // The code view counts from 0.
        {"code view start", StatusPlaceFromCodeView(0, 0, 0, 0), {1, 1, 1, 0}},
        {"code view", StatusPlaceFromCodeView(57, 3, 9, 4), {4, 10, 58, 4}},
        {"text", StatusPlaceFromTextView(8, 2, 3, 5, false), {2, 3, 8, 5}},
        // Unicode: byte offset 4 (offset 5 as the view reports) is character
        // 2; six selected bytes are three characters; the column already
        // counts characters.
        {"Unicode", StatusPlaceFromTextView(5, 1, 3, 6, true), {1, 3, 3, 3}},
        {"Unicode start", StatusPlaceFromTextView(1, 1, 1, 0, true), {1, 1, 1, 0}},
        {"Unicode odd selection", StatusPlaceFromTextView(7, 1, 4, 3, true), {1, 4, 4, 1}},
        {"rich text", StatusPlaceFromRichText(10, 2, 8, 4), {3, 3, 11, 4}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(c.Got.Row, c.Want.Row);
        EXPECT_EQ(c.Got.Column, c.Want.Column);
        EXPECT_EQ(c.Got.Position, c.Want.Position);
        EXPECT_EQ(c.Got.Selection, c.Want.Selection);
    }
    // The code view's offset label at its very start.
    EXPECT_EQ(StatusTexts(StatusPlaceFromCodeView(0, 0, 0, 0), 3).Offset, QStringLiteral("Offset: 0 (0x00000000)"));
}

// An empty type name must leave the bare caption, without a trailing dash. The code view suffixes
// bring their own " - ", so they can be put straight after that bare caption, which gives
// "Codepage type - UTF8" and the like.
TEST(ViewerStatusText, CodepageCaptions)
{
    EXPECT_EQ(StatusCodepageCaption(QString()), QStringLiteral("Codepage type"));
    EXPECT_EQ(StatusCodepageCaption(QStringLiteral("OEM (DOS)")), QStringLiteral("Codepage type - OEM (DOS)"));
    EXPECT_EQ(StatusCodeViewEncodingSuffix(TEncoding::ekAnsi), QStringLiteral(" - ANSI"));
    EXPECT_EQ(StatusCodeViewEncodingSuffix(TEncoding::ekUnicode), QStringLiteral(" - Unicode (LE)"));
    EXPECT_EQ(StatusCodeViewEncodingSuffix(TEncoding::ekBigEndianUnicode), QStringLiteral(" - Unicode (BE)"));
    EXPECT_EQ(StatusCodeViewEncodingSuffix(TEncoding::ekUTF8), QStringLiteral(" - UTF8"));
}

class ViewerStatusTest : public ViewerFrameFixture
{
protected:
    ViewerStatusTest() : ViewerFrameFixture(kFrameByTest) {}
    void SetUp() override
    {
        // A fatal failure in the base SetUp ends this one too. Without the wrapper MakeFrame would
        // still run on a fixture that is only half set up.
        ASSERT_NO_FATAL_FAILURE(ViewerFrameFixture::SetUp());
        MakeFrame(std::make_unique<TTextOnlyRenderers>());
    }
    // Joins the four caret labels into one line, so that a single comparison covers them all and a
    // failure shows the whole state of the bar. File size, line end and code page are not part of
    // it.
    QString Labels() const
    {
        return QStringList{Frame->stb1lblRow->text(), Frame->stb1lblColumn->text(), Frame->stb1lblOffset->text(),
                           Frame->stb1lblSelect->text()}
            .join(QStringLiteral(" | "));
    }
};

TEST_F(ViewerStatusTest, ControlsOfBothRows)
{
    for (const char *name :
         {"stb1lblRow", "stb1lblColumn", "stb1lblOffset", "stb1lblSelect", "stb1lblFileSize", "stb1lblEOL"})
        EXPECT_NE(Frame->stb1->findChild<QLabel *>(QString::fromLatin1(name)), nullptr) << name;
    EXPECT_NE(Frame->stb2->findChild<QToolButton *>(QStringLiteral("btnCodepage")), nullptr);
    EXPECT_NE(Frame->stb2->findChild<QLabel *>(QStringLiteral("stb1lbCodePage")), nullptr);
    // The button has to open the very menu object the frame keeps as SpTBXCodepage, since a later
    // test compares the captions of the two.
    EXPECT_EQ(Frame->btnCodepage->menu(), Frame->SpTBXCodepage);
    // Nothing shown yet: no status.
    EXPECT_FALSE(Visible(Frame->pnlStatusBars));
}

TEST_F(ViewerStatusTest, FollowsTheCaretAndSelectionOfTheTextView)
{
    // The content is 6 + 7 + 6 = 19 bytes with its line breaks, the number expected in the file
    // size label. The second line starts at byte 6, which puts byte 9 in column 9 - 6 + 1 = 4.
    ASSERT_TRUE(Frame->Open(Make(QStringLiteral("lines.txt"), "first\nsecond\nthird\n")));
    ASSERT_EQ(Frame->CurrentMode(), vTLmodeText);
    EXPECT_TRUE(Visible(Frame->pnlStatusBars));
    // The text view offers its code page through the button, so the plain code page label must
    // stay hidden. The code view does it the other way round.
    EXPECT_TRUE(Visible(Frame->btnCodepage));
    EXPECT_FALSE(Visible(Frame->stb1lbCodePage));
    EXPECT_FALSE(Visible(Frame->stb1lblEOL));
    EXPECT_EQ(Frame->stb1lblFileSize->text(),
              QStringLiteral("File size: 19 (") + GetFormattedSize(19.0, sfDynamic) + u')');
    // Byte 9 is the 4th character of the second line.
    Frame->ATViewer1->TLBinHex()->ChangeCaretTextPos(9);
    EXPECT_EQ(Labels(), QStringLiteral("Row: 2 | Column: 4 | Offset: 9 (0x00000009) | Selection length: 0"));
    Frame->ATViewer1->SetSelection(6, 7, true);
    EXPECT_TRUE(Frame->stb1lblSelect->text() == QStringLiteral("Selection length: 7")) << Labels().toStdString();
    EXPECT_TRUE(Frame->btnCodepage->text().startsWith(QStringLiteral("Codepage type - ")));
    // The button repeats the menu's title, so a change to one caption has to reach the other.
    EXPECT_EQ(Frame->btnCodepage->text(), Frame->SpTBXCodepage->title());
}

TEST_F(ViewerStatusTest, UnicodeLayoutsCountCharacters)
{
    // Mark, then "ABCD" in UTF-16 LE: 10 bytes.
    const QByteArray wide("\xff\xfe"
                          "A\x00"
                          "B\x00"
                          "C\x00"
                          "D\x00",
                          10);
    // The length of 10 is passed because the text holds zero bytes, at which a plain C string
    // would end. The literal is cut after each escape since A to D are hex digits: in one piece,
    // "\x00B" would be read as a single escape.
    ASSERT_TRUE(Frame->Open(Make(QStringLiteral("wide.txt"), wide)));
    ASSERT_EQ(Frame->CurrentMode(), vTLmodeUnicode);
    // Four selected bytes are two characters. The selection is made first and must survive the
    // caret move that follows. Caret byte 6 then shows as offset 6 / 2 = 3, so the two-byte mark
    // counts as one character.
    Frame->ATViewer1->SetSelection(4, 4, true);
    Frame->ATViewer1->TLBinHex()->ChangeCaretTextPos(6);
    EXPECT_EQ(Frame->stb1lblOffset->text(), QStringLiteral("Offset: 3 (0x00000003)"));
    EXPECT_EQ(Frame->stb1lblSelect->text(), QStringLiteral("Selection length: 2"));
    EXPECT_EQ(Frame->btnCodepage->text(), QStringLiteral("Codepage type - Unicode (UTF-16 LE)"));
    // The Unicode-hex layout keeps the bar, with the same counting.
    Frame->TBXItModeUHexClick(nullptr);
    ASSERT_EQ(Frame->CurrentMode(), vTLmodeUHex);
    EXPECT_TRUE(Visible(Frame->pnlStatusBars));
    Frame->ATViewer1->TLBinHex()->ChangeCaretTextPos(8);
    EXPECT_EQ(Frame->stb1lblOffset->text(), QStringLiteral("Offset: 4 (0x00000004)"));
}

TEST_F(ViewerStatusTest, CodeViewCountsFromItsEditor)
{
    const QByteArray text("alpha\nbeta gamma\n");
    ASSERT_TRUE(Frame->Open(Make(QStringLiteral("code.txt"), text)));
    // Opening the file may leave the frame without a code editor, so one is made here under the
    // panel of the main view. An editor that already exists is used again.
    if (!Frame->frmScintilla)
        Frame->frmScintilla = new TfrmScintilla(Frame->pnlMainViewFile);
    QsciScintilla *ed = Frame->frmScintilla->editor;
    ed->setText(QString::fromUtf8(text));
    Frame->frmScintilla->SetCharSet(TEncoding::UTF8());
    // The views are swapped by hand and the text is put into the editor directly, so the bar is
    // tested without the frame's own way into the code view.
    Frame->ATViewer1->hide();
    Frame->frmScintilla->show();
    ed->SendScintilla(QsciScintillaBase::SCI_GOTOPOS, 0);
    Frame->CheckSetStatusBar();
    EXPECT_EQ(Labels(), QStringLiteral("Row: 1 | Column: 1 | Offset: 0 (0x00000000) | Selection length: 0"));
    EXPECT_TRUE(Visible(Frame->pnlStatusBars));
    EXPECT_TRUE(Visible(Frame->stb1lbCodePage));
    EXPECT_FALSE(Visible(Frame->btnCodepage));
    EXPECT_EQ(Frame->stb1lbCodePage->text(), QStringLiteral("Codepage type - UTF8"));
    ed->SendScintilla(QsciScintillaBase::SCI_SETSEL, 7, 10);
    Frame->CheckSetStatusBar();
    EXPECT_EQ(Labels(), QStringLiteral("Row: 2 | Column: 5 | Offset: 10 (0x0000000A) | Selection length: 3"));
    Frame->frmScintilla->SetCharSet(TEncoding::BigEndianUnicode());
    Frame->CheckSetStatusBar();
    EXPECT_EQ(Frame->stb1lbCodePage->text(), QStringLiteral("Codepage type - Unicode (BE)"));
}

TEST_F(ViewerStatusTest, RichTextHidesTheCodePageAndAFolderHidesTheBar)
{
    ASSERT_TRUE(Frame->Open(Make(QStringLiteral("doc.rtf"), "{\\rtf1\\ansi first\\par second line\\par}")));
    ASSERT_EQ(Frame->CurrentMode(), vTLmodeRTF);
    EXPECT_TRUE(Visible(Frame->pnlStatusBars));
    EXPECT_FALSE(Visible(Frame->btnCodepage));
    EXPECT_FALSE(Visible(Frame->stb1lbCodePage));
    QTextEdit *rich = Frame->ATViewer1->RichEdit();
    QTextCursor c = rich->textCursor();
    // The first "line" in the document stands in the second paragraph, after the seven characters
    // of "second ", hence column 8. Searching for the word avoids a fixed position that would
    // depend on how the RTF is read.
    c.setPosition(rich->document()->find(QStringLiteral("line")).selectionStart());
    // textCursor() returns a copy, so moving it changes nothing on screen until it is set back.
    // Setting it is what moves the caret and with it the labels.
    rich->setTextCursor(c);
    // "second line": row 2, the caret at character 8 of its line.
    EXPECT_EQ(Frame->stb1lblRow->text(), QStringLiteral("Row: 2"));
    EXPECT_EQ(Frame->stb1lblColumn->text(), QStringLiteral("Column: 8"));

    // Opening a folder in the same frame must take away the bar that the file before it had shown.
    ASSERT_TRUE(Frame->Open(Dir.path()));
    EXPECT_FALSE(Visible(Frame->pnlStatusBars));
}

} // namespace

// The viewer frame's Edit menu: which commands show and work, the three copy
// forms read back from the clipboard, select line/all, the code-page menu
// and the open-with menus and bars over fixture desktop applications.
#include <gtest/gtest.h>

#include "../support/MessageApiDouble.h"
#include "../support/TestSupport.h"
#include "ViewerFrameFixture.h"
#include "settings/TrovelanderSetting.h"
#include "shellui/uAssocHandlers.h"
#include "options/frmOptions.h"
#include "viewer/TLATViewer.h"
#include "viewer/TLCodePages.h"
#include "viewer/TLViewerEditMenu.h"
#include "viewer/code/frmScintilla.h"
#include "viewer/frmViewer.h"
#include "viewer/frmViewerIni.h"

#include <QPushButton>
#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>

using testsupport::WaitFor;
using testsupport::WriteFile;

namespace {

// Builds n consecutive byte values starting at first. With the default 0x41, Bytes(20) is the
// letters A to T, so a hex column and its text column can be read off without a table.
QByteArray Bytes(int n, int first = 0x41)
{
    QByteArray b;
    for (int i = 0; i < n; ++i)
        b.append(char(first + i));
    return b;
}

// ---------------------------------------------------------------------------
// The predicates

struct TRuleCase
{
    // Shown through SCOPED_TRACE, so a failure names the row of the table it came from.
    const char *Name;
    // Filled by position: target, mode, bytes per character, file size, selection start, selection
    // length, and whether the code view exists. The last one decides whether the lexers show in a
    // hex layout.
    TEditMenuFacts Facts;
    // Visible / enabled, in the order of TEditMenuRules (a hidden command
    // keeps its enabled state).
    const char *Visible;
    // Ten characters, '1' for enabled. A hidden command still has its own digit: "text, nothing
    // selected" hides the hexa copies, and their places 4 and 5 read 0 here because nothing is
    // selected, while "text, some selected" has 1 there.
    const char *Enabled;
};

// Turns the rules into one string so that a whole row is compared at once; visible picks which of
// the two states is read. A mismatch shows its command by its place: a difference in the ninth
// character is the lexers.
std::string Flags(const TEditMenuRules &r, bool visible)
{
    // This order is the key to every string in the table. A command inserted here shifts the
    // digits after it, so all rows have to change with it.
    const TEditItemState items[] = {r.SelectLine, r.SelectAll,    r.Copy, r.CopyHexaValues, r.CopyHexaView,
                                    r.Find,       r.FindNextPrev, r.Goto, r.Lexers,         r.CodePages};
    std::string s;
    for (const TEditItemState &i : items)
        s += (visible ? i.Visible : i.Enabled) ? '1' : '0';
    return s;
}

TEST(ViewerEditMenuRules, TableOfVisibleAndEnabledCommands)
{
    using T = TEditTarget;
    // Select all is disabled when the selection already covers the file, rounded down to whole
    // characters. At two bytes per character, 7 bytes round to 6: a selection of 6 gives "10..."
    // and one of 4 gives "11...". Copy needs a selection, while Find needs only a file with at
    // least one whole character.
    const TRuleCase cases[] = {
        // An empty file: Go to, lexers and code pages hidden, everything else
        // disabled (the code view exists).
        {"empty file", {T::BinHex, vTLmodeHex, 1, 0, 0, 0, true}, "1111111000", "0000000000"},
        {"text, nothing selected", {T::BinHex, vTLmodeText, 1, 10, 3, 0, false}, "1110011101", "1100011111"},
        {"text, some selected", {T::BinHex, vTLmodeText, 1, 10, 3, 2, false}, "1110011101", "1111111111"},
        {"text, all selected", {T::BinHex, vTLmodeText, 1, 10, 0, 10, false}, "1110011101", "1011111111"},
        {"hex shows the hexa copies", {T::BinHex, vTLmodeHex, 1, 10, 0, 4, true}, "1111111111", "1111111111"},
        {"Unicode-hex too", {T::BinHex, vTLmodeUHex, 2, 10, 0, 4, false}, "1111111101", "1111111111"},
        // A 7-byte file in Unicode mode is fully selected at 6 bytes.
        {"Unicode, 6 of 7 bytes", {T::BinHex, vTLmodeUnicode, 2, 7, 0, 6, false}, "1110011101", "1011111111"},
        {"Unicode, 4 of 7 bytes", {T::BinHex, vTLmodeUnicode, 2, 7, 0, 4, false}, "1110011101", "1111111111"},
        // One byte is no character of two.
        {"Unicode, 1-byte file", {T::BinHex, vTLmodeUnicode, 2, 1, 0, 0, false}, "1110011000", "0000000000"},
        {"rich text: no select line", {T::RichText, vTLmodeRTF, 1, 50, 5, 5, false}, "0110011100", "1111111111"},
        {"code view", {T::CodeView, vTLmodeText, 1, 50, 0, 50, true}, "1110011110", "1011111111"},
        // A control without a selection: never all or something selected.
        {"other control", {T::Other, vTLmodeVideo, 1, 50, 0, 50, false}, "1110011100", "1100011111"},
        {"nothing to adjust", {T::None, vTLmodeText, 1, 50, 0, 0, true}, "0000000000", "0000000000"},
    };
    for (const TRuleCase &c : cases) {
        SCOPED_TRACE(c.Name);
        const TEditMenuRules r = EditMenuRules(c.Facts);
        EXPECT_EQ(Flags(r, true), c.Visible);
        EXPECT_EQ(Flags(r, false), c.Enabled);
    }
}

TEST(ViewerEditMenuRules, CharSizeAndNormalizedPos)
{
    // A position is rounded down to the start of its character. In the two-byte modes 7 becomes 6
    // and 1 becomes 0, while 8 and 0 are already on a boundary; in the one-byte modes 7 stays 7.
    const struct
    {
        TTLViewerMode Mode;
        int Size;
        int64_t In, Out;
    } cases[] = {
        {vTLmodeText, 1, 7, 7}, {vTLmodeBinary, 1, 7, 7}, {vTLmodeHex, 1, 7, 7},     {vTLmodeUnicode, 2, 7, 6},
        {vTLmodeUHex, 2, 7, 6}, {vTLmodeUHex, 2, 8, 8},   {vTLmodeUnicode, 2, 0, 0}, {vTLmodeUnicode, 2, 1, 0},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(EditCharSize(c.Mode), c.Size) << int(c.Mode);
        EXPECT_EQ(EditNormalizedPos(c.In, c.Mode), c.Out) << int(c.Mode) << " " << c.In;
    }
}

// ---------------------------------------------------------------------------
// The copy formats

TEST(ViewerCopyFormats, HexaValuesAreUpperCasePairsWithSingleSpaces)
{
    // No bytes give no text, without a stray space. The space stands between pairs only, so n
    // bytes make 3n - 1 characters.
    EXPECT_EQ(HexaValuesText(QByteArray()), QString());
    EXPECT_EQ(HexaValuesText(QByteArray("\x0a", 1)), QStringLiteral("0A"));
    // The length is passed because the data starts with a zero byte; without it the array would
    // end there and be empty.
    EXPECT_EQ(HexaValuesText(QByteArray("\x00\xff\x4a\x0d", 4)), QStringLiteral("00 FF 4A 0D"));
}

TEST(ViewerCopyFormats, HexaViewLinesAsTheHexLayoutShowsThem)
{
    // The two offsets are the start and the exclusive end of the selection, so 0x20 to 0x25 is
    // five bytes. The end sets the width of the offset column, and short lines are padded to keep
    // the text column in place: 16 - 5 = 11 groups of 3 blanks make 33.
    const auto ansi = HexaViewReadableTable(0);
    // Five bytes at 0x20: one line, 11 missing bytes of three blanks.
    EXPECT_EQ(HexaViewText(QByteArray("ABCDE"), 0x20, 0x25, ansi),
              QStringLiteral("20: | 41 42 43 44 45 ") + QString(33, u' ') + QStringLiteral("| ABCDE\r\n"));
    // Twenty bytes from 0: lines 00 and 10, the second with 12 padding groups.
    const QString twenty = HexaViewText(Bytes(20), 0, 20, ansi);
    // The second line holds the 4 bytes left over from 16, so 12 groups of 3 blanks, 36 in all,
    // fill it up. The last line also ends in a line break.
    EXPECT_EQ(twenty, QStringLiteral("00: | 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50 | ABCDEFGHIJKLMNOP\r\n"
                                     "10: | 51 52 53 54 ") +
                          QString(36, u' ') + QStringLiteral("| QRST\r\n"));
    // Control characters (C0, DEL and C1) read as dots; the rest in the
    // ANSI page (0x80 is the euro sign there, 0xE9 an e with acute).
    EXPECT_EQ(HexaViewText(QByteArray("\x00\x1f\x7f\x80\x9f\xa0\xe9", 7), 0, 7, ansi),
              QStringLiteral("00: | 00 1F 7F 80 9F A0 E9 ") + QString(27, u' ') + QStringLiteral("| .....") +
                  QChar(0xA0) + QChar(0xE9) + QStringLiteral("\r\n"))
        << "0x80 and 0x9F are C1 controls by value";
    // Lines start at the selection, not at a multiple of 16.
    EXPECT_TRUE(HexaViewText(Bytes(17), 5, 22, ansi).contains(QStringLiteral("\r\n15: | 51 ")));
}

TEST(ViewerCopyFormats, HexaViewOffsetWidthFollowsTheSelectionEnd)
{
    // The width is the smallest even number of hex digits that holds the end offset, and at least
    // 2. 65535 is FFFF and fits in 4, while 65536 is 10000, five digits, and takes 6. The pairs on
    // either side of each step catch a limit that is off by one.
    const struct
    {
        int64_t End;
        int Digits;
    } cases[] = {
        {0, 2},        {0xFF, 2},     {0x100, 4},        {65535, 4},          {65536, 6},
        {16777215, 6}, {16777216, 8}, {0xFFFFFFFFll, 8}, {0x100000000ll, 10},
    };
    for (const auto &c : cases)
        EXPECT_EQ(HexaViewOffsetDigits(c.End), c.Digits) << c.End;
    // The whole width shows in every line, the first one too.
    const auto ansi = HexaViewReadableTable(0);
    // The byte sits at 0xFFFF, which alone would need 4 digits, but the exclusive end 0x10000
    // needs 6, so the line starts with 00FFFF.
    EXPECT_TRUE(HexaViewText(QByteArray("A"), 0xFFFF, 0x10000, ansi).startsWith(QStringLiteral("00FFFF: | 41 ")));
    // The same step one width higher: the end 0x1000000 has 7 digits and is rounded up to 8.
    EXPECT_TRUE(HexaViewText(QByteArray("A"), 0xFFFFFF, 0x1000000, ansi).startsWith(QStringLiteral("00FFFFFF: | ")));
}

TEST(ViewerCopyFormats, HexaViewUnicodeUnitsWithLeftToRightOverrides)
{
    // U+202D forces left-to-right order. It goes before each unit of the text column, so
    // right-to-left characters in a file cannot rearrange the line once it is pasted.
    const QChar lro(0x202D);
    // Three characters: three 4-digit groups, five padding groups of five.
    const QString three = HexaViewTextUnicode(QStringLiteral("A\u00e9\u4e2d"), 0x10, 0x16);
    // A line has room for 8 units, each a group of 4 digits and a blank. The bytes 0x10 to 0x16
    // are 3 units, which leaves 5 groups of 5 blanks, 25 in all.
    EXPECT_EQ(three, QStringLiteral("10: | 0041 00E9 4E2D ") + QString(25, u' ') + QStringLiteral("| ") + lro +
                         QChar(u'A') + lro + QChar(0xE9) + lro + QChar(0x4E2D) + QStringLiteral("\r\n"));
    EXPECT_EQ(three.count(lro), 3);
    // Ten units: two lines 16 bytes apart, a control unit as a dot.
    const QString nine = HexaViewTextUnicode(QStringLiteral("abcdefgh\ni"), 0, 20);
    const QStringList lines = nine.split(QStringLiteral("\r\n"));
    // The text ends in a line break, so splitting it yields the two lines and one empty string
    // after them. The size is asserted because the lines are indexed below.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("00: | 0061 0062")));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("10: | 000A 0069 ") + QString(30, u' ') + QStringLiteral("| ")));
    EXPECT_TRUE(lines[1].endsWith(QString(lro) + u'.' + lro + u'i'));
    EXPECT_TRUE(lines[2].isEmpty());
}

// ---------------------------------------------------------------------------
// The frame

class ViewerMenusTest : public ViewerFrameFixture
{
protected:
    // The base is told that the test makes the frame itself, which lets SetUp choose the renderers
    // it is built with.
    ViewerMenusTest() : ViewerFrameFixture(kFrameByTest) {}
    void SetUp() override
    {
        // A fatal failure in the base only leaves the base's own function. The macro passes it on,
        // so no frame is built on a fixture that is not ready.
        ASSERT_NO_FATAL_FAILURE(ViewerFrameFixture::SetUp());
        MakeFrame(std::make_unique<TTextOnlyRenderers>());
    }
    QString Clipboard() const { return QApplication::clipboard()->text(); }
    // Emits the menu's signal without opening a menu on the screen. Visible and enabled states are
    // brought up to date by this signal, so a test calls it after each change of file, mode or
    // selection and before it reads them.
    void OpenEditMenu() { emit Frame->SpTBXMenuEdit->aboutToShow(); }
};

TEST_F(ViewerMenusTest, EditMenuHoldsItsItemsInOrder)
{
    QStringList names;
    // Separators become "-" and a submenu is listed by the name of its menu, since the action that
    // opens it is not the object that carries the name.
    for (QAction *a : Frame->SpTBXMenuEdit->actions())
        names << (a->isSeparator() ? QStringLiteral("-") : a->menu() ? a->menu()->objectName() : a->objectName());
    EXPECT_EQ(names, (QStringList{"SpTBXPopSelectLine", "SpTBXpopSelectAll", "SpTBXSaveSelToFile", "-", "SpTBXpopCopy",
                                  "SpTBXpopCopyHexVal", "SpTBXpopCopyHexaView", "-", "SpTBXpopFind",
                                  "SpTBXpopFindNext", "SpTBXpopFindPrev", "SpTBXpopGoto", "-", "SpTBXSubpopLexers",
                                  "SpTBXSubpopCodepage"}));
    EXPECT_EQ(Frame->SpTBXpopSelectAll->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_A));
    EXPECT_EQ(Frame->SpTBXpopCopy->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_C));
    EXPECT_EQ(Frame->SpTBXpopCopyHexVal->text(), QStringLiteral("Copy &hexa values"));
}

TEST_F(ViewerMenusTest, EmptyFileHidesAndDisablesTheCommands)
{
    ASSERT_TRUE(Frame->Open(Make(QStringLiteral("empty.txt"), QByteArray())));
    OpenEditMenu();
    // A submenu is shown or hidden in its parent through its menu action; the menu's own
    // visibility only says whether it is open at the moment.
    EXPECT_FALSE(Frame->SpTBXSubpopCodepage->menuAction()->isVisible());
    for (QAction *a : {Frame->SpTBXPopSelectLine, Frame->SpTBXpopSelectAll, Frame->SpTBXpopCopy}) {
        EXPECT_TRUE(a->isVisible()) << a->objectName().toStdString();
        EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
    }
    // A file with content, in hex: everything there, the copies once
    // something is selected.
    ASSERT_TRUE(Frame->Open(Make(QStringLiteral("ten.bin"), Bytes(10))));
    Frame->TBXItModeHexaClick(nullptr);
    OpenEditMenu();
    EXPECT_TRUE(Frame->SpTBXpopCopyHexaView->isVisible());
    EXPECT_FALSE(Frame->SpTBXpopCopyHexaView->isEnabled());
    EXPECT_TRUE(Frame->SpTBXSubpopCodepage->menuAction()->isVisible());
    // Three of the ten bytes are selected, enough for the copies but not the whole file, so Select
    // all has to stay enabled.
    Frame->ATViewer1->SetSelection(2, 3, true);
    OpenEditMenu();
    EXPECT_TRUE(Frame->SpTBXpopCopyHexaView->isEnabled());
    EXPECT_TRUE(Frame->SpTBXpopSelectAll->isEnabled());
    // Takes all 10 bytes, after which nothing is left to add and the next update of the menu
    // disables the command.
    Frame->SpTBXpopSelectAll->trigger();
    EXPECT_EQ(Frame->ATViewer1->SelLength(), 10);
    OpenEditMenu();
    EXPECT_FALSE(Frame->SpTBXpopSelectAll->isEnabled());
    // Text mode hides the hexa copies.
    Frame->TBXItModeTextClick(nullptr);
    OpenEditMenu();
    EXPECT_FALSE(Frame->SpTBXpopCopyHexVal->isVisible());
    EXPECT_TRUE(Frame->SpTBXPopSelectLine->isVisible());
}

TEST_F(ViewerMenusTest, CopiesReadBackFromTheClipboard)
{
    QByteArray content(0x40, '\0');
    // The first 0x20 bytes are control characters equal to their offsets. Letters follow from
    // offset 0x20, so 'A' is at 0x20, 'Z' at 0x39, and the next 'A' at 0x3A.
    for (int i = 0; i < content.size(); ++i)
        content[i] = char(i < 0x20 ? i : 0x41 + (i - 0x20) % 26);
    ASSERT_TRUE(Frame->Open(Make(QStringLiteral("data.bin"), content)));
    Frame->TBXItModeHexaClick(nullptr);
    ASSERT_EQ(Frame->CurrentMode(), vTLmodeHex);
    Frame->ATViewer1->SetSelection(0x20, 5, true);

    // Emptied first, so that text left by an earlier copy cannot satisfy the comparison.
    QApplication::clipboard()->clear();
    Frame->SpTBXpopCopyHexaView->trigger();
    // The selection ends at 0x25, which fits in 2 digits, and its 5 bytes leave 11 groups of 3
    // blanks.
    EXPECT_EQ(Clipboard(), QStringLiteral("20: | 41 42 43 44 45 ") + QString(33, u' ') + QStringLiteral("| ABCDE\r\n"));
    Frame->SpTBXpopCopyHexVal->trigger();
    EXPECT_EQ(Clipboard(), QStringLiteral("41 42 43 44 45"));
    Frame->SpTBXpopCopy->trigger();
    EXPECT_EQ(Clipboard(), QStringLiteral("ABCDE"));
    // Control bytes stay bytes in the hex column and dots in the text.
    Frame->ATViewer1->SetSelection(0x1E, 3, true);
    // The selection straddles the border between control bytes and letters: 1E and 1F become dots
    // and 41 is 'A'. Three bytes leave 13 groups of 3 blanks, 39 in all.
    Frame->SpTBXpopCopyHexaView->trigger();
    EXPECT_EQ(Clipboard(), QStringLiteral("1E: | 1E 1F 41 ") + QString(39, u' ') + QStringLiteral("| ..A\r\n"));

    // Outside the hex layouts the hexa view copies nothing.
    Frame->TBXItModeBinaireClick(nullptr);
    // A known text is put there first, so the check tells a copy that does nothing from one that
    // empties the clipboard.
    QApplication::clipboard()->setText(QStringLiteral("unchanged"));
    Frame->SpTBXpopCopyHexaView->trigger();
    EXPECT_EQ(Clipboard(), QStringLiteral("unchanged"));
}

TEST_F(ViewerMenusTest, HexaCopiesOfAHugeSelectionStopAtTheirLimit)
{
    // The file is 32 bytes longer than the limit, and the last byte inside the limit differs from
    // all the others. A cut one byte too early loses the AB at the end, and one too late puts a 78
    // after it.
    QByteArray big(int(kHexaCopyLimit) + 32, 'x');
    big[int(kHexaCopyLimit) - 1] = '\xAB';
    ASSERT_TRUE(Frame->Open(Make(QStringLiteral("big.bin"), big)));
    Frame->TBXItModeHexaClick(nullptr);
    Frame->SpTBXpopSelectAll->trigger();
    Frame->SpTBXpopCopyHexVal->trigger();
    const QString values = Clipboard();
    // Each byte takes two digits and a space, and the last has no space after it. The last line
    // starts at 0xFFFFF0, so the limit is 16,777,216 bytes and the text has 50,331,647 characters.
    EXPECT_EQ(values.size(), kHexaCopyLimit * 3 - 1);
    EXPECT_TRUE(values.endsWith(QStringLiteral("78 AB")));
    Frame->SpTBXpopCopyHexaView->trigger();
    const QString view = Clipboard();
    // The offsets are as wide as the whole selection needs (its end is
    // beyond 16,777,215); the last line is the limit's last.
    EXPECT_TRUE(view.startsWith(QStringLiteral("00000000: | 78 78 ")));
    // The limit is a multiple of 16, so there are only full lines and no padding: 1,048,576 of
    // them.
    EXPECT_EQ(view.count(QStringLiteral("\r\n")), kHexaCopyLimit / 16);
    EXPECT_TRUE(view.endsWith(QStringLiteral("78 AB | xxxxxxxxxxxxxxx") + QChar(0xAB) + QStringLiteral("\r\n")));
    // Only the bytes are cut at the limit, not the offset width. The selection ends at 0x1000020,
    // 7 digits rounded up to 8, so even the last line carries two leading zeros.
    EXPECT_TRUE(view.contains(QStringLiteral("\r\n00FFFFF0: | ")));
}

TEST_F(ViewerMenusTest, HexaViewShowsTheFileBytesWhateverTheEncoding)
{
    // "é" in UTF-8: the hex column shows the file's two bytes.
    ASSERT_TRUE(Frame->Open(Make(QStringLiteral("utf8.txt"), QByteArray("x\xc3\xa9y"))));
    Frame->TBXItModeHexaClick(nullptr);
    // Three characters but four bytes: in hex the selection counts bytes, and a copy that went
    // through decoded text would lose C3 A9.
    Frame->ATViewer1->SetSelection(0, 4, true);
    Frame->SpTBXpopCopyHexaView->trigger();
    EXPECT_TRUE(Clipboard().startsWith(QStringLiteral("00: | 78 C3 A9 79 "))) << Clipboard().toStdString();
}

TEST_F(ViewerMenusTest, UnicodeHexCopiesCodeUnitsAndUnicodeCopiesText)
{
    // UTF-16 LE with its mark, then "Añ中".
    const QByteArray wide("\xff\xfe"
                          "A\x00\xf1\x00\x2d\x4e",
                          8);
    // Eight bytes: the two of the mark and three units of two bytes each. The literal is split
    // after \xfe because 'A' is also a hex digit and would be read as part of the escape.
    ASSERT_TRUE(Frame->Open(Make(QStringLiteral("wide.txt"), wide)));
    Frame->TBXItModeUHexClick(nullptr);
    ASSERT_EQ(Frame->CurrentMode(), vTLmodeUHex);
    // Starts at 2 to leave the mark out; the 6 bytes are the three units.
    Frame->ATViewer1->SetSelection(2, 6, true);
    Frame->SpTBXpopCopyHexaView->trigger();
    const QChar lro(0x202D);
    // The offset is still the byte position in the file, so the line starts at 02 although the
    // mark is not copied. Three units leave 5 groups of 5 blanks.
    EXPECT_EQ(Clipboard(), QStringLiteral("02: | 0041 00F1 4E2D ") + QString(25, u' ') + QStringLiteral("| ") + lro +
                               u'A' + lro + QChar(0xF1) + lro + QChar(0x4E2D) + QStringLiteral("\r\n"));
    // In the Unicode layouts the hexa values are the text.
    Frame->SpTBXpopCopyHexVal->trigger();
    EXPECT_EQ(Clipboard(), QStringLiteral("A\u00f1\u4e2d"));
    // Big endian as chosen in the code-page menu.
    QAction *be = Frame->SpTBXCodepage->findChild<QAction *>(QStringLiteral("itCodepageUTF16BE"));
    ASSERT_NE(be, nullptr);
    be->trigger();
    EXPECT_TRUE(Frame->ATViewer1->TLBinHex()->UnicodeBigEndian());
    Frame->SpTBXpopCopyHexaView->trigger();
    // The selection is still the same 6 bytes, only read with the high byte first: 41 00 is now
    // 4100, F1 00 is F100 and 2D 4E is 2D4E.
    EXPECT_TRUE(Clipboard().startsWith(QStringLiteral("02: | 4100 F100 2D4E "))) << Clipboard().toStdString();
}

TEST_F(ViewerMenusTest, SelectLineTakesTheCaretLine)
{
    ASSERT_TRUE(Frame->Open(Make(QStringLiteral("lines.txt"), "first\nsecond line\nthird\n")));
    ASSERT_EQ(Frame->CurrentMode(), vTLmodeText);
    // "first" and its line break fill bytes 0 to 5, so the second line starts at 6 and position 9
    // is inside it. The caret is off the line's start to show that the command finds the start
    // itself.
    Frame->ATViewer1->TLBinHex()->ChangeCaretTextPos(9);
    Frame->SpTBXPopSelectLine->trigger();
    Frame->SpTBXpopCopy->trigger();
    // Compares only the beginning, which leaves open whether the line break belongs to the copied
    // line.
    EXPECT_TRUE(Clipboard().startsWith(QStringLiteral("second line"))) << Clipboard().toStdString();
}

TEST_F(ViewerMenusTest, TheTextContextMenuShowsTheEditItems)
{
    ASSERT_TRUE(Frame->Open(Make(QStringLiteral("a.txt"), "abc")));
    QWidget *view = Frame->ATViewer1->TLBinHex();
    EXPECT_EQ(view->contextMenuPolicy(), Qt::CustomContextMenu);
    EXPECT_EQ(Frame->ATViewer1->RichEdit()->contextMenuPolicy(), Qt::CustomContextMenu);
    // Called with the control the menu is for, as the commands depend on it: the text view has a
    // line selection and the rich-text control does not.
    Frame->SpTBXPopupMenuTextsPopup(view);
    EXPECT_TRUE(Frame->SpTBXPopupMenuTexts->actions().contains(Frame->SpTBXpopCopy));
    EXPECT_TRUE(Frame->SpTBXPopupMenuTexts->actions().contains(Frame->SpTBXPopSelectLine));
    // The rich-text control has no line selection.
    Frame->SpTBXPopupMenuTextsPopup(Frame->ATViewer1->RichEdit());
    EXPECT_FALSE(Frame->SpTBXPopSelectLine->isVisible());
}

TEST_F(ViewerMenusTest, CodeViewCommandsWorkOnTheEditor)
{
    const QByteArray text("alpha\nbeta gamma\nend\n");
    ASSERT_TRUE(Frame->Open(Make(QStringLiteral("code.txt"), text)));
    // The code view as it shows a file: the editor over the text view.
    if (!Frame->frmScintilla)
        Frame->frmScintilla = new TfrmScintilla(Frame->pnlMainViewFile);
    // Opening the file may have made the code view already; otherwise one was just created as a
    // child of the main panel. With the text view hidden and the editor shown, the Edit commands
    // below act on the editor.
    QsciScintilla *ed = Frame->frmScintilla->editor;
    ed->setText(QString::fromUtf8(text));
    Frame->ATViewer1->hide();
    Frame->frmScintilla->show();

    // "alpha" and its line break are 6 bytes, so position 8 is the 't' of "beta". The line runs
    // from 6 to 17, its 11 characters including the break.
    ed->SendScintilla(QsciScintillaBase::SCI_GOTOPOS, 8);
    Frame->SpTBXPopSelectLine->trigger();
    EXPECT_EQ(ed->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONSTART), 6);
    EXPECT_EQ(ed->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONEND), 17);
    // The caret ends at the start of the line rather than at the end of the selection.
    EXPECT_EQ(ed->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS), 6);
    Frame->SpTBXpopCopy->trigger();
    EXPECT_EQ(Clipboard(), QStringLiteral("beta gamma\n"));
    // Hexa values in the code view copy the text too.
    QApplication::clipboard()->clear();
    Frame->SpTBXpopCopyHexVal->trigger();
    EXPECT_EQ(Clipboard(), QStringLiteral("beta gamma\n"));

    // The hexa copies and the code pages hide here, since the editor shows text and has no hex
    // layout; Select line stays.
    OpenEditMenu();
    EXPECT_TRUE(Frame->SpTBXPopSelectLine->isVisible());
    EXPECT_FALSE(Frame->SpTBXpopCopyHexVal->isVisible());
    EXPECT_FALSE(Frame->SpTBXSubpopCodepage->menuAction()->isVisible());
    EXPECT_TRUE(Frame->SpTBXpopSelectAll->isEnabled());
    Frame->SpTBXpopSelectAll->trigger();
    // The text is plain ASCII, so the editor's byte positions and the 21 bytes of the source can
    // be compared directly.
    EXPECT_EQ(ed->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONEND) -
                  ed->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONSTART),
              text.size());
    OpenEditMenu();
    EXPECT_FALSE(Frame->SpTBXpopSelectAll->isEnabled());
    // Its context menu is the text menu.
    Frame->CheckSetStatusBar();
    EXPECT_EQ(ed->contextMenuPolicy(), Qt::CustomContextMenu);
}

// ---------------------------------------------------------------------------
// Code pages

TEST_F(ViewerMenusTest, CodepageMenuFollowsTheTableFamilies)
{
    // Which pages convert is asked as the menu shows.
    emit Frame->SpTBXCodepage->aboutToShow();
    const QList<QAction *> top = Frame->SpTBXCodepage->actions();
    // Guards the fixed indexes and the last() used below; with fewer entries they would read past
    // the list.
    ASSERT_GE(top.size(), 5);
    const QStringList expectedTop{"Unicode (UTF-16 LE)",
                                  "Unicode (UTF-16 BE)",
                                  "ANSI (Windows)",
                                  "OEM (DOS)",
                                  "Mac",
                                  "Central European",
                                  "Western European",
                                  "Baltic",
                                  "Cyrillic",
                                  "Greek",
                                  "Turkey",
                                  "Indian",
                                  "Arabic",
                                  "Hebrew",
                                  "Chinese Simplified",
                                  "Chinese Traditional",
                                  "Japanese",
                                  "Korean",
                                  "Thai",
                                  "Vietnamese",
                                  "Unicode"};
    QStringList captions;
    for (QAction *a : top)
        captions << a->text();
    EXPECT_EQ(captions, expectedTop);
    // The tag tells the two kinds of entry apart: the UTF-16 layouts have negative values, and
    // every other entry has its index in the code-page table, from 0 up.
    EXPECT_EQ(top[0]->data().toInt(), -1);
    EXPECT_EQ(top[1]->data().toInt(), -2);
    // Every table entry once, in order, enabled when the converter opens
    // (the entries of the families shown by the popup, too).
    QList<int> tags;
    for (QAction *a : top) {
        // An entry without a submenu is wrapped in a list of one, so direct pages and the pages of
        // a family go through the same checks.
        const QList<QAction *> items = a->menu() ? a->menu()->actions() : QList<QAction *>{a};
        for (QAction *i : items) {
            const int tag = i->data().toInt();
            // The UTF-16 entries are not in the table, and a negative index must not reach its
            // functions.
            if (tag < 0)
                continue;
            tags << tag;
            EXPECT_EQ(i->text(), TLCodePageName(tag));
            EXPECT_EQ(i->isEnabled(), TLCodePageAvailable(tag)) << tag;
            if (a->menu()) {
                EXPECT_EQ(a->text(), TLCodePageFamilyCaption(TLCodePageEntry(tag).Family));
            }
        }
    }
    QList<int> all;
    for (int i = 0; i < kTLCodePageCount; ++i)
        all << i;
    // Equal to 0, 1, 2 and so on up to the count, which rules out a missing page, a page listed
    // twice and a wrong order in a single comparison.
    EXPECT_EQ(tags, all);
    const QMenu *unicode = top.last()->menu();
    ASSERT_NE(unicode, nullptr);
    EXPECT_EQ(unicode->actions().size(), 2);
    // Running it again adds nothing.
    Frame->CreateCodepageMenu();
    // The actions are looked up by name elsewhere, so a second set would leave two with the same
    // name.
    EXPECT_EQ(Frame->SpTBXCodepage->actions().size(), top.size());
}

TEST_F(ViewerMenusTest, CodepagePopupShowsWhatTheLayoutCanUse)
{
    // The literal is split before "B" because that letter is a hex digit and would extend the \x00
    // escape. The length is given as 6 because of the zero bytes.
    const QByteArray wide("\xff\xfe"
                          "A\x00"
                          "B\x00",
                          6);
    ASSERT_TRUE(Frame->Open(Make(QStringLiteral("w.txt"), wide)));
    ASSERT_EQ(Frame->CurrentMode(), vTLmodeUnicode);
    emit Frame->SpTBXCodepage->aboutToShow();
    QStringList visible;
    for (QAction *a : Frame->SpTBXCodepage->actions())
        if (a->isVisible())
            visible << a->text() + (a->isChecked() ? QStringLiteral("*") : QString());
    // The star marks the checked entry. In a two-byte layout only the byte order can be chosen, so
    // all 8-bit pages and families are hidden.
    EXPECT_EQ(visible, (QStringList{"Unicode (UTF-16 LE)*", "Unicode (UTF-16 BE)"}));

    ASSERT_TRUE(Frame->Open(Make(QStringLiteral("t.txt"), "plain")));
    Frame->TBXItModeTextClick(nullptr);
    // Choosing an entry sets the text view's encoding and checks it.
    const int cyr = TLCodePageIndexOf(1251);
    QAction *item = Frame->SpTBXCodepage->findChild<QAction *>(QStringLiteral("itCodepage%1").arg(cyr));
    ASSERT_NE(item, nullptr);
    // Asserted because triggering a disabled action does nothing, and the failure would then show
    // only later, as a wrong encoding.
    ASSERT_TRUE(item->isEnabled());
    item->trigger();
    EXPECT_EQ(Frame->ATViewer1->TextEncoding(), 1251);
    emit Frame->SpTBXCodepage->aboutToShow();
    int checked = 0, utf16Visible = 0, familiesVisible = 0;
    for (QAction *a : Frame->SpTBXCodepage->actions()) {
        if (a->menu()) {
            // A bool adds 0 or 1, so these sums count the visible families and the checked
            // entries. Both levels of the menu are counted, which is how a check left behind in
            // another family would be found.
            familiesVisible += a->isVisible();
            for (QAction *i : a->menu()->actions())
                checked += i->isChecked();
        } else {
            utf16Visible += a->isVisible() && a->data().toInt() < 0;
            checked += a->isChecked();
        }
    }
    EXPECT_EQ(utf16Visible, 0);
    // The 21 top entries less the two UTF-16 layouts and the three direct pages.
    EXPECT_EQ(familiesVisible, 16);
    EXPECT_EQ(checked, 1);
    EXPECT_TRUE(item->isChecked());
    // The status bar and the Edit menu's submenu name it.
    EXPECT_EQ(Frame->btnCodepage->text(), QStringLiteral("Codepage type - Cyrillic (Windows)"));
    OpenEditMenu();
    EXPECT_EQ(Frame->SpTBXSubpopCodepage->title(), QStringLiteral("C&ode page: Codepage type - Cyrillic (Windows)"));
    emit Frame->SpTBXSubpopCodepage->aboutToShow();
    // An entry of a family is a child of that family's menu. The lookup by name still finds it
    // from the top menu because findChild searches all levels.
    auto *cyrillic = qobject_cast<QMenu *>(item->parent());
    ASSERT_NE(cyrillic, nullptr);
    EXPECT_EQ(cyrillic->title(), QStringLiteral("Cyrillic"));
    // The Edit menu's submenu shows the very same family menus as the code-page menu, not copies,
    // so a check set in one is set in the other.
    EXPECT_TRUE(Frame->SpTBXSubpopCodepage->actions().contains(cyrillic->menuAction()));
    // A direct entry is checked by its name.
    QAction *ansi = Frame->SpTBXCodepage->findChild<QAction *>(QStringLiteral("itCodepage0"));
    ASSERT_NE(ansi, nullptr);
    ansi->trigger();
    // The checks are brought up to date as the menu shows. The old one sat in a submenu and the
    // new one is at the top level, so this also covers clearing across levels.
    emit Frame->SpTBXCodepage->aboutToShow();
    EXPECT_TRUE(ansi->isChecked());
    EXPECT_FALSE(item->isChecked());
}

// ---------------------------------------------------------------------------
// Open with

// The handler lists load on a worker and the handler runs as a process of its
// own: on a slow machine (or under a sanitizer) either may take a while, and
// nothing waits longer than this.
constexpr int kOpenWithWaitMs = 60000;

// A fixture application for C sources (the only application the fixture
// folders hold); its program records the arguments it gets.
class ViewerOpenWithTest : public ViewerMenusTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Xdg.isValid());
        // Drops the shared manager before the folders change, so that the next one starts from the
        // fixture's applications and not from a list loaded earlier. The frame is made last, once
        // everything it looks up is in place.
        TAssocHandlerManager::FreeInstance();
        Home = std::make_unique<testsupport::TScopedXdgHome>(Xdg.path());
        // Emptied for the test, as the settings for default applications may differ by desktop and
        // the result would follow the machine it runs on.
        Desktop = std::make_unique<testsupport::TScopedEnv>("XDG_CURRENT_DESKTOP", QByteArray());
        const QString root = Xdg.path();
        const QString apps = root + QStringLiteral("/usr/share/applications");
        QDir().mkpath(apps);
        Recorder = root + QStringLiteral("/rec");
        Out = root + QStringLiteral("/out");
        // Writes one argument per line to a ".part" file and then renames it. The tests wait for
        // the output file to exist, and the rename makes it appear with its content complete.
        ASSERT_TRUE(WriteFile(Recorder, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + Out.toUtf8() + ".part\" && mv \"" +
                                            Out.toUtf8() + ".part\" \"" + Out.toUtf8() + "\"\n"));
        // A file just written is not executable, and the handler starts the script directly
        // through the Exec line.
        QFile::setPermissions(Recorder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // %f stands for a single file path. The MIME type is that of C sources, which is why the
        // tests open files ending in ".c" to be offered this application.
        ASSERT_TRUE(WriteFile(apps + QStringLiteral("/trovetestviewer.desktop"),
                              "[Desktop Entry]\nType=Application\nName=Fixture Viewer\nExec=" + Recorder.toUtf8() +
                                  " %f\nMimeType=text/x-csrc;\n"));
        // Builds the cache that maps MIME types to applications for this folder. A missing or
        // failing tool stops the test here rather than as an empty menu later.
        ASSERT_EQ(testsupport::Run(QStringLiteral("update-desktop-database"), {apps}).ExitCode, 0);
        ViewerMenusTest::SetUp();
    }
    void TearDown() override
    {
        // The frame goes first, as it uses the handlers. The manager follows while the folders are
        // still redirected, and the variables are restored only after that, in reverse order of
        // their setting.
        ViewerMenusTest::TearDown();
        TAssocHandlerManager::FreeInstance();
        // deleteLater() waits for an event loop that no longer runs at this point, so the pending
        // deletions are carried out by hand before the environment changes.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Desktop.reset();
        Home.reset();
    }
    // Returns the first action with exactly this text, or null. The null makes it usable as a
    // condition to wait for and as a check that an entry is gone.
    static QAction *Named(const QList<QAction *> &actions, const QString &text)
    {
        for (QAction *a : actions)
            if (a->text() == text)
                return a;
        return nullptr;
    }

    // Declared before the two guards, so it is destroyed after them and the folder exists for as
    // long as the environment points into it.
    QTemporaryDir Xdg;
    std::unique_ptr<testsupport::TScopedXdgHome> Home;
    std::unique_ptr<testsupport::TScopedEnv> Desktop;
    // The path of the script, and of the file it leaves behind when it has been run.
    QString Recorder, Out;
};

TEST_F(ViewerOpenWithTest, OpenWithMenuListsTheHandlersAndRunsThemOnTheFile)
{
    // The space in the name is deliberate: a path split at it would arrive as two arguments and be
    // recorded on two lines.
    const QString file = Make(QStringLiteral("some file.c"), "content");
    ASSERT_TRUE(Frame->Open(file));
    emit Frame->SpTBXMenuOpenWith->aboutToShow();
    QAction *item = Named(Frame->SpTBXMenuOpenWith->actions(), QStringLiteral("Fixture Viewer"));
    ASSERT_NE(item, nullptr);
    EXPECT_NE(Named(Frame->SpTBXMenuOpenWith->actions(), QStringLiteral("More...")), nullptr);
    item->trigger();
    // Triggering the entry only starts the process, so the output has to be waited for.
    ASSERT_TRUE(WaitFor([&] { return QFile::exists(Out); }, kOpenWithWaitMs));
    QFile out(Out);
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(out.readAll()), file + u'\n');
}

TEST_F(ViewerOpenWithTest, TheFullBarFillsItselfAndTheCompactBarOnOpening)
{
    ASSERT_TRUE(Frame->Open(Make(QStringLiteral("a.c"), "content")));
    // Asks whether the bar would show if the frame did. The frame is still hidden here, so
    // isVisible() would be false whatever the layout.
    EXPECT_TRUE(Frame->tbAssocHandlers->isVisibleTo(Frame.get()));
    // The bar asks for its list once it can be seen.
    Frame->show();
    EXPECT_FALSE(Frame->tbAssocHandlersCompact->isVisibleTo(Frame.get()));
    // The list comes from a worker, so the button appears some time after the bar is shown.
    ASSERT_TRUE(WaitFor([&] { return Named(Frame->tbAssocHandlers->actions(), QStringLiteral("Fixture Viewer")); },
                        kOpenWithWaitMs));
    // The bar's buttons share one width.
    QSet<int> widths;
    // Separators have no tool button and are skipped by the cast. The set keeps distinct widths,
    // so one entry means that all buttons agree, and a bar without buttons would fail too.
    for (QAction *a : Frame->tbAssocHandlers->actions())
        if (auto *b = qobject_cast<QToolButton *>(Frame->tbAssocHandlers->widgetForAction(a)))
            widths << b->minimumWidth();
    EXPECT_EQ(widths.size(), 1);
    // Another file empties the bar until its own list is there.
    ASSERT_TRUE(Frame->Open(Make(QStringLiteral("b.none-such-ext"), "content")));
    // Checked at once, without waiting: the old entries have to be gone as soon as the file is
    // opened, or they could be used on the wrong kind of file.
    EXPECT_EQ(Named(Frame->tbAssocHandlers->actions(), QStringLiteral("Fixture Viewer")), nullptr);

    // Set before the next file is opened, which is when the choice of bar takes effect here.
    Frame->OpenWithModeOverride = vTLOpenWithCompact;
    ASSERT_TRUE(Frame->Open(Make(QStringLiteral("c.c"), "content")));
    EXPECT_FALSE(Frame->tbAssocHandlers->isVisibleTo(Frame.get()));
    EXPECT_TRUE(Frame->tbAssocHandlersCompact->isVisibleTo(Frame.get()));
    // Unlike the full bar, this menu has its entries as soon as the signal returns, so nothing is
    // waited for.
    emit Frame->smItOpenWithCompact->aboutToShow();
    EXPECT_NE(Named(Frame->smItOpenWithCompact->actions(), QStringLiteral("Fixture Viewer")), nullptr);
}

TEST_F(ViewerOpenWithTest, PreferencesPutTheBarInItsNewLayoutAtOnce)
{
    testsupport::TMessageApiDouble dlg;
    // Any message without a prepared answer is answered with OK, so no box can hold up the test.
    dlg.SetFallbackAnswer(mrOk);
    const int saved = TrovelanderSetting::OpenWithViewMode;
    // The setting is static and outlives the test. The guard puts it back even when an ASSERT
    // leaves the function early.
    auto restore = qScopeGuard([saved] { TrovelanderSetting::OpenWithViewMode = saved; });
    ASSERT_TRUE(Frame->Open(Make(QStringLiteral("a.c"), "content")));
    Frame->show();
    ASSERT_TRUE(Frame->tbAssocHandlers->isVisibleTo(Frame.get()));
    // The options dialog, shown and cancelled.
    Frame->OnOptionsDialogForTests = [](TTLOptions &d) { d.BtnCancel->click(); };
    TrovelanderSetting::OpenWithViewMode = int(vTLOpenWithCompact);
    // Opens and closes the dialog, after which the frame applies the current setting. No file is
    // opened again in between, so the bar changes for the one already shown.
    Frame->TBXItOptions->trigger();
    EXPECT_FALSE(Frame->tbAssocHandlers->isVisibleTo(Frame.get()));
    EXPECT_TRUE(Frame->tbAssocHandlersCompact->isVisibleTo(Frame.get()));
    // And back: the full bar shows and fills itself again.
    TrovelanderSetting::OpenWithViewMode = int(vTLOpenWithFull);
    Frame->TBXItOptions->trigger();
    EXPECT_TRUE(Frame->tbAssocHandlers->isVisibleTo(Frame.get()));
    EXPECT_FALSE(Frame->tbAssocHandlersCompact->isVisibleTo(Frame.get()));
    // The bar was hidden in the meantime and loads its list again, so this waits as it does on the
    // first showing.
    EXPECT_TRUE(WaitFor([&] { return Named(Frame->tbAssocHandlers->actions(), QStringLiteral("Fixture Viewer")); },
                        kOpenWithWaitMs));
}

} // namespace

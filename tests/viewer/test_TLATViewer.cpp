// The large-file view: positions and lines, the caret keys, offsets, search,
// selection texts, layouts and a very large sparse file.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "viewer/TLATBinHex.h"
#include "viewer/TLATViewer.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextEdit>

#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace {

// OpenBytes sizes the view from this count, and the paging test derives its expected scroll
// positions from it, so both follow when the number changes.
constexpr int cRows = 10;

// Tests get a fresh fixture with one temporary directory and at most one live viewer. OpenBytes
// writes the bytes to a file, builds the viewer around it and returns its inner view; Key then
// drives that inner view directly, while checks read the state back from either object. A second
// OpenBytes destroys the first viewer, so a pointer from the earlier call must not be used
// afterwards.
class TLATViewerTest : public ::testing::Test
{
protected:
    // Declared before FView on purpose: members are destroyed in reverse order, so the viewer goes
    // away before the directory and its files are removed.
    QTemporaryDir FDir;
    std::unique_ptr<TTLATViewer> FView;

    // WriteOnly truncates an existing file, so the same name can be used again within a test. The
    // QFile closes when it leaves scope, which flushes the bytes before the caller opens the
    // returned path.
    QString Write(const QString &AName, const QByteArray &ABytes)
    {
        const QString path = FDir.filePath(AName);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(ABytes);
        return path;
    }

    // A viewer on a fixed monospace font whose page holds exactly cRows rows.
    TTLATBinHex *OpenBytes(const QByteArray &ABytes, TATViewerMode AMode = vmodeText, int AColumns = 60)
    {
        // Replacing the pointer destroys the previous viewer here, before Write further down
        // overwrites the f.bin it had open.
        FView = std::make_unique<TTLATViewer>();
        FView->setObjectName(QStringLiteral("ATViewer1"));
        TTLATBinHex *b = FView->TLBinHex();
        // Without a frame or scroll bars the text gets the whole widget, so the size computed
        // below converts directly into columns and rows.
        b->setFrameStyle(QFrame::NoFrame);
        b->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        b->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        QFont f(QStringLiteral("DejaVu Sans Mono"));
        f.setPixelSize(12);
        // The font has to be set before the resize, because the width and height are multiples of
        // the digit width and row height measured from it.
        FView->SetTextFont(f);
        // half a row more: the last row of the page is a partial one
        FView->resize(AColumns * b->GetFontWidthDigit(), cRows * b->GetFontHeight() + b->GetFontHeight() / 2);
        FView->show(); // lays the view out (offscreen)
        FView->SetMode(AMode);
        EXPECT_TRUE(FView->Open(Write(QStringLiteral("f.bin"), ABytes)));
        FView->SetPosOffset(0); // as every newly opened file
        return b;
    }
    TTLATBinHex *B() const { return FView->TLBinHex(); }

    // sendEvent delivers synchronously and does not take ownership, so the events can live on the
    // stack and the caller can check the result at once. Sending straight to the inner view also
    // makes the keys independent of window focus.
    void Key(int AKey, Qt::KeyboardModifiers AMods = Qt::NoModifier)
    {
        QKeyEvent press(QEvent::KeyPress, AKey, AMods);
        QApplication::sendEvent(B(), &press);
        QKeyEvent release(QEvent::KeyRelease, AKey, AMods);
        QApplication::sendEvent(B(), &release);
    }
};

// Converts code unit by code unit and adds no byte order mark; callers prepend it themselves.
// U+4178 becomes 78 41 in little endian and 41 78 in big endian.
QByteArray Utf16(const QString &S, bool ABigEndian)
{
    QByteArray b;
    for (QChar c : S) {
        const char16_t u = c.unicode();
        if (ABigEndian) {
            b.append(char(u >> 8));
            b.append(char(u & 0xFF));
        } else {
            b.append(char(u & 0xFF));
            b.append(char(u >> 8));
        }
    }
    return b;
}

// --- positions and lines ---------------------------------------------------------------

struct TLineCase
{
    const char *Name;
    QByteArray Bytes;
    TATViewerMode Mode;
    // (position, line, column)
    std::vector<std::array<int64_t, 3>> Points;
    // line -> offset of its start; -1: the line does not exist
    std::vector<std::array<int64_t, 2>> Starts;
};

TEST_F(TLATViewerTest, LinesAndColumnsOverEveryLineEnd)
{
    const QString text = QStringLiteral("ab\ncd\n\nef");
    std::vector<TLineCase> cases = {
        {"LF",
         "ab\ncd\n\nef",
         vmodeText,
         {{0, 1, 1}, {2, 1, 3}, {3, 2, 1}, {6, 3, 1}, {7, 4, 1}, {9, 4, 3}},
         {{1, 0}, {2, 3}, {3, 6}, {4, 7}, {5, -1}}},
        {"CRLF",
         "ab\r\ncd\r\n\r\nef",
         vmodeText,
         {{0, 1, 1}, {2, 1, 3}, {3, 1, 4}, {4, 2, 1}, {8, 3, 1}, {10, 4, 1}, {12, 4, 3}},
         {{1, 0}, {2, 4}, {3, 8}, {4, 10}, {5, -1}}},
        {"CR",
         "ab\rcd\r\ref",
         vmodeText,
         {{0, 1, 1}, {3, 2, 1}, {6, 3, 1}, {7, 4, 1}},
         {{1, 0}, {2, 3}, {3, 6}, {4, 7}, {5, -1}}},
        {"UTF16LE",
         QByteArray("\xFF\xFE", 2) + Utf16(text, false),
         vmodeUnicode,
         {{2, 1, 2}, {8, 2, 1}, {14, 3, 1}, {16, 4, 1}, {20, 4, 3}},
         {{1, 0}, {2, 8}, {3, 14}, {4, 16}, {5, -1}}},
        {"UTF16BE",
         QByteArray("\xFE\xFF", 2) + Utf16(QStringLiteral("ab\r\ncd"), true),
         vmodeUnicode,
         {{2, 1, 2}, {6, 1, 4}, {10, 2, 1}, {14, 2, 3}},
         {{1, 0}, {2, 10}, {3, -1}}},
    };
    for (const TLineCase &c : cases) {
        SCOPED_TRACE(c.Name);
        TTLATBinHex *b = OpenBytes(c.Bytes, c.Mode);
        for (const auto &p : c.Points) {
            EXPECT_EQ(b->GetLineNumberForPos(p[0]), p[1]) << "pos " << p[0];
            EXPECT_EQ(b->GetColNumberForPos(p[0]), p[2]) << "pos " << p[0];
        }
        for (const auto &s : c.Starts) {
            int64_t cur = 0, off = 0;
            const bool ok = b->GetLineNumberOffset(s[0], false, cur, off);
            // A start of -1 in the table means the call must return false; the offset is compared
            // only when it succeeded.
            EXPECT_EQ(ok, s[1] >= 0) << "line " << s[0];
            if (ok) {
                EXPECT_EQ(off, s[1]) << "line " << s[0];
            }
        }
        // going to a line puts the caret at its start; a missing line changes nothing
        FView->SetPosLine(2);
        EXPECT_EQ(FView->PosOffset(), c.Starts[1][1] + 1);
        FView->SetPosLine(99);
        EXPECT_EQ(FView->PosOffset(), c.Starts[1][1] + 1);
    }
}

TEST_F(TLATViewerTest, LineTableIsRightAcrossItsBlocksAndACrlfSplitBetweenThem)
{
    // A CRLF split exactly at the 1 MiB checkpoint, then mixed line ends.
    QByteArray data(1048575, 'x');
    // Puts a line feed at 100, 200 and so on up to 1048500, which makes 10485 line ends ahead of
    // the split pair.
    for (int i = 100; i < data.size(); i += 100)
        data[i] = '\n';
    // The CR lands at 1048575 and its LF at 1048576, the first byte of the second MiB. A is then
    // at 1048577, the lone CR at 1048578, B at 1048579, the LF at 1048580 and C at 1048581.
    data.append("\r\nA\rB\nC");
    data.append(QByteArray(1048576, 'y'));
    data.append("\nlast");
    TTLATBinHex *b = OpenBytes(data);
    b->CountLines();
    // the naive count of line ends before a position
    auto naive = [&](int64_t pos) {
        int64_t n = 0;
        for (int64_t i = 0; i < pos; ++i) {
            // An LF right after a CR is skipped because the CR has already been counted. For a
            // position on that LF itself the helper therefore gives the next line, while the
            // viewer keeps the LF on the line it ends; the positions checked below leave 1048576
            // out for that reason.
            if (data.at(qsizetype(i)) == '\n' && !(i > 0 && data.at(qsizetype(i - 1)) == '\r'))
                ++n;
            else if (data.at(qsizetype(i)) == '\r')
                ++n;
        }
        return n + 1;
    };
    // The casts give the list a single element type, which the range loop needs to deduce it.
    for (int64_t pos : {int64_t(0), int64_t(1048574), int64_t(1048577), int64_t(1048578), int64_t(1048580),
                        int64_t(1048582), int64_t(data.size() - 2)}) {
        EXPECT_EQ(b->GetLineNumberForPos(pos), naive(pos)) << "pos " << pos;
    }
    int64_t cur = 0, off = 0;
    const int64_t lineA = naive(1048577);
    ASSERT_TRUE(b->GetLineNumberOffset(lineA, false, cur, off));
    EXPECT_EQ(off, 1048577);
    ASSERT_TRUE(b->GetLineNumberOffset(lineA + 1, false, cur, off));
    // The lone CR at 1048578 ends the line holding A, so the next one starts at B.
    EXPECT_EQ(off, 1048579);
}

// --- the caret keys ----------------------------------------------------------------------

struct TKeyStep
{
    int Key;
    Qt::KeyboardModifiers Mods;
    int64_t Caret;    // caret text position after the key
    int64_t SelStart; // -1: no selection expected
    // Ignored when SelStart is -1; the test then expects a selection length of 0.
    int64_t SelLength;
};

struct TKeyCase
{
    const char *Name;
    // One-based, unlike the Caret values in the steps: 9 puts the caret at 8.
    int64_t StartOffset; // SetPosOffset before the keys
    std::vector<TKeyStep> Steps;
};

// Runs key sequences against a three-line text and checks caret and selection after each key. The
// selection runs between the anchor and the caret, so Shift+Left after Shift+End shortens 0..11 to
// 0..10. A plain Left then drops the selection and moves one further from the caret, to 9, instead
// of jumping to a selection edge.
TEST_F(TLATViewerTest, CaretKeyTable)
{
    // 0         1         2
    // 0123456789012345678901234567
    // hello world\n            (0..11, LF at 11)
    // ab\n                     (12..14)
    // second line here\n       (15..31)
    QByteArray text = "hello world\nab\nsecond line here\n";
    // 12 + 3 + 17 = 32 bytes. Ctrl+End goes to 32, behind the final line feed.
    const int64_t size = text.size();
    const Qt::KeyboardModifiers none = Qt::NoModifier, shift = Qt::ShiftModifier, ctrl = Qt::ControlModifier;
    // The wished column is what vertical moves aim for. Right to 9 sets it to 9; Down into "ab"
    // can only reach 14, its line end, but the next Down gives 15 + 9 = 24. SetPosOffset does not
    // set it: with the caret placed at 2, Shift+Down goes to column 0 of the next line, 12, and
    // selects 2..12, which is 10 bytes.
    const std::vector<TKeyCase> cases = {
        {"Home then Shift+End selects the line, Shift+Left shortens it",
         5,
         {{Qt::Key_Home, none, 0, -1, 0},
          {Qt::Key_End, shift, 11, 0, 11},
          {Qt::Key_Left, shift, 10, 0, 10},
          {Qt::Key_Left, none, 9, -1, 0}}},
        {"Ctrl+Left inside a word, at its start, then the previous word",
         9, // caret at 8 ('r')
         {{Qt::Key_Left, ctrl, 6, -1, 0}, {Qt::Key_Left, ctrl, 5, -1, 0}, {Qt::Key_Left, ctrl, 0, -1, 0}}},
        {"Ctrl+Right goes after the word", 1, {{Qt::Key_Right, ctrl, 5, -1, 0}, {Qt::Key_Right, ctrl, 11, -1, 0}}},
        {"Left and Right never leave the row",
         13, // caret at 12, the start of "ab"
         {{Qt::Key_Left, none, 12, -1, 0},
          {Qt::Key_Right, none, 13, -1, 0},
          {Qt::Key_Right, none, 14, -1, 0},
          {Qt::Key_Right, none, 14, -1, 0}}},
        {"Up and Down across a short line come back to the column",
         9, // caret at 8; Right sets the wished column
         {{Qt::Key_Right, none, 9, -1, 0},
          {Qt::Key_Down, none, 14, -1, 0},
          {Qt::Key_Down, none, 24, -1, 0},
          {Qt::Key_Up, none, 14, -1, 0},
          {Qt::Key_Up, none, 9, -1, 0}}},
        {"Setting the offset leaves the wished column; Shift extends from the anchor",
         3, // caret at 2
         {{Qt::Key_Down, shift, 12, 2, 10}, {Qt::Key_Down, shift, 15, 2, 13}, {Qt::Key_Up, shift, 12, 2, 10}}},
        {"Ctrl+End and Ctrl+Home", 5, {{Qt::Key_End, ctrl, size, -1, 0}, {Qt::Key_Home, ctrl, 0, -1, 0}}},
    };
    for (const TKeyCase &c : cases) {
        SCOPED_TRACE(c.Name);
        // A new viewer for each case keeps the wished column and the selection anchor of the
        // previous case from leaking in.
        TTLATBinHex *b = OpenBytes(text);
        FView->SetPosOffset(c.StartOffset);
        for (size_t i = 0; i < c.Steps.size(); ++i) {
            const TKeyStep &s = c.Steps[i];
            Key(s.Key, s.Mods);
            EXPECT_EQ(b->CaretTextPosition(), s.Caret) << "step " << i;
            if (s.SelStart < 0) {
                EXPECT_EQ(b->SelLength(), 0) << "step " << i;
            } else {
                EXPECT_EQ(b->SelStart(), s.SelStart) << "step " << i;
                EXPECT_EQ(b->SelLength(), s.SelLength) << "step " << i;
            }
            // Holds after each step, whichever key was sent: the outer viewer reports the inner
            // caret position plus one.
            EXPECT_EQ(FView->PosOffset(), b->CaretTextPosition() + 1);
        }
    }
}

TEST_F(TLATViewerTest, PagingAndTheLastRowScrollKeepTheScreenRow)
{
    QByteArray text;
    for (int i = 0; i < 100; ++i)
        text += QByteArray::number(1000 + i) + "abcd\n"; // 9 bytes a line
    TTLATBinHex *b = OpenBytes(text);
    const int H = b->GetFontHeight();
    // An assertion that stops the test, since the scroll positions below are worked out from
    // exactly this page size.
    ASSERT_EQ(b->RowCountOnPage(), cRows);
    FView->SetPosOffset(4); // line 0, caret at 3
    // SetPosOffset alone would leave the wished column untouched, so a real key press is needed to
    // set it before paging.
    Key(Qt::Key_Left);      // the wished column: 2
    Key(Qt::Key_PageDown);
    // A page moves by one row less than it shows, so the old last full row becomes the new top
    // one: 9 rows of 9 bytes give 81, and the caret at column 2 lands on 83.
    EXPECT_EQ(b->ViewPos(), 9 * (cRows - 1));
    EXPECT_EQ(b->CaretTextPosition(), 9 * (cRows - 1) + 2);
    EXPECT_EQ(b->CaretPosition().y(), 0);
    Key(Qt::Key_PageUp);
    EXPECT_EQ(b->ViewPos(), 0);
    EXPECT_EQ(b->CaretTextPosition(), 2);

    // Down walks the rows without scrolling until the last full row, then
    // scrolls the text by one line and keeps the caret on that screen row.
    for (int i = 0; i < cRows - 1; ++i)
        Key(Qt::Key_Down);
    EXPECT_EQ(b->ViewPos(), 0);
    EXPECT_EQ(b->CaretPosition().y(), (cRows - 1) * H);
    Key(Qt::Key_Down);
    // The tenth Down moves the view by one 9-byte line. The caret goes to 9 * 10 + 2 = 92, which
    // is row 11 and column 3 counted from 1, yet its height on the screen stays the same.
    EXPECT_EQ(b->ViewPos(), 9);
    EXPECT_EQ(b->CaretPosition().y(), (cRows - 1) * H);
    EXPECT_EQ(b->CaretTextPosition(), 9 * cRows + 2);
    EXPECT_EQ(b->CaretRowNumber(), cRows + 1);
    EXPECT_EQ(b->CaretColumnNumber(), 3);

    Key(Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(b->CaretTextPosition(), text.size());
    EXPECT_TRUE(b->IsPosInView(text.size()));
    Key(Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(b->ViewPos(), 0);
    EXPECT_EQ(b->CaretTextPosition(), 0);
}

// --- offsets ----------------------------------------------------------------------------------

TEST_F(TLATViewerTest, OneBasedOffsetsAndPercent)
{
    QByteArray text;
    for (int i = 0; i < 300; ++i)
        text += "line of text\n";
    // 300 lines of 13 bytes make 3900. Percent 50 gives offset 1950 and caret 1949, while percent
    // 100 gives caret 3900 and offset 3901.
    const int64_t size = text.size();
    TTLATBinHex *b = OpenBytes(text);
    struct
    {
        const char *What;
        std::function<void()> Do;
        int64_t Caret;
        int64_t Offset;
    } cases[] = {
        {"offset 0: before the first character", [&] { FView->SetPosOffset(0); }, -1, 0},
        {"offset 1: the first character", [&] { FView->SetPosOffset(1); }, 0, 1},
        {"offset 100", [&] { FView->SetPosOffset(100); }, 99, 100},
        {"offset size: the last character", [&] { FView->SetPosOffset(size); }, size, size + 1},
        {"past the end: the end", [&] { FView->SetPosOffset(size + 1000); }, size, size + 1},
        {"percent 0", [&] { FView->SetPosPercent(0); }, -1, 0},
        {"percent 50", [&] { FView->SetPosPercent(50); }, size / 2 - 1, size / 2},
        {"percent 100: the end", [&] { FView->SetPosPercent(100); }, size, size + 1},
        {"percent above 100 clamps", [&] { FView->SetPosPercent(250); }, size, size + 1},
        {"percent below 0 clamps", [&] { FView->SetPosPercent(-5); }, -1, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.What);
        // Sets a selection before each positioning call, so that the call has to work with one in
        // place.
        FView->SetSelection(5, 3, false);
        c.Do();
        EXPECT_EQ(b->CaretTextPosition(), c.Caret);
        EXPECT_EQ(FView->PosOffset(), c.Offset);
        // Caret -1 stands before the first character and has no position in the view to look for.
        EXPECT_TRUE(c.Caret < 0 || b->IsPosInView(c.Caret));
    }
    // a Shift move after setting the offset selects from there
    FView->SetPosOffset(14); // caret 13, start of line 2
    Key(Qt::Key_End, Qt::ShiftModifier);
    EXPECT_EQ(b->SelStart(), 13);
    EXPECT_EQ(b->SelLength(), 12);
}

// --- search -----------------------------------------------------------------------------------

TEST_F(TLATViewerTest, SearchHitInHexLeavesTheCaretAfterTheBytes)
{
    QByteArray data(300, '\0');
    data.replace(200, 3, "\x41\x42\x43");
    TTLATBinHex *b = OpenBytes(data, vmodeHex);
    ASSERT_TRUE(FView->FindFirst(QStringLiteral("41 42 43"), ftfHex, 0));
    EXPECT_EQ(FView->SearchResultStart(), 200);
    EXPECT_EQ(FView->SearchResultLength(), 3);
    EXPECT_EQ(b->SelStart(), 200);
    EXPECT_EQ(b->SelLength(), 3);
    EXPECT_EQ(b->CaretTextPosition(), 203);
    EXPECT_EQ(FView->PosOffset(), 204);
    EXPECT_TRUE(b->IsPosInView(200));
    // Those three bytes occur once in the data, so there is nothing to go on to.
    EXPECT_FALSE(FView->FindNext());
    EXPECT_FALSE(FView->FindFirst(QStringLiteral("4"), ftfHex, 0)); // not a byte string
}

TEST_F(TLATViewerTest, SearchFindsHitsAcrossReadBlocksBothWaysAndByOptions)
{
    // The hit positions are built around this value, so it has to match the read size of the
    // search; otherwise the boundary cases still pass but no longer test a boundary.
    constexpr int64_t block = 4ll << 20; // the search's read size
    // Dots are not word characters, so the inserted words stand alone and only "needles" fails the
    // whole-word test.
    QByteArray data(block + 4096, '.');
    data.replace(block - 3, 6, "NeEdLe");     // across the first block boundary
    data.replace(100, 6, "needle");           // near the start
    // Occupies 262142 to 262147 and so lies across 262144, which is 256 KiB.
    data.replace(262142, 6, "nEEdle");        // across a chunk of the case-blind scan
    data.replace(block + 1000, 7, "needles"); // not a whole word
    TTLATBinHex *b = OpenBytes(data);
    struct
    {
        const char *What;
        const char *Text;
        TATFindOptions Options;
        // A hit is judged by where it starts. Forward from 101 passes over the hit at 100;
        // backward from block - 4 passes over the one starting at block - 3 and gives 262142.
        int64_t From;
        int64_t Hit;
    } cases[] = {
        {"case sensitive skips other cases", "NeEdLe", ftfCaseSens, 0, block - 3},
        {"any case, first hit", "NEEDLE", ftfNone, 0, 100},
        {"any case, across a scan chunk", "NEEDLE", ftfNone, 101, 262142},
        {"any case, across a read block", "NEEDLE", ftfNone, 262143, block - 3},
        {"any case, third", "needle", ftfNone, block - 2, block + 1000},
        {"whole words skip 'needles'", "needle", ftfWholeWords, block - 2, -1},
        {"backwards from the end", "needle", ftfBackward, int64_t(data.size()), block + 1000},
        {"backwards across the boundary", "needle", ftfBackward, block + 999, block - 3},
        {"backwards before it", "needle", ftfBackward, block - 4, 262142},
        {"backwards case sensitive", "needle", ftfBackward | ftfCaseSens, block + 999, 100},
        {"hex across the boundary", "4E 65 45", ftfHex, 0, block - 3},
        {"missing", "haystack", ftfNone, 0, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.What);
        const bool found = FView->FindFirst(QString::fromLatin1(c.Text), c.Options, c.From);
        EXPECT_EQ(found, c.Hit >= 0);
        if (found) {
            EXPECT_EQ(b->SearchResultStart(), c.Hit);
            // The caret ends up behind the hit, not on its first byte, in both search directions.
            EXPECT_EQ(b->CaretTextPosition(), c.Hit + b->SearchResultLength());
        }
    }
    // FindNext walks on from the last hit, and back
    ASSERT_TRUE(FView->FindFirst(QStringLiteral("needle"), ftfNone, 0));
    EXPECT_EQ(b->SearchResultStart(), 100);
    ASSERT_TRUE(FView->FindNext());
    EXPECT_EQ(b->SearchResultStart(), 262142);
    ASSERT_TRUE(FView->FindNext());
    EXPECT_EQ(b->SearchResultStart(), block - 3);
    ASSERT_TRUE(FView->FindNext());
    EXPECT_EQ(b->SearchResultStart(), block + 1000);
    // The search does not wrap round to the hit at 100. Failing also keeps the last hit, so the
    // backward step below starts from block + 1000 and finds block - 3.
    EXPECT_FALSE(FView->FindNext());
    ASSERT_TRUE(FView->FindNext(true));
    EXPECT_EQ(b->SearchResultStart(), block - 3);
}

TEST_F(TLATViewerTest, UnicodeSearchKeepsCharacterAlignment)
{
    // U+4178 then "A" put the byte pair 41 41 at an odd offset only.
    const QByteArray data = QByteArray("\xFF\xFE", 2) + Utf16(QStringLiteral("x\u4178Ay Mir mir"), false);
    // After the mark the bytes run 78 00 78 41 41 00, so 41 41 sits at offsets 5 and 6. A plain
    // byte search would report it although no character there is U+4141.
    TTLATBinHex *b = OpenBytes(data, vmodeUnicode);
    EXPECT_FALSE(FView->FindFirst(QStringLiteral("\u4141"), ftfCaseSens, 0));
    ASSERT_TRUE(FView->FindFirst(QStringLiteral("MIR"), ftfNone, 0));
    // "Mir" begins at the sixth character: 2 bytes of mark plus 5 characters of 2 bytes, 12. The
    // second one is 9 characters in, at 20.
    EXPECT_EQ(b->SearchResultStart(), 2 + 2 * 5);
    ASSERT_TRUE(FView->FindNext());
    EXPECT_EQ(b->SearchResultStart(), 2 + 2 * 9);
}

// --- selection texts and layouts ---------------------------------------------------------------

TEST_F(TLATViewerTest, UnicodeSelectionKeepsNonLatinCharacters)
{
    const QString text = QStringLiteral("Привет мир 東京");
    const QByteArray data = QByteArray("\xFF\xFE", 2) + Utf16(text, false);
    OpenBytes(data, vmodeUnicode);
    // Selections are given in bytes even in the Unicode layout: skip the mark and 7 characters,
    // then take 3 characters as 6 bytes.
    FView->SetSelection(2 + 2 * 7, 2 * 3, false);
    EXPECT_EQ(FView->TextSelTextW(), QStringLiteral("мир"));
    FView->SetSelection(2 + 2 * 11, 2 * 2, false);
    EXPECT_EQ(FView->TextSelTextW(), QStringLiteral("東京"));
    EXPECT_EQ(FView->TextSelTextShortW(), QStringLiteral("東京"));
    // in the 8-bit layouts the same bytes are 8-bit text
    FView->SetMode(vmodeText);
    FView->SetTextEncoding(28591);
    FView->SetSelection(2, 2, false);
    // The first letter is U+041F, stored as 1F 04. Read one byte at a time, it turns into two
    // characters with those values.
    EXPECT_EQ(FView->TextSelTextW(), QString::fromLatin1("\x1F\x04"));
}

TEST_F(TLATViewerTest, SelectAllAndTheShortSelectionText)
{
    QByteArray text(5000, 'a');
    OpenBytes(text);
    FView->SelectAll();
    EXPECT_EQ(FView->SelStart(), 0);
    EXPECT_EQ(FView->SelLength(), 5000);
    EXPECT_EQ(FView->TextSelTextW().size(), 5000);
    // The short text is cut at the limit while the full text keeps its 5000 characters. The text
    // here has to stay longer than the limit for this to show anything.
    EXPECT_EQ(FView->TextSelTextShortW().size(), TTLATBinHex::cSelShortLimit);
    FView->SelectNone();
    EXPECT_EQ(FView->SelLength(), 0);
    EXPECT_TRUE(FView->TextSelTextW().isEmpty());
}

TEST_F(TLATViewerTest, SwitchingTextHexUnicodeKeepsSelectionAndPosition)
{
    QByteArray text;
    for (int i = 0; i < 500; ++i)
        text += "some text on a line\n";
    TTLATBinHex *b = OpenBytes(text);
    FView->SetPosOffset(4001); // far below the first page
    // Ends at 4000, where the caret already is. Both ends are even, so they also fall on character
    // boundaries in the two-byte layouts.
    FView->SetSelection(3990, 10, false);
    // The viewer is not reset between modes, so a drift in one layout would carry into the next;
    // finishing with vmodeText checks the way back too.
    for (TATViewerMode m : {vmodeHex, vmodeUnicode, vmodeUHex, vmodeBinary, vmodeText}) {
        SCOPED_TRACE(int(m));
        FView->SetMode(m);
        EXPECT_EQ(FView->Mode(), m);
        EXPECT_EQ(FView->SelStart(), 3990);
        EXPECT_EQ(FView->SelLength(), 10);
        EXPECT_EQ(FView->PosOffset(), 4001);
        EXPECT_TRUE(b->IsPosInView(4000));
        EXPECT_EQ(b->CharSize(), (m == vmodeUnicode || m == vmodeUHex) ? 2 : 1);
    }
}

TEST_F(TLATViewerTest, InvalidUtf8ShowsReplacementMarksAndHexShowsTheBytes)
{
    const QByteArray data("A\xFF\xC3(B\xE2\x82\xAC\xF0\x9F\x98");
    TTLATBinHex *b = OpenBytes(data);
    // A, FF bad, C3 without continuation, '(', B, the euro sign, a cut 4-byte sequence
    EXPECT_EQ(b->RowDisplayText(0), QStringLiteral("A\uFFFD\uFFFD(B\u20AC\uFFFD\uFFFD\uFFFD"));
    FView->SetMode(vmodeHex);
    const QString hex = b->RowDisplayText(0);
    EXPECT_TRUE(hex.startsWith(QStringLiteral("00000000"))) << hex.toStdString();
    // The wider gap follows the eighth byte, so the expected string also pins the grouping.
    EXPECT_TRUE(hex.contains(QStringLiteral("41 FF C3 28 42 E2 82 AC  F0 9F 98"))) << hex.toStdString();
}

TEST_F(TLATViewerTest, WrapAndBinaryRows)
{
    const QByteArray text = QByteArray(25, 'a') + "\n" + QByteArray(5, 'b');
    TTLATBinHex *b = OpenBytes(text, vmodeText, 11); // 10 characters fit beside the wrap margin
    EXPECT_EQ(b->NextRowStart(0), 26);               // no wrap: one row up to the line end
    FView->SetTextWrap(true);
    // With wrapping the 25 letters split into rows at 0, 10 and 20.
    EXPECT_EQ(b->NextRowStart(0), 10);
    EXPECT_EQ(b->RowStartOf(24), 20);
    EXPECT_EQ(b->RowStartOf(25), 20); // the line end belongs to its row
    EXPECT_EQ(b->RowStartOf(26), 26);
    FView->SetTextWrap(false);
    FView->SetTextMaxLineLength(8);
    // The maximum line length cuts a row even with wrapping off, here after 8 characters.
    EXPECT_EQ(b->NextRowStart(0), 8);
    FView->SetMode(vmodeBinary);
    FView->SetTextWidth(7);
    EXPECT_EQ(b->NextRowStart(0), 7);
    // Binary rows have a fixed width and ignore line ends, so they start at 0, 7, 14, 21 and 28.
    // Position 26, the start of a line in text mode, falls inside the row at 21.
    EXPECT_EQ(b->RowStartOf(26), 21);
    EXPECT_EQ(b->RowDisplayText(21), QStringLiteral("aaaa.bb")); // the line end as a dot
}

// --- a very large sparse file ------------------------------------------------------------------

int64_t ResidentKiB()
{
    // The process status file is a Linux interface; where it cannot be opened the function returns
    // -1, and the assertion in the caller stops the test.
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

TEST_F(TLATViewerTest, FourGigabyteSparseFileOpensAndPagesToItsEndInLittleMemory)
{
    const QString path = FDir.filePath(QStringLiteral("big.bin"));
    // The long long literal keeps the shift in 64 bits; 4 GiB does not fit in 32.
    const int64_t size = 4ll << 30;
    {
        const int fd = ::open(QFile::encodeName(path).constData(), O_CREAT | O_WRONLY, 0600);
        ASSERT_GE(fd, 0);
        // Extending the file this way writes no data, and the gap reads back as zero bytes. A file
        // system that refuses the size skips the test instead of failing it.
        if (::ftruncate(fd, size) != 0) {
            ::close(fd);
            GTEST_SKIP() << "no sparse file here";
        }
        const char tail[] = "\nthe very end\n";
        // Subtracting one leaves out the terminating zero of the literal, so 14 bytes fill the
        // very end of the file. The first line feed separates the text from the zeros before it,
        // and the last byte is a line feed.
        ASSERT_EQ(::pwrite(fd, tail, sizeof(tail) - 1, size - (sizeof(tail) - 1)), ssize_t(sizeof(tail) - 1));
        ::close(fd);
    }
    // Measured before the viewer exists, so its own memory counts towards the growth checked at
    // the end.
    const int64_t before = ResidentKiB();
    ASSERT_GT(before, 0);
    FView = std::make_unique<TTLATViewer>();
    FView->resize(800, 600);
    FView->show();
    ASSERT_TRUE(FView->Open(path));
    TTLATBinHex *b = FView->TLBinHex();
    EXPECT_EQ(FView->FileSize(), size);
    FView->SetPosOffset(0);
    (void)FView->grab(); // paints the first page
    Key(Qt::Key_End, Qt::ControlModifier);
    (void)FView->grab();
    EXPECT_EQ(b->CaretTextPosition(), size);
    EXPECT_TRUE(b->IsPosInView(size - 3));
    // size - 2 is the final "d" of the text. Its row starts at size - 13, right behind the line
    // feed that was written.
    const int64_t lastRow = b->RowStartOf(size - 2);
    EXPECT_EQ(b->RowDisplayText(lastRow), QStringLiteral("the very end"));
    for (TATViewerMode m : {vmodeHex, vmodeUnicode, vmodeBinary}) {
        FView->SetMode(m);
        FView->SetPosPercent(100);
        (void)FView->grab();
        EXPECT_TRUE(b->IsPosInView(size - 1)) << int(m);
        // Moving back from the end makes the view find earlier rows close to 4 GiB, and the grab
        // after it has to paint them.
        Key(Qt::Key_PageUp);
        Key(Qt::Key_Up);
        (void)FView->grab();
    }
    // The buffer for file data must stay within 1 MiB however far the view has moved.
    EXPECT_LE(b->ReadWindowBytes(), 1 << 20);
    const int64_t after = ResidentKiB();
    // Both figures are in KiB, so the limit is 100 MiB, a small part of what holding the 4 GiB
    // file would take.
    EXPECT_LT(after - before, 100 * 1024) << "VmRSS grew from " << before << " KiB to " << after << " KiB";
}

// --- rich text routing -------------------------------------------------------------------------

TEST_F(TLATViewerTest, RtfModeRoutesPositionsToTheEditor)
{
    FView = std::make_unique<TTLATViewer>();
    FView->resize(400, 300);
    ASSERT_TRUE(FView->Open(Write(QStringLiteral("d.rtf"), "{\\rtf1\\ansi {\\b Bold} text\\par second}")));
    FView->SetMode(vmodeRTF);
    QTextEdit *e = FView->RichEdit();
    EXPECT_EQ(e->toPlainText(), QStringLiteral("Bold text\nsecond"));
    FView->SetPosOffset(4);
    EXPECT_EQ(FView->PosOffset(), 4);
    FView->SetSelection(5, 4, false);
    // In the byte layouts a selection reports one more than its end, such as 204 for 200 + 3; the
    // rich text editor reports the end itself.
    EXPECT_EQ(FView->PosOffset(), 9); // selection start + length
    EXPECT_EQ(FView->TextSelTextW(), QStringLiteral("text"));
    FView->SetPosPercent(100);
    // The document's character count includes its closing paragraph mark, so the last cursor
    // position is one less: 17 - 1 = 16 for this text.
    EXPECT_EQ(FView->PosOffset(), e->document()->characterCount() - 1);
    ASSERT_TRUE(FView->FindFirst(QStringLiteral("SECOND"), ftfNone, 0));
    EXPECT_EQ(FView->TextSelTextW(), QStringLiteral("second"));

    // an empty document: setting the offset changes nothing
    FView->Close();
    ASSERT_TRUE(FView->Open(Write(QStringLiteral("e.rtf"), "")));
    FView->SetMode(vmodeRTF);
    FView->SetPosOffset(10);
    EXPECT_EQ(FView->PosOffset(), 0);
}

} // namespace

namespace {

TEST_F(TLATViewerTest, EightBitTextThroughTheCodePage)
{
    // "Привет" in Windows-1251, then "日本" in Shift-JIS
    TTLATBinHex *b = OpenBytes(QByteArray("\xCF\xF0\xE8\xE2\xE5\xF2 ok"));
    // Each letter is one byte in this code page, so the byte selection 0..3 gives three letters
    // and "вет" is found at byte 3.
    FView->SetTextEncoding(1251);
    EXPECT_EQ(b->RowDisplayText(0), QStringLiteral("Привет ok"));
    FView->SetSelection(0, 3, false);
    EXPECT_EQ(FView->TextSelTextW(), QStringLiteral("При"));
    EXPECT_EQ(FView->TextSelText(), QStringLiteral("При"));
    ASSERT_TRUE(FView->FindFirst(QStringLiteral("вет"), ftfCaseSens, 0));
    EXPECT_EQ(b->SearchResultStart(), 3);

    b = OpenBytes(QByteArray("\x93\xFA\x96\x7B!"));
    // The second OpenBytes built a new viewer, so the encoding has to be set again.
    FView->SetTextEncoding(932);
    EXPECT_EQ(b->RowDisplayText(0), QStringLiteral("日本!"));
    FView->SetPosOffset(1);
    Key(Qt::Key_End);
    EXPECT_EQ(b->CaretTextPosition(), 5);
    // Five bytes make three characters, two of two bytes and one of a single byte, so the caret at
    // byte 5 stands in column 4.
    EXPECT_EQ(b->CaretColumnNumber(), 4); // columns count characters
}

} // namespace

// Highlighting every occurrence in the text view: the scan over the bytes of
// a range, the marks the search object sets and takes away, what the view
// paints in the text and hex layouts, and line feed in the find bar.
#include <gtest/gtest.h>

#include "../support/TestSupport.h"
#include "ViewerFrameFixture.h"
#include "viewer/TLATBinHex.h"
#include "viewer/TLATViewer.h"
#include "viewer/frmViewer.h"
#include "viewer/search/TLViewerSearch.h"

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <vector>

using testsupport::WriteFile;

namespace {

// Utf16Le puts a two-byte order mark first. It has to go, because a pattern that began with the
// mark would not match in the middle of the data.
QByteArray Utf16LeNoMark(const QString &s)
{
    return Utf16Le(s).mid(2);
}

// One call of the range scan. Positions are those of the file, not indexes into Data, and a match
// belongs to the range as soon as one of its bytes lies inside.
struct TRangeCase
{
    const char *Name;
    QByteArray Data;
    // File position of the first byte of Data; it is added to each match found.
    int64_t DataStart;
    QByteArray Pattern;
    // Half-open: a match that ends exactly at From or starts exactly at To is left out.
    int64_t From, To;
    // Bytes per character. With 2, a match may start only on a whole character.
    int CharSize;
    bool CaseSens, WholeWords;
    // Start positions in ascending order, including starts before From when the match reaches into
    // the range.
    std::vector<int64_t> Expected;
};

} // namespace

TEST(TextHighlightScan, OccurrencesIntersectingARange)
{
    // Twelve bytes with the characters at 0, 2, 4, 6, 8 and 10. "x" matches at 2 and 8 when case
    // is ignored; as a whole word "xa" fits only at 8, since the one at 2 follows a letter.
    const QByteArray w16 = Utf16LeNoMark(QStringLiteral("aXa xa"));
    // In the row that starts at 1000, "abc" lies at 1002 and 1007. The first ends at 1005, where
    // the range begins, so only 1007 is expected. In the whole word row the underscore counts as
    // part of a word, which rules out "cat_" at 11. The last row passes explicit lengths because
    // its data holds zero bytes, and splits its literals so that the letter "a" is not read as
    // another hex digit of the escape.
    const TRangeCase cases[] = {
        // 0123456789
        {"whole data", "abc abc", 0, "abc", 0, 7, 1, false, false, {0, 4}},
        {"match reaching into the range from the left", "xxabcxx", 0, "abc", 4, 7, 1, false, false, {2}},
        {"match reaching out of the range on the right", "xxabcxx", 0, "abc", 0, 3, 1, false, false, {2}},
        {"match just before the range", "abcxxx", 0, "abc", 3, 6, 1, false, false, {}},
        {"match just after the range", "xxxabc", 0, "abc", 0, 3, 1, false, false, {}},
        {"overlapping matches", "aaaa", 0, "aa", 0, 4, 1, false, false, {0, 1, 2}},
        {"positions are the file's", "--abc--abc", 1000, "abc", 1005, 1010, 1, false, false, {1007}},
        {"case ignored", "ABC aBc abc", 0, "abc", 0, 11, 1, false, false, {0, 4, 8}},
        {"case counts", "ABC aBc abc", 0, "abc", 0, 11, 1, true, false, {8}},
        {"bytes above ASCII keep their case", "\xC9t\xE9", 0, "\xE9", 0, 3, 1, false, false, {2}},
        {"whole words", "cat concat cat_ cats cat", 0, "cat", 0, 24, 1, false, true, {0, 21}},
        {"data edges count as separators", "cat", 0, "cat", 0, 3, 1, false, true, {0}},
        {"a letter beside the range still joins the word", "xcatx cat", 0, "cat", 1, 4, 1, false, true, {}},
        {"pattern longer than the data", "ab", 0, "abc", 0, 2, 1, false, false, {}},
        {"empty range", "abc", 0, "abc", 2, 2, 1, false, false, {}},
        {"UTF-16: characters only, case ignored",
         w16,
         0,
         Utf16LeNoMark(QStringLiteral("x")),
         0,
         12,
         2,
         false,
         false,
         {2, 8}},
        {"UTF-16: whole words", w16, 0, Utf16LeNoMark(QStringLiteral("xa")), 0, 12, 2, false, true, {8}},
        // "aa" then U+6100: the bytes 00 61 sit at offset 1 (between two
        // characters) and at 4 (one character)
        {"UTF-16: no match between characters",
         QByteArray("a\x00"
                    "a\x00"
                    "\x00"
                    "a",
                    6),
         0,
         QByteArray("\x00"
                    "a",
                    2),
         0,
         6,
         2,
         true,
         false,
         {4}},
    };
    for (const TRangeCase &c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(TLATOccurrencesInRange(c.Data, c.DataStart, c.Pattern, c.From, c.To, c.CharSize, false, c.CaseSens,
                                         c.WholeWords),
                  c.Expected);
    }
}

// The view reads the range and its neighbours itself: a match across the
// range's edge is found, a word going on past it is not a whole word.
TEST(TextHighlightScan, ViewReadsJustAroundTheRange)
{
    // Declared before the view, so the view is destroyed first and the directory is removed after
    // it.
    QTemporaryDir dir;
    const QString p = dir.filePath(QStringLiteral("a.txt"));
    //                 0         1         2
    //                 0123456789012345678901234
    ASSERT_TRUE(WriteFile(p, "needle xneedle needle"));
    TTLATBinHex v;
    ASSERT_TRUE(v.Open(p));
    EXPECT_TRUE(v.HighlightStartsIn(0, 21).empty()); // off
    v.SetHighlight(QStringLiteral("NEEDLE"), ftfNone, Qt::green);
    EXPECT_EQ(v.HighlightStartsIn(0, 21), (std::vector<int64_t>{0, 8, 15}));
    // The range starts inside the second match (8 to 14) and ends one byte into the third, and
    // both count.
    EXPECT_EQ(v.HighlightStartsIn(10, 16), (std::vector<int64_t>{8, 15}));
    v.SetHighlight(QStringLiteral("needle"), ftfWholeWords | ftfCaseSens, Qt::green);
    // The range is exactly the second "needle". The "x" that spoils the word sits at 7, outside
    // it, so the view has to look at the neighbouring byte.
    EXPECT_EQ(v.HighlightStartsIn(8, 14), (std::vector<int64_t>{}));
    // Both edges cut through a match, yet 0 and 15 are still whole words; only the one behind the
    // "x" drops out.
    EXPECT_EQ(v.HighlightStartsIn(3, 20), (std::vector<int64_t>{0, 15}));
    v.SetHighlight(QStringLiteral("6E 65"), ftfHex, Qt::green); // raw bytes "ne", case counts
    EXPECT_EQ(v.HighlightStartsIn(0, 21), (std::vector<int64_t>{0, 8, 15}));
    v.ClearHighlight();
    EXPECT_TRUE(v.HighlightText().isEmpty());
    EXPECT_TRUE(v.HighlightStartsIn(0, 21).empty());
}

// --- the search object ------------------------------------------------------------------------

TEST(TextHighlightSearch, MarksFollowHighlightAllTheValueTheOptionsAndClose)
{
    QTemporaryDir dir;
    const QString p = dir.filePath(QStringLiteral("s.txt"));
    ASSERT_TRUE(WriteFile(p, "one two one two"));
    TTLATViewer view;
    view.resize(600, 300);
    ASSERT_TRUE(view.Open(p));
    TTLATBinHex *bh = view.TLBinHex();
    // Declared after the view it is bound to, so it is destroyed first.
    TTLViewerSearch search;
    search.SetViewerObject(&view);
    search.SetViewerObjectCurrentPosition(0);
    search.Init();
    search.SetSearchValue(QStringLiteral("two"));
    ASSERT_TRUE(search.Search());
    EXPECT_TRUE(bh->HighlightText().isEmpty()); // highlight all is off

    // The colour is set while marking is off, so it must be remembered and used by the first
    // marks.
    search.SetHighlightColor(QColor(0, 200, 0));
    search.SetHighlightAll(true); // searches again and marks
    EXPECT_EQ(bh->HighlightText(), QStringLiteral("two"));
    EXPECT_EQ(bh->HighlightColor(), QColor(0, 200, 0));
    EXPECT_EQ(bh->HighlightStartsIn(0, 15), (std::vector<int64_t>{4, 12}));
    search.SetHighlightColor(QColor(200, 0, 0)); // a new skin shows at once
    EXPECT_EQ(bh->HighlightColor(), QColor(200, 0, 0));

    // Changing an option has to reach the existing marks without another call to Search.
    search.SetCaseSensitive(true);
    EXPECT_TRUE(bh->HighlightOptions() & ftfCaseSens);
    search.SetWholeWordOnly(true);
    EXPECT_TRUE(bh->HighlightOptions() & ftfWholeWords);
    // Direction concerns a single search step, not the marks. The step backwards below must not
    // leak its flag into them either.
    EXPECT_FALSE(bh->HighlightOptions() & ftfBackward);
    ASSERT_TRUE(search.SearchPrev());
    EXPECT_FALSE(bh->HighlightOptions() & ftfBackward);

    search.SetSearchValue(QStringLiteral("one")); // the old marks go at once
    EXPECT_TRUE(bh->HighlightText().isEmpty());
    ASSERT_TRUE(search.Search());
    // Marks for the new value appear only once a search has found it.
    EXPECT_EQ(bh->HighlightStartsIn(0, 15), (std::vector<int64_t>{0, 8}));

    search.SetHighlightAll(false);
    EXPECT_TRUE(bh->HighlightText().isEmpty());
    // The value already found is marked again without a new Search call.
    search.SetHighlightAll(true);
    EXPECT_FALSE(bh->HighlightText().isEmpty());
    search.CloseSearch();
    EXPECT_TRUE(bh->HighlightText().isEmpty());

    // Switched off and on again so that marks exist before the unbinding below; the search value
    // has outlasted CloseSearch.
    search.SetHighlightAll(false);
    search.SetHighlightAll(true);
    ASSERT_FALSE(bh->HighlightText().isEmpty());
    search.SetViewerObject(nullptr); // unbinding leaves nothing behind
    EXPECT_TRUE(bh->HighlightText().isEmpty());
}

// --- painting and the find bar ----------------------------------------------------------------

namespace {

// Drives the real frame and judges the marks by the pixels it paints. The object behind
// GTLViewerSearch() is shared by the tests, so a colour changed here has to be put back.
class TextHighlightFrame : public ViewerFrameFixture
{
protected:
    // The file goes to the text view (a BOM makes it the Unicode layout).
    void OpenText(const QByteArray &content)
    {
        const QString p = Make(QStringLiteral("h.txt"), content);
        // ASSERT macros return from the function they stand in, which is why helpers using them
        // return void.
        ASSERT_TRUE(Frame->Open(p));
        ASSERT_TRUE(Frame->CurrentMode() == vTLmodeText || Frame->CurrentMode() == vTLmodeUnicode);
        Frame->show();
    }
    // Fetched anew on each call, because a test may replace Frame and a kept pointer would then
    // dangle.
    TTLATBinHex *View() const { return Frame->ATViewer1->TLBinHex(); }
    // Share of the pixels of one cell that have the colour.
    double ColourShare(const QImage &img, QPoint topLeft, const QColor &colour) const
    {
        const int cw = View()->GetFontWidthDigit();
        const int h = View()->GetFontHeight();
        int hits = 0, all = 0;
        for (int y = topLeft.y(); y < topLeft.y() + h; ++y)
            for (int x = topLeft.x(); x < topLeft.x() + cw; ++x) {
                ++all;
                // The comparison is exact, so smoothed glyph edges don't count. A marked blank can
                // reach 1.0, while a marked letter covers part of its cell and is tested against a
                // lower share.
                hits += img.pixelColor(x, y).rgb() == colour.rgb();
            }
        // A font size of zero gives 0 instead of a division by zero.
        return all ? double(hits) / all : 0;
    }
    // Grabbing renders the widget at once, so no paint event has to be awaited. Taking the
    // viewport alone keeps frame and scroll bars out of the coordinates.
    QImage Shot() const { return View()->viewport()->grab().toImage(); }
    void TearDown() override
    {
        ViewerFrameFixture::TearDown();
        GTLViewerSearch().SetHighlightColor(FSavedColour);
    }
    // Opens the bar with highlight all off and finds the value once.
    void SearchFor(const QString &value)
    {
        // Set before the trigger so that the bar opens with highlighting off, whatever an earlier
        // use left there.
        Frame->FLastSearchHighlightAll = false;
        Frame->SpTBXpopFind->trigger();
        ASSERT_FALSE(Frame->pnlSearch->isHidden());
        Frame->cbFindValue->setEditText(value);
        Frame->btnFindNext->click();
    }

    const QColor FMark = QColor(0, 190, 60);
    // Read while the fixture is constructed, before the test body can set another colour.
    const QColor FSavedColour = GTLViewerSearch().HighlightColor();
};

} // namespace

TEST_F(TextHighlightFrame, TextLayoutPaintsEveryOccurrenceOnScreenUnderTheText)
{
    //         0         1         2         3
    //         0123456789012345678901234567890123
    OpenText("wx yz and wx yz\nagain wx yz here\n");
    SearchFor(QStringLiteral("wx yz"));
    // The first occurrence is now the selection, so the checks for marks use the later ones.
    ASSERT_EQ(Frame->ATViewer1->SelStart(), 0);
    GTLViewerSearch().SetHighlightColor(FMark);
    // The blank inside the phrase shows the background and nothing else.
    const QPoint second = View()->GetCoordinatesFromPos(12);
    const QPoint third = View()->GetCoordinatesFromPos(24);
    const QPoint outside = View()->GetCoordinatesFromPos(7); // in "and"
    // Baseline: the mark colour is set, but nothing is painted with it until highlight all is on.
    EXPECT_EQ(ColourShare(Shot(), second, FMark), 0);

    Frame->btnFindHighlightAll->click();
    ASSERT_TRUE(GTLViewerSearch().HighlightAll());
    QImage img = Shot();
    EXPECT_EQ(ColourShare(img, second, FMark), 1.0);
    EXPECT_EQ(ColourShare(img, third, FMark), 1.0);
    EXPECT_GT(ColourShare(img, View()->GetCoordinatesFromPos(10), FMark), 0.3); // under the "w"
    EXPECT_EQ(ColourShare(img, outside, FMark), 0);
    // The current match keeps the selection's colour.
    EXPECT_EQ(ColourShare(img, View()->GetCoordinatesFromPos(2), FMark), 0);

    Frame->btnFindHighlightAll->click();
    EXPECT_EQ(ColourShare(Shot(), second, FMark), 0);
    Frame->btnFindHighlightAll->click();
    EXPECT_EQ(ColourShare(Shot(), second, FMark), 1.0);
    // Closing the bar removes the marks even though highlight all was left on.
    Frame->btnFindDoneClick();
    EXPECT_EQ(ColourShare(Shot(), second, FMark), 0);
}

TEST_F(TextHighlightFrame, HexLayoutMarksTheHexCellsAndTheReadableColumn)
{
    OpenText("..wxyz....wxyz..");
    Frame->ATViewer1->TLBinHex()->SetMode(vbmodeHex);
    SearchFor(QStringLiteral("wxyz"));
    // The selection takes bytes 2 to 5, which leaves the occurrence at 10 to 13 to carry the
    // marks.
    ASSERT_EQ(Frame->ATViewer1->SelStart(), 2);
    GTLViewerSearch().SetHighlightColor(FMark);
    Frame->btnFindHighlightAll->click();

    const QString row = View()->RowDisplayText(0);
    const int cw = View()->GetFontWidthDigit();
    const QPoint hexCell = View()->GetCoordinatesFromPos(11); // "78" of the second "wxyz"
    // The inner search finds the "7A" that ends the first occurrence; starting just behind it, the
    // outer one lands on the second occurrence.
    const int hexIdx = int(row.indexOf(QStringLiteral("78 79 7A"), row.indexOf(QStringLiteral("7A")) + 2));
    const int charIdx = int(row.lastIndexOf(QStringLiteral("xyz")));
    ASSERT_GT(hexIdx, 0);
    ASSERT_GT(charIdx, hexIdx);
    // The view gives coordinates for the hex cell only. The readable cell is found from the
    // distance between the two in the row's text, times the width of one character.
    const QPoint charCell(hexCell.x() + (charIdx - hexIdx) * cw, hexCell.y());
    const QPoint gapAfterHex(hexCell.x() + 2 * cw, hexCell.y()); // the blank between "78" and "79"
    // Byte 7 is one of the dots between the occurrences.
    const QPoint plainHex = View()->GetCoordinatesFromPos(7);

    QImage img = Shot();
    EXPECT_GT(ColourShare(img, hexCell, FMark), 0.3);
    EXPECT_EQ(ColourShare(img, gapAfterHex, FMark), 1.0);
    EXPECT_GT(ColourShare(img, charCell, FMark), 0.3);
    EXPECT_EQ(ColourShare(img, plainHex, FMark), 0);

    Frame->btnFindHighlightAll->click();
    img = Shot();
    EXPECT_EQ(ColourShare(img, hexCell, FMark), 0);
    EXPECT_EQ(ColourShare(img, charCell, FMark), 0);
}

TEST_F(TextHighlightFrame, LineFeedInTheBoxFindsNextLikeEnter)
{
    OpenText("ab ab ab");
    SearchFor(QStringLiteral("ab"));
    ASSERT_EQ(Frame->ATViewer1->SelStart(), 0);
    Frame->cbFindValue->setFocus();
    // Ctrl+J is the keyboard's line feed. Matches start at 0, 3 and 6, so each key press should
    // move the selection on by 3.
    QTest::keyClick(Frame->cbFindValue->lineEdit(), Qt::Key_J, Qt::ControlModifier);
    EXPECT_EQ(Frame->ATViewer1->SelStart(), 3);
    Frame->cbFindValue->setFocus();
    // A line feed that arrives as text only: the key code is 0, so testing the key alone would
    // miss it.
    QKeyEvent lf(QEvent::KeyPress, 0, Qt::NoModifier, QStringLiteral("\n"));
    QApplication::sendEvent(Frame->cbFindValue->lineEdit(), &lf);
    EXPECT_EQ(Frame->ATViewer1->SelStart(), 6);
    EXPECT_EQ(Frame->cbFindValue->currentText(), QStringLiteral("ab")); // no character typed
}

// The other layouts mark the same way: the blank inside the second
// occurrence takes the colour, the word between the occurrences does not.
TEST_F(TextHighlightFrame, BinaryAndUnicodeLayoutsMarkTheirCells)
{
    struct TLayoutCase
    {
        const char *Name;
        TATBinHexMode Mode;
        bool Utf16;
    };
    const TLayoutCase cases[] = {
        {"binary", vbmodeBinary, false},
        {"unicode", vbmodeUnicode, true},
    };
    const QString text = QStringLiteral("wx yz and wx yz");
    for (const TLayoutCase &c : cases) {
        SCOPED_TRACE(c.Name);
        // The old frame is destroyed before the next is made, so no layout or selection carries
        // over between rows.
        Frame.reset();
        MakeFrame();
        OpenText(c.Utf16 ? Utf16Le(text) : text.toLatin1());
        View()->SetMode(c.Mode);
        SearchFor(QStringLiteral("wx yz"));
        // In UTF-16 the text starts behind the two-byte mark and each character takes two bytes,
        // so the blank at character 12 is at 2 + 12 * 2 = 26, and the "n" of "and" at 2 + 7 * 2 =
        // 16.
        const int64_t base = c.Utf16 ? 2 : 0, cs = c.Utf16 ? 2 : 1;
        ASSERT_EQ(Frame->ATViewer1->SelStart(), base);
        GTLViewerSearch().SetHighlightColor(FMark);
        Frame->btnFindHighlightAll->click();
        const QImage img = Shot();
        EXPECT_EQ(ColourShare(img, View()->GetCoordinatesFromPos(base + 12 * cs), FMark), 1.0);
        EXPECT_EQ(ColourShare(img, View()->GetCoordinatesFromPos(base + 7 * cs), FMark), 0);
        // Ends the search while this row's frame still exists, as the shared search object goes on
        // into the next row.
        Frame->btnFindDoneClick();
    }
}

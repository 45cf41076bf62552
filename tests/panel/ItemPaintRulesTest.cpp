// The colour, font and check-box rules of the file panel's list painters,
// case by case.
#include "panel/TLItemPaintRules.h"

#include <QApplication>
#include <QFont>
#include <QFontMetrics>

#include <gtest/gtest.h>

#include <string>

namespace {

// Distinct colours (0xBBGGRR) so every answer shows which property it came
// from; lightnesses far enough apart for a frame to show on any of them.
constexpr TColor kWindow = 0xFFFFFF;
// Colours in this layout carry blue in the highest byte and red in the lowest, so 0x0000FF below
// is pure red and 0xFF0000 is pure blue.
constexpr TColor kText = 0x000000;
constexpr TColor kSelText = 0x0000FF;
constexpr TColor kSelBack = 0x00FF00;
// No case expects this colour. Focus adds a frame and leaves the text as it was, so a result
// holding this value fails whichever check meets it.
constexpr TColor kFocusText = 0xFF0000;
constexpr TColor kFocusBack = 0x800080;
constexpr TColor kOdd = 0xC0C0C0;
constexpr TColor kCompressed = 0x808000;

TListPaintColors Colors()
{
    TListPaintColors c;
    c.ColorWindowBackground = kWindow;
    c.ColorTexte = kText;
    c.ColorSelection = kSelText;
    c.ColorBackgrSelection = kSelBack;
    c.ColorCurrTexte = kFocusText;
    c.ColorCurrBckGrTexte = kFocusBack;
    c.ColorOdd = kOdd;
    c.ColorCompressed = kCompressed;
    return c;
}

// The odd-row fill needs both flags: with OddLine switched off again, row 3 goes back to kWindow.
// UserColor also gates the selection colours and SelectedBold, which is why most cases start from
// here.
TListPaintSettings Custom()
{
    TListPaintSettings s;
    s.UserColor = true;
    s.OddLine = true;
    return s;
}

// Frame comes last with a default, so a row of the table that leaves it out expects no focus
// frame. The same field also yields the expected StrongFocusFrame.
struct TColourCase
{
    std::string Name;
    TListPaintItem Item;
    TListPaintSettings Settings;
    TColor Background;
    TColor Text;
    TColor Frame = clNone;
};

// The parity of index picks the row colour: 3 is an odd row, 2 and 4 are even. Everything not set
// here keeps the default of TListPaintItem, and the tests lean on that, for example on a pane that
// is active until a test turns PaneActive off.
TListPaintItem Row(int index)
{
    TListPaintItem item;
    item.Index = index;
    item.ReportRow = true;
    return item;
}

// The item is taken by value, so a change never reaches the caller's copy. The plain function
// pointer accepts only lambdas without captures, which keeps each table row independent of local
// state.
TListPaintItem With(TListPaintItem item, void (*change)(TListPaintItem &))
{
    change(item);
    return item;
}

} // namespace

TEST(ItemPaintRules, SelectionIsAFillAndFocusAFrame)
{
    // UserColor is left alone here, so the kOdd expected for row 3 can come only from
    // ImmersiveSkin standing in for it.
    TListPaintSettings immersive;
    immersive.ImmersiveSkin = true;
    immersive.OddLine = true;
    TListPaintSettings customNoOdd = Custom();
    customNoOdd.OddLine = false;
    // The table fixes the precedence. For the fill, selection beats the odd colour, which beats
    // the window colour; for the text, selection beats the item's own colour, which beats the
    // compressed colour. Focus takes part in neither and shows only in the frame.
    const TColourCase cases[] = {
        {"plain row, system colours", Row(2), {}, kWindow, kText},
        {"odd row without custom colours stays plain", Row(3), {}, kWindow, kText},
        {"selected, system colours",
         With(Row(2), [](TListPaintItem &i) { i.Selected = true; }),
         {},
         clHighlight,
         clHighlightText},
        {"focused, system colours: a highlight frame, no fill",
         With(Row(2), [](TListPaintItem &i) { i.Focused = true; }),
         {},
         kWindow,
         kText,
         clHighlight},
        {"odd report row, custom colours", Row(3), Custom(), kOdd, kText},
        {"immersive skin counts as custom colours", Row(3), immersive, kOdd, kText},
        {"odd row without OddLine", Row(3), customNoOdd, kWindow, kText},
        {"even report row", Row(4), Custom(), kWindow, kText},
        {"odd item of an icon view has no odd colour", With(Row(3), [](TListPaintItem &i) { i.ReportRow = false; }),
         Custom(), kWindow, kText},
        {"selected odd row: selection wins", With(Row(3), [](TListPaintItem &i) { i.Selected = true; }), Custom(),
         kSelBack, kSelText},
        {"focused and selected: selection fill, focus frame",
         With(Row(3), [](TListPaintItem &i) { i.Selected = i.Focused = true; }), Custom(), kSelBack, kSelText,
         kFocusBack},
        {"focused, not selected: the row's own look in a frame",
         With(Row(2), [](TListPaintItem &i) { i.Focused = true; }), Custom(), kWindow, kText, kFocusBack},
        {"the panel's own colour", With(Row(2), [](TListPaintItem &i) { i.CustomColor = 0x123456; }), Custom(), kWindow,
         0x123456},
        {"compressed without an own colour", With(Row(2), [](TListPaintItem &i) { i.Compressed = true; }), Custom(),
         kWindow, kCompressed},
        {"compressed with an own colour: the own colour",
         With(Row(2),
              [](TListPaintItem &i) {
                  // Both sources of a text colour are set at once, so the result tells which one
                  // wins: 0x654321, not kCompressed.
                  i.Compressed = true;
                  i.CustomColor = 0x654321;
              }),
         Custom(), kWindow, 0x654321},
        {"selected overrides the own colour with custom colours",
         With(Row(2),
              [](TListPaintItem &i) {
                  i.Selected = true;
                  i.CustomColor = 0x123456;
              }),
         Custom(), kSelBack, kSelText},
        {"no colour handler: window text",
         With(Row(2),
              [](TListPaintItem &i) {
                  // Compressed is set as well to show that the handler flag is tested first: the
                  // answer is clWindowText, neither kCompressed nor the kText of the other plain
                  // rows.
                  i.HasCustomColorHandler = false;
                  i.Compressed = true;
              }),
         Custom(), kWindow, clWindowText},
    };
    for (const TColourCase &c : cases) {
        SCOPED_TRACE(c.Name);
        const TListPaintStyle s = ListItemPaintStyle(c.Item, Colors(), c.Settings, 0);
        EXPECT_EQ(s.Background, c.Background);
        EXPECT_EQ(s.Text, c.Text);
        EXPECT_EQ(s.FocusFrame, c.Frame);
        // All the cases run in an active pane, where a frame that exists is also a strong one. The
        // inactive pane breaks this link and has its own test.
        EXPECT_EQ(s.StrongFocusFrame, c.Frame != clNone);
    }
}

TEST(ItemPaintRules, TheInactivePaneIsMuted)
{
    // Row 2 is even, so the background that the muted selection fades towards is kWindow. An odd
    // row would need kOdd in the expected blend.
    TListPaintItem item = Row(2);
    item.Selected = item.Focused = true;
    const TListPaintStyle active = ListItemPaintStyle(item, Colors(), Custom(), 0);
    item.PaneActive = false;
    const TListPaintStyle muted = ListItemPaintStyle(item, Colors(), Custom(), 0);
    // Half way to the row's background, under the row's own text, with a thin
    // frame also half way to what it surrounds.
    EXPECT_EQ(muted.Background, BlendColors(kSelBack, kWindow, 45));
    // Guards the check above it: a blend that returned its first colour unchanged would satisfy
    // that one while muting nothing.
    EXPECT_NE(muted.Background, active.Background);
    // The text drops from kSelText to the row's normal colour, since it now stands on a fill that
    // is partly the row's own background.
    EXPECT_EQ(muted.Text, kText);
    // The frame is blended with the fill that has already been muted, not with kSelBack or
    // kWindow, so the fill has to be settled before the frame is computed.
    EXPECT_EQ(muted.FocusFrame, BlendColors(kFocusBack, muted.Background, 60));
    EXPECT_FALSE(muted.StrongFocusFrame);
    EXPECT_TRUE(active.StrongFocusFrame);
    // An unselected item of the inactive pane keeps its colours.
    TListPaintItem plain = Row(1);
    // Row 1 is odd, so an unblended kOdd proves that muting touches the selection and not the row
    // colours.
    plain.PaneActive = false;
    EXPECT_EQ(ListItemPaintStyle(plain, Colors(), Custom(), 0).Background, kOdd);
}

TEST(ItemPaintRules, SelectionAndFocusStayVisibleWhateverTheColours)
{
    // A selection colour that is the list's own background (the user colours'
    // default) tints the row with the selection's text colour instead.
    TListPaintColors sameBack = Colors();
    // Selection and window share one colour, so a plain selection fill could not be told from an
    // unselected row. Both fields must be changed together for the fallback to apply.
    sameBack.ColorBackgrSelection = clWindow;
    sameBack.ColorWindowBackground = clWindow;
    TListPaintItem selected = Row(2);
    selected.Selected = true;
    const TListPaintStyle tinted = ListItemPaintStyle(selected, sameBack, Custom(), 0);
    // The expected value passes the system colour clWindow straight in, so BlendColors has to cope
    // with system colours as well as plain 0xBBGGRR values.
    EXPECT_EQ(tinted.Background, BlendColors(kSelText, clWindow, 30));
    EXPECT_EQ(tinted.Text, kSelText);

    // A focus colour that vanishes in the fill it surrounds takes the text's.
    TListPaintColors sameFocus = Colors();
    // The frame would be kSelBack on a kSelBack fill. This starts again from fresh Colors(), so
    // the selection is a full fill here and not the tint tested before.
    sameFocus.ColorCurrBckGrTexte = kSelBack;
    selected.Focused = true;
    EXPECT_EQ(ListItemPaintStyle(selected, sameFocus, Custom(), 0).FocusFrame, kSelText);
    // One that vanishes on the odd rows: the text's colour on even rows too,
    // so the focus looks the same wherever it goes.
    TListPaintColors likeOdd = Colors();
    // Each channel is only 8 away from kOdd (0xC8 against 0xC0) but 55 away from white. The colour
    // would therefore show on row 2 and vanish on row 3, yet both rows must give the same answer.
    likeOdd.ColorCurrBckGrTexte = 0xC8C8C8;
    for (int row : {2, 3}) {
        TListPaintItem focused = Row(row);
        focused.Focused = true;
        EXPECT_EQ(ListItemPaintStyle(focused, likeOdd, Custom(), 0).FocusFrame, kText) << row;
    }

    // Half of 255 is 127.5 and the expected channel is 0x80, or 128, so the blend rounds a half
    // upwards. Two equal colours must come back unchanged at any rounding.
    EXPECT_EQ(BlendColors(0x000000, 0xFFFFFF, 50), 0x808080);
    EXPECT_EQ(BlendColors(0x0000FF, 0x0000FF, 30), 0x0000FF);
}

// A toggle looks only at the bold bit of the base style: without it the result is exactly lfsBold,
// with it the result is 0. Emphasis and SelectedBold each toggle once, so both together cancel
// out: 0 becomes bold, then 0 again. The underline has to be added after the toggles, since they
// would drop it.
TEST(ItemPaintRules, BoldIsAToggleAndFoldersAreUnderlined)
{
    struct TCase
    {
        std::string Name;
        // The style bits of the list's own font, handed over as the last argument of
        // ListItemPaintStyle. They pass through untouched when nothing toggles, as the italic
        // folder shows.
        uint8_t Base;
        bool Emphasised, Selected, Folder;
        TListPaintSettings Settings;
        uint8_t Expected;
    };
    TListPaintSettings selectedBold = Custom();
    selectedBold.SelectedBold = true;
    // Differs from selectedBold only in lacking Custom()'s flags; the same selected item then
    // stays plain.
    TListPaintSettings selectedBoldSystem;
    selectedBoldSystem.SelectedBold = true;
    // No custom colours are switched on here, so the folder underline does not depend on them,
    // unlike SelectedBold.
    TListPaintSettings underline;
    underline.UnderlineFolders = true;
    const TCase cases[] = {
        {"plain stays plain", 0, false, false, false, {}, 0},
        {"emphasised plain font becomes bold", 0, true, false, false, {}, lfsBold},
        {"emphasised bold font becomes plain", lfsBold, true, false, false, {}, 0},
        {"bold toggle drops every other style", lfsBold | lfsItalic | lfsStrikeOut, true, false, false, {}, 0},
        {"italic font becomes exactly bold", lfsItalic, true, false, false, {}, lfsBold},
        {"selected with SelectedBold", 0, false, true, false, selectedBold, lfsBold},
        {"emphasised and selected with SelectedBold is plain", 0, true, true, false, selectedBold, 0},
        {"SelectedBold needs custom colours", 0, false, true, false, selectedBoldSystem, 0},
        {"folder underlined", 0, false, false, true, underline, lfsUnderline},
        {"emphasised folder: bold and underlined", 0, true, false, true, underline, lfsBold | lfsUnderline},
        {"folder without the setting", lfsItalic, false, false, true, {}, lfsItalic},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        TListPaintItem item = Row(0);
        item.Emphasised = c.Emphasised;
        item.Selected = c.Selected;
        item.Folder = c.Folder;
        EXPECT_EQ(ListItemPaintStyle(item, Colors(), c.Settings, c.Base).FontStyle, c.Expected);
    }
    // A folder row underlines its name, not its size, type or dates.
    TListPaintItem detail = Row(0);
    detail.Folder = true;
    // Folder stays true, so only the cell decides: the expected style falls from lfsUnderline to
    // 0.
    detail.NameCell = false;
    EXPECT_EQ(ListItemPaintStyle(detail, Colors(), underline, 0).FontStyle, 0);
}

TEST(ItemPaintRules, CheckBoxes)
{
    struct TCase
    {
        std::string Name;
        bool Show, Selected, UpDir, Hot, Band;
        TListCheckBox Expected;
    };
    // The rules apply in order: the setting and the ".." entry rule a box out first, then a
    // selected item is ticked whatever Hot and Band say. Only an unselected item looks at those
    // two, and it needs Hot without Band to get the empty box.
    const TCase cases[] = {
        {"setting off", false, true, false, true, false, lcbNone},
        {"selected item ticked", true, true, false, false, false, lcbTicked},
        {"selected hot item ticked under a band too", true, true, false, true, true, lcbTicked},
        {"never on ..", true, true, true, true, false, lcbNone},
        {"hot unselected item shows the empty box", true, false, false, true, false, lcbEmpty},
        {"not while a rubber band is shown", true, false, false, true, true, lcbNone},
        {"other unselected items show none", true, false, false, false, false, lcbNone},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        TListPaintSettings s;
        s.ShowCheckBoxes = c.Show;
        TListPaintItem item = Row(1);
        item.Selected = c.Selected;
        item.UpDir = c.UpDir;
        item.Hot = c.Hot;
        item.RubberBandShown = c.Band;
        EXPECT_EQ(ListItemPaintStyle(item, Colors(), s, 0).CheckBox, c.Expected);
    }
}

// ---- Names in a cell of the icon view ---------------------------------------

namespace {

TEST(CellTextWrap, NamesBreakBetweenWordsAndInsideOnlyAWordWiderThanTheCell)
{
    // QFontMetrics works only once the application object exists, so these tests need a
    // QApplication set up before they run.
    QFont font = QApplication::font();
    font.setPointSize(9);
    const QFontMetrics fm(font);
    // Widths are measured with the same metrics that WrapCellText receives, so the cases hold with
    // whatever font the platform supplies.
    const auto w = [&fm](const char *s) { return fm.horizontalAdvance(QString::fromUtf8(s)); };
    // A separator wins over filling the line: at the width of "Report_49.L" the break comes after
    // the dot, although the L would still fit. The last case is twice as wide as its text needs,
    // so only the line break inside the text can split it.
    const struct
    {
        const char *Text;
        int Width;
        int MaxLines;
        QStringList Lines;
    } cases[] = {
        // A word that fits is never broken.
        {"Report_49.LOG", w("Report_49.LOG") + 1, 2, {"Report_49.LOG"}},
        {"Quarterly Report_49.LOG", std::max(w("Quarterly"), w("Report_49.LOG")), 3, {"Quarterly", "Report_49.LOG"}},
        {"Monthly figures and notes", w("Monthly figures"), 2, {"Monthly figures", "and notes"}},
        // One word wider than the cell: broken after its own separator.
        {"Report_49.LOG", w("Report_49.L"), 2, {"Report_49.", "LOG"}},
        {"long-file-name.txt", w("long-file-na"), 3, {"long-file-", "name.txt"}},
        // No separator: as much as fits, the rest on the next line.
        {"ABCDEFGHIJKLMNOP", w("ABCDEFGH"), 3, {"ABCDEFGH", "IJKLMNOP"}},
        // Line breaks of the text are kept.
        {"two\nlines", w("two lines") * 2, 3, {"two", "lines"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(WrapCellText(QString::fromUtf8(c.Text), fm, c.Width, c.MaxLines), c.Lines);
    }
}

TEST(CellTextWrap, WhatDoesNotFitEndsTheLastLineWithAnEllipsis)
{
    QFont font = QApplication::font();
    font.setPointSize(9);
    const QFontMetrics fm(font);
    // Each text needs more lines than MaxLines allows, for different reasons: too many words, one
    // word without separators, or three explicit lines where two are allowed.
    const struct
    {
        QString Text;
        int Width;
        int MaxLines;
    } cases[] = {
        {QStringLiteral("Monthly figures and notes"), fm.horizontalAdvance(QStringLiteral("Monthly figures")), 1},
        {QStringLiteral("Monthly figures and some notes of the year"),
         fm.horizontalAdvance(QStringLiteral("Monthly figures")), 2},
        {QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ"), fm.horizontalAdvance(QStringLiteral("ABCDEFGH")), 2},
        {QStringLiteral("first\nsecond\nthird"), fm.horizontalAdvance(QStringLiteral("second third")), 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Text.toStdString());
        const QStringList lines = WrapCellText(c.Text, fm, c.Width, c.MaxLines);
        // Must stop the test on a mismatch, because last() below may not be called on an empty
        // list. It also shows that the available lines are used up before anything is cut.
        ASSERT_EQ(lines.size(), c.MaxLines);
        EXPECT_TRUE(lines.last().endsWith(QChar(0x2026))) << lines.last().toStdString();
        // The last line is included, so room for the ellipsis has to be taken from the text and
        // not added beyond the cell.
        for (const QString &line : lines)
            EXPECT_LE(fm.horizontalAdvance(line), c.Width) << line.toStdString();
        // The lines before the last are the text's own, in order.
        for (qsizetype i = 0; i + 1 < lines.size(); ++i)
            EXPECT_TRUE(c.Text.contains(lines[i])) << lines[i].toStdString();
    }
    // Empty text gives no lines at all, not one empty line, and a cell without width gives none
    // either.
    EXPECT_TRUE(WrapCellText(QString(), fm, 50, 2).isEmpty());
    EXPECT_TRUE(WrapCellText(QStringLiteral("x"), fm, 0, 2).isEmpty());
}

} // namespace

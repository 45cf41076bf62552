// The colour, font and check-box rules of the file panel's list painters,
// case by case.
#include "panel/TLItemPaintRules.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Distinct values so every answer shows which property it came from.
TListPaintColors Colors()
{
    TListPaintColors c;
    c.ColorWindowBackground = 0x000001;
    c.ColorTexte = 0x000002;
    c.ColorSelection = 0x000003;
    c.ColorBackgrSelection = 0x000004;
    c.ColorCurrTexte = 0x000005;
    c.ColorCurrBckGrTexte = 0x000006;
    c.ColorOdd = 0x000007;
    c.ColorCompressed = 0x000008;
    return c;
}

TListPaintSettings Custom()
{
    TListPaintSettings s;
    s.UserColor = true;
    s.OddLine = true;
    return s;
}

struct TColourCase
{
    std::string Name;
    TListPaintItem Item;
    TListPaintSettings Settings;
    TColor Background;
    TColor Text;
};

TListPaintItem Row(int index)
{
    TListPaintItem item;
    item.Index = index;
    item.ReportRow = true;
    return item;
}

TListPaintItem With(TListPaintItem item, void (*change)(TListPaintItem &))
{
    change(item);
    return item;
}

} // namespace

TEST(ItemPaintRules, BackgroundAndTextColours)
{
    TListPaintSettings immersive;
    immersive.ImmersiveSkin = true;
    immersive.OddLine = true;
    TListPaintSettings customNoOdd = Custom();
    customNoOdd.OddLine = false;
    const TColourCase cases[] = {
        {"plain row, system colours", Row(2), {}, 0x000001, 0x000002},
        {"odd row without custom colours stays plain", Row(3), {}, 0x000001, 0x000002},
        {"selected, system colours",
         With(Row(2), [](TListPaintItem &i) { i.Selected = true; }),
         {},
         clHighlight,
         clHighlightText},
        {"focused, system colours",
         With(Row(2), [](TListPaintItem &i) { i.Focused = true; }),
         {},
         clHighlight,
         clHighlightText},
        {"odd report row, custom colours", Row(3), Custom(), 0x000007, 0x000002},
        {"immersive skin counts as custom colours", Row(3), immersive, 0x000007, 0x000002},
        {"odd row without OddLine", Row(3), customNoOdd, 0x000001, 0x000002},
        {"even report row", Row(4), Custom(), 0x000001, 0x000002},
        {"odd item of an icon view has no odd colour", With(Row(3), [](TListPaintItem &i) { i.ReportRow = false; }),
         Custom(), 0x000001, 0x000002},
        {"selected odd row: selection wins", With(Row(3), [](TListPaintItem &i) { i.Selected = true; }), Custom(),
         0x000004, 0x000003},
        {"focused and selected: focus background, selection text",
         With(Row(3), [](TListPaintItem &i) { i.Selected = i.Focused = true; }), Custom(), 0x000006, 0x000003},
        {"focused, not selected", With(Row(2), [](TListPaintItem &i) { i.Focused = true; }), Custom(), 0x000006,
         0x000005},
        {"the panel's own colour", With(Row(2), [](TListPaintItem &i) { i.CustomColor = 0x123456; }), Custom(),
         0x000001, 0x123456},
        {"compressed without an own colour", With(Row(2), [](TListPaintItem &i) { i.Compressed = true; }), Custom(),
         0x000001, 0x000008},
        {"compressed with an own colour: the own colour",
         With(Row(2),
              [](TListPaintItem &i) {
                  i.Compressed = true;
                  i.CustomColor = 0x654321;
              }),
         Custom(), 0x000001, 0x654321},
        {"selected overrides the own colour with custom colours",
         With(Row(2),
              [](TListPaintItem &i) {
                  i.Selected = true;
                  i.CustomColor = 0x123456;
              }),
         Custom(), 0x000004, 0x000003},
        {"no colour handler: window text",
         With(Row(2),
              [](TListPaintItem &i) {
                  i.HasCustomColorHandler = false;
                  i.Compressed = true;
              }),
         Custom(), 0x000001, clWindowText},
    };
    for (const TColourCase &c : cases) {
        SCOPED_TRACE(c.Name);
        const TListPaintStyle s = ListItemPaintStyle(c.Item, Colors(), c.Settings, 0);
        EXPECT_EQ(s.Background, c.Background);
        EXPECT_EQ(s.Text, c.Text);
    }
}

TEST(ItemPaintRules, BoldIsAToggleAndFoldersAreUnderlined)
{
    struct TCase
    {
        std::string Name;
        uint8_t Base;
        bool Emphasised, Selected, Folder;
        TListPaintSettings Settings;
        uint8_t Expected;
    };
    TListPaintSettings selectedBold = Custom();
    selectedBold.SelectedBold = true;
    TListPaintSettings selectedBoldSystem;
    selectedBoldSystem.SelectedBold = true;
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
}

TEST(ItemPaintRules, CheckBoxes)
{
    struct TCase
    {
        std::string Name;
        bool Show, Selected, UpDir, Hot, Band;
        TListCheckBox Expected;
    };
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

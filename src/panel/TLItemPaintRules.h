// How an item of the file panel's lists is coloured and styled: one rule set
// shared by the report, icon and list painters, kept free of widgets so every
// combination can be checked as a table.
#pragma once

#include "ui/TLSkins.h"

#include <QStringList>

#include <cstdint>

class QFontMetrics;

// The list layer's colour properties (fed from the skin's colour roles).
struct TListPaintColors
{
    TColor ColorWindowBackground = clWindow;
    TColor ColorTexte = clWindowText;
    TColor ColorSelection = clHighlightText;
    TColor ColorBackgrSelection = clHighlight;
    TColor ColorCurrTexte = clHighlightText;
    TColor ColorCurrBckGrTexte = clHighlight;
    TColor ColorOdd = clWindow;
    TColor ColorCompressed = clWindowText;
};

// The display settings the rules read.
struct TListPaintSettings
{
    bool UserColor = false;
    bool ImmersiveSkin = false;
    bool OddLine = false;
    bool SelectedBold = false;
    bool UnderlineFolders = false;
    bool ShowCheckBoxes = false;

    // The current values of the program's settings.
    static TListPaintSettings FromSettings();
};

// One item as the list layer's queries describe it.
struct TListPaintItem
{
    int32_t Index = 0;
    bool ReportRow = false; // painted as a row of the report view (odd rows may differ)
    bool Selected = false;
    bool Focused = false;
    bool Emphasised = false; // the bold state the panel answers
    bool Folder = false;
    bool UpDir = false; // the ".." entry
    bool Compressed = false;
    bool HasCustomColorHandler = true;
    TColor CustomColor = clNone; // the panel's answer; clNone = none
    bool Hot = false;            // under the pointer
    bool RubberBandShown = false;
    // The list belongs to the pane the user works in; the other pane shows
    // its selection and focus muted.
    bool PaneActive = true;
    // The cell holds the item's name (the other report columns are details:
    // a folder's underline marks its name only).
    bool NameCell = true;
};

// Font style bits, as the painters apply them to the list's font.
enum TListFontStyle : uint8_t
{
    lfsBold = 0x1,
    lfsItalic = 0x2,
    lfsUnderline = 0x4,
    lfsStrikeOut = 0x8
};

enum TListCheckBox : int
{
    lcbNone = 0,  // no box drawn
    lcbEmpty = 1, // the empty box (image 0)
    lcbTicked = 2 // the ticked box (image 1)
};

struct TListPaintStyle
{
    TColor Background = clWindow;
    TColor Text = clWindowText;
    uint8_t FontStyle = 0; // TListFontStyle bits
    TListCheckBox CheckBox = lcbNone;
    // The frame around the focused item; clNone for every other item.
    TColor FocusFrame = clNone;
    // A full-strength frame (the active pane) is drawn thicker than a muted one.
    bool StrongFocusFrame = false;
};

// The bold toggle: a bold font becomes plain with every other style dropped;
// any other font becomes exactly bold.
uint8_t ToggleBold(uint8_t fontStyle);

// percent % of a over 100 - percent % of b, as a plain RGB colour (desktop
// colours resolved first).
TColor BlendColors(TColor a, TColor b, int percent);

// Colours, font style and check box of one item, starting from the list
// font's own style bits.
TListPaintStyle ListItemPaintStyle(const TListPaintItem &item, const TListPaintColors &colors,
                                   const TListPaintSettings &settings, uint8_t baseFontStyle);

// The lines a name takes in a cell width pixels wide, at most maxLines of
// them. Lines break between words (and at line breaks); a word breaks
// inside only when it alone is wider than the cell, then after the last
// separator ("_", ".", "-", ...) that leaves a fitting piece, else after the
// last character that fits. When text is left over, the last line takes the
// rest cut with an ellipsis.
QStringList WrapCellText(const QString &text, const QFontMetrics &fm, int width, int maxLines);

#include "panel/TLItemPaintRules.h"

#include "settings/TLSettingsGeneral.h"

#include <QColor>

#include <cstdlib>

TListPaintSettings TListPaintSettings::FromSettings()
{
    namespace ts = TrovelanderSetting;
    TListPaintSettings s;
    s.UserColor = ts::UserColor;
    s.ImmersiveSkin = ts::ImmersiveSkin;
    s.OddLine = ts::OddLine;
    s.SelectedBold = ts::SelectedBold;
    s.UnderlineFolders = ts::UnderlineFolders;
    s.ShowCheckBoxes = ts::ShowCheckBoxes;
    return s;
}

namespace {
// How strongly the selection's text colour tints a selection whose fill is
// the list's own background, and how much of the selection and focus colours
// the inactive pane keeps.
constexpr int kSelectionTintPercent = 30;
constexpr int kMutedPercent = 45;
constexpr int kMutedFramePercent = 60;
// Below this difference in lightness (0..255) a frame does not stand out
// from what it is drawn on.
constexpr int kMinFrameContrast = 48;

bool SameColour(TColor a, TColor b)
{
    return a == b || ThemeColorToQColor(a) == ThemeColorToQColor(b);
}

int Lightness(TColor c)
{
    const QColor q = ThemeColorToQColor(c);
    return q.isValid() ? (q.red() * 299 + q.green() * 587 + q.blue() * 114) / 1000 : 0;
}
} // namespace

uint8_t ToggleBold(uint8_t fontStyle)
{
    return (fontStyle & lfsBold) ? uint8_t(0) : uint8_t(lfsBold);
}

TColor BlendColors(TColor a, TColor b, int percent)
{
    const QColor qa = ThemeColorToQColor(a);
    const QColor qb = ThemeColorToQColor(b);
    if (!qa.isValid())
        return b;
    if (!qb.isValid())
        return a;
    const auto mix = [percent](int x, int y) { return (x * percent + y * (100 - percent) + 50) / 100; };
    return QColorToTColor(QColor(mix(qa.red(), qb.red()), mix(qa.green(), qb.green()), mix(qa.blue(), qb.blue())));
}

TListPaintStyle ListItemPaintStyle(const TListPaintItem &item, const TListPaintColors &colors,
                                   const TListPaintSettings &settings, uint8_t baseFontStyle)
{
    const bool custom = settings.UserColor || settings.ImmersiveSkin;
    TListPaintStyle style;

    // The row's own colours.
    TColor row = colors.ColorWindowBackground;
    if (custom && item.ReportRow && settings.OddLine && (item.Index % 2) == 1)
        row = colors.ColorOdd;
    TColor ownText;
    if (!item.HasCustomColorHandler)
        ownText = clWindowText;
    else if (item.CustomColor != clNone)
        ownText = item.CustomColor;
    else
        ownText = item.Compressed ? colors.ColorCompressed : colors.ColorTexte;
    style.Background = row;
    style.Text = ownText;

    // The selection is a fill. One whose colour is the list's background would
    // show as coloured text only: its text colour tints the row instead. The
    // inactive pane keeps a muted fill under the row's own text.
    if (item.Selected) {
        TColor fill = custom ? colors.ColorBackgrSelection : clHighlight;
        const TColor text = custom ? colors.ColorSelection : clHighlightText;
        if (SameColour(fill, colors.ColorWindowBackground))
            fill = BlendColors(text, colors.ColorWindowBackground, kSelectionTintPercent);
        if (item.PaneActive) {
            style.Background = fill;
            style.Text = text;
        } else {
            style.Background = BlendColors(fill, row, kMutedPercent);
        }
    }

    // The focus is a frame, so a focused row still shows whether it is
    // selected. A frame that would vanish in what it surrounds, on any row of
    // the list, takes the text's colour (one colour for the whole list).
    if (item.Focused) {
        TColor frame = custom ? colors.ColorCurrBckGrTexte : clHighlight;
        const auto faint = [&frame](TColor under) {
            return std::abs(Lightness(frame) - Lightness(under)) < kMinFrameContrast;
        };
        const bool oddRows = custom && item.ReportRow && settings.OddLine;
        if (faint(style.Background) || faint(colors.ColorWindowBackground) || (oddRows && faint(colors.ColorOdd)))
            frame = item.Selected && item.PaneActive ? style.Text : colors.ColorTexte;
        // Muted, the frame keeps more of its colour than a fill does: one
        // pixel of it must still be seen.
        style.FocusFrame = item.PaneActive ? frame : BlendColors(frame, style.Background, kMutedFramePercent);
        style.StrongFocusFrame = item.PaneActive;
    }

    // Font: the bold toggle for an emphasised item, once more for a selected
    // one when selected items are bold, then a folder's name underlined.
    style.FontStyle = baseFontStyle;
    if (item.Emphasised)
        style.FontStyle = ToggleBold(style.FontStyle);
    if (custom && settings.SelectedBold && item.Selected)
        style.FontStyle = ToggleBold(style.FontStyle);
    if (item.Folder && item.NameCell && settings.UnderlineFolders)
        style.FontStyle |= lfsUnderline;

    // Check box: never on "..".
    if (settings.ShowCheckBoxes && !item.UpDir) {
        if (item.Selected)
            style.CheckBox = lcbTicked;
        else if (item.Hot && !item.RubberBandShown)
            style.CheckBox = lcbEmpty;
    }
    return style;
}

#include "panel/TLItemPaintRules.h"

#include "settings/TLSettingsGeneral.h"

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

uint8_t ToggleBold(uint8_t fontStyle)
{
    return (fontStyle & lfsBold) ? uint8_t(0) : uint8_t(lfsBold);
}

TListPaintStyle ListItemPaintStyle(const TListPaintItem &item, const TListPaintColors &colors,
                                   const TListPaintSettings &settings, uint8_t baseFontStyle)
{
    const bool custom = settings.UserColor || settings.ImmersiveSkin;
    TListPaintStyle style;

    // Background: each later rule overrides the earlier one.
    style.Background = colors.ColorWindowBackground;
    if (custom) {
        if (item.ReportRow && settings.OddLine && (item.Index % 2) == 1)
            style.Background = colors.ColorOdd;
        if (item.Selected)
            style.Background = colors.ColorBackgrSelection;
        if (item.Focused)
            style.Background = colors.ColorCurrBckGrTexte;
    } else if (item.Selected || item.Focused) {
        style.Background = clHighlight;
    }

    // Text colour.
    if (!item.HasCustomColorHandler)
        style.Text = clWindowText;
    else if (item.CustomColor != clNone)
        style.Text = item.CustomColor;
    else
        style.Text = item.Compressed ? colors.ColorCompressed : colors.ColorTexte;
    if (custom) {
        if (item.Selected)
            style.Text = colors.ColorSelection;
        else if (item.Focused)
            style.Text = colors.ColorCurrTexte;
    } else if (item.Selected || item.Focused) {
        style.Text = clHighlightText;
    }

    // Font: the bold toggle for an emphasised item, once more for a selected
    // one when selected items are bold, then folders underlined.
    style.FontStyle = baseFontStyle;
    if (item.Emphasised)
        style.FontStyle = ToggleBold(style.FontStyle);
    if (custom && settings.SelectedBold && item.Selected)
        style.FontStyle = ToggleBold(style.FontStyle);
    if (item.Folder && settings.UnderlineFolders)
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

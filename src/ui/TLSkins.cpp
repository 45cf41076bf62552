/*
 * Holds the current skin's colour table and turns it into what the application shows. SetSkin
 * creates the skin, builds a palette and a style sheet from it, applies both to the application
 * and then emits SkinChanged. SkinChildComponents separately walks a window's widgets and sets
 * palettes on them from GetThemeColor, which answers from the skin, the user's colours or the
 * system's. clNone stands for "no colour given" and makes these steps keep what is there or use a
 * fallback. The last part scales pixel sizes to the screen through a table filled on first use.
 */
#include "TLSkins.h"

#include "platform/ini/TLIniFile.h"
#include "settings/TLSettingsGeneral.h"
#include "settings/TrovelanderSetting.h"
#include "ui/TLAppIcon.h"
#include "ui/TLSkinColours.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QDebug>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QProxyStyle>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QStyleFactory>
#include <QTableView>
#include <QTextEdit>
#include <QTreeView>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <vector>

namespace {

// SetSkin, GetThemeColor and the style sheet builder compare skin names with these exactly, upper
// and lower case included.
const QString kDefaultSkin = QStringLiteral("Default");
const QString kDarkSkin = QStringLiteral("Dark");

} // namespace

// ---------------------------------------------------------------------------
// Skin options

bool TSpTBXSkinOptionEntry::IsEmpty() const
{
    // A SkinType other than 0 makes an entry count as filled even when it has no colour.
    return SkinType == 0 && Color1 == clNone && Color2 == clNone && Color3 == clNone && Color4 == clNone;
}

// The base class adds no colours. CreateSkin uses it for any name that is neither Dark nor from a
// file.
void TSpTBXSkinOptions::FillOptions() {}

TSpTBXSkinOptionCategory &TSpTBXSkinOptions::Options(TSpTBXSkinComponentsType component, TSpTBXSkinStatesType state)
{
    // The enum values are the array indexes, so both have to lie inside the table.
    return FOptions[size_t(component)][size_t(state)];
}

const TSpTBXSkinOptionCategory &TSpTBXSkinOptions::Options(TSpTBXSkinComponentsType component,
                                                           TSpTBXSkinStatesType state) const
{
    return FOptions[size_t(component)][size_t(state)];
}

void TSpTBXSkinOptions::CopyOptions(TSpTBXSkinComponentsType from, TSpTBXSkinComponentsType to)
{
    // Copies the component's whole set of states as it is at this moment; rows changed in the
    // source later do not follow.
    FOptions[size_t(to)] = FOptions[size_t(from)];
}

// The order of the rows matters, because CopyOptions takes what has been filled in so far and
// later rows then override parts of the copy. The numbers are TColor values with blue in the high
// byte: 0x0A2C2A is blue 0A, green 2C, red 2A.
void TSpTBXDarkSkin::FillOptions()
{
    FSkinName = kDarkSkin;
    using C = TSpTBXSkinComponentsType;
    using S = TSpTBXSkinStatesType;
    auto entry = [](std::initializer_list<TColor> colors, int32_t type) {
        TSpTBXSkinOptionEntry e;
        e.SkinType = type;
        // Colours fill the slots in the order given. Slots not reached keep their default, and
        // colours beyond the fourth are dropped.
        TColor *colorSlots[] = {&e.Color1, &e.Color2, &e.Color3, &e.Color4};
        size_t i = 0;
        for (TColor c : colors)
            if (i < 4)
                *colorSlots[i++] = c;
        return e;
    };
    // An empty list leaves the entry as it is, so rows after a copy only
    // override what they name.
    auto row = [&](C c, S s, std::initializer_list<TColor> body, std::initializer_list<TColor> borders,
                   TColor text = clNone, int32_t bordersType = 0) {
        TSpTBXSkinOptionCategory &o = Options(c, s);
        if (body.size() != 0)
            o.Body = entry(body, 0);
        if (borders.size() != 0)
            o.Borders = entry(borders, bordersType);
        if (text != clNone)
            o.TextColor = text;
    };
    const TColor none = clNone;

    row(skncDock, sknsNormal, {0x363535}, {});
    row(skncDockablePanel, sknsNormal, {0x363535}, {0x353434, 0x353434});
    row(skncDockablePanelTitleBar, sknsNormal, {0x191919}, {});
    row(skncPanel, sknsNormal, {0x363535}, {0x191919, 0x191919}, 0xD5D5D5);
    row(skncPopup, sknsNormal, {0x282727}, {0x191919, 0x191919}, 0xD5D5D5);
    row(skncStatusBar, sknsNormal, {0x282727}, {});
    row(skncSplitter, sknsNormal, {0x282727}, {});
    row(skncToolbar, sknsNormal, {0x282727}, {0x353434, 0x191919});
    CopyOptions(skncToolbar, skncMenuBar);
    row(skncWindow, sknsNormal, {0x282727}, {0xFFFFFF, 0x080707, 0x353434, 0x191919}, 0xD5D5D5);
    row(skncWindowTitleBar, sknsNormal, {0x191919}, {}, 0xD5D5D5);
    row(skncToolbarGrip, sknsNormal, {0x151515, 0x0A2C2A}, {});
    row(skncStatusBarGrip, sknsNormal, {0x151515, 0x0A2C2A}, {});
    row(skncSeparator, sknsNormal, {0x666666}, {});

    row(skncToolbarItem, sknsNormal, {}, {}, 0xD5D5D5);
    row(skncToolbarItem, sknsHotTrack, {0x5C5C5C}, {0x494949, 0x494949}, 0x660066);
    // Black text: a text colour of 0 is a colour, not "none".
    row(skncToolbarItem, sknsPushed, {0x6C6B6B}, {0x494949, 0x494949}, 0x000000);
    row(skncToolbarItem, sknsChecked, {0x494949}, {0x494949, 0x494949}, 0xD5D5D5);
    row(skncToolbarItem, sknsCheckedAndHotTrack, {0x7A7B7B}, {0x494949, 0x494949}, 0x660066);
    row(skncToolbarItem, sknsDisabled, {}, {}, 0x535353);
    CopyOptions(skncToolbarItem, skncMenuBarItem);
    CopyOptions(skncToolbarItem, skncMenuItem);
    // Follows the copy, so just the text colour changes: the pushed body 0x6C6B6B and its borders
    // stay as copied from the toolbar item.
    row(skncMenuItem, sknsPushed, {}, {}, 0x5C5C5C);
    row(skncMenuItem, sknsCheckedAndHotTrack, {0x494949}, {}, 0x660066);

    row(skncButton, sknsNormal, {0x282727}, {0x666666, 0x666666}, 0xD5D5D5);
    row(skncButton, sknsDisabled, {0x282727}, {0x666666, 0x666666}, 0x666666);
    row(skncButton, sknsHotTrack, {0x282727}, {0x666666, 0x666666}, 0x996699);
    row(skncButton, sknsPushed, {0x282727}, {0x080707, 0x080707}, 0xD5D5D5);
    row(skncButton, sknsChecked, {0x282727}, {0x080707, 0x080707}, 0xD5D5D5);
    row(skncButton, sknsCheckedAndHotTrack, {0x282727}, {0x080707, 0x080707}, 0x996699);

    row(skncListItem, sknsHotTrack, {0x313232}, {0x727272, 0x727272}, 0x996699);
    row(skncListItem, sknsChecked, {0x5C5C5C}, {0x494949, 0x494949}, 0xD5D5D5);
    row(skncListItem, sknsCheckedAndHotTrack, {0x0B0B0B}, {0x2A2A2A, 0x2A2A2A}, 0x996699);

    row(skncCheckBox, sknsNormal, {0x353536}, {0x535353, 0x535353}, 0xD5D5D5);
    row(skncCheckBox, sknsHotTrack, {0x353536}, {0x996699, 0x996699}, 0x996699);
    row(skncCheckBox, sknsPushed, {0x6C6B6B}, {0x494949, 0x494949}, 0xD5D5D5);
    row(skncCheckBox, sknsChecked, {0x494949}, {0x494949, 0x494949}, 0xD5D5D5);
    row(skncCheckBox, sknsCheckedAndHotTrack, {0x353536}, {0x996699, 0x996699}, 0x996699);
    row(skncCheckBox, sknsDisabled, {0x353536}, {0x535353, 0x535353});
    CopyOptions(skncCheckBox, skncRadioButton);

    // The first two slots stay clNone; BuildSkinStyleSheet takes an edit's frame colour from
    // Color3, here 0x494949.
    row(skncEditFrame, sknsNormal, {}, {none, none, 0x494949, 0x494949}, clNone, 1);
    row(skncEditFrame, sknsDisabled, {}, {none, none, 0x535353, 0x535353}, clNone, 1);
    row(skncEditFrame, sknsHotTrack, {}, {none, none, 0x996699, 0x996699}, clNone, 1);
    row(skncEditButton, sknsNormal, {0x282727}, {0x494949, 0x494949}, 0xD5D5D5);
    row(skncEditButton, sknsDisabled, {0x282727}, {0x5C5C5C, 0x5C5C5C}, 0x666666);
    row(skncEditButton, sknsHotTrack, {0x5C5C5C}, {0x996699, 0x996699}, 0x660066);
    row(skncEditButton, sknsPushed, {0x6C6B6B}, {0x996699, 0x996699}, 0x000000);
    row(skncEditButton, sknsChecked, {0x494949}, {0x494949, 0x494949}, 0xD5D5D5);
    row(skncEditButton, sknsCheckedAndHotTrack, {0x7A7B7B}, {0x996699, 0x996699}, 0x660066);

    row(skncTab, sknsNormal, {0x282727}, {}, 0xD5D5D5);
    row(skncTab, sknsHotTrack, {0x282727}, {0x191919, 0x191919}, 0x996699);
    row(skncTab, sknsChecked, {0x363535}, {0x191919, 0x191919}, 0xD5D5D5);
    row(skncTab, sknsCheckedAndHotTrack, {0x363535}, {0x191919, 0x191919}, 0x996699);
    row(skncTabBackground, sknsNormal, {0x363535}, {0x191919, 0x191919});
    row(skncProgressBar, sknsNormal, {0x363535}, {0x191919, 0x191919}, 0xD5D5D5);
    // The hot-track body doubles as the accent: the style sheet uses it for the filled part of a
    // progress bar and for the line under the selected tab.
    row(skncProgressBar, sknsHotTrack, {0x996699}, {0x191919, 0x191919}, 0x000000, 1);
    row(skncTrackBar, sknsNormal, {0x363535}, {0x191919, 0x191919}, 0x191919);
    row(skncTrackBar, sknsHotTrack, {0x494949}, {0x996699, 0x996699}, clNone, 1);
    row(skncTrackBarButton, sknsNormal, {0x191919}, {0x494949, 0x494949}, clNone, 1);
    row(skncTrackBarButton, sknsPushed, {0x363535}, {0x494949, 0x494949}, clNone, 1);
    row(skncHeader, sknsNormal, {0x282727}, {0x353434, 0x191919}, 0xD5D5D5);
    row(skncHeader, sknsHotTrack, {0x282727}, {0x996699, 0x996699, 0x353434, 0x191919}, 0x996699);
    // Reset by hand, because row() leaves a body or border alone when its list is empty.
    for (S s : {sknsNormal, sknsDisabled}) {
        Options(skncLabel, s).Body = {};
        Options(skncLabel, s).Borders = {};
    }
    row(skncLabel, sknsNormal, {}, {}, 0xD5D5D5);
    row(skncLabel, sknsDisabled, {}, {}, 0x666666);
}

// ---------------------------------------------------------------------------
// Colour conversions

QColor ThemeColorToQColor(TColor color)
{
    // An invalid QColor stands for "no colour", so callers have to check for clNone or isValid()
    // before they paint with it.
    if (color == clNone)
        return QColor();
    return TrovelanderSetting::SettingColorToQColor(color, QGuiApplication::palette());
}

TColor QColorToTColor(const QColor &color)
{
    // Red goes into the low byte: red 12, green 34, blue 56 in hex gives 0x563412. Alpha is
    // dropped, and an invalid colour comes out as 0, which is black and not clNone.
    return TColor(uint32_t(color.red()) | (uint32_t(color.green()) << 8) | (uint32_t(color.blue()) << 16));
}

// ---------------------------------------------------------------------------
// Skin manager

namespace {

// A skin loaded from a file: its name, with every entry empty.
class TFileSkin : public TSpTBXSkinOptions
{
public:
    explicit TFileSkin(const QString &name) : FName(name) {}
    // Sets the name alone, so colours looked up in such a skin come from the fallbacks.
    void FillOptions() override { FSkinName = FName; }

private:
    QString FName;
};

std::unique_ptr<TSpTBXSkinOptions> CreateSkin(const QString &name, bool fromFile = false)
{
    std::unique_ptr<TSpTBXSkinOptions> skin;
    if (fromFile)
        skin = std::make_unique<TFileSkin>(name);
    else if (name == kDarkSkin)
        skin = std::make_unique<TSpTBXDarkSkin>();
    else
        skin = std::make_unique<TSpTBXSkinOptions>();
    // Called here and not from a constructor, because a virtual call made while the base class is
    // being constructed would not reach the derived version.
    skin->FillOptions();
    return skin;
}

QColor Pick(TColor c, const QColor &fallback)
{
    return c == clNone ? fallback : ThemeColorToQColor(c);
}

// Relative luminance and contrast ratio as the accessibility guidelines
// define them.
double Luminance(const QColor &c)
{
    // Turns a channel from 0 to 255 into linear light, since the stored values are gamma-encoded
    // and cannot be weighted as they are.
    auto channel = [](int v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    // The weights add up to 1, so black gives 0 and white gives 1.
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

double Contrast(const QColor &a, const QColor &b)
{
    const double la = Luminance(a), lb = Luminance(b);
    // The lighter colour goes on top, so the order of the arguments does not matter. Equal colours
    // give 1, and black with white gives 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace

QColor ReadableTextOn(const QColor &text, const QColor &face, const QColor &fallback)
{
    // A hot entry's purple on the grey it is drawn on cannot be read: below
    // this ratio the other text colour, when it reads better and well
    // enough, or plain black or white takes over.
    constexpr double kLeast = 3.0;
    // Lower than kLeast, so a fallback may be accepted at a ratio at which the given colour was
    // turned down, provided it beats that colour.
    constexpr double kEnough = 2.5;
    const double given = Contrast(text, face);
    if (given >= kLeast)
        return text;
    // An invalid fallback is skipped, which leaves the choice between black and white.
    if (fallback.isValid()) {
        const double other = Contrast(fallback, face);
        if (other > given && other >= kEnough)
            return fallback;
    }
    // The better of the two is taken, and white wins a tie.
    return Contrast(QColor(Qt::white), face) >= Contrast(QColor(Qt::black), face) ? QColor(Qt::white)
                                                                                  : QColor(Qt::black);
}

bool IsDarkFace(const QColor &face)
{
    // Luminance is linear light, so the limit lies higher than it looks: the grey 0x7A7B7B has
    // about 0.198 and still counts as dark.
    return Luminance(face) < 0.2;
}

bool ColoursLookAlike(const QColor &a, const QColor &b)
{
    // Contrast compares luminance alone, so two different hues of the same lightness count as
    // alike.
    return Contrast(a, b) < 1.5;
}

namespace {

QPalette BuildSkinPalette(const TSpTBXSkinOptions &o, const QPalette &system)
{
    // Roles the skin does not name keep the desktop's colours. The lambda below writes a role for
    // the active, inactive and disabled groups together.
    QPalette p = system;
    auto set = [&](QPalette::ColorRole role, TColor c) {
        if (c != clNone)
            p.setColor(role, ThemeColorToQColor(c));
    };
    const TSpTBXSkinOptionCategory &panel = o.Options(skncPanel, sknsNormal);
    const TSpTBXSkinOptionCategory &button = o.Options(skncButton, sknsNormal);
    // The same entry GetThemeColor answers for the selected text and background, so views and the
    // application palette agree on the selection.
    const TSpTBXSkinOptionCategory &selected = o.Options(skncMenuBarItem, sknsCheckedAndHotTrack);
    const TSpTBXSkinOptionCategory &popup = o.Options(skncPopup, sknsNormal);
    set(QPalette::Window, panel.Body.Color1);
    set(QPalette::WindowText, panel.TextColor);
    set(QPalette::Base, panel.Body.Color1);
    set(QPalette::AlternateBase, panel.Body.Color1);
    set(QPalette::Text, o.Options(skncMenuBarItem, sknsNormal).TextColor);
    set(QPalette::Button, button.Body.Color1);
    set(QPalette::ButtonText, button.TextColor);
    set(QPalette::BrightText, button.TextColor);
    set(QPalette::Highlight, selected.Body.Color1);
    set(QPalette::HighlightedText, selected.TextColor);
    set(QPalette::ToolTipBase, popup.Body.Color1);
    set(QPalette::ToolTipText, popup.TextColor);
    set(QPalette::Link, o.Options(skncButton, sknsHotTrack).TextColor);
    set(QPalette::Light, o.Options(skncToolbarItem, sknsChecked).Body.Color1);
    set(QPalette::Midlight, o.Options(skncToolbarItem, sknsChecked).Body.Color1);
    set(QPalette::Mid, o.Options(skncSeparator, sknsNormal).Body.Color1);
    set(QPalette::Dark, panel.Borders.Color1);
    set(QPalette::Shadow, o.Options(skncButton, sknsPushed).Borders.Color1);
    // In the Dark skin the purple 0x660066 on 0x7A7B7B has a contrast of about 2.8, under the
    // limit of 3. The window text 0xD5D5D5 reaches about 2.9, which is better and above 2.5, so it
    // is used.
    p.setColor(QPalette::HighlightedText, ReadableTextOn(p.color(QPalette::HighlightedText),
                                                         p.color(QPalette::Highlight), p.color(QPalette::WindowText)));
    // Has to come after the calls above, because setting a role without a group writes the
    // disabled group as well.
    const TColor disabled = o.Options(skncButton, sknsDisabled).TextColor;
    if (disabled != clNone) {
        const QColor d = ThemeColorToQColor(disabled);
        for (QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
            p.setColor(QPalette::Disabled, role, d);
        p.setColor(QPalette::PlaceholderText, d);
    }
    return p;
}

// The parts of a skin a palette cannot carry: frames, per-state faces.
QString BuildSkinStyleSheet(const TSpTBXSkinOptions &o, const QPalette &p)
{
    // The empty sheet leaves the default skin to the style and the palette.
    if (o.SkinName() == kDefaultSkin)
        return QString();
    auto col = [&](TColor c, QPalette::ColorRole fallback) { return Pick(c, p.color(fallback)).name(); };
    // Builds one rule from a component and state of the skin, with palette roles standing in for
    // missing colours. The extra text goes last in the braces, so it wins over a property set
    // earlier in the same rule.
    auto face = [&](const QString &selector, TSpTBXSkinComponentsType comp, TSpTBXSkinStatesType state,
                    QPalette::ColorRole bodyRole, QPalette::ColorRole textRole, const QString &extra = QString()) {
        const TSpTBXSkinOptionCategory &c = o.Options(comp, state);
        const QColor body = Pick(c.Body.Color1, p.color(bodyRole));
        // A disabled face keeps its faint text: that is what tells it apart.
        const QColor given = Pick(c.TextColor, p.color(textRole));
        // The fallback is the component's normal text. For a selected menu entry in the Dark skin,
        // 0x660066 on 0x5C5C5C has a contrast of only about 1.8, so 0xD5D5D5 with about 4.6
        // replaces it.
        const QColor text =
            state == sknsDisabled
                ? given
                : ReadableTextOn(given, body, Pick(o.Options(comp, sknsNormal).TextColor, p.color(textRole)));
        return QStringLiteral("%1 { background-color: %2; border: 1px solid %3; color: %4; %5}\n")
            .arg(selector, body.name(), col(c.Borders.Color1, QPalette::Mid), text.name(), extra);
    };
    QString css;
    const QString pad = QStringLiteral("padding: 3px 10px; ");
    // Where several of these rules match with equal weight, the later one wins. The pressed rule
    // therefore has to follow the hover rule, since a button being pressed usually has the pointer
    // over it too.
    css += face(QStringLiteral("QPushButton"), skncButton, sknsNormal, QPalette::Button, QPalette::ButtonText, pad);
    // The state rules leave the padding out; it still comes from the plain QPushButton rule.
    css += face(QStringLiteral("QPushButton:hover"), skncButton, sknsHotTrack, QPalette::Button, QPalette::ButtonText);
    css += face(QStringLiteral("QPushButton:pressed"), skncButton, sknsPushed, QPalette::Button, QPalette::ButtonText);
    css += face(QStringLiteral("QPushButton:checked"), skncButton, sknsChecked, QPalette::Button, QPalette::ButtonText);
    css +=
        face(QStringLiteral("QPushButton:disabled"), skncButton, sknsDisabled, QPalette::Button, QPalette::ButtonText);
    css += face(QStringLiteral("QPushButton:default"), skncButton, sknsChecked, QPalette::Button, QPalette::ButtonText);
    css += face(QStringLiteral("QToolTip"), skncPopup, sknsNormal, QPalette::ToolTipBase, QPalette::ToolTipText);
    css += face(QStringLiteral("QMenu"), skncPopup, sknsNormal, QPalette::Window, QPalette::WindowText);
    css += face(QStringLiteral("QMenu::item:selected"), skncMenuItem, sknsHotTrack, QPalette::Highlight,
                QPalette::HighlightedText);
    css += face(QStringLiteral("QMenuBar"), skncMenuBar, sknsNormal, QPalette::Window, QPalette::WindowText);
    css += face(QStringLiteral("QTabBar::tab"), skncTab, sknsNormal, QPalette::Button, QPalette::ButtonText, pad);
    css += face(QStringLiteral("QTabBar::tab:hover"), skncTab, sknsHotTrack, QPalette::Button, QPalette::ButtonText);
    // The page shown is marked by more than a shade: a bar of the skin's
    // accent under its caption.
    const QString accent = col(o.Options(skncProgressBar, sknsHotTrack).Body.Color1, QPalette::Highlight);
    // The bottom border works because it follows the general border in the rule and replaces that
    // one side.
    css += face(QStringLiteral("QTabBar::tab:selected"), skncTab, sknsChecked, QPalette::Window, QPalette::WindowText,
                QStringLiteral("border-bottom: 3px solid %1; ").arg(accent));
    css += face(QStringLiteral("QHeaderView::section"), skncHeader, sknsNormal, QPalette::Button, QPalette::ButtonText);
    css += face(QStringLiteral("QProgressBar"), skncProgressBar, sknsNormal, QPalette::Base, QPalette::Text,
                QStringLiteral("text-align: center; "));
    css += QStringLiteral("QProgressBar::chunk { background-color: %1; }\n")
               .arg(col(o.Options(skncProgressBar, sknsHotTrack).Body.Color1, QPalette::Highlight));
    css += QStringLiteral("QStatusBar { background-color: %1; }\n")
               .arg(col(o.Options(skncStatusBar, sknsNormal).Body.Color1, QPalette::Window));
    css += QStringLiteral("QSplitter::handle { background-color: %1; }\n")
               .arg(col(o.Options(skncSplitter, sknsNormal).Body.Color1, QPalette::Window));
    // Edits keep their palette colours (the skinning pass sets them); only the
    // frame comes from the skin.
    const TSpTBXSkinOptionEntry &frame = o.Options(skncEditFrame, sknsNormal).Borders;
    const TSpTBXSkinOptionEntry &hot = o.Options(skncEditFrame, sknsHotTrack).Borders;
    css += QStringLiteral("QLineEdit, QPlainTextEdit, QTextEdit, QAbstractSpinBox { border: 1px solid %1; }\n")
               .arg(col(frame.Color3, QPalette::Mid));
    // Placed after the plain frame rule, and again read from Color3, the slot in which the Dark
    // skin keeps its edit frames.
    css += QStringLiteral("QLineEdit:hover, QPlainTextEdit:hover, QTextEdit:hover, QAbstractSpinBox:hover "
                          "{ border: 1px solid %1; }\n")
               .arg(col(hot.Color3, QPalette::Mid));
    // The toolbar's "more" button draws a dark chevron: on a dark face it
    // takes a light one and a face of its own.
    if (IsDarkFace(p.color(QPalette::Window))) {
        const TSpTBXSkinOptionCategory &hotItem = o.Options(skncToolbarItem, sknsHotTrack);
        // A qproperty entry sets a property of the widget itself, here the icon, when the widget
        // is polished.
        css += QStringLiteral("QToolButton#qt_toolbar_ext_button { qproperty-icon: url(%1); background-color: %2; "
                              "border: 1px solid %3; }\n")
                   .arg(TLToolbarMoreLightIconPath(),
                        col(o.Options(skncToolbarItem, sknsChecked).Body.Color1, QPalette::Button),
                        col(hotItem.Borders.Color1, QPalette::Mid));
    }
    return css;
}

} // namespace

TSkinManager::TSkinManager() : FCurrent(CreateSkin(kDefaultSkin))
{
    // The base for every skin's palette, so the manager has to be created before anything else
    // changes the application's palette.
    FSystemPalette = QGuiApplication::palette();
}

TSkinManager::~TSkinManager() = default;

QStringList TSkinManager::SkinsList() const
{
    QStringList names{kDefaultSkin, kDarkSkin};
    // The built-in names come first, and a file skin that uses one of them is not listed twice.
    for (const QString &name : FFileSkinNames)
        if (!names.contains(name))
            names.append(name);
    return names;
}

QString TSkinManager::CurrentSkinName() const
{
    return FCurrent->SkinName();
}

const TSpTBXSkinOptions &TSkinManager::CurrentSkin() const
{
    return *FCurrent;
}

QString TSkinManager::SetSkin(const QString &name)
{
    // An unknown name falls back to Default; the return value tells the caller which skin was
    // really taken.
    const QString chosen = SkinsList().contains(name) ? name : kDefaultSkin;
    // A file skin called Default or Dark therefore selects the built-in one.
    const bool builtIn = chosen == kDefaultSkin || chosen == kDarkSkin;
    // Replaces the skin object, so a reference from CurrentSkin() must not be kept across this
    // call.
    FCurrent = CreateSkin(chosen, !builtIn);
    ApplyToApplication();
    // Sent last, so that listeners already find the new skin, palette and style sheet in force.
    emit SkinChanged();
    return chosen;
}

void TSkinManager::ApplyToApplication()
{
    // Without a QApplication there is nothing to paint. The chosen skin stays current, but its
    // palette and style sheet are not built.
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (!app)
        return;
    // Skins are drawn over Fusion, the one style that follows the palette
    // everywhere; set once, as the style sheet wraps whatever style is set.
    // A Fusion in force already (under a wrapper of its hints) stays: setting
    // a style polishes every widget again.
    if (!FFusionSet) {
        const QStyle *inForce = QApplication::style();
        // Looks through proxy styles, which would otherwise hide the Fusion style beneath them.
        while (const auto *wrapper = qobject_cast<const QProxyStyle *>(inForce))
            inForce = wrapper->baseStyle();
        if (inForce && inForce->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) == 0) {
            FFusionSet = true;
        } else if (QStyle *fusion = QStyleFactory::create(QStringLiteral("Fusion"))) {
            // QApplication takes ownership of the style. If Fusion could not be created, the flag
            // stays false and the next change of skin tries again.
            QApplication::setStyle(fusion);
            FFusionSet = true;
        }
    }
    // Built over the desktop's palette, so a skin never inherits the colours
    // of the one before it.
    const QPalette palette = BuildSkinPalette(*FCurrent, FSystemPalette);
    QApplication::setPalette(palette);
    // Uses the palette just built for its fallbacks, so sheet and palette agree where the skin
    // names no colour.
    FStyleSheet = BuildSkinStyleSheet(*FCurrent, palette);
    app->setStyleSheet(FStyleSheet);
}

void TSkinManager::RegisterSkinFile(const QString &path)
{
    // Notes the path once; the file is not opened here.
    if (!FSkinFiles.contains(path))
        FSkinFiles.append(path);
}

QStringList TSkinManager::SkinFiles() const
{
    return FSkinFiles;
}

// Registers the name found in the file's Skin section and returns it. An empty result means that
// nothing was added, either because reading failed or because the name is missing or blank.
QString TSkinManager::AddSkinFromFile(const QString &path)
{
    QString name;
    try {
        const TMemIniFile ini(path);
        name = ini.ReadString(QStringLiteral("Skin"), QStringLiteral("Name"), QString()).trimmed();
    } catch (...) {
        return {}; // an unreadable file names no skin
    }
    if (name.isEmpty())
        return {};
    // Adding a name again moves it to the end of the list, so it never appears twice.
    FFileSkinNames.removeAll(name);
    FFileSkinNames.append(name);
    return name;
}

void TSkinManager::RemoveSkin(const QString &name)
{
    // Takes the name off the list; a skin in use stays current until the next SetSkin.
    FFileSkinNames.removeAll(name);
}

TSkinManager &SkinManager()
{
    static TSkinManager *manager = new TSkinManager; // lives as long as the process
    return *manager;
}

void InstallCustomSkinRegistrar()
{
    TrovelanderSetting::SetCustomSkinRegistrar([](const QString &path) { SkinManager().RegisterSkinFile(path); });
}

// ---------------------------------------------------------------------------
// Theme colours

bool IsDarkerSkinName(const QString &name)
{
    static const QStringList kDarker = {QStringLiteral("Dark"),
                                        QStringLiteral("Eos"),
                                        QStringLiteral("Hacker BW"),
                                        QStringLiteral("Office 2007 Black"),
                                        QStringLiteral("Office 2010 Black"),
                                        QStringLiteral("WMP11")};
    // Any name outside the list, Default included, counts as not darker.
    return kDarker.contains(name, Qt::CaseSensitive);
}

bool CurrentThemeIsDarker()
{
    return IsDarkerSkinName(SkinManager().CurrentSkinName());
}

TColor GetThemeColor(TColorComp ColorComp, bool ForceSkinColor)
{
    using namespace TrovelanderSetting;
    const TSpTBXSkinOptions &skin = SkinManager().CurrentSkin();
    const QString name = skin.SkinName();
    // Picks the first of three sources. A forced call reads the skin even when it is the default
    // one, and colours the skin leaves open then come from the system. Otherwise the skin needs
    // ImmersiveSkin and a name other than the two plain ones; failing that, the user's colours
    // apply if UserColor is set, and the fixed system colours come last.
    const bool useSkin =
        ForceSkinColor || (name != kDefaultSkin && name != QStringLiteral("Windows Classic") && ImmersiveSkin);
    if (useSkin) {
        auto orElse = [](TColor c, TColor fallback) { return c == clNone ? fallback : c; };
        switch (ColorComp) {
        case ccNormalText:
            return orElse(skin.Options(skncMenuBarItem, sknsNormal).TextColor, clWindowText);
        case ccNormalBackground:
        case ccColorOdd:
            return orElse(skin.Options(skncPanel, sknsNormal).Body.Color1, clWindow);
        case ccSelectedText:
            return orElse(skin.Options(skncMenuBarItem, sknsCheckedAndHotTrack).TextColor, clHighlightText);
        case ccSelectedBackground:
            return orElse(skin.Options(skncMenuBarItem, sknsCheckedAndHotTrack).Body.Color1, clHighlight);
        case ccFocusedText:
            return orElse(skin.Options(skncMenuBarItem, sknsChecked).TextColor, clWindowText);
        case ccFocusedBackground:
            return orElse(skin.Options(skncMenuBarItem, sknsChecked).Body.Color1, clWindow);
        case ccCompressed:
            // Blue is the high byte, so 0xFF0000 is pure blue and 0xCA9930 is a lighter blue (red
            // 30, green 99, blue CA) for dark backgrounds.
            return CurrentThemeIsDarker() ? 0xCA9930 : 0xFF0000;
        case ccColorHotText:
            return orElse(skin.Options(skncButton, sknsHotTrack).TextColor, clWindowText);
        case ccToggleFace:
            return orElse(skin.Options(skncButton, sknsNormal).Body.Color1, clWindowText);
        case ccToggleBack:
            return orElse(skin.Options(skncButton, sknsNormal).Borders.Color1, clWindow);
        case ccPanelFace:
            return orElse(skin.Options(skncPanel, sknsNormal).Body.Color1, clBtnFace);
        case ccDisabledText:
            return orElse(skin.Options(skncButton, sknsDisabled).TextColor, clGrayText);
        }
        return clNone;
    }
    if (UserColor) {
        switch (ColorComp) {
        case ccNormalText:
            return ColorTexte;
        case ccNormalBackground:
            return ColorBackground;
        case ccSelectedText:
            return ColorSelection;
        case ccSelectedBackground:
            return ColorBackgrSelection;
        case ccFocusedText:
            return ColorCurrTexte;
        case ccFocusedBackground:
            return ColorCurrBckGrTexte;
        case ccCompressed:
            return ColorCompressed;
        case ccColorOdd:
            return ColorOdd;
        case ccToggleFace:
            return clWindowText;
        case ccToggleBack:
            return clWindow;
        default:
            // Hot text, panel face and disabled text have no user colour. clNone makes SetRole
            // leave the widget's colour as it is.
            return clNone;
        }
    }
    switch (ColorComp) {
    case ccNormalText:
        return clBtnText;
    case ccNormalBackground:
        return clBtnFace;
    case ccSelectedText:
        return clHighlightText;
    case ccSelectedBackground:
        return clHighlight;
    case ccFocusedText:
        return clWindowText;
    case ccFocusedBackground:
        return clMenuHighlight;
    case ccCompressed:
        return 0xFF0000;
    case ccColorOdd:
        return clWindow;
    case ccToggleFace:
        return clWindowText;
    case ccToggleBack:
        return clWindow;
    default:
        return clNone;
    }
}

// ---------------------------------------------------------------------------
// Skinning pass

QStringList gListOfPanelsWithColorForced;

namespace {

void AddForcedPanel(const QString &name)
{
    // The insertion keeps the list sorted and free of duplicates. IsForcedPanel searches it by
    // halves, so code that adds names elsewhere has to keep the order too.
    auto it = std::lower_bound(gListOfPanelsWithColorForced.begin(), gListOfPanelsWithColorForced.end(), name);
    if (it == gListOfPanelsWithColorForced.end() || *it != name)
        gListOfPanelsWithColorForced.insert(it, name);
}

bool IsForcedPanel(const QString &name)
{
    return std::binary_search(gListOfPanelsWithColorForced.cbegin(), gListOfPanelsWithColorForced.cend(), name);
}

// clNone keeps the control's own colour.
void SetRole(QPalette &p, QPalette::ColorRole role, TColor c)
{
    if (c != clNone)
        p.setColor(role, ThemeColorToQColor(c));
}

// The control's colour and font colour; which palette roles those are
// depends on whether the control paints a window face or an input area.
void SetColours(QWidget *w, QPalette::ColorRole background, QPalette::ColorRole text)
{
    // Roles written here belong to the widget from then on and no longer follow the application's
    // palette, so the skinning pass has to run again after a change of skin.
    QPalette p = w->palette();
    SetRole(p, background, GetThemeColor(ccNormalBackground));
    SetRole(p, text, GetThemeColor(ccNormalText));
    w->setPalette(p);
}

// Lets the text colour come from the skin (the application palette) again.
void ReleaseTextColour(QWidget *w)
{
    const QPalette own = w->palette();
    // A new palette has no role marked as set, and what is not set on a widget's palette is
    // inherited again.
    QPalette fresh;
    static const QPalette::ColorRole kText[] = {QPalette::WindowText, QPalette::ButtonText, QPalette::Text};
    for (int g = 0; g < QPalette::NColorGroups; ++g)
        for (int r = 0; r < QPalette::NColorRoles; ++r) {
            const auto group = QPalette::ColorGroup(g);
            const auto role = QPalette::ColorRole(r);
            if (std::find(std::begin(kText), std::end(kText), role) != std::end(kText))
                continue;
            // Copies only what was set explicitly; copying every role would fix the inherited
            // colours on the widget as well.
            if (own.isBrushSet(group, role))
                fresh.setBrush(group, role, own.brush(group, role));
        }
    w->setPalette(fresh);
}

// The application's style sheet polishes a view's viewport with a palette of
// its own, which no longer follows the view's: after a change of skin the
// face below the last row (or all of it, under few rows) would keep the
// colours of the skin before, under text in the new skin's colours.
void FaceViewportAsView(QWidget *w)
{
    // Does nothing for widgets without a viewport, such as line edits and combo boxes, so the
    // caller need not tell them apart.
    auto *area = qobject_cast<QAbstractScrollArea *>(w);
    if (!area || !area->viewport())
        return;
    const QPalette own = w->palette();
    // Starts from the viewport's own palette, so roles other than the three below keep their
    // values. These are copied group by group, which keeps a disabled view's own shades.
    QPalette vp = area->viewport()->palette();
    for (QPalette::ColorRole role : {QPalette::Base, QPalette::Window, QPalette::Text})
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            vp.setColor(group, role, own.color(group, role));
    area->viewport()->setPalette(vp);
}

// Comparing meta-objects matches QFrame exactly: labels, item views and other classes derived from
// it are not panels. Group boxes go through qobject_cast, so their subclasses do count.
bool IsPanel(const QWidget *w)
{
    // Plain frames and group boxes are the containers our windows use as panels.
    // (Plain QWidgets are not: item views and editors use them inside.)
    return w->metaObject() == &QFrame::staticMetaObject || qobject_cast<const QGroupBox *>(w) != nullptr;
}

void ColouriseControl(QWidget *w)
{
    // Tested first, so a top-level widget is treated as a window whatever its class.
    if (w->isWindow()) {
        SetColours(w, QPalette::Window, QPalette::WindowText);
        return;
    }
    if (qobject_cast<QScrollArea *>(w)) {
        SetColours(w, QPalette::Window, QPalette::WindowText);
        return;
    }
    if (IsPanel(w)) {
        QPalette p = w->palette();
        // Panels ask for the skin's colour even where the user's colours are in force for other
        // controls.
        SetRole(p, QPalette::WindowText, GetThemeColor(ccNormalText, true));
        const QString name = ControlHierarchyName(w);
        // Tells whether a window colour is set on the panel, which is also the case after an
        // earlier pass has coloured it.
        const bool ownColour = p.isBrushSet(QPalette::Active, QPalette::Window);
        const bool styleBackground = !w->autoFillBackground();
        // A panel whose background is left to the style, or which has a colour of its own, gets
        // the text colour only. The list separates a colour set by an earlier pass from the
        // panel's own: without it, a panel coloured once would keep the old skin's face at the
        // next change.
        if ((styleBackground || ownColour) && !IsForcedPanel(name)) {
            w->setPalette(p);
            return;
        }
        SetRole(p, QPalette::Window, GetThemeColor(ccPanelFace, true));
        w->setPalette(p);
        // Remembered by name so that the next pass colours this panel again.
        AddForcedPanel(name);
        return;
    }
    if (qobject_cast<QLabel *>(w) || qobject_cast<QCheckBox *>(w) || qobject_cast<QRadioButton *>(w)) {
        // These show their parent's background, so just the text colour is handed back to the
        // palette.
        ReleaseTextColour(w);
        return;
    }
    if (auto *view = qobject_cast<QTreeView *>(w)) {
        SetColours(w, QPalette::Base, QPalette::Text);
        QPalette p = view->palette();
        SetRole(p, QPalette::Highlight, GetThemeColor(ccSelectedBackground));
        // The selected text colour goes with the selection colour, and must
        // stay readable on it: user colours may pair a white selection with
        // the style's white selected text.
        SetRole(p, QPalette::HighlightedText, GetThemeColor(ccSelectedText));
        // White text on a white selection has a contrast of 1, so the view's normal text colour
        // takes over if it reads well enough, else black. The disabled group is left as it is.
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
            p.setColor(group, QPalette::HighlightedText,
                       ReadableTextOn(p.color(group, QPalette::HighlightedText), p.color(group, QPalette::Highlight),
                                      p.color(group, QPalette::Text)));
        view->setPalette(p);
        // Has to follow setPalette, because it copies the colours from the view's palette.
        FaceViewportAsView(w);
        return;
    }
    if (qobject_cast<QListView *>(w) || qobject_cast<QTableView *>(w) || qobject_cast<QLineEdit *>(w) ||
        qobject_cast<QPlainTextEdit *>(w) || qobject_cast<QComboBox *>(w)) {
        SetColours(w, QPalette::Base, QPalette::Text);
        FaceViewportAsView(w);
        return;
    }
    // Everything else (rich text, date pickers, scroll bars, buttons) is drawn
    // by the style with the application palette.
}

} // namespace

QString ControlHierarchyName(const QWidget *control)
{
    if (!control)
        return QString();
    const QWidget *parent = control->parentWidget();
    if (!parent)
        return control->objectName();
    // Builds the path from the outermost widget inwards, such as "Main.Left.Options". A widget
    // without a name adds an empty part, so unnamed siblings share one path and with it one place
    // in the list of forced panels.
    return ControlHierarchyName(parent) + QLatin1Char('.') + control->objectName();
}

void SkinChildComponents(QWidget *ParentComponent)
{
    if (!ParentComponent)
        return;
    ColouriseControl(ParentComponent);
    // Goes down through the whole tree but stops at child windows, which need a call of their own;
    // the combo pop-up makes it in its showEvent.
    for (QObject *child : ParentComponent->children())
        if (auto *w = qobject_cast<QWidget *>(child); w && !w->isWindow())
            SkinChildComponents(w);
}

// ---------------------------------------------------------------------------
// Pixel sizes

int32_t MulDiv(int32_t a, int32_t b, int32_t c)
{
    // A zero divisor and a result outside 32 bits both answer -1, which cannot be told from a true
    // result of -1.
    if (c == 0)
        return -1;
    // The product of two 32-bit numbers fits into 64 bits, so nothing is lost before the division.
    const int64_t product = int64_t(a) * int64_t(b);
    const bool negative = (product < 0) != (c < 0);
    const int64_t num = product < 0 ? -product : product;
    const int64_t den = c < 0 ? -int64_t(c) : int64_t(c);
    // Rounds halves away from zero by working on magnitudes and putting the sign back afterwards:
    // 22 * 120 / 96 is 27.5 and gives 28, and -22 gives -28.
    const int64_t q = (num + den / 2) / den;
    const int64_t result = negative ? -q : q;
    if (result > INT32_MAX || result < INT32_MIN)
        return -1;
    return int32_t(result);
}

namespace {

int32_t GPxlDpiOverride = 0;

int32_t ScreenLogicalDpi()
{
    // An override greater than 0 wins over the screen; 0 means there is none.
    if (GPxlDpiOverride > 0)
        return GPxlDpiOverride;
    // Before the application object exists there is no screen to ask, so the answer is 96, at
    // which sizes stay unscaled.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        if (const QScreen *screen = QGuiApplication::primaryScreen())
            return qRound(screen->logicalDotsPerInch());
    return 96;
}

std::vector<int32_t> &PxlTable()
{
    static std::vector<int32_t> table;
    return table;
}

int32_t &PxlTableDpi()
{
    static int32_t dpi = 0;
    return dpi;
}

void FillPxlTable()
{
    const int32_t dpi = ScreenLogicalDpi();
    std::vector<int32_t> &t = PxlTable();
    // One slot more than the count, so that n is the index itself; slot 0 is not read.
    t.assign(size_t(kPxlDPICount) + 1, 0);
    // At 144 dpi, 22 becomes 33.
    for (int32_t n = 1; n <= kPxlDPICount; ++n)
        t[size_t(n)] = MulDiv(n, dpi, 96);
    // Kept so that sizes outside the table are scaled with the same dpi as those in it.
    PxlTableDpi() = dpi;
}

} // namespace

int32_t PxlDPI(int32_t n)
{
    // Filled once, from the screen in force when first asked.
    if (PxlTable().empty())
        FillPxlTable();
    // Zero, negative and large sizes are worked out directly with the same rounding: -3 at 144 dpi
    // is -4.5 and gives -5.
    if (n < 1 || n > kPxlDPICount)
        return MulDiv(n, PxlTableDpi(), 96);
    return PxlTable()[size_t(n)];
}

void SetPxlDPIScreenDpi(int32_t dpi)
{
    // Zero or less drops the override, and the table is filled from the screen again. Sizes that
    // callers have already worked out and stored do not change.
    GPxlDpiOverride = dpi > 0 ? dpi : 0;
    FillPxlTable();
}

#include "panel/TLItemPaintRules.h"

#include "settings/TLSettingsGeneral.h"

#include <QColor>
#include <QFontMetrics>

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

namespace {

bool IsSpace(QChar c)
{
    return c.isSpace();
}

// Characters after which a name reads well broken: its own separators.
bool BreaksAfter(QChar c)
{
    return c == u'_' || c == u'.' || c == u'-' || c == u',' || c == u';' || c == u'+' || c == u'~' || c == u')' ||
           c == u']' || c == u'}' || c == u'/' || c == u'\\';
}

// How many characters of word, from its start, go on a line of width: after
// a separator when one leaves a piece that fits, else as many as fit; at
// least one, so every line makes progress.
qsizetype PieceOfLongWord(const QString &word, const QFontMetrics &fm, int width)
{
    qsizetype fits = 0;
    while (fits < word.size() && fm.horizontalAdvance(word.left(fits + 1)) <= width)
        ++fits;
    if (fits < 1)
        return 1;
    // Surrogate pairs stay whole.
    if (fits < word.size() && word.at(fits).isLowSurrogate() && fits > 1)
        --fits;
    for (qsizetype p = fits; p > 1; --p)
        if (BreaksAfter(word.at(p - 1)))
            return p;
    return fits;
}

struct TCellLine
{
    qsizetype Start = 0; // in the paragraph
    QString Text;
};

// A paragraph broken into lines that each fit width.
std::vector<TCellLine> BreakParagraph(const QString &para, const QFontMetrics &fm, int width)
{
    std::vector<TCellLine> lines;
    qsizetype lineStart = -1; // -1: the line holds nothing yet
    qsizetype lineEnd = 0;    // end of the line's last word
    qsizetype i = 0;
    const auto flush = [&] {
        if (lineStart >= 0)
            lines.push_back({lineStart, para.mid(lineStart, lineEnd - lineStart)});
        lineStart = -1;
    };
    while (i < para.size()) {
        if (IsSpace(para.at(i))) {
            ++i;
            continue;
        }
        qsizetype wordEnd = i;
        while (wordEnd < para.size() && !IsSpace(para.at(wordEnd)))
            ++wordEnd;
        // The word after what the line holds, spaces between included.
        if (lineStart >= 0 && fm.horizontalAdvance(para.mid(lineStart, wordEnd - lineStart)) <= width) {
            lineEnd = wordEnd;
            i = wordEnd;
            continue;
        }
        flush();
        QString word = para.mid(i, wordEnd - i);
        qsizetype at = i;
        while (fm.horizontalAdvance(word) > width) {
            const qsizetype piece = PieceOfLongWord(word, fm, width);
            lines.push_back({at, word.left(piece)});
            word = word.mid(piece);
            at += piece;
        }
        if (!word.isEmpty()) {
            lineStart = at;
            lineEnd = wordEnd;
        }
        i = wordEnd;
    }
    flush();
    return lines;
}

} // namespace

QStringList WrapCellText(const QString &text, const QFontMetrics &fm, int width, int maxLines)
{
    QStringList out;
    if (text.isEmpty() || width <= 0 || maxLines <= 0)
        return out;
    QString normalised = text;
    normalised.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    const QStringList paragraphs = normalised.split(u'\n');
    for (qsizetype p = 0; p < paragraphs.size(); ++p) {
        const QString &para = paragraphs[p];
        std::vector<TCellLine> lines = BreakParagraph(para, fm, width);
        if (lines.empty())
            lines.push_back({0, QString()});
        for (size_t l = 0; l < lines.size(); ++l) {
            const bool lastRoom = out.size() == maxLines - 1;
            const bool more = l + 1 < lines.size() || p + 1 < paragraphs.size();
            if (lastRoom && more) {
                // The last line there is room for takes the rest of the text.
                QString rest = para.mid(lines[l].Start).trimmed();
                if (p + 1 < paragraphs.size())
                    rest += QStringLiteral(" \u2026");
                out << fm.elidedText(rest, Qt::ElideRight, width);
                return out;
            }
            out << lines[l].Text;
        }
    }
    return out;
}

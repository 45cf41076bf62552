/*
 * Computes what the text compare shows without painting it. MarkupTexts runs a character
 * comparison over a line pair and AddCharToStr weaves tags into the two results; MarkupTextOut
 * later turns such a tagged text back into pixel ranges, so the layout written by Tag and the one
 * parsed there must stay in step. The summary bar functions share one ratio, pixels per record,
 * and LinesEqual compares lines through NormaliseLine. The functions keep no state between calls.
 */
#include "compare/text/TLDiffMarkup.h"

#include "compare/Diff.h"
#include "compare/HashUnit.h"
#include "compare/text/FrameDiffTxt.h"

#include <cmath>

namespace TLDiffMarkup {

namespace {

// Length of a tag once its opening U+0000 has been cut off: 3 for "BC:", 6 for the body and 1 for
// the closing U+0000. MarkupTextOut removes that opening character before it tests the rest.
constexpr int TagLength = 10;

QString Tag(const char *six)
{
    QString t;
    t += QChar(0);
    t += QLatin1String("BC:");
    t += QLatin1String(six);
    t += QChar(0);
    return t;
}


int LeadingControls(const QString &s)
{
    int n = 0;
    while (n < s.size() && s.at(n).unicode() <= 0x20)
        ++n;
    return n;
}

QString TrimControls(const QString &s)
{
    int b = LeadingControls(s);
    int e = int(s.size());
    while (e > b && s.at(e - 1).unicode() <= 0x20)
        --e;
    return s.mid(b, e - b);
}

QString LowerUnits(const QString &s)
{
    QString r(s);
    for (QChar &c : r)
        c = c.toLower();
    return r;
}

} // namespace

QString StartTag()
{
    return Tag("CCFFCC");
}
QString EndTag()
{
    return Tag("------");
}

void AddCharToStr(QString &Text, QChar c, TChangeKind Kind, TChangeKind LastKind)
{
    if (Kind == LastKind || (Kind != ckNone && LastKind != ckNone)) {
        Text += c;
    } else if (Kind == ckNone) {
        Text += EndTag();
        Text += c;
    } else {
        Text += StartTag();
        Text += c;
    }
}

void MarkupTexts(const QString &S1, const QString &S2, bool IgnoreCase, bool IgnoreWhiteSpace, QString &ws1,
                 QString &ws2, int &Lead1, int &Lead2)
{
    QString a = S1, b = S2;
    Lead1 = Lead2 = 0;
    if (IgnoreWhiteSpace) {
        Lead1 = LeadingControls(a);
        Lead2 = LeadingControls(b);
        a = TrimControls(a);
        b = TrimControls(b);
    }
    if (IgnoreCase) {
        a = LowerUnits(a);
        b = LowerUnits(b);
    }
    ws1.clear();
    ws2.clear();
    TDiff lDiff;
    // A failed or cancelled comparison leaves both mark texts empty, while Lead1 and Lead2 are
    // already set.
    if (!lDiff.Execute(a, b, algNP, false) || lDiff.Cancelled())
        return;
    TChangeKind lastKind = ckNone;
    for (int i = 0; i < lDiff.Count(); ++i) {
        const TCompareRec r = lDiff.Compares(i);
        if (r.Kind != ckAdd)
            AddCharToStr(ws1, QChar(r.chr1), r.Kind, lastKind);
        if (r.Kind != ckDelete)
            AddCharToStr(ws2, QChar(r.chr2), r.Kind, lastKind);
        lastKind = r.Kind;
    }
}

QString ExpandTabs(const QString &S, int Column)
{
    if (!S.contains(QLatin1Char('\t')))
        return S;
    constexpr int TabStop = 8;
    QString out;
    out.reserve(S.size() + TabStop);
    for (const QChar c : S) {
        // out.size() counts the blanks already put in for earlier tabs, so the column is the one
        // on display. With Column 0, "ab" and a tab give 8 - 2 % 8 = 6 blanks; a tab already at a
        // stop gives a full 8.
        if (c == QLatin1Char('\t'))
            out.append(QString(TabStop - (Column + int(out.size())) % TabStop, QLatin1Char(' ')));
        else
            out.append(c);
    }
    return out;
}

TLeftRightRecArray MarkupTextOut(int X, QString S, const std::function<int(const QString &)> &Width)
{
    TLeftRightRecArray out;
    if (!S.contains(QChar(0)))
        return out;
    bool highlighting = false;
    int from = X;
    for (;;) {
        const qsizetype p = S.indexOf(QChar(0));
        const QString t = S.left(p);
        const int w = t.isEmpty() ? 0 : Width(t);
        if (highlighting)
            out.push_back({from, from + w});
        from += w;
        S.remove(0, p + 1);
        if (!(S.size() >= TagLength && S.startsWith(QLatin1String("BC:")) && S.at(TagLength - 1) == QChar(0)))
            break;
        bool ok = false;
        // The body of the end tag is no hexadecimal number, so ok is false and the run stops. With
        // X 5 and 7 pixels a character, "ab", a start tag, "c", an end tag and "d" give the single
        // range 19 to 26.
        const uint value = S.mid(3, 6).toUInt(&ok, 16);
        highlighting = ok && value < 0x1000000;
        S.remove(0, TagLength);
        if (!S.contains(QChar(0)))
            break;
    }
    if (highlighting && !S.isEmpty())
        out.push_back({from, from + Width(S)});
    return out;
}

TColor InvertColor(TColor Background)
{
    const int r = Background & 0xFF, g = (Background >> 8) & 0xFF, b = (Background >> 16) & 0xFF;
    // The channel sum runs from 0 to 765. Grey 0x808080 sums to 384 and gets white text, 0x818181
    // sums to 387 and gets black.
    return r + g + b < 385 ? TColor(0x00FFFFFF) : TColor(0);
}

float HeightRatio(int Height, int Count)
{
    return Count > 0 ? float(Height) / float(Count) : 0.0f;
}

int SummaryPenWidth(float Ratio)
{
    return Ratio > 2 ? int(std::ceil(Ratio)) : 2;
}

int SummaryLineY(int Index, float Ratio)
{
    return int(std::ceil(float(Index) * Ratio));
}

int SummaryIndexAt(int Count, int BarHeight, int Y)
{
    if (Count <= 0 || BarHeight <= 0)
        return -1;
    return int(std::ceil(double(Count) / double(BarHeight) * double(Y)));
}

TIndicator ViewportIndicator(int TopIndex, int BottomIndex, int Count, int BarHeight, int BarTop, int PenWidth,
                             bool LeftLeads)
{
    const float ratio = HeightRatio(BarHeight, Count);
    const auto q = [LeftLeads](float v) { return LeftLeads ? int(std::ceil(v)) : int(std::floor(v)); };
    // Example with 200 pixels for 400 records, rows 100 to 140, BarTop 10, PenWidth 1 and
    // LeftLeads: ratio 0.5 and h 2 give Top 60, bottom ceil(70 + 1) + 10 = 81 and Height 21.
    const int h = ratio >= 3 ? int(ratio) : 2;
    TIndicator r;
    r.Top = q(float(TopIndex) * ratio) + BarTop;
    const int bottom = q(float(BottomIndex) * ratio + float(h - PenWidth)) + BarTop;
    r.Height = bottom - r.Top;
    return r;
}

QString NormaliseLine(const QString &S, bool IgnoreCase, bool IgnoreWhiteSpace)
{
    if (!IgnoreCase && !IgnoreWhiteSpace)
        return S;
    QString r;
    r.reserve(S.size());
    for (QChar c : S) {
        if (IgnoreWhiteSpace && IsBlankForKeys(c.unicode()))
            continue;
        r += IgnoreCase ? c.toUpper() : c;
    }
    return r;
}

bool LinesEqual(const QString &S1, const QString &S2, bool IgnoreCase, bool IgnoreWhiteSpace)
{
    if (!IgnoreCase && !IgnoreWhiteSpace)
        return S1 == S2;
    return NormaliseLine(S1, IgnoreCase, IgnoreWhiteSpace) == NormaliseLine(S2, IgnoreCase, IgnoreWhiteSpace);
}

} // namespace TLDiffMarkup

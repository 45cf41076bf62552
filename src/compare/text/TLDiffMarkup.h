// Pure pieces of the text compare's display: the intra-line mark texts and
// their pixel ranges, the text colour on a coloured row, the geometry of the
// summary bar, and the line comparison that backs the line keys. Nothing here
// paints, so all of it is checked without a window.
#pragma once

#include "compare/DiffTypes.h"
#include "ui/TLSkins.h"

#include <QString>

#include <functional>
#include <vector>

struct TLeftRightRec;
using TLeftRightRecArray = std::vector<TLeftRightRec>;

namespace TLDiffMarkup {

// The tag that starts a highlighted run and the one that ends it; each is
// U+0000, "BC:", six characters and U+0000 again.
QString StartTag();
QString EndTag();

// Appends c to Text, with a start tag in front when a changed run begins and
// an end tag when it ends (any two change kinds count as one run).
void AddCharToStr(QString &Text, QChar c, TChangeKind Kind, TChangeKind LastKind);

// The two mark texts of a modified line pair, compared character by
// character. IgnoreWhiteSpace drops the leading and trailing characters up to
// U+0020 first (Lead1/Lead2 receive how many leading ones went);
// IgnoreCase lower-cases both first.
void MarkupTexts(const QString &S1, const QString &S2, bool IgnoreCase, bool IgnoreWhiteSpace, QString &ws1,
                 QString &ws2, int &Lead1, int &Lead2);

// The text as the lists show it: every tab widened with blanks up to the next
// stop of eight columns, counted from Column (where the text starts).
QString ExpandTabs(const QString &S, int Column = 0);

// The highlighted ranges of a mark text drawn from X on, Width giving the
// pixel width of a piece of text.
TLeftRightRecArray MarkupTextOut(int X, QString S, const std::function<int(const QString &)> &Width);

// Black or white, whichever reads on Background (0x00BBGGRR).
TColor InvertColor(TColor Background);

// Summary bar: the rows per pixel of a bitmap Height pixels high, the pen
// drawing one record's line, and the line of record Index.
float HeightRatio(int Height, int Count);
int SummaryPenWidth(float Ratio);
int SummaryLineY(int Index, float Ratio);
// The record a click at y in a bar BarHeight pixels high aims at.
int SummaryIndexAt(int Count, int BarHeight, int Y);

// The viewport indicator over a bar of BarHeight pixels at BarTop, for the
// rows TopIndex..BottomIndex in view. LeftLeads chooses rounding up (the left
// list scrolled) or down (the right one did).
struct TIndicator
{
    int Top = 0;
    int Height = 0;
};
TIndicator ViewportIndicator(int TopIndex, int BottomIndex, int Count, int BarHeight, int BarTop, int PenWidth,
                             bool LeftLeads);

// What the line keys leave of a line: blanks removed (IgnoreWhiteSpace) and
// letters upper-cased unit by unit (IgnoreCase). Equal results mean equal
// keys; the compare checks its matched pairs with it.
QString NormaliseLine(const QString &S, bool IgnoreCase, bool IgnoreWhiteSpace);
bool LinesEqual(const QString &S1, const QString &S2, bool IgnoreCase, bool IgnoreWhiteSpace);

} // namespace TLDiffMarkup

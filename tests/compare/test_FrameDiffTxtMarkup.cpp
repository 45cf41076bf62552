// The pure pieces of the text compare display: mark texts and their pixel
// ranges, the contrast colour and the summary bar's geometry.
#include "compare/HashUnit.h"
#include "compare/text/FrameDiffTxt.h"
#include "compare/text/TLDiffMarkup.h"

#include <gtest/gtest.h>

using namespace TLDiffMarkup;

namespace {

// Every character 10 pixels wide.
int W(const QString &s)
{
    return int(s.size()) * 10;
}

std::vector<std::pair<int, int>> Ranges(const TLeftRightRecArray &a)
{
    std::vector<std::pair<int, int>> out;
    for (const TLeftRightRec &r : a)
        out.emplace_back(r.Left, r.Right);
    return out;
}

using R = std::vector<std::pair<int, int>>;

} // namespace

TEST(TxtMarkupTest, MarkTextsAndRanges)
{
    const QString S = StartTag(), E = EndTag();
    struct Case
    {
        QString s1, s2;
        bool ignoreCase, ignoreWhite;
        QString ws1, ws2;
        R r1, r2; // from X = 7
    } cases[] = {
        {"abc", "abd", false, false, "ab" + S + "c", "ab" + S + "d", {{27, 37}}, {{27, 37}}},
        // A change at the very start begins with the start tag.
        {"xbc", "ybc", false, false, S + "x" + E + "bc", S + "y" + E + "bc", {{7, 17}}, {{7, 17}}},
        {"abcd", "aXcd", false, false, "a" + S + "b" + E + "cd", "a" + S + "X" + E + "cd", {{17, 27}}, {{17, 27}}},
        // Only one side has the extra characters.
        {"ab", "abcd", false, false, "ab", "ab" + S + "cd", {}, {{27, 47}}},
        {"aBc", "abD", false, false, "a" + S + "Bc", "a" + S + "bD", {{17, 37}}, {{17, 37}}},
        // Letters differing in case only are not marked with IgnoreCase.
        {"aBc", "abD", true, false, "ab" + S + "c", "ab" + S + "d", {{27, 37}}, {{27, 37}}},
        // Leading blanks shift the ranges; trailing ones are never marked.
        {"    abc  ", "abd", false, true, "ab" + S + "c", "ab" + S + "d", {{67, 77}}, {{27, 37}}},
        {"  ab", "ab\t", false, true, "ab", "ab", {}, {}},
        {"", "", false, false, "", "", {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.s1 + " | " + c.s2).toStdString());
        QString ws1, ws2;
        int lead1 = -1, lead2 = -1;
        MarkupTexts(c.s1, c.s2, c.ignoreCase, c.ignoreWhite, ws1, ws2, lead1, lead2);
        EXPECT_EQ(ws1, c.ws1);
        EXPECT_EQ(ws2, c.ws2);
        EXPECT_EQ(Ranges(MarkupTextOut(7 + lead1 * 10, ws1, W)), c.r1);
        EXPECT_EQ(Ranges(MarkupTextOut(7 + lead2 * 10, ws2, W)), c.r2);
    }
}

TEST(TxtMarkupTest, TagsSwitchOnlyOnHexNumbers)
{
    const QString zero(QChar(0));
    struct Case
    {
        QString text;
        R ranges;
    } cases[] = {
        {"plain", {}},
        {"a" + zero + "BC:00FF00" + zero + "bc", {{10, 30}}},
        // Not a number: switches off.
        {"a" + zero + "BC:xyzxyz" + zero + "bc", {}},
        // A cut tag ends the scan.
        {"a" + zero + "BC:CC", {}},
        {StartTag() + "ab" + EndTag() + "c" + StartTag() + "d", {{0, 20}, {30, 40}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QString(c.text).replace(QChar(0), '~').toStdString());
        EXPECT_EQ(Ranges(MarkupTextOut(0, c.text, W)), c.ranges);
    }
}

TEST(TxtMarkupTest, AddCharToStrStartsAndEndsRuns)
{
    struct Case
    {
        TChangeKind kind, last;
        QString expected;
    } cases[] = {
        {ckNone, ckNone, "c"},
        {ckModify, ckModify, "c"},
        {ckAdd, ckModify, "c"},
        {ckDelete, ckAdd, "c"},
        {ckNone, ckModify, EndTag() + "c"},
        {ckModify, ckNone, StartTag() + "c"},
        {ckAdd, ckNone, StartTag() + "c"},
    };
    for (const Case &c : cases) {
        QString s;
        AddCharToStr(s, QLatin1Char('c'), c.kind, c.last);
        EXPECT_EQ(s, c.expected) << int(c.kind) << "/" << int(c.last);
    }
    EXPECT_EQ(StartTag().size(), 11);
    EXPECT_EQ(EndTag(), QString(QChar(0)) + "BC:------" + QChar(0));
}

TEST(TxtMarkupTest, ContrastColour)
{
    struct Case
    {
        TColor background, text;
    } cases[] = {
        {0x00BBBBFF, 0x00000000}, // the default change colours are light
        {0x00DDDDFF, 0x00000000}, {0x00000000, 0x00FFFFFF}, {0x00808080, 0x00FFFFFF}, // 384: still white
        {0x00818080, 0x00000000},                                                     // 385: black
        {0x000000FF, 0x00FFFFFF}, {0x00FFFFFF, 0x00000000},
    };
    for (const Case &c : cases)
        EXPECT_EQ(InvertColor(c.background), c.text) << std::hex << c.background;
}

TEST(TxtMarkupTest, SummaryBarGeometry)
{
    struct Case
    {
        int height, count;
        float ratio;
        int pen;
        int y1, y9;
    } cases[] = {
        {1080, 10, 108.0f, 108, 108, 972}, // lines 108 px apart, pen 108
        {1080, 1000, 1.08f, 2, 2, 10},
        {1080, 540, 2.0f, 2, 2, 18}, // a ratio of exactly 2 keeps the minimum pen
        {1080, 400, 2.7f, 3, 3, 25},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.count);
        const float r = HeightRatio(c.height, c.count);
        EXPECT_FLOAT_EQ(r, c.ratio);
        EXPECT_EQ(SummaryPenWidth(r), c.pen);
        EXPECT_EQ(SummaryLineY(0, r), 0);
        EXPECT_EQ(SummaryLineY(1, r), c.y1);
        EXPECT_EQ(SummaryLineY(9, r), c.y9);
    }
    // Clicks aim at ceil(count / height * y).
    EXPECT_EQ(SummaryIndexAt(10, 200, 100), 5);
    EXPECT_EQ(SummaryIndexAt(10, 200, 1), 1);
    EXPECT_EQ(SummaryIndexAt(1000, 250, 125), 500);
    EXPECT_EQ(SummaryIndexAt(0, 300, 150), -1);
    // The viewport indicator: rounded up when the left list leads, down when
    // the right one does.
    const TIndicator up = ViewportIndicator(10, 19, 100, 200, 0, 2, true);
    EXPECT_EQ(up.Top, 20);
    EXPECT_EQ(up.Height, 18);
    const TIndicator down = ViewportIndicator(3, 7, 9, 20, 5, 2, false);
    // ratio 2.22: top 6 + 5, bottom floor(7 * 2.22 + 2 - 2) + 5 = 20.
    EXPECT_EQ(down.Top, 11);
    EXPECT_EQ(down.Height, 9);
    const TIndicator upAgain = ViewportIndicator(3, 7, 9, 20, 5, 2, true);
    EXPECT_EQ(upAgain.Top, 12);
    EXPECT_EQ(upAgain.Height, 9);
}

TEST(TxtMarkupTest, LineComparisonFollowsTheKeys)
{
    struct Case
    {
        QString a, b;
        bool ic, iw, equal;
    } cases[] = {
        {"Abc", "abc", false, false, false},
        {"Abc", "abc", true, false, true},
        {"a b", "ab", false, true, true},
        {"a b", "AB", true, true, true},
        {"a b", "AB", false, true, false},
        {QString::fromUtf8("stra\xC3\x9F"
                           "e"),
         QString::fromUtf8("STRA\xC3\x9F"
                           "E"),
         true, false, true},
        {QString::fromUtf8("a\xC2\xA0"
                           "b"),
         "ab", false, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.a + " | " + c.b).toStdString());
        EXPECT_EQ(LinesEqual(c.a, c.b, c.ic, c.iw), c.equal);
        // Equal lines have equal keys.
        if (c.equal) {
            EXPECT_EQ(HashLine(c.a, c.ic, c.iw), HashLine(c.b, c.ic, c.iw));
        }
    }
}

// Line keys: the CRC over UTF-16LE bytes and the two ignore options.
#include "compare/HashUnit.h"

#include <gtest/gtest.h>

#include <QHash>

TEST(HashUnit, Crc32Pins)
{
    EXPECT_EQ(CalcCRC32(QString(), 0), 0u);
    EXPECT_EQ(CalcCRC32(QStringLiteral("abc"), 3), 0xAD957AB0u);
    // Only the first Len code units count.
    EXPECT_EQ(CalcCRC32(QStringLiteral("abcdef"), 3), 0xAD957AB0u);
    EXPECT_EQ(CalcCRC32(QStringLiteral("abc"), 0), 0u);
    // Both bytes of a unit above U+00FF enter the sum: U+4E2D ("中") differs from U+002D.
    EXPECT_NE(CalcCRC32(QString(QChar(0x4E2D)), 1), CalcCRC32(QString(QChar(0x2D)), 1));
}

TEST(HashUnit, HashLineOptions)
{
    struct Case
    {
        const char16_t *a;
        const char16_t *b;
        bool ignoreCase;
        bool ignoreBlanks;
        bool equal;
    };
    const Case cases[] = {
        {u"a b", u"A B", true, true, true},
        {u"ab", u"ac", true, true, false},
        {u"a b", u"A B", false, true, false},
        {u"a b", u"A B", true, false, true},
        {u"a b", u"ab", false, true, true},
        {u"a b", u"ab", false, false, false},
        {u"\ta\r\n\v\f b\u0085\u00A0", u"ab", false, true, true},
        // Wide separators: ideographic space (Zs), line and paragraph separators.
        {u"a\u3000b\u2028c\u2029", u"abc", false, true, true},
        // A zero-width space is not a separator by category: it stays.
        {u"a\u200Bb", u"ab", false, true, false},
        // Upper-casing per code unit keeps the length: the sharp s stays one unit.
        {u"stra\u00DFe", u"STRA\u00DFE", true, false, true},
        {u"\u00E9t\u00E9", u"\u00C9T\u00C9", true, false, true},
        // No Turkish casing: dotless i upper-cases to plain I.
        {u"\u0131", u"I", true, false, true},
    };
    for (const Case &c : cases) {
        const QString a = QString::fromUtf16(c.a), b = QString::fromUtf16(c.b);
        EXPECT_EQ(HashLine(a, c.ignoreCase, c.ignoreBlanks) == HashLine(b, c.ignoreCase, c.ignoreBlanks), c.equal)
            << a.toStdString() << " / " << b.toStdString() << " case " << c.ignoreCase << " blanks " << c.ignoreBlanks;
    }
    // Without options the key is the plain CRC of the whole line.
    EXPECT_EQ(HashLine(QStringLiteral("abc"), false, false), 0xAD957AB0u);
    EXPECT_EQ(HashLine(QStringLiteral("aBc"), true, false), CalcCRC32(QStringLiteral("ABC"), 3));
    EXPECT_EQ(HashLine(QStringLiteral(" \t "), false, true), 0u);
}

// A line read as UTF-8 gets the key its string would get, whatever its
// characters (one, two, three and four bytes long) and options.
TEST(HashUnit, Utf8LinesKeyLikeTheirStrings)
{
    const char16_t *lines[] = {u"",
                               u"abc",
                               u"a b\tc",
                               u"\u00E9t\u00E9 Stra\u00DFe",
                               u"\u4E2D\u6587 \u3000x",
                               u"emoji \U0001F600 and \U00010348",
                               u"\u0085\u00A0mixed\u2028"};
    for (const char16_t *l : lines) {
        const QString s = QString::fromUtf16(l);
        const QByteArray utf8 = s.toUtf8();
        for (const bool ic : {false, true})
            for (const bool iw : {false, true})
                EXPECT_EQ(HashLineUtf8(utf8, ic, iw), HashLine(s, ic, iw)) << s.toStdString() << " " << ic << iw;
    }
}

// The code-page table and its converter over the C library's iconv.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "viewer/TLCodePages.h"

#include <set>

// The test leans on the table being sorted by family: if no entry's family value is lower than
// that of the entry before it, each family must be one unbroken run. A new page therefore has to
// go inside its family's run, not at the end of the table.
TEST(TLCodePages, TableOrderAndFamilies)
{
    // Entries 0..2 go straight into the menu, then each family is one run, in
    // the menu's family order, ending with Unicode.
    EXPECT_EQ(TLCodePageName(0), QStringLiteral("ANSI (Windows)"));
    EXPECT_EQ(TLCodePageName(1), QStringLiteral("OEM (DOS)"));
    EXPECT_EQ(TLCodePageName(2), QStringLiteral("Mac"));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(TLCodePageEntry(i).Family, cpfNone) << i;
    std::set<int> families;
    for (int i = 1; i < kTLCodePageCount; ++i) {
        EXPECT_GE(TLCodePageEntry(i).Family, TLCodePageEntry(i - 1).Family) << "entry " << i;
        families.insert(TLCodePageEntry(i).Family);
    }
    // Entries 1 and 2 put cpfNone into the set as well, so it counts as one value. The + 1 is
    // right as long as the family enumerators count up from 0 to cpfUnicode without a gap.
    EXPECT_EQ(families.size(), size_t(cpfUnicode) + 1) << "every family has entries";
    EXPECT_EQ(TLCodePageEntry(kTLCodePageCount - 2).CodePage, kCodePageUtf8);
    EXPECT_EQ(TLCodePageEntry(kTLCodePageCount - 1).CodePage, kCodePageUtf7);
    EXPECT_EQ(TLCodePageFamilyCaption(cpfTurkey), QStringLiteral("Turkey"));
    EXPECT_EQ(TLCodePageFamilyCaption(cpfChineseTraditional), QStringLiteral("Chinese Traditional"));
    EXPECT_TRUE(TLCodePageFamilyCaption(cpfNone).isEmpty());
    // Outside the table: entry 0.
    EXPECT_EQ(TLCodePageEntry(-1).CodePage, kCodePageSystemAnsi);
    // The count itself is the first index past the end, so this checks the upper bound exactly, as
    // -1 does the lower one.
    EXPECT_EQ(TLCodePageEntry(kTLCodePageCount).CodePage, kCodePageSystemAnsi);
    for (int i = 0; i < kTLCodePageCount; ++i) {
        EXPECT_NE(TLCodePageEntry(i).Name, nullptr);
        // The iconv name must be filled in even for pages the library cannot convert, since
        // whether a page is usable is a separate question from whether it is listed.
        EXPECT_GT(qstrlen(TLCodePageEntry(i).IconvName), 0u) << i;
    }
}

TEST(TLCodePages, LookupByNumber)
{
    struct Case
    {
        int32_t CodePage;
        int Index;
    };
    // The pages at the two ends of the table are found by their position, the three system pages
    // by their pseudo numbers, and an unknown number gives -1 rather than falling back to entry 0
    // as TLCodePageEntry does.
    const Case cases[] = {
        {kCodePageUtf8, kTLCodePageCount - 2},
        {kCodePageUtf7, kTLCodePageCount - 1},
        {kCodePageSystemAnsi, 0},
        {kCodePageSystemOem, 1},
        {kCodePageSystemMac, 2},
        {99999, -1},
        {-1, -1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TLCodePageIndexOf(c.CodePage), c.Index) << c.CodePage;
    // Real numbers find their family entry.
    for (int32_t cp : {1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258, 874, 932, 936, 949, 950, 20866, 28591}) {
        const int i = TLCodePageIndexOf(cp);
        // At least 3 rules out both "not found" (-1) and the three system entries. A lookup of
        // 1252 must land on the page in its family, not on the ANSI entry at 0. ASSERT stops here,
        // as a bad index would still read entry 0 below.
        ASSERT_GE(i, 3) << cp;
        EXPECT_EQ(TLCodePageEntry(i).CodePage, cp);
        EXPECT_EQ(TTLCodePageConverter::ForCodePage(cp).Index(), i) << cp;
    }
}

TEST(TLCodePages, AvailabilityFollowsTheLibrary)
{
    for (int32_t cp : {kCodePageSystemAnsi, kCodePageSystemOem, 1252, 1251, 20866, 932, 936, 54936, 949, 950,
                       kCodePageUtf8, kCodePageUtf7})
        EXPECT_TRUE(TLCodePageAvailable(TLCodePageIndexOf(cp))) << cp;
    // ISCII has no converter in the C library: listed, not usable.
    const int iscii = TLCodePageIndexOf(57002);
    // The entry has to exist first. TLCodePageAvailable also returns false for -1, so without this
    // check a page missing from the table would pass as one without a converter.
    ASSERT_GE(iscii, 0);
    EXPECT_EQ(TLCodePageEntry(iscii).Family, cpfIndian);
    EXPECT_FALSE(TLCodePageAvailable(iscii));
    TTLCodePageConverter none(iscii);
    EXPECT_FALSE(none.IsValid());
    // A converter that is not valid can still be called: both directions give an empty result
    // instead of failing.
    EXPECT_TRUE(none.Decode("abc").isEmpty());
    EXPECT_TRUE(none.Encode(u"abc").isEmpty());
    EXPECT_FALSE(TLCodePageAvailable(-1));
    EXPECT_FALSE(TTLCodePageConverter(kTLCodePageCount).IsValid());
}

// One page of each family: text there and back, and the bytes it is known to
// have in that page.
TEST(TLCodePages, RoundTripPerFamily)
{
    struct Case
    {
        int32_t CodePage;
        QString Text;
        QByteArray Bytes; // empty: not checked
    };
    // Bytes are given where the exact encoding matters. In 936, for example, four characters
    // become eight bytes, two for each. The rows with empty Bytes rest on the round trip alone.
    const Case cases[] = {
        {kCodePageSystemAnsi, QStringLiteral("Caf\u00e9 \u20ac"), QByteArray("Caf\xe9 \x80")},
        {kCodePageSystemOem, QStringLiteral("\u2591\u00e9"), QByteArray("\xb0\x82")},
        {kCodePageSystemMac, QStringLiteral("\u00e9"), QByteArray("\x8e")},
        {1250, QStringLiteral("P\u0159\u00edli\u0161 \u017elu\u0165ou\u010dk\u00fd"), {}},
        {1252, QStringLiteral("d\u00e9j\u00e0 vu"), QByteArray("d\xe9j\xe0 vu")},
        {1257, QStringLiteral("\u0104\u010d\u0119\u0117\u012f\u0161\u0173\u016b\u017e"), {}},
        {1251, QStringLiteral("\u041f\u0440\u0438\u0432\u0435\u0442"), QByteArray("\xcf\xf0\xe8\xe2\xe5\xf2")},
        {20866, QStringLiteral("\u041f\u0440\u0438\u0432\u0435\u0442"), QByteArray("\xf0\xd2\xc9\xd7\xc5\xd4")},
        {1253, QStringLiteral("\u039a\u03b1\u03bb\u03b7\u03bc\u03ad\u03c1\u03b1"), {}},
        {1254, QStringLiteral("\u0130stanbul \u011f\u00fc\u015f\u00f6\u00e7"), {}},
        {1256, QStringLiteral("\u0645\u0631\u062d\u0628\u0627"), {}},
        {1255, QStringLiteral("\u05e9\u05dc\u05d5\u05dd"), {}},
        {936, QStringLiteral("\u4e2d\u6587\u6d4b\u8bd5"), QByteArray("\xd6\xd0\xce\xc4\xb2\xe2\xca\xd4")},
        {54936, QStringLiteral("\u4e2d\u6587 \U0001F600"), {}},
        {950, QStringLiteral("\u4e2d\u6587\u6e2c\u8a66"), {}},
        {932, QStringLiteral("\u65e5\u672c\u8a9e\u30c6\u30ad\u30b9\u30c8"), {}},
        {50220, QStringLiteral("\u65e5\u672c\u8a9e abc"), {}},
        {949, QStringLiteral("\ud55c\uad6d\uc5b4"), QByteArray("\xc7\xd1\xb1\xb9\xbe\xee")},
        {874, QStringLiteral("\u0e20\u0e32\u0e29\u0e32\u0e44\u0e17\u0e22"), {}},
        {1258, QStringLiteral("Ti\u1ebfng Vi\u1ec7t"), {}},
        {kCodePageUtf8, QStringLiteral("\u00e9\u20ac \U0001F600"), QByteArray("\xc3\xa9\xe2\x82\xac \xf0\x9f\x98\x80")},
        {kCodePageUtf7, QStringLiteral("Hi \u00e9"), {}},
    };
    for (const Case &c : cases) {
        TTLCodePageConverter conv = TTLCodePageConverter::ForCodePage(c.CodePage);
        ASSERT_TRUE(conv.IsValid()) << c.CodePage;
        const QByteArray bytes = conv.Encode(c.Text);
        if (!c.Bytes.isEmpty()) {
            EXPECT_EQ(bytes, c.Bytes) << c.CodePage;
        }
        // Encode puts '?' where a character has no place in the page, so a '?' here means lost
        // text. New texts must not have byte 0x3F in their proper encoding either: in 50220 the
        // two-byte characters use values from 0x21 to 0x7E, so some of them would contain it.
        EXPECT_FALSE(bytes.contains('?')) << c.CodePage;
        EXPECT_EQ(conv.Decode(bytes), c.Text) << c.CodePage;
        // A second use of the same converter starts from a clean state.
        EXPECT_EQ(conv.Decode(bytes), c.Text) << c.CodePage;
    }
}

TEST(TLCodePages, InvalidBytesBecomeReplacementMarks)
{
    const QChar mark(0xFFFD);
    struct Case
    {
        int32_t CodePage;
        QByteArray Bytes;
        QString Text;
    };
    // Literals are split after \xff and \x81 because a hex escape swallows every hex digit that
    // follows, and 'b' is one. In the expected texts one mark stands for one skipped byte, after
    // which decoding resumes at the next byte: for 932, "x\x82\x20y" loses just the lead byte, and
    // the blank is kept.
    const Case cases[] = {
        {kCodePageUtf8,
         QByteArray("a\xff"
                    "b"),
         QStringLiteral("a") + mark + u'b'},
        {kCodePageUtf8, QByteArray("a\xc3"), QStringLiteral("a") + mark}, // cut off at the end
        {kCodePageUtf8,
         QByteArray("\xe2\x82"
                    "x"),
         QString(mark) + mark + u'x'},                                            // one mark per byte skipped
        {kCodePageUtf8, QByteArray("\xed\xa0\x80"), QString(mark) + mark + mark}, // a lone surrogate
        {1252,
         QByteArray("a\x81"
                    "b"),
         QStringLiteral("a") + mark + u'b'},      // undefined in the page
        {932, QByteArray("\x82"), QString(mark)}, // lead byte alone
        {932, QByteArray("x\x82\x20y"), QStringLiteral("x") + mark + QStringLiteral(" y")},
        {54936, QByteArray("\x81\x30"), QString(mark) + u'0'}, // the rest of a cut sequence reads on
        {kCodePageUtf8, QByteArray("a\0b", 3), QStringLiteral("a") + QChar(0) + u'b'}, // NUL is a character
        // The library takes a lone shift-out in as it refuses it: nothing
        // is left to skip, and nothing past the bytes is read.
        {50229, QByteArray("\x0e"), QString(mark)},
        {50229, QByteArray("ab\x0e"), QStringLiteral("ab") + mark},
    };
    for (const Case &c : cases) {
        TTLCodePageConverter conv = TTLCodePageConverter::ForCodePage(c.CodePage);
        ASSERT_TRUE(conv.IsValid());
        // The bytes are printed in hex because several rows share a code page, and the number
        // alone would not tell which one failed.
        EXPECT_EQ(conv.Decode(c.Bytes), c.Text) << c.CodePage << " " << c.Bytes.toHex().constData();
    }
}

TEST(TLCodePages, ChunksJoinSplitSequences)
{
    TTLCodePageConverter utf8 = TTLCodePageConverter::ForCodePage(kCodePageUtf8);
    const QByteArray euro("x\xe2\x82\xacy");
    QString out;
    // The five bytes are cut inside the euro sign: "x\xe2", then "\x82", then "\xacy". With false
    // as the last argument the converter must hold back the unfinished sequence instead of marking
    // it; the final true says that no more bytes follow.
    out += utf8.DecodeChunk(euro.left(2), false);
    out += utf8.DecodeChunk(euro.mid(2, 1), false);
    out += utf8.DecodeChunk(euro.mid(3), true);
    EXPECT_EQ(out, QStringLiteral("x\u20acy"));
    // An incomplete sequence at the very end is a mark, and the state resets.
    EXPECT_EQ(utf8.DecodeChunk("\xe2", true), QString(QChar(0xFFFD)));
    // If the \xe2 from the call before were still held, this chunk would begin with a mark or lose
    // its first letter.
    EXPECT_EQ(utf8.DecodeChunk("ok", true), QStringLiteral("ok"));

    TTLCodePageConverter sjis = TTLCodePageConverter::ForCodePage(932);
    const QByteArray text = sjis.Encode(u"\u65e5\u672c");
    // Two bytes for each of the two characters. The split after byte 1 below relies on this, as it
    // must fall between a lead byte and its trail byte.
    ASSERT_EQ(text.size(), 4);
    QString joined = sjis.DecodeChunk(text.left(1), false);
    joined += sjis.DecodeChunk(text.mid(1), true);
    EXPECT_EQ(joined, QStringLiteral("\u65e5\u672c"));
}

TEST(TLCodePages, SingleByteTablesAndUnencodable)
{
    TTLCodePageConverter oem = TTLCodePageConverter::ForCodePage(kCodePageSystemOem);
    // SingleByteTable is dereferenced next, so the test must stop here if the page is not a
    // single-byte one.
    ASSERT_TRUE(oem.IsSingleByte());
    const std::array<char16_t, 256> &t = *oem.SingleByteTable();
    EXPECT_EQ(t[0x41], u'A');
    EXPECT_EQ(t[0xB0], u'\u2591');
    EXPECT_EQ(t[0xFF], u'\u00A0');
    // Every byte of a single-byte page decodes to one character.
    QByteArray all(256, Qt::Uninitialized);
    for (int i = 0; i < 256; ++i)
        all[i] = char(i);
    // 256 bytes give 256 UTF-16 units, so NUL and the control bytes count as characters too and no
    // byte is dropped or doubled.
    EXPECT_EQ(oem.Decode(all).size(), 256);
    EXPECT_FALSE(TTLCodePageConverter::ForCodePage(kCodePageUtf8).IsSingleByte());

    // The constructor takes a table index, not a code page number: 0 is the system ANSI entry.
    // ForCodePage is the way in by number.
    TTLCodePageConverter ansi(0);
    EXPECT_EQ(ansi.Encode(u"a\u0416b"), QByteArray("a?b"));
    EXPECT_EQ(ansi.Encode(QStringLiteral("a\U0001F600b")), QByteArray("a?b")) << "one mark for a pair";
    TTLCodePageConverter sjis = TTLCodePageConverter::ForCodePage(932);
    EXPECT_EQ(sjis.Encode(u"a\u0e20b"), QByteArray("a?b"));
    // Here the pair is the whole text, so the encoder must also get past it when nothing comes
    // before or after.
    EXPECT_EQ(sjis.Encode(QStringLiteral("\U0001F600")), QByteArray("?"));
}

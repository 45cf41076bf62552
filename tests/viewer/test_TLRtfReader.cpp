// The RTF reader: text, paragraphs, escapes, code pages and skipped groups.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "viewer/TLRtfReader.h"

namespace {

TEST(TLRtfReader, TextOfDocuments)
{
    struct
    {
        const char *What;
        QByteArray Rtf;
        QString Text;
    } cases[] = {
        {"paragraphs", "{\\rtf1\\ansi Hello\\par World}", QStringLiteral("Hello\nWorld")},
        {"line breaks in the source are not text", "{\\rtf1 Hel\r\nlo\\par\r\nWorld}", QStringLiteral("Hello\nWorld")},
        {"a space ends a control word and is eaten", "{\\rtf1 \\b bold\\b0  plain}", QStringLiteral("bold plain")},
        {"escaped braces and backslash", "{\\rtf1 a\\{b\\}c\\\\d}", QStringLiteral("a{b}c\\d")},
        {"8-bit escape in the default page", "{\\rtf1\\ansi caf\\'e9}", QStringLiteral("café")},
        {"8-bit escape through the document's page", "{\\rtf1\\ansi\\ansicpg1251 \\'cf\\'f0\\'e8}",
         QStringLiteral("При")},
        {"unicode escape skips its fallback", "{\\rtf1 a\\u1055?b}", QStringLiteral("aПb")},
        {"\\uc2 skips two fallback characters", "{\\rtf1\\uc2 \\u8364\\'80Xb}", QStringLiteral("€b")},
        {"\\uc0 skips nothing", "{\\rtf1\\uc0 \\u8364 b}", QStringLiteral("€b")},
        {"negative unicode values", "{\\rtf1 \\u-3913?}", QString(QChar(char16_t(65536 - 3913)))},
        {"\\uc is per group", "{\\rtf1 {\\uc2 \\u1055??}\\u1055?x}", QStringLiteral("ППx")},
        {"tables and info groups are skipped",
         "{\\rtf1{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red255\\green0\\blue0;}{\\stylesheet{\\s0 Normal;}}"
         "{\\info{\\title T}}visible}",
         QStringLiteral("visible")},
        {"ignorable destinations are skipped", "{\\rtf1{\\*\\generator Writer 1.0;}text}", QStringLiteral("text")},
        {"pictures are skipped", "{\\rtf1 a{\\pict\\pngblip 89504e47}b}", QStringLiteral("ab")},
        {"tabs, lines and typographic marks", "{\\rtf1 a\\tab b\\line c \\emdash\\lquote q\\rquote\\~x}",
         QStringLiteral("a\tb\nc \u2014\u2018q\u2019\u00A0x")},
        {"unbalanced closing braces do not crash", "{\\rtf1 a}}}b", QStringLiteral("ab")},
        {"a truncated escape at the end", "{\\rtf1 a\\'", QStringLiteral("a")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.What);
        // Rows with surplus or missing closing braces must pass here too, so recognition can't
        // depend on a balanced document.
        EXPECT_TRUE(TLRtfReader::LooksLikeRtf(c.Rtf));
        EXPECT_EQ(TLRtfReader::RtfToText(c.Rtf), c.Text);
    }
    EXPECT_FALSE(TLRtfReader::LooksLikeRtf("plain text"));
}

TEST(TLRtfReader, HtmlKeepsStylesAndEscapesText)
{
    const QString html = TLRtfReader::RtfToHtml("{\\rtf1 {\\b B}{\\i I}{\\ul U\\ulnone n}\\b x\\plain y <&>\\par z}");
    // Fragments are checked rather than the whole string, which leaves the surrounding markup
    // free; the full HTML is printed on failure.
    EXPECT_TRUE(html.contains(QStringLiteral("<b>B</b>"))) << html.toStdString();
    EXPECT_TRUE(html.contains(QStringLiteral("<i>I</i>"))) << html.toStdString();
    EXPECT_TRUE(html.contains(QStringLiteral("<u>U</u>n"))) << html.toStdString();
    EXPECT_TRUE(html.contains(QStringLiteral("<b>x</b>y &lt;&amp;&gt;"))) << html.toStdString();
    // One \par between two runs of text gives two paragraphs. The blank in the pattern keeps
    // closing tags out of the count.
    EXPECT_EQ(html.count(QStringLiteral("<p ")), 2);
}

} // namespace

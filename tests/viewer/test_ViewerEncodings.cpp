// The encoding of the text layouts: found when a file is opened (byte-order
// mark, else UTF-8 when the bytes are UTF-8, else the system's 8-bit page),
// kept through every mode switch until the user picks another one, and the
// byte-order mark never shown as a character.
#include <gtest/gtest.h>

#include "../support/TestSupport.h"
#include "ViewerFrameFixture.h"
#include "viewer/TLATViewer.h"
#include "viewer/TLCodePages.h"
#include "viewer/frmViewer.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QToolButton>

namespace {

QByteArray Utf16Be(const QString &s)
{
    QByteArray b("\xFE\xFF", 2);
    for (QChar c : s) {
        b.append(char(c.unicode() >> 8));
        b.append(char(c.unicode() & 0xFF));
    }
    return b;
}

class ViewerEncodingsTest : public ViewerFrameFixture
{
protected:
    // The first displayed row of the text view.
    QString FirstRow() const { return Frame->ATViewer1->TLBinHex()->RowDisplayText(0); }
    QString Codepage() const { return Frame->btnCodepage->text(); }
};

TEST_F(ViewerEncodingsTest, TheEncodingFoundOnOpeningSurvivesEveryModeRoundTrip)
{
    const struct
    {
        const char *Name;
        QByteArray Bytes;
        QString Caption;
    } files[] = {
        {"utf16le.txt", Utf16Le(QStringLiteral("UTF-16 text\nsecond line\n")),
         QStringLiteral("Codepage type - Unicode (UTF-16 LE)")},
        {"utf16be.txt", Utf16Be(QStringLiteral("UTF-16 text\nsecond line\n")),
         QStringLiteral("Codepage type - Unicode (UTF-16 BE)")},
        {"utf8bom.txt", QByteArray("\xEF\xBB\xBFUTF-16 text\nsecond line\n"),
         QStringLiteral("Codepage type - Unicode (UTF-8)")},
    };
    for (const auto &f : files) {
        SCOPED_TRACE(f.Name);
        ASSERT_TRUE(Frame->Open(Make(QString::fromLatin1(f.Name), f.Bytes)));
        // The mark says how to read the text; it is no character of it.
        EXPECT_EQ(FirstRow(), QStringLiteral("UTF-16 text"));
        EXPECT_EQ(Codepage(), f.Caption);
        for (QAction *other : {Frame->TBXItModeHexa, Frame->TBXItModeBinaire, Frame->TBXItModeUHex,
                               Frame->TBXItModeUnicode, Frame->TBXItModeRtf}) {
            SCOPED_TRACE(other->objectName().toStdString());
            other->trigger();
            Frame->TBXItModeText->trigger();
            EXPECT_TRUE(Frame->TBXItModeText->isChecked());
            EXPECT_EQ(Frame->CurrentMode(), vTLmodeText);
            EXPECT_EQ(FirstRow(), QStringLiteral("UTF-16 text"));
            EXPECT_EQ(Codepage(), f.Caption);
        }
    }
}

TEST_F(ViewerEncodingsTest, UnicodeTextCountsCharactersInTheStatusBar)
{
    ASSERT_TRUE(Frame->Open(Make(QStringLiteral("w.txt"), Utf16Le(QStringLiteral("ABCD\n")))));
    Frame->TBXItModeHexa->trigger();
    Frame->TBXItModeText->trigger();
    // Bytes 6-7 hold "C", the third character after the mark.
    Frame->ATViewer1->TLBinHex()->ChangeCaretTextPos(6);
    EXPECT_EQ(Frame->stb1lblOffset->text(), QStringLiteral("Offset: 3 (0x00000003)"));
}

TEST_F(ViewerEncodingsTest, TextThatIsNotUtf8IsReadInTheSystemsEightBitPage)
{
    // Latin-1 bytes: "café naïve €" would be replacement glyphs as UTF-8.
    ASSERT_TRUE(Frame->Open(Make(QStringLiteral("latin1.txt"), QByteArray("caf\xE9 na\xEFve \x80\n"))));
    ASSERT_EQ(Frame->CurrentMode(), vTLmodeText);
    EXPECT_EQ(FirstRow(), QStringLiteral("caf\u00E9 na\u00EFve \u20AC"));
    EXPECT_EQ(Codepage(), QStringLiteral("Codepage type - ANSI (Windows)"));
    Frame->TBXItModeHexa->trigger();
    Frame->TBXItModeText->trigger();
    EXPECT_EQ(FirstRow(), QStringLiteral("caf\u00E9 na\u00EFve \u20AC"));

    // A UTF-8 file opened next is UTF-8 again.
    ASSERT_TRUE(Frame->Open(Make(QStringLiteral("utf8.txt"), QByteArray("caf\xC3\xA9\n"))));
    EXPECT_EQ(FirstRow(), QStringLiteral("caf\u00E9"));
    EXPECT_EQ(Codepage(), QStringLiteral("Codepage type - Unicode (UTF-8)"));
}

TEST_F(ViewerEncodingsTest, ThePagePickedByTheUserStaysUntilTheNextFile)
{
    const QString latin = Make(QStringLiteral("l.txt"), QByteArray("\xC0\xC1\n"));
    ASSERT_TRUE(Frame->Open(latin));
    const int cyr = TLCodePageIndexOf(1251);
    QAction *item = Frame->SpTBXCodepage->findChild<QAction *>(QStringLiteral("itCodepage%1").arg(cyr));
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(item->isEnabled());
    item->trigger();
    EXPECT_EQ(FirstRow(), QStringLiteral("\u0410\u0411"));
    Frame->TBXItModeHexa->trigger();
    Frame->TBXItModeText->trigger();
    EXPECT_EQ(FirstRow(), QStringLiteral("\u0410\u0411"));
    EXPECT_EQ(Frame->ATViewer1->TextEncoding(), 1251);

    // UTF-16 big endian chosen for a little-endian file stays through a switch.
    ASSERT_TRUE(Frame->Open(Make(QStringLiteral("w.txt"), Utf16Le(QStringLiteral("AB")))));
    QAction *be = Frame->SpTBXCodepage->findChild<QAction *>(QStringLiteral("itCodepageUTF16BE"));
    ASSERT_NE(be, nullptr);
    be->trigger();
    Frame->TBXItModeHexa->trigger();
    Frame->TBXItModeText->trigger();
    EXPECT_TRUE(Frame->ATViewer1->TLBinHex()->UnicodeBigEndian());
    EXPECT_EQ(Codepage(), QStringLiteral("Codepage type - Unicode (UTF-16 BE)"));

    // The next file starts from what its own bytes say.
    ASSERT_TRUE(Frame->Open(latin));
    EXPECT_EQ(Codepage(), QStringLiteral("Codepage type - ANSI (Windows)"));
}

} // namespace

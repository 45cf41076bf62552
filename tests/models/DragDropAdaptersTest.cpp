#include "../support/TestSupport.h"

#include "foundation/libTLPIDLFcts.h"
#include "models/uDragDropAdapters.h"
#include "platform/nativefs/TLNativeFS.h"
#include "platform/nativefs/TLNativePath.h"

#include <QMimeData>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <memory>

using namespace testsupport;

namespace {

const QString kOwnType = QString::fromLatin1(kTLPIDLListMimeType);

// Three real files, one of them with a name that is not UTF-8.
class AdapterFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Tmp.isValid());
        const QByteArray dir = ToNativePath(Tmp.path());
        for (const QByteArray &name :
             {QByteArray("plain.txt"), QByteArray("caf\xE9 \xFF.txt"), QByteArray("with space & #hash%.txt")}) {
            ASSERT_TRUE(WriteFileBytes(dir + '/' + name, "x"));
            Paths << FromNativePath(dir + '/' + name);
        }
        for (const QString &p : Paths) {
            PItemIDList pidl = GetPIDLFromPath(p);
            ASSERT_NE(pidl, nullptr) << p.toStdString();
            Source.PIDLs.push_back(pidl);
        }
    }

    // QDir cannot remove names that are not UTF-8.
    void TearDown() override { NativeRemoveTree(Tmp.path()); }

    void ExpectSameLists(const TIDListArray &got)
    {
        ASSERT_EQ(got.size(), Source.PIDLs.size());
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_TRUE(ILIsEqual(got[i], Source.PIDLs[i])) << i;
    }

    QTemporaryDir Tmp;
    QStringList Paths;
    TDropPIDLSource Source;
};

QByteArray U32(uint32_t v)
{
    char b[4];
    qToLittleEndian(v, b);
    return QByteArray(b, 4);
}

} // namespace

TEST_F(AdapterFixture, MakeMimeDataRoundTripsThroughOwnType)
{
    std::unique_ptr<QMimeData> mime(Source.MakeMimeData());
    ASSERT_TRUE(mime->hasFormat(kOwnType));
    auto target = TDropComboTarget::FromMimeData(*mime);
    ExpectSameLists(target->PIDLs);
    EXPECT_TRUE(target->URL.isEmpty());
    EXPECT_TRUE(target->Streams.isEmpty());
}

TEST_F(AdapterFixture, UriListAloneKeepsNonUtf8Names)
{
    std::unique_ptr<QMimeData> made(Source.MakeMimeData());
    const QByteArray uris = made->data(QStringLiteral("text/uri-list"));
    // Bytes that are not UTF-8 travel percent-encoded; reserved characters too.
    EXPECT_TRUE(uris.contains("caf%E9%20%FF.txt")) << uris.constData();
    EXPECT_TRUE(uris.contains("with%20space%20%26%20%23hash%25.txt")) << uris.constData();

    QMimeData only;
    only.setData(QStringLiteral("text/uri-list"), uris);
    auto target = TDropComboTarget::FromMimeData(only);
    ExpectSameLists(target->PIDLs);
    ASSERT_EQ(target->PIDLs.size(), 3u);
    EXPECT_EQ(GetPathNameFromAbsoluteID(target->PIDLs[1]), Paths[1]);
}

TEST_F(AdapterFixture, ClipboardFormatsSayCopyOrCut)
{
    std::unique_ptr<QMimeData> copy(Source.MakeMimeData());
    const QByteArray gnome = copy->data(QStringLiteral("x-special/gnome-copied-files"));
    const QList<QByteArray> lines = gnome.split('\n');
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0], "copy");
    EXPECT_EQ(lines[1], "file://" + ToNativePath(Paths[0]));
    EXPECT_EQ(copy->text(), Paths.join(u'\n'));

    Source.Cut = true;
    std::unique_ptr<QMimeData> cut(Source.MakeMimeData());
    EXPECT_TRUE(cut->data(QStringLiteral("x-special/gnome-copied-files")).startsWith("cut\nfile://"));
}

TEST_F(AdapterFixture, HandWrittenUriListsFromOtherPrograms)
{
    const QByteArray tmp = ToNativePath(Tmp.path()).toPercentEncoding("/");
    const QByteArray list = "# a comment\r\n"
                            "file://localhost" +
                            tmp +
                            "/plain.txt\r\n"
                            "\r\n"
                            "file://" +
                            tmp +
                            "/caf%e9%20%ff.txt\r\n"
                            "file://elsewhere" +
                            tmp +
                            "/plain.txt\r\n"
                            "file:relative.txt\r\n"
                            "file://" +
                            tmp +
                            "/nul%00.txt\r\n"
                            "https://example.org/\r\n";
    QMimeData data;
    data.setData(QStringLiteral("text/uri-list"), list);
    auto target = TDropComboTarget::FromMimeData(data);
    ASSERT_EQ(target->PIDLs.size(), 2u);
    EXPECT_TRUE(ILIsEqual(target->PIDLs[0], Source.PIDLs[0]));
    EXPECT_TRUE(ILIsEqual(target->PIDLs[1], Source.PIDLs[1]));
    EXPECT_TRUE(target->URL.isEmpty()); // files win over the address
}

TEST_F(AdapterFixture, GarbledOwnBlobsAreRefused)
{
    const QByteArray good = ILToBytes(Source.PIDLs[0]);
    QByteArray badElement = good;
    badElement[0] = char(0x7F); // first count points past the data
    const QList<QPair<const char *, QByteArray>> cases = {
        {"empty", QByteArray()},
        {"short count", QByteArray("\x01\x00", 2)},
        {"zero lists", U32(0)},
        {"huge count", U32(0xFFFFFFFFu) + U32(uint32_t(good.size())) + good},
        {"length past end", U32(1) + U32(uint32_t(good.size()) + 10) + good},
        {"length too small", U32(1) + U32(1) + QByteArray("\0", 1)},
        {"bad element", U32(1) + U32(uint32_t(badElement.size())) + badElement},
        {"no terminator", U32(1) + U32(uint32_t(good.size() - 2)) + good.left(good.size() - 2)},
        {"trailing bytes", U32(1) + U32(uint32_t(good.size())) + good + "zz"},
        {"second list bad", U32(2) + U32(uint32_t(good.size())) + good + U32(4) + QByteArray("\x05\x00\x00\x00", 4)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.first);
        QMimeData data;
        data.setData(kOwnType, c.second);
        auto target = TDropComboTarget::FromMimeData(data);
        EXPECT_TRUE(target->PIDLs.empty());
    }

    // A sound uri-list beside a garbled blob is still used.
    std::unique_ptr<QMimeData> made(Source.MakeMimeData());
    made->setData(kOwnType, U32(3) + "junk");
    ExpectSameLists(TDropComboTarget::FromMimeData(*made)->PIDLs);
}

TEST(DropAdapterLinks, UrlAndTitleFromTheBrowserFormats)
{
    struct Case
    {
        const char *what;
        QString format;
        QByteArray bytes;
        QString url, title;
    };
    const QString mozText = QStringLiteral("https://example.org/\u00E9t\u00E9\nSummer page");
    QByteArray mozLE(reinterpret_cast<const char *>(mozText.utf16()), mozText.size() * 2);
    QByteArray mozBE = QByteArray("\xFE\xFF", 2);
    for (QChar c : mozText) {
        mozBE += char(c.unicode() >> 8);
        mozBE += char(c.unicode() & 0xFF);
    }
    const QList<Case> cases = {
        {"moz, little-endian", QStringLiteral("text/x-moz-url"), mozLE,
         QStringLiteral("https://example.org/\u00E9t\u00E9"), QStringLiteral("Summer page")},
        {"moz, big-endian BOM", QStringLiteral("text/x-moz-url"), mozBE,
         QStringLiteral("https://example.org/\u00E9t\u00E9"), QStringLiteral("Summer page")},
        {"netscape", QStringLiteral("_NETSCAPE_URL"), QByteArray("http://a.example/x\r\nTitle"),
         QStringLiteral("http://a.example/x"), QStringLiteral("Title")},
        {"single web uri", QStringLiteral("text/uri-list"), QByteArray("https://b.example/y\r\n"),
         QStringLiteral("https://b.example/y"), QString()},
        {"two web uris", QStringLiteral("text/uri-list"), QByteArray("https://b.example/\r\nhttps://c.example/\r\n"),
         QString(), QString()},
        {"other scheme", QStringLiteral("text/uri-list"), QByteArray("javascript:alert(1)\r\n"), QString(), QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QMimeData data;
        data.setData(c.format, c.bytes);
        auto target = TDropComboTarget::FromMimeData(data);
        EXPECT_TRUE(target->PIDLs.empty());
        EXPECT_EQ(target->URL, c.url);
        EXPECT_EQ(target->Title, c.title);
    }
}

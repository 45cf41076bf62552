// Drawings built here byte by byte after the DWG layout: a 6-byte tag, the
// image-data address at 13, a block of 16-byte sentinel, overall size, entry
// count and 9-byte entries (code, start, size), then the entries' data.
#include "imaging/DWGView.h"

#include "platform/nativefs/TLNativeFS.h"
#include "platform/nativefs/TLNativePath.h"
#include "TestSupport.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <optional>

namespace {

// One row of the entry table together with the bytes it describes. MakeDwg writes the overrides
// into the table only and still appends Data whole, so a false start or size never shifts the rest
// of the drawing.
struct TEntry
{
    // Left non-explicit so that tests can write entries as braced lists: {6, png, {}, -300} keeps
    // the real start and falsifies the size alone.
    TEntry(quint8 code, QByteArray data, std::optional<qint32> start = {}, std::optional<qint32> size = {})
        : Code(code), Data(std::move(data)), Start(start), Size(size)
    {
    }
    quint8 Code;
    QByteArray Data;
    std::optional<qint32> Start; // overrides where the data really is
    std::optional<qint32> Size;  // overrides its real size
};

void PutInt32(QByteArray &b, qsizetype pos, qint32 v)
{
    qToLittleEndian<qint32>(v, b.data() + pos);
}

QByteArray AppendInt32(QByteArray b, qint32 v)
{
    char raw[4];
    qToLittleEndian<qint32>(v, raw);
    return b.append(raw, 4);
}

// Where MakeDwg puts the block. It must lie beyond byte 16, the last byte of the address field at
// 13, and the tests that patch the count byte reckon from it too.
constexpr qint32 kBlock = 32;

// The table gets one row per element of entries whatever count says, so a count given here makes
// the drawing announce more or fewer rows than it holds.
QByteArray MakeDwg(const QByteArray &tag, const QList<TEntry> &entries, std::optional<quint8> count = {})
{
    // Cut or padded to exactly six bytes, because every later offset is fixed and a tag of another
    // length would shift them.
    QByteArray b = tag.left(6).leftJustified(6, ' ');
    b = b.leftJustified(kBlock, '\0');
    PutInt32(b, 13, kBlock);
    b += QByteArray(16, '\x55'); // sentinel: not checked
    b = AppendInt32(b, 0);       // overall size: not used
    b += char(count.value_or(quint8(entries.size())));
    // The 21 bytes are sentinel (16), overall size (4) and count (1). With one entry the data
    // begins at 32 + 21 + 9 = 62.
    qint32 dataPos = kBlock + 21 + 9 * qint32(entries.size());
    QByteArray data;
    for (const TEntry &e : entries) {
        b += char(e.Code);
        b = AppendInt32(b, e.Start.value_or(dataPos));
        b = AppendInt32(b, e.Size.value_or(qint32(e.Data.size())));
        data += e.Data;
        // Advances by the real size, not the overridden one, so entries after a lying one still
        // point at their own data.
        dataPos += qint32(e.Data.size());
    }
    return b + data;
}

// Noise, so a PNG of it is well over the 200 bytes below which entries are ignored.
QImage NoiseImage(int w, int h, quint32 seed, QImage::Format format = QImage::Format_ARGB32)
{
    QImage img(w, h, format);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // A linear congruential step; unsigned overflow wraps by definition, so a seed gives
            // the same picture on every run.
            seed = seed * 1664525u + 1013904223u;
            // ARGB32 pixels keep a varying alpha of at least 128, so transparency is exercised
            // without fully transparent pixels. Other formats get alpha 255, which is what pixel()
            // reports for RGB32, so comparisons hold.
            img.setPixel(x, y, seed | (format == QImage::Format_ARGB32 ? 0x80000000u : 0xFF000000u));
        }
    return img;
}

QByteArray Encode(const QImage &img, const char *format)
{
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, format);
    return bytes;
}

// A DIB as Qt writes it: the BMP file minus its 14-byte file header.
QByteArray DibOf(const QImage &img)
{
    return Encode(img, "BMP").mid(14);
}

// An 8-bit bottom-up DIB by hand; a zero clrUsed means a full table of 256.
struct TDib8
{
    QByteArray Bytes;
    QList<QRgb> Table;
    int W, H;
    // Palette index expected at x, y, with y counted from the top. Both the pixel writer and the
    // test's check use it, so they cannot drift apart. Table must not be empty, or the modulo
    // divides by zero.
    int Index(int x, int y) const { return (x * 7 + y * 3) % Table.size(); }
};

TDib8 MakeDib8(int w, int h, quint32 clrUsed)
{
    TDib8 d{{}, {}, w, h};
    // Zero is expanded for the table only; the header field written below keeps the zero, which is
    // the case the reader has to interpret.
    const int colours = clrUsed ? int(clrUsed) : 256;
    for (int i = 0; i < colours; ++i)
        d.Table << qRgb(i, 255 - i, (i * 37) & 0xFF);
    QByteArray &b = d.Bytes;
    // Fields not set below stay zero, among them the compression field, which marks the pixels as
    // uncompressed. The positive height is what makes the rows run bottom-up.
    b = QByteArray(40, '\0');
    PutInt32(b, 0, 40);
    PutInt32(b, 4, w);
    PutInt32(b, 8, h);
    qToLittleEndian<quint16>(1, b.data() + 12);
    qToLittleEndian<quint16>(8, b.data() + 14);
    PutInt32(b, 32, qint32(clrUsed));
    for (QRgb c : d.Table) {
        b += char(qBlue(c));
        b += char(qGreen(c));
        b += char(qRed(c));
        b += '\0';
    }
    // DIB rows are padded to a multiple of four bytes: for w = 19, (19 + 3) & ~3 = 20, so each row
    // carries one padding byte.
    const int stride = (w + 3) & ~3;
    for (int row = 0; row < h; ++row) { // bottom row first
        QByteArray line(stride, '\0');
        for (int x = 0; x < w; ++x)
            line[x] = char(d.Index(x, h - 1 - row));
        b += line;
    }
    return d;
}

// The CRC-32 that PNG chunks use, worked out bit by bit. The term 0u - (c & 1u) is all ones when
// the low bit is set and zero otherwise, so the polynomial is applied without a branch.
quint32 Crc32(const QByteArray &b)
{
    quint32 c = 0xFFFFFFFFu;
    for (char ch : b) {
        c ^= quint8(ch);
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
}

// The PNG with one more chunk before IEND; claimedLength, when given, is
// what its length field says instead of the truth.
QByteArray PngWithChunk(const QByteArray &png, const QByteArray &type, const QByteArray &data,
                        std::optional<quint32> claimedLength = {})
{
    QByteArray chunk(4, '\0');
    // The length field counts the data alone, not type or CRC. The CRC in turn leaves the length
    // out, so it stays right for the real bytes even when claimedLength lies.
    qToBigEndian<quint32>(claimedLength.value_or(quint32(data.size())), chunk.data());
    chunk += type + data;
    QByteArray crc(4, '\0');
    qToBigEndian<quint32>(Crc32(type + data), crc.data());
    chunk += crc;
    QByteArray out = png;
    // IEND has no data and takes 12 bytes (length, type, CRC), so this position is right before
    // it. It relies on png ending with IEND and nothing after.
    return out.insert(png.size() - 12, chunk);
}

struct TResult
{
    bool Threw = false;
    bool HasPreview = false;
    QString Version;
    QString Label;
    TDWGImageHolder Holder;
};

// Reads the bytes through one of the two entry points and collects everything the view reports.
// Just EReadError becomes a flag; another exception type escapes and fails the calling test.
TResult ReadVia(const QByteArray &bytes, bool viaFile)
{
    TResult r;
    TDWGView view;
    // The view fills the holder through this pointer, so it has to be set before reading, and r
    // must outlive the reads.
    view.SetTImage(&r.Holder);
    try {
        if (viaFile) {
            // The folder and its drawing are removed at the end of this branch, so the getters
            // below run with the file already gone.
            QTemporaryDir dir;
            const QString path = dir.path() + QStringLiteral("/drawing.dwg");
            EXPECT_TRUE(testsupport::WriteFile(path, bytes));
            view.SetDWGFile(path);
        } else {
            view.ReadDWGFromBytes(bytes);
        }
    } catch (const EReadError &) {
        r.Threw = true;
    }
    // Queried after a failed read as well, since the tests also check the version label a broken
    // drawing leaves behind.
    r.HasPreview = view.HasPreview();
    r.Version = view.DWGVersion();
    r.Label = view.VersionLabel();
    return r;
}

// Reads from a file and from memory; both must agree.
TResult Read(const QByteArray &bytes)
{
    // The comparisons use EXPECT because ASSERT can return only from a void function. A mismatch
    // is thus reported while the caller still gets the file's result.
    const TResult f = ReadVia(bytes, true);
    const TResult m = ReadVia(bytes, false);
    EXPECT_EQ(f.Threw, m.Threw);
    EXPECT_EQ(f.HasPreview, m.HasPreview);
    EXPECT_EQ(f.Version, m.Version);
    EXPECT_EQ(f.Label, m.Label);
    EXPECT_EQ(f.Holder.Picture, m.Holder.Picture);
    return f;
}

void ExpectSameImage(const QImage &actual, const QImage &expected)
{
    // Sizes are compared first so the loops never ask actual for a pixel outside it. A failed
    // ASSERT leaves just this helper; the calling test goes on.
    ASSERT_EQ(actual.size(), expected.size());
    for (int y = 0; y < expected.height(); ++y)
        for (int x = 0; x < expected.width(); ++x)
            ASSERT_EQ(actual.pixel(x, y), expected.pixel(x, y)) << "at " << x << "," << y;
}

} // namespace

TEST(DWGView, PngPreviewOfR2018Drawing)
{
    const QImage img = NoiseImage(30, 20, 1);
    const TResult r = Read(MakeDwg("AC1032", {{6, Encode(img, "PNG")}}));
    EXPECT_FALSE(r.Threw);
    ASSERT_TRUE(r.HasPreview);
    EXPECT_EQ(r.Version, "AC1032");
    EXPECT_EQ(r.Label, "AutoCAD R2018");
    EXPECT_EQ(r.Holder.Width, 30);
    EXPECT_EQ(r.Holder.Height, 20);
    EXPECT_EQ(r.Holder.Picture.format(), QImage::Format_ARGB32);
    ExpectSameImage(r.Holder.Picture, img);

    // Text beside the picture does not stand in its way.
    const QByteArray withText =
        PngWithChunk(Encode(img, "PNG"), "tEXt", QByteArray("Comment") + '\0' + QByteArray(3000, 'c'));
    const TResult t = Read(MakeDwg("AC1032", {{6, withText}}));
    ASSERT_TRUE(t.HasPreview);
    ExpectSameImage(t.Holder.Picture, img);
}

TEST(DWGView, EntriesTooSmallOrWithoutStartGiveNoPreview)
{
    const QByteArray dib = DibOf(NoiseImage(20, 10, 2, QImage::Format_RGB32));
    ASSERT_GT(dib.size(), 200);
    // The first DIB is cut to 200 bytes, while the last two are whole and above the limit, so
    // their start value is what rules them out. Such entries are passed over without a read error.
    const TResult r = Read(MakeDwg("AC1009", {
                                                 {1, QByteArray(500, 'h')},
                                                 {2, dib.left(200)},
                                                 {2, dib, 0},  // start 0
                                                 {2, dib, -5}, // negative start
                                             }));
    EXPECT_FALSE(r.Threw);
    EXPECT_FALSE(r.HasPreview);
    EXPECT_EQ(r.Holder.Width, 0);
    EXPECT_TRUE(r.Holder.Picture.isNull());
    EXPECT_EQ(r.Label, "AutoCAD R12");
}

TEST(DWGView, ReleaseLabels)
{
    const std::pair<const char *, const char *> cases[] = {
        {"AC1009", "AutoCAD R12"},   {"AC1012", "AutoCAD R13 - > R2000"}, {"AC1014", "AutoCAD R14 - > R2000"},
        {"AC1015", "AutoCAD R2000"}, {"AC1018", "AutoCAD R2004"},         {"AC1021", "AutoCAD R2007"},
        {"AC1024", "AutoCAD R2010"}, {"AC1027", "AutoCAD R2013"},         {"AC1032", "AutoCAD R2018"},
        {"AC1033", "AutoCAD"},       {"ac1015", "AutoCAD"},               {"", "AutoCAD"},
    };
    // The lookup is exact and case-sensitive: "ac1015" falls back to the plain name although
    // "AC1015" is known.
    for (const auto &[tag, label] : cases)
        EXPECT_EQ(TDWGView::InsideVersionToOutsideVersion(QString::fromLatin1(tag)), QString::fromLatin1(label))
            << tag;

    // An unknown tag still gives its preview.
    const TResult r = Read(MakeDwg("XY9999", {{6, Encode(NoiseImage(12, 12, 3), "PNG")}}));
    EXPECT_TRUE(r.HasPreview);
    EXPECT_EQ(r.Version, "XY9999");
    EXPECT_EQ(r.Label, "AutoCAD");
}

TEST(DWGView, EightBitBitmapReadsItsColourTable)
{
    // clrUsed 0 means the full 256 entries; a count given is taken as it stands.
    for (quint32 clrUsed : {0u, 5u}) {
        SCOPED_TRACE(clrUsed);
        const TDib8 dib = MakeDib8(19, 13, clrUsed);
        // Even with 5 colours the DIB is 40 + 5 * 4 + 13 * 20 = 320 bytes, above the size below
        // which entries are ignored.
        const TResult r = Read(MakeDwg("AC1015", {{2, dib.Bytes}}));
        ASSERT_TRUE(r.HasPreview);
        EXPECT_EQ(r.Holder.Picture.format(), QImage::Format_RGB32);
        ASSERT_EQ(r.Holder.Picture.size(), QSize(19, 13));
        for (int y = 0; y < dib.H; ++y)
            for (int x = 0; x < dib.W; ++x)
                ASSERT_EQ(r.Holder.Picture.pixel(x, y), dib.Table[dib.Index(x, y)]) << x << "," << y;
    }
}

TEST(DWGView, TwentyFourBitBitmapHasNoColourTable)
{
    const QImage img = NoiseImage(21, 11, 4, QImage::Format_RGB32);
    const QByteArray dib = DibOf(img);
    // Confirms what Qt wrote before relying on it: at 24 bits a zero colour count means no table
    // at all, whereas at 8 bits it means 256 entries. Assuming 256 here would misplace the pixels.
    ASSERT_EQ(qFromLittleEndian<quint16>(dib.constData() + 14), 24);
    ASSERT_EQ(qFromLittleEndian<quint32>(dib.constData() + 32), 0u);
    const TResult r = Read(MakeDwg("AC1018", {{2, dib}}));
    ASSERT_TRUE(r.HasPreview);
    EXPECT_EQ(r.Label, "AutoCAD R2004");
    EXPECT_EQ(r.Holder.Width, 21);
    EXPECT_EQ(r.Holder.Height, 11);
    ExpectSameImage(r.Holder.Picture, img);
}

TEST(DWGView, FirstDecodableEntryWins)
{
    // The two candidates differ in size, so ExpectSameImage reveals at once which one was taken.
    // The 9 x 7 DIB has 40 + 7 * 28 = 236 bytes, just enough not to be ignored.
    const QImage bmp = NoiseImage(9, 7, 5, QImage::Format_RGB32);
    const QImage png = NoiseImage(16, 16, 6);
    QByteArray lyingTable = DibOf(bmp);
    PutInt32(lyingTable, 32, 255); // a table of 255 entries leaves no room for the pixels
    QByteArray hugeTable = DibOf(bmp);
    // At four bytes per colour this count wraps to -4 in 32 bits, which would put the pixels at
    // offset 36, inside the 40-byte header. The entry has to be refused instead.
    PutInt32(hugeTable, 32, qint32(0xFFFFFFFF));

    // The PNG at the end would decode too, so getting the bitmap shows that table order decides
    // and that the failures before it do not stop the search.
    const TResult r = Read(MakeDwg("AC1024", {
                                                 {3, QByteArray(400, 'w')}, // metafile: no decoder, skipped
                                                 {6, QByteArray(400, 'p')}, // does not decode
                                                 {2, lyingTable},
                                                 {2, hugeTable},
                                                 {2, DibOf(bmp)},
                                                 {6, Encode(png, "PNG")},
                                             }));
    EXPECT_FALSE(r.Threw);
    ASSERT_TRUE(r.HasPreview);
    EXPECT_EQ(r.Label, "AutoCAD R2010");
    ExpectSameImage(r.Holder.Picture, bmp);
}

TEST(DWGView, UnreadableFileFailsWithLabelSet)
{
    QTemporaryDir dir;
    TDWGImageHolder holder;
    TDWGView view;
    view.SetTImage(&holder);
    // Read a good drawing first: nothing of it may survive the failed read.
    const QString good = dir.path() + QStringLiteral("/good.dwg");
    ASSERT_TRUE(testsupport::WriteFile(good, MakeDwg("AC1032", {{6, Encode(NoiseImage(12, 12, 7), "PNG")}})));
    view.SetDWGFile(good);
    ASSERT_TRUE(view.HasPreview());

    // A file that cannot be opened raises EFOpenError, unlike the EReadError for cut structure.
    // Version and label must fall back to those of an empty tag rather than keep AC1032.
    EXPECT_THROW(view.SetDWGFile(dir.path() + QStringLiteral("/missing.dwg")), EFOpenError);
    EXPECT_FALSE(view.HasPreview());
    EXPECT_EQ(view.DWGVersion(), "");
    EXPECT_EQ(view.VersionLabel(), "AutoCAD");
}

TEST(DWGView, ReadsFileWithNonUtf8Name)
{
    QTemporaryDir dir;
    // Put together as raw bytes because a lone 0xE9 before a dot is not valid UTF-8. The escape
    // ends at the dot, which is no hex digit.
    const QByteArray native = QFile::encodeName(dir.path()) + "/plan\xE9.dwg";
    ASSERT_TRUE(testsupport::WriteFileBytes(native, MakeDwg("AC1027", {{2, DibOf(NoiseImage(8, 8, 8, QImage::Format_RGB32))}})));
    TDWGImageHolder holder;
    TDWGView view;
    view.SetTImage(&holder);
    // Opening and deleting both use FromNativePath on the same bytes, so they name the same file.
    view.SetDWGFile(FromNativePath(native));
    EXPECT_TRUE(view.HasPreview());
    EXPECT_EQ(view.VersionLabel(), "AutoCAD R2013");
    // QTemporaryDir cannot remove a name that is not UTF-8.
    EXPECT_TRUE(NativeDeleteFile(FromNativePath(native)));
}

namespace {

// A valid PNG whose header announces w x h (CRC fixed up, so only the size lies).
QByteArray PngAnnouncing(quint32 w, quint32 h)
{
    QByteArray png = Encode(NoiseImage(16, 16, 9), "PNG");
    // signature (8), IHDR length (4), "IHDR" (4), width, height ...
    qToBigEndian<quint32>(w, png.data() + 16);
    qToBigEndian<quint32>(h, png.data() + 20);
    // Must come after both size writes. The checksum covers the chunk type and its 13 data bytes,
    // 17 in all from offset 12, and is stored right behind them at 29.
    qToBigEndian<quint32>(Crc32(png.mid(12, 17)), png.data() + 29);
    return png;
}

} // namespace

// Files that lie about their structure: no crash, no preview, no allocation
// beyond the file and the entry cap; structure cut short is a read error.
TEST(DWGView, BrokenFilesGiveNoPreview)
{
    const QByteArray png = Encode(NoiseImage(16, 16, 10), "PNG");
    const QByteArray good = MakeDwg("AC1015", {{6, png}});
    auto withAddress = [&](qint32 addr) {
        QByteArray b = good;
        PutInt32(b, 13, addr);
        return b;
    };
    // The count byte follows sentinel and overall size, at 32 + 16 + 4 = 52.
    auto withCount = [&](quint8 n) {
        QByteArray b = good;
        b[kBlock + 20] = char(n);
        return b;
    };
    struct TCase
    {
        const char *Name;
        QByteArray Bytes;
        // True where the tag, address, block header, entry table or an entry's data ends too
        // early. An entry that is merely refused, for its size, start or undecodable picture,
        // raises nothing.
        bool ReadError;
        const char *Label;
    };
    // The cuts are chosen to fall inside a structure. "block header cut" leaves 10 of the 21
    // bytes; "entry table cut" keeps one row and 4 bytes of the next while announcing three.
    // Counts from 128 up are negative as a signed byte, hence no entries, but 127 is valid and
    // needs 1143 bytes of table.
    const TCase cases[] = {
        {"empty file", QByteArray(), true, "AutoCAD"},
        {"tag cut", QByteArray("AC101"), true, "AutoCAD"},
        {"tag only", QByteArray("AC1015"), true, "AutoCAD R2000"},
        {"address cut", good.left(15), true, "AutoCAD R2000"},
        {"negative address", withAddress(-1), true, "AutoCAD R2000"},
        {"address past the end", withAddress(0x7FFFFFFF), true, "AutoCAD R2000"},
        {"block header cut", withAddress(qint32(good.size()) - 10), true, "AutoCAD R2000"},
        {"no entries", withCount(0), false, "AutoCAD R2000"},
        {"count 128 means none", withCount(0x80), false, "AutoCAD R2000"},
        {"count 255 means none", withCount(0xFF), false, "AutoCAD R2000"},
        {"entry table cut", MakeDwg("AC1015", {{6, png}}, 3).left(kBlock + 21 + 9 + 4), true, "AutoCAD R2000"},
        {"more entries announced than there are", MakeDwg("AC1015", {{1, QByteArray(10, 'x')}}, 127), true,
         "AutoCAD R2000"},
        {"gigantic entry size", MakeDwg("AC1015", {{6, png, {}, 0x7FFFFFFF}}), false, "AutoCAD R2000"},
        {"entry over the 64 MiB cap", MakeDwg("AC1015", {{2, png, {}, 64 * 1024 * 1024 + 1}}), false,
         "AutoCAD R2000"},
        {"entry starts past the end", MakeDwg("AC1015", {{6, png, 0x7FFFFFF0}}), false, "AutoCAD R2000"},
        {"entry data cut", MakeDwg("AC1015", {{6, png}}).chopped(20), true, "AutoCAD R2000"},
        {"picture announcing 100000 x 100000", MakeDwg("AC1015", {{6, PngAnnouncing(100000, 100000)}}), false,
         "AutoCAD R2000"},
        {"PNG chunk claiming 800 MB", MakeDwg("AC1015", {{6, PngWithChunk(png, "tEXt", "Comment", 0x32000025)}}),
         false, "AutoCAD R2000"},
        {"negative size", MakeDwg("AC1015", {{6, png, {}, -300}}), false, "AutoCAD R2000"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        const TResult r = Read(c.Bytes);
        EXPECT_EQ(r.Threw, c.ReadError);
        EXPECT_FALSE(r.HasPreview);
        EXPECT_TRUE(r.Holder.Picture.isNull());
        // Checked for read errors as well: once six tag bytes are there the release is known, even
        // if the next field is missing. With fewer, the label stays the plain name.
        EXPECT_EQ(r.Label, QString::fromLatin1(c.Label));
    }
}

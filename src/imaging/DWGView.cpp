#include "imaging/DWGView.h"

#include "platform/core/TLSysError.h"
#include "platform/nativefs/TLNativeFS.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QtEndian>

#include <cerrno>
#include <cstring>

namespace {

// A drawing's previews are thumbnails; nothing legitimate comes near these.
constexpr qint64 kMaxEntrySize = 64 * 1024 * 1024;
constexpr int kDecodeLimitMiB = 16; // 2048 x 2048 at 32 bits
constexpr qint64 kTagSize = 6;
constexpr qint64 kImageAddressPos = 13;
constexpr qint64 kBlockHeaderSize = 16 + 4 + 1; // sentinel, overall size, entry count
constexpr qint64 kEntrySize = 9;
constexpr qint64 kInfoHeaderSize = 40;
constexpr qint64 kFileHeaderSize = 14;
constexpr int kMinEntrySize = 200; // entries of this size or less are ignored

enum : quint8 { kCodeHeader = 1, kCodeDIB = 2, kCodeWMF = 3, kCodePNG = 6 };

// Random access to the drawing's bytes, whether on disk or in memory. Read
// answers false when the range is not wholly inside the source.
class TByteSource
{
public:
    virtual ~TByteSource() = default;
    virtual qint64 Size() const = 0;
    virtual bool Read(qint64 pos, qint64 len, char *dst) = 0;
};

class TMemorySource final : public TByteSource
{
public:
    explicit TMemorySource(const QByteArray &bytes) : FBytes(bytes) {}
    qint64 Size() const override { return FBytes.size(); }
    bool Read(qint64 pos, qint64 len, char *dst) override
    {
        if (pos < 0 || len < 0 || pos > Size() || len > Size() - pos)
            return false;
        if (len > 0)
            std::memcpy(dst, FBytes.constData() + pos, size_t(len));
        return true;
    }

private:
    const QByteArray &FBytes;
};

// Reads by ranges, so a drawing of any size costs no more memory than the
// entry being decoded.
class TFileSource final : public TByteSource
{
public:
    explicit TFileSource(QFile &file) : FFile(file), FSize(file.size()) {}
    qint64 Size() const override { return FSize; }
    bool Read(qint64 pos, qint64 len, char *dst) override
    {
        if (pos < 0 || len < 0 || pos > FSize || len > FSize - pos)
            return false;
        if (!FFile.seek(pos))
            return false;
        qint64 done = 0;
        while (done < len) {
            const qint64 n = FFile.read(dst + done, len - done);
            if (n <= 0)
                return false; // the file shrank under us, or an I/O error
            done += n;
        }
        return true;
    }

private:
    QFile &FFile;
    qint64 FSize;
};

[[noreturn]] void RaiseReadError()
{
    throw EReadError(QStringLiteral("Stream read error"));
}

void ReadExact(TByteSource &src, qint64 pos, qint64 len, char *dst)
{
    if (!src.Read(pos, len, dst))
        RaiseReadError();
}

qint32 ReadInt32(TByteSource &src, qint64 pos)
{
    char b[4];
    ReadExact(src, pos, 4, b);
    return qFromLittleEndian<qint32>(b);
}

QImage Decode(const QByteArray &data, const char *format)
{
    QBuffer buffer;
    buffer.setData(data);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    QImageReader reader(&buffer, format);
    reader.setDecideFormatFromContent(false);
    reader.setAllocationLimit(kDecodeLimitMiB);
    return reader.read();
}

// The PNG decoder allocates each chunk at the length the chunk claims, and
// inflates compressed text and colour profiles without a limit the image
// reader could set. So the picture goes to it only as its image chunks,
// each checked to lie within the entry; text, profiles and the like do not
// change the pixels of a preview. Empty when the chunks overrun the entry.
QByteArray ImageChunksOfPng(const QByteArray &png)
{
    static const char kSignature[] = "\x89PNG\r\n\x1A\n";
    if (!png.startsWith(QByteArray::fromRawData(kSignature, 8)))
        return {};
    QByteArray out = png.left(8);
    qsizetype pos = 8;
    while (pos < png.size()) {
        if (png.size() - pos < 12)
            return {};
        const quint32 length = qFromBigEndian<quint32>(png.constData() + pos);
        if (length > quint32(png.size() - pos - 12))
            return {};
        const QByteArray type = png.mid(pos + 4, 4);
        const qsizetype chunk = 12 + qsizetype(length);
        if (type == "IHDR" || type == "PLTE" || type == "tRNS" || type == "IDAT" || type == "IEND")
            out.append(png.constData() + pos, chunk);
        pos += chunk;
        if (type == "IEND")
            break;
    }
    return out;
}

// The entry's bytes are a BITMAPINFOHEADER, its colour table and the pixels;
// a ".bmp" file is those bytes behind a 14-byte file header. Null when the
// header's numbers do not fit the entry.
QImage DecodeDIB(const QByteArray &dib)
{
    const qint64 size = dib.size();
    if (size < kInfoHeaderSize)
        return {};
    const char *h = dib.constData();
    const quint16 bitCount = qFromLittleEndian<quint16>(h + 14);
    const quint32 clrUsed = qFromLittleEndian<quint32>(h + 32);
    // No bitmap carries a colour table of more than 256 entries; a larger
    // count is a lie that would only move the pixel offset off the data.
    if (clrUsed > 256)
        return {};
    qint64 colours = clrUsed;
    if (colours == 0)
        colours = bitCount <= 8 ? (qint64(1) << bitCount) : 0;
    if (size - kInfoHeaderSize - 4 * colours < 0)
        return {};

    QByteArray bmp;
    bmp.reserve(kFileHeaderSize + size);
    char fh[kFileHeaderSize];
    qToLittleEndian<quint16>(0x4D42, fh);
    qToLittleEndian<quint32>(quint32(size + kFileHeaderSize), fh + 2);
    qToLittleEndian<quint16>(0, fh + 6);
    qToLittleEndian<quint16>(0, fh + 8);
    qToLittleEndian<quint32>(quint32(kFileHeaderSize + kInfoHeaderSize + 4 * colours), fh + 10);
    bmp.append(fh, kFileHeaderSize);
    bmp.append(dib);
    return Decode(bmp, "BMP");
}

} // namespace

void TDWGView::SetDWGFile(const QString &path)
{
    FDWGFile = path;
    ReadDWG();
}

QString TDWGView::InsideVersionToOutsideVersion(const QString &tag)
{
    struct TLabel
    {
        const char *Tag;
        const char *Label;
    };
    static constexpr TLabel kLabels[] = {
        {"AC1009", "AutoCAD R12"},           {"AC1012", "AutoCAD R13 - > R2000"},
        {"AC1014", "AutoCAD R14 - > R2000"}, {"AC1015", "AutoCAD R2000"},
        {"AC1018", "AutoCAD R2004"},         {"AC1021", "AutoCAD R2007"},
        {"AC1024", "AutoCAD R2010"},         {"AC1027", "AutoCAD R2013"},
        {"AC1032", "AutoCAD R2018"},
    };
    for (const TLabel &l : kLabels)
        if (tag == QLatin1String(l.Tag))
            return QString::fromLatin1(l.Label);
    return QStringLiteral("AutoCAD");
}

// What may end reading and what only skips an entry:
// - The structure the reader walks (tag, image-data address, block header,
//   entry records) must lie inside the file; otherwise the file ends before
//   the data it announces and EReadError ends reading. So does an entry
//   whose data starts inside the file but runs past its end (a cut file).
// - An entry that is impossible on its face (data starting past the end of
//   the file, more than kMaxEntrySize bytes, a bitmap header whose colour
//   count is absurd or leaves no room for the pixels) is treated like a
//   preview that does not decode: the next entry is tried.
// Either way nothing is allocated beyond the file's size and the cap.
static void ReadDWGFrom(TByteSource &src, QString &version, bool &hasPreview, TDWGImageHolder *holder)
{
    char tag[kTagSize];
    ReadExact(src, 0, kTagSize, tag);
    version = QString::fromLatin1(tag, kTagSize);

    const qint64 block = ReadInt32(src, kImageAddressPos);
    if (block < 0)
        RaiseReadError();
    char head[kBlockHeaderSize];
    ReadExact(src, block, kBlockHeaderSize, head);
    const qint8 count = qint8(head[20]);
    if (count <= 0)
        return;

    for (int i = 0; i < count; ++i) {
        const qint64 pos = block + kBlockHeaderSize + i * kEntrySize;
        char e[kEntrySize];
        ReadExact(src, pos, kEntrySize, e);
        const quint8 code = quint8(e[0]);
        const qint32 start = qFromLittleEndian<qint32>(e + 1);
        const qint32 size = qFromLittleEndian<qint32>(e + 5);
        if (code != kCodeDIB && code != kCodeWMF && code != kCodePNG)
            continue;
        if (start <= 0 || size <= kMinEntrySize)
            continue;
        // Qt has no Windows metafile decoder: such previews are passed over.
        if (code == kCodeWMF)
            continue;
        if (size > kMaxEntrySize || start >= src.Size())
            continue;
        if (size > src.Size() - start)
            RaiseReadError(); // checked before the buffer is made
        QByteArray data(size, Qt::Uninitialized);
        ReadExact(src, start, size, data.data());

        QImage picture;
        if (code == kCodeDIB) {
            picture = DecodeDIB(data);
            if (!picture.isNull())
                picture = picture.convertToFormat(picture.hasAlphaChannel() ? QImage::Format_ARGB32
                                                                            : QImage::Format_RGB32);
        } else {
            picture = Decode(ImageChunksOfPng(data), "PNG");
            if (!picture.isNull())
                picture = picture.convertToFormat(QImage::Format_ARGB32);
        }
        if (picture.isNull())
            continue;
        if (holder) {
            holder->Width = picture.width();
            holder->Height = picture.height();
            holder->Picture = std::move(picture);
        }
        hasPreview = true;
        return;
    }
}

void TDWGView::ReadDWG()
{
    FDWGVersion.clear();
    FHasPreview = false;
    try {
        std::unique_ptr<QFile> file = NativeOpenFile(FDWGFile, QIODevice::ReadOnly);
        if (!file)
            throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(FDWGFile, SysErrorText(errno)));
        TFileSource src(*file);
        ReadDWGFrom(src, FDWGVersion, FHasPreview, FTImage);
    } catch (...) {
        FVersionLabel = InsideVersionToOutsideVersion(FDWGVersion);
        throw;
    }
    FVersionLabel = InsideVersionToOutsideVersion(FDWGVersion);
}

void TDWGView::ReadDWGFromBytes(const QByteArray &bytes)
{
    FDWGVersion.clear();
    FHasPreview = false;
    try {
        TMemorySource src(bytes);
        ReadDWGFrom(src, FDWGVersion, FHasPreview, FTImage);
    } catch (...) {
        FVersionLabel = InsideVersionToOutsideVersion(FDWGVersion);
        throw;
    }
    FVersionLabel = InsideVersionToOutsideVersion(FDWGVersion);
}

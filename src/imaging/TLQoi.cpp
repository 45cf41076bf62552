/*
 * Decodes QOI bytes into a QImage in one forward pass, one tag at a time. The header check and the
 * size caps come first, so no image is allocated for a refused picture. The decoder then carries
 * three things from pixel to pixel: the last colour, a table of 64 earlier colours and a count of
 * repeats still owed. Data that ends too early drops the half-filled image and gives a null one.
 */
#include "imaging/TLQoi.h"

#include <array>

namespace {

constexpr uint8_t kOpIndex = 0x00; // 00xxxxxx
constexpr uint8_t kOpDiff = 0x40;  // 01xxxxxx
constexpr uint8_t kOpLuma = 0x80;  // 10xxxxxx
constexpr uint8_t kOpRgb = 0xFE;
constexpr uint8_t kOpRgba = 0xFF;
constexpr uint8_t kMask2 = 0xC0;

uint32_t ReadBE32(const uint8_t *p)
{
    // The casts come before the shifts: a byte of 0x80 or more shifted by 24 as an int would reach
    // the sign bit.
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

struct TPx
{
    uint8_t r = 0, g = 0, b = 0, a = 0;
};

int Hash(const TPx &p)
{
    return (p.r * 3 + p.g * 5 + p.b * 7 + p.a * 11) % 64;
}

} // namespace

bool QoiReadHeader(const QByteArray &data, TQoiHeader &header)
{
    if (data.size() < kQoiHeaderSize)
        return false;
    const auto *p = reinterpret_cast<const uint8_t *>(data.constData());
    if (p[0] != 'q' || p[1] != 'o' || p[2] != 'i' || p[3] != 'f')
        return false;
    // From here on header is filled in even when the answer is false; short data or a wrong magic
    // leaves it as it was.
    header.Width = ReadBE32(p + 4);
    header.Height = ReadBE32(p + 8);
    header.Channels = p[12];
    header.Colorspace = p[13];
    return header.Width != 0 && header.Height != 0 && (header.Channels == 3 || header.Channels == 4) &&
           header.Colorspace <= 1;
}

QImage QoiDecode(const QByteArray &data, qint64 maxImageBytes)
{
    TQoiHeader h;
    if (!QoiReadHeader(data, h))
        return {};
    // 64-bit products: both sides may be up to 2^32 - 1.
    const uint64_t pixels = uint64_t(h.Width) * uint64_t(h.Height);
    // The default cap of 268435456 bytes just admits 8192 x 8192 pixels. A negative cap counts as
    // 0 and refuses every picture.
    if (pixels > kQoiMaxPixels || pixels * 4 > uint64_t(qMax<qint64>(maxImageBytes, 0)))
        return {};
    // QImage sizes are int; the caps above keep both sides far below INT_MAX
    // only together, so check each.
    if (h.Width > 0x7FFFFFFFu / 4 || h.Height > 0x7FFFFFFFu)
        return {};
    QImage img(int(h.Width), int(h.Height), h.Channels == 4 ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (img.isNull())
        return {};

    const auto *bytes = reinterpret_cast<const uint8_t *>(data.constData());
    const qsizetype end = data.size(); // the end marker is not required to be there
    qsizetype pos = kQoiHeaderSize;
    std::array<TPx, 64> index{};
    TPx px;
    px.a = 255;
    int run = 0;

    for (int y = 0; y < img.height(); ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            if (run > 0) {
                --run;
            } else {
                if (pos >= end)
                    return {};
                const uint8_t b1 = bytes[pos++];
                // The two full tags are tested before the masked ones: their top bits are 11 too,
                // so they would pass for runs.
                if (b1 == kOpRgb) {
                    if (end - pos < 3)
                        return {};
                    px.r = bytes[pos];
                    px.g = bytes[pos + 1];
                    px.b = bytes[pos + 2];
                    pos += 3;
                } else if (b1 == kOpRgba) {
                    if (end - pos < 4)
                        return {};
                    px.r = bytes[pos];
                    px.g = bytes[pos + 1];
                    px.b = bytes[pos + 2];
                    px.a = bytes[pos + 3];
                    pos += 4;
                } else if ((b1 & kMask2) == kOpIndex) {
                    // The tag bits are 00, so b1 itself is a slot from 0 to 63.
                    px = index[b1];
                } else if ((b1 & kMask2) == kOpDiff) {
                    // Two bits hold a step of -2 to 1, and the cast wraps: 0 with step -2 becomes
                    // 254.
                    px.r = uint8_t(px.r + ((b1 >> 4) & 3) - 2);
                    px.g = uint8_t(px.g + ((b1 >> 2) & 3) - 2);
                    px.b = uint8_t(px.b + (b1 & 3) - 2);
                } else if ((b1 & kMask2) == kOpLuma) {
                    if (pos >= end)
                        return {};
                    const uint8_t b2 = bytes[pos++];
                    // Green's step also moves red and blue: 0xA5 0x96 gives green +5, red 5 - 8 +
                    // 9 = +6, blue 5 - 8 + 6 = +3.
                    const int vg = (b1 & 0x3F) - 32;
                    px.r = uint8_t(px.r + vg - 8 + ((b2 >> 4) & 0x0F));
                    px.g = uint8_t(px.g + vg);
                    px.b = uint8_t(px.b + vg - 8 + (b2 & 0x0F));
                } else { // 11xxxxxx: a run (62 and 63 are the RGB/RGBA tags)
                    // The current pixel is the first of the run: 0xC4 leaves 4 more and covers 5.
                    run = b1 & 0x3F;
                }
                index[Hash(px)] = px;
            }
            line[x] = qRgba(px.r, px.g, px.b, h.Channels == 4 ? px.a : 255);
        }
    }
    return img;
}

/*
 * Keeps a finished thumbnail and prepares it for painting. StoreBitmap takes over the image and
 * discards the copy derived from the previous one. DrawWithTransparency asks BitmapPremult for a
 * premultiplied copy, which is built once and cached, and paints the stored bitmap when it gets
 * null. The icon is made from the stored bitmap, not from the cached copy.
 */
#include "foundation/ImageExtract.h"

#include <QPainter>
#include <QPixmap>

namespace {

// The largest product, 255 * 255 = 65025, divides to 255, so each entry fits a byte; a = 128 and c
// = 200 give 25600 / 255, stored as 100.
constexpr TPreMultTable MakePreMult()
{
    TPreMultTable t{};
    for (int a = 0; a < 256; ++a)
        for (int c = 0; c < 256; ++c)
            t[a][c] = uint8_t((a * c) / 255);
    return t;
}

bool HasAlpha32(QImage::Format f)
{
    switch (f) {
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
    case QImage::Format_RGBA8888:
    case QImage::Format_RGBA8888_Premultiplied:
        return true;
    default:
        return false;
    }
}

// Straight-alpha ARGB32 to premultiplied through the table: one look-up per
// channel instead of a multiplication and a division.
QImage PremultiplyByTable(const QImage &straight)
{
    QImage out(straight.size(), QImage::Format_ARGB32_Premultiplied);
    if (out.isNull())
        return out;
    const int w = straight.width();
    for (int y = 0; y < straight.height(); ++y) {
        const QRgb *src = reinterpret_cast<const QRgb *>(straight.constScanLine(y));
        QRgb *dst = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const QRgb p = src[x];
            const auto &row = PreMult[qAlpha(p)];
            dst[x] = qRgba(row[qRed(p)], row[qGreen(p)], row[qBlue(p)], qAlpha(p));
        }
    }
    return out;
}

} // namespace

// The header's extern declaration gives this constant external linkage; constexpr alone would make
// it local to this file.
constexpr TPreMultTable PreMult = MakePreMult();

bool TThumbRequestFormats::StoreBitmap(QImage image)
{
    // Dropped before the null check, so a failed store cannot leave the old picture's copy for
    // BitmapPremult to return.
    BmpPremult.reset();
    if (image.isNull()) {
        Bitmap.reset();
        return false;
    }
    // The size must be read before the move below empties image.
    Width = image.width();
    Height = image.height();
    Bitmap = std::make_unique<QImage>(std::move(image));
    return true;
}

const QImage *TThumbRequestFormats::BitmapPremult()
{
    if (BmpPremult)
        return BmpPremult.get();
    if (!Bitmap || Bitmap->isNull() || !HasAlpha32(Bitmap->format()))
        return nullptr;

    QImage copy;
    switch (Bitmap->format()) {
    case QImage::Format_ARGB32:
        copy = PremultiplyByTable(*Bitmap);
        break;
    case QImage::Format_RGBA8888:
        // Byte order differs only; alpha stays straight, so the table applies.
        copy = PremultiplyByTable(Bitmap->convertToFormat(QImage::Format_ARGB32));
        break;
    default:
        // Already premultiplied: multiplying again would darken it.
        copy = Bitmap->convertToFormat(QImage::Format_ARGB32_Premultiplied);
        break;
    }
    if (copy.isNull()) // out of memory: draw without the copy this time
        return nullptr;
    // PremultiplyByTable builds a fresh image with ratio 1, so the bitmap's ratio is carried over
    // here.
    copy.setDevicePixelRatio(Bitmap->devicePixelRatio());
    BmpPremult = std::make_unique<QImage>(std::move(copy));
    return BmpPremult.get();
}

void TThumbRequestFormats::DrawWithTransparency(QPainter &canvas, int left, int top, int width, int height,
                                                bool ghosted)
{
    if (!Bitmap || Bitmap->isNull() || width <= 0 || height <= 0)
        return;
    const QRect target(left, top, width, height);
    if (const QImage *premult = BitmapPremult()) {
        // Keeps the mode and opacity set here out of the caller's later painting.
        canvas.save();
        canvas.setCompositionMode(QPainter::CompositionMode_SourceOver);
        canvas.setOpacity(ghosted ? 127.0 / 255.0 : 1.0);
        canvas.drawImage(target, *premult);
        canvas.restore();
    } else {
        canvas.drawImage(target, *Bitmap);
    }
}

QIcon TThumbRequestFormats::ConvertBmpToIcon() const
{
    if (!Bitmap || Bitmap->isNull())
        return QIcon();
    return QIcon(QPixmap::fromImage(*Bitmap));
}

/*
 * Checks the PreMult table and TThumbRequestFormats, which holds one extracted thumbnail. The
 * tests hand it a QImage through StoreBitmap, which also sets Width and Height, then ask
 * BitmapPremult for a premultiplied copy that is built on the first call and dropped by the next
 * store. The drawing tests paint through DrawWithTransparency onto a transparent canvas and read
 * pixels back. No test leaves state behind for another.
 */
#include "foundation/ImageExtract.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QPainter>

namespace {

QImage Filled(const QSize &size, QImage::Format format, QColor color)
{
    QImage img(size, format);
    img.fill(color);
    return img;
}

// ARGB32 keeps colour and alpha apart, so a half transparent red still reads back as red 255, and
// an untouched pixel reads as 0.
QImage TransparentCanvas(int w = 20, int h = 20)
{
    return Filled(QSize(w, h), QImage::Format_ARGB32, Qt::transparent);
}

// An entry is a * c / 255 in whole-number division: 127 * 200 = 25400 gives 99, and 1 * 254 stays
// just short of 255 and gives 0.
TEST(ImageExtract, PreMultTableTruncates)
{
    struct Case
    {
        int a, c, expected;
    };
    const Case cases[] = {
        {0, 0, 0},      {0, 255, 0},     {255, 0, 0},     {255, 255, 255},
        {255, 77, 77},  {1, 254, 0},     {128, 255, 128}, {127, 200, 99}, // 99.6 truncated, not rounded
        {200, 127, 99}, {254, 254, 253},                                  // 253.004
    };
    for (const Case &c : cases)
        EXPECT_EQ(PreMult[c.a][c.c], c.expected) << c.a << " x " << c.c;
    // The table is symmetric, so it may be indexed as alpha then colour or the other way round.
    // ASSERT ends the test at the first mismatch instead of printing up to 65536 of them.
    for (int a = 0; a < 256; ++a)
        for (int c = 0; c < 256; ++c)
            ASSERT_EQ(PreMult[a][c], PreMult[c][a]) << a << " x " << c;
}

TEST(ImageExtract, CreatedEmpty)
{
    TThumbRequestFormats h;
    EXPECT_FALSE(h.HasBitmap());
    EXPECT_FALSE(h.HasBitmapPremult());
    EXPECT_TRUE(h.AllowIcon);
    EXPECT_EQ(h.Width, 0);
    EXPECT_EQ(h.Height, 0);
    EXPECT_EQ(h.BitmapPremult(), nullptr);
    EXPECT_TRUE(h.ConvertBmpToIcon().isNull());
    static_assert(!std::is_copy_constructible_v<TThumbRequestFormats>);
    static_assert(!std::is_copy_assignable_v<TThumbRequestFormats>);
}

TEST(ImageExtract, NothingDrawnWithoutBitmap)
{
    TThumbRequestFormats h;
    QImage canvas = TransparentCanvas();
    const QImage before = canvas;
    {
        QPainter p(&canvas);
        h.DrawWithTransparency(p, 0, 0, 20, 20, false);
        h.DrawWithTransparency(p, 0, 0, 20, 20, true);
    }
    EXPECT_EQ(canvas, before);
}

TEST(ImageExtract, StoreBitmapSetsSizeAndDropsOldCopy)
{
    TThumbRequestFormats h;
    // The caller presets the wanted box; a successful store replaces it with the real size of the
    // image, here 96 x 96 by 64 x 48.
    h.Width = 96;
    h.Height = 96;
    ASSERT_TRUE(h.StoreBitmap(Filled(QSize(64, 48), QImage::Format_ARGB32, Qt::red)));
    EXPECT_EQ(h.Width, 64);
    EXPECT_EQ(h.Height, 48);
    ASSERT_NE(h.BitmapPremult(), nullptr);

    ASSERT_TRUE(h.StoreBitmap(Filled(QSize(10, 5), QImage::Format_ARGB32, Qt::blue)));
    // Must be read before BitmapPremult(), which would build a new copy and so change the answer.
    // A copy kept from the first store would still measure 64 x 48 below.
    EXPECT_FALSE(h.HasBitmapPremult());
    ASSERT_NE(h.BitmapPremult(), nullptr);
    EXPECT_EQ(h.BitmapPremult()->size(), QSize(10, 5));

    // A failed extraction stores nothing; the box stays as the caller set it.
    TThumbRequestFormats empty;
    empty.Width = 32;
    empty.Height = 32;
    EXPECT_FALSE(empty.StoreBitmap(QImage()));
    EXPECT_FALSE(empty.HasBitmap());
    EXPECT_EQ(empty.Width, 32);
}

// Which formats give a premultiplied copy, and that it is made once.
TEST(ImageExtract, PremultipliedCopyOnlyFor32BitWithAlpha)
{
    struct Case
    {
        QImage::Format format;
        bool copy;
    };
    // Both conditions count: RGB32 has 32 bits but no alpha, and ARGB4444 has alpha but only 16
    // bits, so neither gets a copy.
    const Case cases[] = {
        {QImage::Format_ARGB32, true},
        {QImage::Format_ARGB32_Premultiplied, true},
        {QImage::Format_RGBA8888, true},
        {QImage::Format_RGBA8888_Premultiplied, true},
        {QImage::Format_RGB32, false},
        {QImage::Format_RGB888, false},
        {QImage::Format_RGBX8888, false},
        {QImage::Format_Indexed8, false},
        {QImage::Format_ARGB4444_Premultiplied, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.format));
        TThumbRequestFormats h;
        QImage img(4, 4, c.format);
        if (c.format == QImage::Format_Indexed8)
            img.setColorTable({qRgb(1, 2, 3)});
        img.fill(0);
        ASSERT_TRUE(h.StoreBitmap(img));
        const QImage *first = h.BitmapPremult();
        if (!c.copy) {
            EXPECT_EQ(first, nullptr);
            EXPECT_FALSE(h.HasBitmapPremult());
            continue;
        }
        ASSERT_NE(first, nullptr);
        EXPECT_TRUE(h.HasBitmapPremult());
        EXPECT_EQ(first->format(), QImage::Format_ARGB32_Premultiplied);
        // The same address shows that the second call returns the stored copy instead of
        // converting again.
        EXPECT_EQ(h.BitmapPremult(), first);
    }
}

TEST(ImageExtract, PremultipliedCopyUsesTheTableAndKeepsPremultipliedInput)
{
    const QRgb straight = qRgba(200, 100, 50, 128);
    // 128 * 200 / 255 gives 100, 128 * 100 / 255 gives 50 and 128 * 50 / 255 gives 25; alpha
    // itself stays 128.
    const QRgb expected = qRgba(PreMult[128][200], PreMult[128][100], PreMult[128][50], 128);

    for (QImage::Format f : {QImage::Format_ARGB32, QImage::Format_RGBA8888}) {
        QImage img(2, 1, QImage::Format_ARGB32);
        img.setPixel(0, 0, straight);
        // Fully transparent white: multiplying by alpha 0 clears the colours too, so the whole
        // pixel becomes 0.
        img.setPixel(1, 0, qRgba(255, 255, 255, 0));
        TThumbRequestFormats h;
        h.StoreBitmap(img.convertToFormat(f));
        ASSERT_NE(h.BitmapPremult(), nullptr);
        const QRgb *px = reinterpret_cast<const QRgb *>(h.BitmapPremult()->constScanLine(0));
        EXPECT_EQ(px[0], expected) << int(f);
        EXPECT_EQ(px[1], 0u) << int(f);
    }

    // Input that is premultiplied already is not multiplied a second time.
    QImage pre(1, 1, QImage::Format_ARGB32_Premultiplied);
    // Written as a raw word, so the pixel is stored exactly as premultiplied. A second
    // multiplication would turn red 100 into 50.
    reinterpret_cast<QRgb *>(pre.scanLine(0))[0] = expected;
    TThumbRequestFormats h;
    h.StoreBitmap(pre);
    ASSERT_NE(h.BitmapPremult(), nullptr);
    EXPECT_EQ(reinterpret_cast<const QRgb *>(h.BitmapPremult()->constScanLine(0))[0], expected);
}

TEST(ImageExtract, DrawBlendsWithAlphaAndGhostsAtHalf)
{
    for (bool ghosted : {false, true}) {
        SCOPED_TRACE(ghosted);
        QImage bmp = Filled(QSize(4, 4), QImage::Format_ARGB32, Qt::red);
        bmp.setPixel(0, 0, qRgba(0, 0, 0, 0)); // a hole stays a hole
        TThumbRequestFormats h;
        h.StoreBitmap(bmp);
        QImage canvas = TransparentCanvas();
        {
            QPainter p(&canvas);
            h.DrawWithTransparency(p, 4, 4, 8, 8, ghosted);
        }
        // The 4 x 4 source is doubled into columns and rows 4 to 11, so (10, 10) falls in its last
        // pixel and the hole covers 4 and 5. The tolerance allows for rounding in the blend.
        const QColor inside = canvas.pixelColor(10, 10);
        EXPECT_NEAR(inside.alpha(), ghosted ? 127 : 255, 2);
        EXPECT_EQ(inside.red(), 255);
        EXPECT_EQ(inside.green(), 0);
        EXPECT_EQ(canvas.pixelColor(4, 4).alpha(), 0);   // the transparent source pixel, scaled
        EXPECT_EQ(canvas.pixelColor(3, 10).alpha(), 0);  // left of the rectangle
        EXPECT_EQ(canvas.pixelColor(12, 10).alpha(), 0); // right of it
    }
}

TEST(ImageExtract, DrawWithoutAlphaStretchesIntoRectangle)
{
    for (QImage::Format f : {QImage::Format_RGB32, QImage::Format_RGB888}) {
        SCOPED_TRACE(int(f));
        TThumbRequestFormats h;
        h.StoreBitmap(Filled(QSize(2, 2), f, Qt::blue));
        QImage canvas = TransparentCanvas();
        {
            QPainter p(&canvas);
            // Ghosting is requested here but has no effect on a bitmap without alpha: the pixels
            // below must come out opaque.
            h.DrawWithTransparency(p, 2, 3, 10, 12, true);
        }
        EXPECT_EQ(h.BitmapPremult(), nullptr);
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x) {
                const bool in = x >= 2 && x < 12 && y >= 3 && y < 15;
                ASSERT_EQ(canvas.pixel(x, y), in ? qRgba(0, 0, 255, 255) : 0u) << x << "," << y;
            }
    }
}

TEST(ImageExtract, EmptyRectangleDrawsNothing)
{
    TThumbRequestFormats h;
    // A valid bitmap is stored, so only the zero width or the negative size can stop the drawing.
    h.StoreBitmap(Filled(QSize(2, 2), QImage::Format_RGB32, Qt::blue));
    QImage canvas = TransparentCanvas();
    const QImage before = canvas;
    {
        QPainter p(&canvas);
        h.DrawWithTransparency(p, 5, 5, 0, 10, false);
        h.DrawWithTransparency(p, 5, 5, -4, -4, false);
    }
    EXPECT_EQ(canvas, before);
}

TEST(ImageExtract, ConvertBmpToIconShowsBitmap)
{
    TThumbRequestFormats h;
    h.StoreBitmap(Filled(QSize(16, 16), QImage::Format_ARGB32, Qt::green));
    const QIcon icon = h.ConvertBmpToIcon();
    ASSERT_FALSE(icon.isNull());
    const QImage back = icon.pixmap(QSize(16, 16)).toImage();
    EXPECT_EQ(back.size(), QSize(16, 16));
    EXPECT_EQ(back.pixelColor(8, 8), QColor(Qt::green));
}

} // namespace

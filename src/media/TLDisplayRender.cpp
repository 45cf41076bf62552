#include "media/TLDisplayRender.h"

#include <QPainter>

#include <chrono>
#include <cmath>
#include <random>

namespace {

constexpr int kPaletteWidth = 5;
constexpr int kPaletteHeight = 80;
constexpr int kPaletteBarTop = 10;
constexpr int kFadeAlpha = 32;
constexpr TColor kPeaksDefault = 0xFF0000; // blue, as 0x00BBGGRR

inline int Clip(int v, int lo, int hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

// Every pixel moved the given share (of 255) towards the colour.
void Fade(QImage &img, QRgb to, int alpha)
{
    const int tr = qRed(to), tg = qGreen(to), tb = qBlue(to), ta = qAlpha(to);
    const int keep = 255 - alpha;
    for (int y = 0; y < img.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            const QRgb p = row[x];
            row[x] = qRgba((qRed(p) * keep + tr * alpha + 127) / 255, (qGreen(p) * keep + tg * alpha + 127) / 255,
                           (qBlue(p) * keep + tb * alpha + 127) / 255, (qAlpha(p) * keep + ta * alpha + 127) / 255);
        }
    }
}

// Moves the picture by (dx, dy); uncovered pixels take the fill colour.
void Roll(QImage &img, int dx, int dy, QRgb fill)
{
    const int w = img.width(), h = img.height();
    QImage out(w, h, QImage::Format_ARGB32);
    out.fill(fill);
    for (int y = 0; y < h; ++y) {
        const int sy = y - dy;
        if (sy < 0 || sy >= h)
            continue;
        const auto *src = reinterpret_cast<const QRgb *>(img.constScanLine(sy));
        auto *dst = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const int sx = x - dx;
            if (sx >= 0 && sx < w)
                dst[x] = src[sx];
        }
    }
    img = std::move(out);
}

inline void SetPixel(QImage &img, int x, int y, QRgb c)
{
    if (x >= 0 && y >= 0 && x < img.width() && y < img.height())
        reinterpret_cast<QRgb *>(img.scanLine(y))[x] = c;
}

// Column x from row y1 to row y2, both ends included, clipped.
void VertLine(QImage &img, int x, int y1, int y2, QRgb c)
{
    if (y1 > y2)
        std::swap(y1, y2);
    for (int y = qMax(0, y1); y <= qMin(img.height() - 1, y2); ++y)
        SetPixel(img, x, y, c);
}

// Row y from column x1 up to (not including) column x2, clipped.
void HorzLine(QImage &img, int x1, int x2, int y, QRgb c)
{
    for (int x = qMax(0, x1); x < qMin(img.width(), x2); ++x)
        SetPixel(img, x, y, c);
}

// Palette rows [FromRow, 80) copied 1:1 onto columns [x, x + width) ending
// above row bottom.
void CopyPaletteRows(QImage &img, const QImage &palette, int x, int width, int bottom, int rows)
{
    const int from = kPaletteHeight - rows;
    for (int r = 0; r < rows; ++r) {
        const int py = from + r;
        if (py < 0 || py >= palette.height())
            continue;
        const auto *src = reinterpret_cast<const QRgb *>(palette.constScanLine(py));
        for (int c = 0; c < width; ++c)
            SetPixel(img, x + c, bottom - rows + r, src[qMin(c, palette.width() - 1)]);
    }
}

inline int16_t AsInt16(int v)
{
    return int16_t(uint16_t(uint32_t(v) & 0xFFFF));
}

QPen LinePen(QRgb c)
{
    QPen pen{QColor::fromRgba(c)};
    pen.setWidthF(1.0);
    pen.setCapStyle(Qt::SquareCap);
    pen.setJoinStyle(Qt::BevelJoin);
    return pen;
}

// Pixel centres, so that a horizontal or vertical trace covers exactly one
// row or column under anti-aliasing.
inline QPointF Centre(int x, int y)
{
    return QPointF(x + 0.5, y + 0.5);
}

// Anti-aliased segments through pixel centres, drawn one by one: stroked as
// one path, Qt's rasteriser leaves straight runs of a polyline at 3/4
// coverage. Zero-length segments are left out (a square cap without a
// direction lands on the neighbouring pixel); a lone point is one pixel.
void DrawPolyline(QImage &img, const std::vector<QPoint> &points, QRgb c)
{
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(LinePen(c));
    bool drawn = false;
    for (size_t i = 1; i < points.size(); ++i)
        if (points[i] != points[i - 1]) {
            p.drawLine(Centre(points[i - 1].x(), points[i - 1].y()), Centre(points[i].x(), points[i].y()));
            drawn = true;
        }
    p.end();
    if (!drawn && !points.empty())
        SetPixel(img, points[0].x(), points[0].y(), c);
}

} // namespace

TDisplayRender::TDisplayRender()
{
    FColorBackground = ResolveColor(clBtnFace);
    FColorChannelRight = ResolveColor(clWindowText);
    FColorChannelLeft = ResolveColor(clGrayText);
    FColorChannelMiddel = ResolveColor(clGrayText);
    FColorPeaks2And3 = ResolveColor(kPeaksDefault);
    FColorChannelDiff = ResolveColor(clWindowText);
    PaletteBitmap = QImage(kPaletteWidth, kPaletteHeight, QImage::Format_ARGB32);
    BuildPalette();
    SetRendedRect(QRect(0, 0, 110, 70));
    SetRandomSource(nullptr);
}

TDisplayRender::~TDisplayRender() = default;

void TDisplayRender::SetRendedRect(const QRect &Value)
{
    FRendedRect = Value;
    const int w = qMax(0, Value.width());
    const int h = qMax(0, Value.height());
    if (VideoBuffer.width() != w || VideoBuffer.height() != h || VideoBuffer.isNull()) {
        VideoBuffer = QImage(qMax(1, w), qMax(1, h), QImage::Format_ARGB32);
        VideoBuffer.fill(FColorBackground);
    }
    FFFTPeacks.resize(size_t(w), 0);
    FFFTFallOff.resize(size_t(w), 0);
}

QRgb TDisplayRender::ResolveColor(TColor Value)
{
    if (Value == clNone)
        return qRgba(0, 0, 0, 0);
    const QColor c = ThemeColorToQColor(Value);
    if (!c.isValid())
        return qRgba(0, 0, 0, 0);
    return qRgb(c.red(), c.green(), c.blue());
}

TColor TDisplayRender::TakeColor(TColor Value, TColor Default) const
{
    return (Value == clNone && !AllowClNoneColor) ? Default : Value;
}

namespace {
TColor AsColorValue(QRgb c)
{
    if (qAlpha(c) == 0)
        return clNone;
    return TColor(uint32_t(qRed(c)) | (uint32_t(qGreen(c)) << 8) | (uint32_t(qBlue(c)) << 16));
}
} // namespace

TColor TDisplayRender::ColorBackground() const
{
    return AsColorValue(FColorBackground);
}
TColor TDisplayRender::ColorChannelRight() const
{
    return AsColorValue(FColorChannelRight);
}
TColor TDisplayRender::ColorChannelLeft() const
{
    return AsColorValue(FColorChannelLeft);
}
TColor TDisplayRender::ColorChannelMiddel() const
{
    return AsColorValue(FColorChannelMiddel);
}
TColor TDisplayRender::ColorPeaks2And3() const
{
    return AsColorValue(FColorPeaks2And3);
}
TColor TDisplayRender::ColorChannelDiff() const
{
    return AsColorValue(FColorChannelDiff);
}

// The bars are copied from the palette column, so it is rebuilt whenever its
// two colours change: the player recolours the renderer from the settings
// right after making it, and the bars should show the colour chosen there.
void TDisplayRender::BuildPalette()
{
    PaletteBitmap.fill(FColorBackground);
    for (int y = kPaletteBarTop; y < kPaletteHeight; ++y)
        HorzLine(PaletteBitmap, 0, kPaletteWidth, y, FColorChannelRight);
}

void TDisplayRender::SetColorBackground(TColor Value)
{
    FColorBackground = ResolveColor(TakeColor(Value, clBtnFace));
    BuildPalette();
}
void TDisplayRender::SetColoChannelRight(TColor Value)
{
    FColorChannelRight = ResolveColor(TakeColor(Value, clWindowText));
    BuildPalette();
}
void TDisplayRender::SetColorChannelLeft(TColor Value)
{
    FColorChannelLeft = ResolveColor(TakeColor(Value, clGrayText));
}
void TDisplayRender::SetColorChannelMiddel(TColor Value)
{
    FColorChannelMiddel = ResolveColor(TakeColor(Value, clGrayText));
}
void TDisplayRender::SetColorPeaks2And3(TColor Value)
{
    FColorPeaks2And3 = ResolveColor(TakeColor(Value, kPeaksDefault));
}
void TDisplayRender::SetColorChannelDiff(TColor Value)
{
    FColorChannelDiff = ResolveColor(TakeColor(Value, clWindowText));
}

void TDisplayRender::SetRandomSource(TRandomFn Fn)
{
    if (Fn) {
        FRandom = std::move(Fn);
        return;
    }
    auto engine = std::make_shared<std::mt19937>(uint32_t(std::chrono::steady_clock::now().time_since_epoch().count()));
    FRandom = [engine](int Range) {
        if (Range <= 1)
            return 0;
        return std::uniform_int_distribution<int>(0, Range - 1)(*engine);
    };
}

void TDisplayRender::Render(const TWaveData &Wave, const TFFTData &Spectrum)
{
    if (fDrawMode < 5)
        RenderWave(Wave);
    else if (fDrawMode <= 99)
        RenderFFT(Spectrum);
}

void TDisplayRender::RenderWave(const TWaveData &Wave)
{
    QImage &img = VideoBuffer;
    const int W = img.width(), H = img.height();
    const int n = int(Wave.size());
    Fade(img, FColorBackground, kFadeAlpha);
    if (fDrawMode <= 2)
        Roll(img, 0, -1, FColorBackground);
    else
        Roll(img, 5, 0, FColorBackground);

    switch (fDrawMode) {
    case 0: {
        std::vector<QPoint> right{QPoint(0, 10)}, left{QPoint(0, 0)};
        for (int i = 0; i < n; ++i) {
            right.push_back(QPoint(i, Wave[size_t(i)].x() + 10));
            left.push_back(QPoint(i, Wave[size_t(i)].y()));
        }
        DrawPolyline(img, right, FColorChannelRight);
        DrawPolyline(img, left, FColorChannelLeft);
        break;
    }
    case 1:
        for (int i = 0; i < n; ++i) {
            const QPoint v = Wave[size_t(i)];
            VertLine(img, i, v.x() + 10, v.y(), FColorChannelDiff);
            SetPixel(img, i, v.x() + 10, FColorChannelRight);
            SetPixel(img, i, v.y(), FColorChannelLeft);
        }
        break;
    case 2: {
        const int base = H - 30;
        for (int i = 0; i < n; ++i) {
            const QPoint v = Wave[size_t(i)];
            const int m = (int(AsInt16(v.x())) + int(AsInt16(v.y()))) / 5;
            VertLine(img, i, base - m, base + m, FColorChannelRight);
            SetPixel(img, i, base - m, FColorChannelMiddel);
            SetPixel(img, i, base + m, FColorChannelLeft);
        }
        break;
    }
    case 3:
        DrawRing(W / 3, H / 2, true, false, Wave, FColorChannelRight);
        DrawRing(W / 2, H / 2, false, false, Wave, FColorChannelLeft);
        break;
    case 4:
        DrawRing(W / 2, H / 2, true, false, Wave, FColorChannelRight);
        DrawRing(W / 2, H / 2, false, true, Wave, FColorChannelLeft);
        break;
    default:
        break;
    }
}

// A closed ring of 255 segments whose radius follows randomly chosen samples
// of one channel. The wave needs W - 1 entries; a shorter one (a caller
// error) draws from the entries it has, an empty one draws nothing.
void TDisplayRender::DrawRing(int cx, int cy, bool FirstChannel, bool Wide, const TWaveData &Wave, QRgb Color)
{
    const int n = int(Wave.size());
    if (n == 0)
        return;
    auto radius = [&](int index) {
        const QPoint v = Wave[size_t(qBound(0, index, n - 1))];
        const int half = int(AsInt16(FirstChannel ? v.x() : v.y())) >> 1;
        return Wide ? half * 5 + 25 : half + 10;
    };
    const int W = VideoBuffer.width();
    std::vector<QPoint> points{QPoint(cx, cy + radius(0))};
    for (int k = 1; k <= 254; ++k) {
        const float a = float(k) / 256.0f * 6.28f;
        const int index = FRandom(qMax(1, W - 1));
        const int r = radius(index);
        points.push_back(
            QPoint(cx + int(std::trunc(std::sin(a) * float(r))), cy + int(std::trunc(std::cos(a) * float(r)))));
    }
    points.push_back(points.front());
    DrawPolyline(VideoBuffer, points, Color);
}

void TDisplayRender::RenderFFT(const TFFTData &Spectrum)
{
    QImage &img = VideoBuffer;
    const int W = img.width(), H = img.height();
    (void)W;
    img.fill(FColorBackground);
    const int n = int(Spectrum.size());
    const size_t columns = FFFTPeacks.size();
    for (size_t col = 0; col < columns; ++col) {
        const int i = int(col);
        // A missing entry (a caller error) counts as silence.
        int v = i < n ? Spectrum[col] : 0;
        if (v >= H)
            v = H - 1;
        if (v < 0)
            v = 0;
        int &peak = FFFTPeacks[col];
        int &fall = FFFTFallOff[col];
        peak = v < peak ? peak - 1 : v;
        fall = v < fall ? fall - 3 : v;
        // The values are kept as int and never go below 0, so a magnitude
        // under the fall step cannot wrap round to a full-height bar.
        peak = qMax(0, peak);
        fall = qMax(0, fall);
        const int F = fall, P = peak;

        switch (fDrawMode) {
        case 5:
            HorzLine(img, 6 * i + 1, 6 * i + 6, H - P - 3, FColorPeaks2And3);
            CopyPaletteRows(img, PaletteBitmap, 6 * i + 1, 5, H - 3, F);
            break;
        case 6:
            CopyPaletteRows(img, PaletteBitmap, i, 1, H - 3, F);
            SetPixel(img, i, H - P - 3, FColorPeaks2And3);
            break;
        case 7:
            CopyPaletteRows(img, PaletteBitmap, 2 * i, 1, H - 3, F);
            SetPixel(img, 2 * i, H - P - 3, FColorPeaks2And3);
            break;
        case 8:
            // The whole palette column squeezed into the bar's height.
            for (int r = 0; r < F; ++r) {
                const int py = Clip(r * kPaletteHeight / F, 0, kPaletteHeight - 1);
                SetPixel(img, i, H - 3 - F + r, PaletteBitmap.pixel(0, py));
            }
            SetPixel(img, i, H - P - 3, FColorPeaks2And3);
            break;
        case 9:
            if (i % 10 == 0) {
                const int q = F + 4 - (F % 4);
                const int top = H - q, bottom = H - 1;
                for (int y = top; y <= bottom; ++y)
                    HorzLine(img, i, i + 10, y, FColorChannelRight);
                // Outline in the background colour.
                HorzLine(img, i, i + 10, top, FColorBackground);
                HorzLine(img, i, i + 10, bottom, FColorBackground);
                VertLine(img, i, top, bottom, FColorBackground);
                VertLine(img, i + 9, top, bottom, FColorBackground);
            }
            break;
        default:
            break;
        }
    }
    if (fDrawMode == 9)
        for (int y = 0; y < H; y += 4)
            HorzLine(img, 0, img.width(), y, FColorBackground);
}

// Thumbnail requests: the holder one request travels in and its result comes
// back in, plus the multiplication table used to premultiply its pixels.
#pragma once

#include <QIcon>
#include <QImage>

#include <array>
#include <cstdint>
#include <memory>

class QPainter;

// PreMult[a][c] = (a * c) div 255, truncating; symmetric in a and c. Built at
// compile time, so it is ready before any code of the process runs.
using TPreMultTable = std::array<std::array<uint8_t, 256>, 256>;
extern const TPreMultTable PreMult;

// One thumbnail request and its answer.
//
// Before extraction the caller sets Width/Height to the box the picture must
// fit into and AllowIcon to whether the file's icon may stand in for a missing
// thumbnail. The extraction stores its result with StoreBitmap, which also sets
// Width/Height to the bitmap's size.
//
// Threads: a request is filled by one worker; after the request has been
// delivered the holder belongs to the user-interface thread, which alone calls
// BitmapPremult, DrawWithTransparency and ConvertBmpToIcon (the premultiplied
// copy is made lazily there, and pixmaps exist only on that thread). Holders
// are kept in a std::shared_ptr, because a request still running in the
// background may outlive the item that asked for it; hence not copyable.
class TThumbRequestFormats
{
public:
    TThumbRequestFormats() = default;
    ~TThumbRequestFormats() = default;
    TThumbRequestFormats(const TThumbRequestFormats &) = delete;
    TThumbRequestFormats &operator=(const TThumbRequestFormats &) = delete;

    std::unique_ptr<QImage> BmpPremult; // premultiplied copy of Bitmap, made on first use
    std::unique_ptr<QImage> Bitmap;     // the result
    bool AllowIcon = true;
    int32_t Height = 0;
    int32_t Width = 0;

    bool HasBitmap() const { return Bitmap != nullptr; }
    bool HasBitmapPremult() const { return BmpPremult != nullptr; }

    // Keeps image as the result and sets Width/Height to its size. A null
    // image leaves the holder without a bitmap (and the box as it was) and
    // answers false. A premultiplied copy of an earlier result is dropped.
    bool StoreBitmap(QImage image);

    // The premultiplied copy (Format_ARGB32_Premultiplied), made on the first
    // call and kept. Nil without a bitmap or when the bitmap has no alpha
    // channel in 32 bits per pixel (ARGB32 and RGBA8888, straight or
    // premultiplied, qualify; RGB32, RGB888 and the rest do not).
    const QImage *BitmapPremult();

    // Paints the thumbnail into the rectangle. A bitmap with alpha is blended
    // with its per-pixel alpha, at half opacity (127/255) when ghosted; one
    // without alpha is stretched into the rectangle as it is. Nothing is drawn
    // without a bitmap or into an empty rectangle.
    void DrawWithTransparency(QPainter &canvas, int left, int top, int width, int height, bool ghosted);

    // An icon showing the bitmap; a null icon without one. User-interface
    // thread only.
    QIcon ConvertBmpToIcon() const;
};

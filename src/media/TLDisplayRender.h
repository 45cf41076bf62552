// The player's wave and spectrum strip: draws one frame of the animation per
// analysed block of sound into an off-screen picture that the player frame
// copies onto its strip. Pure rendering: no widget, no timer, no thread.
#pragma once

#include "ui/TLSkins.h"

#include <QImage>
#include <QPoint>
#include <QRect>

#include <cstdint>
#include <functional>
#include <vector>

// One entry per pixel column: X = first channel, Y = second channel, both
// already scaled to pixel rows by the caller.
using TWaveData = std::vector<QPoint>;
// One entry per pixel column: the spectrum magnitude in pixels.
using TFFTData = std::vector<int32_t>;

class TDisplayRender
{
public:
    // Returns a value in 0..Range-1; the ring styles pick their samples with
    // it. Tests hand in a fixed sequence.
    using TRandomFn = std::function<int(int Range)>;

    TDisplayRender();
    ~TDisplayRender();

    TDisplayRender(const TDisplayRender &) = delete;
    TDisplayRender &operator=(const TDisplayRender &) = delete;

    // 0-4 oscilloscope styles, 5-9 spectrum styles, 10-99 only update the
    // peaks, above 99 nothing.
    uint8_t RenderMode() const { return fDrawMode; }
    void SetRenderMode(uint8_t Value) { fDrawMode = Value; }

    QRect RendedRect() const { return FRendedRect; }
    // Resizes the picture; the peak and fall-off arrays keep their entries
    // and get 0 for new columns.
    void SetRendedRect(const QRect &Value);

    // The setters take 0x00BBGGRR values or named desktop colours; clNone
    // becomes the property's default unless AllowClNoneColor is set. The
    // getters answer the colour as drawn (desktop colours resolved), or
    // clNone.
    TColor ColorBackground() const;
    TColor ColorChannelRight() const;
    TColor ColorChannelLeft() const;
    TColor ColorChannelMiddel() const;
    TColor ColorPeaks2And3() const;
    TColor ColorChannelDiff() const;
    void SetColorBackground(TColor Value);
    void SetColoChannelRight(TColor Value);
    void SetColorChannelLeft(TColor Value);
    void SetColorChannelMiddel(TColor Value);
    void SetColorPeaks2And3(TColor Value);
    void SetColorChannelDiff(TColor Value);

    // Style below 5 draws the wave, 5-99 the spectrum, above 99 nothing.
    void Render(const TWaveData &Wave, const TFFTData &Spectrum);
    void RenderWave(const TWaveData &Wave);
    void RenderFFT(const TFFTData &Spectrum);

    // nullptr restores the clock-seeded generator.
    void SetRandomSource(TRandomFn Fn);

    const std::vector<int32_t> &FFTPeacks() const { return FFFTPeacks; }
    const std::vector<int32_t> &FFTFallOff() const { return FFFTFallOff; }

    // The opaque colour a colour value is drawn with (desktop colours
    // resolved against the application palette).
    static QRgb ResolveColor(TColor Value);

    bool AllowClNoneColor = false;
    // 5 x 80: rows 0-9 background, rows 10-79 the bar colour.
    QImage PaletteBitmap;
    // The picture the frame shows; ARGB32, the size of RendedRect.
    QImage VideoBuffer;

private:
    TColor TakeColor(TColor Value, TColor Default) const;
    void BuildPalette();
    void DrawRing(int cx, int cy, bool FirstChannel, bool Wide, const TWaveData &Wave, QRgb Color);

    uint8_t fDrawMode = 0;
    std::vector<int32_t> FFFTPeacks;
    std::vector<int32_t> FFFTFallOff;
    QRect FRendedRect;
    QRgb FColorBackground = 0;
    QRgb FColorChannelRight = 0;
    QRgb FColorChannelLeft = 0;
    QRgb FColorChannelMiddel = 0;
    QRgb FColorPeaks2And3 = 0;
    QRgb FColorChannelDiff = 0;
    TRandomFn FRandom;
};

#include "media/TLDisplayRender.h"

TDisplayRender::TDisplayRender()
{
    SetRendedRect(QRect(0, 0, 110, 70));
}

TDisplayRender::~TDisplayRender() = default;

void TDisplayRender::SetRendedRect(const QRect &Value)
{
    FRendedRect = Value;
    VideoBuffer = QImage(qMax(1, Value.width()), qMax(1, Value.height()), QImage::Format_ARGB32);
    FFFTPeacks.resize(size_t(qMax(0, Value.width())), 0);
    FFFTFallOff.resize(size_t(qMax(0, Value.width())), 0);
}

QRgb TDisplayRender::ResolveColor(TColor)
{
    return qRgb(0, 0, 0);
}

TColor TDisplayRender::TakeColor(TColor Value, TColor) const
{
    return Value;
}

void TDisplayRender::BuildPalette() {}
void TDisplayRender::SetColorBackground(TColor Value)
{
    FColorBackgroundValue = Value;
}
void TDisplayRender::SetColoChannelRight(TColor Value)
{
    FColorChannelRightValue = Value;
}
void TDisplayRender::SetColorChannelLeft(TColor Value)
{
    FColorChannelLeftValue = Value;
}
void TDisplayRender::SetColorChannelMiddel(TColor Value)
{
    FColorChannelMiddelValue = Value;
}
void TDisplayRender::SetColorPeaks2And3(TColor Value)
{
    FColorPeaks2And3Value = Value;
}
void TDisplayRender::SetColorChannelDiff(TColor Value)
{
    FColorChannelDiffValue = Value;
}
void TDisplayRender::Render(const TWaveData &, const TFFTData &) {}
void TDisplayRender::RenderWave(const TWaveData &) {}
void TDisplayRender::RenderFFT(const TFFTData &) {}
void TDisplayRender::SetRandomSource(TRandomFn Fn)
{
    FRandom = std::move(Fn);
}
void TDisplayRender::DrawRing(int, int, bool, bool, const TWaveData &, QRgb) {}

/*
 * Answers the player's requests for sound analysis with fixed, neutral results: blocks, spectra
 * and waves come back empty, and a tick reports nothing new. Real state is kept only for the
 * ring's capacity, the strip size and the timer.
 */
#include "media/TLAudioAnalysis.h"

#include <QTimer>

TPcmRing::TPcmRing(int CapacityFrames) : FCapacity(CapacityFrames) {}
void TPcmRing::Push(const int16_t *, int, int, int) {}
std::function<void(const int16_t *, int, int, int)> TPcmRing::TapFn()
{
    return [this](const int16_t *p, int f, int c, int r) { Push(p, f, c, r); };
}
TPcmBlock TPcmRing::Latest(int) const
{
    return {};
}
uint64_t TPcmRing::TotalFrames() const
{
    return 0;
}
void TPcmRing::Clear() {}

bool FFTRadix2(std::vector<std::complex<float>> &)
{
    return false;
}
std::vector<int32_t> TSpectrumAnalyser::Process(const TPcmBlock &) const
{
    return {};
}
int TWaveAnalyser::FramesNeeded() const
{
    // With the defaults this is 215 * 4 = 860 frames, about 20 ms of sound at 44100 Hz.
    return SampleCount * SampleSkip;
}
TWaveAnalyser::TWave TWaveAnalyser::Process(const TPcmBlock &) const
{
    return {};
}
void SpectrumToStrip(const std::vector<int32_t> &, int, int, int, TFFTData &) {}
void WaveToStrip(const TWaveAnalyser::TWave &, int, int, int, TWaveData &) {}
bool PitchScalerEnabled(double Speed)
{
    // The comparison is exact, so even 1.0001 counts as away from normal speed.
    return Speed != 1.0;
}
int PitchForSpeed(double)
{
    return 1000;
}

// The timer is a child of the feed, so Qt deletes it along with the feed.
TPcmVisualFeed::TPcmVisualFeed(QObject *Parent) : QObject(Parent), FTimer(new QTimer(this)) {}
TPcmVisualFeed::~TPcmVisualFeed() = default;
void TPcmVisualFeed::SetStripSize(int Width, int Height)
{
    FWidth = Width;
    FHeight = Height;
}
void TPcmVisualFeed::PrepareForMedia() {}
void TPcmVisualFeed::Start() {}
void TPcmVisualFeed::Stop() {}
bool TPcmVisualFeed::Active() const
{
    return false;
}
bool TPcmVisualFeed::Tick()
{
    return false;
}

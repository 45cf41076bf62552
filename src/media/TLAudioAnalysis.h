// The audio side of the player's strip: a ring the back-end's PCM tap copies
// into on its own audio thread, the spectrum and wave analysers that turn the
// newest samples into values, the mappings of those values onto the strip's
// pixel columns, and the pitch value for a playing speed.
#pragma once

#include "media/TLDisplayRender.h"

#include <QObject>

#include <complex>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

class QTimer;

// The newest stretch of sound copied out of the ring: interleaved 16-bit
// frames.
struct TPcmBlock
{
    std::vector<int16_t> Samples; // Frames * Channels values
    int Frames = 0;
    int Channels = 0;
    int SampleRate = 0;
};

// Keeps the newest frames the back-end played. Push may run on any thread
// (the engine's audio thread) and only copies; the readers run on the user
// interface thread. A change of channel count or rate starts the ring over.
class TPcmRing
{
public:
    explicit TPcmRing(int CapacityFrames = 16384);

    void Push(const int16_t *Interleaved, int Frames, int Channels, int SampleRate);
    // A function of the back-end's tap signature that pushes into this ring.
    // The ring must outlive every copy of it.
    std::function<void(const int16_t *Interleaved, int Frames, int Channels, int SampleRate)> TapFn();

    // Up to Frames of the newest frames, oldest first.
    TPcmBlock Latest(int Frames) const;
    // Frames pushed since construction or the last Clear.
    uint64_t TotalFrames() const;
    void Clear();
    int CapacityFrames() const { return FCapacity; }

private:
    mutable std::mutex FLock;
    int FCapacity;
    std::vector<int16_t> FData; // FCapacity * FChannels values
    int FChannels = 0;
    int FSampleRate = 0;
    int FWritePos = 0; // next frame slot
    int FFilled = 0;   // frames held, up to FCapacity
    uint64_t FTotal = 0;
};

// In-place radix-2 transform; the size must be a power of two (other sizes
// are left untouched and false is answered).
bool FFTRadix2(std::vector<std::complex<float>> &Data);

// Spectrum of the newest FFTSize frames (channels mixed down): FFTSize / 2
// values in MinY..MaxY, logarithmic in the magnitude, bin k holding the
// frequency k * SampleRate / FFTSize.
class TSpectrumAnalyser
{
public:
    int FFTSize = 512;
    int MinY = 5;
    int MaxY = 70;
    // The range the analyser reports over, in dB below full scale.
    float FloorDB = 90.0f;

    std::vector<int32_t> Process(const TPcmBlock &Block) const;
};

// The wave of the newest frames: SampleCount values per channel, every
// SampleSkip-th frame, scaled from the 16-bit range onto MinY..MaxY.
class TWaveAnalyser
{
public:
    int MinY = 5;
    int MaxY = 70;
    int SampleCount = 215;
    int SampleSkip = 4;

    struct TWave
    {
        std::vector<int32_t> Channel1;
        std::vector<int32_t> Channel2; // empty for one channel
        int Channels = 0;
    };
    // Frames the analyser needs from the ring.
    int FramesNeeded() const;
    TWave Process(const TPcmBlock &Block) const;
};

// Spectrum values onto the strip: scale = MaxY div H (at least 1), step =
// count div W (at least 1), fd[i] = data[step * i] div scale within
// [5, H - 10]. Fd gets W entries.
void SpectrumToStrip(const std::vector<int32_t> &Data, int MaxY, int Width, int Height, TFFTData &Fd);
// Wave values onto the strip: X from the first channel, Y from the second,
// with one channel Y = X - 5. Wd gets W entries.
void WaveToStrip(const TWaveAnalyser::TWave &Wave, int MaxY, int Width, int Height, TWaveData &Wd);

// A pitch correction is only wanted away from normal speed.
bool PitchScalerEnabled(double Speed);
// The pitch that keeps the sound's pitch at a speed: round(1000 / speed) as
// a 16-bit value (4000 at 0.25, 500 at 2); 1000 for a speed that is not a
// positive finite number.
int PitchForSpeed(double Speed);

// Ties the ring, the two analysers and the renderer together for the strip:
// every 40 ms on the user-interface thread, when the ring got new frames, it
// analyses the newest sound, maps it onto the strip and renders one frame.
class TPcmVisualFeed : public QObject
{
    Q_OBJECT
public:
    static constexpr int VisualIntervalMSec = 40;

    explicit TPcmVisualFeed(QObject *Parent = nullptr);
    ~TPcmVisualFeed() override;

    TPcmRing &Ring() { return FRing; }
    TSpectrumAnalyser &Spectrum() { return FSpectrum; }
    TWaveAnalyser &Wave() { return FWave; }

    // The renderer fed (not owned); nullptr feeds nothing but still raises
    // OnVisualData.
    void SetRenderer(TDisplayRender *Renderer) { FRenderer = Renderer; }
    // Strip size; the wave analyser then takes one sample per column.
    void SetStripSize(int Width, int Height);
    // Analysers' range 0..255, as for media that has just opened.
    void PrepareForMedia();

    void Start();
    void Stop();
    bool Active() const;
    // One tick now (what the timer runs): false when the ring had nothing new.
    bool Tick();

    // After every tick that had new frames, with the block analysed.
    std::function<void(const TPcmBlock &Block)> OnVisualData;
    // After the renderer drew a frame.
    std::function<void()> OnRendered;

    const TWaveData &WaveStrip() const { return Fwd; }
    const TFFTData &SpectrumStrip() const { return Ffd; }

private:
    TPcmRing FRing;
    TSpectrumAnalyser FSpectrum;
    TWaveAnalyser FWave;
    TDisplayRender *FRenderer = nullptr;
    QTimer *FTimer = nullptr;
    uint64_t FLastTotal = 0;
    int FWidth = 0;
    int FHeight = 0;
    TWaveData Fwd;
    TFFTData Ffd;
};

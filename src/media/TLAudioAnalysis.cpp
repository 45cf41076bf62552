#include "media/TLAudioAnalysis.h"

#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace {

constexpr int kMaxChannels = 32;

bool IsPowerOfTwo(size_t n)
{
    return n >= 2 && (n & (n - 1)) == 0;
}

// A value scaled from the 16-bit sample range onto MinY..MaxY.
int32_t ScaleSample(int16_t s, int MinY, int MaxY)
{
    return MinY + int32_t((int64_t(s) + 32768) * (MaxY - MinY) / 65535);
}

} // namespace

// ---------------------------------------------------------------------------
// TPcmRing

TPcmRing::TPcmRing(int CapacityFrames) : FCapacity(std::max(1, CapacityFrames)) {}

void TPcmRing::Push(const int16_t *Interleaved, int Frames, int Channels, int SampleRate)
{
    if (!Interleaved || Frames <= 0 || Channels <= 0 || Channels > kMaxChannels)
        return;
    std::lock_guard<std::mutex> guard(FLock);
    if (Channels != FChannels || SampleRate != FSampleRate) {
        FChannels = Channels;
        FSampleRate = SampleRate;
        FData.assign(size_t(FCapacity) * size_t(Channels), 0);
        FWritePos = 0;
        FFilled = 0;
    }
    FTotal += uint64_t(Frames);
    // Only the newest frames fit.
    if (Frames > FCapacity) {
        Interleaved += size_t(Frames - FCapacity) * size_t(Channels);
        Frames = FCapacity;
    }
    while (Frames > 0) {
        const int run = std::min(Frames, FCapacity - FWritePos);
        std::memcpy(FData.data() + size_t(FWritePos) * size_t(Channels), Interleaved,
                    size_t(run) * size_t(Channels) * sizeof(int16_t));
        Interleaved += size_t(run) * size_t(Channels);
        Frames -= run;
        FWritePos = (FWritePos + run) % FCapacity;
        FFilled = std::min(FCapacity, FFilled + run);
    }
}

TPcmTapFn TPcmRing::TapFn()
{
    return [this](const int16_t *Interleaved, int Frames, int Channels, int SampleRate) {
        Push(Interleaved, Frames, Channels, SampleRate);
    };
}

TPcmBlock TPcmRing::Latest(int Frames) const
{
    TPcmBlock block;
    std::lock_guard<std::mutex> guard(FLock);
    const int n = std::clamp(Frames, 0, FFilled);
    block.Frames = n;
    block.Channels = FChannels;
    block.SampleRate = FSampleRate;
    block.Samples.resize(size_t(n) * size_t(FChannels));
    int from = (FWritePos - n + FCapacity) % FCapacity;
    int16_t *out = block.Samples.data();
    int left = n;
    while (left > 0) {
        const int run = std::min(left, FCapacity - from);
        std::memcpy(out, FData.data() + size_t(from) * size_t(FChannels),
                    size_t(run) * size_t(FChannels) * sizeof(int16_t));
        out += size_t(run) * size_t(FChannels);
        left -= run;
        from = (from + run) % FCapacity;
    }
    return block;
}

uint64_t TPcmRing::TotalFrames() const
{
    std::lock_guard<std::mutex> guard(FLock);
    return FTotal;
}

void TPcmRing::Clear()
{
    std::lock_guard<std::mutex> guard(FLock);
    FWritePos = 0;
    FFilled = 0;
    FTotal = 0;
}

// ---------------------------------------------------------------------------
// Analysers

bool FFTRadix2(std::vector<std::complex<float>> &Data)
{
    const size_t n = Data.size();
    if (!IsPowerOfTwo(n))
        return false;
    // Bit-reversed order first, then the butterflies in place.
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(Data[i], Data[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        const double angle = -2.0 * std::numbers::pi / double(len);
        const std::complex<float> wlen(float(std::cos(angle)), float(std::sin(angle)));
        for (size_t i = 0; i < n; i += len) {
            std::complex<float> w(1.0f, 0.0f);
            for (size_t k = 0; k < len / 2; ++k) {
                const std::complex<float> u = Data[i + k];
                const std::complex<float> v = Data[i + k + len / 2] * w;
                Data[i + k] = u + v;
                Data[i + k + len / 2] = u - v;
                w *= wlen;
            }
        }
    }
    return true;
}

std::vector<int32_t> TSpectrumAnalyser::Process(const TPcmBlock &Block) const
{
    const size_t n = IsPowerOfTwo(size_t(std::max(0, FFTSize))) ? size_t(FFTSize) : 512;
    std::vector<int32_t> out(n / 2, MinY);
    const int channels = Block.Channels;
    if (channels <= 0 || Block.Frames <= 0 || Block.Samples.size() < size_t(Block.Frames) * size_t(channels))
        return out;

    // The newest n frames, channels mixed down; a shorter block is padded with
    // silence in front. Hann window against leakage between bins.
    std::vector<std::complex<float>> data(n);
    const size_t frames = std::min(n, size_t(Block.Frames));
    const size_t first = size_t(Block.Frames) - frames;
    const size_t pad = n - frames;
    double windowSum = 0.0;
    for (size_t i = 0; i < n; ++i) {
        const double w = 0.5 * (1.0 - std::cos(2.0 * std::numbers::pi * double(i) / double(n - 1)));
        windowSum += w;
        if (i < pad)
            continue;
        const int16_t *frame = Block.Samples.data() + (first + i - pad) * size_t(channels);
        double sum = 0.0;
        for (int c = 0; c < channels; ++c)
            sum += frame[c];
        data[i] = std::complex<float>(float(sum / channels / 32768.0 * w), 0.0f);
    }
    FFTRadix2(data);

    const float floorDB = FloorDB > 0.0f && std::isfinite(FloorDB) ? FloorDB : 90.0f;
    for (size_t k = 0; k < n / 2; ++k) {
        // Amplitude relative to a full-scale sine, then decibels onto the range.
        const double amplitude = 2.0 * double(std::abs(data[k])) / windowSum;
        const double db = 20.0 * std::log10(std::max(amplitude, 1e-12));
        double t = (db + floorDB) / floorDB;
        // Odd samples must not turn into odd bars.
        if (!std::isfinite(t))
            t = 0.0;
        t = std::clamp(t, 0.0, 1.0);
        out[k] = MinY + int32_t(std::lround(t * (MaxY - MinY)));
    }
    return out;
}

int TWaveAnalyser::FramesNeeded() const
{
    return std::max(0, SampleCount) * std::max(1, SampleSkip);
}

TWaveAnalyser::TWave TWaveAnalyser::Process(const TPcmBlock &Block) const
{
    TWave wave;
    const int count = std::max(0, SampleCount);
    const int skip = std::max(1, SampleSkip);
    const int channels = Block.Channels;
    wave.Channels = channels;
    const bool valid =
        channels > 0 && Block.Frames > 0 && Block.Samples.size() >= size_t(Block.Frames) * size_t(channels);
    const int32_t silence = ScaleSample(0, MinY, MaxY);
    wave.Channel1.assign(size_t(count), silence);
    if (channels >= 2)
        wave.Channel2.assign(size_t(count), silence);
    if (!valid)
        return wave;
    // The newest FramesNeeded frames, every skip-th of them; a block too short
    // leaves silence at the end.
    const int needed = FramesNeeded();
    const int first = std::max(0, Block.Frames - needed);
    for (int i = 0; i < count; ++i) {
        const int frame = first + i * skip;
        if (frame >= Block.Frames)
            break;
        const int16_t *p = Block.Samples.data() + size_t(frame) * size_t(channels);
        wave.Channel1[size_t(i)] = ScaleSample(p[0], MinY, MaxY);
        if (channels >= 2)
            wave.Channel2[size_t(i)] = ScaleSample(p[1], MinY, MaxY);
    }
    return wave;
}

void SpectrumToStrip(const std::vector<int32_t> &Data, int MaxY, int Width, int Height, TFFTData &Fd)
{
    const int width = std::max(0, Width);
    Fd.assign(size_t(width), 0);
    const int scale = std::max(1, Height > 0 ? MaxY / Height : 1);
    const int step = std::max(1, width > 0 ? int(Data.size()) / width : 1);
    for (int i = 0; i < width; ++i) {
        const size_t index = size_t(step) * size_t(i);
        int v = index < Data.size() ? Data[index] / scale : 0;
        v = std::min(v, Height - 10);
        v = std::max(v, 5);
        Fd[size_t(i)] = v;
    }
}

void WaveToStrip(const TWaveAnalyser::TWave &Wave, int MaxY, int Width, int Height, TWaveData &Wd)
{
    const int width = std::max(0, Width);
    Wd.assign(size_t(width), QPoint(0, 0));
    const int scale = std::max(1, Height > 0 ? MaxY / Height : 1);
    const int step = std::max(1, width > 0 ? int(Wave.Channel1.size()) / width : 1);
    const bool stereo = Wave.Channels >= 2 && Wave.Channel2.size() == Wave.Channel1.size();
    for (int i = 0; i < width; ++i) {
        const size_t index = size_t(step) * size_t(i);
        if (index >= Wave.Channel1.size())
            break;
        const int x = Wave.Channel1[index] / scale;
        const int y = stereo ? Wave.Channel2[index] / scale : x - 5;
        Wd[size_t(i)] = QPoint(x, y);
    }
}

bool PitchScalerEnabled(double Speed)
{
    return Speed != 1.0;
}

int PitchForSpeed(double Speed)
{
    if (!std::isfinite(Speed) || Speed <= 0.0)
        return 1000;
    // Round half to even, as the rest of the player rounds.
    const double pitch = std::nearbyint(1000.0 / Speed);
    return int(std::clamp(pitch, 0.0, 65535.0));
}

// ---------------------------------------------------------------------------
// TPcmVisualFeed

TPcmVisualFeed::TPcmVisualFeed(QObject *Parent) : QObject(Parent), FTimer(new QTimer(this))
{
    FTimer->setObjectName(QStringLiteral("TimerVisualData"));
    FTimer->setInterval(VisualIntervalMSec);
    FTimer->setTimerType(Qt::PreciseTimer);
    connect(FTimer, &QTimer::timeout, this, [this] { Tick(); });
}

TPcmVisualFeed::~TPcmVisualFeed() = default;

void TPcmVisualFeed::SetStripSize(int Width, int Height)
{
    FWidth = std::max(0, Width);
    FHeight = std::max(0, Height);
    FWave.SampleCount = std::max(1, FWidth);
    Fwd.assign(size_t(FWidth), QPoint(0, 0));
    Ffd.assign(size_t(FWidth), 0);
}

void TPcmVisualFeed::PrepareForMedia()
{
    // The last media's sound is not this one's.
    FRing.Clear();
    FLastTotal = 0;
    FSpectrum.MinY = 0;
    FSpectrum.MaxY = 255;
    FWave.MinY = 0;
    FWave.MaxY = 255;
}

void TPcmVisualFeed::Start()
{
    FLastTotal = FRing.TotalFrames();
    FTimer->start();
}

void TPcmVisualFeed::Stop()
{
    FTimer->stop();
}

bool TPcmVisualFeed::Active() const
{
    return FTimer->isActive();
}

bool TPcmVisualFeed::Tick()
{
    const uint64_t total = FRing.TotalFrames();
    if (total == FLastTotal)
        return false;
    FLastTotal = total;
    const TPcmBlock block = FRing.Latest(std::max(FSpectrum.FFTSize, FWave.FramesNeeded()));
    if (OnVisualData)
        OnVisualData(block);
    const int mode = FRenderer ? FRenderer->RenderMode() : 0;
    if (mode < 5)
        WaveToStrip(FWave.Process(block), FWave.MaxY, FWidth, FHeight, Fwd);
    else if (mode <= 9)
        SpectrumToStrip(FSpectrum.Process(block), FSpectrum.MaxY, FWidth, FHeight, Ffd);
    else
        return true;
    if (FRenderer) {
        FRenderer->Render(Fwd, Ffd);
        if (OnRendered)
            OnRendered();
    }
    return true;
}

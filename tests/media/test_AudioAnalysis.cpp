#include "media/TLAudioAnalysis.h"
#include "media/engines/TLVLCMMWrapper.h"

#include "MediaFixtures.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <numbers>
#include <thread>

namespace {

TPcmBlock Sine(double Frequency, int SampleRate, int Frames, int Channels, double Amplitude = 0.8)
{
    TPcmBlock b;
    b.Frames = Frames;
    b.Channels = Channels;
    b.SampleRate = SampleRate;
    b.Samples.resize(size_t(Frames) * size_t(Channels));
    for (int i = 0; i < Frames; ++i) {
        const double v = Amplitude * 32767.0 * std::sin(2.0 * std::numbers::pi * Frequency * i / SampleRate);
        for (int c = 0; c < Channels; ++c)
            b.Samples[size_t(i) * size_t(Channels) + size_t(c)] = int16_t(std::lround(v));
    }
    return b;
}

// A strip of the given size fed by a feed, as the player frame wires them.
struct StripRig
{
    TPcmVisualFeed feed;
    TDisplayRender render;
    StripRig(int Width, int Height, uint8_t Mode)
    {
        render.SetRendedRect(QRect(0, 0, Width, Height));
        render.SetRenderMode(Mode);
        feed.SetRenderer(&render);
        feed.SetStripSize(Width, Height);
        feed.PrepareForMedia();
    }
};

int ArgMax(const std::vector<int32_t> &v)
{
    return int(std::max_element(v.begin(), v.end()) - v.begin());
}

} // namespace

TEST(AudioAnalysis, TransformOfAPureToneHasOneBin)
{
    std::vector<std::complex<float>> data(64);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = float(std::cos(2.0 * std::numbers::pi * 5.0 * double(i) / 64.0));
    ASSERT_TRUE(FFTRadix2(data));
    for (size_t k = 0; k < 32; ++k)
        EXPECT_NEAR(std::abs(data[k]), k == 5 ? 32.0f : 0.0f, 1e-3f) << k;
    std::vector<std::complex<float>> odd(48);
    EXPECT_FALSE(FFTRadix2(odd));
}

// A sine of known frequency peaks in the bin and strip column the frequency
// says: bin = f * N / rate, column = bin div (bins div width).
TEST(AudioAnalysis, SinePeaksWhereItsFrequencySays)
{
    const struct
    {
        double f;
        int rate, channels, width;
    } cases[] = {
        {1000.0, 44100, 2, 64}, {3000.0, 44100, 2, 128},  {5512.5, 44100, 1, 256},
        {440.0, 48000, 2, 50},  {12000.0, 48000, 1, 100},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.f);
        TSpectrumAnalyser a;
        a.MinY = 0;
        a.MaxY = 255;
        const std::vector<int32_t> spectrum = a.Process(Sine(c.f, c.rate, 4096, c.channels));
        ASSERT_EQ(spectrum.size(), 256u);
        const double bin = c.f * 512.0 / c.rate;
        EXPECT_NEAR(ArgMax(spectrum), bin, 0.51);
        EXPECT_GE(spectrum[size_t(std::lround(bin))], 245); // -2 dB of 0.8 full scale
        EXPECT_LE(spectrum[size_t(std::lround(bin)) + 20], 60);

        const int H = 60;
        TFFTData fd;
        SpectrumToStrip(spectrum, a.MaxY, c.width, H, fd);
        ASSERT_EQ(fd.size(), size_t(c.width));
        const int step = std::max(1, 256 / c.width);
        const int column = int(std::max_element(fd.begin(), fd.end()) - fd.begin());
        EXPECT_NEAR(column, bin / step, 1.0);
        EXPECT_EQ(fd[size_t(column)], H - 10);
    }
}

// The same through a tone that sox made, read back as raw 16-bit samples and
// fed through the ring as a back-end's tap would.
TEST(AudioAnalysis, SoxToneThroughTheRingPeaksAtItsBin)
{
    const QString sox = QStandardPaths::findExecutable(QStringLiteral("sox"));
    if (sox.isEmpty())
        GTEST_SKIP() << "sox missing";
    QTemporaryDir dir;
    const QString raw = dir.filePath(QStringLiteral("tone.raw"));
    QProcess p;
    p.start(sox, {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"), QStringLiteral("-c"),
                  QStringLiteral("2"), QStringLiteral("-b"), QStringLiteral("16"), QStringLiteral("-e"),
                  QStringLiteral("signed-integer"), QStringLiteral("-L"), raw, QStringLiteral("synth"),
                  QStringLiteral("0.2"), QStringLiteral("sine"), QStringLiteral("2000"), QStringLiteral("vol"),
                  QStringLiteral("0.5")});
    ASSERT_TRUE(p.waitForFinished(20000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    QFile f(raw);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    const auto *samples = reinterpret_cast<const int16_t *>(bytes.constData());
    const int frames = int(bytes.size() / 4);
    ASSERT_GT(frames, 4000);

    TPcmRing ring;
    auto tap = ring.TapFn();
    for (int at = 0; at < frames; at += 441)
        tap(samples + size_t(at) * 2, std::min(441, frames - at), 2, 44100);
    const TPcmBlock block = ring.Latest(512);
    EXPECT_EQ(block.Frames, 512);
    EXPECT_EQ(block.Channels, 2);
    EXPECT_EQ(block.SampleRate, 44100);
    TSpectrumAnalyser a;
    EXPECT_NEAR(ArgMax(a.Process(block)), 2000.0 * 512 / 44100, 0.51);
}

TEST(AudioAnalysis, SilenceAndEmptyBlocksGiveTheFloor)
{
    TSpectrumAnalyser a;
    TPcmBlock silence;
    silence.Frames = 600;
    silence.Channels = 2;
    silence.Samples.assign(1200, 0);
    for (const TPcmBlock &b : {TPcmBlock{}, silence}) {
        const std::vector<int32_t> s = a.Process(b);
        ASSERT_EQ(s.size(), 256u);
        EXPECT_EQ(*std::min_element(s.begin(), s.end()), 5);
        EXPECT_EQ(*std::max_element(s.begin(), s.end()), 5);
    }
    // A block that says it holds more than it does is refused, not read past.
    TPcmBlock lying = silence;
    lying.Frames = 100000;
    EXPECT_EQ(a.Process(lying), std::vector<int32_t>(256, 5));
    EXPECT_EQ(TWaveAnalyser().Process(lying).Channel1.size(), 215u);
}

TEST(AudioAnalysis, WaveTakesEverySkipthFrameOfTheNewest)
{
    TWaveAnalyser w;
    w.MinY = 0;
    w.MaxY = 255;
    w.SampleCount = 4;
    w.SampleSkip = 4;
    EXPECT_EQ(w.FramesNeeded(), 16);
    TPcmBlock b;
    b.Channels = 2;
    b.Frames = 20;
    for (int i = 0; i < 20; ++i) {
        b.Samples.push_back(int16_t(i < 4 ? 32767 : -32768)); // first channel: low after the 4th frame
        b.Samples.push_back(int16_t(i % 4 == 0 ? 32767 : 0)); // second: high on every 4th frame
    }
    const TWaveAnalyser::TWave wave = w.Process(b);
    EXPECT_EQ(wave.Channels, 2);
    EXPECT_EQ(wave.Channel1, (std::vector<int32_t>{0, 0, 0, 0}));
    EXPECT_EQ(wave.Channel2, (std::vector<int32_t>{255, 255, 255, 255}));
    // Defaults of a new analyser.
    TWaveAnalyser d;
    EXPECT_EQ(d.SampleCount, 215);
    EXPECT_EQ(d.SampleSkip, 4);
    EXPECT_EQ(d.MinY, 5);
    EXPECT_EQ(d.MaxY, 70);
}

TEST(AudioAnalysis, SpectrumOntoTheStripScalesStepsAndClamps)
{
    const struct
    {
        std::vector<int32_t> data;
        int maxY, width, height;
        TFFTData expected;
    } cases[] = {
        // scale 255 div 30 = 8, step 8 div 4 = 2: data[0], [2], [4], [6]
        {{0, 99, 80, 99, 160, 99, 255, 99}, 255, 4, 30, {5, 10, 20, 20}},
        // scale 70 div 100 = 0 -> 1; step 2 div 4 = 0 -> 1; past the data: 0 -> 5
        {{70, 3}, 70, 4, 100, {70, 5, 5, 5}},
        // a strip lower than 15 rows: at most H-10 first, then at least 5
        {{255, 255}, 255, 2, 12, {5, 5}},
        {{}, 255, 0, 30, {}},
    };
    for (const auto &c : cases) {
        TFFTData fd{1, 2, 3};
        SpectrumToStrip(c.data, c.maxY, c.width, c.height, fd);
        EXPECT_EQ(fd, c.expected) << c.width << "x" << c.height;
    }
}

TEST(AudioAnalysis, WaveOntoTheStripMonoDrawsTheSecondLineFiveBelow)
{
    TWaveAnalyser::TWave stereo{{0, 80, 160, 240}, {16, 32, 48, 64}, 2};
    TWaveAnalyser::TWave mono{{0, 80, 160, 240}, {}, 1};
    TWaveData wd;
    // scale 255 div 32 = 7, step 4 div 2 = 2
    WaveToStrip(stereo, 255, 2, 32, wd);
    EXPECT_EQ(wd, (TWaveData{QPoint(0, 2), QPoint(22, 6)}));
    WaveToStrip(mono, 255, 4, 32, wd);
    EXPECT_EQ(wd, (TWaveData{QPoint(0, -5), QPoint(11, 6), QPoint(22, 17), QPoint(34, 29)}));
}

TEST(AudioAnalysis, PitchKeepsTheSoundAtEverySpeed)
{
    const struct
    {
        double speed;
        int pitch;
        bool enabled;
    } cases[] = {
        {0.25, 4000, true},   {0.5, 2000, true},          {0.75, 1333, true},
        {1.0, 1000, false},   {1.25, 800, true},          {1.5, 667, true},
        {1.75, 571, true},    {2.0, 500, true},           {0.0, 1000, true},
        {-1.0, 1000, true},   {std::nan(""), 1000, true}, {std::numeric_limits<double>::infinity(), 1000, true},
        {0.001, 65535, true},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(PitchForSpeed(c.speed), c.pitch) << c.speed;
        EXPECT_EQ(PitchScalerEnabled(c.speed), c.enabled) << c.speed;
    }
}

TEST(AudioAnalysis, RingKeepsTheNewestFramesAndStartsOverOnAFormatChange)
{
    TPcmRing ring(10);
    std::vector<int16_t> a(14);
    for (int i = 0; i < 14; ++i)
        a[size_t(i)] = int16_t(i);
    ring.Push(a.data(), 7, 1, 8000);
    ring.Push(a.data() + 7, 7, 1, 8000);
    EXPECT_EQ(ring.TotalFrames(), 14u);
    TPcmBlock b = ring.Latest(100);
    EXPECT_EQ(b.Frames, 10);
    EXPECT_EQ(b.Samples, (std::vector<int16_t>{4, 5, 6, 7, 8, 9, 10, 11, 12, 13}));
    EXPECT_EQ(ring.Latest(3).Samples, (std::vector<int16_t>{11, 12, 13}));
    // One push larger than the ring keeps its own newest frames.
    ring.Push(a.data(), 14, 1, 8000);
    EXPECT_EQ(ring.Latest(2).Samples, (std::vector<int16_t>{12, 13}));
    // Stereo now: the mono frames are gone.
    ring.Push(a.data(), 2, 2, 8000);
    b = ring.Latest(100);
    EXPECT_EQ(b.Channels, 2);
    EXPECT_EQ(b.Samples, (std::vector<int16_t>{0, 1, 2, 3}));
    // Nonsense from a tap changes nothing.
    ring.Push(nullptr, 5, 2, 8000);
    ring.Push(a.data(), -1, 2, 8000);
    ring.Push(a.data(), 1, 0, 8000);
    EXPECT_EQ(ring.Latest(100).Frames, 2);
    ring.Clear();
    EXPECT_EQ(ring.Latest(100).Frames, 0);
    EXPECT_EQ(ring.TotalFrames(), 0u);
}

// A producer on its own thread (the engine's audio thread) and a reader on
// this one: every block read is a run of consecutive frames, never a torn
// mix of old and new.
TEST(AudioAnalysis, RingUnderAProducerThread)
{
    TPcmRing ring(1000);
    std::atomic<bool> done{false};
    std::thread producer([&] {
        std::vector<int16_t> block(2 * 97);
        uint16_t counter = 0;
        for (int n = 0; n < 3000; ++n) {
            for (int i = 0; i < 97; ++i, ++counter) {
                block[size_t(2 * i)] = int16_t(counter);
                block[size_t(2 * i + 1)] = int16_t(~counter);
            }
            ring.Push(block.data(), 97, 2, 44100);
        }
        done = true;
    });
    int reads = 0;
    while (!done || reads < 10) {
        const TPcmBlock b = ring.Latest(600);
        for (int i = 0; i < b.Frames; ++i) {
            const uint16_t first = uint16_t(b.Samples[size_t(2 * i)]);
            ASSERT_EQ(uint16_t(b.Samples[size_t(2 * i + 1)]), uint16_t(~first));
            if (i > 0) {
                ASSERT_EQ(first, uint16_t(uint16_t(b.Samples[size_t(2 * i - 2)]) + 1));
            }
        }
        ++reads;
    }
    producer.join();
    EXPECT_EQ(ring.TotalFrames(), 3000u * 97u);
}

// The feed ticks every 40 ms while started; a tick with new sound analyses it
// and renders a frame of the strip, a tick without new sound does nothing.
TEST(AudioAnalysis, FeedRendersNewSoundEveryFortyMilliseconds)
{
    StripRig rig(128, 60, 6);
    TPcmVisualFeed &feed = rig.feed;
    TDisplayRender &render = rig.render;
    EXPECT_EQ(feed.Spectrum().MaxY, 255);
    EXPECT_EQ(feed.Wave().SampleCount, 128);
    auto *timer = feed.findChild<QTimer *>(QStringLiteral("TimerVisualData"));
    ASSERT_NE(timer, nullptr);
    EXPECT_LE(timer->interval(), 40);

    int rendered = 0;
    feed.OnRendered = [&] { ++rendered; };
    EXPECT_FALSE(feed.Tick());

    std::atomic<bool> stop{false};
    auto tap = feed.Ring().TapFn();
    std::thread producer([&] {
        const TPcmBlock tone = Sine(3000.0, 44100, 441, 2);
        while (!stop) {
            tap(tone.Samples.data(), tone.Frames, 2, 44100);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    feed.Start();
    EXPECT_TRUE(feed.Active());
    const bool ticked = QTest::qWaitFor([&] { return rendered >= 3; }, 10000);
    stop = true;
    producer.join();
    feed.Stop();
    ASSERT_TRUE(ticked);
    // 3 kHz lands near bin 35 of 256, column 17 of 128 (step 2).
    const TFFTData &fd = feed.SpectrumStrip();
    ASSERT_EQ(fd.size(), 128u);
    EXPECT_NEAR(int(std::max_element(fd.begin(), fd.end()) - fd.begin()), 17, 1);
    EXPECT_GT(render.FFTPeacks()[17], 40);

    // Once the ring is drained of news, a tick has nothing to do.
    feed.Tick();
    EXPECT_FALSE(feed.Tick());
}

TEST(AudioAnalysis, FeedInWaveModesFillsTheWaveStrip)
{
    StripRig rig(100, 32, 0);
    TPcmVisualFeed &feed = rig.feed;
    TDisplayRender &render = rig.render;
    const TPcmBlock mono = Sine(100.0, 8000, 2000, 1);
    feed.Ring().Push(mono.Samples.data(), mono.Frames, 1, 8000);
    ASSERT_TRUE(feed.Tick());
    const TWaveData &wd = feed.WaveStrip();
    ASSERT_EQ(wd.size(), 100u);
    for (const QPoint &p : wd)
        ASSERT_EQ(p.y(), p.x() - 5);
    // The next media starts from silence, not from the last one's sound.
    feed.PrepareForMedia();
    EXPECT_EQ(feed.Ring().Latest(100).Frames, 0);
    EXPECT_FALSE(feed.Tick());
    // Modes above 9 analyse nothing and draw nothing.
    render.SetRenderMode(12);
    int rendered = 0;
    feed.OnRendered = [&] { ++rendered; };
    feed.Ring().Push(mono.Samples.data(), 10, 1, 8000);
    EXPECT_TRUE(feed.Tick());
    EXPECT_EQ(rendered, 0);
}

// The whole road of the strip while media plays: the libvlc back-end offers
// its tap through OpenMedia, the tap fills the feed's ring on the engine's
// audio thread, and the feed's 40 ms ticks analyse the newest sound and draw
// the strip with its peak where the tone's frequency says.
TEST(AudioAnalysis, PlayingToneDrawsTheStripThroughTheBackEndsTap)
{
    QTemporaryDir dir;
    const QString tone = mediafixtures::MakeTone(dir.path(), QStringLiteral("tone.flac"), 2.0, 3000);
    ASSERT_FALSE(tone.isEmpty());
    TVLCMMWrapper::SetExtraInstanceOptions({QStringLiteral("--aout=adummy")});
    auto restore = qScopeGuard([] { TVLCMMWrapper::SetExtraInstanceOptions({}); });

    QWidget frame;
    frame.resize(320, 240);
    auto *dest = new QWidget(&frame);
    dest->resize(320, 240);
    frame.show();

    StripRig rig(128, 60, 6);
    TPcmVisualFeed &feed = rig.feed;
    TDisplayRender &render = rig.render;
    int rate = 0;
    std::vector<int> peakColumns;
    feed.OnVisualData = [&](const TPcmBlock &Block) { rate = Block.SampleRate; };
    feed.OnRendered = [&] {
        const TFFTData &fd = feed.SpectrumStrip();
        peakColumns.push_back(int(std::max_element(fd.begin(), fd.end()) - fd.begin()));
    };

    bool ended = false, offered = false;
    TBaseMMWrapper *w = OpenMedia(
        tone, dest, nullptr, nullptr, [&](TBaseMMWrapper *) { ended = true; }, nullptr, nullptr,
        [&](TBaseMMWrapper *Sender, bool Tap) {
            offered = Tap;
            if (Tap)
                Sender->SetPcmTap(feed.Ring().TapFn());
        },
        mmselVLC);
    ASSERT_NE(w, nullptr);
    feed.Start();
    EXPECT_TRUE(QTest::qWaitFor([&] { return ended || peakColumns.size() >= 5; }, 20000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return ended; }, 20000));
    feed.Stop();
    w->Stop();
    delete w;
    EXPECT_TRUE(offered);
    ASSERT_GE(peakColumns.size(), 3u);
    ASSERT_GT(rate, 0);
    // bin = f * 512 / rate, two bins per column
    const double column = 3000.0 * 512 / rate / 2;
    int near = 0;
    for (int c : peakColumns)
        near += std::abs(c - column) <= 1.0;
    EXPECT_GE(near, int(peakColumns.size()) - 1) << "rate " << rate;
    EXPECT_GT(render.FFTPeacks()[size_t(std::lround(column))], 30);
}

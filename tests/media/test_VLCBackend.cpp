// The libvlc back-end on real files made by ffmpeg, with libvlc's silent
// audio output and its memory video output.
#include "media/engines/TLVLCMMWrapper.h"

#include "MediaFixtures.h"
#include "TestSupport.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QThread>
#include <QWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>

#include <link.h>

using testsupport::WaitFor;

namespace {

// Records which events came, how often and on which thread.
struct TEventLog
{
    int Open = 0, Error = 0, Ended = 0, MultiAudio = 0, Subs = 0;
    bool AllOnUiThread = true;
    void Wire(TBaseMMWrapper &w)
    {
        auto note = [this](int &counter) {
            return [this, &counter](TBaseMMWrapper *) {
                ++counter;
                AllOnUiThread &= QThread::currentThread() == qApp->thread();
            };
        };
        w.OnMediaOpen = note(Open);
        w.OnMediaError = note(Error);
        w.OnMediaEnded = note(Ended);
        w.OnMediaMultiAudio = note(MultiAudio);
        w.OnMediaSubsFound = note(Subs);
    }
};

class VLCBackendTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        TVLCMMWrapper::SetExtraInstanceOptions({QStringLiteral("--aout=adummy")});
        Dir = new QTemporaryDir;
        Mp3 = mediafixtures::MakeTone(Dir->path(), QStringLiteral("tone.mp3"));
        Flac = mediafixtures::MakeTone(Dir->path(), QStringLiteral("tone.flac"));
        Ogg = mediafixtures::MakeTone(Dir->path(), QStringLiteral("tone.ogg"));
        Film = mediafixtures::MakeFilm(Dir->path(), 3.0);
        Broken = mediafixtures::MakeBroken(Dir->path());
    }
    static void TearDownTestSuite()
    {
        TVLCMMWrapper::SetExtraInstanceOptions({});
        delete Dir;
    }
    void SetUp() override
    {
        ASSERT_FALSE(Mp3.isEmpty());
        ASSERT_FALSE(Film.isEmpty());
        Frame.resize(320, 240);
        Dest = new QWidget(&Frame);
        Dest->resize(320, 240);
        Frame.show();
    }

    static inline QTemporaryDir *Dir = nullptr;
    static inline QString Mp3, Flac, Ogg, Film, Broken;
    QWidget Frame;
    QWidget *Dest = nullptr;
};

} // namespace

// Sound files are found to be sound before playing and get the engine's
// visualisation; they open, report their length once open and end.
TEST_F(VLCBackendTest, SoundFilesAreSoundWithVisualisation)
{
    for (const QString &file : {Mp3, Flac, Ogg}) {
        SCOPED_TRACE(file.toStdString());
        TVLCMMWrapper w;
        TEventLog log;
        log.Wire(w);
        ASSERT_TRUE(w.OpenMedia(file, Dest));
        EXPECT_EQ(w.DetectedMediaType(), dmtAudio);
        EXPECT_TRUE(w.InstanceOptions().contains(QStringLiteral("--audio-visual=goom")));
        EXPECT_EQ(w.CurrentMediaPath(), file);
        ASSERT_TRUE(WaitFor([&] { return log.Ended > 0; }, 20000));
        EXPECT_EQ(log.Open, 1);
        EXPECT_EQ(log.Error, 0);
        EXPECT_NEAR(double(w.MediaDurationMSec()), 2000.0, 150.0);
        EXPECT_TRUE(log.AllOnUiThread);
    }
}

// A film: video, no visualisation option; two audio tracks (libvlc's
// "disable" entry left out) and two subtitle tracks listed with the
// "disable" entry first, so three; out-of-range entries give neutral values;
// the picture reaches the player control.
TEST_F(VLCBackendTest, FilmListsTracksAndShowsPictures)
{
    TVLCMMWrapper w;
    TEventLog log;
    log.Wire(w);
    ASSERT_TRUE(w.OpenMedia(Film, Dest));
    EXPECT_EQ(w.DetectedMediaType(), dmtVideo);
    EXPECT_FALSE(w.InstanceOptions().contains(QStringLiteral("--audio-visual=goom")));
    EXPECT_EQ(w.AudioCount(), -1); // not asked before the first time change
    ASSERT_TRUE(WaitFor([&] { return log.MultiAudio > 0 && log.Subs > 0; }, 20000));
    EXPECT_EQ(w.AudioCount(), 2);
    EXPECT_EQ(w.SubtitleCount(), 3);
    EXPECT_NE(w.AudioID(0), w.AudioID(1));
    EXPECT_GE(w.AudioID(0), 0);
    EXPECT_EQ(w.AudioID(2), 0);
    EXPECT_EQ(w.AudioDescription(2), QString());
    EXPECT_EQ(w.SubtitleID(0), -1); // libvlc's "disable" choice
    EXPECT_EQ(w.SubtitleDescription(3), QString());
    EXPECT_EQ(w.SubtitleID(3), 0);
    EXPECT_FALSE(w.SubtitleDescription(1).isEmpty());

    // Choosing the second audio track and a subtitle track reaches libvlc.
    w.SetAudioCurrent(w.AudioID(1));
    EXPECT_TRUE(WaitFor([&] { return w.AudioCurrent() == w.AudioID(1); }));
    w.SetSubtitleCurrent(w.SubtitleID(1));
    EXPECT_TRUE(WaitFor([&] { return w.SubtitleCurrent() == w.SubtitleID(1); }));

    QWidget *view = w.VideoHandle();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->parentWidget(), Dest);
    EXPECT_TRUE(WaitFor([&] { return w.HasVideo(); }, 10000));
    // A frame of the test pattern: not all black.
    EXPECT_TRUE(WaitFor(
        [&] {
            const QImage img = view->grab().toImage();
            return img.pixelColor(img.width() / 4, img.height() / 2) != QColor(Qt::black);
        },
        10000));
    EXPECT_TRUE(log.AllOnUiThread);
}

// Play after Pause resumes where it paused; Play after Stop starts again
// from the beginning.
TEST_F(VLCBackendTest, PlayResumesAfterPauseAndRestartsAfterStop)
{
    TVLCMMWrapper w;
    TEventLog log;
    log.Wire(w);
    ASSERT_TRUE(w.OpenMedia(Film, Dest));
    ASSERT_TRUE(WaitFor([&] { return w.MediaPositionMSec() >= 800; }, 20000));
    w.Pause();
    ASSERT_TRUE(WaitFor([&] { return w.PlayState() == mmsPaused; }));
    const int64_t paused = w.MediaPositionMSec();
    EXPECT_GE(paused, 800);
    w.Play();
    ASSERT_TRUE(WaitFor([&] { return w.PlayState() == mmsPlaying; }));
    EXPECT_GE(w.MediaPositionMSec(), paused);
    w.SetSpeedRate(1.5);
    EXPECT_NEAR(w.SpeedRate(), 1.5, 1e-6);

    w.Stop();
    EXPECT_EQ(w.PlayState(), mmsStopped);
    w.Play();
    ASSERT_TRUE(WaitFor([&] { return w.PlayState() == mmsPlaying; }));
    EXPECT_LT(w.MediaPositionMSec(), paused);
    w.Close();
    EXPECT_NE(w.PlayState(), mmsPlaying);
    EXPECT_EQ(log.Open, 1);
}

// A track that ended is at its end (not where libvlc's clock stopped);
// Play then starts it again from the beginning and it plays to its end
// again, as one medium (no second open).
TEST_F(VLCBackendTest, PlayAfterTheEndStartsTheTrackAgain)
{
    const QString tone = mediafixtures::MakeSoxTone(Dir->path(), QStringLiteral("short.wav"), 1.5);
    ASSERT_FALSE(tone.isEmpty());
    TVLCMMWrapper w;
    TEventLog log;
    log.Wire(w);
    ASSERT_TRUE(w.OpenMedia(tone, Dest));
    ASSERT_TRUE(WaitFor([&] { return log.Ended == 1; }, 20000));
    EXPECT_EQ(w.PlayState(), mmsStopped);
    EXPECT_NEAR(double(w.MediaDurationMSec()), 1500.0, 100.0);
    EXPECT_EQ(w.MediaPositionMSec(), w.MediaDurationMSec());

    w.Play();
    ASSERT_TRUE(WaitFor([&] { return w.PlayState() == mmsPlaying; }, 10000)) << "Play after the end did nothing";
    EXPECT_LT(w.MediaPositionMSec(), 1000);
    ASSERT_TRUE(WaitFor([&] { return log.Ended == 2; }, 20000));
    EXPECT_EQ(w.MediaPositionMSec(), w.MediaDurationMSec());
    EXPECT_EQ(log.Open, 1);
    EXPECT_EQ(log.Error, 0);
    EXPECT_TRUE(log.AllOnUiThread);
}

// A file that is not there or that holds no media opens (the engine finds
// out later) and then reports the failure through OnMediaError with a text.
TEST_F(VLCBackendTest, MissingOrBrokenFileReportsAnError)
{
    for (const QString &file : {Dir->filePath(QStringLiteral("missing.mp3")), Broken}) {
        SCOPED_TRACE(file.toStdString());
        TVLCMMWrapper w;
        TEventLog log;
        log.Wire(w);
        ASSERT_TRUE(w.OpenMedia(file, Dest));
        EXPECT_EQ(w.DetectedMediaType(), dmtUnknown);
        ASSERT_TRUE(WaitFor([&] { return log.Error + log.Ended > 0; }, 20000));
        if (log.Error > 0) {
            EXPECT_FALSE(w.LastError().isEmpty());
        }
        // libvlc may call a broken file "playing" for a moment; a missing
        // one never opens.
        if (file != Broken) {
            EXPECT_EQ(log.Error, 1);
            EXPECT_EQ(log.Open, 0);
        }
        EXPECT_TRUE(log.AllOnUiThread);
    }
}

// A film whose data is noise opens, and libvlc ends it at once without
// playing anything: that is reported as a failure, never as the end of a
// track (which the player would repeat).
TEST_F(VLCBackendTest, MediumThatNeverPlaysIsAFailureNotAnEnd)
{
    const QString noise = mediafixtures::MakeFilmHeaderWithNoise(Dir->path());
    ASSERT_FALSE(noise.isEmpty());
    TVLCMMWrapper w;
    TEventLog log;
    log.Wire(w);
    ASSERT_TRUE(w.OpenMedia(noise, Dest));
    ASSERT_TRUE(WaitFor([&] { return log.Error + log.Ended > 0; }, 20000));
    QCoreApplication::processEvents();
    EXPECT_EQ(log.Error, 1);
    EXPECT_EQ(log.Ended, 0);
    EXPECT_FALSE(w.LastError().isEmpty());
}

// Through OpenMedia, as the player frame opens: the frame sets its tap when
// told that one is offered, and the decoded sound reaches it in blocks
// while the media plays; without an audio device the back-end neither
// crashes nor blocks, and it stops.
TEST_F(VLCBackendTest, TapReceivesDecodedSoundWhilePlaying)
{
    std::atomic<int> blocks{0}, frames{0}, channels{0}, rate{0};
    std::atomic<bool> offered{false};
    TEventLog log;
    TBaseMMWrapper *w = OpenMedia(
        Mp3, Dest, nullptr, nullptr, [&](TBaseMMWrapper *) { ++log.Ended; }, nullptr, nullptr,
        [&](TBaseMMWrapper *sender, bool tap) {
            offered = tap;
            if (tap)
                sender->SetPcmTap([&](const int16_t *pcm, int n, int ch, int r) {
                    (void)pcm[0];
                    ++blocks;
                    frames += n;
                    channels = ch;
                    rate = r;
                });
        },
        mmselVLC);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w, VLCWrapper);
    EXPECT_TRUE(offered);
    EXPECT_TRUE(w->OffersPcmTap());
    EXPECT_TRUE(static_cast<TVLCMMWrapper *>(w)->PlaysPcmItself());
    EXPECT_TRUE(WaitFor([&] { return log.Ended > 0; }, 20000));
    EXPECT_GT(blocks.load(), 10);
    EXPECT_EQ(channels.load(), 2);
    EXPECT_TRUE(rate == 44100 || rate == 48000) << rate;
    // Two seconds of sound went through the tap (allow for the resampler).
    EXPECT_NEAR(double(frames.load()) / rate, 2.0, 0.2);
    w->Stop();
    delete w;
    EXPECT_EQ(VLCWrapper, nullptr);
}

// A player that keeps saying it plays does not hold Pause, Stop and Close
// for ever.
TEST_F(VLCBackendTest, StopWaitIsBounded)
{
    class TStuckPlayer : public TVLCMMWrapper
    {
    protected:
        bool EngineReportsPlaying() override { return true; }
    };
    TStuckPlayer w;
    ASSERT_TRUE(w.OpenMedia(Film, Dest));
    w.SetStopWaitMSec(100);
    w.Pause();
    w.Stop();
    w.Close();
    SUCCEED(); // reaching this line is the test
}

// libvlc's plugins stay loaded when its players go: its tag-reading plugin
// leaves pointers to itself with the tag library, and a plugin loaded again
// at another place made the next file crash.
TEST_F(VLCBackendTest, PluginsStayLoadedBetweenPlayers)
{
    for (int round = 0; round < 2; ++round) {
        TVLCMMWrapper w;
        TEventLog log;
        log.Wire(w);
        ASSERT_TRUE(w.OpenMedia(Mp3, Dest));
        ASSERT_TRUE(WaitFor([&] { return log.Ended > 0; }, 20000));
    }
    int plugins = 0;
    dl_iterate_phdr(
        [](dl_phdr_info *info, size_t, void *count) {
            if (info->dlpi_name && std::strstr(info->dlpi_name, "/vlc/plugins/"))
                ++*static_cast<int *>(count);
            return 0;
        },
        &plugins);
    EXPECT_GT(plugins, 0);
}

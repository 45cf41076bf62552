// The Qt Multimedia back-end (GStreamer) on short files made by ffmpeg; it
// plays in real time, so the files last a second or so.
#include "media/engines/TLQtMMWrapper.h"
#include "media/engines/TLVLCMMWrapper.h"

#include "MediaFixtures.h"
#include "TestSupport.h"

#include <QApplication>
#include <QAudioOutput>
#include <QMediaPlayer>
#include <QTemporaryDir>
#include <QThread>
#include <QWidget>

#include <gtest/gtest.h>

using testsupport::WaitFor;

namespace {

struct TQtEventLog
{
    int Open = 0, Error = 0, Ended = 0, MultiAudio = 0, Subs = 0;
    bool OpenDuringOpenMedia = false;
    bool InOpen = false;
    void Wire(TBaseMMWrapper &w)
    {
        w.OnMediaOpen = [this](TBaseMMWrapper *) {
            ++Open;
            OpenDuringOpenMedia = InOpen;
        };
        w.OnMediaError = [this](TBaseMMWrapper *) { ++Error; };
        w.OnMediaEnded = [this](TBaseMMWrapper *) { ++Ended; };
        w.OnMediaMultiAudio = [this](TBaseMMWrapper *) { ++MultiAudio; };
        w.OnMediaSubsFound = [this](TBaseMMWrapper *) { ++Subs; };
    }
};

class QtBackendTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        Dir = new QTemporaryDir;
        Ogg = mediafixtures::MakeTone(Dir->path(), QStringLiteral("tone.ogg"), 1.0);
        Film = mediafixtures::MakeFilm(Dir->path(), 1.5);
        OnlyVlc = mediafixtures::MakeOnlyVlcPlays(Dir->path());
        Broken = mediafixtures::MakeBroken(Dir->path());
        SoxWav = mediafixtures::MakeSoxTone(Dir->path(), QStringLiteral("sox.wav"), 1.0);
        PictureAsSound = mediafixtures::MakePictureNamedAsSound(Dir->path());
        NoiseFilm = mediafixtures::MakeFilmHeaderWithNoise(Dir->path());
    }
    static void TearDownTestSuite() { delete Dir; }
    void SetUp() override
    {
        ASSERT_FALSE(Ogg.isEmpty());
        ASSERT_FALSE(Film.isEmpty());
        ASSERT_FALSE(OnlyVlc.isEmpty());
        ASSERT_FALSE(SoxWav.isEmpty());
        ASSERT_FALSE(PictureAsSound.isEmpty());
        ASSERT_FALSE(NoiseFilm.isEmpty());
        Frame.resize(320, 240);
        Dest = new QWidget(&Frame);
        Dest->resize(320, 240);
        Frame.show();
    }
    bool Open(TQtMMWrapper &w, TQtEventLog &log, const QString &file)
    {
        log.InOpen = true;
        const bool ok = w.OpenMedia(file, Dest);
        log.InOpen = false;
        return ok;
    }

    static inline QTemporaryDir *Dir = nullptr;
    static inline QString Ogg, Film, OnlyVlc, Broken, SoxWav, PictureAsSound, NoiseFilm;
    QWidget Frame;
    QWidget *Dest = nullptr;
};

} // namespace

// A sound file and a film open (the media facts are known when OpenMedia
// returns), play to their end and end once: stopped, back at the start.
TEST_F(QtBackendTest, OpensPlaysAndEndsOnce)
{
    struct TCase
    {
        QString file;
        int64_t duration;
        bool video;
    } cases[] = {{Ogg, 1000, false}, {Film, 1500, true}, {SoxWav, 1000, false}};
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        TQtMMWrapper w;
        TQtEventLog log;
        log.Wire(w);
        ASSERT_TRUE(Open(w, log, c.file));
        EXPECT_EQ(log.Open, 1);
        EXPECT_TRUE(log.OpenDuringOpenMedia);
        EXPECT_NEAR(double(w.MediaDurationMSec()), double(c.duration), 100.0);
        EXPECT_TRUE(w.CanSeek());
        ASSERT_TRUE(WaitFor([&] { return w.PlayState() == mmsPlaying || log.Ended > 0; }));
        EXPECT_TRUE(WaitFor([&] { return w.HasVideo() == c.video; }));
        if (c.video) {
            EXPECT_TRUE(WaitFor([&] { return w.OriginalVideoRect() == QRect(0, 0, 160, 120) || log.Ended; }));
            ASSERT_NE(w.VideoHandle(), nullptr);
            EXPECT_EQ(w.VideoHandle()->parentWidget(), Dest);
        }
        ASSERT_TRUE(WaitFor([&] { return log.Ended > 0; }, 15000));
        QCoreApplication::processEvents();
        EXPECT_EQ(log.Ended, 1);
        EXPECT_EQ(log.Error, 0);
        EXPECT_EQ(w.PlayState(), mmsStopped);
        EXPECT_EQ(w.MediaPositionMSec(), 0);
    }
}

// The film's two audio and two subtitle streams; no "disable" entry here;
// identifiers are the indexes; outside the list: empty name and 0.
TEST_F(QtBackendTest, StreamListsOfTheFilm)
{
    TQtMMWrapper w;
    TQtEventLog log;
    log.Wire(w);
    ASSERT_TRUE(Open(w, log, Film));
    ASSERT_TRUE(WaitFor([&] { return w.AudioCount() == 2 && w.SubtitleCount() == 2; }));
    EXPECT_GE(log.MultiAudio, 1);
    EXPECT_GE(log.Subs, 1);
    // A titled stream goes by its title; an untitled one by its language's
    // name (which this framework drops for two-letter codes, as GStreamer
    // gives the film's: the container tells it).
    EXPECT_EQ(w.AudioDescription(1), QStringLiteral("Kommentar"));
    EXPECT_EQ(w.AudioDescription(0), QStringLiteral("English"));
    EXPECT_EQ(w.SubtitleDescription(0), QStringLiteral("English"));
    EXPECT_EQ(w.SubtitleDescription(1), QStringLiteral("German"));
    EXPECT_EQ(w.AudioID(1), 1);
    EXPECT_EQ(w.AudioDescription(2), QString());
    EXPECT_EQ(w.AudioID(2), 0);
    EXPECT_EQ(w.SubtitleID(2), 0);

    // Volume in tenths, clamped to the scale; a rate the framework cannot
    // take leaves the one before.
    const struct {
        int64_t tenths;
        float volume;
    } volumes[] = {{0, 0.0f}, {4, 0.4f}, {10, 1.0f}, {12, 1.0f}, {-1, 0.0f}};
    for (const auto &v : volumes) {
        w.SetMediaVolume10(v.tenths);
        EXPECT_FLOAT_EQ(w.Player()->audioOutput()->volume(), v.volume) << v.tenths;
    }
    w.SetSpeedRate(1.5);
    EXPECT_DOUBLE_EQ(w.SpeedRate(), 1.5);
    w.SetSpeedRate(0.0);
    EXPECT_DOUBLE_EQ(w.SpeedRate(), 1.5);
    w.Stop();
}

// What the framework cannot decode, what is no media at all, and what it
// loads but cannot start (a picture under a sound file's name ends at once
// without playing; a film whose data is noise "plays" at 00:00:00 for ever)
// fails the open with the render failure text, and nothing goes on playing.
TEST_F(QtBackendTest, UnrenderableFileFailsTheOpen)
{
    for (const QString &file :
         {OnlyVlc, Broken, Dir->filePath(QStringLiteral("missing.ogg")), PictureAsSound, NoiseFilm}) {
        SCOPED_TRACE(file.toStdString());
        TQtMMWrapper w;
        TQtEventLog log;
        log.Wire(w);
        EXPECT_FALSE(Open(w, log, file));
        EXPECT_EQ(w.LastError(), QStringLiteral("Unable to render this file"));
        EXPECT_EQ(log.Open, 0);
        EXPECT_EQ(w.PlayState(), mmsUninitialized);
    }
}

// The viewer's order 0, 1, 2 on a file only libvlc decodes here: the first
// two kinds give none and keep nothing alive, the third opens it and offers
// its decoded sound. Then a file both decode opens with the first kind,
// which frees the libvlc back-end and says that no sound is offered now.
TEST_F(QtBackendTest, FileOnlyLibvlcPlaysFallsThroughToIt)
{
    TVLCMMWrapper::SetExtraInstanceOptions({QStringLiteral("--aout=adummy")});
    QList<bool> tapOffered;
    auto noteTap = [&](TBaseMMWrapper *, bool offered) { tapOffered << offered; };
    TBaseMMWrapper *opened = nullptr;
    TMMSelection used = mmselDS;
    for (TMMSelection kind : {mmselDS, mmselWMP9, mmselVLC}) {
        opened = OpenMedia(OnlyVlc, Dest, nullptr, nullptr, nullptr, nullptr, nullptr, noteTap, kind);
        if (opened) {
            used = kind;
            break;
        }
        EXPECT_EQ(DSWrapper, nullptr);
        EXPECT_EQ(WMP9Wrapper, nullptr);
    }
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(used, mmselVLC);
    EXPECT_EQ(opened, VLCWrapper);
    ASSERT_FALSE(tapOffered.isEmpty());
    EXPECT_TRUE(tapOffered.last());

    tapOffered.clear();
    TBaseMMWrapper *qt = OpenMedia(Ogg, Dest, nullptr, nullptr, nullptr, nullptr, nullptr, noteTap, mmselDS);
    ASSERT_NE(qt, nullptr);
    EXPECT_EQ(qt, DSWrapper);
    EXPECT_EQ(VLCWrapper, nullptr);
    EXPECT_EQ(tapOffered, QList<bool>{false});
    EXPECT_FALSE(qt->OffersPcmTap());
    delete qt;
    TVLCMMWrapper::SetExtraInstanceOptions({});
}

// Reaching the end while full screen leaves full screen first.
TEST_F(QtBackendTest, EndWhileFullScreenLeavesFullScreen)
{
    TQtMMWrapper w;
    TQtEventLog log;
    log.Wire(w);
    int fullScreenNotes = 0;
    w.OnMediaChangedFullscreenStatus = [&](TBaseMMWrapper *) { ++fullScreenNotes; };
    ASSERT_TRUE(Open(w, log, Ogg));
    w.SetFullScreen(true);
    ASSERT_TRUE(w.FullScreen());
    ASSERT_TRUE(WaitFor([&] { return log.Ended > 0; }, 15000));
    EXPECT_FALSE(w.FullScreen());
    EXPECT_EQ(fullScreenNotes, 2);
    EXPECT_EQ(Dest->parentWidget(), &Frame);
    EXPECT_EQ(log.Ended, 1);
}

// The player frame on the real engines, with files made by ffmpeg and sox:
// a track alone repeats by itself on either engine, the strip's feed runs
// only while libvlc plays sound, and the Qt engine's picture follows into
// full screen and back; the stream menus name the film's streams; a seek
// while paused shows at once.
#include "media/TLAudioAnalysis.h"
#include "media/TLMMWrappers.h"
#include "media/TLPlayListsMngr.h"
#include "media/engines/TLVLCMMWrapper.h"
#include "media/frmMMPlayerDS.h"

#include "MediaFixtures.h"
#include "TestSupport.h"

#include <QAction>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using testsupport::WaitFor;

namespace {

class PlayerEnginesTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        Dir = new QTemporaryDir;
        Tone = mediafixtures::MakeSoxTone(Dir->path(), QStringLiteral("tone.wav"), 1.0);
        LongTone = mediafixtures::MakeSoxTone(Dir->path(), QStringLiteral("long-tone.wav"), 6.0);
        Noise = mediafixtures::MakeFilmHeaderWithNoise(Dir->path());
        Film = mediafixtures::MakeFilm(Dir->path(), 2.0);
    }
    static void TearDownTestSuite() { delete Dir; }
    void SetUp() override
    {
        ASSERT_FALSE(Tone.isEmpty());
        ASSERT_FALSE(LongTone.isEmpty());
        ASSERT_FALSE(Noise.isEmpty());
        ASSERT_FALSE(Film.isEmpty());
        TVLCMMWrapper::SetExtraInstanceOptions({QStringLiteral("--aout=adummy")});
        TLPlaylistManager()->ClearPlaylist();
        Player = std::make_unique<TfrmMMPlayer>();
        Player->resize(640, 400);
        Player->MMNeedNextFile = [](TfrmMMPlayer *) {};
    }
    void TearDown() override
    {
        Player.reset();
        for (TBaseMMWrapper **v : {&DSWrapper, &WMP9Wrapper, &VLCWrapper}) {
            delete *v;
            *v = nullptr;
        }
        TLPlaylistManager()->ClearPlaylist();
        TVLCMMWrapper::SetExtraInstanceOptions({});
    }
    // Opens the playlist's entry with an engine and counts the ends the
    // engine reports to the frame.
    bool Open(int Index, TMMSelection Kind)
    {
        Ends = 0;
        Player->MMFramework = Kind;
        if (!Player->Open(TLPlaylistManager()->PlayListItem(Index)))
            return false;
        TBaseMMWrapper *w = Player->MMWrapper();
        TNotify frame = w->OnMediaEnded;
        w->OnMediaEnded = [this, frame](TBaseMMWrapper *Sender) {
            ++Ends;
            frame(Sender);
        };
        return true;
    }

    static inline QTemporaryDir *Dir = nullptr;
    static inline QString Tone, LongTone, Noise, Film;
    std::unique_ptr<TfrmMMPlayer> Player;
    int Ends = 0;
};

} // namespace

// With repeat on and one entry, the end of the track starts it again, and
// it plays to its end again. A file that libvlc cannot play is reported
// once, never started over and over.
TEST_F(PlayerEnginesTest, ATrackAloneRepeatsByItself)
{
    TLPlaylistManager()->AddPlaylistItemPath(Tone);
    Player->RepeatList = true;
    for (TMMSelection kind : {mmselDS, mmselVLC}) {
        SCOPED_TRACE(CMMFrameWorks[kind]);
        ASSERT_TRUE(Open(0, kind));
        EXPECT_TRUE(WaitFor([&] { return Ends >= 2; }, 20000)) << "ends seen: " << Ends;
        EXPECT_TRUE(WaitFor([&] { return Player->PlaybackState() == mmsPlaying; }, 10000));
        Player->Close(true);
    }

    TLPlaylistManager()->ClearPlaylist();
    TLPlaylistManager()->AddPlaylistItemPath(Noise);
    int errors = 0;
    Player->OnMediaError = [&](TfrmMMPlayer *) { ++errors; };
    ASSERT_TRUE(Open(0, mmselVLC));
    ASSERT_TRUE(WaitFor([&] { return errors + Ends > 0; }, 20000));
    EXPECT_FALSE(WaitFor([&] { return errors + Ends > 1; }, 1000)) << "started again and again";
    EXPECT_EQ(errors, 1);
    EXPECT_EQ(Ends, 0);
}

// The strip's feed follows the sound: on while libvlc plays, off when
// paused, on again, off at the end, and off for a file whose data is noise.
// At rest the toolbar offers Play (libvlc pauses on a thread of its own).
TEST_F(PlayerEnginesTest, TheStripRunsOnlyWhileSoundPlaysAndRestOffersPlay)
{
    TLPlaylistManager()->AddPlaylistItemPath(LongTone);
    TLPlaylistManager()->AddPlaylistItemPath(Noise);
    const TPcmVisualFeed *feed = Player->VisualFeed();
    ASSERT_TRUE(Open(0, mmselVLC));
    EXPECT_TRUE(WaitFor([&] { return feed->Active(); }, 10000)) << "not drawing while playing";
    Player->Pause();
    EXPECT_FALSE(feed->Active()) << "drawing while paused";
    EXPECT_TRUE(Player->TBXItPlay->isVisible()) << "Play not offered when paused";
    EXPECT_FALSE(Player->TBXItPause->isVisible()) << "Pause still offered when paused";
    Player->Play();
    EXPECT_TRUE(WaitFor([&] { return feed->Active(); }, 10000)) << "not drawing after Play";
    EXPECT_TRUE(WaitFor([&] { return Player->TBXItPause->isVisible(); }, 10000));
    ASSERT_TRUE(WaitFor([&] { return Ends > 0; }, 20000));
    EXPECT_FALSE(feed->Active()) << "drawing after the end";
    EXPECT_TRUE(Player->TBXItPlay->isVisible()) << "Play not offered at the end";

    ASSERT_TRUE(Open(1, mmselVLC));
    EXPECT_TRUE(WaitFor([&] { return !feed->Active() && Player->PlaybackState() != mmsPlaying; }, 20000))
        << "drawing for a file that does not play";
}

// The Qt engine's picture shows in full screen and again after leaving it:
// new frames of the moving test pattern in each place. Under X (run the test
// binary with QT_QPA_PLATFORM=xcb under xvfb-run) the pixels are read from
// the screen, as the user sees them; offscreen, from the widget.
TEST_F(PlayerEnginesTest, QtPictureShowsInFullScreenAndAfter)
{
    const QString film = mediafixtures::MakeMovingPattern(Dir->path(), 8.0);
    ASSERT_FALSE(film.isEmpty());
    TLPlaylistManager()->AddPlaylistItemPath(film);
    Player->show();
    ASSERT_TRUE(Open(0, mmselDS));
    QWidget *view = Player->MMWrapper()->VideoHandle();
    ASSERT_NE(view, nullptr);
    const bool onScreen = QGuiApplication::platformName() == QStringLiteral("xcb");
    QImage last;
    // Waits for a picture that is not all black and differs from the one
    // seen before.
    auto newPicture = [&] {
        bool seen = false;
        WaitFor(
            [&] {
                if (seen)
                    return true;
                QImage now;
                if (onScreen) {
                    const QPoint at = view->mapToGlobal(QPoint(0, 0));
                    now = view->screen()->grabWindow(0, at.x(), at.y(), view->width(), view->height()).toImage();
                } else
                    now = view->grab().toImage();
                const bool lit = now.pixelColor(now.width() / 4, now.height() / 2) != QColor(Qt::black);
                seen = lit && now != last;
                if (seen)
                    last = now;
                return seen;
            },
            10000);
        return seen;
    };
    ASSERT_TRUE(newPicture()) << "no picture before full screen";
    Player->PlayFullScreen();
    ASSERT_TRUE(Player->PlayingFullScreen());
    EXPECT_TRUE(newPicture()) << "no new picture in full screen";
    Player->PlayNormalScreen();
    ASSERT_FALSE(Player->PlayingFullScreen());
    EXPECT_EQ(view->window(), Player.get());
    EXPECT_TRUE(newPicture()) << "no new picture after full screen";
    Player->Close(true);
}

// Each stream of the film goes by its title, else by its language's name
// (the film's streams are tagged "eng" and "ger", the second audio stream is
// titled "Kommentar"), on either engine; libvlc's "disable" choice stays
// first in its subtitle menu.
TEST_F(PlayerEnginesTest, StreamMenusNameStreamsByTitleOrLanguage)
{
    TLPlaylistManager()->AddPlaylistItemPath(Film);
    auto texts = [](const QMenu *menu) {
        QStringList out;
        for (const QAction *a : menu->actions())
            out << a->text();
        return out;
    };
    for (TMMSelection kind : {mmselDS, mmselVLC}) {
        SCOPED_TRACE(CMMFrameWorks[kind]);
        ASSERT_TRUE(Open(0, kind));
        const int subs = kind == mmselVLC ? 3 : 2;
        EXPECT_TRUE(WaitFor(
            [&] { return Player->mnuAudio->actions().size() == 2 && Player->mnuSubtitles->actions().size() == subs; },
            20000))
            << texts(Player->mnuAudio).join(u',').toStdString() << " / "
            << texts(Player->mnuSubtitles).join(u',').toStdString();
        EXPECT_EQ(texts(Player->mnuAudio), (QStringList{QStringLiteral("English"), QStringLiteral("Kommentar")}));
        EXPECT_EQ(texts(Player->mnuSubtitles).mid(subs - 2),
                  (QStringList{QStringLiteral("English"), QStringLiteral("German")}));
        Player->Close(true);
    }
}

// Paused, a seek moves the time label and the seek bar at once, and the
// engine then reports the place it was sent to (a later refresh keeps it),
// through the seek bar and through the step back.
TEST_F(PlayerEnginesTest, SeekWhilePausedShowsTheNewTime)
{
    TLPlaylistManager()->AddPlaylistItemPath(LongTone);
    for (TMMSelection kind : {mmselDS, mmselVLC}) {
        SCOPED_TRACE(CMMFrameWorks[kind]);
        ASSERT_TRUE(Open(0, kind));
        ASSERT_TRUE(WaitFor([&] { return Player->MMWrapper()->GetMediaPositionMSec() > 0; }, 10000));
        Player->Pause();
        ASSERT_TRUE(WaitFor([&] { return Player->PlaybackState() == mmsPaused; }, 10000));
        struct TStep
        {
            const char *Step;
            std::function<void()> Do;
            QString Shown;
            int Bar;
        } steps[] = {
            {"seek bar to 3.9 s", [&] { Player->SpTBXTrackBarMM->setValue(26); }, QStringLiteral("00:00:03"), 26},
            {"step back 15 s", [&] { Player->itXXSecsMinusClick(); }, QStringLiteral("00:00:00"), 0},
            {"seek bar to 5.1 s", [&] { Player->SpTBXTrackBarMM->setValue(34); }, QStringLiteral("00:00:05"), 34},
        };
        for (const TStep &step : steps) {
            SCOPED_TRACE(step.Step);
            step.Do();
            EXPECT_TRUE(Player->lblTrackTime->text().startsWith(step.Shown)) << Player->lblTrackTime->text().toStdString();
            EXPECT_EQ(Player->SpTBXTrackBarMM->value(), step.Bar);
            Player->TimerMMTimer();
            EXPECT_TRUE(Player->lblTrackTime->text().startsWith(step.Shown)) << Player->lblTrackTime->text().toStdString();
            EXPECT_EQ(Player->SpTBXTrackBarMM->value(), step.Bar);
            EXPECT_EQ(Player->PlaybackState(), mmsPaused);
        }
        Player->Close(true);
    }
}

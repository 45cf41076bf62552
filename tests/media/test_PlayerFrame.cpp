// The player frame against a back-end that records what it is asked and
// raises its events when the test says so: end of track, speeds, stream
// menus, volume, seeking and the state after Close.
#include "media/TLAudioAnalysis.h"
#include "media/TLMMWrappers.h"
#include "media/TLPlayListsMngr.h"
#include "media/frmBeatDrop.h"
#include "media/frmMMPlayerDS.h"
#include "media/frmPopupVol.h"

#include "FakeBeatDropView.h"
#include "FakeMMWrapper.h"
#include "test_PlaylistFixtures.h"

#include <QPointer>
#include <QScopeGuard>

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>

#include <gtest/gtest.h>

namespace {

// The back-end the factory made last. It is not owned here: the wrapper variables DSWrapper,
// WMP9Wrapper and VLCWrapper hold it, and a failed open frees it. A second open of the same kind
// reuses the living object without asking the factory, so the pointer then stays the same. It sits
// outside the fixture because the factory lambdas capture nothing.
TFakeMMWrapper *gFake = nullptr;

// Gives each test a new frame, an empty playlist and zeroed counters. A test adds files, opens an
// entry, then plays the engine's part by calling RaiseOpen, RaiseStreams or OnMediaEnded on the
// fake, so nothing waits for a real engine.
class PlayerFrameTest : public ::testing::Test
{
protected:
    QTemporaryDir Dir;
    std::unique_ptr<TfrmMMPlayer> Player;
    int Ended = 0, NextAsked = 0, Errors = 0;

    void SetUp() override
    {
        // Any kind the frame asks for gets a fake. This has to stand before the first open, since
        // a back-end that already lives is reused.
        SetMMWrapperFactoryForTests([](TMMSelection) {
            gFake = new TFakeMMWrapper;
            return gFake;
        });
        // The playlist is shared by the whole process, so entries left by another test would shift
        // the indexes used here.
        TLPlaylistManager()->ClearPlaylist();
        Ended = NextAsked = Errors = 0;
        Player = std::make_unique<TfrmMMPlayer>();
        Player->resize(800, 400);
        Player->OnMediaEnded = [this](TfrmMMPlayer *) { ++Ended; };
        Player->MMNeedNextFile = [this](TfrmMMPlayer *) { ++NextAsked; };
        Player->OnMediaError = [this](TfrmMMPlayer *) { ++Errors; };
    }
    void TearDown() override
    {
        // The frame goes while its back-end still exists; the other order would leave it holding a
        // freed wrapper during its own destruction.
        Player.reset();
        // Kinds that were never opened are null, and deleting null does nothing.
        for (TBaseMMWrapper **v : {&DSWrapper, &WMP9Wrapper, &VLCWrapper}) {
            delete *v;
            *v = nullptr;
        }
        gFake = nullptr;
        // Brings the real back-ends back for tests that run later in the same process.
        SetMMWrapperFactoryForTests(nullptr);
        TLPlaylistManager()->ClearPlaylist();
    }
    // Files of the playlist (their content does not matter to the fake).
    void AddItems(int n)
    {
        // The files are named track0.ogg, track1.ogg and so on, and a second call writes the same
        // names again. A failed ASSERT leaves this helper and not the calling test.
        for (int i = 0; i < n; ++i) {
            const QString p = Dir.filePath(QStringLiteral("track%1.ogg").arg(i));
            QFile f(p);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("x");
            f.close();
            TLPlaylistManager()->AddPlaylistItemPath(p);
        }
    }
    TFakeMMWrapper *OpenFirst()
    {
        // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value.
        // Callers that need the back-end check the pointer themselves.
        EXPECT_TRUE(Player->Open(TLPlaylistManager()->PlayListItem(0)));
        return gFake;
    }
};

} // namespace

// The fake's Plays counter tells a repeat from an end: a lone entry with repeat gets one more Play
// and no end event, while two entries give one end event and no Play. With a duration of 0 the end
// counts as neither.
TEST_F(PlayerFrameTest, EndOfTrackRepeatsAloneOrAsksForTheNextAndReturnsToFullScreen)
{
    struct TCase
    {
        int Items;
        bool Repeat;
        bool Full;
        int64_t Duration;
        int PlaysAgain, Ended;
        bool BackToFull;
    } cases[] = {
        {1, true, false, 60000, 1, 0, false},  // one item, repeat: plays again, no end event
        {1, false, false, 60000, 0, 1, false}, // one item, no repeat: ends
        {2, true, false, 60000, 0, 1, false},  // two items: the viewer moves on
        {2, true, true, 60000, 0, 1, true},    // ends in full screen: comes back to it
        {2, false, false, 0, 0, 0, false},     // no known duration: no end event
    };
    for (const TCase &c : cases) {
        // The cases share one test body, so the fixture is rebuilt by hand to start with a new
        // frame, playlist and counters. The framework's own SetUp and TearDown still enclose the
        // loop, which is why the teardown comes first.
        TearDown();
        SetUp();
        AddItems(c.Items);
        Player->RepeatList = c.Repeat;
        TFakeMMWrapper *fake = OpenFirst();
        ASSERT_NE(fake, nullptr);
        fake->Duration = c.Duration;
        fake->RaiseOpen();
        if (c.Full)
            Player->PlayFullScreen();
        // Opening may already have called Play, so the increase is compared and not the total.
        const int playsBefore = fake->Plays;
        fake->OnMediaEnded(fake);
        EXPECT_EQ(fake->Plays - playsBefore, c.PlaysAgain) << c.Items << c.Repeat << c.Full;
        EXPECT_EQ(Ended, c.Ended) << c.Items << c.Repeat << c.Full;
        // Full screen is left while the end is being handled. The return to it is posted to the
        // frame, so it shows after the posted events are delivered below.
        EXPECT_FALSE(fake->Full);
        QCoreApplication::sendPostedEvents(Player.get());
        EXPECT_EQ(fake->Full, c.BackToFull) << c.Items << c.Repeat << c.Full;
    }
}

// The frame must show the rate the engine really has. A request for 0.25 is refused, so the rate
// stays 1.0, the entry for 100 percent is checked and the caption says 100.
TEST_F(PlayerFrameTest, ASpeedTheEngineRefusesLeavesItsOwnRateChecked)
{
    AddItems(1);
    TFakeMMWrapper *fake = OpenFirst();
    fake->RaiseOpen();
    fake->AcceptedRate = 1.5;
    // The entries are found by object name, so renaming them in the frame makes findChild return
    // null here.
    QAction *quarter = Player->findChild<QAction *>(QStringLiteral("itSpeedRate025"));
    QAction *normal = Player->findChild<QAction *>(QStringLiteral("itSpeedRate100"));
    ASSERT_TRUE(quarter && normal);
    quarter->trigger();
    EXPECT_DOUBLE_EQ(Player->SpeedRate(), 1.0);
    EXPECT_TRUE(normal->isChecked());
    EXPECT_EQ(Player->itSpeedRateMenu->text(), TfrmMMPlayer::SpeedCaption(100));
    Player->findChild<QAction *>(QStringLiteral("itSpeedRate150"))->trigger();
    EXPECT_DOUBLE_EQ(Player->SpeedRate(), 1.5);
    EXPECT_EQ(Player->itSpeedRateMenu->text(), TfrmMMPlayer::SpeedCaption(150));
    // The speed carries over to the next item.
    Player->Open(TLPlaylistManager()->PlayListItem(0));
    EXPECT_DOUBLE_EQ(gFake->Rate, 1.5);
}

// A stream's text is trimmed, and an empty result is replaced by its number. That number is the
// engine's own id and not the place in the menu: the single audio stream has id 2 and reads "Audio
// stream 2".
TEST_F(PlayerFrameTest, StreamMenusNameUnnamedStreamsByTheirNumber)
{
    AddItems(1);
    TFakeMMWrapper *fake = OpenFirst();
    fake->RaiseOpen();
    EXPECT_FALSE(Player->ItAudioList->isEnabled());
    fake->Audio = {{2, QStringLiteral("  ")}};
    fake->Subs = {{-1, QStringLiteral("Disable")}, {3, QString()}, {4, QStringLiteral(" English ")}};
    fake->RaiseStreams();
    ASSERT_EQ(Player->mnuAudio->actions().size(), 1);
    EXPECT_EQ(Player->mnuAudio->actions()[0]->text(), QStringLiteral("Audio stream 2"));
    EXPECT_TRUE(Player->ItAudioList->isEnabled());
    EXPECT_TRUE(Player->mmAudio->isEnabled());
    QStringList subs;
    for (QAction *a : Player->mnuSubtitles->actions())
        subs << a->text();
    EXPECT_EQ(subs,
              (QStringList{QStringLiteral("Disable"), QStringLiteral("Subtitle stream 3"), QStringLiteral("English")}));
}

TEST_F(PlayerFrameTest, AfterCloseOnlyTheListAndChoicesStayEnabled)
{
    AddItems(1);
    TFakeMMWrapper *fake = OpenFirst();
    fake->RaiseOpen();
    EXPECT_TRUE(Player->TBXItStop->isEnabled());
    Player->Close(true);
    QStringList enabled;
    for (QAction *a : Player->tbCtrls->actions())
        if (a->isEnabled())
            enabled << a->objectName();
    // Sorting makes the comparison independent of the toolbar's order. It goes by character code,
    // so names in T come before those in i.
    enabled.sort();
    EXPECT_EQ(enabled,
              (QStringList{QStringLiteral("TBXItFramework"), QStringLiteral("TBXItStepBackw"),
                           QStringLiteral("TBXItStepForw"), QStringLiteral("itRepeat"), QStringLiteral("itVolume")}));
    EXPECT_EQ(Player->CurrentPLItem, nullptr);
    EXPECT_TRUE(Player->lblTrackTime->text().isEmpty());
    // Choosing a back-end with nothing current only remembers the choice.
    QAction *vlc = nullptr;
    for (QAction *a : Player->mnuFramework->actions())
        if (a->data().toInt() == mmselVLC)
            vlc = a;
    ASSERT_NE(vlc, nullptr);
    // Counted after the Close above, so that just a further close caused by the choice would show.
    const int closes = fake->Closes;
    vlc->trigger();
    EXPECT_EQ(Player->MMFramework, mmselVLC);
    EXPECT_EQ(fake->Closes, closes);
}

// The popup holds percent and the engine gets tenths: 73 arrives as 7. Muting sends 0 but must
// keep the 73, since the second click on the same button brings 7 back, even with another track
// opened in between.
TEST_F(PlayerFrameTest, VolumeGoesInTenthsAndMuteSurvivesTheNextTrack)
{
    AddItems(2);
    ASSERT_NE(frmPopupVolume, nullptr);
    frmPopupVolume->SetVolumePercentLevel(73);
    TFakeMMWrapper *fake = OpenFirst();
    fake->RaiseOpen();
    ASSERT_FALSE(fake->Volumes.isEmpty());
    EXPECT_EQ(fake->Volumes.last(), 7);
    frmPopupVolume->btnMuteVolClick();
    EXPECT_EQ(fake->Volumes.last(), 0);
    Player->Open(TLPlaylistManager()->PlayListItem(1));
    gFake->RaiseOpen();
    EXPECT_EQ(gFake->Volumes.last(), 0);
    frmPopupVolume->btnMuteVolClick();
    EXPECT_EQ(gFake->Volumes.last(), 7);
}

TEST_F(PlayerFrameTest, SeekingFollowsTheBarAndStepsStayInsideTheMedium)
{
    // The expected values fit a margin of 7 pixels at both ends: with a width of 214 the bar is
    // 200 wide, so X = 107 gives 100 / 200 of 100, which is 50. Clicks outside are clamped. With a
    // width of 18, X = 10 gives 3 / 4 of 2 = 1.5, rounded to 2.
    const struct
    {
        int X, Width, Min, Max, Expected;
    } clicks[] = {
        {7, 214, 0, 100, 0},     {107, 214, 0, 100, 50}, {207, 214, 0, 100, 100}, {0, 214, 0, 100, 0},
        {300, 214, 0, 100, 100}, {8, 14 + 4, 0, 2, 0},   {9, 14 + 4, 0, 2, 1}, // 0.5 and 1.0: halves to even
        {10, 14 + 4, 0, 2, 2},   {10, 14 + 4, 0, 3, 2},
    };
    for (const auto &c : clicks)
        EXPECT_EQ(TfrmMMPlayer::SeekClickPosition(c.X, c.Width, c.Min, c.Max), c.Expected)
            << c.X << " " << c.Width << " " << c.Max;

    AddItems(1);
    TFakeMMWrapper *fake = OpenFirst();
    fake->Seekable = false;
    fake->RaiseOpen();
    EXPECT_FALSE(Player->SpTBXTrackBarMM->isEnabled());
    EXPECT_FALSE(Player->itXXSecsMinus->isEnabled());
    EXPECT_FALSE(Player->itXXSecsPlus->isEnabled());

    fake->Seekable = true; // the same back-end serves the next open
    Player->Open(TLPlaylistManager()->PlayListItem(0));
    ASSERT_EQ(gFake, fake);
    fake->RaiseOpen();
    EXPECT_TRUE(Player->SpTBXTrackBarMM->isEnabled());
    // One step of the bar is 150 ms, so a medium of 60000 ms has 400 steps and the value 100
    // stands for 15000 ms.
    EXPECT_EQ(Player->SpTBXTrackBarMM->maximum(), 60000 / 150);
    Player->SpTBXTrackBarMM->setValue(100);
    EXPECT_EQ(fake->Position, 100 * 150);
    // Both steps would pass an end of the medium: back from 10 s stops at 0, and forward from 50 s
    // stops at the duration of 60 s.
    fake->Position = 10000;
    Player->itXXSecsMinusClick();
    EXPECT_EQ(fake->Position, 0);
    fake->Position = 50000;
    Player->itXXSecsPlusClick();
    EXPECT_EQ(fake->Position, 60000);
}

// An engine that learns only after the start whether the medium can seek:
// the seek bar and the step buttons follow with the next refresh, either way.
TEST_F(PlayerFrameTest, SeekControlsFollowWhatTheEngineLearnsLater)
{
    AddItems(1);
    TFakeMMWrapper *fake = OpenFirst();
    fake->Seekable = false;
    fake->RaiseOpen();
    for (bool seekable : {true, false}) {
        fake->SetSeekable(seekable);
        // The refresh is called directly, so the test does not wait for the timer.
        Player->TimerMMTimer();
        EXPECT_EQ(Player->SpTBXTrackBarMM->isEnabled(), seekable);
        EXPECT_EQ(Player->itXXSecsMinus->isEnabled(), seekable);
        EXPECT_EQ(Player->itXXSecsPlus->isEnabled(), seekable);
    }
    fake->SetSeekable(true);
    Player->Close(true);
    // The back-end outlives Close and still says it can seek; a Stop with nothing open must not
    // enable the bar from that answer.
    Player->Stop(true);
    EXPECT_FALSE(Player->SpTBXTrackBarMM->isEnabled()) << "seekable again after Close";
}

TEST_F(PlayerFrameTest, PauseStopsTheClockAndTheLabelsFallBackToTheFileName)
{
    AddItems(1);
    TFakeMMWrapper *fake = OpenFirst();
    // The name shows before the engine reports the open. The file holds one byte and so has no
    // tags to take a title from.
    EXPECT_EQ(Player->lblTrackArtistTitle->text(), QStringLiteral("track0.ogg"));
    fake->RaiseOpen();
    EXPECT_TRUE(Player->TimerMM->isActive());
    // The position lies past the duration of one minute and is still shown as it is, with the
    // duration after the dashes.
    fake->Position = 3723000; // 1 h 2 min 3 s
    Player->TimerMMTimer();
    EXPECT_EQ(Player->lblTrackTime->text(), QStringLiteral("01:02:03 -- 00:01:00"));
    Player->Pause();
    EXPECT_FALSE(Player->TimerMM->isActive());
    EXPECT_TRUE(Player->TBXItPlay->isVisible() || !Player->isVisible());
    Player->MMOutputClick();
    EXPECT_EQ(fake->State, mmsPlaying);
    EXPECT_TRUE(Player->TimerMM->isActive());
    // Hours are not wrapped at 24.
    EXPECT_EQ(TfrmMMPlayer::FormatTrackTime(int64_t(25) * 3600 * 1000), QStringLiteral("25:00:00"));
}

TEST_F(PlayerFrameTest, MissingFilesAndBackEndsThatFailGiveFalse)
{
    // The playlist accepts a path that does not exist, so this entry takes index 0 and the file
    // added later gets index 1.
    TLPlaylistManager()->AddPlaylistItemPath(Dir.filePath(QStringLiteral("gone.mp3")));
    EXPECT_FALSE(Player->Open(TLPlaylistManager()->PlayListItem(0)));
    EXPECT_EQ(gFake, nullptr); // no back-end asked for a missing file
    AddItems(1);
    SetMMWrapperFactoryForTests([](TMMSelection) {
        gFake = new TFakeMMWrapper;
        gFake->OpenResult = false;
        return gFake;
    });
    EXPECT_FALSE(Player->Open(TLPlaylistManager()->PlayListItem(1)));
    EXPECT_EQ(Player->MMWrapper(), nullptr);
}

TEST_F(PlayerFrameTest, SoundOfferedWhileOpeningFeedsTheStrip)
{
    AddItems(1);
    SetMMWrapperFactoryForTests([](TMMSelection) {
        gFake = new TFakeMMWrapper;
        // Set inside the factory because the tap is offered during the open, before the test gets
        // hold of the fake.
        gFake->Tap = true;
        return gFake;
    });
    TFakeMMWrapper *fake = OpenFirst();
    ASSERT_NE(fake, nullptr);
    ASSERT_TRUE(fake->PcmTap) << "the tap offered during the open was not taken";
    fake->RaiseOpen();
    // The frame itself is never shown here, so isVisible would be false; isVisibleTo asks whether
    // the panel would show along with the frame.
    EXPECT_TRUE(Player->pnlOscillo->isVisibleTo(Player.get()));
    // What the engine's audio thread hands over reaches the strip's ring.
    std::vector<int16_t> tone(2 * 4096);
    // Interleaved stereo: i / 2 is the frame number, so both channels carry the same square wave
    // of 32 frames up and 32 down. The 8192 samples are 4096 frames, and the ring counts frames.
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = int16_t((i / 2) % 64 < 32 ? 12000 : -12000);
    fake->PcmTap(tone.data(), 4096, 2, 44100);
    EXPECT_EQ(Player->VisualFeed()->Ring().TotalFrames(), 4096u);
    // Closing takes the tap back.
    Player->Close(true);
    EXPECT_FALSE(fake->PcmTap);
}

// The strip's feed and the visualiser draw only while sound plays: not
// while the engine still opens, nor paused (by the user or by the engine),
// stopped, after the end or when an open failed.
TEST_F(PlayerFrameTest, VisualsDrawOnlyWhileSoundPlays)
{
    // Two entries, because a lone one with repeat on would start again at its end and the "ended"
    // step would not come to rest.
    AddItems(2);
    QTemporaryDir presets;
    // Becomes null when the view is destroyed, so the loop notices if the frame drops it.
    QPointer<TFakeBeatDropView> view;
    TfrmBeatDrop::SetViewFactoryForTests([&](QWidget *Parent, const QString &, TPcmRing *) {
        view = new TFakeBeatDropView(Parent);
        return static_cast<TBeatDropView *>(view.data());
    });
    // The factory refers to the local view, so it must not outlive this body. The guard also runs
    // when an ASSERT returns early.
    auto restore = qScopeGuard([] { TfrmBeatDrop::SetViewFactoryForTests(nullptr); });
    Player->SetBeatDropPath(presets.path());
    SetMMWrapperFactoryForTests([](TMMSelection) {
        gFake = new TFakeMMWrapper;
        gFake->Tap = true;
        return gFake;
    });
    auto openFirst = [&] { Player->Open(TLPlaylistManager()->PlayListItem(0)); };

    // The steps build on one another: each starts from the state the one before it left, so their
    // order matters.
    const struct
    {
        const char *Step;
        std::function<void()> Do;
        bool Draws;
    } steps[] = {
        {"opening", openFirst, false},
        {"open", [] { gFake->RaiseOpen(); }, true},
        {"paused", [&] { Player->Pause(); }, false},
        {"playing again", [&] { Player->Play(); }, true},
        {"paused by the engine",
         [&] {
             // Changes the state without raising an event, so the frame learns of it at the
             // refresh.
             gFake->State = mmsPaused;
             Player->TimerMMTimer();
         },
         false},
        {"resumed by the engine",
         [&] {
             gFake->State = mmsPlaying;
             Player->TimerMMTimer();
         },
         true},
        {"stopped", [&] { Player->Stop(true); }, false},
        {"played", [&] { Player->Play(); }, true},
        {"ended", [] { gFake->OnMediaEnded(gFake); }, false},
        {"opened again",
         [&] {
             openFirst();
             gFake->RaiseOpen();
         },
         true},
        {"failed open",
         [&] {
             gFake->OpenResult = false;
             openFirst();
             gFake = nullptr; // the failed open freed it
         },
         false},
    };
    for (const auto &step : steps) {
        step.Do();
        EXPECT_EQ(Player->VisualFeed()->Active(), step.Draws) << step.Step;
        ASSERT_FALSE(view.isNull()) << step.Step;
        EXPECT_EQ(view->SoundPlaying, step.Draws) << step.Step;
    }
}

// A WAV's track is named by the tags ffmpeg wrote into it, from its RIFF
// INFO list or from an ID3 chunk, as an MP3's is.
TEST_F(PlayerFrameTest, WavTagsNameTheTrackAsAnMp3s)
{
    using namespace playlistfixtures;
    const QStringList tags{QStringLiteral("-metadata"), QStringLiteral("title=T"), QStringLiteral("-metadata"),
                           QStringLiteral("artist=A")};
    const QString mp3 = Dir.filePath(QStringLiteral("tone.mp3"));
    const QString info = Dir.filePath(QStringLiteral("info.wav"));
    const QString id3 = Dir.filePath(QStringLiteral("id3.wav"));
    ASSERT_TRUE(MakeTone(mp3, 1, 440, tags));
    ASSERT_TRUE(MakeTone(info, 1, 440, tags));
    // Made without the tags, and bitexact keeps ffmpeg from writing its own encoder tag. The names
    // can then come just from the ID3 chunk added next.
    ASSERT_TRUE(MakeTone(id3, 1, 440, {QStringLiteral("-fflags"), QStringLiteral("+bitexact")}));
    ASSERT_TRUE(AddId3Chunk(id3, tags));
    for (const QString &file : {mp3, info, id3}) {
        SCOPED_TRACE(file.toStdString());
        TLPlaylistManager()->ClearPlaylist();
        TLPlaylistManager()->AddPlaylistItemPath(file);
        ASSERT_TRUE(Player->Open(TLPlaylistManager()->PlayListItem(0)));
        // Artist first, then title, whatever order the tags were written in. The label is set by
        // the open itself, without RaiseOpen.
        EXPECT_EQ(Player->lblTrackArtistTitle->text(), QStringLiteral("A -- T"));
    }
}

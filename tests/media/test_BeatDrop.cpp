#include "media/TLAudioAnalysis.h"
#include "media/engines/TLProjectMView.h"
#include "media/frmBeatDrop.h"

#include "FakeBeatDropView.h"

#include <QGuiApplication>

#include <QMouseEvent>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using FakeView = TFakeBeatDropView;

class FakeDevices : public TAudioDeviceSource
{
public:
    QByteArray DefaultDeviceId(TAudioDataFlow Flow) const override { return Flow == eRender ? Render : Capture; }
    void Change(const QByteArray &render, const QByteArray &capture)
    {
        Render = render;
        Capture = capture;
        if (OnDevicesChanged)
            OnDevicesChanged();
    }
    QByteArray Render = "speakers";
    QByteArray Capture = "mic";
};

class BeatDrop : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FakeView::Made = FakeView::Freed = 0;
        TfrmBeatDrop::SetViewFactoryForTests([this](QWidget *Parent, const QString &Folder, TPcmRing *Ring) {
            LastFolder = Folder;
            LastRing = Ring;
            Last = new FakeView(Parent);
            return static_cast<TBeatDropView *>(Last);
        });
        TfrmBeatDrop::SetDeviceSourceFactoryForTests([this] {
            ++SourcesMade;
            auto source = std::make_unique<FakeDevices>();
            Devices = source.get();
            return std::unique_ptr<TAudioDeviceSource>(std::move(source));
        });
        frame.resize(320, 200);
        frame.show();
        frame.OnBeatDropFailed = [this](TfrmBeatDrop *Sender) {
            EXPECT_EQ(Sender, &frame);
            ++failed;
        };
        frame.OnBeatDropClicked = [this](TfrmBeatDrop *Sender) {
            EXPECT_EQ(Sender, &frame);
            ++clicked;
        };
    }
    void TearDown() override
    {
        frame.Close();
        TfrmBeatDrop::SetViewFactoryForTests(nullptr);
        TfrmBeatDrop::SetDeviceSourceFactoryForTests(nullptr);
    }

    QTemporaryDir presets;
    TfrmBeatDrop frame;
    QPointer<FakeView> Last;
    FakeDevices *Devices = nullptr;
    int SourcesMade = 0;
    QString LastFolder;
    TPcmRing *LastRing = nullptr;
    int failed = 0;
    int clicked = 0;
};

} // namespace

TEST_F(BeatDrop, OpenTwiceRefusesAndKeepsTheFirst)
{
    TPcmRing ring;
    frame.SetPcmRing(&ring);
    ASSERT_TRUE(frame.open(presets.path(), 77));
    EXPECT_TRUE(frame.BeatDropLoaded());
    EXPECT_EQ(LastFolder, presets.path());
    EXPECT_EQ(LastRing, &ring);
    FakeView *first = Last;
    EXPECT_EQ(first->parentWidget(), &frame);
    EXPECT_EQ(first->geometry(), frame.rect());
    EXPECT_FALSE(frame.open(presets.path(), 77));
    EXPECT_EQ(FakeView::Made, 1);
    EXPECT_EQ(Last, first);
    EXPECT_TRUE(frame.BeatDropLoaded());
    // The view follows the frame's size.
    frame.resize(500, 300);
    EXPECT_EQ(first->geometry(), QRect(0, 0, 500, 300));
}

TEST_F(BeatDrop, MissingFolderOrEngineStartsNothing)
{
    EXPECT_FALSE(frame.open(presets.filePath(QStringLiteral("gone")), 0));
    EXPECT_FALSE(frame.open(QString(), 0));
    EXPECT_EQ(FakeView::Made, 0);
    EXPECT_FALSE(frame.BeatDropLoaded());
    EXPECT_EQ(frame.BeatDropPath(), QString());

    TfrmBeatDrop::SetViewFactoryForTests([](QWidget *, const QString &, TPcmRing *) { return nullptr; });
    EXPECT_FALSE(frame.open(presets.path(), 0));
    EXPECT_FALSE(frame.BeatDropLoaded());
    EXPECT_EQ(frame.BeatDropPath(), presets.path());
}

TEST_F(BeatDrop, PresetCommandsWaitForTheView)
{
    // Not started: nothing to send to.
    frame.PresetNextHardCut();
    frame.PresetShowHideTitle();
    EXPECT_FALSE(frame.PresetNameShowing());

    ASSERT_TRUE(frame.open(presets.path()));
    EXPECT_EQ(frame.GetBeatDropHandle(), nullptr);
    frame.PresetNextHardCut();
    frame.PresetNextSoftCut();
    frame.PresetPrevious();
    frame.PresetShowHideTitle();
    EXPECT_EQ(Last->Hard + Last->Soft + Last->Previous, 0);
    EXPECT_FALSE(frame.PresetNameShowing());
    EXPECT_FALSE(Last->Title);

    Last->IsReady = true;
    EXPECT_EQ(frame.GetBeatDropHandle(), Last.data());
    frame.PresetNextHardCut();
    frame.PresetNextSoftCut();
    frame.PresetNextSoftCut();
    frame.PresetPrevious();
    EXPECT_EQ(Last->Hard, 1);
    EXPECT_EQ(Last->Soft, 2);
    EXPECT_EQ(Last->Previous, 1);
    frame.PresetShowHideTitle();
    EXPECT_TRUE(frame.PresetNameShowing());
    EXPECT_TRUE(Last->Title);
    frame.PresetShowHideTitle();
    EXPECT_FALSE(frame.PresetNameShowing());
    EXPECT_FALSE(Last->Title);
}

// Mouse moves over the view reach the frame, where the full-screen window's
// rest timer watches for them; a resting mouse makes none.
TEST_F(BeatDrop, MouseMovesOverTheViewReachTheFrame)
{
    struct MoveCounter : QObject
    {
        int Moves = 0;
        QPoint Last;
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == QEvent::MouseMove) {
                ++Moves;
                Last = static_cast<QMouseEvent *>(e)->position().toPoint();
            }
            return false;
        }
    } counter;
    frame.installEventFilter(&counter);
    ASSERT_TRUE(frame.open(presets.path()));
    Last->setGeometry(10, 10, 200, 150); // offset, to see the frame's own coordinates
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    QTest::mouseMove(Last, QPoint(20, 30));
    QTest::mouseMove(Last, QPoint(60, 40));
    // (Under a real X server the first synthetic move may be taken for the
    // pointer's entry; offscreen both arrive.)
    EXPECT_GE(counter.Moves, 1);
    EXPECT_EQ(counter.Last, QPoint(70, 50));
    const int moves = counter.Moves;
    QTest::mouseMove(Last, QPoint(60, 40));
    EXPECT_EQ(counter.Moves, moves);
}

TEST_F(BeatDrop, CloseFreesTheViewAndAllowsAnotherOpen)
{
    ASSERT_TRUE(frame.open(presets.path()));
    Last->IsReady = true;
    frame.Close();
    EXPECT_FALSE(frame.BeatDropLoaded());
    EXPECT_EQ(frame.GetBeatDropHandle(), nullptr);
    frame.PresetNextSoftCut(); // nothing to send to any more
    ASSERT_TRUE(QTest::qWaitFor([] { return FakeView::Freed == 1; }, 5000));
    EXPECT_TRUE(frame.open(presets.path()));
    EXPECT_EQ(FakeView::Made, 2);
    frame.Close();
    frame.Close();
}

TEST_F(BeatDrop, ClickAndFailureReachTheHost)
{
    ASSERT_TRUE(frame.open(presets.path()));
    Last->OnClicked();
    EXPECT_EQ(clicked, 1);
    Last->OnFailed(QStringLiteral("no GL"));
    EXPECT_EQ(failed, 1);
    // A host that closes in its failure handler (the player does) is safe.
    frame.OnBeatDropFailed = [this](TfrmBeatDrop *Sender) {
        ++failed;
        Sender->Close();
    };
    Last->OnFailed(QStringLiteral("no GL"));
    EXPECT_EQ(failed, 2);
    EXPECT_FALSE(frame.BeatDropLoaded());
    ASSERT_TRUE(QTest::qWaitFor([] { return FakeView::Freed == 1; }, 5000));
}

// Whether sound plays reaches the view, also a view started while it plays
// (the restart on a new device makes one).
TEST_F(BeatDrop, TheViewLearnsWhetherSoundPlays)
{
    ASSERT_TRUE(frame.open(presets.path()));
    EXPECT_FALSE(Last->SoundPlaying);
    frame.SetSoundPlaying(true);
    EXPECT_TRUE(Last->SoundPlaying);
    frame.Close();
    ASSERT_TRUE(frame.open(presets.path()));
    EXPECT_TRUE(Last->SoundPlaying);
    frame.SetSoundPlaying(false);
    EXPECT_FALSE(Last->SoundPlaying);
}

// A new default playback device restarts the visualiser once; a new
// recording device, or a change that leaves the defaults alone, does not.
TEST_F(BeatDrop, DefaultPlaybackDeviceChangeRestartsOnce)
{
    ASSERT_TRUE(frame.open(presets.path(), 5));
    ASSERT_NE(Devices, nullptr);
    FakeDevices *devices = Devices;

    devices->Change("speakers", "headset-mic");
    devices->Change("speakers", "headset-mic");
    QCoreApplication::processEvents();
    EXPECT_EQ(FakeView::Made, 1);

    devices->Change("headphones", "headset-mic");
    ASSERT_TRUE(QTest::qWaitFor([] { return FakeView::Made == 2; }, 5000));
    QCoreApplication::processEvents();
    EXPECT_EQ(FakeView::Made, 2);
    EXPECT_TRUE(frame.BeatDropLoaded());
    EXPECT_EQ(LastFolder, presets.path());
    // The restart made a new watcher over a new source.
    EXPECT_EQ(SourcesMade, 2);
    Devices->Change(Devices->Render, "mic");
    QCoreApplication::processEvents();
    EXPECT_EQ(FakeView::Made, 2);
}

TEST(AudioDevicesWatcher, OnlyPlaybackForMultimediaCounts)
{
    auto source = std::make_unique<FakeDevices>();
    TAudioDevicesWatcher watcher(std::move(source));
    int raised = 0;
    watcher.OnDefaultDeviceChangedEvent = [&](TAudioDevicesWatcher *Sender) {
        EXPECT_EQ(Sender, &watcher);
        ++raised;
    };
    const struct
    {
        TAudioDataFlow flow;
        TAudioRole role;
        int raises;
    } cases[] = {{eRender, eMultimedia, 1},
                 {eCapture, eMultimedia, 0},
                 {eRender, eConsole, 0},
                 {eRender, eCommunications, 0},
                 {eCapture, eConsole, 0}};
    for (const auto &c : cases) {
        raised = 0;
        watcher.DefaultDeviceChanged(c.flow, c.role, "dev");
        EXPECT_EQ(raised, c.raises) << c.flow << "/" << c.role;
    }
    // Without a source it watches nothing and does not crash.
    TAudioDevicesWatcher empty(nullptr);
    empty.DefaultDeviceChanged(eRender, eMultimedia, "x");
}

// The engines' module's own view refuses a folder without presets, and says
// so through the host.
TEST(BeatDropEngine, FolderWithoutPresetsFails)
{
    QTemporaryDir empty;
    TfrmBeatDrop frame;
    int failed = 0;
    frame.OnBeatDropFailed = [&](TfrmBeatDrop *) { ++failed; };
    ASSERT_TRUE(frame.open(empty.path()));
    EXPECT_NE(frame.findChild<QWidget *>(QStringLiteral("BeatDropView")), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return failed == 1; }, 5000));
    EXPECT_EQ(frame.GetBeatDropHandle(), nullptr);
    frame.Close();
}

TEST(BeatDropEngine, PresetFolderOfTheDistribution)
{
    const QString folder = DefaultBeatDropPresetFolder();
    EXPECT_TRUE(folder.endsWith(QStringLiteral("projectM/presets"))) << folder.toStdString();
}

// Drawing needs a real GL platform (xcb under Xvfb with Mesa); offscreen, as
// in CI, this is skipped. Run the test binary with QT_QPA_PLATFORM=xcb under
// xvfb-run to see projectM draw; TROVE_SHOT_DIR keeps the picture. The view
// redraws on its timer only while sound plays.
TEST(BeatDropEngine, DrawsPresetsOnARealGLPlatform)
{
    if (QGuiApplication::platformName() != QStringLiteral("xcb"))
        GTEST_SKIP() << "needs a GL platform";
    TPcmRing ring;
    QWidget other; // made first, so that it goes after the frame it will hold
    TfrmBeatDrop frame;
    frame.SetPcmRing(&ring);
    frame.resize(480, 320);
    frame.show();
    int failed = 0;
    frame.OnBeatDropFailed = [&](TfrmBeatDrop *) { ++failed; };
    ASSERT_TRUE(frame.open(DefaultBeatDropPresetFolder()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame.GetBeatDropHandle() != nullptr || failed > 0; }, 30000));
    ASSERT_EQ(failed, 0);
    auto *view = dynamic_cast<TProjectMView *>(frame.GetBeatDropHandle());
    ASSERT_NE(view, nullptr);
    EXPECT_FALSE(view->CurrentPresetName().isEmpty());
    EXPECT_FALSE(view->Animating());
    frame.SetSoundPlaying(true);
    EXPECT_TRUE(view->Animating());

    // Feed a beating tone and wait for a picture that is not all black.
    std::vector<int16_t> tone(2 * 441);
    int phase = 0;
    auto feed = [&] {
        for (size_t i = 0; i < 441; ++i, ++phase) {
            const double beat = (phase / 11025) % 2 ? 1.0 : 0.2;
            const auto v = int16_t(beat * 20000.0 * std::sin(2.0 * 3.14159265 * 220.0 * phase / 44100.0));
            tone[2 * i] = tone[2 * i + 1] = v;
        }
        ring.Push(tone.data(), 441, 2, 44100);
    };
    QImage picture;
    auto drawnSomething = [&] {
        feed();
        picture = view->grabFramebuffer();
        int lit = 0;
        for (int y = 0; y < picture.height(); y += 8)
            for (int x = 0; x < picture.width(); x += 8)
                lit += qGray(picture.pixel(x, y)) > 24;
        return lit > 20;
    };
    EXPECT_TRUE(QTest::qWaitFor(drawnSomething, 30000));
    const QString before = view->CurrentPresetName();
    frame.PresetShowHideTitle();
    frame.PresetNextHardCut();
    EXPECT_TRUE(frame.PresetNameShowing());
    EXPECT_NE(view->CurrentPresetName(), before);
    EXPECT_TRUE(QTest::qWaitFor(drawnSomething, 30000));
    // Moved under another window, as full screen does, it draws again.
    other.resize(640, 480);
    frame.setParent(&other);
    frame.show();
    other.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame.GetBeatDropHandle() != nullptr || failed > 0; }, 30000));
    EXPECT_EQ(failed, 0);
    EXPECT_TRUE(QTest::qWaitFor(drawnSomething, 30000));
    EXPECT_TRUE(view->Animating());
    frame.SetSoundPlaying(false);
    EXPECT_FALSE(view->Animating());
    const QByteArray shots = qgetenv("TROVE_SHOT_DIR");
    if (!shots.isEmpty()) {
        picture.save(QString::fromLocal8Bit(shots) + QStringLiteral("/projectm-view-with-title.png"));
        frame.grab().save(QString::fromLocal8Bit(shots) + QStringLiteral("/projectm-frame.png"));
    }
    frame.Close();
}

// Without a GL platform (offscreen, as in CI) the real view fails, and the
// host says so: the player then shows the album picture instead.
TEST(BeatDropEngine, NoGLPlatformFails)
{
    if (QGuiApplication::platformName() == QStringLiteral("xcb"))
        GTEST_SKIP() << "a GL platform is present";
    TfrmBeatDrop frame;
    frame.resize(200, 100);
    frame.show();
    int failed = 0;
    frame.OnBeatDropFailed = [&](TfrmBeatDrop *) { ++failed; };
    ASSERT_TRUE(frame.open(DefaultBeatDropPresetFolder()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return failed == 1; }, 10000));
    EXPECT_EQ(frame.GetBeatDropHandle(), nullptr);
    frame.PresetNextHardCut(); // nothing to send to
    frame.Close();
}

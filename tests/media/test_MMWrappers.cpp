// The choice of the back-end kind that opens a file, the base class's own
// checks, the kind without an engine and full screen.
#include "media/TLMMWrappers.h"
#include "media/frmFullScreen.h"

#include "TestSupport.h"

#include <QKeyEvent>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <map>

namespace {

enum TOutcome
{
    oOpens,
    oFails,
    oThrows
};

// A back-end that opens as the test says and records what it was asked.
class TFakeMMWrapper : public TBaseMMWrapper
{
public:
    explicit TFakeMMWrapper(TOutcome Outcome) : FOutcome(Outcome) {}
    ~TFakeMMWrapper() override { ++Destroyed; }

    bool OpenMedia(const QString &MediaPath, QWidget *DestControl) override
    {
        TBaseMMWrapper::OpenMedia(MediaPath, DestControl);
        FCurrentMediaPath = MediaPath;
        ++Opens;
        if (FOutcome == oThrows)
            throw std::runtime_error("engine failed");
        return FOutcome == oOpens;
    }
    TMMState GetPlayState() override { return mmsStopped; }
    int64_t GetMediaPositionMSec() override { return 0; }
    void SetMediaPositionMSec(int64_t) override {}
    void SetMediaVolume10(int64_t) override {}
    void SetPopupMenu(QMenu *Value) override { FPopupMenu = Value; }
    QString GetCurrentMediaPath() const override { return FCurrentMediaPath; }
    QString GetLastError() const override { return FLastError; }
    QWidget *GetVideoHandle() const override { return FDestControl; }
    int32_t GetAudioCurrent() override { return -1; }
    void SetAudioCurrent(int32_t) override {}
    int32_t GetSubtitleCurrent() override { return -1; }
    void SetSubtitleCurrent(int32_t) override {}
    double GetSpeedRate() override { return 1.0; }
    void SetSpeedRate(double) override {}
    void Play() override {}
    void Pause() override {}
    void Stop() override {}
    void Close() override {}
    void AdjustAspectRatio() override {}
    void VisualisationShowHide(bool) override {}
    QString AudioDescription(int32_t) override { return {}; }
    int32_t AudioID(int32_t) override { return 0; }
    QString SubtitleDescription(int32_t) override { return {}; }
    int32_t SubtitleID(int32_t) override { return 0; }

    void RaiseOpen() { Raise(OnMediaOpen); }

    int Opens = 0;
    static inline int Destroyed = 0;

private:
    TOutcome FOutcome;
};

// Puts fakes behind OpenMedia for one test and frees whatever survives.
class MMWrappersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetMMWrapperFactoryForTests([this](TMMSelection kind) -> TBaseMMWrapper * {
            auto it = Outcome.find(kind);
            return new TFakeMMWrapper(it == Outcome.end() ? oOpens : it->second);
        });
        Parent.resize(400, 300);
        Dest = new QWidget(&Parent);
    }
    void TearDown() override
    {
        delete DSWrapper;
        delete WMP9Wrapper;
        delete VLCWrapper;
        SetMMWrapperFactoryForTests(nullptr);
    }

    TBaseMMWrapper *Open(TMMSelection kind, TOutcome outcome)
    {
        Outcome[kind] = outcome;
        return OpenMedia(QStringLiteral("/tmp/a.mp3"), Dest, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         kind);
    }

    std::map<TMMSelection, TOutcome> Outcome;
    QWidget Parent;
    QWidget *Dest = nullptr;
};

} // namespace

// Only the kind asked for is tried; after a success only that kind lives,
// after a failure (false or an exception) that kind is gone and the others
// stay as they were.
TEST_F(MMWrappersTest, SurvivingBackEndsAfterAnOpen)
{
    struct TCase
    {
        std::vector<TMMSelection> existing;
        TMMSelection requested;
        TOutcome outcome;
        bool ds, wmp, vlc; // which variables hold a back-end afterwards
    } cases[] = {
        {{}, mmselVLC, oOpens, false, false, true},          {{}, mmselVLC, oFails, false, false, false},
        {{mmselDS}, mmselWMP9, oOpens, false, true, false},  {{mmselDS}, mmselWMP9, oFails, true, false, false},
        {{mmselDS}, mmselWMP9, oThrows, true, false, false}, {{mmselDS}, mmselVLC, oOpens, false, false, true},
        {{mmselVLC}, mmselDS, oFails, false, false, true},   {{mmselVLC}, mmselDS, oOpens, true, false, false},
        {{mmselDS}, mmselDS, oFails, false, false, false},
    };
    int n = 0;
    for (const TCase &c : cases) {
        SCOPED_TRACE(n++);
        // The starting set is filled by hand; a living back-end of the
        // requested kind is the one that is asked to open.
        for (TMMSelection k : c.existing) {
            auto *w = new TFakeMMWrapper(k == c.requested ? c.outcome : oOpens);
            (k == mmselDS ? DSWrapper : k == mmselWMP9 ? WMP9Wrapper : VLCWrapper) = w;
        }
        TBaseMMWrapper *w = Open(c.requested, c.outcome);
        EXPECT_EQ(w != nullptr, c.outcome == oOpens);
        EXPECT_EQ(DSWrapper != nullptr, c.ds);
        EXPECT_EQ(WMP9Wrapper != nullptr, c.wmp);
        EXPECT_EQ(VLCWrapper != nullptr, c.vlc);
        if (w)
            EXPECT_EQ(w, c.requested == mmselDS ? DSWrapper : c.requested == mmselWMP9 ? WMP9Wrapper : VLCWrapper);
        delete DSWrapper;
        delete WMP9Wrapper;
        delete VLCWrapper;
        EXPECT_EQ(DSWrapper, nullptr);
        EXPECT_EQ(WMP9Wrapper, nullptr);
        EXPECT_EQ(VLCWrapper, nullptr);
    }
}

// The same kind twice gives the same object, which keeps the handlers of
// its creation (a later call's handlers are not taken).
TEST_F(MMWrappersTest, SameKindTwiceReusesTheObjectAndItsFirstHandlers)
{
    int first = 0, second = 0;
    TBaseMMWrapper *a = OpenMedia(
        QStringLiteral("/tmp/a.mp3"), Dest, [&](TBaseMMWrapper *) { ++first; }, nullptr, nullptr, nullptr, nullptr,
        nullptr, mmselVLC);
    ASSERT_NE(a, nullptr);
    TBaseMMWrapper *b = OpenMedia(
        QStringLiteral("/tmp/b.mp3"), Dest, [&](TBaseMMWrapper *) { ++second; }, nullptr, nullptr, nullptr, nullptr,
        nullptr, mmselVLC);
    EXPECT_EQ(a, b);
    EXPECT_EQ(static_cast<TFakeMMWrapper *>(b)->Opens, 2);
    EXPECT_EQ(b->CurrentMediaPath(), QStringLiteral("/tmp/b.mp3"));
    static_cast<TFakeMMWrapper *>(b)->RaiseOpen();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
}

// The destination must exist and sit in a parent: the base's checks throw,
// OpenMedia turns that into none and frees the back-end.
TEST_F(MMWrappersTest, DestinationWithoutParentOrNoneGivesNone)
{
    QWidget orphan;
    const int destroyedBefore = TFakeMMWrapper::Destroyed;
    EXPECT_EQ(
        OpenMedia(QStringLiteral("/tmp/a.mp3"), &orphan, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, mmselDS),
        nullptr);
    EXPECT_EQ(OpenMedia(QStringLiteral("/tmp/a.mp3"), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                        mmselVLC),
              nullptr);
    EXPECT_EQ(DSWrapper, nullptr);
    EXPECT_EQ(VLCWrapper, nullptr);
    EXPECT_EQ(TFakeMMWrapper::Destroyed, destroyedBefore + 2);

    TFakeMMWrapper direct(oOpens);
    try {
        direct.OpenMedia(QStringLiteral("x"), &orphan);
        ADD_FAILURE() << "no exception";
    } catch (const std::exception &e) {
        EXPECT_STREQ(e.what(), "TBaseMMWrapper.OpenMedia: DestControl.Parent cannot be \"nil\"");
    }
    try {
        direct.OpenMedia(QStringLiteral("x"), nullptr);
        ADD_FAILURE() << "no exception";
    } catch (const std::exception &e) {
        EXPECT_STREQ(e.what(), "TBaseMMWrapper.OpenMedia: DestControl cannot be \"nil\"");
    }
}

// The kind without an engine on this system never opens, so a framework
// order that names it goes on to the next kind; a living back-end of
// another kind is not disturbed by the attempt.
TEST_F(MMWrappersTest, KindWithoutEngineFailsAndLeavesTheOthers)
{
    SetMMWrapperFactoryForTests(nullptr);
    auto *vlc = new TFakeMMWrapper(oOpens);
    VLCWrapper = vlc;
    EXPECT_EQ(
        OpenMedia(QStringLiteral("/tmp/a.mp3"), Dest, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, mmselWMP9),
        nullptr);
    EXPECT_EQ(WMP9Wrapper, nullptr);
    EXPECT_EQ(VLCWrapper, vlc);
    EXPECT_FALSE(MMFrameworkAvailable(mmselWMP9));
    EXPECT_TRUE(MMFrameworkAvailable(mmselDS));
    EXPECT_TRUE(MMFrameworkAvailable(mmselVLC));

    std::unique_ptr<TBaseMMWrapper> w(NewMMWrapper(mmselWMP9));
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(w->OpenMedia(QStringLiteral("/tmp/a.mp3"), Dest));
    EXPECT_EQ(w->LastError(), QStringLiteral("not available on this system"));
    EXPECT_FALSE(w->OffersPcmTap());
}

// The module's factory is found in this process (the tests link the module)
// the same way the viewer finds it after loading the module.
extern "C" TBaseMMWrapper *TroveNewMMWrapper(int Kind);

TEST(MMEngineModule, FactoryIsFoundThroughTheLoader)
{
    EXPECT_EQ(MediaEngineSymbol(kMMWrapperFactorySymbol), reinterpret_cast<void *>(&TroveNewMMWrapper));
    EXPECT_EQ(MediaEngineSymbol("NoSuchSymbolInTheModule"), nullptr);
}

// ---------------------------------------------------------------------------
// Full screen

namespace {

struct TFrame
{
    QWidget Window;
    QVBoxLayout *Layout = nullptr;
    QWidget *Above = nullptr;
    QWidget *Picture = nullptr;
    QWidget *Panel = nullptr;
    TFrame()
    {
        Window.resize(640, 480);
        Layout = new QVBoxLayout(&Window);
        Above = new QWidget(&Window);
        Picture = new QWidget(&Window);
        Panel = new QWidget(&Window);
        Panel->setFixedHeight(40);
        Layout->addWidget(Above);
        Layout->addWidget(Picture, 3);
        Layout->addWidget(Panel);
        Window.show();
    }
};

} // namespace

// On and off again: the window covers the screen with the picture and the
// panel in it (the panel in the lower middle half), both come back to
// their old parents, places in the layout and bounds, and the status
// notification is raised on entering and on leaving. Repeating a state
// changes nothing.
TEST_F(MMWrappersTest, FullScreenOnAndOffRestoresAndNotifiesTwice)
{
    TFrame f;
    ASSERT_TRUE(testsupport::WaitFor([&] { return f.Window.isVisible(); }));
    TFakeMMWrapper w(oOpens);
    ASSERT_TRUE(w.OpenMedia(QStringLiteral("x"), f.Picture));
    w.SetPanelControl(f.Panel);
    int notes = 0;
    w.OnMediaChangedFullscreenStatus = [&](TBaseMMWrapper *s) {
        EXPECT_EQ(s, &w);
        ++notes;
    };
    const QRect pictureBounds = f.Picture->geometry();
    const QRect panelBounds = f.Panel->geometry();

    w.SetFullScreen(false); // off while off: nothing
    EXPECT_EQ(notes, 0);

    w.SetFullScreen(true);
    ASSERT_TRUE(w.FullScreen());
    EXPECT_EQ(notes, 1);
    TFullScreenForm *form = w.FullScreenForm();
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(f.Picture->parentWidget(), form);
    EXPECT_EQ(f.Panel->parentWidget(), f.Picture);
    const QRect area = form->geometry();
    EXPECT_EQ(f.Picture->geometry(), QRect(0, 0, area.width(), area.height()));
    EXPECT_EQ(f.Panel->geometry(), QRect(area.width() / 4, area.height() - 40, area.width() / 2, 40));
    EXPECT_EQ(form->DisplayControl, f.Picture);
    EXPECT_EQ(form->ControlPanel, f.Panel);

    w.SetFullScreen(true); // on while on: nothing
    EXPECT_EQ(notes, 1);
    EXPECT_EQ(w.FullScreenForm(), form);

    w.SetFullScreen(false);
    EXPECT_FALSE(w.FullScreen());
    EXPECT_EQ(notes, 2);
    EXPECT_EQ(w.FullScreenForm(), nullptr);
    EXPECT_EQ(f.Picture->parentWidget(), &f.Window);
    EXPECT_EQ(f.Panel->parentWidget(), &f.Window);
    EXPECT_EQ(f.Layout->indexOf(f.Picture), 1);
    EXPECT_EQ(f.Layout->indexOf(f.Panel), 2);
    EXPECT_EQ(f.Layout->stretch(1), 3);
    // The layout places them again on its next pass.
    EXPECT_TRUE(testsupport::WaitFor([&] { return f.Picture->geometry() == pictureBounds; }));
    EXPECT_TRUE(testsupport::WaitFor([&] { return f.Panel->geometry() == panelBounds; }));
    EXPECT_TRUE(f.Picture->isVisible());
    EXPECT_TRUE(f.Panel->isVisible());

    w.SetFullScreen(false);
    EXPECT_EQ(notes, 2);
}

// A character key closes the window by itself: the back-end hears of it,
// puts the picture back and notifies, without a call from the frame.
TEST_F(MMWrappersTest, FullScreenLeftByAKeyRestoresThePicture)
{
    TFrame f;
    TFakeMMWrapper w(oOpens);
    ASSERT_TRUE(w.OpenMedia(QStringLiteral("x"), f.Picture));
    w.SetPanelControl(f.Panel);
    int notes = 0;
    w.OnMediaChangedFullscreenStatus = [&](TBaseMMWrapper *) { ++notes; };
    w.SetFullScreen(true);
    ASSERT_NE(w.FullScreenForm(), nullptr);
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QStringLiteral("\x1b"));
    QCoreApplication::sendEvent(f.Picture, &esc);
    EXPECT_FALSE(w.FullScreen());
    EXPECT_EQ(notes, 2);
    EXPECT_EQ(f.Picture->parentWidget(), &f.Window);
    EXPECT_EQ(f.Panel->parentWidget(), &f.Window);
}

// A back-end freed while full screen puts the frame's widgets back first.
TEST_F(MMWrappersTest, FreeingTheBackEndInFullScreenGivesTheWidgetsBack)
{
    TFrame f;
    {
        TFakeMMWrapper w(oOpens);
        ASSERT_TRUE(w.OpenMedia(QStringLiteral("x"), f.Picture));
        w.SetPanelControl(f.Panel);
        w.SetFullScreen(true);
        ASSERT_EQ(f.Picture->parentWidget(), w.FullScreenForm());
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(f.Picture->parentWidget(), &f.Window);
    EXPECT_EQ(f.Panel->parentWidget(), &f.Window);
}

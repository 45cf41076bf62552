/*
 * Picks a media back-end, opens a file with it and gives the back-ends a shared way in and out of
 * full screen. The free OpenMedia reuses the wrapper of the wanted kind or has NewMMWrapper make
 * one, whose factory MediaEngineSymbol looks up in a library loaded on first need. Once the file
 * is open, the wrappers of the other kinds are deleted. The base class's OpenMedia records the
 * picture control, without which SetFullScreen does nothing. SetFullScreen then lends picture and
 * panel to a separate window, and LeaveFullScreen returns them to the places saved on the way in.
 */
#include "media/TLMMWrappers.h"

#include "foundation/uUiThreadPost.h"
#include "media/frmFullScreen.h"
#include "platform/core/TLExceptions.h"
#include "platform/lang/TLLanguage.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLibrary>
#include <QLocale>
#include <QMutex>
#include <QScreen>
#include <QStringList>
#include <QWidget>

#include <dlfcn.h>

// One slot per kind, null while that kind has no wrapper. OpenMedia fills and empties the slots,
// and the base destructor clears the one that points at the dying wrapper.
TBaseMMWrapper *DSWrapper = nullptr;
TBaseMMWrapper *WMP9Wrapper = nullptr;
TBaseMMWrapper *VLCWrapper = nullptr;

namespace {

// An empty function, the initial state, means that OpenMedia makes its wrappers through
// NewMMWrapper.
TMMWrapperFactory &TestFactory()
{
    static TMMWrapperFactory f;
    return f;
}

// Returns the slot by reference, so that callers can refill or clear it. Any value other than the
// first two kinds ends at the VLC slot, which is why OpenMedia checks the range beforehand.
TBaseMMWrapper *&KindVariable(TMMSelection Kind)
{
    switch (Kind) {
    case mmselDS:
        return DSWrapper;
    case mmselWMP9:
        return WMP9Wrapper;
    case mmselVLC:
        break;
    }
    return VLCWrapper;
}

// The kind that has no engine on this system: it exists so that orders such
// as "102" keep working, and every open fails at once so the caller moves on
// to the next kind.
class TWMP9MMWrapper final : public TBaseMMWrapper
{
public:
    bool OpenMedia(const QString &MediaPath, QWidget *DestControl) override
    {
        // The base call still checks DestControl and may throw; OpenMedia below treats that just
        // like the false returned here.
        TBaseMMWrapper::OpenMedia(MediaPath, DestControl);
        FCurrentMediaPath = MediaPath;
        FLastError = QStringLiteral("not available on this system");
        return false;
    }
    TMMState GetPlayState() override { return mmsUninitialized; }
    int64_t GetMediaPositionMSec() override { return 0; }
    void SetMediaPositionMSec(int64_t) override {}
    void SetMediaVolume10(int64_t) override {}
    void SetPopupMenu(QMenu *Value) override { FPopupMenu = Value; }
    QString GetCurrentMediaPath() const override { return FCurrentMediaPath; }
    QString GetLastError() const override { return FLastError; }
    QWidget *GetVideoHandle() const override { return nullptr; }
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
    int32_t SubtitleID(int32_t) override { return -1; }
};

} // namespace

// Answers from the kind alone: true does not promise that the engine library can be loaded.
bool MMFrameworkAvailable(TMMSelection Kind)
{
    return Kind != mmselWMP9;
}

// ---------------------------------------------------------------------------
// Base class

TBaseMMWrapper::TBaseMMWrapper() = default;

TBaseMMWrapper::~TBaseMMWrapper()
{
    // The picture and the panel belong to the frame: put them back before the
    // full-screen window goes.
    if (FFullScreenForm)
        LeaveFullScreen(true);
    // A wrapper may be deleted directly instead of through OpenMedia, and its slot must not keep
    // pointing at it.
    for (TBaseMMWrapper **v : {&DSWrapper, &WMP9Wrapper, &VLCWrapper})
        if (*v == this)
            *v = nullptr;
}

QString TBaseMMWrapper::LangText(const char *Name)
{
    return TLText(Name);
}

// The title wins when it is more than blanks; otherwise the language code decides. "de" gives
// "German", "und" gives an empty string, and a code Qt does not know comes back unchanged.
QString TBaseMMWrapper::StreamName(const QString &Title, const QString &LanguageCode)
{
    if (const QString title = Title.trimmed(); !title.isEmpty())
        return title;
    const QString code = LanguageCode.trimmed();
    // The codes that name no language: undetermined, none, several, uncoded.
    static const QStringList kNoLanguage{QStringLiteral("und"), QStringLiteral("zxx"), QStringLiteral("mul"),
                                         QStringLiteral("mis")};
    if (code.isEmpty() || kNoLanguage.contains(code, Qt::CaseInsensitive))
        return {};
    const QLocale::Language language = QLocale::codeToLanguage(code);
    if (language == QLocale::AnyLanguage || language == QLocale::C)
        return code;
    return QLocale::languageToString(language);
}

void TBaseMMWrapper::PostToUi(std::function<void()> Fn, QObject *Context)
{
    PostToUiThread(std::move(Fn), Context);
}

void TBaseMMWrapper::Raise(const TNotify &Event)
{
    if (Event)
        Event(this);
}

bool TBaseMMWrapper::GetFullScreen() const
{
    return FFullScreen;
}

// Overrides call this first to check and record the picture control. A parent is required because
// full screen takes the control out of it and later puts it back.
bool TBaseMMWrapper::OpenMedia(const QString &, QWidget *DestControl)
{
    if (!DestControl)
        throw Exception(QStringLiteral("TBaseMMWrapper.OpenMedia: DestControl cannot be \"nil\""));
    FDestControl = DestControl;
    if (!DestControl->parentWidget())
        throw Exception(QStringLiteral("TBaseMMWrapper.OpenMedia: DestControl.Parent cannot be \"nil\""));
    return true;
}

bool TBaseMMWrapper::OffersPcmTap() const
{
    return false;
}

void TBaseMMWrapper::SetPcmTap(TPcmTapFn) {}

namespace {

// Where a widget sits in its parent's box layout, if it is in one.
void RememberPlace(QWidget *w, QWidget *&parent, QRect &geometry, bool &visible, int &index, int &stretch)
{
    parent = w->parentWidget();
    geometry = w->geometry();
    // Asked relative to the parent: a plain isVisible would record a widget as hidden merely
    // because its window is not showing at the moment.
    visible = w->isVisibleTo(parent);
    // An index of -1 stands for "not in a box layout" and makes PutBack restore parent and
    // geometry only.
    index = -1;
    stretch = 0;
    if (parent)
        if (auto *box = qobject_cast<QBoxLayout *>(parent->layout())) {
            index = box->indexOf(w);
            if (index >= 0)
                stretch = box->stretch(index);
        }
}

// Undoes what RememberPlace recorded. The index is capped at the layout's present count, so a
// widget from index 3 goes to the end if only two items are left. Visibility comes last because
// setParent hides the widget.
void PutBack(QWidget *w, QWidget *parent, const QRect &geometry, bool visible, int index, int stretch)
{
    if (!w)
        return;
    w->setParent(parent);
    w->setGeometry(geometry);
    if (parent && index >= 0)
        if (auto *box = qobject_cast<QBoxLayout *>(parent->layout()))
            box->insertWidget(qMin(index, box->count()), w, stretch);
    w->setVisible(visible);
}

} // namespace

// Turning on does nothing when full screen is already on or no media was opened yet; turning off
// needs the window to be visible.
void TBaseMMWrapper::SetFullScreen(bool Value)
{
    if (Value && !FFullScreen) {
        QWidget *dest = FDestControl;
        if (!dest)
            return;
        // The screen is taken from the player's own window, so the picture fills the monitor the
        // player is on.
        QWidget *top = dest->window();
        QScreen *screen = top ? top->screen() : nullptr;
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        FFullScreenForm = new TFullScreenForm(nullptr);
        FFullScreenForm->SetBlockScreenSaver(FBlockScrsvrFull);
        FFullScreenForm->SetHideMouseCursor(FHideMouseCurFull);
        const QRect area = screen ? screen->geometry() : QRect(0, 0, 800, 600);
        FFullScreenForm->setGeometry(area);

        QWidget *p = nullptr;
        // The place has to be read before setParent, which takes the widget out of its layout and
        // so loses index and stretch.
        RememberPlace(dest, p, FSavedDest.Geometry, FSavedDest.Visible, FSavedDest.LayoutIndex, FSavedDest.Stretch);
        FSavedDest.Parent = p;
        dest->setParent(FFullScreenForm);
        dest->setGeometry(0, 0, area.width(), area.height());
        dest->show();
        FFullScreenForm->DisplayControl = dest;

        if (QWidget *panel = FPanelControl) {
            RememberPlace(panel, p, FSavedPanel.Geometry, FSavedPanel.Visible, FSavedPanel.LayoutIndex,
                          FSavedPanel.Stretch);
            FSavedPanel.Parent = p;
            const int h = FSavedPanel.Geometry.height();
            panel->setParent(dest);
            // Bottom centre, half the screen wide, at the panel's old height. On a 1920 x 1080
            // screen a panel 60 high gets x 480, y 1020 and width 960.
            panel->setGeometry(area.width() / 4, area.height() - h, area.width() / 2, h);
            panel->show();
            panel->raise();
            FFullScreenForm->ControlPanel = panel;
        }

        // Set before the event is raised, so that a handler asking GetFullScreen already gets
        // true. The window is shown only after the handler has run, and only if it still exists.
        FFullScreen = true;
        // The window reports its closing (by a key, by the system or by us);
        // the picture goes back then.
        FFullScreenForm->OnClosed = [this] { LeaveFullScreen(false); };
        Raise(OnMediaChangedFullscreenStatus);
        if (FFullScreenForm)
            FFullScreenForm->ShowOn(screen);
    } else if (!Value && FFullScreen && FFullScreenForm && FFullScreenForm->isVisible()) {
        LeaveFullScreen(true);
    }
}

// Gives both widgets back and drops the window; does nothing without one. CloseWindow is false
// when the window itself reports its closing.
void TBaseMMWrapper::LeaveFullScreen(bool CloseWindow)
{
    TFullScreenForm *form = FFullScreenForm;
    if (!form)
        return;
    // Pointer and callback are cleared before close(), whose report would otherwise lead back into
    // this method halfway through.
    FFullScreenForm = nullptr;
    form->OnClosed = nullptr;
    const bool wasOn = FFullScreen;
    FFullScreen = false;
    if (CloseWindow && form->isVisible())
        form->close();
    // In the reverse order of taking them out, so that the layout indexes
    // (the panel's was read with the picture already out) come back right.
    form->ControlPanel = nullptr;
    // Example for a box with the picture at 0 and the panel at 1: the picture was saved as 0, and
    // the panel, having moved up, as 0 too. Inserting the panel at 0 and then the picture at 0
    // gives the old order again.
    PutBack(FPanelControl, FSavedPanel.Parent, FSavedPanel.Geometry, FSavedPanel.Visible, FSavedPanel.LayoutIndex,
            FSavedPanel.Stretch);
    form->DisplayControl = nullptr;
    PutBack(FDestControl, FSavedDest.Parent, FSavedDest.Geometry, FSavedDest.Visible, FSavedDest.LayoutIndex,
            FSavedDest.Stretch);
    FSavedDest = {};
    FSavedPanel = {};
    // This may run from inside the window's own close handling.
    form->deleteLater();
    // Raised last, when the widgets are back in place and GetFullScreen answers false.
    if (wasOn)
        Raise(OnMediaChangedFullscreenStatus);
}

void TBaseMMWrapper::InternalOnMouseMove(QObject *Sender, Qt::KeyboardModifiers Shift, int X, int Y)
{
    if (FFullScreen && FFullScreenForm)
        FFullScreenForm->FormMouseMove(Sender, Shift, X, Y);
}

// ---------------------------------------------------------------------------
// Choice of the back-end

void SetMMWrapperFactoryForTests(TMMWrapperFactory Factory)
{
    TestFactory() = std::move(Factory);
}

// Finds a function of the media engines by name, or returns null. Symbols already present in the
// process win, so the library is not loaded when the engines are linked in.
void *MediaEngineSymbol(const char *name)
{
    if (void *s = dlsym(RTLD_DEFAULT, name))
        return s;
    static QMutex lock;
    static QLibrary *module = nullptr;
    static bool tried = false;
    QMutexLocker guard(&lock);
    // Loading is tried once per process. After a failure later calls return null without a new
    // attempt; after a success the library object is kept for good.
    if (!tried) {
        tried = true;
        auto *lib = new QLibrary(QCoreApplication::applicationDirPath() + QStringLiteral("/libtrovelander-media.so"));
        if (lib->load())
            module = lib;
        else {
            qWarning("media engines not loaded: %s", qPrintable(lib->errorString()));
            delete lib;
        }
    }
    return module ? reinterpret_cast<void *>(module->resolve(name)) : nullptr;
}

// The caller owns the result. It is null when the factory symbol cannot be found, but the WMP9
// kind never needs the engine library.
TBaseMMWrapper *NewMMWrapper(TMMSelection Kind)
{
    if (Kind == mmselWMP9)
        return new TWMP9MMWrapper;
    auto factory = reinterpret_cast<TNewMMWrapperFn>(MediaEngineSymbol(kMMWrapperFactorySymbol));
    return factory ? factory(int(Kind)) : nullptr;
}

// Returns the wrapper that opened the file, or null so that the caller can try another kind. The
// wrapper stays owned by its slot. The events are attached only to a newly made wrapper; a reused
// one keeps those it has.
TBaseMMWrapper *OpenMedia(const QString &MediaPath, QWidget *DestControl, TNotify OnMediaOpen, TNotify OnMediaError,
                          TNotify OnMediaEnded, TNotify OnMediaMultiAudio, TNotify OnMediaSubtitlesFound,
                          TFilterGraphEvent OnMediaFilterGraphChanged, TMMSelection PlayerToUse)
{
    if (PlayerToUse < mmselDS || PlayerToUse > mmselVLC)
        return nullptr;
    TBaseMMWrapper *&var = KindVariable(PlayerToUse);
    if (!var) {
        // A factory set for tests replaces all kinds, including WMP9.
        TBaseMMWrapper *w = TestFactory() ? TestFactory()(PlayerToUse) : NewMMWrapper(PlayerToUse);
        if (!w)
            return nullptr;
        w->OnMediaOpen = std::move(OnMediaOpen);
        w->OnMediaEnded = std::move(OnMediaEnded);
        w->OnMediaError = std::move(OnMediaError);
        w->OnMediaMultiAudio = std::move(OnMediaMultiAudio);
        w->OnMediaSubsFound = std::move(OnMediaSubtitlesFound);
        w->OnMediaFilterGraphChanged = std::move(OnMediaFilterGraphChanged);
        // Stored before the file is opened, so code that runs during the open can already find the
        // wrapper in its slot.
        var = w;
    }
    TBaseMMWrapper *w = var;
    bool ok = false;
    try {
        ok = w->OpenMedia(MediaPath, DestControl);
    } catch (...) {
        ok = false;
    }
    if (!ok) {
        // A failed open also discards a wrapper that was reused, so the next attempt with this
        // kind starts from a new one.
        var = nullptr;
        delete w;
        return nullptr;
    }
    // Reached only after a successful open: a failed attempt leaves the wrappers of the other
    // kinds alone.
    for (TMMSelection other : {mmselDS, mmselWMP9, mmselVLC})
        if (other != PlayerToUse)
            if (TBaseMMWrapper *o = KindVariable(other)) {
                // The slot is emptied first, so nothing that runs during the deletion finds the
                // dying wrapper there.
                KindVariable(other) = nullptr;
                delete o;
            }
    return w;
}

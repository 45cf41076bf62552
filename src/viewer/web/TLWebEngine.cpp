#include "viewer/web/TLWebEngine.h"

#include <QGuiApplication>
#include <QMutex>
#include <QOpenGLContext>
#include <QPointer>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>
#include <QWindow>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <mutex>
#include <vector>

#include <unistd.h>

namespace {

// Keeps the engine from fetching anything but local files and inline data.
class TRequestGuard : public QWebEngineUrlRequestInterceptor
{
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo &info) override
    {
        if (WebRequestAllowed(info.requestUrl()))
            return;
        info.block(true);
        QMutexLocker lock(&FLock);
        FBlocked << info.requestUrl();
    }
    QList<QUrl> Blocked() const
    {
        QMutexLocker lock(&FLock);
        return FBlocked;
    }

private:
    mutable QMutex FLock;
    QList<QUrl> FBlocked;
};

// A link meant for a new window: its one navigation is judged as a click in
// the view, and the window itself never exists.
class TNewWindowCatcher : public QWebEnginePage
{
public:
    TNewWindowCatcher(QWebEngineProfile *profile, TTLWebPage *page) : QWebEnginePage(profile, page), FPage(page) {}

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool isMainFrame) override
    {
        if (isMainFrame && FPage && FPage->Decide(url, NavigationTypeLinkClicked, true)) {
            FPage->ExpectOwnLoad(url);
            FPage->load(url);
        }
        deleteLater();
        return false;
    }

private:
    QPointer<TTLWebPage> FPage;
};

// The process settings the engine reads when it starts.
void PrepareEngineEnvironment()
{
    // The engine's sandbox refuses to run for root.
    if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // Without a real display there is no GPU to draw with.
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
        QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
        if (!flags.contains("--disable-gpu"))
            qputenv("QTWEBENGINE_CHROMIUM_FLAGS", (flags + " --disable-gpu").trimmed());
    }
}

// Where nothing reaches a screen (offscreen, minimal) the pages are only
// loaded, never drawn, and there is no drawing context to ask about.
bool PlatformDraws()
{
    const QString name = QGuiApplication::platformName();
    return name != QLatin1String("offscreen") && name != QLatin1String("minimal");
}

// The pages reach the screen through a drawing context that shares the
// process-wide one and is made current on the page's window. Where that
// fails, the page would stay blank, and some drivers end the process at the
// first frame: asked once, before any page.
bool DrawingContextWorks(QString &why)
{
    if (!PlatformDraws())
        return true;
    QOpenGLContext context;
    context.setShareContext(QOpenGLContext::globalShareContext());
    context.setFormat(QSurfaceFormat::defaultFormat());
    if (!context.create()) {
        why = QStringLiteral("no drawing context can be made");
        return false;
    }
    QWindow probe;
    probe.setSurfaceType(QSurface::OpenGLSurface);
    probe.setFormat(context.format());
    probe.resize(1, 1);
    probe.create();
    if (!probe.handle() || !context.makeCurrent(&probe)) {
        why = QStringLiteral("the drawing context cannot be made current");
        return false;
    }
    context.doneCurrent();
    return true;
}

// The graphics stack says that a window's drawing failed only in its log:
// the log is watched for those words and the frames alive are told (from the
// event loop: the log may be written on any thread).
class TDrawingFailureWatch
{
public:
    static void Add(TWebEngineHooks *hooks)
    {
        std::lock_guard lock(Mutex());
        Frames().push_back(hooks);
        // Put in place from the event loop, once the caller's own handlers
        // around the frame's making are gone: one of them put back on its
        // way out would take this one away. It stays for the life of the
        // process; with no frame alive it only passes messages on.
        static std::once_flag once;
        std::call_once(once, [] {
            QMetaObject::invokeMethod(
                qApp, [] { Previous() = qInstallMessageHandler(&Handler); }, Qt::QueuedConnection);
        });
    }
    static void Remove(TWebEngineHooks *hooks)
    {
        std::lock_guard lock(Mutex());
        std::erase(Frames(), hooks);
    }

private:
    static void Handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (type == QtWarningMsg && (message.startsWith(QLatin1String("QRhiGles2: Failed")) ||
                                     message.contains(QLatin1String("Failed to create QRhi")) ||
                                     message.contains(QLatin1String("Failed to get a QRhi"))))
            QMetaObject::invokeMethod(
                qApp, [why = message] { Report(why); }, Qt::QueuedConnection);
        if (const QtMessageHandler previous = Previous())
            previous(type, context, message);
        else
            std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
    }
    static void Report(const QString &why)
    {
        std::vector<std::function<void(const QString &)>> told;
        {
            std::lock_guard lock(Mutex());
            for (TWebEngineHooks *hooks : Frames())
                if (hooks->CannotRender)
                    told.push_back(hooks->CannotRender);
        }
        for (const auto &cannotRender : told)
            cannotRender(why);
    }
    static std::mutex &Mutex()
    {
        static std::mutex mutex;
        return mutex;
    }
    static std::vector<TWebEngineHooks *> &Frames()
    {
        static std::vector<TWebEngineHooks *> frames;
        return frames;
    }
    // Set once, in the interface thread; read by any thread that logs.
    static std::atomic<QtMessageHandler> &Previous()
    {
        static std::atomic<QtMessageHandler> previous = nullptr;
        return previous;
    }
};

class TWebEngineFrameImpl : public TWebEngineFrame
{
public:
    TWebEngineFrameImpl(QWidget *parent, const TWebEngineHooks &hooks) : FHooks(hooks)
    {
        PrepareEngineEnvironment();
        // Off the record: nothing of the pages shown stays on disk.
        FProfile = new QWebEngineProfile(parent);
        FGuard = new TRequestGuard(FProfile);
        FProfile->setUrlRequestInterceptor(FGuard);
        QWebEngineSettings *s = FProfile->settings();
        s->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
        s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
        s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
        s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
        s->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);
        s->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
        FView = new QWebEngineView(parent);
        FView->setObjectName(QStringLiteral("WebEngineView"));
        FPage = new TTLWebPage(FProfile, parent, hooks);
        FView->setPage(FPage);
        QObject::connect(FPage, &QWebEnginePage::renderProcessTerminated, FPage,
                         [died = hooks.RendererDied](QWebEnginePage::RenderProcessTerminationStatus status, int) {
                             if (status != QWebEnginePage::NormalTerminationStatus && died)
                                 died();
                         });
        TDrawingFailureWatch::Add(&FHooks);
    }
    ~TWebEngineFrameImpl() override
    {
        TDrawingFailureWatch::Remove(&FHooks);
        // The page goes before its profile.
        delete FView;
        delete FPage;
        delete FProfile;
    }
    QWidget *View() const override { return FView; }
    void Load(const QUrl &url) override
    {
        FPage->ExpectOwnLoad(url);
        FPage->load(url);
    }
    void Blank() override
    {
        const QUrl blank(QStringLiteral("about:blank"));
        FPage->ExpectOwnLoad(blank);
        FPage->setUrl(blank);
    }
    QList<QUrl> BlockedRequests() const override { return FGuard->Blocked(); }
    QObject *Page() const override { return FPage; }

private:
    TWebEngineHooks FHooks;
    QWebEngineProfile *FProfile = nullptr;
    TRequestGuard *FGuard = nullptr;
    QWebEngineView *FView = nullptr;
    TTLWebPage *FPage = nullptr;
};

} // namespace

TTLWebPage::TTLWebPage(QWebEngineProfile *profile, QObject *parent, const TWebEngineHooks &hooks)
    : QWebEnginePage(profile, parent), FHooks(hooks)
{
}

bool TTLWebPage::Decide(const QUrl &url, NavigationType type, bool isMainFrame)
{
    bool accepted = false;
    if (isMainFrame && !FOwnLoad.isEmpty() && url == FOwnLoad && type != NavigationTypeLinkClicked) {
        // Our own load, once: a refresh to the same address is no load of ours.
        FOwnLoad.clear();
        accepted = true;
    } else {
        const TWebNavOrigin origin =
            type == NavigationTypeLinkClicked ? TWebNavOrigin::UserClick : TWebNavOrigin::Other;
        if (WebNavigationNeedsRule(origin, isMainFrame))
            accepted = FHooks.AskRule && FHooks.AskRule(url);
    }
    FDecisions.push_back({url, type, isMainFrame, accepted});
    return accepted;
}

bool TTLWebPage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    return Decide(url, type, isMainFrame);
}

QWebEnginePage *TTLWebPage::createWindow(WebWindowType)
{
    return new TNewWindowCatcher(profile(), this);
}

TWebEngineFrame *TroveNewWebEngineFrame(QWidget *parent, const TWebEngineHooks &hooks)
{
    static QString why;
    static const bool draws = DrawingContextWorks(why);
    if (!draws) {
        if (hooks.CannotRender)
            hooks.CannotRender(why);
        return nullptr;
    }
    return new TWebEngineFrameImpl(parent, hooks);
}

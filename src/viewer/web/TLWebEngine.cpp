#include "viewer/web/TLWebEngine.h"

#include <QGuiApplication>
#include <QMutex>
#include <QPointer>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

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

class TWebEngineFrameImpl : public TWebEngineFrame
{
public:
    TWebEngineFrameImpl(QWidget *parent, const TWebEngineHooks &hooks)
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
    }
    ~TWebEngineFrameImpl() override
    {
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
    return new TWebEngineFrameImpl(parent, hooks);
}

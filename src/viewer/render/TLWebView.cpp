#include "viewer/render/TLWebView.h"

#include "platform/lang/TLLanguage.h"
#include "platform/nativefs/TLNativeFS.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLibraryInfo>
#include <QMutex>
#include <QPointer>
#include <QStackedLayout>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

#include <unistd.h>

namespace {

bool gEngineAllowed = true;

// The plain browser loads nothing but local files.
class TLocalOnlyBrowser : public QTextBrowser
{
public:
    using QTextBrowser::QTextBrowser;
    QVariant loadResource(int type, const QUrl &name) override
    {
        if (!name.isLocalFile() && !name.isRelative())
            return {};
        return QTextBrowser::loadResource(type, name);
    }
};

} // namespace

bool WebNavigationNeedsRule(TWebNavOrigin origin, bool isMainFrame)
{
    return isMainFrame && origin == TWebNavOrigin::UserClick;
}

TWebNavVerdict WebLinkVerdict(const QUrl &url)
{
    if (url.isLocalFile()) {
        // A fragment or query leaves the file the same file.
        const QString path = url.toLocalFile();
        return NativeFileExists(path) ? TWebNavVerdict::Allow : TWebNavVerdict::Refuse;
    }
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto"))
        return url.isValid() ? TWebNavVerdict::Desktop : TWebNavVerdict::Refuse;
    return TWebNavVerdict::Refuse;
}

bool WebRequestAllowed(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("file") || scheme == QLatin1String("data") || scheme == QLatin1String("blob");
}

// ---------------------------------------------------------------------------

class TTLWebView::TRequestGuard : public QWebEngineUrlRequestInterceptor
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

// ---------------------------------------------------------------------------

TTLWebPage::TTLWebPage(QWebEngineProfile *profile, TTLWebView *owner) : QWebEnginePage(profile, owner), FOwner(owner) {}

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
            accepted = FOwner->AskRule(url);
    }
    FDecisions.push_back({url, type, isMainFrame, accepted});
    return accepted;
}

bool TTLWebPage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    return Decide(url, type, isMainFrame);
}

namespace {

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

} // namespace

QWebEnginePage *TTLWebPage::createWindow(WebWindowType)
{
    return new TNewWindowCatcher(profile(), this);
}

// ---------------------------------------------------------------------------

TTLWebView::TTLWebView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("WebView"));
    FStack = new QStackedLayout(this);
    FStack->setContentsMargins(0, 0, 0, 0);
    FFallbackPanel = new QWidget(this);
    FFallbackPanel->setObjectName(QStringLiteral("pnlWebFallback"));
    auto *lay = new QVBoxLayout(FFallbackPanel);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    FFallbackNotice = new QLabel(TLText("TLViewWebEngineUnavailable"), FFallbackPanel);
    FFallbackNotice->setObjectName(QStringLiteral("lblWebFallback"));
    FFallbackNotice->setWordWrap(true);
    FFallbackNotice->setMargin(6);
    lay->addWidget(FFallbackNotice);
    FBrowser = new TLocalOnlyBrowser(FFallbackPanel);
    FBrowser->setObjectName(QStringLiteral("WebFallbackBrowser"));
    FBrowser->setOpenLinks(false);
    FBrowser->setOpenExternalLinks(false);
    connect(FBrowser, &QTextBrowser::anchorClicked, this, [this](const QUrl &link) {
        const QUrl url = FBrowser->source().resolved(link);
        if (AskRule(url))
            LoadFallback(url.toLocalFile());
    });
    lay->addWidget(FBrowser, 1);
    FStack->addWidget(FFallbackPanel);
}

TTLWebView::~TTLWebView()
{
    // The page goes before its profile.
    delete FView;
    FView = nullptr;
    delete FPage;
    FPage = nullptr;
}

void TTLWebView::SetEngineAllowed(bool allowed)
{
    gEngineAllowed = allowed;
}

void TTLWebView::PrepareEngineEnvironment()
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

bool TTLWebView::EngineUsable() const
{
    if (!gEngineAllowed || FEngineFailed)
        return false;
    QString helper = qEnvironmentVariable("QTWEBENGINEPROCESS_PATH");
    if (helper.isEmpty())
        helper = QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath) + QStringLiteral("/QtWebEngineProcess");
    return QFileInfo(helper).isExecutable();
}

void TTLWebView::CreateEngine()
{
    if (FView)
        return;
    PrepareEngineEnvironment();
    // Off the record: nothing of the pages shown stays on disk.
    FProfile = new QWebEngineProfile(this);
    FGuard = new TRequestGuard(FProfile);
    FProfile->setUrlRequestInterceptor(FGuard);
    QWebEngineSettings *s = FProfile->settings();
    s->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    s->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);
    s->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
    FView = new QWebEngineView(this);
    FView->setObjectName(QStringLiteral("WebEngineView"));
    FPage = new TTLWebPage(FProfile, this);
    FView->setPage(FPage);
    connect(FPage, &QWebEnginePage::renderProcessTerminated, this,
            [this](QWebEnginePage::RenderProcessTerminationStatus status, int) {
                if (status == QWebEnginePage::NormalTerminationStatus)
                    return;
                FEngineFailed = true;
                SwitchToFallback();
            });
    FStack->addWidget(FView);
}

bool TTLWebView::Open(const QString &path)
{
    FFileName = path;
    if (path.isEmpty() || !NativeFileExists(path)) {
        Close();
        return false;
    }
    // A renderer that died showed the last page in the plain browser; this
    // one gets the engine again.
    FEngineFailed = false;
    if (EngineUsable()) {
        CreateEngine();
        FFallbackActive = false;
        FStack->setCurrentWidget(FView);
        const QUrl url = QUrl::fromLocalFile(path);
        FPage->ExpectOwnLoad(url);
        FPage->load(url);
        return true;
    }
    SwitchToFallback();
    return true;
}

void TTLWebView::SwitchToFallback()
{
    FFallbackActive = true;
    FStack->setCurrentWidget(FFallbackPanel);
    if (!FFileName.isEmpty())
        LoadFallback(FFileName);
}

void TTLWebView::LoadFallback(const QString &path)
{
    FBrowser->clear();
    FBrowser->setSearchPaths({QFileInfo(path).absolutePath()});
    FBrowser->setSource(QUrl::fromLocalFile(path));
}

void TTLWebView::Close()
{
    FFileName.clear();
    if (FPage) {
        FPage->ExpectOwnLoad(QUrl(QStringLiteral("about:blank")));
        FPage->setUrl(QUrl(QStringLiteral("about:blank")));
    }
    FBrowser->clear();
}

QList<QUrl> TTLWebView::BlockedRequests() const
{
    return FGuard ? FGuard->Blocked() : QList<QUrl>();
}

bool TTLWebView::AskRule(const QUrl &url)
{
    bool cancel = true;
    if (OnBeforeNavigate)
        OnBeforeNavigate(url, cancel);
    return !cancel;
}

void TTLWebView::OpenExternal(const QUrl &url)
{
    if (OnOpenExternal)
        OnOpenExternal(url);
    else
        QDesktopServices::openUrl(url);
}

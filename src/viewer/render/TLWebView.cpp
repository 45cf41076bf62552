#include "viewer/render/TLWebView.h"

#include "platform/lang/TLLanguage.h"
#include "platform/nativefs/TLNativeFS.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLibrary>
#include <QLibraryInfo>
#include <QOpenGLContext>
#include <QStackedLayout>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <QWindow>

#include <atomic>
#include <cstdio>
#include <dlfcn.h>
#include <memory>
#include <utility>

// Qt's own setter for the process-wide shared context (exported, not in a
// public header); the web engine sets it the same way.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext *context);

namespace {

bool gEngineAllowed = true;
TWebEngineFactory gEngineFactoryForTest = nullptr;
// Read by the engine's own threads when they log.
std::atomic<QtMessageHandler> gPreviousHandler = nullptr;

// The engine hands its pages to the window through a drawing context that
// every context of the process shares. A program linking the engine gets
// it made before its application object; this process makes it when the
// first page is shown, as the engine would have (no other context exists
// before, since the viewer's other views draw without one).
void ProvideSharedDrawingContext()
{
    if (QOpenGLContext::globalShareContext())
        return;
    auto *context = new QOpenGLContext;
    context->setFormat(QSurfaceFormat::defaultFormat());
    context->create();
    qt_gl_set_global_share_context(context);
    qAddPostRoutine([] { delete QOpenGLContext::globalShareContext(); });
}

// The engine warns when it starts after the application object, which is
// how this view starts it on purpose (with the shared context in place).
void QuietAboutLateEngine(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg && (message.contains(QLatin1String("initialized from a plugin")) ||
                                 message.contains(QLatin1String("used before QtWebEngineCore::initialize"))))
        return;
    if (const QtMessageHandler previous = gPreviousHandler.load())
        previous(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

// While the engine is loaded or started.
class TQuietAboutLateEngine
{
public:
    TQuietAboutLateEngine() { gPreviousHandler = qInstallMessageHandler(QuietAboutLateEngine); }
    ~TQuietAboutLateEngine() { qInstallMessageHandler(gPreviousHandler.load()); }
    TQuietAboutLateEngine(const TQuietAboutLateEngine &) = delete;
    TQuietAboutLateEngine &operator=(const TQuietAboutLateEngine &) = delete;
};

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
    DropEngine();
}

void TTLWebView::SetEngineAllowed(bool allowed)
{
    gEngineAllowed = allowed;
}

void TTLWebView::SetEngineFactory(TWebEngineFactory factory)
{
    gEngineFactoryForTest = factory;
}

TWebEngineFactory TTLWebView::EngineFactory()
{
    if (gEngineFactoryForTest)
        return gEngineFactoryForTest;
    static const TWebEngineFactory factory = []() -> TWebEngineFactory {
        // A program that links the module (the tests do) has it already.
        if (void *linked = ::dlsym(RTLD_DEFAULT, TROVE_WEB_ENGINE_FACTORY))
            return reinterpret_cast<TWebEngineFactory>(linked);
        ProvideSharedDrawingContext();
        QLibrary module(QCoreApplication::applicationDirPath() + QStringLiteral("/libtrovelander-web.so"));
        // Loading a web engine after the application object exists is what
        // this module is for; the engine's warning about it says nothing new.
        bool loaded;
        {
            TQuietAboutLateEngine quiet;
            loaded = module.load();
        }
        if (!loaded) {
            std::fprintf(stderr, "The web view's module could not be loaded: %s\n", qPrintable(module.errorString()));
            return nullptr;
        }
        return reinterpret_cast<TWebEngineFactory>(module.resolve(TROVE_WEB_ENGINE_FACTORY));
    }();
    return factory;
}

bool TTLWebView::EngineUsable() const
{
    if (!gEngineAllowed || FEngineFailed || FCannotDraw)
        return false;
    if (gEngineFactoryForTest)
        return true;
    QString helper = qEnvironmentVariable("QTWEBENGINEPROCESS_PATH");
    if (helper.isEmpty())
        helper = QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath) + QStringLiteral("/QtWebEngineProcess");
    return QFileInfo(helper).isExecutable();
}

bool TTLWebView::CreateEngine()
{
    if (FEngine)
        return true;
    const TWebEngineFactory factory = EngineFactory();
    if (!factory)
        return false;
    TWebEngineHooks hooks;
    hooks.AskRule = [this](const QUrl &url) { return AskRule(url); };
    hooks.RendererDied = [this] {
        FEngineFailed = true;
        SwitchToFallback();
    };
    hooks.CannotRender = [this](const QString &why) { EngineCannotRender(why); };
    // Made parentless, and placed inside the viewer's window before it is
    // ever shown (see EngineHost).
    auto host = std::make_unique<QWidget>(nullptr, Qt::FramelessWindowHint);
    host->setObjectName(QStringLiteral("WebEngineHost"));
    auto *lay = new QVBoxLayout(host.get());
    lay->setContentsMargins(0, 0, 0, 0);
    {
        TQuietAboutLateEngine quiet;
        FEngine = factory(host.get(), hooks);
    }
    if (!FEngine)
        return false;
    lay->addWidget(FEngine->View());
    FEngineHost = host.release();
    FEngineHost->installEventFilter(this);
    FEngineSlot = new QWidget(this);
    FEngineSlot->setObjectName(QStringLiteral("WebEngineSlot"));
    FStack->addWidget(FEngineSlot);
    // The slot's place in the window changes with its own moves and those
    // of every widget around it.
    for (QWidget *w = FEngineSlot; w; w = w->isWindow() ? nullptr : w->parentWidget())
        w->installEventFilter(this);
    return true;
}

void TTLWebView::DropEngine()
{
    // The slot first: its hide would place a host that is going.
    if (FEngineSlot) {
        FStack->removeWidget(FEngineSlot);
        delete std::exchange(FEngineSlot, nullptr);
    }
    // The engine's view, page and profile go before the window holding them.
    delete std::exchange(FEngine, nullptr);
    delete std::exchange(FEngineHost, nullptr);
}

void TTLWebView::EngineCannotRender(const QString &why)
{
    if (FCannotDraw)
        return;
    FCannotDraw = true;
    FCannotDrawToTell = true;
    std::fprintf(stderr, "The web view cannot draw here: %s\n", qPrintable(why));
    // Not from inside the engine's own call: its frame is freed here.
    QMetaObject::invokeMethod(
        this,
        [this] {
            FCannotDrawToTell = false;
            DropEngine();
            if (FFileName.isEmpty())
                return;
            if (OnCannotRender)
                OnCannotRender(FFileName);
            else
                SwitchToFallback();
        },
        Qt::QueuedConnection);
}

void TTLWebView::PlaceEngineHost()
{
    if (!FEngineHost || !FEngineSlot)
        return;
    if (!FEngineSlot->isVisible()) {
        FEngineHost->hide();
        return;
    }
    QWidget *top = FEngineSlot->window();
    QWindow *parent = top->windowHandle();
    FEngineHost->winId();
    if (QWindow *w = FEngineHost->windowHandle(); w && parent && w->parent() != parent)
        w->setParent(parent);
    FEngineHost->setGeometry(QRect(FEngineSlot->mapTo(top, QPoint(0, 0)), FEngineSlot->size()));
    FEngineHost->show();
}

bool TTLWebView::eventFilter(QObject *watched, QEvent *e)
{
    if (watched == FEngineHost) {
        // The engine's views make Qt replace the host's window by one that
        // draws through the graphics card: it goes back into the viewer's
        // window before it can be shown anywhere else.
        if (e->type() == QEvent::WinIdChange && FEngineSlot)
            if (QWindow *w = FEngineHost->windowHandle(), *parent = FEngineSlot->window()->windowHandle();
                w && parent && w->parent() != parent)
                w->setParent(parent);
    } else if (FEngineSlot) {
        switch (e->type()) {
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::Move:
        case QEvent::Resize:
            PlaceEngineHost();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, e);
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
    if (EngineUsable() && CreateEngine()) {
        FFallbackActive = false;
        FStack->setCurrentWidget(FEngineSlot);
        FEngine->Load(QUrl::fromLocalFile(path));
        return true;
    }
    // An engine that has just said it cannot draw is answered from the
    // event loop.
    if (!FCannotDrawToTell)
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
    if (FEngine)
        FEngine->Blank();
    FBrowser->clear();
}

QList<QUrl> TTLWebView::BlockedRequests() const
{
    return FEngine ? FEngine->BlockedRequests() : QList<QUrl>();
}

QObject *TTLWebView::Page() const
{
    return FEngine ? FEngine->Page() : nullptr;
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

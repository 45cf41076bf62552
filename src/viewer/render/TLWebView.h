// The web view of the viewer: an HTML file (or anything the engine shows)
// without automatic navigation and without remote content. Only a link the
// user clicks may lead anywhere, and the frame's rule decides where: an
// existing local file stays in the view, a web or mail address goes to the
// desktop's default program, anything else goes nowhere.
//
// The web engine maps some eighty megabytes of libraries and sets up a
// drawing context; most files never need it. So it lives in a module of its
// own ("libtrovelander-web.so" beside the program, see viewer/web), which the
// view loads when the first page is shown. Where the module or the engine
// cannot start, a plain rich-text browser shows the page instead, under a
// notice that says so.
#pragma once

#include <QList>
#include <QUrl>
#include <QWidget>

#include <functional>

class QLabel;
class QStackedLayout;
class QTextBrowser;

// What a navigation may do.
enum class TWebNavVerdict
{
    Allow,   // the view goes there
    Desktop, // refused here, handed to the desktop's default program
    Refuse   // goes nowhere
};

// How a navigation came about.
enum class TWebNavOrigin
{
    OwnLoad,   // the view loading the file it was given
    UserClick, // a link the user clicked (the engine has no script to fake it)
    Other      // redirects, refreshes, forms, history, scripts
};

// The policy before the frame's rule: only the view's own load and the
// user's clicks in the top frame are worth asking about.
inline bool WebNavigationNeedsRule(TWebNavOrigin origin, bool isMainFrame)
{
    return isMainFrame && origin == TWebNavOrigin::UserClick;
}
// The frame's rule for a clicked link: an existing local file is allowed;
// http, https and mailto go to the desktop; anything else is refused.
TWebNavVerdict WebLinkVerdict(const QUrl &url);
// Requests the engine may make on its own: local files and inline data.
inline bool WebRequestAllowed(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("file") || scheme == QLatin1String("data") || scheme == QLatin1String("blob");
}

// What the view asks of the engine's module, and what the module asks back.
struct TWebEngineHooks
{
    // The frame's rule for a clicked link; true lets the page go there.
    std::function<bool(const QUrl &url)> AskRule;
    // The page's renderer ended abnormally.
    std::function<void()> RendererDied;
    // The page cannot be drawn here (no drawing context can be made or made
    // current, the graphics stack failed): nothing it shows would ever
    // appear. May come from inside the factory or at any later time, always
    // in the user-interface thread.
    std::function<void(const QString &why)> CannotRender;
};

class TWebEngineFrame
{
public:
    virtual ~TWebEngineFrame() = default;
    // The engine's view, a child of the parent the frame was made with.
    virtual QWidget *View() const = 0;
    // Loads url as the view's own load (the only one allowed without a click).
    virtual void Load(const QUrl &url) = 0;
    virtual void Blank() = 0;
    // The requests the engine was kept from making on its own.
    virtual QList<QUrl> BlockedRequests() const = 0;
    // The engine's page (a TTLWebPage).
    virtual QObject *Page() const = 0;
};

// The one symbol the module exports. It answers nullptr, after calling
// CannotRender, where the engine could not draw.
#define TROVE_WEB_ENGINE_FACTORY "TroveNewWebEngineFrame"
using TWebEngineFactory = TWebEngineFrame *(*)(QWidget *parent, const TWebEngineHooks &hooks);

class TTLWebView : public QWidget
{
    Q_OBJECT
public:
    explicit TTLWebView(QWidget *parent = nullptr);
    ~TTLWebView() override;

    // Shows the file. False when there is nothing to show.
    bool Open(const QString &path);
    void Close();
    QString FileName() const { return FFileName; }
    // True when the page is shown by the plain browser (the engine could
    // not start).
    bool UsesFallback() const { return FFallbackActive; }
    // The web engine's page, a TTLWebPage (nullptr before the engine ran).
    QObject *Page() const;
    QTextBrowser *FallbackBrowser() const { return FBrowser; }
    // The requests the engine was kept from making on its own.
    QList<QUrl> BlockedRequests() const;

    // The frame's before-navigation rule for a clicked link; sets Cancel to
    // keep the view where it is. Without a rule every click is refused.
    std::function<void(const QUrl &URL, bool &Cancel)> OnBeforeNavigate;
    // Hands an address to the desktop's default program (tests record it).
    std::function<void(const QUrl &URL)> OnOpenExternal;
    void OpenExternal(const QUrl &url);

    // The engine reported that it cannot draw here; from then on this view
    // never uses it again (the display and its driver stay what they are).
    bool CannotDraw() const { return FCannotDraw; }
    // Called, from the event loop, when the engine gave up drawing the page
    // at path: the frame shows that file another way.
    std::function<void(const QString &path)> OnCannotRender;
    // The engine's pages draw through the graphics card, which makes a
    // window hosting them compose everything it shows that way for good. So
    // they live in a window of their own (the host), placed inside this view
    // as a child of the viewer's window: the viewer's own window is never
    // made anew (which, for a preview inside the main window, showed it at
    // the screen's corner) and still draws when the engine's window cannot.
    QWidget *EngineHost() const { return FEngineHost; }

    // Tests: keeps the engine from being used, so the plain browser shows.
    static void SetEngineAllowed(bool allowed);
    // Tests: the factory used instead of the module's (nullptr: the module's).
    static void SetEngineFactory(TWebEngineFactory factory);
    // The module's factory, loaded on the first call; nullptr (with a word
    // on stderr) where the module cannot be loaded.
    static TWebEngineFactory EngineFactory();

protected:
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    bool EngineUsable() const;
    bool CreateEngine();
    void DropEngine();
    void EngineCannotRender(const QString &why);
    // Keeps the host on the slot's place in the viewer's window, shown
    // while the slot is.
    void PlaceEngineHost();
    void SwitchToFallback();
    void LoadFallback(const QString &path);
    bool AskRule(const QUrl &url);

    QString FFileName;
    QStackedLayout *FStack = nullptr;
    QWidget *FFallbackPanel = nullptr;
    QLabel *FFallbackNotice = nullptr;
    QTextBrowser *FBrowser = nullptr;
    TWebEngineFrame *FEngine = nullptr;
    QWidget *FEngineHost = nullptr; // a window of its own, see EngineHost
    QWidget *FEngineSlot = nullptr; // the host's place in the stack
    bool FFallbackActive = false;
    bool FEngineFailed = false;
    bool FCannotDraw = false;
    bool FCannotDrawToTell = false; // the frame is yet to hear it
};

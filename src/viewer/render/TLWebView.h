// The web view of the viewer: an HTML file (or anything the engine shows)
// without automatic navigation and without remote content. Only a link the
// user clicks may lead anywhere, and the frame's rule decides where: an
// existing local file stays in the view, a web or mail address goes to the
// desktop's default program, anything else goes nowhere.
//
// Where the web engine cannot start, a plain rich-text browser shows the
// page instead, under a notice that says so.
#pragma once

#include <QUrl>
#include <QWebEnginePage>
#include <QWidget>

#include <functional>

class QLabel;
class QStackedLayout;
class QTextBrowser;
class QWebEngineProfile;
class QWebEngineView;
class TTLWebView;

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
bool WebNavigationNeedsRule(TWebNavOrigin origin, bool isMainFrame);
// The frame's rule for a clicked link: an existing local file is allowed;
// http, https and mailto go to the desktop; anything else is refused.
TWebNavVerdict WebLinkVerdict(const QUrl &url);
// Requests the engine may make on its own: local files and inline data.
bool WebRequestAllowed(const QUrl &url);

// The engine page: every navigation passes Decide.
class TTLWebPage : public QWebEnginePage
{
    Q_OBJECT
public:
    TTLWebPage(QWebEngineProfile *profile, TTLWebView *owner);
    // Marks the next main-frame navigation to url as the view's own load.
    void ExpectOwnLoad(const QUrl &url) { FOwnLoad = url; }
    // The decision acceptNavigationRequest answers with (tests call it too).
    bool Decide(const QUrl &url, NavigationType type, bool isMainFrame);
    // Every navigation asked about and the answer, in order.
    struct TDecision
    {
        QUrl Url;
        NavigationType Type;
        bool MainFrame;
        bool Accepted;
    };
    const QList<TDecision> &Decisions() const { return FDecisions; }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage *createWindow(WebWindowType type) override;

private:
    TTLWebView *FOwner;
    QUrl FOwnLoad;
    QList<TDecision> FDecisions;
};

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
    // The web engine page (nullptr in the plain browser).
    TTLWebPage *Page() const { return FPage; }
    QTextBrowser *FallbackBrowser() const { return FBrowser; }
    // The requests the engine was kept from making on its own.
    QList<QUrl> BlockedRequests() const;

    // The frame's before-navigation rule for a clicked link; sets Cancel to
    // keep the view where it is. Without a rule every click is refused.
    std::function<void(const QUrl &URL, bool &Cancel)> OnBeforeNavigate;
    // Hands an address to the desktop's default program (tests record it).
    std::function<void(const QUrl &URL)> OnOpenExternal;
    void OpenExternal(const QUrl &url);

    // Tests: keeps the engine from being used, so the plain browser shows.
    static void SetEngineAllowed(bool allowed);
    // Prepares the process for the engine (sandbox off as root, software
    // drawing without a display). Runs before the first engine object.
    static void PrepareEngineEnvironment();

private:
    friend class TTLWebPage;
    bool EngineUsable() const;
    void CreateEngine();
    void SwitchToFallback();
    void LoadFallback(const QString &path);
    bool AskRule(const QUrl &url);

    QString FFileName;
    QStackedLayout *FStack = nullptr;
    QWidget *FFallbackPanel = nullptr;
    QLabel *FFallbackNotice = nullptr;
    QTextBrowser *FBrowser = nullptr;
    QWebEngineProfile *FProfile = nullptr;
    class TRequestGuard;
    TRequestGuard *FGuard = nullptr;
    QWebEngineView *FView = nullptr;
    TTLWebPage *FPage = nullptr;
    bool FFallbackActive = false;
    bool FEngineFailed = false;
};

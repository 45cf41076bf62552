// The web engine's side of the viewer's web view, built as a module of its
// own ("libtrovelander-web.so") so that only a process showing a web page
// maps Qt WebEngine. The view (viewer/render/TLWebView.h) loads it and
// speaks to it through TWebEngineFrame.
#pragma once

#include "viewer/render/TLWebView.h"

#include <QWebEnginePage>

// The engine page: every navigation passes Decide.
class TTLWebPage : public QWebEnginePage
{
    Q_OBJECT
public:
    TTLWebPage(QWebEngineProfile *profile, QObject *parent, const TWebEngineHooks &hooks);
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
    TWebEngineHooks FHooks;
    QUrl FOwnLoad;
    QList<TDecision> FDecisions;
};

extern "C" Q_DECL_EXPORT TWebEngineFrame *TroveNewWebEngineFrame(QWidget *parent, const TWebEngineHooks &hooks);

// The work the main window does outside any command: the deferred second half
// of the start-up and the panes' duties when the event loop runs dry, the
// re-read of the panes when the application comes back to the front, the end
// of in-place renames when it leaves, the status-bar hint and the log of
// unexpected exceptions.
#include "app/frmMain.h"

#include "app/TLApplication.h"
#include "fileops/frmFileOperationsProgress.h"
#include "foundation/TLCommons.h"
#include "foundation/libShellNew.h"
#include "panel/frmLVSyncs.h"
#include "ui/TLHintWindow.h"

#include <QAbstractEventDispatcher>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QStatusTipEvent>
#include <QTimer>
#include <QWindow>

namespace {

// Takes the status tips that reach the window (a hovered command, menu item
// or control) onto the status bar's hint label.
class TStatusTipRouter : public QObject
{
public:
    TStatusTipRouter(TfrmMainGui *owner, std::function<void(const QString &)> route)
        : QObject(owner), FRoute(std::move(route))
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        if (e->type() == QEvent::StatusTip) {
            FRoute(static_cast<QStatusTipEvent *>(e)->tip());
            return true;
        }
        return QObject::eventFilter(watched, e);
    }

private:
    std::function<void(const QString &)> FRoute;
};

struct TWaitCursor
{
    TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
    TWaitCursor(const TWaitCursor &) = delete;
    TWaitCursor &operator=(const TWaitCursor &) = delete;
};

} // namespace

void TfrmMainGui::CreateEventHooks()
{
    if (FEventHooksMade)
        return;
    FEventHooksMade = true;

    // Idle: the moment the event loop is about to wait. The work runs from a
    // zero timer right after, outside the dispatcher's own call; the wake-up
    // that timer causes is not taken for new activity, so an idle window
    // sleeps instead of spinning.
    FIdleTimer = new QTimer(this);
    FIdleTimer->setObjectName(QStringLiteral("IdleTimer"));
    FIdleTimer->setSingleShot(true);
    FIdleTimer->setInterval(0);
    connect(FIdleTimer, &QTimer::timeout, this, [this] { RunIdleFromLoop(); });
    if (QAbstractEventDispatcher *d = QAbstractEventDispatcher::instance(thread())) {
        connect(d, &QAbstractEventDispatcher::aboutToBlock, this, [this] {
            // A window shown and waiting for the display to expose it has its
            // first picture still to paint: the loop is not idle yet.
            if (FirstFramePending())
                return;
            if (FIdleSuppressNext) {
                FIdleSuppressNext = false;
                return;
            }
            if (!FIdleTimer->isActive())
                FIdleTimer->start();
        });
    }

    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            AppEventsActivate();
        else if (state == Qt::ApplicationInactive)
            ApplicationEvents1Deactivate();
    });

    installEventFilter(new TStatusTipRouter(this, [this](const QString &tip) { RouteStatusTip(tip); }));
}

bool TfrmMainGui::FirstFramePending()
{
    if (FFirstFrameSeen || !isVisible())
        return false;
    const QWindow *w = windowHandle();
    if (!w || w->isExposed() || FFirstFrameWaitOver) {
        FFirstFrameSeen = true;
        return false;
    }
    return true;
}

void TfrmMainGui::StartFirstFrameWait()
{
    if (FFirstFrameSeen || FFirstFrameWaitStarted)
        return;
    FFirstFrameWaitStarted = true;
    // A window the display never exposes (one the window manager keeps
    // minimised) holds the idle work back this long at most.
    QTimer::singleShot(kFirstFrameWaitMs, this, [this] {
        FFirstFrameWaitOver = true;
        if (FIdleTimer && !FIdleTimer->isActive())
            FIdleTimer->start();
    });
}

void TfrmMainGui::RunIdleFromLoop()
{
    bool done = true;
    AppEventsIdle(done);
    // The wait that follows is no new activity: the next idle round comes
    // after the next event, not after this one.
    FIdleSuppressNext = done;
}

void TfrmMainGui::AppEventsIdle(bool &done)
{
    if (FInIdle)
        return;
    FInIdle = true;
    struct TReset
    {
        bool &Flag;
        ~TReset() { Flag = false; }
    } reset{FInIdle};

    if (!bPopulatedShellNew) {
        try {
            TWaitCursor wait;
            if (!bShellNewLoaded)
                LoadFileNewList();
            if (QAction *dummy = Act(QStringLiteral("actDummy")))
                dummy->setVisible(false);
            if (TLShellNew1) {
                TLShellNew1->clear();
                PopulateMenuItem(TLShellNew1, [this](QAction *item) {
                    if (FrmLVFocused)
                        FrameOnQueryShellNew(FrmLVFocused, item->data().toInt());
                });
            }
            bPopulatedShellNew = true;
            for (TFrame2 *f : {Frame21, Frame22})
                if (f)
                    f->FrameResize();
            update();
            RefreshOnActivate = true;
        } catch (...) {
            // Tried again at the next idle moment.
        }
    }

    for (TFrame2 *f : {Frame21, Frame22}) {
        if (!f)
            continue;
        bool paneDone = true;
        f->OnIdle(paneDone);
    }
    IdleUpdateCheck();
    IdleNews();
    // The update check and the news feed come with their own work.
    done = true;
}

void TfrmMainGui::AppEventsActivate()
{
    if (QApplication::activeWindow() != this)
        return;
    ActivateEmbeddedViewers();
    // A running operation re-reads both panes itself when it ends; reading
    // them now would show its work half done.
    if (CountOperationsRunning > 0 || !RefreshOnActivate)
        return;
    for (TFrame2 *f : {Frame21, Frame22})
        if (f)
            f->RefreshListIfChangeInFolder();
    TFrame2 *active = FrmLVFocused;
    if (active && active->ListLayer() && !active->ListLayer()->IsEditing()) {
        if (QAbstractItemView *v = active->ListLayer()->CurrentListView(); v && TLCanFocus(v))
            v->setFocus();
    }
}

void TfrmMainGui::ApplicationEvents1Deactivate()
{
    for (TFrame2 *f : {Frame21, Frame22})
        if (f && f->ListLayer() && f->ListLayer()->IsEditing())
            f->ListLayer()->EditStop();
}

void TfrmMainGui::AppEventsException(QObject *sender, const QString &className, const QString &message)
{
    if (TTLApplication *app = TTLApplication::Instance(); app && app->Terminated())
        return;
    if (QCoreApplication::closingDown() || !Memo1)
        return;
    QString senderClass = className;
    if (senderClass.isEmpty() && sender)
        senderClass = QLatin1String(sender->metaObject()->className());
    TLLogExceptionToMemo(Memo1, {message, senderClass});
}

void TfrmMainGui::RouteStatusTip(const QString &tip)
{
    if (GlobalTLHint)
        GlobalTLHint->Hide();
    if (!stbHint)
        return;
    QString text = tip;
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    // A label shows "&" as it is (no mnemonic without a buddy): nothing to double.
    stbHint->setText(text);
}

void TfrmMainGui::FrameOnFocusLastFor500msOnListView(QObject *sender, uint32_t)
{
    // The preview of one side shows the item of the opposite pane, renewed
    // only when the focus rests on another item than the one it shows.
    const bool leftPreview = LVisual && LVisual->isVisible();
    const bool rightPreview = RVisual && RVisual->isVisible();
    if (!leftPreview && !rightPreview)
        return;
    auto *pane = qobject_cast<TFrame2 *>(sender);
    const bool fromLeft = pane && PCLeft && PCLeft->isAncestorOf(pane);
    const bool fromRight = pane && PcRight && PcRight->isAncestorOf(pane);
    if ((fromLeft && rightPreview) || (fromRight && leftPreview)) {
        const QString shown = fromLeft ? EmbeddedViewFilePathLeft : EmbeddedViewFilePathRight;
        if (pane->QueryFocusedFilePath(false) == shown)
            return;
        if (QAction *a = Act(QStringLiteral("ActQuickView")); a && a->isEnabled())
            ActQuickViewExecute(this);
    }
}

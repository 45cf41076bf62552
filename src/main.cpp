// The program's executable, `trovelander`. The first argument picks the
// process role; the viewer roles, the hash tool and the duplicate finder
// hand over to executables of their own.
// Roles whose windows are not built yet say so and end; the main-window
// role hands its arguments to a running main window when "RunOnce" asks for
// one window only, and otherwise opens the main window and runs until it closes.
#include "app/SplashForm.h"
#include "app/TLApplication.h"
#include "app/TLFirstPaintReport.h"
#include "app/TLProcessRoles.h"
#include "app/TLProgramServices.h"
#include "app/UHandleNonCMDParams.h"
#include "app/UMySingleInst.h"
#include "app/frmMain.h"
#include "compare/window/frmDiffs.h"
#include "foundation/libTLPIDLFcts.h"
#include "foundation/uOnlineStorageStatus.h"
#include "foundation/uUiThreadPost.h"
#include "panel/frmLVSyncs.h"
#include "panel/unitFlyingCow.h"
#include "settings/TrovelanderSetting.h"
#include "viewer/TLListerManager.h"

#include <QListView>
#include <QTimer>
#include <QTreeView>

#include <cstdio>
#include <memory>
#include <utility>

namespace {

constexpr int kOpenGLHoldLimitMs = 10000;

// When both panes first show rows: start-up measurements are told, and the
// work held back for that moment begins.
TTLFirstPaintWatcher *WatchFirstPaint(TfrmMainGui *window)
{
    const TLFirstPaintRequest &request = TLFirstPaintRequestOfProcess();
    std::vector<TLFirstPaintSide> sides;
    for (TFrame2 *pane : {window->Frame21, window->Frame22}) {
        TLFirstPaintSide side;
        if (TfrmLVSyncsManager *layer = pane ? pane->ListLayer() : nullptr) {
            for (QAbstractItemView *view : std::initializer_list<QAbstractItemView *>{
                     layer->VirtualTree(), layer->SmartView(), layer->WinListView()})
                if (view)
                    side.Surfaces.push_back(view->viewport());
            side.Rows = [layer] { return layer->GetItemsCount(); };
        }
        sides.push_back(std::move(side));
    }
    return new TTLFirstPaintWatcher(request, std::move(sides), window);
}

int RunProcess(const QStringList &tokens)
{
    const TLRoleChoice role = TLChooseProcessRole(tokens);
    if (role.Role == TLProcessRole::prDiff)
        return RunDiffProcess(tokens);
    // Reached only when the start was not recognised before the application
    // object existed; the elevated operation never runs with windows.
    if (role.Role == TLProcessRole::prOperation) {
        std::fprintf(stderr, "%s: the %s runs without windows only.\n", qPrintable(role.Title),
                     qPrintable(TLProcessRoleName(role.Role)));
        return 1;
    }
    if (role.Role != TLProcessRole::prMainWindow) {
        std::fprintf(stderr, "%s: the %s is not available in this version yet.\n", qPrintable(role.Title),
                     qPrintable(TLProcessRoleName(role.Role)));
        return 0;
    }

    // The folders of the pane switches as paths that mean the same in a
    // running window, whose working folder is not ours.
    const QStringList paneTokens = TLResolvePaneSwitchPaths(tokens, TLWorkingFolder());
    RegisterMySingleInst();
    if (TLNeedsSingleInstanceCheck(tokens, TLReadRunOnce(TrovelanderSetting::TLIniFilePath)) &&
        !SingleInst().CanStartApp(paneTokens))
        return 0; // a running main window took the arguments

    StartMainWindowPreloads();
    InstallElevatedOperationRefresh();
    // Cloud-sync roots are read once and then followed while the program runs.
    InitOnlineStorageStatus();
    int result = 0;
    {
        // The window ends the process itself when it really closes; hiding it
        // in the tray and closing some other window must not.
        QApplication::setQuitOnLastWindowClosed(false);
        TFlyingCow::HoldOpenGL();
        auto *window = new TfrmMainGui(paneTokens);
        frmMainGui = window;
        // Exceptions escaping an event handler go to the window's event log.
        if (TTLApplication *app = TTLApplication::Instance())
            app->SetExceptionSink([](const TTLExceptionInfo &info) {
                if (frmMainGui)
                    frmMainGui->AppEventsException(nullptr, info.SenderClass, info.Message);
            });
        delete Splash;
        Splash = nullptr;
        TTLFirstPaintWatcher *watcher = WatchFirstPaint(window);
        watcher->NoteShowing();
        // A cover flow brought back at start draws without OpenGL until the
        // panes have painted their rows: loading the driver never delays
        // them. A pane that never gets a row (a folder that cannot be
        // listed) keeps the flow waiting ten seconds at most.
        auto release = std::make_shared<bool>(false);
        auto releaseOpenGL = [release] {
            if (!std::exchange(*release, true))
                TFlyingCow::ReleaseOpenGL();
        };
        watcher->OnReported = releaseOpenGL;
        QTimer::singleShot(kOpenGLHoldLimitMs, window, releaseOpenGL);
        window->show();
        result = QApplication::exec();
        if (TTLApplication *app = TTLApplication::Instance())
            app->SetExceptionSink({});
        delete window;
        // Viewers still open end with the main window.
        if (gTLListerManagerExists())
            FreeTLListerManager();
    }
    ShutdownOnlineStorageStatus();
    // A folder count still running ends before the statics it reports to go.
    WaitForDetachedWorkers(2000);
    return result;
}

} // namespace

int main(int argc, char **argv)
{
    // The viewer roles run in an executable of their own, which alone maps
    // the renderers' libraries (web engine, PDF, code view); this process
    // becomes that one, so whoever started it keeps its process id.
    if (TLIsViewerStart(argc, argv))
        return TLExecViewerProcess(argv);
    // The duplicate finder likewise: only its own executable maps the
    // working database's library.
    if (TLIsDupFinderStart(argc, argv))
        return TLExecDupFinderProcess(argv);
    // And the hash tool, whose window needs nothing the panes draw with.
    if (TLIsHashStart(argc, argv))
        return TLExecHashProcess(argv);
    // The elevated file operation (run as root through pkexec) makes no GUI
    // application object: it connects to no display and loads no widgets.
    if (TLIsOperationStart(argc, argv))
        return TLRunOperationProcess(argc, argv);
    // Read before anything else runs, and taken out of the environment.
    TLFirstPaintRequestOfProcess();
    return TLRunApplication(argc, argv, RunProcess);
}

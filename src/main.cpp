// The one executable of Trovelander. The first argument picks the process
// role. Roles whose windows are not built yet say so and end; the main-window
// role hands its arguments to a running main window when "RunOnce" asks for
// one window only, and otherwise opens the main window and runs until it closes.
#include "app/SplashForm.h"
#include "app/TLFirstPaintReport.h"
#include "app/TLApplication.h"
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
#include "platform/lang/TLLanguage.h"
#include "settings/TrovelanderSetting.h"
#include "shellui/uAssocHandlers.h"
#include "ui/TLAppIcon.h"
#include "viewer/TLListerManager.h"
#include "viewer/frmQuickViewer.h"
#include "viewer/frmViewerIni.h"

#include <QListView>
#include <QTreeView>

#include <fontconfig/fontconfig.h>

#include <cstdio>
#include <memory>
#include <system_error>
#include <thread>

namespace {

// Start-up measurements: the window says when both panes first show rows.
TTLFirstPaintWatcher *WatchFirstPaint(TfrmMainGui *window)
{
    const TLFirstPaintRequest &request = TLFirstPaintRequestOfProcess();
    if (!request.Wanted())
        return nullptr;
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

// A viewer process: one viewer form, and the process ends when it closes.
// It shares nothing with the main window but the link, so either can die
// without taking the other along.
int RunViewer(const QStringList &tokens, const QString &title)
{
    QGuiApplication::setApplicationDisplayName(title);
    int result = 0;
    {
        auto form = std::make_unique<TTLQuickViewer>(tokens.mid(1));
        if (form->Started()) {
            form->ShowViewer();
            result = QApplication::exec();
        }
    }
    // The open-with lists may still be loading: their threads end before
    // the statics they use go.
    TAssocHandlerManager::FreeInstance();
    FreeViewerIniKeeper();
    return result;
}

int RunProcess()
{
    TrovelanderSetting::InitGlobalVariables();
    InitGlobalVariables();
    InstallProgramServices();
    TLSetLanguage(int(TLStartupLanguageID(TrovelanderSetting::TLIniFolderPath, TrovelanderSetting::TLIniFilePath)),
                  TrovelanderSetting::TLExePath + QStringLiteral("Lang"));

    const QStringList tokens = TLArgumentTokens(QCoreApplication::arguments());
    const TLRoleChoice role = TLChooseProcessRole(tokens);
    if (role.Role == TLProcessRole::prViewer)
        return RunViewer(tokens, role.Title);
    if (role.Role == TLProcessRole::prDiff)
        return RunDiffProcess(tokens);
    if (role.Role != TLProcessRole::prMainWindow) {
        std::fprintf(stderr, "%s: the %s is not available in this version yet.\n", qPrintable(role.Title),
                     qPrintable(TLProcessRoleName(role.Role)));
        return 0;
    }

    RegisterMySingleInst();
    if (TLNeedsSingleInstanceCheck(tokens, TLReadRunOnce(TrovelanderSetting::TLIniFilePath)) &&
        !SingleInst().CanStartApp())
        return 0; // a running main window took the arguments

    StartMainWindowPreloads();
    // Cloud-sync roots are read once and then followed while the program runs.
    InitOnlineStorageStatus();
    int result = 0;
    {
        // The window ends the process itself when it really closes; hiding it
        // in the tray and closing some other window must not.
        QApplication::setQuitOnLastWindowClosed(false);
        auto *window = new TfrmMainGui(tokens);
        frmMainGui = window;
        // Exceptions escaping an event handler go to the window's event log.
        if (TTLApplication *app = TTLApplication::Instance())
            app->SetExceptionSink([](const TTLExceptionInfo &info) {
                if (frmMainGui)
                    frmMainGui->AppEventsException(nullptr, info.SenderClass, info.Message);
            });
        delete Splash;
        Splash = nullptr;
        if (TTLFirstPaintWatcher *watcher = WatchFirstPaint(window))
            watcher->NoteShowing();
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
    // Read before anything else runs, and taken out of the environment.
    TLFirstPaintRequestOfProcess();
    // Fontconfig reads its configuration and font caches, a tenth of the
    // start, on a thread while the application object connects to the
    // display; the first text measured finds them read. Fontconfig's own
    // initialisation is thread-safe (a second caller waits or finds it done).
    std::thread fontConfig;
    try {
        fontConfig = std::thread([] { FcInit(); });
    } catch (const std::system_error &) {
        // No thread: Qt reads it on first use.
    }
    // The viewer roles may show web pages, whose engine shares its drawing
    // context with the application's: that is settled before the
    // application object exists.
    for (int i = 1; i < argc; ++i)
        if (qstrncmp(argv[i], "-TLViewer", 9) == 0) {
            QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
            break;
        }
    int result = 0;
    {
        // Exceptions escaping an event handler are logged, never shown in a box.
        TTLApplication app(argc, argv);
        QApplication::setApplicationName(QStringLiteral("Trovelander"));
        QApplication::setApplicationVersion(QStringLiteral(TROVE_VERSION));
        // Every window of every role shows the program's icon in its title bar.
        TLInstallAppIcon();
        try {
            result = RunProcess();
        } catch (...) {
            // Whatever escapes the start-up ends the process quietly.
            result = 0;
        }
        // Before the application object takes the font database down.
        if (fontConfig.joinable())
            fontConfig.join();
    }
    return result;
}

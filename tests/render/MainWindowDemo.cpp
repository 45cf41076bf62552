// Shows the main window on two generated folders and saves its picture:
//
//   trove_main_window_demo [--check] <output folder>
//
// writes main-window.png there: the left pane on a project folder with the
// keyboard focus in its list, the right pane on a photo folder. On a real
// display the picture is grabbed from the screen; on the offscreen platform
// the window renders itself. --check reads the file back and fails unless it
// shows a picture. Settings and caches go to a temporary home, never to the
// user's.
#include "app/SplashForm.h"
#include "app/frmMain.h"
#include "foundation/libTLPIDLFcts.h"
#include "panel/frmLVSyncs.h"
#include "settings/TrovelanderSetting.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

#include "RenderCommon.h"

int main(int argc, char **argv)
{
    const render::TDemoHome home;
    if (!home.IsValid())
        return 1;
    QApplication app(argc, argv);
    bool check = false;
    QDir out;
    if (const int rc = render::ParseRenderArgs(app.arguments(), "trove_main_window_demo", check, out))
        return rc;
    const QString left = home.Path() + QStringLiteral("/Projects/trovelander-demo");
    const QString right = home.Path() + QStringLiteral("/Pictures/holidays 2026");
    if (!render::MakeSampleFolder(left, {"docs", "src", "build"},
                    {{"README.md", 1800}, {"notes.txt", 420}, {"budget-2026.csv", 56000}, {"setup.sh", 1300}}) ||
        !render::MakeSampleFolder(right, {"raw"},
                    {{"beach.jpg", 2400000},
                     {"harbour.jpg", 1900000},
                     {"old town.png", 870000},
                     {"sunset.jpg", 3100000},
                     {"itinerary.pdf", 96000}})) {
        std::fprintf(stderr, "cannot make the sample folders\n");
        return 1;
    }

    TrovelanderSetting::InitGlobalVariables();
    InitGlobalVariables();

    const QString path = out.filePath(QStringLiteral("main-window.png"));
    {
        auto window = std::make_unique<TfrmMainGui>(QStringList{
            QStringLiteral("trovelander"), QStringLiteral("-TLLeft"), left, QStringLiteral("-TLRight"), right});
        frmMainGui = window.get();
        delete Splash;
        Splash = nullptr;
        window->resize(1180, 700);
        window->show();
        window->activateWindow();
        (void)QTest::qWaitForWindowExposed(window.get());
        window->Frame21->FrameEnter(window->Frame21);
        if (QAbstractItemView *v = window->Frame21->ListLayer()->CurrentListView())
            v->setFocus();
        if (!render::Save(render::GrabWindow(window.get(), 600), path))
            return 1;
    }
    if (check && !render::LooksRendered(path))
        return 1;
    return 0;
}

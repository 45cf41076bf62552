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

namespace {

bool WriteFile(const QString &path, int size)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(QByteArray(size, 'x')) == size;
}

bool MakeFolder(const QString &root, const QStringList &dirs, const QList<QPair<QString, int>> &files)
{
    bool ok = QDir().mkpath(root);
    for (const QString &d : dirs)
        ok = ok && QDir().mkpath(root + QLatin1Char('/') + d);
    for (const auto &f : files)
        ok = ok && WriteFile(root + QLatin1Char('/') + f.first, f.second);
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    for (const char *var : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"})
        qputenv(var, QFile::encodeName(home.path() + QLatin1Char('/') + QLatin1String(var)));
    QDir().mkpath(home.path() + QStringLiteral("/XDG_RUNTIME_DIR"));
    QFile::setPermissions(home.path() + QStringLiteral("/XDG_RUNTIME_DIR"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const bool check = args.removeAll(QStringLiteral("--check")) > 0;
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: trove_main_window_demo [--check] <output folder>\n");
        return 2;
    }
    const QDir out(args.first());
    if (!QDir().mkpath(out.path())) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(out.path()));
        return 1;
    }
    const QString left = home.path() + QStringLiteral("/Projects/trovelander-demo");
    const QString right = home.path() + QStringLiteral("/Pictures/holidays 2026");
    if (!MakeFolder(left, {"docs", "src", "build"},
                    {{"README.md", 1800}, {"notes.txt", 420}, {"budget-2026.csv", 56000}, {"setup.sh", 1300}}) ||
        !MakeFolder(right, {"raw"},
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

// Shows one file panel on a generated folder and saves its picture:
//
//   trove_panel_demo [--check] <output folder>
//
// writes panel.png there. On a real display the picture is grabbed from the
// screen; on the offscreen platform the panel renders itself. --check reads
// the file back and fails unless it shows a picture. Settings and caches go
// to a temporary home, never to the user's.
#include "foundation/libTLPIDLFcts.h"
#include "panel/frmLV.h"
#include "settings/TrovelanderSetting.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <memory>

#include "RenderCommon.h"

namespace {

bool WriteFile(const QString &path, const QByteArray &content)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
}

// A small project folder: a few sub-folders and files of different kinds and sizes.
bool MakeSampleFolder(const QString &root)
{
    bool ok = true;
    for (const char *d : {"docs", "photos", "src", "build"})
        ok = ok && QDir().mkpath(root + QLatin1Char('/') + QLatin1String(d));
    const struct
    {
        const char *Name;
        int Size;
    } files[] = {{"README.md", 1800}, {"notes.txt", 420},           {"budget-2026.csv", 56000},
                 {"logo.svg", 9100},  {"report.final.pdf", 734000}, {"archive.tar", 2400000},
                 {"setup.sh", 1300},  {".hidden-config", 64}};
    for (const auto &f : files)
        ok = ok && WriteFile(root + QLatin1Char('/') + QLatin1String(f.Name), QByteArray(f.Size, 'x'));
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    // A home of its own, made before anything reads the settings folders.
    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    for (const char *var : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        qputenv(var, QFile::encodeName(home.path() + QLatin1Char('/') + QLatin1String(var)));
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const bool check = args.removeAll(QStringLiteral("--check")) > 0;
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: trove_panel_demo [--check] <output folder>\n");
        return 2;
    }
    const QDir out(args.first());
    if (!QDir().mkpath(out.path())) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(out.path()));
        return 1;
    }
    const QString sample = home.path() + QStringLiteral("/Projects/trovelander-demo");
    if (!MakeSampleFolder(sample)) {
        std::fprintf(stderr, "cannot make the sample folder\n");
        return 1;
    }

    TrovelanderSetting::InitGlobalVariables();
    InitGlobalVariables();

    const QString path = out.filePath(QStringLiteral("panel.png"));
    {
        auto panel = std::make_unique<TFrame2>();
        panel->setObjectName(QStringLiteral("Frame21"));
        panel->setWindowTitle(QStringLiteral("Trovelander panel"));
        panel->resize(760, 460);
        panel->LVInit();
        panel->ChangePath(sample);
        panel->show();
        panel->FrameEnter(panel.get());
        if (!render::Save(render::GrabWindow(panel.get(), 400), path))
            return 1;
    }
    if (check && !render::LooksRendered(path))
        return 1;
    return 0;
}

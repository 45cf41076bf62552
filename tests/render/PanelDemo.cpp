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

int main(int argc, char **argv)
{
    const render::TDemoHome home;
    if (!home.IsValid())
        return 1;
    QApplication app(argc, argv);
    bool check = false;
    QDir out;
    if (const int rc = render::ParseRenderArgs(app.arguments(), "trove_panel_demo", check, out))
        return rc;
    // A small project folder: a few sub-folders and files of different kinds and sizes.
    const QString sample = home.Path() + QStringLiteral("/Projects/trovelander-demo");
    if (!render::MakeSampleFolder(sample, {"docs", "photos", "src", "build"},
                                  {{"README.md", 1800},
                                   {"notes.txt", 420},
                                   {"budget-2026.csv", 56000},
                                   {"logo.svg", 9100},
                                   {"report.final.pdf", 734000},
                                   {"archive.tar", 2400000},
                                   {"setup.sh", 1300},
                                   {".hidden-config", 64}})) {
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

// A file pane shown in a window of its own on a folder, its histories and
// tabs written to an ini of this run only; closed with the pane's own close.
#pragma once

#include "panel/frmLV.h"
#include "settings/TrovelanderSetting.h"

#include <QTemporaryDir>

#include <memory>

struct TBenchShownPane
{
    QTemporaryDir Settings;
    std::unique_ptr<TFrame2> Frame;

    explicit TBenchShownPane(const QString &folder)
    {
        InitGlobalVariables();
        TrovelanderSetting::TLIniFilePath = Settings.filePath(QStringLiteral("Trovelander.ini"));
        Frame = std::make_unique<TFrame2>();
        Frame->setObjectName(QStringLiteral("Frame21"));
        Frame->resize(1000, 700);
        Frame->LVInit();
        Frame->show();
        Frame->ChangePath(folder);
    }
    ~TBenchShownPane()
    {
        if (Frame)
            Frame->LVClose();
    }
};

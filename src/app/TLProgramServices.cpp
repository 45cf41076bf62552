#include "app/TLProgramServices.h"

#include "fileops/trdFileOperations.h"
#include "foundation/libFileFolderFcts.h"
#include "foundation/libShellExecute.h"
#include "foundation/libShellNew.h"
#include "foundation/uUiThreadPost.h"
#include "imaging/TLIconTheme.h"
#include "platform/xdg/TLXdg.h"
#include "shellui/uShellUiServices.h"
#include "ui/SynTaskDialogExt.h"
#include "ui/TLHintWindow.h"
#include "ui/TLSkins.h"
#include "vfs/uVfsServices.h"

#include <QIcon>
#include <QPixmap>

void InstallProgramServices()
{
    InstallShellUiServices();
    InstallFileOperationEngine();
    // Before the first panel: its controller asks for an archive model.
    InstallVirtualFileSystems();
    // A start that failed says why: "Error" over the reason, OK, the error icon.
    SetShowErrMessageHook([](QWidget *, const QString &mainInstruction, const QString &text) {
        MessageBoxWithTitle(text, mainInstruction, CommonButtons({tcbOk}), tiError);
    });
    // Before the settings look for skin files, so none is missed.
    InstallCustomSkinRegistrar();
    InstallTLHintWindow();
    SetShellNewIconProvider([](int iconIndex) {
        // Menus and combo boxes draw at 16 pixels, twice that on dense screens.
        QIcon icon;
        for (int size : {PxlDPI(16), PxlDPI(32)})
            icon.addPixmap(QPixmap::fromImage(RenderIconIndex(iconIndex, size)));
        return icon;
    });
}

void StartMainWindowPreloads()
{
    // Read here, where the desktop's answer can be had: the worker cannot ask it.
    CurrentIconThemeName();
    StartDetachedWorker([] {
        PreloadIconTheme();
        XdgPreloadMimeDatabase();
    });
    // Work folders left by earlier runs; on its own worker so a slow disk
    // delays neither the start nor the previews above. The folder is found
    // here: the environment is read in this thread only.
    const QString tempFolder = GetTLTempFolder();
    if (!tempFolder.isEmpty())
        StartDetachedWorker([tempFolder] { RemoveOldFoldersInTemp(tempFolder); });
}

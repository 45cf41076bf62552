// The main window's command prompt: a terminal opened in the active pane's
// folder, as the user or as administrator; and the list of free viewer
// windows.
#include "app/frmMain.h"

#include "foundation/libFileFolderFcts.h"
#include "foundation/libShellExecute.h"
#include "models/frmLVControler.h"
#include "panel/frmLV.h"
#include "platform/nativefs/TLNativeFS.h"

#include <QAction>
#include <QStandardPaths>

#include <unistd.h>

namespace {

QString PkexecPath()
{
    return QStandardPaths::findExecutable(QStringLiteral("pkexec"));
}

// The user's login shell, or the system's when none is set.
QString UserShell()
{
    const QString shell = qEnvironmentVariable("SHELL");
    if (shell.startsWith(u'/') && ::access(QFile::encodeName(shell).constData(), X_OK) == 0)
        return shell;
    return QStringLiteral("/bin/sh");
}

// The folder itself when it exists, else its nearest existing parent; empty
// when none exists (a virtual folder has none).
QString NearestExistingFolder(QString folder)
{
    while (!folder.isEmpty() && !NativeDirectoryExists(folder)) {
        QString parent = ExcludeTrailingPathDelimiter(folder);
        const qsizetype slash = parent.lastIndexOf(u'/');
        parent = slash > 0 ? parent.left(slash) : slash == 0 ? QStringLiteral("/") : QString();
        if (parent == folder)
            return {};
        folder = parent;
    }
    return folder;
}

} // namespace

void TfrmMainGui::CreateCmdLineActions()
{
    if (!Act(QStringLiteral("ActCmdLineExecute")))
        NewAction(
            QStringLiteral("ActCmdLineExecute"), QStringLiteral("Show command line"), [this] { ActCmdLineExecute(); },
            QKeySequence(Qt::Key_F9));
    if (!Act(QStringLiteral("ActCmdLineAdminExecute"))) {
        QAction *admin = NewAction(
            QStringLiteral("ActCmdLineAdminExecute"), QStringLiteral("Show command line as Admin"),
            [this] { ActCmdLineAdminExecute(); }, QKeySequence(Qt::SHIFT | Qt::Key_F9));
        // Without pkexec there is no way to start anything as administrator.
        const bool canElevate = !PkexecPath().isEmpty();
        admin->setVisible(canElevate);
        admin->setEnabled(canElevate);
    }
}

void TfrmMainGui::ActCmdLineExecute()
{
    OpenCmdLine(false);
}

void TfrmMainGui::ActCmdLineAdminExecute()
{
    OpenCmdLine(true);
}

void TfrmMainGui::OpenCmdLine(bool AsAdmin)
{
    TFrame2 *pane = FrmLVFocused;
    const QString folder = NearestExistingFolder(pane && pane->Controler() ? pane->Controler()->Path() : QString());
    QStringList arguments;
    if (AsAdmin) {
        const QString pkexec = PkexecPath();
        if (pkexec.isEmpty()) {
            ShellExecuteResult(this, 2);
            return;
        }
        // pkexec starts in "/" unless told to keep the folder it was started in.
        arguments = {QStringLiteral("-e"), pkexec, QStringLiteral("--keep-cwd"), UserShell()};
    }
    const int code = ExecuteProgram(QStringLiteral("x-terminal-emulator"), arguments, folder);
    if (code != SE_START_OK)
        ShellExecuteResult(this, code);
}

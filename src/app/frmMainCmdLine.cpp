// The main window's command prompt: a terminal opened in the active pane's
// folder, as the user or as administrator; and the list of free viewer
// windows.
#include "app/frmMain.h"

#include "foundation/libFileFolderFcts.h"
#include "foundation/libShellExecute.h"
#include "models/frmLVControler.h"
#include "panel/frmLV.h"
#include "platform/nativefs/TLNativeFS.h"
#include "viewer/TLListerManager.h"

#include <QAction>
#include <QMenu>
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
    // A failure names the program that is missing or refused: "File not
    // found" alone does not tell the user what to install.
    if (AsAdmin) {
        const QString pkexec = PkexecPath();
        if (pkexec.isEmpty()) {
            ShellExecuteResult(this, 2, QStringLiteral("pkexec"));
            return;
        }
        // pkexec starts in "/" unless told to keep the folder it was started in.
        arguments = {QStringLiteral("-e"), pkexec, QStringLiteral("--keep-cwd"), UserShell()};
    }
    const QString terminal = QStringLiteral("x-terminal-emulator");
    const int code = ExecuteProgram(terminal, arguments, folder);
    if (code != SE_START_OK) {
        const QString found = QStandardPaths::findExecutable(terminal);
        ShellExecuteResult(this, code, found.isEmpty() ? terminal : found);
    }
}

// ---- Free viewer windows --------------------------------------------------------------

void TfrmMainGui::CreateViewerListActions()
{
    if (!Act(QStringLiteral("ActCloseAllListers")))
        NewAction(QStringLiteral("ActCloseAllListers"), QStringLiteral("Close all viewers"),
                  [this] { ActCloseAllListers1Click(Act(QStringLiteral("ActCloseAllListers"))); });
}

void TfrmMainGui::TLListerSyncMenu()
{
    if (TBXSubmenuListerList)
        TLListerMenuPopulate(TBXSubmenuListerList);
}

void TfrmMainGui::TLListerMenuPopulate(QMenu *ParentMenu)
{
    if (!ParentMenu)
        return;
    QList<QAction *> actions = ParentMenu->actions();
    if (actions.size() < 2) {
        ParentMenu->clear();
        QAction *closeAll = ParentMenu->addAction(QStringLiteral("Close all"));
        closeAll->setData(-1);
        connect(closeAll, &QAction::triggered, this, [this, closeAll] { ActCloseAllListers1Click(closeAll); });
        ParentMenu->addSeparator();
        actions = ParentMenu->actions();
    }
    for (qsizetype i = 2; i < actions.size(); ++i) {
        ParentMenu->removeAction(actions[i]);
        actions[i]->deleteLater();
    }
    if (gTLListerManagerExists()) {
        const TTLListerManager &manager = gTLListerManager();
        const QList<TIPCProcess *> &processes = manager.ProcessList();
        for (int i = 0; i < processes.size(); ++i) {
            if (manager.IsProcessEmbedded(i))
                continue;
            const QString caption = manager.GetProcessMainformTitle(i);
            auto *item = new QAction(caption, ParentMenu);
            item->setToolTip(processes[i]->FileList.value(0));
            item->setStatusTip(item->toolTip());
            item->setData(i);
            connect(item, &QAction::triggered, this, [this, item] { ActCloseAllListers1Click(item); });
            // Sorted by caption as they come in, letter case ignored.
            const QList<QAction *> now = ParentMenu->actions();
            QAction *before = nullptr;
            for (qsizetype k = 2; k < now.size() && !before; ++k)
                if (now[k]->text().compare(caption, Qt::CaseInsensitive) > 0)
                    before = now[k];
            ParentMenu->insertAction(before, item);
        }
    }
    const bool any = ParentMenu->actions().size() > 2;
    ParentMenu->menuAction()->setEnabled(any);
    ParentMenu->actions().constFirst()->setEnabled(any);
}

void TfrmMainGui::ActCloseAllListers1Click(QObject *Sender)
{
    if (!gTLListerManagerExists())
        return;
    TTLListerManager &manager = gTLListerManager();
    auto *action = qobject_cast<QAction *>(Sender);
    const int tag = action && action->data().isValid() ? action->data().toInt() : -1;
    if (tag == -1 || Sender == Act(QStringLiteral("ActCloseAllListers"))) {
        manager.ClearButEmbedded();
        TLListerSyncMenu();
    } else if (tag < manager.ProcessList().size()) {
        manager.RaiseProcess(tag);
    }
}

// The main window's hash and duplicate-finder commands: the active pane's
// items, or its folder, handed to the tool, a process of our own executable.
#include "app/frmMain.h"

#include "foundation/libShellExecute.h"
#include "hashtool/HashListFile.h"
#include "models/frmLVControler.h"
#include "models/uBaseFrmLVModel.h"
#include "platform/lang/TLLanguage.h"
#include "ui/SynTaskDialogExt.h"

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QProcess>

void TfrmMainGui::CreateHashActions()
{
    if (!Act(QStringLiteral("actHash")))
        NewAction(QStringLiteral("actHash"), QStringLiteral("Hash Tool"), [this] { ActHashExecute(); });
}

void TfrmMainGui::ActHashExecute()
{
    TFrame2 *pane = FrmLVFocused;
    TFrmLVControler *c = pane ? pane->Controler() : nullptr;
    if (!c)
        return;
    // Items of archives or FTP servers come back extracted into a work folder.
    std::unique_ptr<QStringList> paths = c->ForceSelectionToRealShellAndReturnList(true, true, false);
    if (!paths || paths->isEmpty())
        paths = c->ForceSelectionToRealShellAndReturnList(true, true, true);
    if (!paths || paths->isEmpty()) {
        MessageBox(TLText("TLErrNoItemSelected"), MB_ICONERROR);
        return;
    }
    QString input = paths->constFirst();
    if (paths->size() > 1) {
        // A list of this launch only: a second command while the first tool
        // starts must not replace what it is about to read.
        input = WriteHashListFile(*paths);
        if (input.isEmpty()) {
            MessageBox(TLText("TLOpsEndError"), MB_ICONERROR);
            return;
        }
    }
    const QString program = QCoreApplication::applicationFilePath();
    const QStringList arguments{QStringLiteral("-TLHash"), input};
    const bool started = OnStartDetachedForTests ? OnStartDetachedForTests(program, arguments)
                                                 : QProcess::startDetached(program, arguments, QString());
    if (!started) {
        if (paths->size() > 1)
            QFile::remove(input);
        ShellExecuteResult(this, 2);
    }
}

void TfrmMainGui::CreateDupFinderActions()
{
    if (!Act(QStringLiteral("actDupFinder")))
        NewAction(QStringLiteral("actDupFinder"), QStringLiteral("Duplicates Finder"),
                  [this] { ActDupFinderExecute(); });
}

void TfrmMainGui::ActDupFinderExecute()
{
    TFrame2 *pane = FrmLVFocused;
    TFrmLVControler *c = pane ? pane->Controler() : nullptr;
    if (!c)
        return;
    // A shell folder that is no folder on disk (Computer, Trash, ...) has
    // nothing to scan.
    if (!dynamic_cast<TCommonNonWinFSFrmLVModel *>(c->ModelInUse()) && c->PathIsVirtualFolder()) {
        MessageBox(TLText("TLDiffErrVirtualFolder"), MB_ICONERROR);
        return;
    }
    const QString program = QCoreApplication::applicationFilePath();
    const QStringList arguments{QStringLiteral("-TLDupFinder"), c->Path()};
    const bool started = OnStartDetachedForTests ? OnStartDetachedForTests(program, arguments)
                                                 : QProcess::startDetached(program, arguments, QString());
    if (!started)
        ShellExecuteResult(this, 2);
}

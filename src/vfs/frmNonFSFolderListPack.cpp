// The archive panel model's runs over several archive files of the file
// system: unpacking a list of archives, and packing items into new archives.
// Both go through their dialog and then one multi-archive worker; the
// panel controller uses this model for them even while it shows a folder.
#include "vfs/frmNonFSFolderList.h"

#include "foundation/libFileFolderFcts.h"
#include "foundation/libTLPIDLFcts.h"
#include "foundation/libWindowsOSFunctions.h"
#include "platform/lang/TLLanguage.h"
#include "platform/nativefs/TLNativeFS.h"
#include "ui/TLAppTitle.h"
#include "ui/TLConfirmDialog.h"
#include "vfs/frmCreateArchive.h"
#include "vfs/uCompressionInfo.h"
#include "vfs/uTrdMultiArc.h"
#include "vfs/uWcxPlugin.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QPlainTextEdit>

#include <unistd.h>

#include <memory>

namespace {

QWidget *MainWindowOfRun()
{
    return GetMainHandleOfPID(::getpid());
}

// The create-archive dialog of the run, filled, shown and read back.
bool RunCreateArchiveDialog(TNonFSArchiveFolderList::TNonFSCreateChoice &Choice, TCompressionInfo &Info)
{
    TformCreateArchive *dlg = formCreateArchive(MainWindowOfRun());
    if (!dlg)
        return false;
    dlg->GroupedNameBody = Choice.GroupedNameBody;
    dlg->FEnableOneArcByItem = Choice.EnableOneArcByItem;
    dlg->ForMultipleItems = Choice.ForMultipleItems;
    dlg->ForAtLeastOneFolder = Choice.ForAtLeastOneFolder;
    dlg->SetDstPath(Choice.Destination);
    dlg->SetDstFilenameMask(Choice.DstFilenameMask);
    dlg->SetFilter(Choice.Filter);
    dlg->BaseFolder = Choice.BaseFolder;
    if (dlg->ShowModal() != 1)
        return false;
    Choice.Destination = dlg->DstPath();
    Info = dlg->CompressionInfo();
    return true;
}

TNonFSArchiveFolderList::TCreateDialogRunner &CreateDialogRunner()
{
    static TNonFSArchiveFolderList::TCreateDialogRunner runner = RunCreateArchiveDialog;
    return runner;
}

QString WithTrailingDelimiter(const QString &Path)
{
    return Path.endsWith(u'/') ? Path : Path + u'/';
}

QString WithoutTrailingDelimiter(const QString &Path)
{
    QString p = Path;
    while (p.size() > 1 && p.endsWith(u'/'))
        p.chop(1);
    return p;
}

// The base name of a grouped archive: the folder that holds the first item,
// or for the root (which has no name) its display name made a valid name.
QString GroupNameOf(const QString &FirstItem)
{
    const QString folder = QFileInfo(WithoutTrailingDelimiter(FirstItem)).path();
    const QString name = QFileInfo(folder).fileName();
    if (!name.isEmpty())
        return name;
    QString display = GetDisplayNameFromAbsolutePath(folder);
    display.replace(u'/', u'_');
    display.remove(QChar(0));
    return display.isEmpty() ? QStringLiteral("_") : display;
}

} // namespace

void TNonFSArchiveFolderList::SetCreateDialogRunner(TCreateDialogRunner Runner)
{
    CreateDialogRunner() = Runner ? std::move(Runner) : TCreateDialogRunner(RunCreateArchiveDialog);
}

bool TNonFSArchiveFolderList::LaunchMultiArchiveOperation(PCItemIDList fullPIDLCible, const TIDListArray &arrFullPIDLs,
                                                          TOperationBetweenFrames operationType, bool bBackGround)
{
    if (operationType != opUnarchive && operationType != opArchive)
        return false;
    const QString destination = fullPIDLCible ? GetPathNameFromAbsoluteID(fullPIDLCible) : QString();

    QStringList names;
    for (PCItemIDList pidl : arrFullPIDLs)
        if (pidl)
            names << GetPathNameFromAbsoluteID(pidl);

    QString log;
    auto addLog = [&log](const QString &line) { log += line + QStringLiteral("\r\n"); };
    std::unique_ptr<TTrdMultiArc> trd;

    if (operationType == opUnarchive) {
        TNonFSExtractChoice choice;
        choice.Destination = destination;
        choice.Filter = QStringLiteral("*.*");
        // A typed relative destination lies in the pane's folder, where the
        // archives are.
        if (!names.isEmpty())
            choice.BaseFolder = QFileInfo(WithoutTrailingDelimiter(names.first())).path();
        if (!RunExtractDialog(choice))
            return false;

        QList<TArcToUnarc> arcs;
        for (qsizetype i = 0; i < names.size(); ++i) {
            const QString &name = names.at(i);
            TArcToUnarc entry;
            if (NativeFileExists(name)) {
                std::unique_ptr<TBaseNonWinFS> handler(DoYouHandleThisNonFSW(name, true));
                if (handler) {
                    entry.ArcPath = name;
                    entry.ArcHandler = handler->NonFSPIPath();
                    entry.ArcHandlerType = dynamic_cast<TArcWCXNonWinFS *>(handler.get()) ? nwtARCWCX : nwtARCTLX;
                } else {
                    addLog(ExtractFileName(name) + QStringLiteral(" -- ") + TLText("TLArcUnkFormatCaption"));
                }
            } else {
                const QString display = QFileInfo(WithoutTrailingDelimiter(name)).fileName().isEmpty()
                                            ? name
                                            : QFileInfo(WithoutTrailingDelimiter(name)).fileName();
                addLog(display + QStringLiteral(" -- ") +
                       TLText(NativeDirectoryExists(name) ? "TLArcErrArcIsFolder" : "TLErrItemNotFound"));
            }
            arcs << entry;
        }

        trd = std::make_unique<TTrdMultiArc>();
        trd->Operation = opExtract;
        trd->sOperation = TLText("TLOpsTrdExtract");
        trd->ArcsToUnPack = arcs;
        // An emptied destination falls back on the folder the command was
        // given for, as a single extraction does.
        trd->adstFullPath = choice.Destination.trimmed().isEmpty() ? destination : choice.Destination;
        trd->CreateFolderToUnArc = choice.OneFolderPerArchive;
        trd->SetPassword(choice.Password);
    } else {
        if (names.isEmpty())
            return false;
        TNonFSCreateChoice choice;
        choice.Destination = WithTrailingDelimiter(destination);
        choice.GroupedNameBody = GroupNameOf(names.first());
        choice.DstFilenameMask = names.size() == 1 ? ExtractFileName(WithoutTrailingDelimiter(names.first()))
                                                   : choice.GroupedNameBody + QStringLiteral(".*");
        choice.Filter = QStringLiteral("*.*");
        // A typed relative destination lies in the pane's folder, where the
        // items are.
        choice.BaseFolder = QFileInfo(WithoutTrailingDelimiter(names.first())).path();
        choice.EnableOneArcByItem = names.size() > 1;
        choice.ForMultipleItems = names.size() > 1;
        for (const QString &name : std::as_const(names))
            choice.ForAtLeastOneFolder = choice.ForAtLeastOneFolder || NativeDirectoryExists(name);
        TCompressionInfo info;
        if (!CreateDialogRunner()(choice, info))
            return false;
        info.OriginalItems = names;
        // The dialog leaves a bare name when its destination was emptied:
        // the archive goes where the command was given for.
        if (choice.Destination.trimmed().isEmpty())
            info.DestMask = WithTrailingDelimiter(destination) + info.DestMask;

        trd = std::make_unique<TTrdMultiArc>();
        trd->Operation = opInsert;
        trd->sOperation = TLText("TLOpsTrdArchive");
        trd->FCompressionInfos = info;
    }

    if (!log.isEmpty()) {
        // The dialog frees itself when it closes.
        auto *dlg = new TfrmConfirmDialog(MainWindowOfRun());
        dlg->MemLog->setPlainText(log);
        ConfirmDialogFileToRename.clear();
        dlg->Design({btOK, btCancel, btViewLog}, dtInformation, TLText("TLConfirmContinueWhenErrors"),
                    TLApplicationTitle());
        if (dlg->exec() != dmmrOK) {
            // Never started: it goes before any end event is attached.
            trd.reset();
            return false;
        }
    }

    trd->ShowDesktopAlert = bBackGround;
    trd->ActionToPerformAtTerminate = ActToPerformAfterOperation;
    // The model may be freed before a background run ends.
    const std::weak_ptr<int> alive = FAliveToken;
    trd->OnTerminate = [this, alive](TTrdNonFS *Sender) {
        if (!alive.expired())
            OnThreadTerminates(Sender->LastOperOnError.load());
    };
    TTrdMultiArc *started = trd.release();
    if (bBackGround) {
        started->start();
        return true;
    }
    LastModalThreadOnError = false;
    // The wait runs the event loop, in which this model may be freed: the
    // answer is the worker's own.
    return StartNonFSThreadInForeground(started, MainWindowOfRun());
}

#include "launcher/uAppBarLaunch.h"

#include "launcher/uAppBar.h"

#include "foundation/libFileFolderFcts.h"
#include "foundation/libShellExecute.h"
#include "foundation/libShellLink.h"
#include "foundation/libTLPIDLFcts.h"
#include "platform/xdg/TLXdg.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QToolBar>

namespace {

bool IsDesktopFile(const QString &path)
{
    return path.endsWith(QLatin1String(".desktop"), Qt::CaseInsensitive);
}

bool IsApplicationEntry(const QString &path)
{
    TXdgDesktopEntry entry;
    return IsDesktopFile(path) && QFileInfo(path).isFile() && XdgReadDesktopEntry(path, entry) &&
           entry.Type == QLatin1String("Application");
}

// A binary or a script the kernel can run, with the x bit.
bool IsProgramFile(const QString &path)
{
    const QFileInfo fi(path);
    if (!fi.isFile() || !fi.isExecutable())
        return false;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = f.read(4);
    return head.startsWith("#!") || head == QByteArray("\x7f"
                                                       "ELF",
                                                       4);
}

// The parsing name of an absolute list.
QString ParsingNameOf(PCItemIDList pidl)
{
    TShellFolderPtr parent;
    PCItemIDList last = nullptr;
    if (pidl && SHBindToParent(pidl, nullptr, &parent, &last) == S_OK && parent)
        return GetDisplayName(parent, last, SHGDN_FORPARSING);
    return GetPathNameFromAbsoluteID(pidl);
}

// Where an item runs: its start folder when that exists, else the folder
// holding its target.
QString WorkDirOf(const TRecAppBar &rec)
{
    if (!rec.StartDir.trimmed().isEmpty() && QFileInfo(rec.StartDir.trimmed()).isDir())
        return rec.StartDir.trimmed();
    const QFileInfo fi(rec.Path);
    return fi.absolutePath();
}

// The argument list a desktop application starts with for files (program first).
QStringList DesktopArgv(const QString &desktopFile, const QStringList &files)
{
    TXdgDesktopEntry entry;
    if (!XdgReadDesktopEntry(desktopFile, entry) || entry.Exec.isEmpty())
        return {};
    QStringList argv = ExpandDesktopExec(entry, files);
    if (argv.isEmpty())
        return {};
    const QString program = XdgExecProgramPath(entry.Exec);
    if (program.isEmpty())
        return {};
    argv[0] = program;
    return argv;
}

} // namespace

bool IsExecutableTarget(const QString &path)
{
    if (path.isEmpty() || path.startsWith(QLatin1String("::{")))
        return false;
    return IsApplicationEntry(path) || IsProgramFile(path);
}

QString AppBarFileDescription(const QString &path)
{
    if (IsDesktopFile(path)) {
        TXdgDesktopEntry entry;
        if (XdgReadDesktopEntry(path, entry) && !entry.Name.trimmed().isEmpty())
            return entry.Name.trimmed();
    }
    return GetFileDescription(path);
}

QString AppBarPkexecPath()
{
    return QStandardPaths::findExecutable(QStringLiteral("pkexec"));
}

QStringList AppBarArguments(const QString &parameters, const QStringList &droppedPaths)
{
    QStringList args = parameters.trimmed().isEmpty() ? QStringList() : QProcess::splitCommand(parameters);
    args += droppedPaths;
    return args;
}

// ---- The model's launching ----------------------------------------------------------

void TAppBar::OnAppBarItemClick(QAction *Sender)
{
    const int index = IndexOfAction(Sender);
    if (index >= 0)
        ExecuteApp(index);
}

void TAppBar::Beep()
{
    if (OnBeep)
        OnBeep();
    else
        QApplication::beep();
}

bool TAppBar::IsFSFolder(const TShellFolderPtr &ShellFolder, PCItemIDList SimpleIDList)
{
    if (!ShellFolder || !SimpleIDList)
        return false;
    uint32_t attrs = SFGAO_FILESYSTEM | SFGAO_FOLDER;
    const PCItemIDList items[] = {SimpleIDList};
    if (ShellFolder->GetAttributesOf(1, items, &attrs) != S_OK)
        attrs = 0;
    const QString path = GetDisplayName(ShellFolder, SimpleIDList, SHGDN_FORPARSING);
    const QFileInfo fi(path);
    if ((attrs & SFGAO_FILESYSTEM) && fi.exists())
        return fi.isDir();
    if (!path.isEmpty() && fi.isFile())
        return false;
    return (attrs & SFGAO_FOLDER) != 0;
}

void TAppBar::BrowseOrExplore(PCItemIDList folder, const QString &path)
{
    if (OnFolderToBrowse)
        OnFolderToBrowse(this, folder, nullptr);
    else
        ExecuteFile(FTBXBar, path, QString(), SW_SHOWNORMAL);
}

int TAppBar::RunItem(const TRecAppBar &rec, const QStringList &args, const QStringList &droppedPaths)
{
    const QString verb = rec.RunAs ? QStringLiteral("Runas") : rec.FileOp.trimmed();
    const QString workDir = WorkDirOf(rec);
    const bool onDisk = rec.Path.startsWith(u'/') && QFileInfo::exists(rec.Path);
    int rc = 0;
    if (verb.compare(QLatin1String("runas"), Qt::CaseInsensitive) == 0) {
        // Elevated: pkexec runs the program's own argument list, no shell.
        // A failure names what is missing: pkexec, the entry, or its program.
        const QString pkexec = AppBarPkexecPath();
        QStringList argv;
        if (IsApplicationEntry(rec.Path))
            argv = DesktopArgv(rec.Path, droppedPaths);
        else
            argv = QStringList{rec.Path} + args;
        QString missing;
        if (pkexec.isEmpty())
            missing = QStringLiteral("pkexec");
        else if (!onDisk)
            missing = rec.Path;
        else if (argv.isEmpty())
            missing = DesktopEntryProgramName(rec.Path);
        rc = missing.isEmpty() ? ExecuteProgram(pkexec, argv, workDir) : 2;
        ShellExecuteResult(FTBXBar, rc, missing.isEmpty() ? pkexec : missing);
        return rc;
    }
    const bool open = verb.isEmpty() || verb.compare(QLatin1String("open"), Qt::CaseInsensitive) == 0;
    if (open && onDisk) {
        if (IsApplicationEntry(rec.Path))
            return ExecuteDesktopEntry(FTBXBar, rec.Path, droppedPaths, workDir);
        if (IsProgramFile(rec.Path)) {
            rc = ExecuteProgram(rec.Path, args, workDir);
            ShellExecuteResult(FTBXBar, rc, rec.Path);
            return rc;
        }
        // A document opens with its application; it takes no arguments.
        return ExecuteFile(FTBXBar, rec.Path, QString(), rec.ShowCmd);
    }
    if (open && rec.Path.startsWith(u'/')) {
        // The target is gone (moved or removed since it was added): said as
        // for any start of a missing file, naming the entry's path.
        return ReportMissingFile(FTBXBar, rec.Path);
    }
    return ExecuteFromPIDL(FTBXBar, rec.FullPidl, open ? QString() : verb, rec.ShowCmd);
}

void TAppBar::ExecuteApp(int Index)
{
    const PRecAppBar rec = Items(Index);
    if (!rec || !rec->FullPidl)
        return;
    if (rec->Clickable) {
        // A shortcut to a folder browses the folder it points at (a symbolic
        // link to a folder is a folder too: it is asked first).
        const QFileInfo fi(rec->Path);
        if (fi.isSymLink() || (fi.isFile() && IsDesktopLinkFile(rec->Path))) {
            PItemIDList target = GetLinkPIDL(rec->Path);
            if (target && IsFolder(target)) {
                BrowseOrExplore(target, GetPathNameFromAbsoluteID(target));
                ILFree(target);
                return;
            }
            ILFree(target);
        }
        if (IsFSFolder(rec->ShellFolder, rec->SimplePIDL)) {
            BrowseOrExplore(rec->FullPidl, rec->Path);
            return;
        }
        RunItem(*rec, AppBarArguments(rec->Parameters, {}), {});
        return;
    }
    if (!OnAppBarNeedsSelectedFiles) {
        Beep();
        return;
    }
    if (!FDummyDragSource)
        FDummyDragSource = new TAppBarDragSource;
    FDummyDragSource->Clear();
    OnAppBarNeedsSelectedFiles(this, *FDummyDragSource);
    const QStringList files = FDummyDragSource->FileNames();
    FDummyDragSource->Clear();
    if (files.isEmpty()) {
        Beep();
        return;
    }
    ExecuteAppWithParams(Index, {}, int(DROPEFFECT_COPY), files);
}

PCItemIDList TAppBar::ExecuteAppWithParams(int Index, const TIDListArray &PIDLs, int Effect,
                                           const QStringList &DroppedFiles)
{
    const PRecAppBar rec = Items(Index);
    if (!rec || !rec->FullPidl)
        return nullptr;
    if (IsFSFolder(rec->ShellFolder, rec->SimplePIDL))
        return rec->FullPidl;

    // The dropped items by their parsing names; a click on a drop target
    // hands the pane's selection as file names only.
    QStringList dropped;
    for (PCItemIDList pidl : PIDLs) {
        const QString name = ParsingNameOf(pidl);
        if (!name.isEmpty())
            dropped << name;
    }
    if (PIDLs.empty())
        dropped = DroppedFiles;

    if (rec->Parameters.isEmpty() && rec->ShowCmd == SW_SHOWNORMAL && !rec->RunAs) {
        // Asked first without a start: does the item take drops at all?
        uint32_t probe = DROPEFFECT_NONE;
        if (DropHandlerExecute(dropped, rec->ShellFolder, rec->SimplePIDL, probe)) {
            uint32_t effect = uint32_t(Effect);
            DropHandlerExecute(dropped, rec->ShellFolder, rec->SimplePIDL, effect);
            return nullptr;
        }
    }
    RunItem(*rec, AppBarArguments(rec->Parameters, dropped), dropped);
    return nullptr;
}

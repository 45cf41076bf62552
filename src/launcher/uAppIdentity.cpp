/*
 * Finds the executable behind an application given as a path, a desktop entry id with an optional
 * "!action", a display name or a dotted name containing an EXE part. ResolveAliasesToExecutable
 * tries these in turn and returns its input when none fits. Lookups by display name use a list
 * gathered once from the application folders, shared between threads under GStartMenuLock and kept
 * until ForgetStartMenuShortcuts empties it.
 */
#include "launcher/uAppIdentity.h"

#include "platform/nativefs/TLNativeFS.h"
#include "platform/xdg/TLXdg.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QStandardPaths>

#include <exception>

namespace {

// Name= -> executable of every application, filled once. The chooser's
// gathering thread is its usual reader, but nothing stops two readers.
QMutex GStartMenuLock;
QList<QPair<QString, QString>> GStartMenuLNKList;
// A flag of its own, so that a scan that found no applications is not repeated at every lookup.
bool GStartMenuFilled = false;

// An absolute path only has to exist; a bare name is searched for in PATH. Empty when nothing is
// found.
QString ProgramPath(const QString &program)
{
    if (program.isEmpty())
        return {};
    if (program.startsWith(u'/'))
        return NativeFileExists(program) ? program : QString();
    return QStandardPaths::findExecutable(program);
}

// The user's folder comes first. StartMenuShortcutTarget takes the first match, so the user's
// entry wins over a system one of the same name.
QStringList ApplicationFolders()
{
    QStringList out{XdgDataHome() + QStringLiteral("/applications")};
    for (const QString &d : XdgDataDirs())
        out << d + QStringLiteral("/applications");
    return out;
}

} // namespace

bool IsExistingFilePath(const QString &s)
{
    return !s.isEmpty() && (NativeFileExists(s) || NativeDirectoryExists(s));
}

bool ParseAumid(const QString &aumid, QString &packageFamily, QString &appId)
{
    // Splits at the first "!": "a.desktop!new" gives "a.desktop" and "new". With no "!", or with
    // one at the very start, the whole text becomes packageFamily and appId is empty, so both
    // results are set even when this returns false.
    const qsizetype bang = aumid.indexOf(u'!');
    if (bang <= 0) {
        packageFamily = aumid;
        appId.clear();
        return false;
    }
    packageFamily = aumid.left(bang);
    appId = aumid.mid(bang + 1);
    return true;
}

// Both values are expected as they stand in the file, still escaped. When TryExec is given, its
// path is the result and Exec is not consulted.
QString DesktopEntryExecutable(const QString &tryExec, const QString &exec)
{
    // A TryExec that is not found means the program is not installed.
    if (!tryExec.isEmpty())
        return ProgramPath(XdgUnescapeValue(tryExec));
    return XdgExecProgramPath(exec);
}

QString ReadAppxExecutableFromManifest(const QString &manifestPath, const QString &appId)
{
    if (!NativeFileExists(manifestPath))
        return {};
    TXdgDesktopEntry entry;
    if (!XdgReadDesktopEntry(manifestPath, entry) || entry.Type != QLatin1String("Application"))
        return {};
    if (appId.isEmpty())
        return DesktopEntryExecutable(entry.TryExec, entry.Exec);
    const QHash<QString, QString> main = XdgReadKeyFileGroup(manifestPath, QStringLiteral("Desktop Entry"));
    // Such lists usually end with ";", and skipping empty parts keeps that from adding a nameless
    // action.
    const QStringList actions = XdgUnescapeValue(main.value(QStringLiteral("Actions"))).split(u';', Qt::SkipEmptyParts);
    for (const QString &action : actions) {
        if (action.compare(appId, Qt::CaseInsensitive) != 0)
            continue;
        // The group name uses the spelling from the Actions list, not the caller's: appId "NEW"
        // with "Actions=new;" reads the group "Desktop Action new". An action that is not listed
        // gives an empty result, without falling back to the main Exec.
        const QHash<QString, QString> group =
            XdgReadKeyFileGroup(manifestPath, QStringLiteral("Desktop Action ") + action);
        const QString exe = XdgExecProgramPath(group.value(QStringLiteral("Exec")));
        if (!exe.isEmpty())
            return exe;
    }
    return {};
}

QString ResolveAumidToExePath(const QString &aumid)
{
    QString family, appId;
    ParseAumid(aumid, family, appId);
    // Ordinary names and paths stop here, before any search for an entry.
    if (!family.endsWith(QLatin1String(".desktop")))
        return {};
    TXdgDesktopEntry entry;
    if (!XdgReadApplication(family, entry) || entry.Hidden)
        return {};
    return ReadAppxExecutableFromManifest(entry.FilePath, appId);
}

void ListLnkFiles(const QString &folder, QList<QPair<QString, QString>> &fileList)
{
    const QDir dir(folder);
    // Files come before folders, so entries of a folder precede those of its sub-folders in the
    // list.
    const QFileInfoList infos =
        dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name | QDir::DirsLast);
    for (const QFileInfo &info : infos) {
        if (info.isDir()) {
            // A link back up would never end; real sub-folders are vendor folders.
            if (!info.isSymLink())
                ListLnkFiles(info.filePath(), fileList);
            continue;
        }
        if (!info.fileName().endsWith(QLatin1String(".desktop"), Qt::CaseInsensitive))
            continue;
        TXdgDesktopEntry entry;
        if (!XdgReadDesktopEntry(info.filePath(), entry) || entry.Type != QLatin1String("Application") ||
            entry.Hidden || entry.Name.isEmpty())
            continue;
        // When no program is found the entry's own path stands in, so a target in the list can be
        // a .desktop file.
        QString target = DesktopEntryExecutable(entry.TryExec, entry.Exec);
        if (target.isEmpty())
            target = info.filePath();
        fileList.append({entry.Name, target});
    }
}

void ListAllStartMenuShortcuts()
{
    // Held during the whole scan: a second caller waits and then finds the list complete.
    QMutexLocker lock(&GStartMenuLock);
    if (GStartMenuFilled)
        return;
    GStartMenuFilled = true;
    for (const QString &folder : ApplicationFolders())
        ListLnkFiles(folder, GStartMenuLNKList);
}

void ForgetStartMenuShortcuts()
{
    QMutexLocker lock(&GStartMenuLock);
    GStartMenuLNKList.clear();
    GStartMenuFilled = false;
}

QString StartMenuShortcutTarget(const QString &name)
{
    if (name.isEmpty())
        return {};
    // Has to come before the lock below, because it takes the same non-recursive mutex itself and
    // would otherwise block forever.
    ListAllStartMenuShortcuts();
    QMutexLocker lock(&GStartMenuLock);
    for (const auto &pair : std::as_const(GStartMenuLNKList))
        if (pair.first.compare(name, Qt::CaseInsensitive) == 0)
            return pair.second;
    return {};
}

QString ExtractExeFromOfficeStyle(const QString &s)
{
    // Returns the first part ending in EXE together with the part before it: "Suite.Tool.exe.15"
    // gives "Tool.exe". The loop starts at 1 because a part must precede it.
    const QStringList parts = s.split(u'.');
    for (qsizetype i = 1; i < parts.size(); ++i)
        if (parts[i].toUpper().endsWith(QLatin1String("EXE")))
            return parts[i - 1] + u'.' + parts[i];
    return {};
}

QString FindAppPathInRegistry(const QString &exeName)
{
    // Names with a "/" are refused, since only a plain name is to be searched for in PATH.
    if (exeName.isEmpty() || exeName.contains(u'/'))
        return {};
    return QStandardPaths::findExecutable(exeName);
}

QString ResolveAliasesToExecutable(PCItemIDList, const QString &fullPath, const QString &displayName)
{
    try {
        // An existing file or folder is already the answer and is returned unchanged. The sources
        // after it run from the exact id to the looser name matches.
        if (IsExistingFilePath(fullPath))
            return fullPath;
        QString found = ResolveAumidToExePath(fullPath);
        if (!found.isEmpty())
            return found;
        found = StartMenuShortcutTarget(displayName);
        if (!found.isEmpty())
            return found;
        const QString exeName = ExtractExeFromOfficeStyle(fullPath);
        if (!exeName.isEmpty()) {
            found = FindAppPathInRegistry(exeName);
            if (!found.isEmpty())
                return found;
        }
    } catch (const std::exception &) {
        // A source that fails leaves the name as it came.
    }
    return fullPath;
}

// Freedesktop facts the program uses in place of the Windows registry's file
// classes: type names from the shared MIME database, desktop entries
// (.desktop files) and the default application of a MIME type from
// mimeapps.list and mimeinfo.cache. Nothing is cached: the XDG_* variables
// are read on every call, so tests can point them at temporary folders.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

// Base directories, in precedence order, following the XDG defaults.
QString XdgConfigHome();
QStringList XdgConfigDirs();
QString XdgDataHome();
QStringList XdgDataDirs();

// MIME type of a file name judged by its name alone (no content read), as a
// file manager lists folders; "application/octet-stream" when unknown.
QString XdgMimeTypeForFileName(const QString &fileName);
// Appends the file-name globs of every folder of the shared MIME database, as
// its glob files list them (some twice, never one missing); false when a
// folder has none, so only the database itself can tell. With typesOfGlobs,
// also appends each glob's type there, at the same index.
bool XdgReadMimeGlobFiles(QStringList &globs, QStringList *typesOfGlobs = nullptr);
// Loads the shared MIME database now (any thread), so the first question in
// the user-interface thread finds it ready.
void XdgPreloadMimeDatabase();
// The human-readable type name ("Plain text document") in the current locale.
QString XdgMimeTypeComment(const QString &mimeType);
QString XdgFolderTypeName();

struct TXdgDesktopEntry
{
    QString Id;       // desktop-file id, "org.example.App.desktop"
    QString FilePath;
    QString Type;
    QString Name;     // localised when the file has a translation
    QString GenericName;
    QString Comment;
    QString Exec;
    QString TryExec;
    QString Icon;
    QStringList MimeTypes;
    bool NoDisplay = false;
    bool Hidden = false;
    bool Terminal = false;
};

// Reads the [Desktop Entry] group of a .desktop file; false when unreadable
// or when the group is missing.
bool XdgReadDesktopEntry(const QString &path, TXdgDesktopEntry &entry);
// The file of a desktop-file id in the applications folders; empty when none.
QString XdgFindDesktopFile(const QString &desktopId);
// The default application of a MIME type (its ancestors are tried too);
// empty when none is registered.
QString XdgDefaultApplicationId(const QString &mimeType);
// key -> value of one group of a key file (desktop entries, thumbnailers,
// mimeapps.list); keys keep their locale suffix; empty when unreadable.
QHash<QString, QString> XdgReadKeyFileGroup(const QString &path, const QString &group);
// Undoes the desktop-entry string escapes (\s \n \t \r \\) of a value.
QString XdgUnescapeValue(const QString &value);
// Splits an Exec value into arguments (desktop-entry quoting rules); field
// codes stay as they are.
QStringList XdgSplitExec(const QString &exec);
// The program of an Exec value as a full path, searched in PATH; empty when
// it cannot be found.
QString XdgExecProgramPath(const QString &exec);

// The MIME type with its alias resolved, then the types it derives from,
// breadth-first, as the shared MIME database declares them ("subclasses"):
// no implicit parents, so text/plain does not fall back to
// application/octet-stream (the same list GLib's association lookup walks).
QStringList XdgMimeTypeAndParents(const QString &mimeType);

// The desktop-file ids of the installed applications that open mimeType,
// most preferred first: per type (the type, then its parents) and per folder
// in precedence order, the [Added Associations] of the mimeapps.list files,
// then the folder's mimeinfo.cache (or, for a folder nobody indexed, the
// MimeType keys of its entries); [Removed Associations] hide what lower
// folders and parent types add. Only entries XdgIsRunnableApplication
// accepts. recommendedCount (optional): how many leading ids are registered
// for the type itself rather than for a parent.
QStringList XdgApplicationsForMimeType(const QString &mimeType, int *recommendedCount = nullptr);

// An application the desktop would offer and start: Type=Application, not
// Hidden, TryExec (when given) and the Exec program found. NoDisplay entries
// count: they are hidden from menus, not from "open with".
bool XdgIsRunnableApplication(const TXdgDesktopEntry &entry);

// The entry of a desktop-file id from the folder that wins for it, with Id
// set to that id; false when no folder has it or it is unreadable.
bool XdgReadApplication(const QString &desktopId, TXdgDesktopEntry &entry);

// Every runnable application shown in menus (NoDisplay left out), one per
// desktop-file id, the winning folder's entry; in no particular order.
QList<TXdgDesktopEntry> XdgAllApplications();

// Makes desktopId the user's default application for mimeType in
// $XDG_CONFIG_HOME/mimeapps.list: [Default Applications] mimeType=desktopId,
// put first in [Added Associations] and taken out of [Removed Associations]
// for that type. Other groups, keys and comments are kept; the file is
// replaced atomically. False when it cannot be written.
bool XdgSetDefaultApplication(const QString &mimeType, const QString &desktopId);

// Turns the name under which the desktop knows an installed program into the
// path of its executable, so the program chooser can show a path and an icon
// and the launcher can start it. An application's identity here is its
// desktop-file id ("org.example.Editor.desktop"), found in the applications
// folders of $XDG_DATA_HOME and $XDG_DATA_DIRS, the first folder winning;
// "id!action" names one of the entry's desktop actions. The list of every
// application's Name= with its executable is read once per process.
#pragma once

#include "platform/shellns/TLItemIDList.h"

#include <QList>
#include <QPair>
#include <QString>

// Main entry: the first source that answers wins: fullPath itself when it
// exists; the desktop-file id; the application named displayName; the
// executable named inside a dotted identifier, searched in PATH; otherwise
// fullPath unchanged. The item-ID list is accepted and not used.
QString ResolveAliasesToExecutable(PCItemIDList fullPidl, const QString &fullPath, const QString &displayName);

// The executable of a desktop-file id ("id" or "id!action"); empty when the
// id names no installed application or its program cannot be found.
QString ResolveAumidToExePath(const QString &aumid);

// Splits "family!appId". Without a "!" or with "!" first, the family is the
// whole text, appId is empty and the answer is false.
bool ParseAumid(const QString &aumid, QString &packageFamily, QString &appId);

// The executable of the application described by a desktop entry file: with
// an appId, the Exec of its desktop action of that name (named in Actions=);
// without, its program (DesktopEntryExecutable). Empty when
// the file is missing, is no application, or the program is not found.
QString ReadAppxExecutableFromManifest(const QString &manifestPath, const QString &appId);

// The program a desktop entry starts, as a full path: TryExec when given
// (empty when it is not found: the program is not installed), else the first
// word of Exec searched in PATH.
QString DesktopEntryExecutable(const QString &tryExec, const QString &exec);

// Reads the Name= -> executable list once per process (later calls do
// nothing). Applications folders in precedence order, the user's first.
void ListAllStartMenuShortcuts();
// Forgets that list, so the next use reads the folders again.
void ForgetStartMenuShortcuts();
// The executable stored for an application name (letter case ignored, the
// first entry of that name); empty when none.
QString StartMenuShortcutTarget(const QString &name);

// Adds every application entry below folder (sub-folders too, in name
// order): its Name= with its executable, or the entry file's own path when
// the program cannot be found. Hidden entries and other types are left out.
void ListLnkFiles(const QString &folder, QList<QPair<QString, QString>> &fileList);

// The executable name inside a dotted identifier: from the second part on,
// the first part ending with "EXE" (any case) joined to the part before it
// ("Vendor.Product.NAME.EXE.15" gives "NAME.EXE"); empty when none.
QString ExtractExeFromOfficeStyle(const QString &s);

// The full path of a program name found in PATH; empty when none.
QString FindAppPathInRegistry(const QString &exeName);

// s is not empty and names an existing file or folder.
bool IsExistingFilePath(const QString &s);

// The folders of the program's namespace on Linux:
//   Desktop root   the user's Desktop folder items plus Home, Computer,
//                  Trash, and Network when network volumes are mounted
//   Computer       one item per mounted volume ("/" first)
//   file-system folders, below a volume, Home, Libraries or the Desktop
//   Trash          the freedesktop trash of every volume
//   Network        network volumes
//   Libraries      the user's folders (Documents, Music, ...)
// Every absolute path parses to exactly one list: Computer, the volume whose
// mount point is the longest prefix of the path, then one element per
// remaining component.
#pragma once

#include "platform/shellns/TLShellFolder.h"

#include <QUuid>

extern const QUuid CLSID_MyComputer;
extern const QUuid CLSID_RecycleBin;
extern const QUuid CLSID_NetworkPlaces;
extern const QUuid CLSID_Libraries;
extern const QUuid CLSID_UserFiles; // the home folder

// The Desktop root, one per process.
TShellFolderPtr SHGetDesktopFolder();

QString ShellDesktopDirectory(); // the user's Desktop folder (may not exist)
QString ShellHomeDirectory();
// Mount points of the volumes (what Computer shows).
QStringList ShellVolumeTopDirs();
// Every mount point that may hold a trash: items deleted on a file system
// Computer does not show (a tmpfs, a second mount) are in the Trash too.
QStringList ShellTrashTopDirs();

// An absolute path ("\\?\" prefix allowed; "." and ".." resolved by name) or
// a "::{GUID}" name to a new absolute list; nil when the item does not exist.
PItemIDList ShellParseAbsoluteName(const QString &name, HRESULT *result = nullptr);

// The drop-effect rule: none onto a non-target or the items' own folder;
// onto the trash move; Ctrl+Shift or Alt link; Ctrl copy; Shift move;
// otherwise move on the same file system and copy across. The answer is
// limited to the allowed effects.
uint32_t ShellDropEffectRule(bool isDropTarget, bool sameFolder, bool targetIsTrash, bool sameFileSystem,
                             uint32_t keyState, uint32_t allowed);

struct TTrashEntry;
// The trash entry an absolute list (Trash + one entry element) stands for;
// false for anything else or an entry that is gone.
bool ShellTrashEntryOf(PCItemIDList absolute, TTrashEntry *entry);

// Kinds of folder objects, for callers that must tell them apart.
enum TShellFolderKind : int { sfkDesktop, sfkComputer, sfkFileSystem, sfkTrash, sfkNetwork, sfkLibraries };
TShellFolderKind ShellFolderKind(const TShellFolderPtr &folder);

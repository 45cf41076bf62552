// The recycle bin: the freedesktop trash folders that every Linux desktop
// shares. A home trash in $XDG_DATA_HOME/Trash holds what is deleted from the
// home volume; every other volume keeps its own trash at its top folder, so a
// deleted item is only ever renamed, never copied across devices. Each trash
// folder holds files/NAME (the item) and info/NAME.trashinfo (where it came
// from and when it was deleted).
//
// The volume top folders (mount points) are supplied by the caller: this layer
// does not enumerate mounts. Paths are the program's QString paths (see
// TLNativePath.h), so names that are not UTF-8 survive trashing and restoring.
#pragma once

#include "platform/nativefs/TLFindData.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

struct TTrashEntry
{
    QString TrashDir;          // the trash folder holding files/ and info/
    QString Name;              // entry name in files/
    QString OriginalPath;      // absolute; empty when the entry has no usable .trashinfo
    QDateTime DeletionDate;    // local time as stored; invalid when missing or unreadable
    WIN32_FIND_DATAW FindData; // of files/Name

    QString FilePath() const; // TrashDir + "/files/" + Name
    QString InfoPath() const; // TrashDir + "/info/" + Name + ".trashinfo"
};

// Text every failure for want of a usable trash on the item's volume starts
// with; a reason follows after ": ".
inline constexpr char16_t kTrashCannotRecycle[] = u"cannot recycle";

// The existing trash folders: the home trash, then per volume top folder
// $topdir/.Trash/$uid (when $topdir/.Trash is a sticky real folder) and
// $topdir/.Trash-$uid. Folders that are symlinks or belong to another user
// are left out.
QStringList TrashDirectories(const QStringList &volumeTopDirs);

// Every entry of every trash folder. An item in files/ whose .trashinfo is
// missing or unreadable is still listed, with an empty OriginalPath and an
// invalid date, so the user can see and delete it; it cannot be restored.
QList<TTrashEntry> ListTrash(const QStringList &volumeTopDirs);

// Moves a file, folder or symlink (never its target) to the trash of its
// volume. `path` must be absolute. Fails, leaving the item where it is, when
// the volume has no usable trash. trashedPath receives the item's new path.
bool MoveToTrash(const QString &path, QString *trashedPath = nullptr, QString *errorText = nullptr);

// Moves the entry back to its original path, creating missing parent folders.
// An existing item there is kept (and the call fails) unless overwrite.
bool RestoreFromTrash(const TTrashEntry &entry, bool overwrite = false);

// Deletes the entry for good (a folder with everything below it; links are
// removed, not followed), then its .trashinfo.
bool DeleteFromTrash(const TTrashEntry &entry);
bool EmptyTrash(const QStringList &volumeTopDirs);

// True when no trash folder holds an item (for the full/empty trash icon).
bool TrashIsEmpty(const QStringList &volumeTopDirs);

// The parts MoveToTrash is made of, open to tests that need a volume
// boundary without a second file system.
namespace trashinternal {

// The home trash folder; empty when neither XDG_DATA_HOME nor HOME is an
// absolute path (a trash is never placed relative to the current folder).
QString HomeTrashDir();
// The usable trash of a volume top folder, created when missing; empty (and
// errorText set) when there is none.
QString VolumeTrashDir(const QString &topDir, QString *errorText);
// Trashes an item into the given trash folder. topDir is the volume top
// folder the stored path is relative to; empty for the home trash, which
// stores absolute paths.
bool MoveToTrashDir(const QString &path, const QString &trashDir, const QString &topDir, QString *trashedPath,
                    QString *errorText);

} // namespace trashinternal

// Where an entry of an archive may be written. Names inside an archive come
// from whoever made it: "../../.bashrc", "/etc/x" or "a/../../x" must never
// reach a file outside the folder the user chose. Every extraction route maps
// its entries through here and refuses what does not stay inside; the
// folders on the way are then opened one by one without following links
// (ArchiveEntryParentBeneath), so nothing is written through a link either.
#pragma once

#include <QString>

// How an entry's path became a destination path.
enum class TArchiveEntryPlacement
{
    Kept,    // the entry's own path below the destination
    Mapped,  // a ".." inside the path was resolved: it lands elsewhere than its path reads
    Refused, // absolute, climbing out, or no name: nothing is written
    Root,    // the destination folder itself ("./" in a tar): nothing to write
};

struct TArchiveEntryPlace
{
    QString Path; // empty when refused
    TArchiveEntryPlacement How = TArchiveEntryPlacement::Refused;
};

// The one rule for an entry's destination: destinationFolder joined with the
// entry's path ("/"-separated; empty and "." components dropped, ".."
// resolved lexically). Refused: an absolute entry path, a ".." that climbs
// above the archive's root, or no name at all; an entry that names the root
// itself ("." and the like) is Root, with the destination as its path. The first
// dropLeadingComponents names of the entry (the archive folder the user
// extracts from) are left out of the destination path.
TArchiveEntryPlace PlaceArchiveEntry(const QString &destinationFolder, const QString &entryPath,
                                     int dropLeadingComponents = 0);

// The destination path of an entry by the same rule; empty when refused.
QString MapArchivePathInside(const QString &destinationFolder, const QString &entryPath);

// Whether path is folder itself or lies below it. Both are compared as
// absolute, lexically cleaned paths, case-sensitively, component-wise (so
// "/a/bc" is not inside "/a/b").
bool IsPathInsideFolder(const QString &folder, const QString &path);

// Opens (O_PATH) the folder that holds path, a path below root given by
// PlaceArchiveEntry, one component at a time, never following a link and
// making the missing folders (mode 0777, less the umask) when create is
// set. -1 with errno set when a component is a link or no folder (ENOTDIR,
// ELOOP) or cannot be made. The caller closes the descriptor.
int ArchiveEntryParentBeneath(const QString &root, const QString &path, bool create);
// The same for path itself as a folder (a folder entry).
int ArchiveEntryFolderBeneath(const QString &root, const QString &path, bool create);

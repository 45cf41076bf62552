// Where an entry of an archive may be written. Names inside an archive come
// from whoever made it: "../../.bashrc", "/etc/x" or "a/../../x" must never
// reach a file outside the folder the user chose. Every extraction route maps
// its entries through here and refuses what does not stay inside.
#pragma once

#include <QString>

// The destination path of an entry: destinationFolder joined with the
// entry's path ("/"-separated; "." components dropped, ".." resolved
// lexically). Empty when the entry is refused: an absolute entry path, a
// ".." that climbs above the destination, or nothing left of the name.
QString MapArchivePathInside(const QString &destinationFolder, const QString &entryPath);

// Whether path is folder itself or lies below it. Both are compared as
// absolute, lexically cleaned paths, case-sensitively, component-wise (so
// "/a/bc" is not inside "/a/b").
bool IsPathInsideFolder(const QString &folder, const QString &path);

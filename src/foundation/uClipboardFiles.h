// Files on the clipboard and in drags, in the forms other file managers use:
// text/uri-list, x-special/gnome-copied-files ("copy"/"cut") and our own type
// with the item-ID list bytes (for items without a path).
#pragma once

#include "platform/shellns/TLItemIDList.h"

#include <QByteArray>
#include <QList>

class QMimeData;

// The MIME type carrying our item-ID lists: a 32-bit little-endian count,
// then per list its 32-bit little-endian byte length and its bytes.
inline constexpr char kTLPIDLListMimeType[] = "application/x-trovelander-pidl-list";

// New mime data for absolute lists (caller owns it).
QMimeData *MakeFilesMimeData(const TIDListArray &absolute, bool cut);
// Reads absolute lists (appended, owned by the caller afterwards) from our
// type, else from text/uri-list; cut from x-special/gnome-copied-files.
// False when the data holds no items.
bool ReadFilesMimeData(const QMimeData &data, TIDListArray &absolute, bool *cut = nullptr);
// Whether the clipboard holds items a paste can use.
bool ClipboardHasFiles();

// The URI lines of a text/uri-list (comments and blank lines dropped), for
// readers that look for more than files in it.
QList<QByteArray> UriListLines(const QByteArray &data);

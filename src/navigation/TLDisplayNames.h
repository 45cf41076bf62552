// What the user reads for a location: virtual folders are stored by their
// parsing names ("::{GUID}", "shell:Name"), which mean nothing to a reader;
// they are shown by their display names, and those names read back.
#pragma once

#include "platform/shellns/TLItemIDList.h"

#include <QString>

// True for a virtual folder's stored form ("::{...}" or "shell:...").
bool TLIsVirtualParsingName(const QString &path);
// The text to show for a location: its display name when the stored form is
// a virtual folder's (taken from pidl when given, else parsed from the
// stored form), otherwise the stored form itself.
QString TLLocationForDisplay(const QString &stored, PCItemIDList pidl);
// The virtual folder (Computer, Trash, Network, Libraries) whose display name
// is the text, ignoring case; nil for any other text. The caller owns it.
PItemIDList TLVirtualFolderFromDisplayName(const QString &text);

// The list by which the main window hands several items to the hash tool:
// a file of our own in the per-user temporary folder (0700), one per launch,
// UTF-16LE with a byte-order mark, one full path a line, every line ended by
// CR LF. The tool reads it and removes it; a file of the same kind of name
// anywhere else is a user's file and is hashed like any other.
#pragma once

#include <QString>
#include <QStringList>

// Writes a fresh list file of these paths; its path, or empty on failure.
QString WriteHashListFile(const QStringList &paths);

// Whether path is a list file that we wrote: a regular file of ours (not a
// link), named "TLHash....lst", directly in the per-user temporary folder.
bool IsOwnHashListFile(const QString &path);

// The lines of a list file (encoding from its byte-order mark; without one,
// UTF-8), empty lines left out.
QStringList ReadHashListFile(const QString &path);

// The command file that hands the rest of a file operation to an instance
// running with administrator rights: the operation kind, one line per entry
// of the work list (source, destination, size, status) and the number of
// entries, in UTF-16 little-endian with a byte-order mark, every line ended
// by CR LF.
//
// Linux names may hold "|", CR and LF, which the line format cannot carry:
// in the two path fields "%", "|", CR and LF are written as "%25", "%7C",
// "%0D" and "%0A". A path without those characters is written as it is.
//
// The reader runs as root on a file the user's instance wrote, so it trusts
// nothing: the file must be a regular file of the invoking user that nobody
// else may write, and every entry must be complete, with absolute paths.
#pragma once

#include "fileops/trdFileOperationsItems.h"
#include "fileops/trdFileOperationsWalk.h"

#include <QByteArray>
#include <QString>

#include <sys/types.h>
#include <vector>

// The file's content from the kind and the work list.
QByteArray EncodeCmdFile(TOperationKind kind, const std::vector<TOperationItem> &items);

// The kind and the work list back from a file's content; false for a file
// that is malformed in any way (then kind and items say nothing).
bool DecodeCmdFile(const QByteArray &data, TOperationKind &kind, std::vector<TOperationItem> &items);

// A path field as written, and back (false for a broken escape).
QString EscapeCmdFilePath(const QString &path);
bool UnescapeCmdFilePath(const QString &field, QString &path);

// Makes a new command file "TLO....tmp" in the program's private temporary
// folder and writes it (through the safe writer: never half a file under
// its name). The path, or empty when no file could be made.
QString WriteNewCmdFile(TOperationKind kind, const std::vector<TOperationItem> &items);

// Why a command file was not read.
enum class TCmdFileRefusal
{
    None,
    Missing,          // nothing of that name, or not an absolute path
    NotRegular,       // a link, a folder, a pipe, ...
    WrongOwner,       // not the invoking user's
    WritableByOthers, // group or others may write it
    Unreadable,       // too big, or a read error
};

// The user who asked for the elevation: pkexec says so in PKEXEC_UID;
// without it, the process's real user.
uid_t CmdFileInvokingUid();

// Reads the command file without following a link, after checking it is a
// regular file owned by `owner` that neither the group nor others may
// write, and deletes it once it is read. A file refused by those checks is
// neither read nor deleted.
TCmdFileRefusal ReadAndDeleteCmdFile(const QString &path, uid_t owner, QByteArray &data);

// What the hash window writes to disk: checksum files (one per algorithm,
// in the line formats checksum tools read) and a table of all values
// (comma- or tab-separated). The builders are pure; the window writes their
// bytes through the safe writer, so a full disk or a kill never leaves a cut
// file under the final name.
#pragma once

#include "hashtool/HashCatalogue.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// The extension of the checksum file of a result name ("sfv" for CRC (32),
// "md5" for MD5 (128), ... "sha-2256" for SHA-2 (256)).
QString ChecksumExtension(const QString &resultName);

struct TChecksumFile
{
    QByteArray Bytes;
    // Entries left out for having no result (unreadable files).
    int Skipped = 0;
    // Names an SFV file cannot hold, left out of it, each reason apart: a
    // line break would cut the line, and a line that starts with ";" is a
    // comment to SFV readers, so that file would never be checked.
    QStringList LineBreakNames;
    QStringList CommentNames;
};

// The checksum file of result `resultIndex` over the entries, in their
// order: UTF-8, every line ended by CR LF. SFV for "CRC (32)", else
// "HEX *name". A name holding a line break or a backslash is escaped the way
// the coreutils tools read it back (the line starts with a backslash).
TChecksumFile BuildChecksumFile(const QList<THashInput *> &entries, const QString &resultName);

// The table of all values: header "FileName", "Folder" and the result
// names; one line per entry with its values in that order (an entry without
// values ends after its folder). Fields holding the separator, a quote or a
// line break are quoted, quotes doubled.
QByteArray BuildHashTable(const QList<THashInput *> &entries, const QStringList &resultNames, QChar separator);

// A path in folder for fileName that no file takes yet: the name itself, or
// "name (n).ext" with the first free n from 1.
QString MakeUniqueFileName(const QString &folder, const QString &fileName);

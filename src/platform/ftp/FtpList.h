// Listings of an FTP server turned into entries: LIST lines through a list of
// masks (the first mask that reads a line whole wins), MLSD fact lines
// directly. Server text stays in raw bytes: names are sent back to the
// server exactly as received, and only the display decodes them.
//
// The mask language, one mask character per line position or run:
//   p   one permission character (kept in Permission; a first 'd' makes a
//       folder, a first 'l' or 'L' a link)
//   d   one character of a DOS-style "<DIR>" marker column (folder when the
//       column reads "<DIR>")
//   $   a run of one or more blanks (zero or more at the end of a mask)
//   !   one word skipped (non-blanks)
//   S*  size digits (any count)            S  one size digit
//   T*  a month word of any length         TTT a three-letter month word
//   M   one month digit   DD day digits    YY/YYYY year digits
//   hh  hour digits   mm minute digits   H   "AM"/"PM" (two characters)
//   UUUUU  five characters: a year, or "hh:mm" in the last twelve months
//   n*  the name, to the end of the line (a link's " -> target" removed)
//   ' ' (blank)  exactly one blank;  any other character  itself
// A mask reads a line only when every part matches and the line ends where
// the mask ends.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>

#include <cstdint>

struct TFTPListRec
{
    QByteArray FileName; // raw bytes as listed
    bool Directory = false;
    int64_t FileSize = 0;
    QDateTime FileTime; // local time; invalid when the line has none
    QByteArray OriginalLine;
    QByteArray Mask;       // the mask that read the line; empty for MLSD
    QByteArray Permission; // the ten Unix characters, or MLSD's UNIX.mode / perm fact
};

class TFTPList
{
public:
    TFTPList();

    // Masks tried in order; the built-in ones (Unix with year or time,
    // DOS/IIS, VMS-less common forms) are there from the start.
    QList<QByteArray> Masks;
    // The raw listing lines, as received, without line ends.
    QList<QByteArray> Lines;

    qsizetype Count() const { return FItems.size(); }
    TFTPListRec &Item(qsizetype i) { return FItems[i]; }
    const TFTPListRec &Item(qsizetype i) const { return FItems[i]; }
    void Delete(qsizetype i) { FItems.removeAt(i); }
    // Empties both the lines and the entries.
    void Clear();

    // Reads Lines as LIST output into entries (lines no mask reads are
    // skipped, as are "." and ".."). False only on an internal failure.
    bool ParseLines();
    // Reads Lines as MLSD fact lines ("fact=value;...; name"); "cdir" and
    // "pdir" entries and "." / ".." are left out.
    bool ParseMLSDLines();

    // Twelve extra month words (January first), compared ignoring ASCII
    // case; process-wide, as every session sets the same values.
    static void SetCustomMonthNames(const QList<QByteArray> &names);
    static QList<QByteArray> CustomMonthNames();

private:
    QList<TFTPListRec> FItems;
};

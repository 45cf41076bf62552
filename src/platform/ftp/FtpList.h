// Listings of an FTP server turned into entries: LIST lines through a list of
// masks (the first mask that reads a line whole wins), MLSD fact lines
// directly. Server text stays in raw bytes: names are sent back to the
// server exactly as received, and only the display decodes them.
//
// The mask language, one mask character per line position or run:
//   p   one permission character, never a blank (kept in Permission; a
//       first 'd' makes a folder, a first 'l' or 'L' a link)
//   d   (one or a run) the DOS size column: the word "<DIR>" (any case)
//       makes a folder, a word of digits is the size; one mask so reads
//       both the folders and the files of a DOS listing
//   $   a run of blanks: one or more, or none where the line character
//       just read is a blank (" $" reads one blank or more) or at the end
//       of the mask
//   !   one word skipped (non-blanks) with the blanks after it
//   S*  size digits (any count)            S  one size digit
//   T*  a month word of any length (letters and non-ASCII bytes)
//   TTT a month word of exactly three bytes (as many as the run is long)
//   M   one month digit   D  one day digit   Y  one year digit (a run of
//       S, M, D, h or m reads one digit up to the run's length; a run of Y
//       reads exactly its length, two-digit years below 70 are 20xx)
//   h   hour digit   m   minute digit   H   "AM"/"PM" (two characters)
//   UUUUU  up to five characters: a four-digit year, or "hh:mm", which
//       means the latest such day not after tomorrow (ls shows a time for
//       the recent past; a day of slack for servers east of us)
//   n*  the name, to the end of the line (a link's " -> target" removed;
//       blanks before the name cannot be told from the separator)
//   n   one character of the name
//   ' ' (blank)  exactly one blank;  any other character  itself
// A mask reads a line only when every part matches, the date it gives is a
// real date, and the line ends where the mask ends. Month words are
// compared ignoring ASCII case: the custom names first, then any English
// month name or its start of three letters or more ("Jun", "June", "Sept").
// A line no mask reads yields no entry: the default masks read no "total"
// line, so a Unix listing's "total 12" normally gives nothing.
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

    // Masks tried in order; the built-in ones (Unix `ls -l` with and without
    // the group column, with year or time; DOS/IIS with 12- or 24-hour time
    // and two- or four-digit years) are there from the start, so masks a
    // caller inserts at the head are tried first.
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
    // "pdir" entries and "." / ".." are left out. Fact names ignore case;
    // "modify" is UTC and becomes local time; a link ("OS.unix=slink:...")
    // gets a Permission beginning with "l".
    bool ParseMLSDLines();

    // Twelve extra month words (January first), compared ignoring ASCII
    // case; process-wide, as every session sets the same values.
    static void SetCustomMonthNames(const QList<QByteArray> &names);
    static QList<QByteArray> CustomMonthNames();

private:
    QList<TFTPListRec> FItems;
};

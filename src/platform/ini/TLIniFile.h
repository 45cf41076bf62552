// The program's ini files: an in-memory copy read whole and written back
// whole. Sections and keys match without regard to case; the order of
// sections and keys, unknown keys and comment lines survive a round trip.
// Files are plain ini text (UTF-8; a UTF-8 or UTF-16 byte-order mark accepted on reading,
// no escapes), written atomically: a temporary file in the same folder,
// flushed to disk, then renamed over the old one, so a failure or a crash
// never leaves half a file.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>

class TMemIniFile
{
public:
    // Reads the file; a missing file gives an empty copy. Raises EFOpenError
    // or EReadError when the file exists but cannot be read.
    explicit TMemIniFile(const QString &fileName);
    ~TMemIniFile();
    TMemIniFile(const TMemIniFile &) = delete;
    TMemIniFile &operator=(const TMemIniFile &) = delete;

    const QString &FileName() const { return FFileName; }
    // Files holding secrets are written readable by their owner only (0600).
    void SetPrivate(bool isPrivate) { FPrivate = isPrivate; }

    bool SectionExists(const QString &section) const;
    bool ValueExists(const QString &section, const QString &key) const;
    QStringList ReadSections() const;
    QStringList ReadSection(const QString &section) const;       // the keys, in file order
    QStringList ReadSectionValues(const QString &section) const; // "key=value" lines

    QString ReadString(const QString &section, const QString &key, const QString &def) const;
    // Decimal, or hexadecimal with "$" or "0x"; anything else gives def.
    int32_t ReadInteger(const QString &section, const QString &key, int32_t def) const;
    int64_t ReadInt64(const QString &section, const QString &key, int64_t def) const;
    // True for any non-zero integer; text that is no integer gives def.
    bool ReadBool(const QString &section, const QString &key, bool def) const;
    // "." or "," as decimal separator.
    double ReadFloat(const QString &section, const QString &key, double def) const;
    // The day count since 1899-12-30 (time as fraction), local time.
    QDateTime ReadDateTime(const QString &section, const QString &key, const QDateTime &def) const;

    void WriteString(const QString &section, const QString &key, const QString &value);
    void WriteInteger(const QString &section, const QString &key, int64_t value);
    void WriteBool(const QString &section, const QString &key, bool value); // "1" / "0"
    void WriteFloat(const QString &section, const QString &key, double value); // "." always
    void WriteDateTime(const QString &section, const QString &key, const QDateTime &value);

    void DeleteKey(const QString &section, const QString &key);
    void EraseSection(const QString &section);

    // Long values in pieces of at most 1024 characters under key-1, key-2, ...
    // An empty value writes nothing; reading stops at the first missing or
    // empty piece.
    QString ReadLongString(const QString &section, const QString &key) const;
    void WriteLongString(const QString &section, const QString &key, const QString &value);

    // Writes the copy back. Raises EWriteError (the old file stays as it was).
    void UpdateFile();
    // The text the copy would be written as.
    QByteArray ToText() const;

private:
    struct TLine
    {
        QString Key; // empty for a comment line
        QString Value;
    };
    struct TSection
    {
        QString Name;
        QList<TLine> Lines;
    };
    void Parse(const QByteArray &raw);
    const TSection *FindSection(const QString &section) const;
    TSection *FindSection(const QString &section);
    TSection &SectionFor(const QString &section);
    const TLine *FindKey(const TSection &s, const QString &key) const;

    QString FFileName;
    QList<TSection> FSections;
    bool FPrivate = false;
};

// The file read into memory; nullptr when it does not exist or cannot be read
// (for hand-over and start-up files that are optional).
std::unique_ptr<TMemIniFile> ReadIniIfReadable(const QString &path);

// Day count since 1899-12-30 of a local date-time, and back.
double DateTimeToDayCount(const QDateTime &dt);
QDateTime DayCountToDateTime(double days);

// Lists in one value: items joined by a delimiter; an item holding a blank,
// a control character, the delimiter or a double quote is put in double
// quotes with inner quotes doubled. Reading also splits at unquoted blanks.
QString ListToDelimitedText(const QStringList &items, QChar delimiter);
QStringList DelimitedTextToList(const QString &text, QChar delimiter);

// An advisory lock (flock) on "<ini file>.lock", held for one
// read-modify-write of the file so processes never interleave their writes.
class TIniFileLock
{
public:
    explicit TIniFileLock(const QString &iniFileName);
    ~TIniFileLock();
    TIniFileLock(const TIniFileLock &) = delete;
    TIniFileLock &operator=(const TIniFileLock &) = delete;
    // Takes the lock without waiting; false when another process holds it.
    bool TryLock();
    // Tries every 100 ms for up to timeoutMs; gives up at once when the lock
    // file cannot be made (waiting would not help).
    bool TryLockFor(uint32_t timeoutMs);
    bool IsLocked() const { return FFd >= 0 && FLocked; }
    void Unlock();

private:
    QString FLockPath;
    int FFd = -1;
    bool FLocked = false;
};

// The program's ini files: an in-memory copy read whole and written back
// whole. Sections and keys match without regard to case.
//
// A file is kept as it was read: every line the engine cannot interpret
// (no "=", an empty key, bytes that are no UTF-8, later duplicates of a key
// or a section), blank lines, comments, the byte-order mark, the encoding
// (UTF-8, or UTF-16 with its mark) and the line ends are written back byte
// for byte. Only lines the program changed or added are written in the
// engine's own form ("key=value"); added lines take the file's line end.
// Text that is not UTF-8 reads with its bytes escaped as file names are
// (TLNativePath.h), so a value read and written back keeps its bytes.
//
// Files are written atomically: a temporary file "<name>.XXXXXX" beside the
// file (beside a symbolic link's target: the link stays), flushed to disk,
// then renamed over the old one, so a failure or a crash never leaves half a
// file. The file's mode is kept (and its owner, where the process may).
// Nothing is written when the copy equals the file on disk.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>

// The pieces of a copy, outside the class only so their lists may move them
// with their bytes when they grow (a file of 100,000 keys would otherwise be
// copied over and over while it is read).
namespace TLIniDetail {

enum class TLineKind : uint8_t
{
    Blank,
    Comment,
    Key,
    Other, // kept, never read: no "=", an empty key
    Deleted
};
struct TLine
{
    QString Key;
    QString Value;          // of a key line, when ValueAt is -1
    qsizetype ValueAt = -1; // else the value's bytes in FRaw (read when asked for)
    qsizetype ValueLen = 0;
    qsizetype RawAt = -1; // the line's bytes in FRaw, line end included; -1: written by the program
    qsizetype RawLen = 0;
    TLineKind Kind = TLineKind::Blank;
    bool Shadowed = false; // a later duplicate of a key: kept, never read
};
// One run of lines under a header, or the lines before the first one.
struct TBlock
{
    QString Name;
    qsizetype HeaderAt = -1; // the header line's bytes in FRaw; -1: made by the program
    qsizetype HeaderLen = 0;
    bool HasHeader = true;
    bool Erased = false;
    QList<TLine> Lines;
};
// A section or key name as a hash key: names match without regard to case.
struct TName
{
    QString Text;
    bool operator==(const TName &other) const { return Text.compare(other.Text, Qt::CaseInsensitive) == 0; }
};
size_t qHash(const TName &name, size_t seed = 0) noexcept;

} // namespace TLIniDetail

Q_DECLARE_TYPEINFO(TLIniDetail::TLine, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(TLIniDetail::TBlock, Q_RELOCATABLE_TYPE);

class TMemIniFile
{
public:
    // Reads the file; a missing file gives an empty copy. Raises EFOpenError
    // or EReadError when the file exists but cannot be read. Of a file over
    // 64 MB only the lines in its first 64 MB are read, and it is never
    // written back (UpdateFile raises).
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

    // Of duplicate keys the first counts.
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

    // Line breaks in sections, keys and values become blanks: the format has
    // no escape for them. A value equal to the one in the file changes
    // nothing; an empty key only makes sure the section exists. What would
    // not read back as written is not written (a warning says so): a key
    // holding "=", with blanks at its ends or beginning with ";" or "#", a key
    // beginning with "[" whose line would end with "]" (a section header), a
    // section name with blanks at its ends.
    void WriteString(const QString &section, const QString &key, const QString &value);
    void WriteInteger(const QString &section, const QString &key, int64_t value);
    void WriteBool(const QString &section, const QString &key, bool value);    // "1" / "0"
    void WriteFloat(const QString &section, const QString &key, double value); // "." always
    void WriteDateTime(const QString &section, const QString &key, const QDateTime &value);

    // Removes every line of the key, duplicates included.
    void DeleteKey(const QString &section, const QString &key);
    // Removes the section's keys; the comments in it stay (a comment above
    // the next section's header is about that one), written even while the
    // section is gone. Written again, the section comes back where it was.
    void EraseSection(const QString &section);

    // Long values in pieces of at most 1024 characters under key-1, key-2, ...
    // (a character outside the basic plane is never split between two). An
    // empty value writes nothing; reading stops at the first missing or empty
    // piece.
    QString ReadLongString(const QString &section, const QString &key) const;
    void WriteLongString(const QString &section, const QString &key, const QString &value);

    // Writes the copy back, unless the file on disk already holds exactly
    // this text. Raises EWriteError (the old file stays as it was).
    void UpdateFile();
    // The text the copy would be written as.
    QByteArray ToText() const;
    // Whether the copy differs from the file as it was read (or written last).
    bool Modified() const;
    // Whether the file existed when it was read.
    bool Existed() const { return FExisted; }

private:
    enum class TEncoding : uint8_t
    {
        Utf8,
        Utf16LE,
        Utf16BE
    };
    using TLineKind = TLIniDetail::TLineKind;
    using TLine = TLIniDetail::TLine;
    using TBlock = TLIniDetail::TBlock;
    struct TKeyRef
    {
        qsizetype Block;
        qsizetype Line;
        int Duplicates; // later lines of the same key
    };
    // A section: every block of its name, in file order, and the first line
    // of each of its keys.
    struct TSection
    {
        QString Name;
        QList<qsizetype> Blocks;
        QHash<TLIniDetail::TName, TKeyRef> Keys;
        bool Erased = false;
    };

    void Parse(qsizetype parseEnd);
    void AddLine(const QString &text, qsizetype rawAt, qsizetype rawLen, qsizetype contentLen);
    QString ValueOf(const TLine &line) const;
    // What each(line) makes of every key of a section that counts, in file order.
    template <class Each> QStringList KeysOf(const QString &section, Each each) const;
    TSection &NewSection(const QString &name);
    const TSection *FindSection(const QString &section) const;
    TSection *FindSection(const QString &section);
    TSection *SectionForWrite(const QString &section);
    const TKeyRef *FindKeyRef(const TSection &s, const QString &key) const;
    const TLine *FindLine(const TSection &s, const QString &key) const;
    QByteArray Encode(const QString &text) const;

    QString FFileName;
    QByteArray FRaw;      // the bytes read; program lines are never put here
    QByteArray FOriginal; // what the file holds as far as we know (read, or written last)
    TEncoding FEncoding = TEncoding::Utf8;
    qsizetype FBomLength = 0;
    QByteArray FEol = "\n";
    qsizetype FTailAt = -1; // an odd last byte of a UTF-16 file
    bool FExisted = false;
    bool FTooLarge = false;
    bool FChanged = false;
    struct TFileStamp
    {
        bool Valid = false;
        uint64_t Dev = 0, Ino = 0;
        int64_t Size = 0, MtimeSec = 0, MtimeNsec = 0;
        bool operator==(const TFileStamp &) const = default;
    } FStamp;
    QList<TBlock> FBlocks;
    QList<TSection> FSections;
    QHash<TLIniDetail::TName, qsizetype> FSectionIndex; // -> FSections
    qsizetype FParseSection = 0;                        // the section of the block being read
    bool FPrivate = false;

    static TFileStamp StampOf(int fd);
};

// The file read into memory; nullptr when it does not exist or cannot be read
// (for hand-over and start-up files that are optional).
std::unique_ptr<TMemIniFile> ReadIniIfReadable(const QString &path);

// The file a path names once symbolic links are followed (the last link's
// target when it does not exist); the path itself when it is no link.
QString ResolveIniTarget(const QString &path);

// Removes the temporary files "<name>.XXXXXX" that writers of the ini file
// at path (or of its link's target) left when they were killed mid-write.
// A temporary still being written is locked by its writer and stays.
void RemoveStaleIniTemporaries(const QString &path);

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
    // Waits in the kernel for up to timeoutMs, so the lock is ours the moment
    // its holder lets go; gives up at once when the lock file cannot be made
    // (waiting would not help).
    bool TryLockFor(uint32_t timeoutMs);
    bool IsLocked() const { return FFd >= 0 && FLocked; }
    // Whether the lock file could be opened (a failed wait then means busy).
    bool LockFileOpen() const { return FFd >= 0; }
    // Why the lock file could not be opened (an errno value; 0 when it could):
    // a folder the user cannot write, a read-only or full file system.
    // Waiting never helps then.
    int LockFileError() const { return FError; }
    void Unlock();

private:
    bool OpenLockFile();

    QString FLockPath;
    int FFd = -1;
    int FError = 0;
    bool FLocked = false;
};

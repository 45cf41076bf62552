/*
 * Turns the raw lines of a directory listing into entries with name, size, time, permissions and
 * folder flag. For column listings, ParseLines compiles the text masks into parts, matches each
 * line part by part into a scratch set of fields, and builds a date from them; the first mask that
 * passes both steps makes the entry. ParseMLSDLines needs no masks, since its lines carry named
 * facts. Both read Lines, which must be filled beforehand, and replace the earlier entries. Custom
 * month names are shared by all lists in the process and guarded by a mutex.
 */
#include "platform/ftp/FtpList.h"

#include <QMutex>
#include <QMutexLocker>

#include <cctype>

#include <vector>

namespace {

// Masks every listing is tried with after the caller's own. One mask per
// server style reads both files and folders, because the session keeps only
// the entries of the mask that read most lines.
const char *const kBuiltInMasks[] = {
    "pppppppppp $!!!S*$TTT$DD$UUUUU$n*", // ls -l: owner and group
    "pppppppppp $!!S*$TTT$DD$UUUUU$n*",  // ls -l without the group column
    "MM-DD-YY$hh:mmH$ddddd$n*",          // DOS/IIS, 12-hour clock
    "MM-DD-YYYY$hh:mmH$ddddd$n*",
    "MM-DD-YY$hh:mm$ddddd$n*", // IIS with a 24-hour clock
    "MM-DD-YYYY$hh:mm$ddddd$n*",
};

const char *const kEnglishMonths[12] = {"january", "february", "march",     "april",   "may",      "june",
                                        "july",    "august",   "september", "october", "november", "december"};

QMutex gMonthLock;
QList<QByteArray> gCustomMonths; // guarded by gMonthLock

enum class TTok
{
    Perm,
    DosColumn,
    Blanks,
    Skip,
    Size,
    Month,
    MonthDigit,
    DayDigit,
    YearDigit,
    HourDigit,
    MinuteDigit,
    AmPm,
    YearOrTime,
    Name,
    Blank,
    Literal
};

// One step of a compiled mask. MatchMask reads Count differently by kind: an exact length for
// Perm, Month and YearDigit, an upper limit for Size and the day, month, hour and minute digits,
// and no meaning at all for DosColumn.
struct TMaskPart
{
    TTok Kind;
    int Count = 1; // run length; 0 for "any count" (a '*' run)
    char Char = 0; // for Literal
};

using TMask = std::vector<TMaskPart>;

struct TPartChar
{
    char Char;
    TTok Kind;
    bool Runs;
};

// Case matters here: 'M' is month digits but 'm' minutes, 'D' day digits but 'd' the DOS column.
// '$' takes a stretch of blanks while ' ' takes exactly one space. Characters missing from this
// table, such as '-' and ':', must appear in the line as they are.
const TPartChar kPartChars[] = {
    {'p', TTok::Perm, true},       {'d', TTok::DosColumn, true},   {'$', TTok::Blanks, false},
    {'!', TTok::Skip, false},      {'S', TTok::Size, true},        {'T', TTok::Month, true},
    {'M', TTok::MonthDigit, true}, {'D', TTok::DayDigit, true},    {'Y', TTok::YearDigit, true},
    {'h', TTok::HourDigit, true},  {'m', TTok::MinuteDigit, true}, {'H', TTok::AmPm, false},
    {'U', TTok::YearOrTime, true}, {'n', TTok::Name, true},        {' ', TTok::Blank, false},
};

// Splits a mask into parts, left to right. "S*$TTT" becomes Size with count 0, Blanks, and Month
// with count 3.
TMask CompileMask(const QByteArray &mask)
{
    TMask parts;
    qsizetype i = 0;
    while (i < mask.size()) {
        const char c = mask[i];
        qsizetype run = 1;
        while (i + run < mask.size() && mask[i + run] == c)
            ++run;
        TTok kind = TTok::Literal;
        bool runs = false; // a run of this character is one part
        for (const TPartChar &pc : kPartChars) {
            if (pc.Char == c) {
                kind = pc.Kind;
                runs = pc.Runs;
                break;
            }
        }
        // Characters that do not run give one part each, so "!!!" skips three words instead of
        // one.
        if (!runs)
            run = 1;
        TMaskPart part{kind, int(run), c};
        i += run;
        // The star is consumed only after a running character; anywhere else it becomes a literal
        // '*' that the line must contain.
        if (runs && i < mask.size() && mask[i] == '*') {
            part.Count = 0;
            ++i;
        }
        parts.push_back(part);
    }
    return parts;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Folds ASCII only, independent of the locale, so bytes from 0x80 up in a month name must match
// exactly.
char AsciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

bool EqualsIgnoringAsciiCase(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i]))
            return false;
    return true;
}

// 1..12, or 0 when the word names no month.
int MonthOfWord(const QByteArray &word, const QList<QByteArray> &custom)
{
    // Custom names go first and must match as whole words. An empty slot is skipped, yet keeps its
    // place, because the position gives the month number.
    for (qsizetype i = 0; i < custom.size() && i < 12; ++i)
        if (!custom[i].isEmpty() && EqualsIgnoringAsciiCase(word, custom[i]))
            return int(i) + 1;
    // English names match by prefix: "Sep", "Sept" and "September" all give 9. Three letters are
    // the least that tell the months apart, as "ma" could be March or May.
    if (word.size() < 3)
        return 0;
    for (int m = 0; m < 12; ++m) {
        const QByteArray full(kEnglishMonths[m]);
        if (word.size() <= full.size() && EqualsIgnoringAsciiCase(word, full.left(word.size())))
            return m + 1;
    }
    return 0;
}

// What one mask read from one line.
struct TFields
{
    QByteArray Perm;
    QByteArray Name;
    bool DosFolder = false;
    bool HaveSize = false;
    int64_t Size = 0;
    int Month = 0, Day = 0, Year = -1, Hour = -1, Minute = -1;
    int AmPm = 0; // 0 none, 1 AM, 2 PM
    bool YearFromTime = false;
};

// Converts a run of digits, starting again from zero, and expects the caller to have checked that
// they are digits. False means the number does not fit 64 bits.
bool AppendDigits(const QByteArray &digits, int64_t &value)
{
    value = 0;
    for (char c : digits) {
        const int d = c - '0';
        // Tests before multiplying, because signed overflow is undefined. With value
        // 922337203685477580 a next digit of 7 still fits exactly, while 8 is refused.
        if (value > (INT64_MAX - d) / 10)
            return false;
        value = value * 10 + d;
    }
    return true;
}

// Reads between 1 and max digits (max 0: any count).
bool ReadDigits(const QByteArray &line, qsizetype &pos, int max, QByteArray &out)
{
    const qsizetype start = pos;
    while (pos < line.size() && IsDigit(line[pos]) && (max == 0 || pos - start < max))
        ++pos;
    out = line.mid(start, pos - start);
    return !out.isEmpty();
}

// A count of 0 is capped at four digits here, unlike in ReadDigits, where it means no limit. The
// range is not checked: month 13 passes and is refused later by MakeTime.
bool ReadSmallNumber(const QByteArray &line, qsizetype &pos, int max, int &value)
{
    QByteArray digits;
    if (!ReadDigits(line, pos, max == 0 ? 4 : max, digits))
        return false;
    value = digits.toInt();
    return true;
}

// Walks the mask and the line together without backtracking; each part takes what it can and moves
// pos on. For "-rw-r--r-- 1 bob staff 42 Jan 5 12:30 a b" the first built-in mask reads ten
// permission bytes, skips "1", "bob" and "staff", then takes size 42, month 1, day 5, 12:30 and
// the name "a b". On false, f may be partly filled and must be thrown away.
bool MatchMask(const TMask &mask, const QByteArray &line, const QList<QByteArray> &months, TFields &f)
{
    qsizetype pos = 0;
    const qsizetype len = line.size();
    for (size_t t = 0; t < mask.size(); ++t) {
        const TMaskPart &part = mask[t];
        switch (part.Kind) {
        case TTok::Perm:
            for (int k = 0; k < part.Count; ++k) {
                if (pos >= len || IsBlank(line[pos]))
                    return false;
                f.Perm += line[pos++];
            }
            break;
        case TTok::DosColumn: {
            const qsizetype start = pos;
            while (pos < len && !IsBlank(line[pos]))
                ++pos;
            const QByteArray word = line.mid(start, pos - start);
            if (EqualsIgnoringAsciiCase(word, "<DIR>")) {
                f.DosFolder = true;
            } else {
                // The whole word must be digits. A word such as "12x" fails the mask rather than
                // being read as 12.
                qsizetype p = 0;
                QByteArray digits;
                if (!ReadDigits(word, p, 0, digits) || p != word.size() || !AppendDigits(digits, f.Size))
                    return false;
                f.HaveSize = true;
            }
            break;
        }
        case TTok::Blanks: {
            const qsizetype start = pos;
            while (pos < len && IsBlank(line[pos]))
                ++pos;
            // Finding no blank is accepted when the previous part already consumed it, as ' ' and
            // '!' do, or when this is the mask's last part. Without the first exception
            // "pppppppppp $!" would fail on a line with a single space there.
            if (pos == start && !(start > 0 && IsBlank(line[start - 1])) && t + 1 != mask.size())
                return false;
            break;
        }
        case TTok::Skip: {
            const qsizetype start = pos;
            while (pos < len && !IsBlank(line[pos]))
                ++pos;
            if (pos == start)
                return false;
            // Taking the blanks after the word lets several '!' follow each other with no '$'
            // between them.
            while (pos < len && IsBlank(line[pos]))
                ++pos;
            break;
        }
        case TTok::Size: {
            QByteArray digits;
            if (!ReadDigits(line, pos, part.Count, digits) || !AppendDigits(digits, f.Size))
                return false;
            f.HaveSize = true;
            break;
        }
        case TTok::Month: {
            const qsizetype start = pos;
            if (part.Count == 0) {
                // Bytes from 0x80 up count as letters so that non-ASCII month names can be read.
                // The cast to uchar is required: isalpha is undefined for negative values other
                // than EOF.
                while (pos < len && (std::isalpha(uchar(line[pos])) || uchar(line[pos]) >= 0x80))
                    ++pos;
            } else {
                // The count is in bytes, not characters, so a custom name with multi-byte letters
                // needs a matching count or "T*".
                while (pos < len && pos - start < part.Count && !IsBlank(line[pos]))
                    ++pos;
                if (pos - start != part.Count)
                    return false;
            }
            f.Month = MonthOfWord(line.mid(start, pos - start), months);
            if (f.Month == 0)
                return false;
            break;
        }
        case TTok::MonthDigit:
            if (!ReadSmallNumber(line, pos, part.Count, f.Month))
                return false;
            break;
        case TTok::DayDigit:
            if (!ReadSmallNumber(line, pos, part.Count, f.Day))
                return false;
            break;
        case TTok::HourDigit:
            if (!ReadSmallNumber(line, pos, part.Count, f.Hour))
                return false;
            break;
        case TTok::MinuteDigit:
            if (!ReadSmallNumber(line, pos, part.Count, f.Minute))
                return false;
            break;
        case TTok::YearDigit: {
            const int want = part.Count == 0 ? 4 : part.Count;
            QByteArray digits;
            // Demanding the exact length separates the two- and four-digit year masks. For "2024"
            // a "YY" part takes "20", and the '$' after it then fails on "2", leaving the line to
            // the "YYYY" mask.
            if (!ReadDigits(line, pos, want, digits) || digits.size() != want)
                return false;
            f.Year = digits.toInt();
            // Two-digit years pivot at 70: "69" becomes 2069 and "70" becomes 1970.
            if (want == 2)
                f.Year += f.Year < 70 ? 2000 : 1900;
            break;
        }
        case TTok::AmPm: {
            if (pos + 2 > len)
                return false;
            const QByteArray word = line.mid(pos, 2);
            if (EqualsIgnoringAsciiCase(word, "AM"))
                f.AmPm = 1;
            else if (EqualsIgnoringAsciiCase(word, "PM"))
                f.AmPm = 2;
            else
                return false;
            pos += 2;
            break;
        }
        case TTok::YearOrTime: {
            const int max = part.Count == 0 ? 5 : part.Count;
            const qsizetype start = pos;
            while (pos < len && pos - start < max && !IsBlank(line[pos]))
                ++pos;
            const QByteArray word = line.mid(start, pos - start);
            const qsizetype colon = word.indexOf(':');
            bool okA = false, okB = false;
            // The colon decides: "2023" is a year, "9:05" is hour 9 and minute 5. In the second
            // case the year stays unknown and MakeTime works it out.
            if (colon < 0) {
                if (word.size() != 4)
                    return false;
                f.Year = word.toInt(&okA);
                if (!okA)
                    return false;
            } else {
                const QByteArray hh = word.left(colon), mm = word.mid(colon + 1);
                if (hh.isEmpty() || hh.size() > 2 || mm.size() != 2)
                    return false;
                f.Hour = hh.toInt(&okA);
                f.Minute = mm.toInt(&okB);
                // toInt accepts a leading sign, so the first characters are checked to be digits
                // as well.
                if (!okA || !okB || !IsDigit(hh[0]) || !IsDigit(mm[0]))
                    return false;
                f.YearFromTime = true;
            }
            break;
        }
        case TTok::Name:
            if (part.Count == 0) {
                f.Name = line.mid(pos);
                pos = len;
            } else {
                if (pos + part.Count > len)
                    return false;
                f.Name += line.mid(pos, part.Count);
                pos += part.Count;
            }
            if (f.Name.isEmpty())
                return false;
            break;
        case TTok::Blank:
            if (pos >= len || line[pos] != ' ')
                return false;
            ++pos;
            break;
        case TTok::Literal:
            if (pos >= len || line[pos] != part.Char)
                return false;
            ++pos;
            break;
        }
    }
    // Text left over fails the mask, so a line is never accepted on its first columns alone.
    return pos == len;
}

// Local time of what a mask read; false when it is no real date. No month
// or day read means no time at all (a valid entry without a date).
bool MakeTime(const TFields &f, const QDate &today, QDateTime &out)
{
    out = QDateTime();
    if (f.Month == 0 || f.Day == 0)
        return true;
    int hour = f.Hour < 0 ? 0 : f.Hour;
    const int minute = f.Minute < 0 ? 0 : f.Minute;
    if (f.AmPm != 0) {
        // A 12-hour clock has no hour 0 or 13. Taking the remainder by 12 maps 12 AM to 0 and 12
        // PM to 12, while 1 PM becomes 13.
        if (hour < 1 || hour > 12)
            return false;
        hour = (hour % 12) + (f.AmPm == 2 ? 12 : 0);
    }
    const QTime time(hour, minute);
    if (!time.isValid())
        return false;
    QDate date;
    if (f.YearFromTime || f.Year < 0) {
        // ls shows "hh:mm" instead of the year for recent files: the latest
        // such day that is not in the future (a leap day may go back years).
        const QDate limit = today.addDays(1);
        // The extra day admits a file dated tomorrow, as from a server in a zone further ahead. If
        // today is 10 March 2025, "Mar 11" is 2025 but "Mar 12" is 2024. Eight years back are
        // enough for 29 February even across a century year without a leap day, such as 2096 to
        // 2104.
        for (int year = limit.year(); year >= limit.year() - 8 && !date.isValid(); --year) {
            const QDate candidate(year, f.Month, f.Day);
            if (candidate.isValid() && candidate <= limit)
                date = candidate;
        }
    } else {
        date = QDate(f.Year, f.Month, f.Day);
    }
    if (!date.isValid())
        return false;
    out = QDateTime(date, time);
    return true;
}

bool IsDotEntry(const QByteArray &name)
{
    return name == "." || name == "..";
}

} // namespace

// ParseLines tries Masks in order and stops at the first success, so a mask meant to win over the
// built-in ones has to stand ahead of them.
TFTPList::TFTPList()
{
    for (const char *mask : kBuiltInMasks)
        Masks.append(QByteArray(mask));
}

// Masks are kept, so the list can be filled and parsed again with the same settings.
void TFTPList::Clear()
{
    Lines.clear();
    FItems.clear();
}

// Lines that no mask reads, such as the "total 12" heading of ls, are dropped silently, and the
// answer is true even when no entry results. The month names are copied once, so a change from
// another thread cannot split one listing between two sets.
bool TFTPList::ParseLines()
{
    FItems.clear();
    const QList<QByteArray> months = CustomMonthNames();
    const QDate today = QDate::currentDate();
    std::vector<TMask> compiled;
    compiled.reserve(size_t(Masks.size()));
    for (const QByteArray &mask : std::as_const(Masks))
        compiled.push_back(CompileMask(mask));

    for (const QByteArray &line : std::as_const(Lines)) {
        for (qsizetype m = 0; m < Masks.size(); ++m) {
            // Fresh fields for each mask; otherwise values from a mask that failed halfway, such
            // as permission bytes, would leak into the next try.
            TFields f;
            if (!MatchMask(compiled[size_t(m)], line, months, f))
                continue;
            QDateTime time;
            // An impossible date also rejects the mask, giving later masks a chance at the line.
            if (!MakeTime(f, today, time))
                continue;
            TFTPListRec rec;
            rec.Permission = f.Perm;
            const char kind = f.Perm.isEmpty() ? '\0' : f.Perm[0];
            rec.FileName = f.Name;
            if (kind == 'l' || kind == 'L') {
                // ls shows links as "name -> target"; "lib -> usr/lib" keeps "lib". OriginalLine
                // still holds the target.
                const qsizetype arrow = rec.FileName.indexOf(" -> ");
                if (arrow > 0)
                    rec.FileName.truncate(arrow);
            }
            rec.Directory = kind == 'd' || f.DosFolder;
            rec.FileSize = f.HaveSize ? f.Size : 0;
            rec.FileTime = time;
            rec.OriginalLine = line;
            rec.Mask = Masks[m];
            if (!IsDotEntry(rec.FileName))
                FItems.append(rec);
            // Reached for "." and ".." too: the line was understood, so no other mask may try it.
            break;
        }
    }
    return true;
}

// Reads lines such as "type=file;size=42; a.txt": facts separated by semicolons, then a space and
// the name. Lines without that separator are skipped.
bool TFTPList::ParseMLSDLines()
{
    FItems.clear();
    for (const QByteArray &line : std::as_const(Lines)) {
        QByteArray facts, name;
        if (line.startsWith(' ')) {
            name = line.mid(1); // a line without facts
        } else {
            // The first "; " ends the facts, so a name that itself contains "; " stays whole.
            const qsizetype split = line.indexOf("; ");
            if (split < 0)
                continue;
            facts = line.left(split);
            name = line.mid(split + 2);
        }
        if (name.isEmpty() || IsDotEntry(name))
            continue;

        TFTPListRec rec;
        rec.FileName = name;
        rec.OriginalLine = line;
        QByteArray type, mode, perm, size, sizd, modify;
        for (const QByteArray &fact : facts.split(';')) {
            // Splitting at the first '=' keeps later ones in the value: "type=OS.unix=slink:/x"
            // gives the key "type" and the value "OS.unix=slink:/x".
            const qsizetype eq = fact.indexOf('=');
            if (eq <= 0)
                continue;
            const QByteArray key = fact.left(eq).toLower();
            const QByteArray value = fact.mid(eq + 1);
            if (key == "type")
                type = value.toLower();
            else if (key == "unix.mode")
                mode = value;
            else if (key == "perm")
                perm = value;
            else if (key == "size")
                size = value;
            else if (key == "sizd")
                sizd = value;
            else if (key == "modify")
                modify = value;
        }
        // These types mark the listed folder itself and its parent, which may come with a full
        // path as name and so get past the dot check above.
        if (type == "cdir" || type == "pdir")
            continue;
        const bool link = type.startsWith("os.unix=slink") || type.startsWith("os.unix=symlink");
        rec.Directory = type == "dir";
        rec.Permission = mode.isEmpty() ? perm : mode;
        // Puts the link mark where ls has it, as the first character: mode "0777" becomes "l0777".
        if (link)
            rec.Permission.prepend('l');

        const QByteArray &sizeText = size.isEmpty() ? sizd : size;
        qsizetype p = 0;
        QByteArray digits;
        int64_t value = 0;
        // The size is stored only if the whole text is digits and fits; otherwise the entry stays,
        // with FileSize as the record was created.
        if (ReadDigits(sizeText, p, 0, digits) && p == sizeText.size() && AppendDigits(digits, value))
            rec.FileSize = value;

        // YYYYMMDDHHMMSS[.sss], always UTC.
        if (modify.size() >= 14) {
            const QDate date(modify.left(4).toInt(), modify.mid(4, 2).toInt(), modify.mid(6, 2).toInt());
            const QTime clock(modify.mid(8, 2).toInt(), modify.mid(10, 2).toInt(), modify.mid(12, 2).toInt());
            // Padding on the right makes the fraction count as milliseconds: ".5" gives 500, and
            // digits beyond the third are cut off.
            int ms = 0;
            if (modify.size() > 15 && modify[14] == '.')
                ms = modify.mid(15, 3).leftJustified(3, '0').toInt();
            // An invalid date or clock, such as second 60, leaves FileTime unset but does not drop
            // the entry.
            if (date.isValid() && clock.isValid())
                rec.FileTime = QDateTime(date, clock.addMSecs(ms), Qt::UTC).toLocalTime();
        }
        FItems.append(rec);
    }
    return true;
}

// Position 0 is January; entries past the twelfth are ignored when matching. The new names apply
// from the next ParseLines call of each list.
void TFTPList::SetCustomMonthNames(const QList<QByteArray> &names)
{
    QMutexLocker lock(&gMonthLock);
    gCustomMonths = names;
}

// Hands out a copy made under the lock, so callers can go through it without holding the mutex.
QList<QByteArray> TFTPList::CustomMonthNames()
{
    QMutexLocker lock(&gMonthLock);
    return gCustomMonths;
}

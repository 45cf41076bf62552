#include "platform/ftp/FtpList.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QVarLengthArray>

#include <cctype>
#include <climits>
#include <cstring>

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

const TPartChar kPartChars[] = {
    {'p', TTok::Perm, true},       {'d', TTok::DosColumn, true},   {'$', TTok::Blanks, false},
    {'!', TTok::Skip, false},      {'S', TTok::Size, true},        {'T', TTok::Month, true},
    {'M', TTok::MonthDigit, true}, {'D', TTok::DayDigit, true},    {'Y', TTok::YearDigit, true},
    {'h', TTok::HourDigit, true},  {'m', TTok::MinuteDigit, true}, {'H', TTok::AmPm, false},
    {'U', TTok::YearOrTime, true}, {'n', TTok::Name, true},        {' ', TTok::Blank, false},
};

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
        if (!runs)
            run = 1;
        TMaskPart part{kind, int(run), c};
        i += run;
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

char AsciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

// The bytes of a line a mask part reads: views into the line, so trying a
// mask that fails allocates nothing.
struct TSpan
{
    const char *Data = nullptr;
    qsizetype Size = 0;
};

bool EqualsIgnoringAsciiCase(TSpan a, const char *b, qsizetype bSize)
{
    if (a.Size != bSize)
        return false;
    for (qsizetype i = 0; i < a.Size; ++i)
        if (AsciiLower(a.Data[i]) != AsciiLower(b[i]))
            return false;
    return true;
}

// The month words a listing is read with, taken once per listing.
struct TMonthWords
{
    QList<QByteArray> Custom;
};

// 1..12, or 0 when the word names no month.
int MonthOfWord(TSpan word, const TMonthWords &months)
{
    const QList<QByteArray> &custom = months.Custom;
    for (qsizetype i = 0; i < custom.size() && i < 12; ++i)
        if (!custom[i].isEmpty() && EqualsIgnoringAsciiCase(word, custom[i].constData(), custom[i].size()))
            return int(i) + 1;
    if (word.Size < 3)
        return 0;
    for (int m = 0; m < 12; ++m) {
        const char *full = kEnglishMonths[m];
        if (word.Size <= qsizetype(std::strlen(full)) && EqualsIgnoringAsciiCase(word, full, word.Size))
            return m + 1;
    }
    return 0;
}

// What one mask read from one line. The permission and the name may be read
// in pieces, so they are gathered; the inline room covers real listings
// without touching the heap.
struct TFields
{
    QVarLengthArray<char, 16> Perm;
    QVarLengthArray<char, 256> Name;
    bool DosFolder = false;
    bool HaveSize = false;
    int64_t Size = 0;
    int Month = 0, Day = 0, Year = -1, Hour = -1, Minute = -1;
    int AmPm = 0; // 0 none, 1 AM, 2 PM
    bool YearFromTime = false;
};

bool AppendDigits(TSpan digits, int64_t &value)
{
    value = 0;
    for (qsizetype i = 0; i < digits.Size; ++i) {
        const int d = digits.Data[i] - '0';
        if (value > (INT64_MAX - d) / 10)
            return false;
        value = value * 10 + d;
    }
    return true;
}

// Reads between 1 and max digits (max 0: any count).
bool ReadDigits(const char *line, qsizetype len, qsizetype &pos, int max, TSpan &out)
{
    const qsizetype start = pos;
    while (pos < len && IsDigit(line[pos]) && (max == 0 || pos - start < max))
        ++pos;
    out = TSpan{line + start, pos - start};
    return out.Size > 0;
}

// The value of a run of digits as QByteArray::toInt gives it (0 when it
// does not fit an int).
int DigitsToInt(TSpan digits)
{
    int64_t value = 0;
    for (qsizetype i = 0; i < digits.Size; ++i) {
        value = value * 10 + (digits.Data[i] - '0');
        if (value > INT_MAX)
            return 0;
    }
    return int(value);
}

bool AllDigits(TSpan s)
{
    for (qsizetype i = 0; i < s.Size; ++i)
        if (!IsDigit(s.Data[i]))
            return false;
    return true;
}

bool ReadSmallNumber(const char *line, qsizetype len, qsizetype &pos, int max, int &value)
{
    TSpan digits;
    if (!ReadDigits(line, len, pos, max == 0 ? 4 : max, digits))
        return false;
    value = DigitsToInt(digits);
    return true;
}

// "yyyy" or "hh:mm" in the year-or-time column. Plain digits are read
// here; anything else (signs, control characters) goes through
// QByteArray::toInt, whose rules decide what such a word means.
bool ReadYearOrTime(TSpan word, TFields &f)
{
    const char *colonAt = static_cast<const char *>(std::memchr(word.Data, ':', size_t(word.Size)));
    if (!colonAt) {
        if (word.Size != 4)
            return false;
        if (AllDigits(word)) {
            f.Year = DigitsToInt(word);
            return true;
        }
        bool ok = false;
        f.Year = QByteArray(word.Data, word.Size).toInt(&ok);
        return ok;
    }
    const TSpan hh{word.Data, colonAt - word.Data};
    const TSpan mm{colonAt + 1, word.Size - hh.Size - 1};
    if (hh.Size == 0 || hh.Size > 2 || mm.Size != 2)
        return false;
    if (AllDigits(hh) && AllDigits(mm)) {
        f.Hour = DigitsToInt(hh);
        f.Minute = DigitsToInt(mm);
    } else {
        bool okA = false, okB = false;
        f.Hour = QByteArray(hh.Data, hh.Size).toInt(&okA);
        f.Minute = QByteArray(mm.Data, mm.Size).toInt(&okB);
        if (!okA || !okB || !IsDigit(hh.Data[0]) || !IsDigit(mm.Data[0]))
            return false;
    }
    f.YearFromTime = true;
    return true;
}

bool MatchMask(const TMask &mask, const QByteArray &lineBytes, const TMonthWords &months, TFields &f)
{
    const char *line = lineBytes.constData();
    const qsizetype len = lineBytes.size();
    qsizetype pos = 0;
    for (size_t t = 0; t < mask.size(); ++t) {
        const TMaskPart &part = mask[t];
        switch (part.Kind) {
        case TTok::Perm:
            for (int k = 0; k < part.Count; ++k) {
                if (pos >= len || IsBlank(line[pos]))
                    return false;
                f.Perm.append(line[pos++]);
            }
            break;
        case TTok::DosColumn: {
            const qsizetype start = pos;
            while (pos < len && !IsBlank(line[pos]))
                ++pos;
            const TSpan word{line + start, pos - start};
            if (EqualsIgnoringAsciiCase(word, "<DIR>", 5)) {
                f.DosFolder = true;
            } else {
                qsizetype p = start;
                TSpan digits;
                if (!ReadDigits(line, pos, p, 0, digits) || p != pos || !AppendDigits(digits, f.Size))
                    return false;
                f.HaveSize = true;
            }
            break;
        }
        case TTok::Blanks: {
            const qsizetype start = pos;
            while (pos < len && IsBlank(line[pos]))
                ++pos;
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
            while (pos < len && IsBlank(line[pos]))
                ++pos;
            break;
        }
        case TTok::Size: {
            TSpan digits;
            if (!ReadDigits(line, len, pos, part.Count, digits) || !AppendDigits(digits, f.Size))
                return false;
            f.HaveSize = true;
            break;
        }
        case TTok::Month: {
            const qsizetype start = pos;
            if (part.Count == 0) {
                while (pos < len && (std::isalpha(uchar(line[pos])) || uchar(line[pos]) >= 0x80))
                    ++pos;
            } else {
                while (pos < len && pos - start < part.Count && !IsBlank(line[pos]))
                    ++pos;
                if (pos - start != part.Count)
                    return false;
            }
            f.Month = MonthOfWord(TSpan{line + start, pos - start}, months);
            if (f.Month == 0)
                return false;
            break;
        }
        case TTok::MonthDigit:
            if (!ReadSmallNumber(line, len, pos, part.Count, f.Month))
                return false;
            break;
        case TTok::DayDigit:
            if (!ReadSmallNumber(line, len, pos, part.Count, f.Day))
                return false;
            break;
        case TTok::HourDigit:
            if (!ReadSmallNumber(line, len, pos, part.Count, f.Hour))
                return false;
            break;
        case TTok::MinuteDigit:
            if (!ReadSmallNumber(line, len, pos, part.Count, f.Minute))
                return false;
            break;
        case TTok::YearDigit: {
            const int want = part.Count == 0 ? 4 : part.Count;
            TSpan digits;
            if (!ReadDigits(line, len, pos, want, digits) || digits.Size != want)
                return false;
            f.Year = DigitsToInt(digits);
            if (want == 2)
                f.Year += f.Year < 70 ? 2000 : 1900;
            break;
        }
        case TTok::AmPm: {
            if (pos + 2 > len)
                return false;
            const TSpan word{line + pos, 2};
            if (EqualsIgnoringAsciiCase(word, "AM", 2))
                f.AmPm = 1;
            else if (EqualsIgnoringAsciiCase(word, "PM", 2))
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
            if (!ReadYearOrTime(TSpan{line + start, pos - start}, f))
                return false;
            break;
        }
        case TTok::Name:
            if (part.Count == 0) {
                // The rest of the line is the whole name, whatever single
                // name characters came before.
                f.Name.clear();
                f.Name.append(line + pos, len - pos);
                pos = len;
            } else {
                if (pos + part.Count > len)
                    return false;
                f.Name.append(line + pos, part.Count);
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
    return pos == len;
}

// Local times already made in this listing, by their date and clock: making
// a local time asks the C library about the time zone (which checks the
// zone file on every call), while the files of a folder share few distinct
// minutes, and files older than half a year show only their day.
class TLocalTimes
{
public:
    QDateTime Make(const QDate &date, const QTime &time)
    {
        const qint64 key = date.toJulianDay() * 86400 + time.msecsSinceStartOfDay() / 1000;
        if (FHaveLast && key == FLastKey)
            return FLast;
        auto it = FMade.constFind(key);
        if (it == FMade.constEnd())
            it = FMade.insert(key, QDateTime(date, time));
        FHaveLast = true;
        FLastKey = key;
        FLast = it.value();
        return FLast;
    }

private:
    QHash<qint64, QDateTime> FMade;
    bool FHaveLast = false;
    qint64 FLastKey = 0;
    QDateTime FLast;
};

// Local time of what a mask read; false when it is no real date. No month
// or day read means no time at all (a valid entry without a date).
bool MakeTime(const TFields &f, const QDate &today, TLocalTimes &times, QDateTime &out)
{
    out = QDateTime();
    if (f.Month == 0 || f.Day == 0)
        return true;
    int hour = f.Hour < 0 ? 0 : f.Hour;
    const int minute = f.Minute < 0 ? 0 : f.Minute;
    if (f.AmPm != 0) {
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
    out = times.Make(date, time);
    return true;
}

bool IsDotEntry(const QByteArray &name)
{
    return name == "." || name == "..";
}

} // namespace

TFTPList::TFTPList()
{
    for (const char *mask : kBuiltInMasks)
        Masks.append(QByteArray(mask));
}

void TFTPList::Clear()
{
    Lines.clear();
    FItems.clear();
}

bool TFTPList::ParseLines()
{
    FItems.clear();
    FItems.reserve(Lines.size());
    TMonthWords months;
    months.Custom = CustomMonthNames();
    const QDate today = QDate::currentDate();
    TLocalTimes times;
    std::vector<TMask> compiled;
    compiled.reserve(size_t(Masks.size()));
    for (const QByteArray &mask : std::as_const(Masks))
        compiled.push_back(CompileMask(mask));

    for (const QByteArray &line : std::as_const(Lines)) {
        for (qsizetype m = 0; m < Masks.size(); ++m) {
            TFields f;
            if (!MatchMask(compiled[size_t(m)], line, months, f))
                continue;
            QDateTime time;
            if (!MakeTime(f, today, times, time))
                continue;
            TFTPListRec rec;
            if (!f.Perm.isEmpty())
                rec.Permission = QByteArray(f.Perm.constData(), f.Perm.size());
            const char kind = f.Perm.isEmpty() ? '\0' : f.Perm[0];
            if (!f.Name.isEmpty())
                rec.FileName = QByteArray(f.Name.constData(), f.Name.size());
            if (kind == 'l' || kind == 'L') {
                const qsizetype arrow = rec.FileName.indexOf(" -> ");
                if (arrow > 0)
                    rec.FileName.truncate(arrow);
            }
            rec.Directory = kind == 'd' || f.DosFolder;
            rec.FileSize = f.HaveSize ? f.Size : 0;
            rec.FileTime = std::move(time);
            rec.OriginalLine = line;
            rec.Mask = Masks[m];
            if (!IsDotEntry(rec.FileName))
                FItems.append(std::move(rec));
            break;
        }
    }
    return true;
}

bool TFTPList::ParseMLSDLines()
{
    FItems.clear();
    for (const QByteArray &line : std::as_const(Lines)) {
        QByteArray facts, name;
        if (line.startsWith(' ')) {
            name = line.mid(1); // a line without facts
        } else {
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
        if (type == "cdir" || type == "pdir")
            continue;
        const bool link = type.startsWith("os.unix=slink") || type.startsWith("os.unix=symlink");
        rec.Directory = type == "dir";
        rec.Permission = mode.isEmpty() ? perm : mode;
        if (link)
            rec.Permission.prepend('l');

        const QByteArray &sizeText = size.isEmpty() ? sizd : size;
        qsizetype p = 0;
        TSpan digits;
        int64_t value = 0;
        if (ReadDigits(sizeText.constData(), sizeText.size(), p, 0, digits) && p == sizeText.size() &&
            AppendDigits(digits, value))
            rec.FileSize = value;

        // YYYYMMDDHHMMSS[.sss], always UTC.
        if (modify.size() >= 14) {
            const QDate date(modify.left(4).toInt(), modify.mid(4, 2).toInt(), modify.mid(6, 2).toInt());
            const QTime clock(modify.mid(8, 2).toInt(), modify.mid(10, 2).toInt(), modify.mid(12, 2).toInt());
            int ms = 0;
            if (modify.size() > 15 && modify[14] == '.')
                ms = modify.mid(15, 3).leftJustified(3, '0').toInt();
            if (date.isValid() && clock.isValid())
                rec.FileTime = QDateTime(date, clock.addMSecs(ms), Qt::UTC).toLocalTime();
        }
        FItems.append(rec);
    }
    return true;
}

void TFTPList::SetCustomMonthNames(const QList<QByteArray> &names)
{
    QMutexLocker lock(&gMonthLock);
    gCustomMonths = names;
}

QList<QByteArray> TFTPList::CustomMonthNames()
{
    QMutexLocker lock(&gMonthLock);
    return gCustomMonths;
}

#include "platform/ini/TLIniFile.h"

#include "platform/core/TLExceptions.h"
#include "platform/core/TLSysError.h"
#include "platform/nativefs/TLNativeFS.h"
#include "platform/nativefs/TLNativePath.h"

#include <QDebug>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qsizetype kPieceLength = 1024;
// Ini files are small; a cap keeps a stray huge file from exhausting memory.
constexpr qsizetype kMaxIniSize = 64 * 1024 * 1024;

const QDate kDayZero(1899, 12, 30);

bool ParseInt64(QString text, int64_t &out)
{
    text = text.trimmed();
    bool negative = false;
    if (text.startsWith(u'-')) {
        negative = true;
        text = text.mid(1);
    } else if (text.startsWith(u'+')) {
        text = text.mid(1);
    }
    bool ok = false;
    qulonglong v;
    if (text.startsWith(u'$'))
        v = text.mid(1).toULongLong(&ok, 16);
    else if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        v = text.mid(2).toULongLong(&ok, 16);
    else
        v = text.toULongLong(&ok, 10);
    if (!ok || text.isEmpty())
        return false;
    // Beyond 64 bits a number would come back as another one.
    constexpr qulonglong kMaxMagnitude = qulonglong(std::numeric_limits<int64_t>::max());
    if (v > kMaxMagnitude + (negative ? 1 : 0))
        return false;
    out = negative ? int64_t(0 - v) : int64_t(v);
    return true;
}

// The format has no escape for a line break: it would end the line and start
// a stray one (a section header, even).
QString OneLine(const QString &text)
{
    if (!text.contains(u'\r') && !text.contains(u'\n'))
        return text;
    QString v = text;
    v.replace(u'\r', u' ').replace(u'\n', u' ');
    return v;
}

bool IsAscii(const char *p, qsizetype n)
{
    unsigned char bits = 0;
    for (qsizetype i = 0; i < n; ++i)
        bits |= static_cast<unsigned char>(p[i]);
    return bits < 0x80;
}

QByteArray DirName(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return ".";
    return slash == 0 ? QByteArray("/") : path.left(slash);
}

QByteArray BaseName(const QByteArray &path)
{
    return path.mid(path.lastIndexOf('/') + 1);
}

// Follows symbolic links to the file they name; false on a loop.
bool ResolveLinks(QByteArray &path)
{
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (::lstat(path.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
            return true;
        QByteArray target(qsizetype(st.st_size > 0 ? st.st_size : 255) + 1, Qt::Uninitialized);
        ssize_t n;
        for (;;) {
            n = ::readlink(path.constData(), target.data(), size_t(target.size()));
            if (n < 0)
                return true; // gone meanwhile: whatever is there now is the file
            if (n < target.size())
                break;
            target.resize(target.size() * 2);
        }
        target.truncate(n);
        path = target.startsWith('/') ? target : DirName(path) + '/' + target;
    }
    errno = ELOOP;
    return false;
}

bool IsTemporaryName(const char *name, const QByteArray &base)
{
    const size_t n = std::strlen(name);
    if (n != size_t(base.size()) + 7 || std::memcmp(name, base.constData(), size_t(base.size())) != 0 ||
        name[base.size()] != '.')
        return false;
    for (size_t i = size_t(base.size()) + 1; i < n; ++i) {
        const char c = name[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    }
    return true;
}

// Every temporary a writer of target left. A writer holds a lock on its
// temporary until it is renamed, so one we can lock is nobody's any more.
void RemoveStaleTemporaries(const QByteArray &target)
{
    const QByteArray base = BaseName(target);
    if (base.isEmpty())
        return;
    DIR *dir = ::opendir(DirName(target).constData());
    if (!dir)
        return;
    const int dirFd = ::dirfd(dir);
    const uid_t me = ::geteuid();
    while (const dirent *e = ::readdir(dir)) {
        if (!IsTemporaryName(e->d_name, base))
            continue;
        const int fd = ::openat(dirFd, e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st, now;
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == me && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::fstatat(dirFd, e->d_name, &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == st.st_dev &&
            now.st_ino == st.st_ino)
            ::unlinkat(dirFd, e->d_name, 0);
        ::close(fd);
    }
    ::closedir(dir);
}

// A temporary file beside target, made with the usual permissions (umask and
// default ACLs apply) and locked as being written.
int CreateTemporary(const QByteArray &target, mode_t mode, QByteArray &name)
{
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int tries = 0; tries < 100; ++tries) {
        name = target + '.';
        for (int i = 0; i < 6; ++i)
            name += kChars[QRandomGenerator::system()->bounded(62)];
        // writer: the ini engine is its own atomic writer below the copy engine (temporary, fsync, rename)
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0) {
            ::flock(fd, LOCK_EX);
            return fd;
        }
        if (errno != EEXIST)
            return -1;
    }
    errno = EEXIST;
    return -1;
}

// A key, an unread line, or the place of a key deleted or erased.
bool IsContent(const TLIniDetail::TLine &l)
{
    return l.Kind == TLIniDetail::TLineKind::Key || l.Kind == TLIniDetail::TLineKind::Other ||
           l.Kind == TLIniDetail::TLineKind::Deleted;
}

// Just after the last key (or unread line) of a block: what follows it are
// the blank lines and comments that lead into the next section.
qsizetype ContentEnd(const TLIniDetail::TBlock &b)
{
    qsizetype at = b.Lines.size();
    while (at > 0 && !IsContent(b.Lines[at - 1]))
        --at;
    return at;
}

// Where a key added to a block goes: below its last key (or where its keys
// were), above the comments that lead into the next section; in a block that
// never had keys, below the comments right under its header.
qsizetype InsertionPoint(const TLIniDetail::TBlock &b)
{
    qsizetype at = ContentEnd(b);
    if (at == 0)
        while (at < b.Lines.size() && b.Lines[at].Kind == TLIniDetail::TLineKind::Comment)
            ++at;
    return at;
}

} // namespace

double DateTimeToDayCount(const QDateTime &dt)
{
    const qint64 days = kDayZero.daysTo(dt.date());
    return double(days) + double(dt.time().msecsSinceStartOfDay()) / 86400000.0;
}

QDateTime DayCountToDateTime(double days)
{
    const double whole = std::floor(days);
    const qint64 ms = qint64(std::llround((days - whole) * 86400000.0));
    QDateTime dt(kDayZero.addDays(qint64(whole)), QTime(0, 0));
    return dt.addMSecs(ms);
}

QString ResolveIniTarget(const QString &path)
{
    QByteArray native = ToNativePath(path);
    ResolveLinks(native);
    return FromNativePath(native);
}

void RemoveStaleIniTemporaries(const QString &path)
{
    QByteArray target = ToNativePath(path);
    if (ResolveLinks(target))
        RemoveStaleTemporaries(target);
}

TMemIniFile::TFileStamp TMemIniFile::StampOf(int fd)
{
    TFileStamp s;
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return s;
    s.Valid = true;
    s.Dev = st.st_dev;
    s.Ino = st.st_ino;
    s.Size = st.st_size;
    s.MtimeSec = st.st_mtim.tv_sec;
    s.MtimeNsec = st.st_mtim.tv_nsec;
    return s;
}

TMemIniFile::TMemIniFile(const QString &fileName) : FFileName(fileName)
{
    FBlocks.append(TBlock{QString(), -1, 0, false, false, {}}); // the lines before the first header
    NewSection(QString()).Blocks.append(0);

    const QByteArray native = ToNativePath(fileName);
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return; // missing (or a link to nothing): an empty copy
        throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, SysErrorText(errno)));
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))) {
        const int err = errno;
        ::close(fd);
        // A pipe or a device could block reading forever.
        throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2")
                              .arg(fileName, err ? SysErrorText(err) : QStringLiteral("Not a regular file")));
    }
    FRaw.reserve(qsizetype(std::min<int64_t>(st.st_size, kMaxIniSize) + 1));
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int err = errno;
            ::close(fd);
            throw EReadError(QStringLiteral("Read error on \"%1\": %2").arg(fileName, SysErrorText(err)));
        }
        if (n == 0)
            break;
        FRaw.append(buf, n);
        if (FRaw.size() > kMaxIniSize) {
            FTooLarge = true;
            break;
        }
    }
    FStamp = StampOf(fd);
    ::close(fd);
    FExisted = true;
    FOriginal = FRaw;

    qsizetype parseEnd = FRaw.size();
    if (FTooLarge) {
        // Only whole lines of the first 64 MB: the rest of the file is never
        // read, so the copy must never replace it.
        parseEnd = FRaw.lastIndexOf('\n', kMaxIniSize - 1) + 1;
    }
    Parse(parseEnd);
}

TMemIniFile::~TMemIniFile() = default;

size_t TLIniDetail::qHash(const TName &name, size_t seed) noexcept
{
    // Over the case-folded characters, as the comparison sees them.
    size_t h = seed ^ 0x9E3779B97F4A7C15u;
    const QChar *p = name.Text.constData();
    const qsizetype n = name.Text.size();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t c = p[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < n && p[i + 1].isLowSurrogate())
            c = QChar::surrogateToUcs4(char16_t(c), p[++i].unicode());
        h = (h ^ QChar::toCaseFolded(c)) * 0x100000001B3u;
    }
    return h;
}

TMemIniFile::TSection &TMemIniFile::NewSection(const QString &name)
{
    FSectionIndex.insert(TLIniDetail::TName{name}, FSections.size());
    FSections.append(TSection{name, {}, {}, false});
    return FSections.last();
}

void TMemIniFile::Parse(qsizetype parseEnd)
{
    const char *p = FRaw.constData();
    // UTF-8 (with or without its byte-order mark), or UTF-16 with its mark as
    // some installers write it.
    if (FRaw.startsWith("\xEF\xBB\xBF")) {
        FBomLength = 3;
    } else if (FRaw.startsWith("\xFF\xFE")) {
        FEncoding = TEncoding::Utf16LE;
        FBomLength = 2;
    } else if (FRaw.startsWith("\xFE\xFF")) {
        FEncoding = TEncoding::Utf16BE;
        FBomLength = 2;
    }
    parseEnd = std::max(parseEnd, FBomLength);
    bool eolKnown = false;
    if (FEncoding == TEncoding::Utf8) {
        QString ascii;
        qsizetype pos = FBomLength;
        while (pos < parseEnd) {
            const auto *nl = static_cast<const char *>(std::memchr(p + pos, '\n', size_t(parseEnd - pos)));
            const qsizetype lineEnd = nl ? nl - p + 1 : parseEnd;
            qsizetype contentEnd = nl ? lineEnd - 1 : parseEnd;
            if (contentEnd > pos && p[contentEnd - 1] == '\r')
                --contentEnd;
            if (nl && !eolKnown) {
                FEol = contentEnd < lineEnd - 1 ? QByteArray("\r\n") : QByteArray("\n");
                eolKnown = true;
            }
            const qsizetype n = contentEnd - pos;
            if (IsAscii(p + pos, n)) {
                // Most lines: widened into one buffer, no allocation per line.
                ascii.resize(n);
                char16_t *d = reinterpret_cast<char16_t *>(ascii.data());
                for (qsizetype i = 0; i < n; ++i)
                    d[i] = char16_t(uchar(p[pos + i]));
                AddLine(ascii, pos, lineEnd - pos, n);
            } else {
                AddLine(FromNativePath(p + pos, n), pos, lineEnd - pos, n);
            }
            pos = lineEnd;
        }
        return;
    }
    const qsizetype bytes = parseEnd - FBomLength;
    if (bytes % 2 && !FTooLarge)
        FTailAt = parseEnd - 1; // half a character: kept, written back at the end
    const qsizetype units = bytes / 2;
    QString text(units, Qt::Uninitialized);
    std::memcpy(text.data(), p + FBomLength, size_t(units) * 2);
    if (FEncoding == TEncoding::Utf16BE)
        for (QChar &c : text)
            c = QChar(char16_t((c.unicode() >> 8) | (c.unicode() << 8)));
    const QChar *u = text.constData();
    qsizetype pos = 0;
    while (pos < units) {
        qsizetype nl = text.indexOf(u'\n', pos);
        const qsizetype lineEnd = nl >= 0 ? nl + 1 : units;
        qsizetype contentEnd = nl >= 0 ? nl : units;
        if (contentEnd > pos && u[contentEnd - 1] == u'\r')
            --contentEnd;
        if (nl >= 0 && !eolKnown) {
            FEol = contentEnd < lineEnd - 1 ? QByteArray("\r\n") : QByteArray("\n");
            eolKnown = true;
        }
        AddLine(text.mid(pos, contentEnd - pos), FBomLength + 2 * pos, 2 * (lineEnd - pos), -1);
        pos = lineEnd;
    }
}

void TMemIniFile::AddLine(const QString &text, qsizetype rawAt, qsizetype rawLen, qsizetype contentLen)
{
    const QStringView trimmed = QStringView(text).trimmed();
    TLine line;
    line.RawAt = rawAt;
    line.RawLen = rawLen;
    if (trimmed.isEmpty()) {
        line.Kind = TLineKind::Blank;
    } else if (trimmed.startsWith(u'[') && trimmed.endsWith(u']')) {
        const QString name = trimmed.mid(1, trimmed.size() - 2).trimmed().toString();
        qsizetype at = FSectionIndex.value(TLIniDetail::TName{name}, -1);
        if (at < 0) {
            at = FSections.size();
            NewSection(name);
        }
        FSections[at].Blocks.append(FBlocks.size());
        FParseSection = at;
        FBlocks.append(TBlock{name, rawAt, rawLen, true, false, {}});
        return;
    } else if (trimmed.startsWith(u';') || trimmed.startsWith(u'#')) {
        line.Kind = TLineKind::Comment;
    } else {
        const qsizetype eq = text.indexOf(u'=');
        line.Key = eq > 0 ? QStringView(text).left(eq).trimmed().toString() : QString();
        if (line.Key.isEmpty()) {
            line.Kind = TLineKind::Other;
        } else {
            line.Kind = TLineKind::Key;
            if (contentLen >= 0) {
                // UTF-8: the value stays bytes until it is read ("=" is no
                // part of any longer sequence, so the first "=" byte is it).
                const auto *at =
                    static_cast<const char *>(std::memchr(FRaw.constData() + rawAt, '=', size_t(contentLen)));
                line.ValueAt = at - FRaw.constData() + 1;
                line.ValueLen = rawAt + contentLen - line.ValueAt;
            } else {
                line.Value = text.mid(eq + 1);
            }
            TSection &s = FSections[FParseSection];
            const auto it = s.Keys.find(TLIniDetail::TName{line.Key});
            if (it == s.Keys.end()) {
                s.Keys.insert(TLIniDetail::TName{line.Key},
                              TKeyRef{FBlocks.size() - 1, FBlocks.last().Lines.size(), 0});
            } else {
                // The first of duplicate keys counts, as readers of such files expect.
                line.Shadowed = true;
                ++it->Duplicates;
            }
        }
    }
    FBlocks.last().Lines.append(std::move(line));
}

const TMemIniFile::TSection *TMemIniFile::FindSection(const QString &section) const
{
    const qsizetype at = FSectionIndex.value(TLIniDetail::TName{section}, -1);
    return at >= 0 && !FSections[at].Erased ? &FSections[at] : nullptr;
}

TMemIniFile::TSection *TMemIniFile::FindSection(const QString &section)
{
    return const_cast<TSection *>(static_cast<const TMemIniFile *>(this)->FindSection(section));
}

QString TMemIniFile::ValueOf(const TLine &l) const
{
    if (l.ValueAt < 0)
        return l.Value;
    const char *p = FRaw.constData() + l.ValueAt;
    return IsAscii(p, l.ValueLen) ? QString::fromLatin1(p, l.ValueLen) : FromNativePath(p, l.ValueLen);
}

const TMemIniFile::TLine *TMemIniFile::FindLine(const TSection &s, const QString &key) const
{
    const TKeyRef *ref = FindKeyRef(s, key);
    return ref ? &FBlocks[ref->Block].Lines[ref->Line] : nullptr;
}

TMemIniFile::TSection *TMemIniFile::SectionForWrite(const QString &section)
{
    qsizetype at = FSectionIndex.value(TLIniDetail::TName{section}, -1);
    const QString name = OneLine(section);
    if (at < 0 && name != section)
        at = FSectionIndex.value(TLIniDetail::TName{name}, -1);
    if (at < 0) {
        if (name != name.trimmed()) {
            // "[ x ]" reads as "x": such a section could never be found again.
            qWarning().noquote() << QStringLiteral("\"%1\": no section \"%2\" can be written").arg(FFileName, name);
            return nullptr;
        }
        // Closed by a blank line, as sections the program writes always are.
        TBlock b{name, -1, 0, true, false, {}};
        b.Lines.append(TLine{});
        NewSection(name).Blocks.append(FBlocks.size());
        FBlocks.append(std::move(b));
        FChanged = true;
        return &FSections.last();
    }
    TSection &s = FSections[at];
    if (s.Erased) {
        // Back where it was.
        s.Erased = false;
        FBlocks[s.Blocks.first()].Erased = false;
        FChanged = true;
    }
    return &s;
}

bool TMemIniFile::SectionExists(const QString &section) const
{
    const TSection *s = FindSection(section);
    if (!s)
        return false;
    for (const qsizetype bi : s->Blocks) {
        const TBlock &b = FBlocks[bi];
        if (b.Erased)
            continue;
        if (b.HasHeader)
            return true;
        for (const TLine &l : b.Lines)
            if (l.Kind != TLineKind::Blank && l.Kind != TLineKind::Deleted)
                return true;
    }
    return false;
}

bool TMemIniFile::ValueExists(const QString &section, const QString &key) const
{
    const TSection *s = FindSection(section);
    return s && FindLine(*s, key);
}

QStringList TMemIniFile::ReadSections() const
{
    QStringList out;
    for (const TSection &s : FSections)
        if (!s.Name.isEmpty() && !s.Erased)
            out << s.Name;
    return out;
}

template <class Each> QStringList TMemIniFile::KeysOf(const QString &section, Each each) const
{
    QStringList out;
    if (const TSection *s = FindSection(section)) {
        out.reserve(s->Keys.size());
        for (const qsizetype bi : s->Blocks)
            if (!FBlocks[bi].Erased)
                for (const TLine &l : FBlocks[bi].Lines)
                    if (l.Kind == TLineKind::Key && !l.Shadowed)
                        out << each(l);
    }
    return out;
}

QStringList TMemIniFile::ReadSection(const QString &section) const
{
    return KeysOf(section, [](const TLine &l) { return l.Key; });
}

QStringList TMemIniFile::ReadSectionValues(const QString &section) const
{
    return KeysOf(section, [this](const TLine &l) { return l.Key + u'=' + ValueOf(l); });
}

QString TMemIniFile::ReadString(const QString &section, const QString &key, const QString &def) const
{
    const TSection *s = FindSection(section);
    const TLine *l = s ? FindLine(*s, key) : nullptr;
    return l ? ValueOf(*l) : def;
}

int32_t TMemIniFile::ReadInteger(const QString &section, const QString &key, int32_t def) const
{
    int64_t v;
    if (!ParseInt64(ReadString(section, key, QString()), v) || v < INT32_MIN || v > UINT32_MAX)
        return def;
    return int32_t(v); // hexadecimal colours above 0x7FFFFFFF wrap as the 32-bit value
}

int64_t TMemIniFile::ReadInt64(const QString &section, const QString &key, int64_t def) const
{
    int64_t v;
    return ParseInt64(ReadString(section, key, QString()), v) ? v : def;
}

bool TMemIniFile::ReadBool(const QString &section, const QString &key, bool def) const
{
    int64_t v;
    return ParseInt64(ReadString(section, key, QString()), v) ? v != 0 : def;
}

double TMemIniFile::ReadFloat(const QString &section, const QString &key, double def) const
{
    QString text = ReadString(section, key, QString()).trimmed();
    text.replace(u',', u'.');
    bool ok = false;
    const double v = text.toDouble(&ok);
    return ok && std::isfinite(v) ? v : def;
}

QDateTime TMemIniFile::ReadDateTime(const QString &section, const QString &key, const QDateTime &def) const
{
    const double v = ReadFloat(section, key, std::nan(""));
    if (std::isnan(v) || std::fabs(v) > 2958466.0) // beyond year 9999
        return def;
    return DayCountToDateTime(v);
}

namespace {

// Whether "key=value" reads back as that key and value: no "=" in the key, no
// blanks at its ends, no first character that makes a comment, and no line
// that reads as a section header.
bool FitsALine(const QString &key, const QString &value)
{
    if (key.isEmpty() || key != key.trimmed() || key.contains(u'=') || key.startsWith(u';') || key.startsWith(u'#'))
        return false;
    return !(key.startsWith(u'[') && QStringView(value).trimmed().endsWith(u']'));
}

} // namespace

const TMemIniFile::TKeyRef *TMemIniFile::FindKeyRef(const TSection &s, const QString &key) const
{
    auto it = s.Keys.constFind(TLIniDetail::TName{key});
    if (it == s.Keys.cend()) {
        const QString k = OneLine(key);
        if (k != key)
            it = s.Keys.constFind(TLIniDetail::TName{k});
    }
    return it == s.Keys.cend() ? nullptr : &*it;
}

void TMemIniFile::WriteString(const QString &section, const QString &key, const QString &value)
{
    TSection *s = SectionForWrite(section);
    if (!s || key.isEmpty())
        return;
    const QString v = OneLine(value);
    if (const TKeyRef *ref = FindKeyRef(*s, key)) {
        TLine &l = FBlocks[ref->Block].Lines[ref->Line];
        // A hand-written "key = value" reads with the blank after "=": the
        // same value written back leaves the line as its author spaced it.
        const QString stored = ValueOf(l);
        if (stored == v || (v == v.trimmed() && stored.trimmed() == v))
            return;
        if (!FitsALine(l.Key, v)) {
            qWarning().noquote() << QStringLiteral("\"%1\": [%2] \"%3\" cannot hold \"%4\"; not written")
                                        .arg(FFileName, s->Name, l.Key, v);
            return;
        }
        // The key keeps the spelling the file has.
        l.Value = v;
        l.ValueAt = -1;
        l.RawAt = -1;
        FChanged = true;
        return;
    }
    const QString k = OneLine(key);
    if (!FitsALine(k, v)) {
        qWarning().noquote()
            << QStringLiteral("\"%1\": [%2] \"%3\" cannot be written as a key; not written").arg(FFileName, s->Name, k);
        return;
    }
    // After the last key of the section's last block, above the lines that
    // lead into the next section, so the lines that move are never keys
    // (their places stay valid).
    qsizetype bi = s->Blocks.size() - 1;
    while (bi > 0 && FBlocks[s->Blocks[bi]].Erased)
        --bi;
    TBlock &b = FBlocks[s->Blocks[bi]];
    const qsizetype at = InsertionPoint(b);
    TLine line;
    line.Key = k;
    line.Value = v;
    line.Kind = TLineKind::Key;
    b.Lines.insert(at, std::move(line));
    s->Keys.insert(TLIniDetail::TName{k}, TKeyRef{s->Blocks[bi], at, 0});
    FChanged = true;
}

void TMemIniFile::WriteInteger(const QString &section, const QString &key, int64_t value)
{
    WriteString(section, key, QString::number(value));
}

void TMemIniFile::WriteBool(const QString &section, const QString &key, bool value)
{
    WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void TMemIniFile::WriteFloat(const QString &section, const QString &key, double value)
{
    WriteString(section, key, QString::number(value, 'g', 15));
}

void TMemIniFile::WriteDateTime(const QString &section, const QString &key, const QDateTime &value)
{
    WriteFloat(section, key, DateTimeToDayCount(value));
}

void TMemIniFile::DeleteKey(const QString &section, const QString &key)
{
    TSection *s = FindSection(section);
    const TKeyRef *ref = s ? FindKeyRef(*s, key) : nullptr;
    if (!ref)
        return;
    TLine &first = FBlocks[ref->Block].Lines[ref->Line];
    const TLIniDetail::TName name{first.Key};
    first.Kind = TLineKind::Deleted;
    if (ref->Duplicates > 0)
        for (const qsizetype bi : s->Blocks)
            for (TLine &l : FBlocks[bi].Lines)
                if (l.Kind == TLineKind::Key && l.Shadowed && TLIniDetail::TName{l.Key} == name)
                    l.Kind = TLineKind::Deleted;
    s->Keys.remove(name);
    FChanged = true;
}

void TMemIniFile::EraseSection(const QString &section)
{
    TSection *s = FindSection(section);
    if (!s)
        return;
    for (const qsizetype bi : s->Blocks) {
        TBlock &b = FBlocks[bi];
        // The keys go, leaving their places for the day the section comes
        // back; the comments stay (someone wrote them by hand, and the last
        // ones are about the next section), and so do the blank lines that
        // close the block.
        const qsizetype contentEnd = ContentEnd(b);
        QList<TLine> kept;
        for (qsizetype i = 0; i < b.Lines.size(); ++i) {
            TLine &l = b.Lines[i];
            if (l.Kind == TLineKind::Blank && i < contentEnd)
                continue;
            if (IsContent(l))
                l.Kind = TLineKind::Deleted;
            kept.append(std::move(l));
        }
        b.Lines = std::move(kept);
        b.Erased = true;
    }
    s->Keys.clear();
    s->Erased = true;
    FChanged = true;
}

QString TMemIniFile::ReadLongString(const QString &section, const QString &key) const
{
    QString out;
    for (int i = 1;; ++i) {
        const QString piece = ReadString(section, key + u'-' + QString::number(i), QString());
        if (piece.isEmpty())
            break;
        out += piece;
    }
    return out;
}

void TMemIniFile::WriteLongString(const QString &section, const QString &key, const QString &value)
{
    int piece = 0;
    for (qsizetype at = 0; at < value.size();) {
        qsizetype length = std::min(kPieceLength, value.size() - at);
        // A character outside the basic plane stays whole: half of it has
        // no bytes in the file.
        if (at + length < value.size() && value.at(at + length - 1).isHighSurrogate() &&
            value.at(at + length).isLowSurrogate())
            --length;
        WriteString(section, key + u'-' + QString::number(++piece), value.mid(at, length));
        at += length;
    }
}

QByteArray TMemIniFile::Encode(const QString &text) const
{
    switch (FEncoding) {
    case TEncoding::Utf8:
        return ToNativePath(text);
    case TEncoding::Utf16LE:
    case TEncoding::Utf16BE: {
        QByteArray out(text.size() * 2, Qt::Uninitialized);
        char *o = out.data();
        const bool le = FEncoding == TEncoding::Utf16LE;
        for (const QChar c : text) {
            const char16_t u = c.unicode();
            *o++ = char(le ? u & 0xFF : u >> 8);
            *o++ = char(le ? u >> 8 : u & 0xFF);
        }
        return out;
    }
    }
    return {};
}

QByteArray TMemIniFile::ToText() const
{
    QByteArray out;
    out.reserve(FRaw.size() + 256);
    out.append(FRaw.constData(), FBomLength);
    const QByteArray eol = Encode(QString::fromLatin1(FEol));
    const QByteArray lf = Encode(QStringLiteral("\n"));
    const QByteArray cr = Encode(QStringLiteral("\r"));
    bool atLineStart = true; // the last line written has its line end
    bool lastBlank = true;   // the last line written is blank (or nothing is written yet)
    // The file's last line may lack its line end (or have only the CR of one).
    const auto endLine = [&] {
        if (!atLineStart)
            out += out.endsWith(cr) ? lf : eol;
        atLineStart = true;
    };
    const auto raw = [&](qsizetype at, qsizetype len, bool blank) {
        endLine();
        out.append(FRaw.constData() + at, len);
        atLineStart = len > 0 && out.endsWith(lf);
        lastBlank = blank;
    };
    const auto line = [&](const QString &text) {
        endLine();
        out += Encode(text);
        out += eol;
        atLineStart = true;
        lastBlank = text.isEmpty();
    };
    for (const TBlock &b : FBlocks) {
        // Of an erased block only its comments are written (under the
        // section before it), with the blank lines around them.
        if (b.Erased &&
            std::none_of(b.Lines.cbegin(), b.Lines.cend(), [](const TLine &l) { return l.Kind == TLineKind::Comment; }))
            continue;
        if (b.HasHeader && !b.Erased) {
            if (b.HeaderAt >= 0) {
                raw(b.HeaderAt, b.HeaderLen, false);
            } else {
                if (!lastBlank)
                    line(QString()); // a blank line before a section the program adds
                line(u'[' + b.Name + u']');
            }
        }
        for (const TLine &l : b.Lines) {
            if (l.Kind == TLineKind::Deleted)
                continue;
            if (l.RawAt >= 0)
                raw(l.RawAt, l.RawLen, l.Kind == TLineKind::Blank);
            else if (l.Kind == TLineKind::Key)
                line(l.Key + u'=' + l.Value);
            else
                line(QString());
        }
    }
    if (FTailAt >= 0)
        out.append(FRaw.constData() + FTailAt, 1);
    // A file without a mark must not begin with bytes that read as one (a
    // removed first line, or an added line of such bytes, can bring them to
    // the front): the whole file would be read in another encoding.
    if (FEncoding == TEncoding::Utf8 && FBomLength == 0 &&
        (out.startsWith("\xEF\xBB\xBF") || out.startsWith("\xFF\xFE") || out.startsWith("\xFE\xFF")))
        out.prepend(FEol);
    return out;
}

bool TMemIniFile::Modified() const
{
    return FChanged && (FTooLarge || ToText() != FOriginal);
}

void TMemIniFile::UpdateFile()
{
    const auto error = [&](int err) {
        return EWriteError(QStringLiteral("Cannot write \"%1\": %2").arg(FFileName, SysErrorText(err)));
    };
    if (FTooLarge) {
        if (!FChanged)
            return;
        throw EWriteError(
            QStringLiteral("Cannot write \"%1\": the file is larger than 64 MB and was not read whole").arg(FFileName));
    }
    // Through a symbolic link to the file it names: the link stays a link.
    QByteArray target = ToNativePath(FFileName);
    if (!ResolveLinks(target))
        throw error(errno);
    const QByteArray text = ToText();
    struct stat st = {};
    const bool exists = ::stat(target.constData(), &st) == 0;
    if (exists && FExisted && text == FOriginal && (!FPrivate || (st.st_mode & 07777) == 0600)) {
        const int fd = ::open(target.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        const bool same = fd >= 0 && StampOf(fd) == FStamp;
        if (fd >= 0)
            ::close(fd);
        if (same)
            return; // the file already holds exactly this
    }
    RemoveStaleTemporaries(target);

    // Keep the mode of the file we replace; a new file gets the usual mode
    // (or the owner's only, for files holding secrets).
    const mode_t mode = FPrivate ? 0600 : (st.st_mode & 07777);
    QByteArray tmp;
    const int fd = CreateTemporary(target, FPrivate ? 0600 : 0666, tmp);
    if (fd < 0)
        throw error(errno);
    const auto fail = [&](int err) {
        ::unlink(tmp.constData());
        ::close(fd);
        throw error(err);
    };
    // The owner first: a change of owner clears the set-id bits.
    if (exists && (st.st_uid != ::geteuid() || st.st_gid != ::getegid()))
        (void)::fchown(fd, st.st_uid, st.st_gid); // where we may; else the file becomes ours
    if ((exists || FPrivate) && ::fchmod(fd, mode) != 0)
        fail(errno);
    if (!NativeWriteAll(fd, text.constData(), size_t(text.size())))
        fail(errno);
    if (::fsync(fd) != 0)
        fail(errno);
    // writer: the whole, flushed temporary takes the file's name in one step
    if (::rename(tmp.constData(), target.constData()) != 0)
        fail(errno);
    // The rename itself reaches the disk with the folder.
    const int dirFd = ::open(DirName(target).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    FStamp = StampOf(fd);
    ::close(fd); // lets go of the temporary's lock only now that it has its name
    FOriginal = text;
    FExisted = true;
    FChanged = false;
}

// ---------------------------------------------------------------------------

QString ListToDelimitedText(const QStringList &items, QChar delimiter)
{
    QStringList out;
    for (const QString &item : items) {
        bool quote = item.isEmpty();
        for (QChar c : item)
            if (c.unicode() <= u' ' || c == delimiter || c == u'"') {
                quote = true;
                break;
            }
        if (quote) {
            QString q = item;
            q.replace(QLatin1String("\""), QLatin1String("\"\""));
            out << u'"' + q + u'"';
        } else {
            out << item;
        }
    }
    return out.join(delimiter);
}

QStringList DelimitedTextToList(const QString &text, QChar delimiter)
{
    QStringList out;
    const qsizetype n = text.size();
    qsizetype i = 0;
    auto skipBlanks = [&] {
        while (i < n && text[i].unicode() <= u' ' && text[i] != delimiter)
            ++i;
    };
    skipBlanks();
    while (i < n) {
        QString item;
        if (text[i] == u'"') {
            ++i;
            while (i < n) {
                if (text[i] == u'"') {
                    if (i + 1 < n && text[i + 1] == u'"') {
                        item += u'"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += text[i++];
            }
        } else {
            // Unquoted items end at the delimiter or at a blank.
            while (i < n && text[i] != delimiter && text[i].unicode() > u' ')
                item += text[i++];
        }
        out << item;
        skipBlanks();
        if (i < n && text[i] == delimiter) {
            ++i;
            skipBlanks();
            if (i == n)
                out << QString(); // a trailing delimiter ends an empty item
        }
    }
    return out;
}

// ---------------------------------------------------------------------------

namespace {

// The signal that ends a wait for a lock at its deadline. Sent to the waiting
// thread alone by a timer of its own; its handler does nothing, it is there
// only so the blocked flock returns with EINTR.
int LockWakeSignal()
{
    return SIGRTMAX - 2;
}

void IgnoreWake(int) {}

bool InstallWakeHandler()
{
    static const bool installed = [] {
        struct sigaction sa = {};
        sa.sa_handler = IgnoreWake;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = 0; // no SA_RESTART: the wait must end
        return ::sigaction(LockWakeSignal(), &sa, nullptr) == 0;
    }();
    return installed;
}

bool FlockUntil(int fd, uint32_t timeoutMs)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    timer_t timer;
    struct sigevent sev = {};
    sev.sigev_notify = SIGEV_THREAD_ID;
    sev.sigev_signo = LockWakeSignal();
    sev._sigev_un._tid = ::gettid();
    if (!InstallWakeHandler() || ::timer_create(CLOCK_MONOTONIC, &sev, &timer) != 0) {
        // No timer: short tries, at least never 100 ms blind.
        while (Clock::now() < deadline) {
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
                return true;
            ::usleep(5000);
        }
        return false;
    }
    sigset_t wake, saved;
    sigemptyset(&wake);
    sigaddset(&wake, LockWakeSignal());
    ::pthread_sigmask(SIG_UNBLOCK, &wake, &saved);
    bool locked = false;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            break;
        // Repeats after the first expiry: a signal that lands just before the
        // flock starts would otherwise leave it waiting for good.
        struct itimerspec its = {};
        its.it_value.tv_sec = time_t(left / 1000000000);
        its.it_value.tv_nsec = long(left % 1000000000);
        its.it_interval.tv_nsec = 20 * 1000 * 1000;
        ::timer_settime(timer, 0, &its, nullptr);
        const int r = ::flock(fd, LOCK_EX);
        const int err = errno;
        const struct itimerspec off = {};
        ::timer_settime(timer, 0, &off, nullptr);
        if (r == 0) {
            locked = true;
            break;
        }
        if (err != EINTR)
            break;
    }
    ::timer_delete(timer);
    ::pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    return locked;
}

} // namespace

TIniFileLock::TIniFileLock(const QString &iniFileName) : FLockPath(iniFileName + QStringLiteral(".lock")) {}

TIniFileLock::~TIniFileLock()
{
    Unlock();
}

bool TIniFileLock::OpenLockFile()
{
    if (FFd < 0) {
        // writer: an empty lock file, never holding data
        FFd = NativeOpen(FLockPath, O_RDWR | O_CREAT, 0600);
        FError = FFd < 0 ? errno : 0;
    }
    return FFd >= 0;
}

bool TIniFileLock::TryLock()
{
    if (FLocked)
        return true;
    if (!OpenLockFile())
        return false;
    if (::flock(FFd, LOCK_EX | LOCK_NB) != 0)
        return false;
    FLocked = true;
    return true;
}

bool TIniFileLock::TryLockFor(uint32_t timeoutMs)
{
    if (TryLock())
        return true;
    if (FFd < 0 || errno != EWOULDBLOCK || timeoutMs == 0)
        return false;
    FLocked = FlockUntil(FFd, timeoutMs);
    return FLocked;
}

void TIniFileLock::Unlock()
{
    if (FFd >= 0) {
        if (FLocked)
            ::flock(FFd, LOCK_UN);
        ::close(FFd);
    }
    FFd = -1;
    FLocked = false;
}

std::unique_ptr<TMemIniFile> ReadIniIfReadable(const QString &path)
{
    if (!NativeFileExists(path))
        return nullptr;
    try {
        return std::make_unique<TMemIniFile>(path);
    } catch (const Exception &) {
        return nullptr;
    }
}

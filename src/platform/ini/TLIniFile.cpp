#include "platform/ini/TLIniFile.h"

#include "platform/core/TLExceptions.h"
#include "platform/core/TLSysError.h"
#include "platform/nativefs/TLNativeFS.h"
#include "platform/nativefs/TLNativePath.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qsizetype kPieceLength = 1024;
// Ini files are small; a cap keeps a stray huge file from exhausting memory.
constexpr qint64 kMaxIniSize = 64 * 1024 * 1024;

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
    out = negative ? -int64_t(v) : int64_t(v);
    return true;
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

TMemIniFile::TMemIniFile(const QString &fileName) : FFileName(fileName)
{
    if (!NativePathExists(fileName))
        return;
    auto file = NativeOpenFile(fileName, QIODevice::ReadOnly);
    if (!file)
        throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, SysErrorText(errno)));
    const QByteArray raw = file->read(kMaxIniSize);
    if (file->error() != QFileDevice::NoError)
        throw EReadError(QStringLiteral("Read error on \"%1\": %2").arg(fileName, file->errorString()));
    Parse(raw);
}

TMemIniFile::~TMemIniFile() = default;

void TMemIniFile::Parse(const QByteArray &raw)
{
    // UTF-8 (with or without its byte-order mark), or UTF-16 with its mark as
    // some installers write it.
    QString text;
    if (raw.startsWith("\xFF\xFE"))
        text = QString::fromUtf16(reinterpret_cast<const char16_t *>(raw.constData() + 2), (raw.size() - 2) / 2);
    else if (raw.startsWith("\xEF\xBB\xBF"))
        text = QString::fromUtf8(raw.constData() + 3, raw.size() - 3);
    else
        text = QString::fromUtf8(raw);
    TSection *current = nullptr;
    for (QStringView line : QStringView(text).split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        const QStringView trimmed = line.trimmed();
        if (trimmed.isEmpty())
            continue;
        if (trimmed.startsWith(u'[') && trimmed.endsWith(u']')) {
            const QString name = trimmed.mid(1, trimmed.size() - 2).trimmed().toString();
            current = &SectionFor(name);
            continue;
        }
        if (!current) // lines before the first section have no home; keep them in an unnamed one
            current = &SectionFor(QString());
        if (trimmed.startsWith(u';') || trimmed.startsWith(u'#')) {
            current->Lines.append({QString(), trimmed.toString()});
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0)
            continue;
        const QString key = line.left(eq).trimmed().toString();
        if (key.isEmpty())
            continue;
        // The first of duplicate keys counts, as readers of such files expect.
        if (FindKey(*current, key))
            continue;
        current->Lines.append({key, line.mid(eq + 1).toString()});
    }
}

const TMemIniFile::TSection *TMemIniFile::FindSection(const QString &section) const
{
    for (const TSection &s : FSections)
        if (s.Name.compare(section, Qt::CaseInsensitive) == 0)
            return &s;
    return nullptr;
}

TMemIniFile::TSection *TMemIniFile::FindSection(const QString &section)
{
    return const_cast<TSection *>(static_cast<const TMemIniFile *>(this)->FindSection(section));
}

TMemIniFile::TSection &TMemIniFile::SectionFor(const QString &section)
{
    if (TSection *s = FindSection(section))
        return *s;
    FSections.append({section, {}});
    return FSections.last();
}

const TMemIniFile::TLine *TMemIniFile::FindKey(const TSection &s, const QString &key) const
{
    for (const TLine &l : s.Lines)
        if (!l.Key.isEmpty() && l.Key.compare(key, Qt::CaseInsensitive) == 0)
            return &l;
    return nullptr;
}

bool TMemIniFile::SectionExists(const QString &section) const
{
    return FindSection(section) != nullptr;
}

bool TMemIniFile::ValueExists(const QString &section, const QString &key) const
{
    const TSection *s = FindSection(section);
    return s && FindKey(*s, key);
}

QStringList TMemIniFile::ReadSections() const
{
    QStringList out;
    for (const TSection &s : FSections)
        if (!s.Name.isEmpty())
            out << s.Name;
    return out;
}

QStringList TMemIniFile::ReadSection(const QString &section) const
{
    QStringList out;
    if (const TSection *s = FindSection(section))
        for (const TLine &l : s->Lines)
            if (!l.Key.isEmpty())
                out << l.Key;
    return out;
}

QStringList TMemIniFile::ReadSectionValues(const QString &section) const
{
    QStringList out;
    if (const TSection *s = FindSection(section))
        for (const TLine &l : s->Lines)
            if (!l.Key.isEmpty())
                out << l.Key + u'=' + l.Value;
    return out;
}

QString TMemIniFile::ReadString(const QString &section, const QString &key, const QString &def) const
{
    const TSection *s = FindSection(section);
    const TLine *l = s ? FindKey(*s, key) : nullptr;
    return l ? l->Value : def;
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

void TMemIniFile::WriteString(const QString &section, const QString &key, const QString &value)
{
    // A line break would end the value and start a stray line: the file format has no escape for it.
    QString v = value;
    v.replace(u'\r', u' ').replace(u'\n', u' ');
    TSection &s = SectionFor(section);
    for (TLine &l : s.Lines)
        if (!l.Key.isEmpty() && l.Key.compare(key, Qt::CaseInsensitive) == 0) {
            l.Value = v;
            return;
        }
    s.Lines.append({key, v});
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
    if (TSection *s = FindSection(section))
        s->Lines.removeIf([&](const TLine &l) { return !l.Key.isEmpty() && l.Key.compare(key, Qt::CaseInsensitive) == 0; });
}

void TMemIniFile::EraseSection(const QString &section)
{
    FSections.removeIf([&](const TSection &s) { return s.Name.compare(section, Qt::CaseInsensitive) == 0; });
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
    if (value.isEmpty())
        return;
    const qsizetype pieces = (value.size() - 1) / kPieceLength + 1;
    for (qsizetype i = 0; i < pieces; ++i)
        WriteString(section, key + u'-' + QString::number(i + 1), value.mid(i * kPieceLength, kPieceLength));
}

QByteArray TMemIniFile::ToText() const
{
    QString out;
    for (const TSection &s : FSections) {
        if (!s.Name.isEmpty() || !s.Lines.isEmpty()) {
            if (!s.Name.isEmpty() || &s != &FSections.first())
                out += u'[' + s.Name + QStringLiteral("]\n");
        }
        for (const TLine &l : s.Lines)
            out += l.Key.isEmpty() ? l.Value + u'\n' : l.Key + u'=' + l.Value + u'\n';
        out += u'\n';
    }
    return out.toUtf8();
}

void TMemIniFile::UpdateFile()
{
    const QByteArray path = ToNativePath(FFileName);
    const QByteArray text = ToText();
    QByteArray tmpl = path + ".XXXXXX";
    const int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd < 0)
        throw EWriteError(QStringLiteral("Cannot write \"%1\": %2").arg(FFileName, SysErrorText(errno)));
    auto fail = [&](int err) {
        ::close(fd);
        ::unlink(tmpl.constData());
        throw EWriteError(QStringLiteral("Cannot write \"%1\": %2").arg(FFileName, SysErrorText(err)));
    };
    // Keep the mode of the file we replace; a new file gets the usual mode
    // (or the owner's only, for files holding secrets).
    struct stat st;
    mode_t mode;
    if (FPrivate) {
        mode = 0600;
    } else if (::stat(path.constData(), &st) == 0) {
        mode = st.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    if (::fchmod(fd, mode) != 0)
        fail(errno);
    if (!NativeWriteAll(fd, text.constData(), size_t(text.size())))
        fail(errno);
    if (::fsync(fd) != 0)
        fail(errno);
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(tmpl.constData());
        throw EWriteError(QStringLiteral("Cannot write \"%1\": %2").arg(FFileName, SysErrorText(err)));
    }
    if (::rename(tmpl.constData(), path.constData()) != 0) {
        const int err = errno;
        ::unlink(tmpl.constData());
        throw EWriteError(QStringLiteral("Cannot write \"%1\": %2").arg(FFileName, SysErrorText(err)));
    }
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

TIniFileLock::TIniFileLock(const QString &iniFileName) : FLockPath(iniFileName + QStringLiteral(".lock")) {}

TIniFileLock::~TIniFileLock()
{
    Unlock();
}

bool TIniFileLock::TryLock()
{
    if (FLocked)
        return true;
    if (FFd < 0)
        FFd = NativeOpen(FLockPath, O_RDWR | O_CREAT, 0600);
    if (FFd < 0)
        return false;
    if (::flock(FFd, LOCK_EX | LOCK_NB) != 0)
        return false;
    FLocked = true;
    return true;
}

bool TIniFileLock::TryLockFor(uint32_t timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!TryLock()) {
        if (FFd < 0 || timer.elapsed() >= qint64(timeoutMs))
            return false;
        QThread::msleep(100);
    }
    return true;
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

// Listing the session's current folder, the corrections made to a fresh
// listing, the entries as item properties, and the listing cache: a folder
// listed once in a session is listed again from a temporary file, without a
// listing command.
#include "vfs/ftp/uFTPArchive.h"

#include "foundation/libTLPIDLFcts.h"
#include "platform/nativefs/TLNativePath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// Puts a folder's entries into the client's FtpList, either by parsing a saved temporary file or
// by asking the server, then corrects them and answers the item queries from that same list.
// FTPListPath is the centre: it tries the cache, enters the folder, repairs the records and saves
// the raw lines. Back reaches it after CDUP. Item numbers index the latest listing, so the next
// FTPListPath makes them stale. FCachePaths is the cache's index, and the file name prefix records
// which parser the saved lines need.
const char kCacheMLSDPrefix[] = "TLM";
const char kCacheListPrefix[] = "TLF";

// Link targets that look like a file rather than a folder.
const char *const kTextMarkers[] = {".gz",  ".exe",  ".txt", ".tar",  "copying", "readme",
                                    ".tar", ".diff", ".log", ".html", ".htm"};

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Works on bytes, so a multi-byte UTF-8 character written as several "%XX" groups comes out whole.
// A "%" without two hex digits after it stays as it is: "a%20b" becomes "a b", while "50%" and
// "%zz" are unchanged.
QByteArray PercentDecode(const QByteArray &in)
{
    QByteArray out;
    out.reserve(in.size());
    for (qsizetype i = 0; i < in.size(); ++i) {
        if (in[i] == '%' && i + 2 < in.size()) {
            const int hi = HexValue(in[i + 1]);
            const int lo = HexValue(in[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += char(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        out += in[i];
    }
    return out;
}

// An index line: the cache file, "|", the folder's bytes (kept as Latin-1
// text, so the key compares byte for byte).
struct TCacheLine
{
    QString File;
    QByteArray Folder;
};

bool SplitCacheLine(const QString &line, TCacheLine &out)
{
    // The first bar separates the two parts, so a folder name may itself contain "|".
    const qsizetype bar = line.indexOf(u'|');
    if (bar < 0)
        return false;
    out.File = line.left(bar);
    out.Folder = line.mid(bar + 1).toLatin1();
    return true;
}

// One write may take only part of the data, so the loop goes on from where it stopped and repeats
// a call interrupted by a signal.
bool WriteAll(int fd, const QByteArray &data)
{
    const char *p = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

bool ReadAll(const QString &path, QByteArray &data)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    data = f.readAll();
    // readAll returns what it got even when reading breaks off, so only the error state tells a
    // short read from a complete one.
    return f.error() == QFileDevice::NoError;
}

} // namespace

// The text after the first "->" of a listing line (empty without one).
static QByteArray FTPExtractSymLink(const QByteArray &line)
{
    const qsizetype arrow = line.indexOf("->");
    return arrow < 0 ? QByteArray() : line.mid(arrow);
}

// Whether a link's target (lower-cased) reads as a folder.
static bool CheckSymLink(const QByteArray &link)
{
    // The marker may stand anywhere in the target, not just at its end: "-> ../readme-old/docs"
    // counts as a file because it contains "readme".
    for (const char *marker : kTextMarkers)
        if (link.contains(marker))
            return false;
    return true;
}

// The listing of the folder key from its cache file into list.
static bool LoadListFromCache(const QStringList &FCachePaths, TFTPList &list, const QByteArray &key)
{
    QString file;
    for (const QString &line : std::as_const(FCachePaths)) {
        TCacheLine entry;
        if (!SplitCacheLine(line, entry))
            continue;
        // An index line whose temporary file has since been removed is passed over, and the folder
        // then counts as not cached.
        if (entry.Folder == key && QFileInfo::exists(entry.File)) {
            file = entry.File;
            break;
        }
    }
    if (file.isEmpty())
        return false;
    const bool mlsd = QFileInfo(file).fileName().startsWith(QLatin1String(kCacheMLSDPrefix));

    QByteArray data;
    if (!ReadAll(file, data))
        return false;
    QList<QByteArray> lines = data.split('\n');
    for (QByteArray &l : lines)
        if (l.endsWith('\r'))
            l.chop(1);
    // The last CR LF leaves one empty piece behind.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    // The first line of the file repeats the folder it was saved for. A mismatch or an empty file
    // counts as a miss, and list is still untouched at this point.
    if (lines.isEmpty() || lines.first() != key)
        return false;
    lines.removeFirst();

    list.Clear();
    list.Lines = lines;
    return mlsd ? list.ParseMLSDLines() : list.ParseLines();
}

// The raw lines of list into a new cache file for the folder key (nothing
// when the folder has one).
static bool SaveListInCache(QStringList &FCachePaths, const TFTPList &list, bool mlsd, const QByteArray &key)
{
    // True means the folder has a usable cache file, whether written now or earlier. An existing
    // one is not rewritten, so a listing stays as first saved until FTPClearCache.
    if (key.isEmpty())
        return false;
    for (const QString &line : std::as_const(FCachePaths)) {
        TCacheLine entry;
        if (SplitCacheLine(line, entry) && entry.Folder == key && QFileInfo::exists(entry.File))
            return true;
    }

    const char *prefix = mlsd ? kCacheMLSDPrefix : kCacheListPrefix;
    QByteArray pattern = ToNativePath(QDir::tempPath()) + '/' + prefix + "XXXXXX";
    // mkstemp makes the file 0600: listings of a private server stay private.
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0)
        return false;
    QByteArray content = key + "\r\n";
    for (const QByteArray &l : std::as_const(list.Lines))
        content += l + "\r\n";
    const bool ok = WriteAll(fd, content);
    // The descriptor is closed even after a failed write, and a failing close counts too, since it
    // can report a late write error. An incomplete file is removed and never indexed.
    const bool closed = ::close(fd) == 0;
    if (!ok || !closed) {
        ::unlink(pattern.constData());
        return false;
    }
    FCachePaths << FromNativePath(pattern) + u'|' + QString::fromLatin1(key);
    return true;
}

bool TFTPInArchive::FTPListPath(const QString &path, QString &newCurrentFolder)
{
    TOperation op(*this);
    newCurrentFolder.clear();
    if (!CheckConnectionAlive())
        return false;

    QString folder;
    // A non-empty path is always percent-decoded, so a caller with a literal "%" must pass it as
    // "%25". "/a%20b" leads to the folder "/a b/".
    if (!path.isEmpty())
        folder = AddEndPathDelimiter(ConvertUTF8ToWideStr(PercentDecode(ConvertWideStrToUTF8(path))));
    else {
        QByteArray cur = FTPObj->GetCurrentDir();
        if (!cur.endsWith('/'))
            cur += '/';
        folder = ConvertUTF8ToWideStr(cur);
    }

    TFTPList &list = FTPObj->FtpList;
    bool result = false;
    const QByteArray folderUTF8 = ConvertWideStrToUTF8(folder);
    // A cached listing spares the listing command but not the folder change: renames and deletions
    // send bare names, which the server resolves against its working folder.
    if (LoadListFromCache(FCachePaths, list, folderUTF8) && FTPObj->ChangeWorkingDir(folderUTF8)) {
        FCurrentDir = folder;
        FCurrentDirUTF8 = folderUTF8;
        newCurrentFolder = FCurrentDir;
        result = true;
    } else {
        // Thrown before the current folder members change, so after a refusal they still name the
        // previous folder.
        if (!FTPObj->ChangeWorkingDir(folderUTF8))
            throw EFTPError(GetLastResult());
        list.Clear();
        // The server's own name for the folder is taken, which can differ from the one requested,
        // for instance through a link. It is also the key under which the listing is cached below.
        QByteArray cur = FTPObj->GetCurrentDir();
        if (!cur.endsWith('/'))
            cur += '/';
        FCurrentDirUTF8 = cur;
        FCurrentDir = ConvertUTF8ToWideStr(cur);
        newCurrentFolder = FCurrentDir;
        result = FTPObj->List(QByteArray(), false);
    }

    // Links: a target that looks like a file lists as a file.
    for (qsizetype i = 0; i < list.Count(); ++i) {
        // This and the next two corrections also run on a listing from the cache, because the
        // cache holds the raw lines and not the corrected records.
        TFTPListRec &rec = list.Item(i);
        if (!rec.Permission.toUpper().startsWith('L'))
            continue;
        const QByteArray link = FTPExtractSymLink(rec.OriginalLine);
        if (!link.isEmpty())
            rec.Directory = CheckSymLink(link.toLower());
    }

    // Removes the "total 48" style heading of a Unix listing before the vote, so that it cannot
    // count as an entry.
    if (list.Count() > 0 && FFTPType.contains(QLatin1String("UNIX")) &&
        list.Item(0).OriginalLine.toLower().startsWith("total"))
        list.Delete(0);

    // Mask vote: lines a minority mask read are mostly lines it misread.
    QList<QByteArray> masks;
    // Runs parallel to masks: counts[k] is the number of entries read with masks[k]. Masks seen as
    // A, B, A give 2 and 1, so the entry read with B is dropped.
    QList<int> counts;
    for (qsizetype i = 0; i < list.Count(); ++i) {
        const QByteArray &m = list.Item(i).Mask;
        const qsizetype at = masks.indexOf(m);
        if (at < 0) {
            masks << m;
            counts << 1;
        } else {
            ++counts[at];
        }
    }
    if (masks.size() > 1) {
        qsizetype best = 0;
        // The strict comparison lets the mask seen first win a tie.
        for (qsizetype i = 1; i < counts.size(); ++i)
            if (counts[i] > counts[best])
                best = i;
        const QString winner = QString::fromLatin1(masks[best]);
        // Goes from the end because each deletion shifts the entries after it. Case is ignored
        // here though not in the count, so masks differing only in case both stay.
        for (qsizetype i = list.Count() - 1; i >= 0; --i)
            if (QString::fromLatin1(list.Item(i).Mask).compare(winner, Qt::CaseInsensitive) != 0)
                list.Delete(i);
    }

    SaveListInCache(FCachePaths, list, FTPObj->UseMLSDList, ConvertWideStrToUTF8(FCurrentDir));
    return result;
}

void TFTPInArchive::FTPClearCache()
{
    // Deletes the temporary files before forgetting them, as the index is the only record of their
    // names. The next FTPListPath has to ask the server again.
    for (const QString &line : std::as_const(FCachePaths)) {
        TCacheLine entry;
        if (SplitCacheLine(line, entry))
            ::unlink(ToNativePath(entry.File).constData());
    }
    FCachePaths.clear();
}

bool TFTPInArchive::Back(QString &newCurrentFolder)
{
    TOperation op(*this);
    newCurrentFolder.clear();
    if (!CheckConnectionAlive())
        return false;
    // Only a 2xx reply counts as having moved up. The empty path then makes FTPListPath ask the
    // server where it is now; a refused CDUP gives false, but the listing step may still raise
    // EFTPError.
    const int code = FTPObj->FTPCommand("CDUP");
    if (code < 200 || code >= 300)
        return false;
    return FTPListPath(QString(), newCurrentFolder);
}

uint32_t TFTPInArchive::GetNumberOfItems()
{
    return FTPObj ? uint32_t(FTPObj->FtpList.Count()) : 0;
}

PROPVARIANT TFTPInArchive::GetItemProp(uint32_t item, PROPID propID)
{
    PROPVARIANT v{};
    v.vt = VT_EMPTY;
    // An item outside the listing gives an empty value, whatever the property; an unknown property
    // raises only for an existing item.
    if (!FTPObj || item >= uint32_t(FTPObj->FtpList.Count()))
        return v;
    const TFTPListRec &rec = FTPObj->FtpList.Item(item);
    switch (propID) {
    case kpidPath: {
        QByteArray full = FCurrentDirUTF8;
        if (!full.endsWith('/'))
            full += '/';
        full += rec.FileName;
        v.vt = VT_BSTR;
        // Folder and name are joined as bytes and decoded together, so one name that is not valid
        // UTF-8 turns the whole path to Latin-1. It still converts back to the same bytes.
        v.bstrVal = SysAllocString(ConvertUTF8ToWideStr(full));
        break;
    }
    case kpidName:
        v.vt = VT_BSTR;
        v.bstrVal = SysAllocString(ConvertUTF8ToWideStr(rec.FileName));
        break;
    case kpidIsDir:
        v.vt = VT_BOOL;
        v.boolVal = rec.Directory ? VARIANT_BOOL(-1) : VARIANT_BOOL(0);
        break;
    case kpidSize:
        v.vt = VT_UI8;
        // A negative size is reported as 0; cast directly to unsigned, -1 would become
        // 18446744073709551615.
        v.uhVal = uint64_t(std::max<int64_t>(0, rec.FileSize));
        break;
    case kpidAttributes:
        v.vt = VT_UI4;
        v.ulVal = rec.Directory ? 16u : 128u;
        break;
    case kpidLastWriteTime:
        // A listing line without a date has no time to give.
        if (rec.FileTime.isValid()) {
            v.vt = VT_FILETIME;
            v.filetime = DateTimeToFileTime(rec.FileTime);
        }
        break;
    // Carries the permission text of the listing, not a user name.
    case kpidUser:
        v.vt = VT_BSTR;
        v.bstrVal = SysAllocString(ConvertUTF8ToWideStr(rec.Permission));
        break;
    default:
        throw EFTPError(QStringLiteral("An unknown attribute is queried"));
    }
    return v;
}

#include "platform/shellns/TLTrash.h"

#include "platform/nativefs/TLNativeFS.h"
#include "platform/nativefs/TLNativePath.h"
#include "platform/xdg/TLXdg.h"

#include <QDir>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace trashinternal;

namespace {

constexpr char kInfoSuffix[] = ".trashinfo";
constexpr qsizetype kInfoSuffixLength = sizeof(kInfoSuffix) - 1;
// Longest file name most Linux file systems take; the info file's name, the
// entry name plus ".trashinfo", has to fit too.
constexpr qsizetype kNameMax = 255;
constexpr qsizetype kEntryNameMax = kNameMax - kInfoSuffixLength;
// A .trashinfo holds one path of at most PATH_MAX bytes, three times that
// when every byte is escaped; anything much larger is not one of ours.
constexpr qsizetype kInfoFileMax = 64 * 1024;
constexpr qsizetype kPathMax = 4096;
// An extension longer than this is part of the name, not a type suffix.
constexpr qsizetype kExtensionMax = 32;
constexpr int kMaxNameTries = 100000;
constexpr char kDateFormat[] = "yyyy-MM-dd'T'hh:mm:ss";

// Keeps errno across cleanup calls that may overwrite it.
struct ErrnoKeeper
{
    int saved = errno;
    ~ErrnoKeeper() { errno = saved; }
};

QString ErrnoText(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

QString CannotRecycle(const QString &reason)
{
    return QString::fromUtf16(kTrashCannotRecycle) + QStringLiteral(": ") + reason;
}

void SetError(QString *errorText, const QString &text)
{
    if (errorText)
        *errorText = text;
}

QString UidText()
{
    return QString::number(::geteuid());
}

QString Join(const QString &dir, const QString &name)
{
    return dir.endsWith(u'/') ? dir + name : dir + u'/' + name;
}

QString ParentOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

QString NameOf(const QString &path)
{
    return path.mid(path.lastIndexOf(u'/') + 1);
}

bool LStat(const QString &path, struct stat &st)
{
    const QByteArray p = ToNativePath(path);
    if (p.isEmpty()) {
        errno = ENOENT;
        return false;
    }
    return ::lstat(p.constData(), &st) == 0;
}

bool Stat(const QString &path, struct stat &st)
{
    const QByteArray p = ToNativePath(path);
    if (p.isEmpty()) {
        errno = ENOENT;
        return false;
    }
    return ::stat(p.constData(), &st) == 0;
}

// A folder that is neither a symlink nor someone else's: on a shared volume
// another user could plant either to catch what we delete.
bool IsOwnRealDir(const QString &path)
{
    struct stat st;
    return LStat(path, st) && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

// $topdir/.Trash is only trusted as the administrator made it: a real,
// sticky folder, so users cannot remove each other's trash.
bool IsSharedTrashRoot(const QString &path)
{
    struct stat st;
    return LStat(path, st) && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX);
}

bool MakeDir(const QString &path, unsigned mode)
{
    return NativeCreateDir(path, mode) || errno == EEXIST;
}

// Creates every missing folder of an absolute path.
bool MakePath(const QString &path, unsigned mode)
{
    if (NativeDirectoryExists(path))
        return true;
    const QString parent = ParentOf(path);
    if (parent != path && !MakePath(parent, mode))
        return false;
    if (NativeCreateDir(path, mode))
        return true;
    return errno == EEXIST && NativeDirectoryExists(path);
}

bool EnsureTrashSubdirs(const QString &trashDir, bool ownRealDirs)
{
    for (const char *sub : {"files", "info"}) {
        const QString dir = Join(trashDir, QString::fromLatin1(sub));
        if (!MakeDir(dir, 0700))
            return false;
        if (ownRealDirs ? !IsOwnRealDir(dir) : !NativeDirectoryExists(dir)) {
            errno = ENOTDIR;
            return false;
        }
    }
    return true;
}

// The trash folders that exist, each with the folder its relative paths
// start from.
struct TTrashLocation
{
    QString Dir;
    QString TopDir;
};

QList<TTrashLocation> TrashLocations(const QStringList &volumeTopDirs)
{
    QList<TTrashLocation> out;
    const QString home = HomeTrashDir();
    if (!home.isEmpty() && NativeDirectoryExists(home))
        out.append({home, ParentOf(home)});
    const QString uid = UidText();
    for (const QString &topDir : volumeTopDirs) {
        if (!topDir.startsWith(u'/'))
            continue;
        const QString shared = Join(topDir, QStringLiteral(".Trash"));
        const QString sharedOwn = Join(shared, uid);
        if (IsSharedTrashRoot(shared) && IsOwnRealDir(sharedOwn))
            out.append({sharedOwn, topDir});
        const QString own = Join(topDir, QStringLiteral(".Trash-") + uid);
        if (IsOwnRealDir(own))
            out.append({own, topDir});
    }
    // The same mount point can be handed in twice.
    QList<TTrashLocation> unique;
    for (const TTrashLocation &l : out) {
        bool seen = false;
        for (const TTrashLocation &u : unique)
            seen = seen || u.Dir == l.Dir;
        if (!seen)
            unique.append(l);
    }
    return unique;
}

// An entry as the caller hands it back may come from anywhere (a saved item
// ID, a drop): only names inside a folder shaped like one of our trash
// folders are acted on, so a forged entry cannot delete or move other files.
bool IsTrustedEntry(const TTrashEntry &entry)
{
    const QString &name = entry.Name;
    if (name.isEmpty() || name == u"." || name == u".." || name.contains(u'/') || name.contains(QChar(0)))
        return false;
    const QString dir = entry.TrashDir;
    if (!dir.startsWith(u'/'))
        return false;
    const QString home = HomeTrashDir();
    if (!home.isEmpty() && dir == home)
        return NativeDirectoryExists(dir);
    const QString uid = UidText();
    const QString last = NameOf(dir);
    const bool shaped = last == QStringLiteral(".Trash-") + uid || (last == uid && NameOf(ParentOf(dir)) == u".Trash");
    return shaped && IsOwnRealDir(dir);
}

// Absolute path of the item with its parent folder resolved (the item itself
// is not followed), so the volume is judged by where the entry really lives.
bool ResolveItemPath(const QString &path, QString *resolved, QString *errorText)
{
    if (!path.startsWith(u'/')) {
        SetError(errorText, ErrnoText(EINVAL));
        errno = EINVAL;
        return false;
    }
    QString p = path;
    while (p.size() > 1 && p.endsWith(u'/'))
        p.chop(1);
    const QString name = NameOf(p);
    if (name.isEmpty() || name == u"." || name == u"..") {
        SetError(errorText, ErrnoText(EINVAL));
        errno = EINVAL;
        return false;
    }
    char *real = ::realpath(ToNativePath(ParentOf(p)).constData(), nullptr);
    if (!real) {
        SetError(errorText, ErrnoText(errno));
        return false;
    }
    const QString parent = FromNativePath(real, qsizetype(std::strlen(real)));
    std::free(real);
    *resolved = Join(parent, name);
    return true;
}

// The device a folder that may not exist yet will be created on.
bool DeviceOfNearestExisting(const QString &path, dev_t *dev)
{
    QString p = path;
    for (;;) {
        struct stat st;
        if (Stat(p, st)) {
            *dev = st.st_dev;
            return true;
        }
        if (p == u"/")
            return false;
        p = ParentOf(p);
    }
}

// The highest folder above `folder` on the same device: the volume's top.
QString TopDirOf(const QString &folder, dev_t dev)
{
    QString top = folder;
    while (top != u"/") {
        const QString parent = ParentOf(top);
        struct stat st;
        if (!Stat(parent, st) || st.st_dev != dev)
            break;
        top = parent;
    }
    return top;
}

bool IsUnreserved(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

// Every byte but "/" and the unreserved characters is escaped, so a name that
// is not UTF-8 is stored losslessly.
QByteArray PercentEncode(const QByteArray &bytes)
{
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    out.reserve(bytes.size() * 3);
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '/' || IsUnreserved(c)) {
            out.append(ch);
        } else {
            out.append('%');
            out.append(hex[c >> 4]);
            out.append(hex[c & 0xF]);
        }
    }
    return out;
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// False on a broken escape. Bytes left unescaped by other programs (plain
// UTF-8) are taken as they are.
bool PercentDecode(const QByteArray &text, QByteArray *out)
{
    out->clear();
    out->reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out->append(text[i]);
            continue;
        }
        if (i + 2 >= text.size())
            return false;
        const int hi = HexValue(text[i + 1]);
        const int lo = HexValue(text[i + 2]);
        if (hi < 0 || lo < 0)
            return false;
        out->append(char(hi * 16 + lo));
        i += 2;
    }
    return true;
}

QByteArray FormatTrashInfo(const QString &storedPath, const QDateTime &deletionDate)
{
    return QByteArrayLiteral("[Trash Info]\nPath=") + PercentEncode(ToNativePath(storedPath)) +
           QByteArrayLiteral("\nDeletionDate=") + deletionDate.toString(QLatin1String(kDateFormat)).toLatin1() + '\n';
}

// The original path a stored value names. Paths that climb out with ".."
// are refused: restoring one could write anywhere.
QString ResolveStoredPath(const QByteArray &value, const QString &topDir)
{
    QByteArray bytes;
    if (!PercentDecode(value, &bytes) || bytes.isEmpty() || bytes.size() > kPathMax || bytes.contains('\0'))
        return {};
    QStringList parts;
    for (const QByteArray &part : bytes.split('/')) {
        if (part.isEmpty() || part == ".")
            continue;
        if (part == "..")
            return {};
        parts << FromNativePath(part);
    }
    if (parts.isEmpty())
        return {};
    const QString joined = parts.join(u'/');
    if (bytes.startsWith('/'))
        return u'/' + joined;
    if (topDir.isEmpty())
        return {};
    return Join(topDir, joined);
}

// Reads the [Trash Info] group. The original path is empty when the file is
// not a usable trash info; the date is invalid when missing or malformed.
void ParseTrashInfo(const QByteArray &content, const QString &topDir, QString *originalPath, QDateTime *date)
{
    originalPath->clear();
    *date = QDateTime();
    bool inGroup = false;
    bool havePath = false;
    bool haveDate = false;
    for (QByteArray line : content.split('\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        if (line.startsWith('[')) {
            inGroup = line == "[Trash Info]";
            continue;
        }
        if (!inGroup)
            continue;
        const qsizetype eq = line.indexOf('=');
        if (eq <= 0)
            continue;
        const QByteArray key = line.left(eq).trimmed();
        const QByteArray value = line.mid(eq + 1).trimmed();
        if (key == "Path" && !havePath) {
            havePath = true;
            *originalPath = ResolveStoredPath(value, topDir);
        } else if (key == "DeletionDate" && !haveDate) {
            haveDate = true;
            if (value.size() == 19)
                *date = QDateTime::fromString(QString::fromLatin1(value), QLatin1String(kDateFormat));
        }
    }
    if (originalPath->isEmpty())
        *date = QDateTime();
}

// At most kInfoFileMax bytes of a regular file; an oversized, special or
// unreadable file gives an empty result. Opened without blocking so a FIFO
// planted in info/ cannot hang a listing.
QByteArray ReadInfoFile(const QString &path)
{
    const int fd = NativeOpen(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return {};
    QByteArray out;
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kInfoFileMax) {
        out.resize(kInfoFileMax + 1);
        qsizetype got = 0;
        while (got < out.size()) {
            const ssize_t n = ::read(fd, out.data() + got, size_t(out.size() - got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += n;
        }
        out.resize(got > kInfoFileMax ? 0 : got);
    }
    ::close(fd);
    return out;
}

// Cuts bytes off the end without splitting a UTF-8 sequence.
QByteArray CutBytes(const QByteArray &bytes, qsizetype maxSize)
{
    if (bytes.size() <= maxSize)
        return bytes;
    qsizetype end = maxSize;
    while (end > 0 && (static_cast<unsigned char>(bytes[end]) & 0xC0) == 0x80)
        --end;
    return bytes.left(end > 0 ? end : maxSize);
}

// The n-th name tried for an item in files/: the name itself, then
// "stem.2.ext", "stem.3.ext", ... (folders: "name.2"), each short enough that
// its .trashinfo still fits a file name.
QByteArray CandidateName(const QByteArray &name, int n, bool isDir)
{
    QByteArray stem = name;
    QByteArray ext;
    if (!isDir) {
        const qsizetype dot = name.lastIndexOf('.');
        if (dot > 0 && name.size() - dot <= kExtensionMax) {
            stem = name.left(dot);
            ext = name.mid(dot);
        }
    }
    const QByteArray suffix = n > 1 ? '.' + QByteArray::number(n) : QByteArray();
    if (n == 1 && name.size() <= kEntryNameMax)
        return name;
    return CutBytes(stem, kEntryNameMax - suffix.size() - ext.size()) + suffix + ext;
}

// Gives owner write access to every folder below `path` that is ours, so a
// read-only tree in the trash can still be deleted for good. Links are not
// followed.
void MakeTreeRemovable(const QString &path)
{
    struct stat st;
    if (!LStat(path, st) || !S_ISDIR(st.st_mode))
        return;
    if (st.st_uid == ::geteuid() && (st.st_mode & S_IRWXU) != S_IRWXU)
        ::chmod(ToNativePath(path).constData(), (st.st_mode & 07777) | S_IRWXU);
    TNativeDirReader reader(path);
    WIN32_FIND_DATAW fd;
    while (reader.Next(fd))
        if (fd.IsDirectory() && !fd.IsSymlink())
            MakeTreeRemovable(Join(path, fd.cFileName));
}

bool RemoveForGood(const QString &path)
{
    MakeTreeRemovable(path);
    return NativeRemoveTree(path);
}

bool EnsureHomeTrash(const QString &home)
{
    // Folders the XDG rules create for the user's data are private (0700).
    return MakePath(home, 0700) && EnsureTrashSubdirs(home, false);
}

} // namespace

QString TTrashEntry::FilePath() const
{
    return TrashDir + QStringLiteral("/files/") + Name;
}

QString TTrashEntry::InfoPath() const
{
    return TrashDir + QStringLiteral("/info/") + Name + QLatin1String(kInfoSuffix);
}

namespace trashinternal {

QString HomeTrashDir()
{
    // XdgDataHome() falls back to $HOME/.local/share; with no absolute HOME
    // either there is no home trash rather than one below "/" or the
    // current folder.
    if (!qEnvironmentVariable("XDG_DATA_HOME").startsWith(u'/') && !qEnvironmentVariable("HOME").startsWith(u'/'))
        return {};
    return QDir::cleanPath(XdgDataHome() + QStringLiteral("/Trash"));
}

QString VolumeTrashDir(const QString &topDir, QString *errorText)
{
    const QString uid = UidText();
    const QString shared = Join(topDir, QStringLiteral(".Trash"));
    if (IsSharedTrashRoot(shared)) {
        const QString sharedOwn = Join(shared, uid);
        if (MakeDir(sharedOwn, 0700) && IsOwnRealDir(sharedOwn) && EnsureTrashSubdirs(sharedOwn, true))
            return sharedOwn;
    }
    const QString own = Join(topDir, QStringLiteral(".Trash-") + uid);
    if (!MakeDir(own, 0700)) {
        SetError(errorText, CannotRecycle(own + QStringLiteral(": ") + ErrnoText(errno)));
        return {};
    }
    struct stat st;
    if (!LStat(own, st)) {
        SetError(errorText, CannotRecycle(own + QStringLiteral(": ") + ErrnoText(errno)));
        return {};
    }
    if (S_ISLNK(st.st_mode) || !S_ISDIR(st.st_mode)) {
        SetError(errorText, CannotRecycle(own + QStringLiteral(" is not a folder")));
        return {};
    }
    if (st.st_uid != ::geteuid()) {
        SetError(errorText, CannotRecycle(own + QStringLiteral(" belongs to another user")));
        return {};
    }
    if (!EnsureTrashSubdirs(own, true)) {
        SetError(errorText, CannotRecycle(own + QStringLiteral(": ") + ErrnoText(errno)));
        return {};
    }
    return own;
}

bool MoveToTrashDir(const QString &path, const QString &trashDir, const QString &topDir, QString *trashedPath,
                    QString *errorText)
{
    struct stat st;
    if (!LStat(path, st)) {
        SetError(errorText, ErrnoText(errno));
        return false;
    }
    QString stored = path;
    if (!topDir.isEmpty()) {
        const QString prefix = topDir.endsWith(u'/') ? topDir : topDir + u'/';
        if (path.startsWith(prefix))
            stored = path.mid(prefix.size());
    }
    const QByteArray info = FormatTrashInfo(stored, QDateTime::currentDateTime());
    const QByteArray name = ToNativePath(NameOf(path));
    const bool isDir = S_ISDIR(st.st_mode);
    const QString filesDir = Join(trashDir, QStringLiteral("files"));
    const QString infoDir = Join(trashDir, QStringLiteral("info"));
    for (int n = 1; n <= kMaxNameTries; ++n) {
        const QString candidate = FromNativePath(CandidateName(name, n, isDir));
        const QString target = Join(filesDir, candidate);
        if (NativePathExists(target))
            continue;
        // The info file claims the name (O_EXCL, as the trash's rules
        // require): whoever creates it first owns the entry, and a listing
        // never sees an item without its origin. A failed write removes it.
        const QString infoPath = Join(infoDir, candidate + QLatin1String(kInfoSuffix));
        // writer: the trash's own claim on a name, and this layer lies below the safe writer
        const int fd = NativeOpen(infoPath, O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            SetError(errorText, CannotRecycle(ErrnoText(errno)));
            return false;
        }
        const bool written = NativeWriteAll(fd, info.constData(), size_t(info.size()));
        const int writeErr = errno;
        const bool closed = ::close(fd) == 0;
        if (!written || !closed) {
            NativeDeleteFile(infoPath);
            SetError(errorText, CannotRecycle(ErrnoText(written ? errno : writeErr)));
            return false;
        }
        if (NativeRename(path, target, true)) {
            if (trashedPath)
                *trashedPath = target;
            return true;
        }
        const int renameErr = errno;
        NativeDeleteFile(infoPath);
        if (renameErr == EEXIST)
            continue;
        SetError(errorText, CannotRecycle(ErrnoText(renameErr)));
        errno = renameErr;
        return false;
    }
    SetError(errorText, CannotRecycle(QStringLiteral("no free name in ") + filesDir));
    return false;
}

} // namespace trashinternal

QStringList TrashDirectories(const QStringList &volumeTopDirs)
{
    QStringList out;
    for (const TTrashLocation &l : TrashLocations(volumeTopDirs))
        out << l.Dir;
    return out;
}

QList<TTrashEntry> ListTrash(const QStringList &volumeTopDirs)
{
    QList<TTrashEntry> out;
    for (const TTrashLocation &l : TrashLocations(volumeTopDirs)) {
        TNativeDirReader reader(Join(l.Dir, QStringLiteral("files")));
        WIN32_FIND_DATAW fd;
        while (reader.Next(fd)) {
            TTrashEntry e;
            e.TrashDir = l.Dir;
            e.Name = fd.cFileName;
            e.FindData = fd;
            ParseTrashInfo(ReadInfoFile(e.InfoPath()), l.TopDir, &e.OriginalPath, &e.DeletionDate);
            out.append(e);
        }
    }
    return out;
}

bool MoveToTrash(const QString &path, QString *trashedPath, QString *errorText)
{
    QString item;
    if (!ResolveItemPath(path, &item, errorText))
        return false;
    struct stat itemSt;
    if (!LStat(item, itemSt)) {
        SetError(errorText, ErrnoText(errno));
        return false;
    }
    const QString parent = ParentOf(item);
    struct stat parentSt;
    if (!Stat(parent, parentSt)) {
        SetError(errorText, ErrnoText(errno));
        return false;
    }
    const QString home = HomeTrashDir();
    dev_t homeDev = 0;
    if (!home.isEmpty() && DeviceOfNearestExisting(home, &homeDev) && homeDev == parentSt.st_dev) {
        if (!EnsureHomeTrash(home)) {
            SetError(errorText, CannotRecycle(home + QStringLiteral(": ") + ErrnoText(errno)));
            return false;
        }
        return MoveToTrashDir(item, home, QString(), trashedPath, errorText);
    }
    const QString topDir = TopDirOf(parent, parentSt.st_dev);
    const QString trashDir = VolumeTrashDir(topDir, errorText);
    if (trashDir.isEmpty())
        return false;
    return MoveToTrashDir(item, trashDir, topDir, trashedPath, errorText);
}

bool RestoreFromTrash(const TTrashEntry &entry, bool overwrite)
{
    if (!IsTrustedEntry(entry) || !entry.OriginalPath.startsWith(u'/')) {
        errno = EINVAL;
        return false;
    }
    const QString from = entry.FilePath();
    const QString to = entry.OriginalPath;
    struct stat src;
    if (!LStat(from, src) || !MakePath(ParentOf(to), 0777))
        return false;
    struct stat dst;
    if (LStat(to, dst)) {
        if (!overwrite) {
            errno = EEXIST;
            return false;
        }
        // A rename replaces a file in one step; a folder on either side has
        // to make room first.
        if ((S_ISDIR(dst.st_mode) || S_ISDIR(src.st_mode)) && !RemoveForGood(to))
            return false;
    }
    // An entry another program put in the home trash may come from another
    // volume; only then is it copied back.
    if (!NativeRename(from, to, !overwrite) && !(errno == EXDEV && NativeMove(from, to, overwrite)))
        return false;
    NativeDeleteFile(entry.InfoPath());
    return true;
}

bool DeleteFromTrash(const TTrashEntry &entry)
{
    if (!IsTrustedEntry(entry)) {
        errno = EINVAL;
        return false;
    }
    const QString file = entry.FilePath();
    const QString info = entry.InfoPath();
    const bool hadFile = NativePathExists(file);
    // The info goes last: an entry that could not be deleted whole stays
    // listed with its origin.
    if (hadFile && !RemoveForGood(file))
        return false;
    if (NativeDeleteFile(info))
        return true;
    if (errno != ENOENT)
        return false;
    // No item and no info: there was nothing to delete.
    return hadFile;
}

bool EmptyTrash(const QStringList &volumeTopDirs)
{
    bool ok = true;
    for (const TTrashLocation &l : TrashLocations(volumeTopDirs)) {
        const QString filesDir = Join(l.Dir, QStringLiteral("files"));
        const QString infoDir = Join(l.Dir, QStringLiteral("info"));
        QStringList names;
        {
            TNativeDirReader reader(filesDir);
            if (!reader.IsOpen() && reader.Error() != ENOENT)
                ok = false;
            WIN32_FIND_DATAW fd;
            while (reader.Next(fd))
                names << fd.cFileName;
        }
        for (const QString &name : names) {
            if (RemoveForGood(Join(filesDir, name)))
                NativeDeleteFile(Join(infoDir, name + QLatin1String(kInfoSuffix)));
            else
                ok = false;
        }
        // Info files whose item is gone describe nothing.
        QStringList infos;
        {
            TNativeDirReader reader(infoDir);
            WIN32_FIND_DATAW fd;
            while (reader.Next(fd))
                if (fd.cFileName.endsWith(QLatin1String(kInfoSuffix)))
                    infos << fd.cFileName;
        }
        for (const QString &info : infos) {
            const QString name = info.chopped(kInfoSuffixLength);
            if (!NativePathExists(Join(filesDir, name)) && !NativeDeleteFile(Join(infoDir, info)))
                ok = false;
        }
    }
    return ok;
}

bool TrashIsEmpty(const QStringList &volumeTopDirs)
{
    for (const TTrashLocation &l : TrashLocations(volumeTopDirs)) {
        TNativeDirReader reader(Join(l.Dir, QStringLiteral("files")));
        WIN32_FIND_DATAW fd;
        if (reader.Next(fd))
            return false;
    }
    return true;
}

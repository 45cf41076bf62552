#include "imaging/ImageExtractShell.h"

#include "foundation/libFileFolderFcts.h"
#include "foundation/libTLPIDLFcts.h"
#include "imaging/clsTLImageList.h"
#include "imaging/libDrawing.h"
#include "platform/nativefs/TLNativeFS.h"
#include "platform/nativefs/TLNativePath.h"
#include "platform/xdg/TLXdg.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QMimeDatabase>
#include <QUuid>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kDefaultThumbnailerTimeoutMs = 10000;
constexpr qint64 kMaxThumbnailerOutput = qint64(32) * 1024 * 1024;
constexpr int kDecodeAllocationLimitMB = 256;

std::atomic<int> gThumbnailerTimeoutMs{kDefaultThumbnailerTimeoutMs};

struct TFlavour
{
    const char *Name;
    int Size;
};
constexpr TFlavour kFlavours[] = {{"normal", 128}, {"large", 256}, {"x-large", 512}, {"xx-large", 1024}};

// The flavours worth looking in for a box: the smallest that covers it
// first, then the larger ones (a larger picture scales down well, a smaller
// one would be enlarged). A box beyond the largest flavour gets that one.
std::vector<TFlavour> FlavoursFor(int boxSide)
{
    std::vector<TFlavour> out;
    for (const TFlavour &f : kFlavours)
        if (f.Size >= boxSide)
            out.push_back(f);
    if (out.empty())
        out.push_back(kFlavours[std::size(kFlavours) - 1]);
    return out;
}

struct TFileStat
{
    bool Regular = false;
    int64_t MTime = 0;
    int64_t Size = 0;
};

bool StatFile(const QString &path, TFileStat &st)
{
    struct stat s;
    if (::stat(ToNativePath(path).constData(), &s) != 0)
        return false;
    st.Regular = S_ISREG(s.st_mode);
    st.MTime = int64_t(s.st_mtim.tv_sec);
    st.Size = int64_t(s.st_size);
    return true;
}

// A picture from a file we did not write (a cache entry, a thumbnailer's
// output): through the native layer, with an allocation limit.
QImage ReadUntrustedPicture(const QString &path, QString *uri = nullptr, QString *mtime = nullptr)
{
    std::unique_ptr<QFile> f = NativeOpenFile(path, QIODevice::ReadOnly);
    if (!f)
        return {};
    if (f->size() > kMaxThumbnailerOutput)
        return {};
    QImageReader reader(f.get());
    reader.setAllocationLimit(kDecodeAllocationLimitMB);
    QImage img = reader.read();
    // PNG text chunks may follow the pixels; they are known after the read.
    if (uri)
        *uri = img.text(QStringLiteral("Thumb::URI"));
    if (mtime)
        *mtime = img.text(QStringLiteral("Thumb::MTime"));
    return img;
}

bool PathIsInside(const QString &path, const QString &folder)
{
    const QString p = LexicallyNormalAbsolutePath(path);
    const QString f = LexicallyNormalAbsolutePath(folder);
    return !f.isEmpty() && (p == f || p.startsWith(f.endsWith(u'/') ? f : f + u'/'));
}

// ---------------------------------------------------------------------------
// Installed thumbnailers

struct TThumbnailer
{
    QString File;
    QString TryExec;
    QString Exec;
    QStringList MimeTypes; // canonical names
};

// The [Thumbnailer Entry] group of one file; false when it has no Exec.
bool ReadThumbnailerFile(const QString &path, const QMimeDatabase &db, TThumbnailer &t)
{
    const QHash<QString, QString> g = XdgReadKeyFileGroup(path, QStringLiteral("Thumbnailer Entry"));
    t.File = path;
    t.TryExec = g.value(QStringLiteral("TryExec"));
    t.Exec = g.value(QStringLiteral("Exec"));
    for (const QString &m : g.value(QStringLiteral("MimeType")).split(u';', Qt::SkipEmptyParts)) {
        const QMimeType mt = db.mimeTypeForName(m.trimmed());
        t.MimeTypes << (mt.isValid() ? mt.name() : m.trimmed());
    }
    return !t.Exec.isEmpty();
}

// Thumbnailers in precedence order: a file name in an earlier folder hides
// the same name in later ones, as with other XDG data files.
std::vector<TThumbnailer> InstalledThumbnailers(const QMimeDatabase &db)
{
    QStringList folders{XdgDataHome()};
    folders << XdgDataDirs();
    std::vector<TThumbnailer> out;
    QStringList seen;
    for (const QString &base : folders) {
        const QString dir = base + QStringLiteral("/thumbnailers");
        TNativeDirReader reader(dir);
        if (!reader.IsOpen())
            continue;
        QStringList names;
        WIN32_FIND_DATAW fd;
        while (reader.Next(fd)) {
            const QString name = fd.cFileName;
            if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && name.endsWith(QLatin1String(".thumbnailer")) &&
                !seen.contains(name))
                names << name;
        }
        names.sort();
        for (const QString &name : names) {
            seen << name;
            TThumbnailer t;
            if (ReadThumbnailerFile(dir + u'/' + name, db, t))
                out.push_back(std::move(t));
        }
    }
    return out;
}

QString ResolveProgram(const QString &program)
{
    if (program.isEmpty())
        return {};
    if (program.startsWith(u'/'))
        return ::access(ToNativePath(program).constData(), X_OK) == 0 ? program : QString();
    return XdgExecProgramPath(program);
}

// Exec with its field codes replaced; empty when a code cannot be filled.
QStringList ExpandExec(const QString &exec, const QString &path, const QByteArray &uri, const QString &output, int size)
{
    QStringList out;
    for (const QString &arg : XdgSplitExec(exec)) {
        QString a;
        for (qsizetype i = 0; i < arg.size(); ++i) {
            if (arg[i] != u'%' || i + 1 >= arg.size()) {
                a += arg[i];
                continue;
            }
            const QChar code = arg[++i];
            switch (code.unicode()) {
            case 'i':
                // A name that is not UTF-8 cannot travel as an argument
                // without changing; such files get no external thumbnail.
                if (HasEscapedBytes(path))
                    return {};
                a += path;
                break;
            case 'u':
                a += QString::fromLatin1(uri);
                break;
            case 'o':
                a += output;
                break;
            case 's':
                a += QString::number(size);
                break;
            case '%':
                a += u'%';
                break;
            default:
                break; // unknown codes are dropped
            }
        }
        out << a;
    }
    return out;
}

// Runs the thumbnailer with an argument list, never a shell. It gets its own
// process group, so a script and whatever it starts are killed together when
// it overruns. posix_spawn (a vfork-style start) rather than a fork from this
// worker thread: nothing of the threaded parent is copied, and the sanitizer
// builds can follow the locks of the thread that started it.
bool RunThumbnailer(const QString &program, const QStringList &args, int timeoutMs)
{
    const TNativeArgv argv(program, args);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    if (posix_spawn_file_actions_init(&actions) != 0)
        return false;
    if (posix_spawnattr_init(&attr) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return false;
    }
    for (int fd = 0; fd <= 2; ++fd)
        posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    const int err = posix_spawn(&pid, argv.Program(), &actions, &attr, argv.Argv(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (err != 0)
        return false;

    // Wait with a deadline; the short sleeps grow, as most thumbnailers end
    // within a few tens of milliseconds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int status = 0;
    std::chrono::microseconds nap(500);
    for (;;) {
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid)
            return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (r < 0 && errno != EINTR)
            return false;
        if (std::chrono::steady_clock::now() >= deadline)
            break;
        std::this_thread::sleep_for(nap);
        nap = std::min(nap * 2, std::chrono::microseconds(20000));
    }
    ::kill(-pid, SIGKILL);
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return false;
}

// Writes the picture as a cache entry: a private temporary file in the
// flavour folder renamed over the entry, so no reader ever sees half a file.
bool StoreInCache(const QImage &picture, const QString &entryPath, const QByteArray &uri, const TFileStat &st)
{
    const QString root = ThumbnailCacheFolder();
    const QString folder = entryPath.left(entryPath.lastIndexOf(u'/'));
    // The cache root's parent may not exist yet in a fresh home.
    const QString cacheHome = root.left(root.lastIndexOf(u'/'));
    if (!NativeDirectoryExists(cacheHome))
        TLForceDirectories(cacheHome);
    for (const QString &dir : {root, folder})
        if (!NativeDirectoryExists(dir) && !NativeCreateDir(dir, 0700))
            return false;
    const QString tmp =
        folder + QStringLiteral("/.tl-") + QUuid::createUuid().toString(QUuid::Id128) + QStringLiteral(".png");
    // An entry of the thumbnail cache, made again when it is missing or unreadable.
    // writer: a cache file of our own, and this layer lies below the safe writer
    const int fd = NativeOpen(tmp, O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0)
        return false;
    bool ok;
    {
        QFile f;
        // writer: the cache entry's descriptor made above
        ok = f.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle);
        if (!ok)
            ::close(fd);
        else {
            // On the picture itself: a thumbnailer's output may carry keys of
            // its own, and the writer would put ours after them.
            QImage tagged = picture;
            tagged.setText(QStringLiteral("Thumb::URI"), QString::fromLatin1(uri));
            tagged.setText(QStringLiteral("Thumb::MTime"), QString::number(st.MTime));
            tagged.setText(QStringLiteral("Thumb::Size"), QString::number(st.Size));
            tagged.setText(QStringLiteral("Software"), QStringLiteral("Trovelander"));
            QImageWriter w(&f, "png");
            ok = w.write(tagged) && f.flush();
        }
    }
    if (ok)
        ok = NativeRename(tmp, entryPath);
    if (!ok)
        NativeDeleteFile(tmp);
    return ok;
}

// Fits a cached or generated picture into the holder's box.
bool StoreFitted(const QImage &picture, TThumbRequestFormats &thumb)
{
    const QSize fitted = FitInsideSize(QSize(thumb.Width, thumb.Height), picture.size());
    if (fitted.isEmpty())
        return false;
    QImage img = picture.convertToFormat(QImage::Format_ARGB32);
    if (img.size() != fitted)
        img = img.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return thumb.StoreBitmap(std::move(img));
}

// The cache, then the thumbnailers. No "pending" answer exists here:
// thumbnailers run to completion (or the time-out) before we return.
bool ThumbnailFromCacheOrThumbnailer(const QString &path, TThumbRequestFormats &thumb)
{
    TFileStat st;
    if (!StatFile(path, st) || !st.Regular)
        return false;
    // A thumbnail of a thumbnail would be cached next to it, and so on.
    if (PathIsInside(path, ThumbnailCacheFolder()))
        return false;
    const QByteArray uri = ThumbnailUriForPath(path);
    const QString mtime = QString::number(st.MTime);
    const std::vector<TFlavour> flavours = FlavoursFor(qMax(thumb.Width, thumb.Height));
    for (const TFlavour &f : flavours) {
        QString entryUri, entryMTime;
        const QImage cached =
            ReadUntrustedPicture(ThumbnailCachePath(path, QLatin1String(f.Name)), &entryUri, &entryMTime);
        if (!cached.isNull() && entryUri == QLatin1String(uri) && entryMTime == mtime)
            return StoreFitted(cached, thumb);
    }

    // Nothing usable cached (or only stale entries): make the smallest
    // flavour that covers the box.
    const TFlavour target = flavours.front();
    QImage picture = InstalledThumbnailerPicture(path, target.Size, gThumbnailerTimeoutMs.load());
    if (picture.isNull())
        return false;
    const QSize stored = FitInsideSize(QSize(target.Size, target.Size), picture.size());
    if (stored.isEmpty())
        return false;
    if (stored != picture.size())
        picture = picture.scaled(stored, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    StoreInCache(picture, ThumbnailCachePath(path, QLatin1String(target.Name)), uri, st);
    return StoreFitted(picture, thumb);
}

bool ExtractImageForPath(const QString &path, TThumbRequestFormats &thumb)
{
    if (thumb.Width <= 0 || thumb.Height <= 0 || !path.startsWith(u'/'))
        return false;
    if (ThumbnailFromCacheOrThumbnailer(path, thumb))
        return true;
    if (!thumb.AllowIcon)
        return false;
    const int index = TLImageListSysJumbo().GetSystemIconIndex(path);
    if (index < 0)
        return false;
    return thumb.StoreBitmap(ImgLstExtractBmpWithAlpha(index, thumb.Width, thumb.Height, ilsJumbo));
}

} // namespace

namespace {

// The file's type and the types it derives from, most specific first; empty
// for an unknown type.
QStringList ThumbnailTypesOf(const QString &path, const QMimeDatabase &db)
{
    std::unique_ptr<QFile> f = NativeOpenFile(path, QIODevice::ReadOnly);
    const QMimeType mt = f ? db.mimeTypeForFileNameAndData(ExtractFileName(path), f.get())
                           : db.mimeTypeForFile(ExtractFileName(path), QMimeDatabase::MatchExtension);
    if (!mt.isValid() || mt.isDefault())
        return {};
    return QStringList{mt.name()} + mt.allAncestors();
}

// The installed thumbnailers that serve the file, in the order to try them.
std::vector<TThumbnailer> ThumbnailersFor(const QString &path)
{
    QMimeDatabase db;
    const QStringList types = ThumbnailTypesOf(path, db);
    std::vector<TThumbnailer> out;
    if (types.isEmpty())
        return out;
    const std::vector<TThumbnailer> thumbnailers = InstalledThumbnailers(db);
    for (const QString &type : types)
        for (const TThumbnailer &t : thumbnailers) {
            if (!t.MimeTypes.contains(type))
                continue;
            if (!t.TryExec.isEmpty() && ResolveProgram(t.TryExec).isEmpty())
                continue;
            out.push_back(t);
        }
    return out;
}

} // namespace

QString InstalledThumbnailerFor(const QString &path)
{
    if (!NativeFileExists(path))
        return {};
    const std::vector<TThumbnailer> found = ThumbnailersFor(path);
    return found.empty() ? QString() : found.front().File;
}

QImage InstalledThumbnailerPicture(const QString &path, int size, int timeoutMs)
{
    const QString tmpFolder = GetTLTempFolder();
    if (tmpFolder.isEmpty() || !path.startsWith(u'/'))
        return {};
    const QByteArray uri = ThumbnailUriForPath(path);
    for (const TThumbnailer &t : ThumbnailersFor(path)) {
        const QString output =
            tmpFolder + QStringLiteral("thumb-") + QUuid::createUuid().toString(QUuid::Id128) + QStringLiteral(".png");
        const QStringList argv = ExpandExec(t.Exec, path, uri, output, size);
        const QString program = argv.isEmpty() ? QString() : ResolveProgram(argv.front());
        if (program.isEmpty())
            continue;
        QImage picture;
        if (RunThumbnailer(program, argv.mid(1), timeoutMs))
            picture = ReadUntrustedPicture(output);
        NativeDeleteFile(output);
        if (!picture.isNull())
            return picture; // else the next thumbnailer may do better
    }
    return {};
}

QString ThumbnailCacheFolder()
{
    QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    if (!cache.startsWith(u'/'))
        cache = QDir::homePath() + QStringLiteral("/.cache");
    return ExcludeTrailingPathDelimiter(cache) + QStringLiteral("/thumbnails");
}

QByteArray ThumbnailUriForPath(const QString &absolutePath)
{
    // GLib's set of bytes left as they are in a file URI's path.
    static const QByteArray kKeep = QByteArrayLiteral("!$&'()*+,-./:=@_~");
    const QByteArray bytes = ToNativePath(absolutePath);
    QByteArray out = QByteArrayLiteral("file://");
    out.reserve(out.size() + bytes.size() * 3);
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || kKeep.contains(c)) {
            out += c;
        } else {
            static const char kHex[] = "0123456789ABCDEF";
            out += '%';
            out += kHex[u >> 4];
            out += kHex[u & 0xF];
        }
    }
    return out;
}

QString ThumbnailCachePath(const QString &absolutePath, const QString &flavour)
{
    const QByteArray md5 = QCryptographicHash::hash(ThumbnailUriForPath(absolutePath), QCryptographicHash::Md5).toHex();
    return ThumbnailCacheFolder() + u'/' + flavour + u'/' + QString::fromLatin1(md5) + QStringLiteral(".png");
}

void SetThumbnailerTimeoutForTest(int ms)
{
    gThumbnailerTimeoutMs = ms > 0 ? ms : kDefaultThumbnailerTimeoutMs;
}

bool ExtractImage(const TShellFolderPtr &folder, PCItemIDList relative, TThumbRequestFormats &thumb, uint32_t)
{
    if (!folder || !relative)
        return false;
    PItemIDList absolute = ILCombine(folder->GetCurFolder(), relative);
    if (!absolute)
        return false;
    QString path;
    try {
        path = GetPathNameFromAbsoluteID(absolute);
    } catch (...) {
        ILFree(absolute);
        throw;
    }
    ILFree(absolute);
    return ExtractImageForPath(path, thumb);
}

bool ExtractImage(const QString &fileName, TThumbRequestFormats &thumb, uint32_t)
{
    // Relative names would depend on the process's current folder, which
    // nothing here may rely on.
    if (!fileName.startsWith(u'/'))
        return false;
    return ExtractImageForPath(LexicallyNormalAbsolutePath(fileName), thumb);
}

bool ExtractThumb(const TShellFolderPtr &folder, PCItemIDList relative, TThumbRequestFormats &thumb)
{
    return ExtractImage(folder, relative, thumb);
}

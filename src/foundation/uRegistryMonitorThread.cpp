#include "foundation/uRegistryMonitorThread.h"

#include "platform/nativefs/TLNativeFS.h"
#include "platform/nativefs/TLNativePath.h"

#include <QFileSystemWatcher>
#include <QMap>
#include <QThread>

#include <sys/stat.h>

namespace {

// What tells one version of a file from the next without reading it.
struct TIdentity
{
    bool Exists = false;
    bool IsFolder = false;
    int64_t MTimeNs = 0;
    int64_t CTimeNs = 0;
    int64_t Size = 0;
    uint64_t Inode = 0;
    uint64_t Device = 0;

    bool operator==(const TIdentity &) const = default;
};

TIdentity Identify(const QString &path)
{
    TIdentity id;
    struct stat st;
    if (::stat(ToNativePath(path).constData(), &st) != 0)
        return id;
    id.Exists = true;
    id.IsFolder = S_ISDIR(st.st_mode);
    id.MTimeNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    // The change time cannot be set back by a program, so a rewrite that
    // restores the old modification time and size is still seen.
    id.CTimeNs = int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    id.Size = int64_t(st.st_size);
    id.Inode = uint64_t(st.st_ino);
    id.Device = uint64_t(st.st_dev);
    return id;
}

QString ParentFolder(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return QString();
    if (slash == 0)
        return QStringLiteral("/");
    return path.left(slash);
}

QString StripTrailingSlashes(QString path)
{
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

} // namespace

struct TRegistryMonitorThread::TSnapshot
{
    bool FolderExists = false;
    TIdentity File;                   // a watched file
    QMap<QString, TIdentity> Entries; // a watched folder's items

    bool operator==(const TSnapshot &) const = default;
};

TRegistryMonitorThread::TRegistryMonitorThread(const QString &keyPath, bool watchSubtree)
    : KeyPath(keyPath), WatchSubtree(watchSubtree)
{
}

TRegistryMonitorThread::~TRegistryMonitorThread() = default;

void TRegistryMonitorThread::Start()
{
    Q_ASSERT(QThread::currentThread() == thread());
    if (FStarted || FTerminated)
        return;
    FStarted = true;
    // Qt's watcher takes text names only; a name that is not valid UTF-8
    // cannot be handed to it, so such a path counts as one that cannot be
    // opened.
    if (KeyPath.isEmpty() || !KeyPath.startsWith(QLatin1Char('/')) || HasEscapedBytes(KeyPath))
        return;
    const bool namedAsFolder = KeyPath.size() > 1 && KeyPath.endsWith(QLatin1Char('/'));
    const QString path = StripTrailingSlashes(KeyPath);
    FIsFolder = NativeDirectoryExists(path);
    if (namedAsFolder && !FIsFolder)
        return;
    if (!FIsFolder && !NativeDirectoryExists(ParentFolder(path)))
        return;

    FWatcher = std::make_unique<QFileSystemWatcher>();
    // Queued on purpose: every notification only asks for one later check,
    // so a burst (rename = folder change + file removal) gives one OnChange.
    connect(FWatcher.get(), &QFileSystemWatcher::fileChanged, this, [this] { ScheduleCheck(); });
    connect(FWatcher.get(), &QFileSystemWatcher::directoryChanged, this, [this] { ScheduleCheck(); });
    FRunning = true;
    Arm();
    if (!FRunning) {
        Disarm();
        return;
    }
    FLast = std::make_unique<TSnapshot>(TakeSnapshot());
}

void TRegistryMonitorThread::Terminate()
{
    if (FTerminated)
        return;
    FTerminated = true;
    FRunning = false;
    Disarm();
    deleteLater();
}

void TRegistryMonitorThread::Disarm()
{
    if (!FWatcher)
        return;
    FWatcher->disconnect(this);
    // Deleting the watcher from one of its own signals would pull it from
    // under Qt; let the event loop do it.
    FWatcher.release()->deleteLater();
}

// Watches what has to be watched now. The system drops the watch of a file
// that was replaced or deleted, so this runs again after every change.
void TRegistryMonitorThread::Arm()
{
    if (!FWatcher)
        return;
    const QString path = StripTrailingSlashes(KeyPath);
    const QString folder = FIsFolder ? path : ParentFolder(path);
    const QStringList dirs = FWatcher->directories();
    if (!dirs.contains(folder) && !FWatcher->addPath(folder)) {
        // The folder is gone (or cannot be read): nothing more can be seen.
        FRunning = false;
        return;
    }
    const QStringList watchedFiles = FWatcher->files();
    auto watchFile = [&](const QString &file) {
        if (!watchedFiles.contains(file) && NativeFileExists(file))
            FWatcher->addPath(file);
    };
    if (!FIsFolder) {
        watchFile(path);
        return;
    }
    if (!WatchSubtree)
        return;
    TNativeDirReader reader(folder);
    WIN32_FIND_DATAW fd;
    while (reader.Next(fd)) {
        if ((fd.dwFileAttributes & 0x10) == 0)
            watchFile(folder == QLatin1String("/") ? folder + fd.cFileName : folder + QLatin1Char('/') + fd.cFileName);
    }
}

TRegistryMonitorThread::TSnapshot TRegistryMonitorThread::TakeSnapshot() const
{
    TSnapshot snap;
    const QString path = StripTrailingSlashes(KeyPath);
    const QString folder = FIsFolder ? path : ParentFolder(path);
    snap.FolderExists = NativeDirectoryExists(folder);
    if (!FIsFolder) {
        snap.File = Identify(path);
        return snap;
    }
    TNativeDirReader reader(folder);
    WIN32_FIND_DATAW fd;
    while (reader.Next(fd)) {
        TIdentity id;
        if (WatchSubtree) {
            id = Identify(folder == QLatin1String("/") ? folder + fd.cFileName
                                                       : folder + QLatin1Char('/') + fd.cFileName);
        } else {
            // Without the subtree only the folder's own list counts: names,
            // and which object each name stands for.
            id.Exists = true;
            id.Inode = fd.Inode;
        }
        snap.Entries.insert(fd.cFileName, id);
    }
    return snap;
}

void TRegistryMonitorThread::ScheduleCheck()
{
    if (FCheckPending || !FRunning)
        return;
    FCheckPending = true;
    QMetaObject::invokeMethod(
        this, [this] { Check(); }, Qt::QueuedConnection);
}

void TRegistryMonitorThread::Check()
{
    FCheckPending = false;
    if (!FRunning || FTerminated)
        return;
    // Watch again first, then look: a change after the look is then reported
    // by the new watch, never lost between the two.
    Arm();
    if (!FRunning)
        Disarm();
    TSnapshot now = TakeSnapshot();
    if (FLast && now == *FLast)
        return;
    FLast = std::make_unique<TSnapshot>(std::move(now));
    if (OnChange)
        OnChange(this);
}

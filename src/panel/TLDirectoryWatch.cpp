#include "panel/TLDirectoryWatch.h"

#include "foundation/uUiThreadPost.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {
bool gForcePolling = false;

constexpr uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY | IN_CLOSE_WRITE |
                                IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

// The one thread that adds and removes kernel watches, in the order asked.
// It lives as long as the process (a watcher may go after static objects
// have), waiting for work when there is none.
class TWatchThread
{
public:
    static TWatchThread &Instance()
    {
        static TWatchThread *thread = new TWatchThread;
        return *thread;
    }
    void Post(std::function<void()> fn)
    {
        {
            std::lock_guard lock(FLock);
            FQueue.push_back(std::move(fn));
        }
        FWake.notify_one();
    }

private:
    TWatchThread()
    {
        std::thread([this] { Run(); }).detach();
    }
    [[noreturn]] void Run()
    {
        for (;;) {
            std::function<void()> fn;
            {
                std::unique_lock lock(FLock);
                FWake.wait(lock, [this] { return !FQueue.empty(); });
                fn = std::move(FQueue.front());
                FQueue.pop_front();
            }
            fn();
        }
    }
    std::mutex FLock;
    std::condition_variable FWake;
    std::deque<std::function<void()>> FQueue;
};

// What a change of entries leaves on the folder itself.
struct TFolderStamp
{
    timespec Modified{};
    timespec Changed{};
    bool Exists = false;
    bool operator==(const TFolderStamp &o) const
    {
        return Exists == o.Exists && Modified.tv_sec == o.Modified.tv_sec && Modified.tv_nsec == o.Modified.tv_nsec &&
               Changed.tv_sec == o.Changed.tv_sec && Changed.tv_nsec == o.Changed.tv_nsec;
    }
};

TFolderStamp StampOf(const QByteArray &native)
{
    TFolderStamp stamp;
    struct stat st
    {
    };
    if (::stat(native.constData(), &st) == 0) {
        stamp.Exists = true;
        stamp.Modified = st.st_mtim;
        stamp.Changed = st.st_ctim;
    }
    return stamp;
}
} // namespace

// The inotify descriptor. Only the watch thread adds and removes watches and
// finally closes it; the interface thread reads its events while the
// watcher lives. Owner is read and cleared in the interface thread only.
struct TDirectoryWatch::TKernel
{
    int Fd = -1;
    int WatchFd = -1; // watch thread only
    TDirectoryWatch *Owner = nullptr;
};

TDirectoryWatch::TDirectoryWatch(QObject *parent) : QObject(parent)
{
    FDebounce = new QTimer(this);
    FDebounce->setSingleShot(true);
    FDebounce->setInterval(200);
    connect(FDebounce, &QTimer::timeout, this, &TDirectoryWatch::Fire);
    FPoll = new QTimer(this);
    FPoll->setInterval(2000);
    connect(FPoll, &QTimer::timeout, this, &TDirectoryWatch::Poll);
}

TDirectoryWatch::~TDirectoryWatch()
{
    Disarm();
    if (FKernel) {
        // Nothing reads the descriptor any more; the watch thread closes it
        // after whatever it still has to do with it.
        delete FNotifier;
        FNotifier = nullptr;
        FKernel->Owner = nullptr;
        TWatchThread::Instance().Post([kernel = FKernel] {
            ::close(kernel->Fd);
            kernel->Fd = -1;
        });
    }
}

void TDirectoryWatch::SetForcePollingForTest(bool force)
{
    gForcePolling = force;
}

void TDirectoryWatch::SetDebounceInterval(int32_t ms)
{
    FDebounce->setInterval(ms);
}

void TDirectoryWatch::SetPollInterval(int32_t ms)
{
    FPoll->setInterval(ms);
}

void TDirectoryWatch::SetDirectory(const QString &directory)
{
    if (directory == FDirectory && (!FActive || FWatchFd >= 0 || FPoll->isActive()))
        return;
    FDirectory = directory;
    if (FActive) {
        Disarm();
        Arm();
    }
}

void TDirectoryWatch::Activate()
{
    if (FActive)
        return;
    FActive = true;
    Arm();
}

void TDirectoryWatch::Deactivate()
{
    if (!FActive)
        return;
    FActive = false;
    Disarm();
}

void TDirectoryWatch::Arm()
{
    if (FDirectory.isEmpty())
        return;
    if (!gForcePolling && !FKernel) {
        const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd >= 0) {
            FKernel = std::make_shared<TKernel>();
            FKernel->Fd = fd;
            FKernel->Owner = this;
            FNotifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
            connect(FNotifier, &QSocketNotifier::activated, this, &TDirectoryWatch::ReadEvents);
        }
    }
    if (gForcePolling || !FKernel) {
        StartPolling();
        return;
    }
    FAdding = true;
    const uint64_t generation = ++FGeneration;
    const QByteArray native = QFile::encodeName(FDirectory);
    const TFolderStamp before = StampOf(native);
    TWatchThread::Instance().Post([kernel = FKernel, native, before, generation] {
        if (kernel->WatchFd >= 0)
            inotify_rm_watch(kernel->Fd, kernel->WatchFd);
        kernel->WatchFd = inotify_add_watch(kernel->Fd, native.constData(), kWatchMask);
        const bool changed = !(StampOf(native) == before);
        PostToUiThread([kernel, generation, watchFd = kernel->WatchFd, changed] {
            if (kernel->Owner)
                kernel->Owner->WatchAdded(generation, watchFd, changed);
        });
    });
}

void TDirectoryWatch::WatchAdded(uint64_t generation, int watchFd, bool changedMeanwhile)
{
    // A later move or stop has made this add stale; the watch thread undoes
    // it with the next request.
    if (generation != FGeneration || !FActive)
        return;
    FAdding = false;
    FWatchFd = watchFd;
    // Events read before this report carried a descriptor not yet known here;
    // those of this watch count now.
    bool early = false;
    for (int wd : FEarlyWatchFds)
        early = early || wd == watchFd;
    FEarlyWatchFds.clear();
    if (FWatchFd < 0) {
        StartPolling();
        return;
    }
    // Between the listing and the watch: reported like a change seen by it.
    if (changedMeanwhile || early)
        Signal();
}

void TDirectoryWatch::StartPolling()
{
    FLastSignature = Signature();
    FPoll->start();
}

void TDirectoryWatch::Disarm()
{
    FPoll->stop();
    FDebounce->stop();
    ++FGeneration;
    const bool adding = FAdding;
    FAdding = false;
    FEarlyWatchFds.clear();
    if (FKernel && (FWatchFd >= 0 || adding)) {
        TWatchThread::Instance().Post([kernel = FKernel] {
            if (kernel->WatchFd >= 0)
                inotify_rm_watch(kernel->Fd, kernel->WatchFd);
            kernel->WatchFd = -1;
        });
    }
    FWatchFd = -1;
    // Events of the old folder still queued are read and dropped by the next
    // ReadEvents: they carry a watch descriptor that is no longer ours.
}

void TDirectoryWatch::ReadEvents()
{
    alignas(inotify_event) char buf[16384];
    bool ours = false;
    bool gone = false;
    for (;;) {
        const ssize_t n = ::read(FKernel->Fd, buf, sizeof buf);
        if (n <= 0)
            break;
        for (ssize_t off = 0; off < n;) {
            const auto *ev = reinterpret_cast<const inotify_event *>(buf + off);
            if (ev->wd == FWatchFd && FWatchFd >= 0) {
                ours = true;
                if (ev->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED))
                    gone = true;
            } else if (FAdding && ev->wd >= 0 && FEarlyWatchFds.size() < 64 &&
                       std::find(FEarlyWatchFds.begin(), FEarlyWatchFds.end(), ev->wd) == FEarlyWatchFds.end()) {
                FEarlyWatchFds.push_back(ev->wd);
            }
            off += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
        }
    }
    if (gone && FWatchFd >= 0) {
        // The folder itself went away: the kernel drops the watch; nothing more
        // will come from it until the owner points us at another folder.
        ++FGeneration;
        TWatchThread::Instance().Post([kernel = FKernel] {
            if (kernel->WatchFd >= 0)
                inotify_rm_watch(kernel->Fd, kernel->WatchFd);
            kernel->WatchFd = -1;
        });
        FWatchFd = -1;
        StartPolling();
    }
    if (ours && FActive)
        Signal();
}

QByteArray TDirectoryWatch::Signature() const
{
    // The folder's own stamp changes with every entry added, removed or
    // renamed; content changes of files show in their size and stamp only.
    QCryptographicHash h(QCryptographicHash::Sha1);
    const QByteArray native = QFile::encodeName(FDirectory);
    struct stat st
    {
    };
    if (::stat(native.constData(), &st) != 0) {
        h.addData(QByteArrayView("missing"));
        return h.result();
    }
    h.addData(QByteArrayView(reinterpret_cast<const char *>(&st.st_mtim), sizeof st.st_mtim));
    h.addData(QByteArrayView(reinterpret_cast<const char *>(&st.st_ino), sizeof st.st_ino));
    const int dfd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0)
        return h.result();
    DIR *dir = ::fdopendir(dfd);
    if (!dir) {
        ::close(dfd);
        return h.result();
    }
    while (const dirent *de = ::readdir(dir)) {
        // ".." changes with the parent's own entries: not ours.
        if (de->d_name[0] == '.' && (de->d_name[1] == 0 || (de->d_name[1] == '.' && de->d_name[2] == 0)))
            continue;
        h.addData(QByteArrayView(de->d_name));
        struct stat es
        {
        };
        if (::fstatat(dfd, de->d_name, &es, AT_SYMLINK_NOFOLLOW) == 0) {
            h.addData(QByteArrayView(reinterpret_cast<const char *>(&es.st_size), sizeof es.st_size));
            h.addData(QByteArrayView(reinterpret_cast<const char *>(&es.st_mtim), sizeof es.st_mtim));
            h.addData(QByteArrayView(reinterpret_cast<const char *>(&es.st_ctim), sizeof es.st_ctim));
        }
    }
    ::closedir(dir);
    return h.result();
}

void TDirectoryWatch::Poll()
{
    const QByteArray sig = Signature();
    if (sig == FLastSignature)
        return;
    FLastSignature = sig;
    Signal();
}

void TDirectoryWatch::Signal()
{
    if (!FDebounce->isActive())
        FDebounce->start();
}

void TDirectoryWatch::Fire()
{
    if (!FActive)
        return;
    emit Changed();
    if (OnChange)
        OnChange(this);
}

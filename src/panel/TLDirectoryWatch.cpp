#include "panel/TLDirectoryWatch.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
bool gForcePolling = false;

constexpr uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY | IN_CLOSE_WRITE |
                                IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
} // namespace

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
    if (FInotifyFd >= 0)
        ::close(FInotifyFd);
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
    if (!gForcePolling) {
        if (FInotifyFd < 0) {
            FInotifyFd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
            if (FInotifyFd >= 0) {
                FNotifier = new QSocketNotifier(FInotifyFd, QSocketNotifier::Read, this);
                connect(FNotifier, &QSocketNotifier::activated, this, &TDirectoryWatch::ReadEvents);
            }
        }
        if (FInotifyFd >= 0)
            FWatchFd = inotify_add_watch(FInotifyFd, QFile::encodeName(FDirectory).constData(), kWatchMask);
    }
    if (FWatchFd < 0) {
        FLastSignature = Signature();
        FPoll->start();
    }
}

void TDirectoryWatch::Disarm()
{
    FPoll->stop();
    FDebounce->stop();
    if (FWatchFd >= 0 && FInotifyFd >= 0)
        inotify_rm_watch(FInotifyFd, FWatchFd);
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
        const ssize_t n = ::read(FInotifyFd, buf, sizeof buf);
        if (n <= 0)
            break;
        for (ssize_t off = 0; off < n;) {
            const auto *ev = reinterpret_cast<const inotify_event *>(buf + off);
            if (ev->wd == FWatchFd && FWatchFd >= 0) {
                ours = true;
                if (ev->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED))
                    gone = true;
            }
            off += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
        }
    }
    if (gone && FWatchFd >= 0) {
        // The folder itself went away: the kernel drops the watch; nothing more
        // will come from it until the owner points us at another folder.
        inotify_rm_watch(FInotifyFd, FWatchFd);
        FWatchFd = -1;
        FLastSignature = Signature();
        FPoll->start();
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

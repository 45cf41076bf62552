#include "platform/shellns/TLMountWatcher.h"

#include "platform/nativefs/TLNativeFS.h"

#include <QSocketNotifier>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

namespace {

QList<TMountEntry> ReadSharedVolumes()
{
    TMountTable &table = TMountTable::Instance();
    table.Reload();
    return table.Volumes();
}

} // namespace

TTLMountWatcher::TTLMountWatcher(QObject *parent)
    : TTLMountWatcher(QStringLiteral("/proc/self/mountinfo"), TVolumeReader(), parent)
{
}

TTLMountWatcher::TTLMountWatcher(const QString &path, TVolumeReader reader, QObject *parent) : QObject(parent)
{
    Init(NativeOpen(path, O_RDONLY | O_CLOEXEC | O_NOCTTY), true, std::move(reader));
}

TTLMountWatcher::TTLMountWatcher(int fd, TVolumeReader reader, QObject *parent) : QObject(parent)
{
    Init(fd, false, std::move(reader));
}

TTLMountWatcher::~TTLMountWatcher()
{
    // The notifier goes before its descriptor.
    delete FNotifier;
    FNotifier = nullptr;
    if (FOwnsFd && FFd >= 0)
        ::close(FFd);
}

void TTLMountWatcher::Init(int fd, bool ownsFd, TVolumeReader reader)
{
    FFd = fd;
    FOwnsFd = ownsFd;
    FReader = reader ? std::move(reader) : TVolumeReader(ReadSharedVolumes);

    FDebounce = new QTimer(this);
    FDebounce->setSingleShot(true);
    FDebounce->setInterval(DefaultDebounceMs);
    connect(FDebounce, &QTimer::timeout, this, &TTLMountWatcher::ReadVolumes);

    // The list to compare the first change with.
    FVolumeKeys = VolumeKeys(FReader());

    if (FFd >= 0) {
        FNotifier = new QSocketNotifier(qintptr(FFd), QSocketNotifier::Exception, this);
        connect(FNotifier, &QSocketNotifier::activated, this, &TTLMountWatcher::MountTableMayHaveChanged);
    }
}

void TTLMountWatcher::SetDebounceMs(int ms)
{
    FDebounce->setInterval(ms < 0 ? 0 : ms);
}

int TTLMountWatcher::DebounceMs() const
{
    return FDebounce->interval();
}

void TTLMountWatcher::MountTableMayHaveChanged()
{
    // Not restarted by later changes: a steady stream of them must not put
    // the read off for ever.
    if (!FDebounce->isActive())
        FDebounce->start();
}

void TTLMountWatcher::ReadVolumes()
{
    QStringList keys = VolumeKeys(FReader());
    if (keys == FVolumeKeys)
        return;
    FVolumeKeys = std::move(keys);
    emit OnChange();
}

QStringList TTLMountWatcher::VolumeKeys(const QList<TMountEntry> &volumes)
{
    // A medium replaced by another at the same mount point gets a new mount
    // id, so the id is part of the key.
    QStringList keys;
    keys.reserve(volumes.size());
    for (const TMountEntry &v : volumes)
        keys << QString::number(v.MountId) + u' ' + v.MountPoint;
    return keys;
}

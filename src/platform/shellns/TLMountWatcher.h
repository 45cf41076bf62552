// Tells the main window when a volume appeared or went away (a USB stick
// plugged in, a network share mounted), so the panes showing Computer can
// list their volumes again.
//
// The kernel marks /proc/self/mountinfo with POLLPRI after every change of the
// process's mount table; a QSocketNotifier of type Exception on it wakes the
// user-interface thread without polling. A burst of changes (a disk with
// several partitions) is gathered for a short moment, then the volume list is
// read again and OnChange raised once, only when the volumes really differ:
// most mounts (tmpfs under /run, a container's plumbing) are no volumes.
#pragma once

#include "platform/shellns/TLMounts.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QSocketNotifier;
class QTimer;

class TTLMountWatcher : public QObject
{
    Q_OBJECT
public:
    // Reads the volumes of the process; the default re-reads the shared mount
    // table (TMountTable::Reload) and answers its volumes.
    using TVolumeReader = std::function<QList<TMountEntry>()>;

    static constexpr int DefaultDebounceMs = 300;

    // Watches /proc/self/mountinfo and reads the shared mount table.
    explicit TTLMountWatcher(QObject *parent = nullptr);
    // Watches the file at path (opened and owned by the watcher); an empty
    // reader means the shared table.
    TTLMountWatcher(const QString &path, TVolumeReader reader, QObject *parent = nullptr);
    // Watches an open descriptor the caller keeps open for the watcher's life.
    TTLMountWatcher(int fd, TVolumeReader reader, QObject *parent = nullptr);
    ~TTLMountWatcher() override;

    // The descriptor could be watched.
    bool IsActive() const { return FNotifier != nullptr; }

    // How long a change waits for more before the volumes are read again.
    void SetDebounceMs(int ms);
    int DebounceMs() const;

public slots:
    // The mount table may have changed: read the volumes again once the
    // debounce time has passed. The notifier calls it; so may anyone who
    // learns of a change another way.
    void MountTableMayHaveChanged();

signals:
    // The list of volumes changed; raised in the watcher's thread.
    void OnChange();

private:
    void Init(int fd, bool ownsFd, TVolumeReader reader);
    void ReadVolumes();
    static QStringList VolumeKeys(const QList<TMountEntry> &volumes);

    int FFd = -1;
    bool FOwnsFd = false;
    TVolumeReader FReader;
    QSocketNotifier *FNotifier = nullptr;
    QTimer *FDebounce = nullptr;
    QStringList FVolumeKeys;
};

// Watches one folder for entries created, deleted, renamed or changed, and
// reports in the user-interface thread. Bursts (a copy writing a file in many
// pieces) are folded into one report after a short quiet time. Where the
// kernel watch cannot be had (watch limit reached, file systems without
// change events) the folder is polled instead: its own stamp plus a cheap
// signature of its listing.
//
// The kernel walks a folder's cached entries when a watch is added to it
// (tens of milliseconds for a folder of a million files), so watches are
// added and removed by one thread of their own, in the order asked: a new
// folder's first rows never wait for it. A change of entries made before the
// watch is in place still shows in the folder's own stamp and is reported
// (unless it fell in the same tick of the file system's clock as the change
// before it).
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QSocketNotifier;
class QTimer;

class TDirectoryWatch : public QObject
{
    Q_OBJECT
public:
    explicit TDirectoryWatch(QObject *parent = nullptr);
    ~TDirectoryWatch() override;

    // The folder to watch; a running watch moves to it at once.
    void SetDirectory(const QString &directory);
    QString Directory() const { return FDirectory; }
    void Activate();
    void Deactivate();
    void Start() { Activate(); }
    void Stop() { Deactivate(); }
    bool Active() const { return FActive; }
    // True while the folder is polled rather than watched by the kernel.
    bool Polling() const { return FActive && FWatchFd < 0 && !FAdding; }
    // True once the running watch is in place (kernel or polling).
    bool Ready() const { return FActive && !FAdding; }

    // Raised in the user-interface thread, once per burst of changes.
    std::function<void(QObject *sender)> OnChange;

    // Quiet time before a report, and the polling period (milliseconds).
    void SetDebounceInterval(int32_t ms);
    void SetPollInterval(int32_t ms);
    // Tests: never use the kernel watch, poll instead.
    static void SetForcePollingForTest(bool force);

signals:
    void Changed();

private:
    struct TKernel;
    void Arm();
    void StartPolling();
    void WatchAdded(uint64_t generation, int watchFd, bool changedMeanwhile);
    void Disarm();
    void ReadEvents();
    void Poll();
    void Signal();
    void Fire();
    QByteArray Signature() const;

    QString FDirectory;
    bool FActive = false;
    // The inotify descriptor and what the adding thread keeps of it.
    std::shared_ptr<TKernel> FKernel;
    int FWatchFd = -1;    // the watch in place, as the adding thread reported it
    bool FAdding = false; // an add asked for and not reported yet
    uint64_t FGeneration = 0;
    // Watch descriptors of events read while an add was not reported yet.
    std::vector<int> FEarlyWatchFds;
    QSocketNotifier *FNotifier = nullptr;
    QTimer *FDebounce = nullptr;
    QTimer *FPoll = nullptr;
    QByteArray FLastSignature;
};

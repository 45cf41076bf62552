// Watches one configuration file (or folder) and calls OnChange in the
// user-interface thread whenever it changes. Settings that other programs or
// other instances may rewrite (cloud-sync roots, handler caches) are kept
// current with it instead of being re-read on every use.
//
// The watcher lives in the user-interface thread: it is a QObject on top of
// QFileSystemWatcher (inotify), so nothing waits in a thread of its own and
// OnChange always runs where the owner's data lives.
//
// What counts as a change:
// - a watched file: it appeared, vanished, or its content identity changed
//   (modification time in ns, size, inode). Our ini engine replaces files by
//   rename, which makes the system's watch on the file go away; the parent
//   folder is watched too and the file is watched again after each change.
// - a watched folder: an entry was added, removed or renamed; with
//   WatchSubtree also a content change of a file directly inside it. Deeper
//   levels are not watched (QFileSystemWatcher is not recursive).
// Several system notifications of one burst (a rename sends two or three)
// are folded into one check, so OnChange comes once per burst.
//
// Lifetime: the owner creates it, sets OnChange (and Tag / TextTag) and calls
// Start. When the watched file's folder does not exist (or the watched folder
// does not), the watcher ends at once without ever calling OnChange; it stays
// a valid object until the owner terminates it. Terminate stops it at once —
// no OnChange is called after Terminate returns, not even for a change the
// system already reported — and hands the object to the event loop, which
// frees it (deleteLater). The owner forgets the pointer after Terminate.
// Terminate may be called from inside OnChange.
#pragma once

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class QFileSystemWatcher;

class TRegistryMonitorThread : public QObject
{
    Q_OBJECT
public:
    // Made idle ("suspended"); nothing is watched before Start.
    TRegistryMonitorThread(const QString &keyPath, bool watchSubtree);
    ~TRegistryMonitorThread() override;

    // Begins watching. Call once, in the thread the object lives in.
    void Start();
    // Stops at once and schedules the object's deletion (see above).
    void Terminate();

    bool Terminated() const { return FTerminated; }
    // Watching; false before Start, after Terminate, and when the path could
    // not be watched (or its folder went away).
    bool Running() const { return FRunning; }

    QString KeyPath;
    bool WatchSubtree = false;
    std::function<void(TRegistryMonitorThread *)> OnChange;
    int32_t Tag = 0;
    QString TextTag;

private:
    struct TSnapshot;
    void Arm();
    void Disarm();
    void ScheduleCheck();
    void Check();
    TSnapshot TakeSnapshot() const;

    std::unique_ptr<QFileSystemWatcher> FWatcher;
    std::unique_ptr<TSnapshot> FLast;
    bool FIsFolder = false;
    bool FStarted = false;
    bool FRunning = false;
    bool FTerminated = false;
    bool FCheckPending = false;
};

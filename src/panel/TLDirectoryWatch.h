// Watches one folder for entries created, deleted, renamed or changed, and
// reports in the user-interface thread. Bursts (a copy writing a file in many
// pieces) are folded into one report after a short quiet time. Where the
// kernel watch cannot be had (watch limit reached, file systems without
// change events) the folder is polled instead: its own stamp plus a cheap
// signature of its listing.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>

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
    bool Polling() const { return FActive && FWatchFd < 0; }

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
    void Arm();
    void Disarm();
    void ReadEvents();
    void Poll();
    void Signal();
    void Fire();
    QByteArray Signature() const;

    QString FDirectory;
    bool FActive = false;
    int FInotifyFd = -1;
    int FWatchFd = -1;
    QSocketNotifier *FNotifier = nullptr;
    QTimer *FDebounce = nullptr;
    QTimer *FPoll = nullptr;
    QByteArray FLastSignature;
};

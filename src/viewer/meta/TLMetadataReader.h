// Reads a file's metadata through the process's one ExifTool link on a
// thread of its own, so that a file the tool is slow on (a huge or sparse
// file, a long video) never holds up the window: the view paints at once and
// the Info pane fills when the answer comes.
#pragma once

#include "viewer/meta/TLExifTool.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

class QThread;

// What the viewer takes from one answer of the tool.
struct TMetadataAnswer
{
    QString FileName;
    QStringList Lines;
    TExifPairs Pairs;
    TDescValNum Longitude, Latitude, Orientation;
    // A video's turn, which only the libvlc back-end applies.
    TDescValNum Rotation;
};

class TTLMetadataReader : public QObject
{
public:
    // The process-wide reader (made on first use in the interface thread).
    static TTLMetadataReader &Instance();

    // Reads the file with the tool's language; Done runs in the interface
    // thread with the answer, unless the receiver has gone or has asked for
    // another file since (only a receiver's latest request is answered, and
    // a request overtaken before its turn is not even read).
    void Request(QObject *Receiver, const QString &FileName, const QString &Language,
                 std::function<void(const TMetadataAnswer &)> Done);
    // Forgets the receiver's request still on its way.
    void Cancel(QObject *Receiver);

    // Ends the thread, and the tool with it (at the application's end).
    void Shutdown();

private:
    friend class TMetadataWorker;
    TTLMetadataReader();
    ~TTLMetadataReader() override;
    bool IsLatest(const void *Receiver, uint64_t Ticket) const;
    void Deliver(uint64_t Ticket, const TMetadataAnswer &Answer, bool Read);
    // The reader's thread: reads the queued requests in turn.
    void RunJobs();

    struct TPending
    {
        QPointer<QObject> Receiver;
        const void *Key = nullptr;
        std::function<void(const TMetadataAnswer &)> Done;
    };
    // A request on its way to the reader's thread. Requests travel through a
    // queue of ours under a std::mutex, and only an empty wake-up through
    // Qt's event queue, so the thread sanitizer sees every hand-over.
    struct TJob
    {
        const void *Key = nullptr;
        uint64_t Ticket = 0;
        QString FileName;
        QString Language;
    };
    QThread *FThread = nullptr;
    QObject *FWorker = nullptr; // lives in FThread
    mutable std::mutex FLock;   // guards FLatest, FJobs and FCloseTool, read by the thread
    QHash<const void *, uint64_t> FLatest;
    std::deque<TJob> FJobs;
    // Set by Shutdown; the thread closes the tool, clears it and signals.
    bool FCloseTool = false;
    std::condition_variable FToolClosed;
    QHash<uint64_t, TPending> FPending; // interface thread only
    uint64_t FTicket = 0;
};

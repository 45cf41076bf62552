// The hash tool's worker: reads every file of its list once, in blocks of
// 8192 bytes, feeds each block to every chosen algorithm and stores the
// file's results in its entry. It touches no widget: the row update and the
// progress update run in the user-interface thread through calls it waits
// for, on the object the window names.
//
// The window must never wait for this thread while the thread may be in
// one of those calls (each would wait for the other); it lets the thread
// run out and releases it from its finished handler.
#pragma once

#include "hashtool/HashCatalogue.h"

#include <QStringList>
#include <QThread>

#include <atomic>
#include <functional>
#include <mutex>

class THashThread : public QThread
{
public:
    explicit THashThread(QObject *parent = nullptr);
    ~THashThread() override;

    // Set before start().
    THashChoice Chosen{};
    int32_t NbrOfHashes = 0;
    QStringList Files;
    // The window's entries, one per file in the same order; they must
    // outlive the thread.
    QList<THashInput *> HashList;
    // Where the calls below run (an object of the user-interface thread).
    // Without one the worker stores a file's outcome in its entry itself.
    QObject *UiTarget = nullptr;
    // A file is done: its values (ok), or why it could not be read. The
    // call stores them in the entry and shows them, so the entries are only
    // ever touched in the user-interface thread. Not called after a cancel.
    std::function<void(THashThread *, int32_t index, const THashResultArray &results, const QString &error, bool ok)>
        OnFileDone;
    // The progress of the file at work changed (CurrentItemPercentDone).
    std::function<void(THashThread *)> OnProgressDone;

    // Set by the window to stop: the file being read ends within one block,
    // the rest pass unread, no row is updated any more.
    std::atomic<bool> Cancel{false};

    // The file at work and its progress (-1 before its first block, 0..100).
    std::atomic<int32_t> CurrentItemIdx{-1};
    std::atomic<int32_t> CurrentItemPercentDone{-1};

    // Bytes read from files so far (one read per file, whatever the number
    // of algorithms).
    int64_t BytesRead() const { return FBytesRead.load(); }

    static constexpr int kBlockSize = 8192;
    // A progress update at most this often while a file is read.
    static constexpr int kProgressIntervalMs = 300;

protected:
    void run() override;

private:
    // Hashes one open file; false with error set when reading failed.
    bool CalcFile(int fd, int64_t size, THashResultArray &results, QString &error);
    void CallUi(const std::function<void()> &call);
    void Deliver(int32_t index, const THashResultArray &results, const QString &error, bool ok);

    std::atomic<int64_t> FBytesRead{0};
    // Taken by run() as its last step and by the destructor, so whoever frees
    // the worker after its end is seen (by the thread sanitizer too) to come
    // after everything the thread did.
    std::mutex FEndLock;
};

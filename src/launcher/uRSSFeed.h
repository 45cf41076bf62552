#pragma once

// The news feed of the web site, read once per process off the interface
// thread. The main window asks the single fetcher, starts it once and, when
// the fetch has completed, reads its items.

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QString>
#include <QThread>

#include <atomic>

// One news item; each field is UTF-8 text, empty when the item lacks it.
struct TRSSFeedEntryRec
{
    QByteArray Title;
    QByteArray Link;
    QByteArray PubDate;
};
using TRSSFeedRec = QList<TRSSFeedEntryRec>;

class TBoundedRequest;

class TRSSFeedFetcher : public QThread
{
public:
    // The whole request, however the server sends (or trickles) its reply;
    // a request that passes it fails (and the fetch completes with no items).
    static constexpr int kDeadlineMs = 30000;
    // A feed is some hundred KB at most; a larger reply is refused unread.
    static constexpr qint64 kMaxFeedBytes = 1024 * 1024;
    // How long stopping a fetch may wait for its thread: the abort reaches
    // the request through the thread's own event loop, at once.
    static constexpr int kStopWaitMs = 2000;

    // The single fetcher of the process: created (not started) by the first
    // call with that address; later calls return it and ignore their address.
    static TRSSFeedFetcher *RSSFetchInstance(const QByteArray &url);

    explicit TRSSFeedFetcher(const QByteArray &url, int deadlineMs = kDeadlineMs, qint64 maxBytes = kMaxFeedBytes);
    ~TRSSFeedFetcher() override; // stops a running fetch (StopFetch)

    // Starts the fetch unless it has been started before.
    void StartFetch();
    // Aborts a running fetch, which then never completes, and waits up to
    // waitMs for its thread; true when the thread has ended.
    bool StopFetch(int waitMs);
    bool IsFetchCompleted() const;
    bool IsThreadRunning() const;
    // The items of the completed fetch, in feed order; empty before. Read it
    // only once IsFetchCompleted() has answered true.
    const TRSSFeedRec &FeedItems() const { return FUpdatedFeedList; }
    const QByteArray &Url() const { return FUrl; }
    // Why the completed fetch got no feed (the server took too long, the
    // reply was too large, ...); empty when it got one.
    QString FetchError() const;

    // The items of a feed document (UTF-8 text); false when it does not parse
    // or has no channel.
    static bool ParseFeed(const QByteArray &document, TRSSFeedRec &items);

protected:
    void run() override;

private:
    void UpdateFeeds();

    const QByteArray FUrl;
    const int FDeadlineMs;
    const qint64 FMaxBytes;
    TRSSFeedRec FUpdatedFeedList;
    QString FFetchError;
    mutable QMutex FCriticalSection;
    bool FFetchCompleted = false;
    bool FIsThreadRunning = false;
    bool FStopping = false;
    TBoundedRequest *FRequest = nullptr; // the request running in the thread, under FCriticalSection
    std::atomic<bool> FStarted{false};
};

#pragma once

// The news feed of the web site, read once per process off the interface
// thread. The main window asks the single fetcher, starts it once and, when
// the fetch has completed, reads its items.

#include <QByteArray>
#include <QList>
#include <QMutex>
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

class TRSSFeedFetcher : public QThread
{
public:
    // A request that gets no answer within this time fails (and the fetch
    // completes with no items).
    static constexpr int kDefaultTimeoutMs = 30000;

    // The single fetcher of the process: created (not started) by the first
    // call with that address; later calls return it and ignore their address.
    static TRSSFeedFetcher *RSSFetchInstance(const QByteArray &url);

    explicit TRSSFeedFetcher(const QByteArray &url, int timeoutMs = kDefaultTimeoutMs);
    ~TRSSFeedFetcher() override; // waits for a running fetch

    // Starts the fetch unless it has been started before.
    void StartFetch();
    bool IsFetchCompleted() const;
    bool IsThreadRunning() const;
    // The items of the completed fetch, in feed order; empty before. Read it
    // only once IsFetchCompleted() has answered true.
    const TRSSFeedRec &FeedItems() const { return FUpdatedFeedList; }
    const QByteArray &Url() const { return FUrl; }

    // The items of a feed document (UTF-8 text); false when it does not parse
    // or has no channel.
    static bool ParseFeed(const QByteArray &document, TRSSFeedRec &items);

protected:
    void run() override;

private:
    void UpdateFeeds();

    const QByteArray FUrl;
    const int FTimeoutMs;
    TRSSFeedRec FUpdatedFeedList;
    mutable QMutex FCriticalSection;
    bool FFetchCompleted = false;
    bool FIsThreadRunning = false;
    std::atomic<bool> FStarted{false};
};

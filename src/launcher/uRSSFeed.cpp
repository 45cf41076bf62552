#include "launcher/uRSSFeed.h"

#include "foundation/TLBoundedRequest.h"
#include "foundation/TLWebAddress.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDebug>
#include <QMutexLocker>
#include <QNetworkRequest>
#include <QUrl>
#include <QXmlStreamReader>

namespace {

TRSSFeedFetcher *RSSFetchSingleInstance = nullptr;
QMutex SingleInstanceLock;

// Frees the single fetcher while the application still exists (its thread
// uses Qt's network classes). The program's exit never waits for the
// network: a fetch still running is aborted, and a thread that did not end
// in time is left to the end of the process rather than waited for.
void FreeSingleInstance()
{
    TRSSFeedFetcher *fetcher = RSSFetchSingleInstance;
    if (fetcher && !fetcher->StopFetch(TRSSFeedFetcher::kStopWaitMs)) {
        qWarning("The news feed's thread did not end; it is left to the end of the process");
        return;
    }
    delete fetcher;
}


// The text of the current element and of everything inside it.
QByteArray ElementText(QXmlStreamReader &xml)
{
    return xml.readElementText(QXmlStreamReader::IncludeChildElements).toUtf8();
}

bool ParseItem(QXmlStreamReader &xml, TRSSFeedEntryRec &entry)
{
    bool hasTitle = false, hasLink = false, hasDate = false;
    while (xml.readNextStartElement()) {
        const QStringView name = xml.qualifiedName();
        if (name == u"title" && !hasTitle) {
            entry.Title = ElementText(xml);
            hasTitle = true;
        } else if (name == u"link" && !hasLink) {
            entry.Link = ElementText(xml);
            hasLink = true;
        } else if (name == u"pubDate" && !hasDate) {
            entry.PubDate = ElementText(xml);
            hasDate = true;
        } else
            xml.skipCurrentElement();
    }
    return !xml.hasError();
}

} // namespace

TRSSFeedFetcher *TRSSFeedFetcher::RSSFetchInstance(const QByteArray &url)
{
    QMutexLocker lock(&SingleInstanceLock);
    if (!RSSFetchSingleInstance) {
        RSSFetchSingleInstance = new TRSSFeedFetcher(url);
        static bool routineAdded = false;
        if (!routineAdded && QCoreApplication::instance()) {
            qAddPostRoutine(FreeSingleInstance);
            routineAdded = true;
        }
    }
    return RSSFetchSingleInstance;
}

TRSSFeedFetcher::TRSSFeedFetcher(const QByteArray &url, int deadlineMs, qint64 maxBytes)
    : FUrl(url), FDeadlineMs(deadlineMs), FMaxBytes(maxBytes)
{
}

TRSSFeedFetcher::~TRSSFeedFetcher()
{
    StopFetch(kStopWaitMs);
    QMutexLocker lock(&SingleInstanceLock);
    if (RSSFetchSingleInstance == this)
        RSSFetchSingleInstance = nullptr;
}

void TRSSFeedFetcher::StartFetch()
{
    if (FStarted.exchange(true))
        return;
    {
        QMutexLocker lock(&FCriticalSection);
        FIsThreadRunning = true;
    }
    start();
}

bool TRSSFeedFetcher::StopFetch(int waitMs)
{
    {
        QMutexLocker lock(&FCriticalSection);
        FStopping = true;
        // The reply belongs to the fetcher's thread: the abort is queued to
        // it, and ends the request's wait there.
        if (FRequest)
            QMetaObject::invokeMethod(FRequest, &TBoundedRequest::Abort, Qt::QueuedConnection);
    }
    return wait(QDeadlineTimer(waitMs));
}

QString TRSSFeedFetcher::FetchError() const
{
    QMutexLocker lock(&FCriticalSection);
    return FFetchError;
}

bool TRSSFeedFetcher::IsFetchCompleted() const
{
    QMutexLocker lock(&FCriticalSection);
    return FFetchCompleted;
}

bool TRSSFeedFetcher::IsThreadRunning() const
{
    QMutexLocker lock(&FCriticalSection);
    return FIsThreadRunning;
}

void TRSSFeedFetcher::run()
{
    try {
        UpdateFeeds();
    } catch (...) {
    }
    QMutexLocker lock(&FCriticalSection);
    FIsThreadRunning = false;
}

void TRSSFeedFetcher::UpdateFeeds()
{
    QByteArray document;
    QString error;
    const QUrl url(QString::fromLocal8Bit(FUrl), QUrl::StrictMode);
    if (TLIsWebAddress(url)) {
        QNetworkRequest request(url);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
        TBoundedRequest exchange(TRequestLimits{FDeadlineMs, FMaxBytes, 0});
        exchange.OnDone = [&](int32_t status, const QByteArray &body, const QString &why) {
            if (status >= 200 && status < 300)
                document = body;
            else
                error = status == 0 ? why : QStringLiteral("HTTP status %1").arg(status);
        };
        {
            QMutexLocker lock(&FCriticalSection);
            if (FStopping)
                return;
            FRequest = &exchange;
        }
        exchange.Get(request);
        exchange.Wait();
        QMutexLocker lock(&FCriticalSection);
        FRequest = nullptr;
        if (FStopping)
            return; // aborted: the program is closing
    }
    if (!error.isEmpty())
        qWarning().noquote() << QStringLiteral("The news feed was not read: %1").arg(error);

    TRSSFeedRec items;
    if (!document.isEmpty() && !ParseFeed(document, items))
        return; // ends without completing

    QMutexLocker lock(&FCriticalSection);
    FUpdatedFeedList = std::move(items);
    FFetchError = error;
    FFetchCompleted = true;
    FIsThreadRunning = false;
}

bool TRSSFeedFetcher::ParseFeed(const QByteArray &document, TRSSFeedRec &items)
{
    // Taken as UTF-8 whatever the document declares; the reader resolves no
    // external entity, and the feed's text stays text.
    QXmlStreamReader xml(QString::fromUtf8(document));
    TRSSFeedRec found;
    bool hasChannel = false;
    if (xml.readNextStartElement()) {
        while (xml.readNextStartElement()) {
            if (xml.qualifiedName() != u"channel" || hasChannel) {
                xml.skipCurrentElement();
                continue;
            }
            hasChannel = true;
            while (xml.readNextStartElement()) {
                if (xml.qualifiedName() != u"item") {
                    xml.skipCurrentElement();
                    continue;
                }
                TRSSFeedEntryRec entry;
                if (!ParseItem(xml, entry))
                    return false;
                found.append(std::move(entry));
            }
        }
    }
    // The whole document must parse, not only the part read.
    while (!xml.atEnd())
        xml.readNext();
    if (xml.hasError() || !hasChannel)
        return false;
    items = std::move(found);
    return true;
}

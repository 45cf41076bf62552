#include "launcher/uRSSFeed.h"

#include "foundation/TLWebAddress.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>
#include <QXmlStreamReader>

namespace {

TRSSFeedFetcher *RSSFetchSingleInstance = nullptr;
QMutex SingleInstanceLock;

// Frees the single fetcher while the application still exists (its thread
// uses Qt's network classes).
void FreeSingleInstance()
{
    delete RSSFetchSingleInstance;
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

TRSSFeedFetcher::TRSSFeedFetcher(const QByteArray &url, int timeoutMs) : FUrl(url), FTimeoutMs(timeoutMs) {}

TRSSFeedFetcher::~TRSSFeedFetcher()
{
    wait();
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
    const QUrl url(QString::fromLocal8Bit(FUrl), QUrl::StrictMode);
    if (TLIsWebAddress(url)) {
        QNetworkAccessManager manager;
        QNetworkRequest request(url);
        request.setTransferTimeout(FTimeoutMs);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
        QNetworkReply *reply = manager.get(request);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        if (!reply->isFinished())
            loop.exec();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (reply->error() == QNetworkReply::NoError && status >= 200 && status < 300)
            document = reply->readAll();
        delete reply;
    }

    TRSSFeedRec items;
    if (!document.isEmpty() && !ParseFeed(document, items))
        return; // ends without completing

    QMutexLocker lock(&FCriticalSection);
    FUpdatedFeedList = std::move(items);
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

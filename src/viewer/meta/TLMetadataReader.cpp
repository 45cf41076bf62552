#include "viewer/meta/TLMetadataReader.h"

#include <QCoreApplication>
#include <QThread>

TTLMetadataReader &TTLMetadataReader::Instance()
{
    static TTLMetadataReader *reader = [] {
        // The link is made here, in the interface thread; its process is
        // started, used and stopped by the reader's thread alone.
        ExifToolWrapper();
        auto *r = new TTLMetadataReader;
        qAddPostRoutine([] { Instance().Shutdown(); });
        return r;
    }();
    return *reader;
}

TTLMetadataReader::TTLMetadataReader()
{
    FThread = new QThread;
    FThread->setObjectName(QStringLiteral("TLMetadataReader"));
    FWorker = new QObject;
    FWorker->moveToThread(FThread);
    FThread->start();
}

TTLMetadataReader::~TTLMetadataReader()
{
    Shutdown();
}

void TTLMetadataReader::Shutdown()
{
    if (!FThread)
        return;
    // A request still running gives up at its next look at the clock.
    FThread->requestInterruption();
    QMetaObject::invokeMethod(
        FWorker, [] { ExifToolWrapper().CloseExifTool(); }, Qt::BlockingQueuedConnection);
    FThread->quit();
    FThread->wait();
    delete FWorker;
    delete FThread;
    FWorker = nullptr;
    FThread = nullptr;
    FPending.clear();
}

bool TTLMetadataReader::IsLatest(const void *Receiver, uint64_t Ticket) const
{
    QMutexLocker lock(&FLock);
    return FLatest.value(Receiver) == Ticket;
}

void TTLMetadataReader::Request(QObject *Receiver, const QString &FileName, const QString &Language,
                                std::function<void(const TMetadataAnswer &)> Done)
{
    if (!FThread || !Receiver)
        return;
    const uint64_t ticket = ++FTicket;
    const void *key = Receiver;
    {
        QMutexLocker lock(&FLock);
        FLatest[key] = ticket;
    }
    FPending.insert(ticket, TPending{Receiver, key, std::move(Done)});
    QMetaObject::invokeMethod(
        FWorker,
        [this, key, ticket, FileName, Language] {
            TMetadataAnswer answer;
            answer.FileName = FileName;
            const bool read = IsLatest(key, ticket) && !QThread::currentThread()->isInterruptionRequested();
            if (read) {
                TExifToolStayOpen &et = ExifToolWrapper();
                et.SetLanguage(Language);
                et.LoadMultimediaInfoET(FileName, answer.Lines, &answer.Pairs);
                answer.Longitude = et.GetExifInfoRecord(CatLocation, QStringLiteral("GPSLongitude"));
                answer.Latitude = et.GetExifInfoRecord(CatLocation, QStringLiteral("GPSLatitude"));
                answer.Orientation = et.GetExifInfoRecord(CatImage, QStringLiteral("Orientation"));
            }
            QMetaObject::invokeMethod(
                this, [this, ticket, answer, read] { Deliver(ticket, answer, read); }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

void TTLMetadataReader::Cancel(QObject *Receiver)
{
    QMutexLocker lock(&FLock);
    FLatest.remove(Receiver);
}

void TTLMetadataReader::Deliver(uint64_t Ticket, const TMetadataAnswer &Answer, bool Read)
{
    const TPending pending = FPending.take(Ticket);
    if (!Read || !pending.Receiver || !pending.Done || !IsLatest(pending.Key, Ticket))
        return;
    {
        QMutexLocker lock(&FLock);
        FLatest.remove(pending.Key);
    }
    pending.Done(Answer);
}

#include "viewer/meta/TLMetadataReader.h"

#include "foundation/uUiThreadPost.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>

// Lives in the reader's thread; any event means "read what is queued".
class TMetadataWorker : public QObject
{
public:
    explicit TMetadataWorker(TTLMetadataReader *reader) : FReader(reader) {}

protected:
    void customEvent(QEvent *) override { FReader->RunJobs(); }

private:
    TTLMetadataReader *const FReader;
};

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
    FWorker = new TMetadataWorker(this);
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
    // A request still running gives up at its next look at the clock. The
    // tool is closed by the thread that started it; the wait meets it on our
    // own lock, so what that thread wrote is seen here.
    FThread->requestInterruption();
    {
        std::lock_guard lock(FLock);
        FJobs.clear();
        FCloseTool = true;
    }
    QCoreApplication::postEvent(FWorker, new QEvent(QEvent::User));
    {
        std::unique_lock lock(FLock);
        FToolClosed.wait(lock, [this] { return !FCloseTool; });
    }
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
    std::lock_guard lock(FLock);
    return FLatest.value(Receiver) == Ticket;
}

void TTLMetadataReader::Request(QObject *Receiver, const QString &FileName, const QString &Language,
                                std::function<void(const TMetadataAnswer &)> Done)
{
    if (!FThread || !Receiver)
        return;
    const uint64_t ticket = ++FTicket;
    const void *key = Receiver;
    bool wake;
    {
        std::lock_guard lock(FLock);
        FLatest[key] = ticket;
        wake = FJobs.empty();
        FJobs.push_back(TJob{key, ticket, FileName, Language});
    }
    FPending.insert(ticket, TPending{Receiver, key, std::move(Done)});
    // One wake-up serves every request queued before it is handled.
    if (wake)
        QCoreApplication::postEvent(FWorker, new QEvent(QEvent::User));
}

void TTLMetadataReader::RunJobs()
{
    for (;;) {
        TJob job;
        {
            std::unique_lock lock(FLock);
            if (FCloseTool) {
                lock.unlock();
                ExifToolWrapper().CloseExifTool();
                lock.lock();
                FCloseTool = false;
                FToolClosed.notify_all();
                return;
            }
            if (FJobs.empty())
                return;
            job = std::move(FJobs.front());
            FJobs.pop_front();
        }
        TMetadataAnswer answer;
        answer.FileName = job.FileName;
        const bool read = IsLatest(job.Key, job.Ticket) && !QThread::currentThread()->isInterruptionRequested();
        if (read) {
            TExifToolStayOpen &et = ExifToolWrapper();
            et.SetLanguage(job.Language);
            et.LoadMultimediaInfoET(job.FileName, answer.Lines, &answer.Pairs);
            answer.Longitude = et.GetExifInfoRecord(CatLocation, QStringLiteral("GPSLongitude"));
            answer.Latitude = et.GetExifInfoRecord(CatLocation, QStringLiteral("GPSLatitude"));
            answer.Orientation = et.GetExifInfoRecord(CatImage, QStringLiteral("Orientation"));
            answer.Rotation = et.GetExifInfoRecord(CatVideo, QStringLiteral("Rotation"));
        }
        // The reader lives as long as the process.
        PostToUiThread(
            [this, ticket = job.Ticket, answer = std::move(answer), read] { Deliver(ticket, answer, read); });
    }
}

void TTLMetadataReader::Cancel(QObject *Receiver)
{
    std::lock_guard lock(FLock);
    FLatest.remove(Receiver);
}

void TTLMetadataReader::Deliver(uint64_t Ticket, const TMetadataAnswer &Answer, bool Read)
{
    const TPending pending = FPending.take(Ticket);
    if (!Read || !pending.Receiver || !pending.Done || !IsLatest(pending.Key, Ticket))
        return;
    {
        std::lock_guard lock(FLock);
        FLatest.remove(pending.Key);
    }
    pending.Done(Answer);
}

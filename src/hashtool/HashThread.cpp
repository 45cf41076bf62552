#include "hashtool/HashThread.h"

#include "foundation/libFileFolderFcts.h"
#include "foundation/uUiThreadPost.h"
#include "platform/nativefs/TLNativePath.h"

#include <QElapsedTimer>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <vector>

namespace {

// Closes a descriptor at the end of a scope.
struct TFd
{
    int Fd = -1;
    ~TFd()
    {
        if (Fd >= 0)
            ::close(Fd);
    }
};

// Wipes the block buffer when it goes, so no file content stays in freed memory.
struct TWipedBuffer
{
    std::vector<uint8_t> Bytes;
    ~TWipedBuffer()
    {
        if (!Bytes.empty())
            explicit_bzero(Bytes.data(), Bytes.size());
    }
};

} // namespace

THashThread::THashThread(QObject *parent) : QThread(parent) {}

THashThread::~THashThread()
{
    std::lock_guard ended(FEndLock);
}

void THashThread::CallUi(const std::function<void()> &call)
{
    if (!UiTarget)
        return;
    // The call and its end travel through the hand-over queue and a lock of
    // our own, both of which the thread sanitizer sees (Qt's blocking calls
    // it cannot follow). The window outlives the work.
    std::mutex lock;
    std::condition_variable ended;
    bool done = false;
    PostToUiThread([&] {
        call();
        std::lock_guard guard(lock);
        done = true;
        ended.notify_one();
    });
    std::unique_lock guard(lock);
    ended.wait(guard, [&] { return done; });
}

void THashThread::Deliver(int32_t index, const THashResultArray &results, const QString &error, bool ok)
{
    if (UiTarget && OnFileDone) {
        CallUi([&] { OnFileDone(this, index, results, error, ok); });
        return;
    }
    if (THashInput *entry = HashList.value(index)) {
        if (ok)
            entry->Hashes = results;
        else
            entry->ErrorMsg = error;
    }
}

void THashThread::run()
{
    for (int32_t i = 0; i < Files.size(); ++i) {
        if (Cancel.load())
            continue; // the remaining files pass unread
        // Without blocking: a pipe or a device among the files must not
        // hold the work; only regular files are read.
        TFd fd{::open(ToNativePath(Files.at(i)).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)};
        struct stat st;
        QString error;
        if (fd.Fd < 0)
            error = SystemErrorMessage(errno);
        else if (::fstat(fd.Fd, &st) != 0)
            error = SystemErrorMessage(errno);
        else if (!S_ISREG(st.st_mode))
            error = QStringLiteral("Not a regular file: it is not read.");
        if (!error.isEmpty()) {
            Deliver(i, {}, error, false);
            continue;
        }
        CurrentItemIdx = i;
        THashResultArray results;
        // A file that fails part-way keeps no values (they would be those of
        // a part of it) but says why, and the work goes on with the next one.
        const bool ok = CalcFile(fd.Fd, st.st_size, results, error);
        if (!Cancel.load())
            Deliver(i, results, error, ok);
        if (OnProgressDone)
            CallUi([this] { OnProgressDone(this); });
    }
    std::lock_guard ended(FEndLock);
}

bool THashThread::CalcFile(int fd, int64_t size, THashResultArray &results, QString &error)
{
    std::vector<std::pair<THashAlgo, std::unique_ptr<THashCalculator>>> calculators;
    for (const THashCatalogueRow &row : HashCatalogue())
        if (Chosen[row.Algo])
            if (std::unique_ptr<THashCalculator> c = CreateHashCalculator(row.Algo))
                calculators.emplace_back(row.Algo, std::move(c));
    for (auto &[algo, c] : calculators)
        c->Init();

    TWipedBuffer buffer;
    buffer.Bytes.resize(size_t(std::min<int64_t>(size, kBlockSize)));
    CurrentItemPercentDone = -1;
    QElapsedTimer sinceReport;
    bool reported = false;
    int64_t position = 0;
    bool ok = true;
    while (position < size && !Cancel.load()) {
        const size_t n = size_t(std::min<int64_t>(size - position, int64_t(buffer.Bytes.size())));
        size_t got = 0;
        while (got < n) {
            const ssize_t r = ::read(fd, buffer.Bytes.data() + got, n - got);
            if (r < 0 && errno == EINTR)
                continue;
            if (r < 0) {
                error = SystemErrorMessage(errno);
                ok = false;
                break;
            }
            if (r == 0) {
                error = QStringLiteral("The file became shorter while it was read.");
                ok = false;
                break;
            }
            got += size_t(r);
            FBytesRead += r;
        }
        if (!ok)
            break;
        for (auto &[algo, c] : calculators)
            c->Calc(buffer.Bytes.data(), n);
        position += int64_t(n);
        const int32_t previous = CurrentItemPercentDone;
        CurrentItemPercentDone = int32_t(position * 100 / size);
        if (CurrentItemPercentDone != previous && (!reported || sinceReport.elapsed() > kProgressIntervalMs)) {
            if (OnProgressDone)
                CallUi([this] { OnProgressDone(this); });
            sinceReport.start();
            reported = true;
        }
    }
    CurrentItemPercentDone = 100;
    if (!ok)
        return false;
    results.clear();
    for (auto &[algo, c] : calculators)
        results.append({HashResultName(algo), c->Done()});
    return true;
}

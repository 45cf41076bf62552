#include "app/TLFirstPaintReport.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QGuiApplication>
#include <QWidget>

#include <cerrno>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

namespace {

// The resident set of this process in KiB (0 when the kernel does not say).
long long ResidentKiB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const long long pages = statm.readAll().split(' ').value(1).toLongLong();
    return pages * (sysconf(_SC_PAGESIZE) / 1024);
}

} // namespace

int64_t TLMonotonicNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

TLFirstPaintRequest TLParseFirstPaintRequest(const QByteArray &report, const QByteArray &quit)
{
    TLFirstPaintRequest r;
    const QByteArray value = report.trimmed();
    if (value.isEmpty())
        return r;
    bool digits = true;
    for (char c : value)
        digits = digits && c >= '0' && c <= '9';
    if (digits) {
        bool ok = false;
        const int fd = value.toInt(&ok);
        if (ok)
            r.Fd = fd;
        else
            return r; // a number out of range names nothing
    } else {
        r.Path = QFile::decodeName(value);
    }
    r.Quit = quit.trimmed() == "1";
    return r;
}

const TLFirstPaintRequest &TLFirstPaintRequestOfProcess()
{
    static const TLFirstPaintRequest request = [] {
        TLFirstPaintRequest r =
            TLParseFirstPaintRequest(qgetenv("TROVE_FIRST_PAINT_REPORT"), qgetenv("TROVE_FIRST_PAINT_QUIT"));
        // Programs we start (a restart of ourselves among them) must not
        // write into a descriptor number that means something else there.
        qunsetenv("TROVE_FIRST_PAINT_REPORT");
        qunsetenv("TROVE_FIRST_PAINT_QUIT");
        if (r.Fd >= 0) {
            const int flags = ::fcntl(r.Fd, F_GETFD);
            if (flags < 0)
                r.Fd = -1; // nothing open under that number
            else
                ::fcntl(r.Fd, F_SETFD, flags | FD_CLOEXEC);
        }
        return r;
    }();
    return request;
}

bool TLWriteFirstPaintLine(const TLFirstPaintRequest &request, const QByteArray &line)
{
    int fd = request.Fd;
    bool own = false;
    if (fd < 0 && !request.Path.isEmpty()) {
        // writer: the measuring harness's own report file, named by it in the environment; no user's data
        fd = ::open(QFile::encodeName(request.Path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        own = true;
    }
    if (fd < 0)
        return false;
    qsizetype done = 0;
    while (done < line.size()) {
        const ssize_t n = ::write(fd, line.constData() + done, size_t(line.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    if (own)
        ::close(fd);
    return done == line.size();
}

TTLFirstPaintWatcher::TTLFirstPaintWatcher(const TLFirstPaintRequest &request, std::vector<TLFirstPaintSide> sides,
                                           QObject *owner)
    : QObject(owner), FRequest(request), FSides(std::move(sides)), FRowsPainted(FSides.size(), 0)
{
    for (const TLFirstPaintSide &side : FSides)
        for (QWidget *w : side.Surfaces)
            if (w)
                w->installEventFilter(this);
}

bool TTLFirstPaintWatcher::eventFilter(QObject *watched, QEvent *e)
{
    if (e->type() != QEvent::Paint || FReported || FReportPending)
        return false;
    bool all = true;
    for (size_t i = 0; i < FSides.size(); ++i) {
        const TLFirstPaintSide &side = FSides[i];
        if (FRowsPainted[i] == 0 && side.Rows)
            for (QWidget *w : side.Surfaces)
                if (w == watched) {
                    FRowsPainted[i] = side.Rows();
                    break;
                }
        all = all && FRowsPainted[i] > 0;
    }
    if (all) {
        // The frame is flushed to the display after every widget of this
        // round has painted: the line is written after that.
        FReportPending = true;
        QMetaObject::invokeMethod(
            this, [this] { Report(); }, Qt::QueuedConnection);
    }
    return false;
}

void TTLFirstPaintWatcher::Report()
{
    FReported = true;
    // The display has taken the picture once it answers a round trip.
    QGuiApplication::sync();
    const int64_t now = TLMonotonicNs();
    QByteArray line = "first_paint_ns=" + QByteArray::number(now);
    static const char *const kNames[] = {" left_rows=", " right_rows="};
    for (size_t i = 0; i < FRowsPainted.size(); ++i)
        line += (i < 2 ? QByteArray(kNames[i]) : " side" + QByteArray::number(qulonglong(i)) + "_rows=") +
                QByteArray::number(FRowsPainted[i]);
    line += " shown_ns=" + QByteArray::number(FShowingNs) + " rss_kb=" + QByteArray::number(ResidentKiB()) + '\n';
    if (FRequest.Wanted() && !TLWriteFirstPaintLine(FRequest, line))
        qWarning("The first-paint report could not be written.");
    for (const TLFirstPaintSide &side : FSides)
        for (QWidget *w : side.Surfaces)
            if (w)
                w->removeEventFilter(this);
    // A measured start ends here: what waited for this moment never runs.
    if (FRequest.Quit)
        QCoreApplication::quit();
    else if (OnReported)
        OnReported();
}

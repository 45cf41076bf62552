// Helpers of the duplicate engine's tests: files made in a temporary folder,
// an engine run to the end of one task while this thread serves its calls,
// and the groups of a listing as a set of path sets.
#pragma once

#include "dupfinder/uDuplicateFinder.h"

#include "platform/nativefs/TLNativePath.h"

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QString>
#include <QTimer>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <ftw.h>
#include <set>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

namespace duptest {

using TGroupSet = std::set<std::set<QString>>;

// Writes content to path (native bytes of the QString), folders made first.
inline void Put(const QString &path, const QByteArray &content)
{
    QDir().mkpath(path.left(path.lastIndexOf(u'/')));
    const QByteArray native = ToNativePath(path);
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << path.toStdString();
    ASSERT_EQ(::write(fd, content.constData(), size_t(content.size())), content.size());
    ::close(fd);
}

// Removes a folder tree by its native names (QDir cannot remove a name that
// is not UTF-8); links are removed, never followed.
inline void RemoveTreeNative(const QString &path)
{
    ::nftw(
        ToNativePath(path).constData(),
        [](const char *p, const struct stat *, int type, FTW *) { return type == FTW_DP ? ::rmdir(p) : ::unlink(p); },
        16, FTW_DEPTH | FTW_PHYS);
}

// A block of n bytes from a seed, different for every seed.
inline QByteArray Bytes(int n, uint32_t seed)
{
    QByteArray b(n, Qt::Uninitialized);
    uint32_t x = seed * 2654435761u + 12345u;
    for (int i = 0; i < n; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b[i] = char(x & 0xff);
    }
    return b;
}

// Runs tasks of one engine to their end, serving its progress calls.
class TEngineDriver
{
public:
    explicit TEngineDriver(TDuplicateFinder &engine) : E(engine)
    {
        E.SetOnFindDuplicateProgressRecEvent([this](PDupScanInfo info) {
            Stages.push_back(info->Stage);
            if (OnProgress)
                OnProgress(info);
            if (info->Stage == fcsThreadTerminated || info->Stage == fcsTaskError) {
                Ended = true;
                LastEnd = *info;
                if (Loop)
                    Loop->quit();
            }
        });
    }
    // Starts a task with start() and waits (at most 120 s) for its end.
    template <typename TStart> bool Run(TStart start)
    {
        Ended = false;
        Stages.clear();
        start();
        return WaitEnd();
    }
    bool WaitEnd()
    {
        QEventLoop loop;
        Loop = &loop;
        QTimer::singleShot(120000, &loop, &QEventLoop::quit);
        if (!Ended)
            loop.exec();
        Loop = nullptr;
        return Ended;
    }
    bool Scan(const QStringList &dirs)
    {
        return Run([&] { E.ScanDirectory(dirs); });
    }
    TDuplicateFinder &E;
    std::vector<TFindDuplicateContentStage> Stages;
    std::function<void(PDupScanInfo)> OnProgress;
    TDupScanInfo LastEnd;
    bool Ended = false;
    QEventLoop *Loop = nullptr;
};

// Starts a task whose worker cannot read what only root could: as root, the
// worker is made with the file-system identity of nobody (a new thread takes
// it from the thread that makes it), which this thread takes back at once.
template <typename TStart> bool RunAsNobody(TEngineDriver &driver, TStart start)
{
    const bool root = ::geteuid() == 0;
    return driver.Run([&] {
        if (root)
            ::setfsuid(65534);
        start();
        if (root)
            ::setfsuid(0);
    });
}

// The groups of the engine's result list as sets of full paths.
inline TGroupSet GroupsOf(const TDuplicateGroups &groups)
{
    TGroupSet out;
    for (int32_t g = 0; g < groups.GetGroupCount(); ++g) {
        std::set<QString> paths;
        for (int32_t i = 0; i < groups.GetGroup(g)->Count(); ++i)
            paths.insert(groups.GetGroup(g)->Items(i)->FullPath);
        out.insert(paths);
    }
    return out;
}

inline std::string Describe(const TGroupSet &groups)
{
    std::string s;
    for (const auto &g : groups) {
        s += "{";
        for (const QString &p : g)
            s += " " + p.toStdString();
        s += " }\n";
    }
    return s;
}

} // namespace duptest

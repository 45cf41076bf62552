// Timing a system tool beside our own code, and the median of paired rounds.
#pragma once

#include <QElapsedTimer>
#include <QProcess>
#include <QStringList>

#include <algorithm>
#include <cstdint>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

inline double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Seconds `cp` takes with these arguments; negative when it failed (a
// failing tool would look fast).
inline double TimeCp(const QStringList &args)
{
    QElapsedTimer t;
    t.start();
    QProcess p;
    p.start(QStringLiteral("cp"), args);
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return -1;
    return t.nsecsElapsed() / 1e9;
}

// Standard output of a tool; empty when it failed.
inline QByteArray Output(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return {};
    return p.readAllStandardOutput();
}

// A file of `size` bytes of 'x' for the trees benchmarks make once and keep
// (`scratch` is reused between files); false when it cannot be written.
inline bool WriteFileOfSize(const QByteArray &path, qsizetype size, QByteArray &scratch)
{
    const int fd = ::open(path.constData(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    scratch.fill('x', size);
    const bool written =
        scratch.isEmpty() || ::write(fd, scratch.constData(), size_t(scratch.size())) == ssize_t(scratch.size());
    ::close(fd);
    return written;
}

// The apparent size of the files below a tree, the folders themselves
// counting nothing (du counts every folder too); -1 when a tool failed.
inline int64_t FilesApparentSize(const QString &tree)
{
    const QByteArray du =
        Output(QStringLiteral("du"), {QStringLiteral("-sb"), QStringLiteral("--apparent-size"), tree});
    const QByteArray dirs = Output(QStringLiteral("find"), {tree, QStringLiteral("-type"), QStringLiteral("d"),
                                                            QStringLiteral("-printf"), QStringLiteral("%s\\n")});
    if (du.isEmpty() || dirs.isEmpty())
        return -1;
    int64_t folders = 0;
    for (const QByteArray &line : dirs.split('\n'))
        if (!line.isEmpty())
            folders += line.toLongLong();
    return du.split('\t').first().toLongLong() - folders;
}

// A large folder made once per benchmark process, and `ls` on it, so the
// program's listings are measured beside the system's own on the same files.
#pragma once

#include "platform/nativefs/TLNativePath.h"

#include <benchmark/benchmark.h>

#include <QProcess>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

// count files "file-<n>.dat"; with spreadSizes their sizes differ, so a size
// sort has work to do. The folder lives until the process ends.
inline const QString &BenchFolder(int count, bool spreadSizes)
{
    static QTemporaryDir dir;
    static const QString path = [&] {
        const QByteArray root = ToNativePath(dir.path());
        for (int i = 0; i < count; ++i) {
            const QByteArray p = root + "/file-" + QByteArray::number(i) + ".dat";
            const int fd = ::open(p.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
            if (fd < 0)
                continue;
            const QByteArray content(spreadSizes ? (i * 7919) % 997 : 0, 'x');
            const bool written = content.isEmpty() || ::write(fd, content.constData(), size_t(content.size())) >= 0;
            ::close(fd);
            if (!written)
                break;
        }
        return dir.path();
    }();
    return path;
}

// `ls <args> path` to /dev/null, once per iteration.
inline void RunLs(benchmark::State &state, const QStringList &args, const QString &path, int count)
{
    for (auto _ : state) {
        QProcess ls;
        ls.setStandardOutputFile(QProcess::nullDevice());
        ls.start(QStringLiteral("ls"), args + QStringList{path});
        ls.waitForFinished(-1);
    }
    state.SetItemsProcessed(state.iterations() * count);
}

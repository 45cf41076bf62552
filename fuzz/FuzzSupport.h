// Shared by the fuzz targets: a private work folder on a memory file system
// where one is mounted (files are written for every input), and the input
// written to a file there.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QtGlobal>

#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace fuzzsupport {

// The code under test warns about what it refuses; millions of inputs would
// drown the fuzzer's own report.
inline const bool kQuiet = [] {
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    return true;
}();

inline const QString &WorkFolder()
{
    static const QString folder = [] {
        const QByteArray base = QDir(QStringLiteral("/dev/shm")).exists() ? "/dev/shm" : "/tmp";
        QByteArray tmpl = base + "/trove-fuzz-XXXXXX";
        if (!::mkdtemp(tmpl.data()))
            std::abort();
        return QString::fromUtf8(tmpl);
    }();
    return folder;
}

inline bool WriteBytes(const QString &path, const char *data, size_t size)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n <= 0) {
            ::close(fd);
            return false;
        }
        done += size_t(n);
    }
    return ::close(fd) == 0;
}

// A small generator of choices, seeded by the input, so a crash replays.
struct TChoices
{
    uint32_t State;
    explicit TChoices(const char *data, size_t size) : State(2166136261u)
    {
        for (size_t i = 0; i < size; ++i)
            State = (State ^ uint8_t(data[i])) * 16777619u;
    }
    uint32_t Next(uint32_t bound)
    {
        State = State * 1103515245u + 12345u;
        return bound ? (State >> 8) % bound : 0;
    }
};

} // namespace fuzzsupport

// Helpers of the hash-tool tests: running a worker to its end while its
// calls into this thread are served, the values the peer tools give, and
// child scenarios on a full disk.
#pragma once

#include "hashtool/HashCatalogue.h"
#include "hashtool/HashThread.h"

#include "TestSupport.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QStandardPaths>
#include <QTimer>

#include <gtest/gtest.h>

namespace hashtooltest {

// Starts the thread and serves its calls until it has ended (60 s at most).
inline bool RunToEnd(THashThread &thread)
{
    QEventLoop loop;
    QObject::connect(&thread, &QThread::finished, &loop, &QEventLoop::quit);
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    deadline.start(60000);
    thread.start();
    if (!thread.isFinished())
        loop.exec();
    return thread.wait(QDeadlineTimer(5000));
}

// The value a peer tool gives for a catalogue row over a file, upper-case
// hexadecimal; empty when no installed tool computes that row.
inline QHash<THashAlgo, QString> PeerValues(const QString &path)
{
    QHash<THashAlgo, QString> out;
    const auto firstWord = [](const QByteArray &b) { return QString::fromLatin1(b.split(' ').first()).trimmed(); };
    const struct
    {
        THashAlgo Algo;
        const char *Tool;
    } coreutils[] = {{haMD5, "md5sum"},
                     {haSHA1, "sha1sum"},
                     {haSHA256, "sha256sum"},
                     {haSHA384, "sha384sum"},
                     {haSHA512, "sha512sum"}};
    for (const auto &c : coreutils)
        out[c.Algo] = firstWord(testsupport::Run(QString::fromLatin1(c.Tool), {path}).StdOut).toUpper();
    // rhash: one call for the rows it knows.
    const struct
    {
        THashAlgo Algo;
        const char *Name;
    } rhash[] = {{haCRC32, "crc32"},         {haMD4, "md4"},
                 {haRipeMD160, "ripemd160"}, {haSHA3_256, "sha3-256"},
                 {haSHA3_384, "sha3-384"},   {haSHA3_512, "sha3-512"},
                 {haSnefru128, "snefru128"}, {haSnefru256, "snefru256"},
                 {haTiger, "tiger"},         {haWhirlpool1, "whirlpool"}};
    QString format;
    for (const auto &r : rhash)
        format += QStringLiteral("%{") + QLatin1String(r.Name) + QStringLiteral("}\\n");
    const QStringList rhashLines =
        QString::fromLatin1(
            testsupport::Run(QStringLiteral("rhash"), {QStringLiteral("--printf=") + format, path}).StdOut)
            .split(u'\n');
    for (size_t i = 0; i < std::size(rhash); ++i)
        out[rhash[i].Algo] = rhashLines.value(qsizetype(i)).trimmed().toUpper();
    // PHP for the families the others lack (HAVAL with this tool's passes).
    const struct
    {
        THashAlgo Algo;
        const char *Name;
    } php[] = {{haMD2, "md2"},
               {haRipeMD128, "ripemd128"},
               {haRipeMD256, "ripemd256"},
               {haRipeMD320, "ripemd320"},
               {haHaval128, "haval128,3"},
               {haHaval160, "haval160,3"},
               {haHaval192, "haval192,4"},
               {haHaval224, "haval224,4"},
               {haHaval256, "haval256,5"}};
    QStringList names;
    for (const auto &p : php)
        names << QLatin1String(p.Name);
    const QStringList phpLines =
        QString::fromLatin1(
            testsupport::Run(QStringLiteral("php"),
                             {QStringLiteral("-r"),
                              QStringLiteral("foreach (explode(' ', $argv[1]) as $a) echo hash_file($a, $argv[2]), "
                                             "\"\\n\";"),
                              names.join(u' '), path})
                .StdOut)
            .split(u'\n');
    for (size_t i = 0; i < std::size(php); ++i)
        out[php[i].Algo] = phpLines.value(qsizetype(i)).trimmed().toUpper();
    return out;
}

// The value of a row over bytes fed in one call.
inline QString OneCallValue(THashAlgo algo, const QByteArray &bytes)
{
    std::unique_ptr<THashCalculator> c = CreateHashCalculator(algo);
    if (!c)
        return {};
    c->Init();
    c->Calc(reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size()));
    return c->Done();
}

// Deterministic content of a given size.
inline QByteArray Content(qsizetype size, uint32_t seed = 1)
{
    QByteArray b(size, Qt::Uninitialized);
    uint32_t x = seed * 2654435761u + 1;
    for (qsizetype i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        b[i] = char(x >> 24);
    }
    return b;
}

// Runs child scenario `scenario` of this executable in a private mount
// namespace with a tmpfs of `size` ("64k") at the existing folder vol, which
// TROVE_FULL_VOLUME names to the child. Empty when it ran (its result in
// *result), else why it cannot run here (no unshare, no right to mount).
inline QString RunChildOnPrivateTmpfs(const char *scenario, const QString &vol, const char *size,
                                      testsupport::TRunResult *result)
{
    if (QStandardPaths::findExecutable(QStringLiteral("unshare")).isEmpty())
        return QStringLiteral("no unshare");
    const QString options = QStringLiteral("size=") + QLatin1String(size);
    const testsupport::TRunResult probe =
        testsupport::Run(QStringLiteral("unshare"),
                         {"-m", "--propagation", "private", "mount", "-t", "tmpfs", "-o", options, "trovefull", vol});
    if (probe.ExitCode != 0)
        return QStringLiteral("cannot mount a private tmpfs here: ") + QString::fromLocal8Bit(probe.StdErr);
    testsupport::TScopedEnv child("TROVE_TEST_CHILD", scenario);
    testsupport::TScopedEnv where("TROVE_FULL_VOLUME", QFile::encodeName(vol));
    *result = testsupport::Run(QStringLiteral("unshare"), {"-m", "--propagation", "private", "sh", "-c",
                                                           "mount -t tmpfs -o \"$0\" trovefull \"$1\" && exec \"$2\"",
                                                           options, vol, QCoreApplication::applicationFilePath()});
    return {};
}

} // namespace hashtooltest

// The hash algorithms over one 1 GiB file in page cache, beside the system's
// own tools in the same run: ours reads the file in 8192-byte blocks and
// hands each to Calc, as the hash tool's worker does; the tool is started on
// the file and timed to its exit. The two take turns going first. Each row
// reports both throughputs and speed_vs_peer (the tool's time over ours:
// 1.0 is the tool's speed, above 1 faster), and the same for our time in
// Calc alone (calc_MB_s, calc_speed_vs_peer). Digests that differ, or a tool
// that fails, stop the row with an error. The file is made once in the build
// tree's temporary folder and kept for later runs.
#include "BenchTimes.h"
#include "hash/DECCRC.h"
#include "hash/DECHashBase.h"
#include "hash/DECHashMD.h"
#include "hash/DECHashSHA.h"
#include "hash/DECHashSHA3.h"
#include "hash/DECUtil.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <memory>
#include <string>
#include <vector>

namespace {

// One row per algorithm: our class (none: the CRC-32 engine), the tool and
// its arguments before the file name (its output must start with the
// digest), and whether our portable code runs instead of the CPU's SHA
// instructions. A new algorithm is one more row.
struct TRow
{
    const char *Name;
    TDECHashClass Class;
    const char *Program;
    QStringList Args;
    bool Portable = false;
    // Our read size: 8192 is the hash tool's block.
    int ReadSize = 8192;
};

const std::vector<TRow> &Rows()
{
    static const std::vector<TRow> rows = {
        {"MD5", THash_MD5::Class(), "md5sum", {}},
        {"SHA1", THash_SHA1::Class(), "sha1sum", {}},
        {"SHA1_portable", THash_SHA1::Class(), "sha1sum", {}, true},
        {"SHA256", THash_SHA256::Class(), "sha256sum", {}},
        {"SHA256_portable", THash_SHA256::Class(), "sha256sum", {}, true},
        {"SHA512", THash_SHA512::Class(), "sha512sum", {}},
        {"SHA3_256", THash_SHA3_256::Class(), "rhash", {QStringLiteral("--sha3-256")}},
        {"CRC32", nullptr, "rhash", {QStringLiteral("--printf=%{crc32}\\n")}},
        // The same with larger reads, as the tools make them: what 8192-byte reads cost.
        {"MD5_64KiB_reads", THash_MD5::Class(), "md5sum", {}, false, 65536},
        {"SHA512_64KiB_reads", THash_SHA512::Class(), "sha512sum", {}, false, 65536},
    };
    return rows;
}

constexpr int64_t kFileSize = int64_t(1) << 30;

// The file, made when it is missing or of another size.
QString BigFile()
{
    const QString dir = QStringLiteral(TROVE_BENCH_TMP_DIR);
    QDir().mkpath(dir);
    const QString path = dir + QStringLiteral("/hash-1GiB.bin");
    if (QFile(path).size() == kFileSize)
        return path;
    QFile file(path + QStringLiteral(".part"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    uint64_t x = 0x9E3779B97F4A7C15ull;
    for (int64_t done = 0; done < kFileSize; done += chunk.size()) {
        for (qsizetype i = 0; i < chunk.size(); i += 8) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            std::memcpy(chunk.data() + i, &x, 8);
        }
        if (file.write(chunk) != chunk.size())
            return {};
    }
    file.close();
    QFile::remove(path);
    return QFile::rename(path + QStringLiteral(".part"), path) ? path : QString();
}

// Our digest and seconds, in all and in Calc alone; an empty digest when
// reading failed. Each read is handed to Calc whole.
QString Ours(const TRow &row, const QString &path, double &seconds, double &calcSeconds)
{
    QElapsedTimer timer;
    timer.start();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return {};
    QByteArray block(row.ReadSize, Qt::Uninitialized);
    QElapsedTimer calcTimer;
    int64_t calcNs = 0;
    std::unique_ptr<TDECHash> hash = row.Class ? row.Class->Create() : nullptr;
    TCRCDef crc;
    if (hash)
        hash->Init();
    else
        CRCInit(crc, CRC_32CCITT);
    int64_t total = 0;
    for (;;) {
        const qint64 got = file.read(block.data(), block.size());
        if (got < 0)
            return {};
        if (got == 0)
            break;
        calcTimer.start();
        if (hash)
            hash->Calc(block.constData(), static_cast<int32_t>(got));
        else
            CRCCode(crc, block.constData(), static_cast<uint32_t>(got));
        calcNs += calcTimer.nsecsElapsed();
        total += got;
    }
    QString digest;
    if (hash) {
        hash->Done();
        digest = hash->DigestAsString(TFormat_HEX::Class());
    } else {
        digest = QStringLiteral("%1").arg(CRCDone(crc), 8, 16, QLatin1Char('0')).toUpper();
    }
    seconds = timer.nsecsElapsed() / 1e9;
    calcSeconds = calcNs / 1e9;
    return total == kFileSize ? digest : QString();
}

// The tool's digest (upper case) and seconds; empty when it failed.
QString Peer(const TRow &row, const QString &path, double &seconds)
{
    QElapsedTimer timer;
    timer.start();
    QProcess process;
    process.start(QString::fromLatin1(row.Program), QStringList(row.Args) << path);
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return {};
    seconds = timer.nsecsElapsed() / 1e9;
    const int digits = row.Class ? 2 * row.Class->DigestSize() : 8;
    const QRegularExpression hex(QStringLiteral("^([0-9a-fA-F]{%1})(\\s|$)").arg(digits));
    const QRegularExpressionMatch m = hex.match(QString::fromUtf8(process.readAllStandardOutput()));
    return m.hasMatch() ? m.captured(1).toUpper() : QString();
}

void BM_Hash1GiB(benchmark::State &state, const TRow &row)
{
    const QString path = BigFile();
    if (path.isEmpty()) {
        state.SkipWithError("cannot write the 1 GiB file");
        return;
    }
    const bool wasEnabled = SHAExtensionsEnabled();
    SetSHAExtensionsEnabled(!row.Portable);
    std::vector<double> ours, calc, peer, ratios, calcSpeeds;
    int round = 0;
    for (auto _ : state) {
        double ourSeconds = 0, calcSeconds = 0, peerSeconds = 0;
        QString ourDigest, peerDigest;
        for (int side = 0; side < 2; ++side) {
            if ((side + round) % 2 == 0)
                ourDigest = Ours(row, path, ourSeconds, calcSeconds);
            else
                peerDigest = Peer(row, path, peerSeconds);
        }
        ++round;
        if (ourDigest.isEmpty() || peerDigest.isEmpty() || ourDigest != peerDigest) {
            state.SkipWithError(qPrintable(QStringLiteral("digests differ or a side failed: ours %1, %2 %3")
                                               .arg(ourDigest, QString::fromLatin1(row.Program), peerDigest)));
            break;
        }
        ours.push_back(ourSeconds);
        calc.push_back(calcSeconds);
        peer.push_back(peerSeconds);
        ratios.push_back(peerSeconds / ourSeconds);
        calcSpeeds.push_back(peerSeconds / calcSeconds);
    }
    SetSHAExtensionsEnabled(wasEnabled);
    if (ours.empty())
        return;
    state.counters["ours_MB_s"] = kFileSize / Median(ours) / 1e6;
    state.counters["peer_MB_s"] = kFileSize / Median(peer) / 1e6;
    state.counters["speed_vs_peer"] = Median(ratios);
    // The algorithm alone, without our 8192-byte reads (the tool reads
    // larger pieces, and a read costs about as much as hashing 1 KB).
    state.counters["calc_MB_s"] = kFileSize / Median(calc) / 1e6;
    state.counters["calc_speed_vs_peer"] = Median(calcSpeeds);
}

const bool kRegistered = [] {
    for (const TRow &row : Rows())
        benchmark::RegisterBenchmark((std::string("BM_Hash1GiB/") + row.Name + "_vs_" + row.Program).c_str(),
                                     [&row](benchmark::State &state) { BM_Hash1GiB(state, row); })
            ->Iterations(5)
            ->Unit(benchmark::kSecond);
    return true;
}();

} // namespace

// Opening a playlist of 10,000 entries on the user's road: LoadFromAnyFile of
// the file (detection, decoding, the reader, every entry made a path, the
// playlist filled), an extended M3U and an XSPF as players export them.
// Alternated round by round with the form a developer reaches for first in
// Python: the M3U split into lines with "#" lines dropped, the XSPF parsed
// by xml.etree and its file URLs unquoted. Python's own start is left out:
// the script times its parse itself. Both sides must give the same entries.
// Goal: at most 200 ms for 10,000 entries.
#include "media/TLPlayListsMngr.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kEntries = 10000;
constexpr int kRounds = 7;
constexpr double kGoalMs = 200;

double Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct TLists
{
    QTemporaryDir Dir;
    QStringList Paths;
    QString M3U, XSPF;
};

// Absolute paths as a music library has them, a few names beyond ASCII.
TLists &Lists()
{
    static TLists l;
    if (!l.Paths.isEmpty())
        return l;
    for (int i = 0; i < kEntries; ++i)
        l.Paths << QStringLiteral("/home/user/Music/Artist %1/Album %2/%3 - Söng title number %4%5.mp3")
                       .arg(i / 100)
                       .arg(i / 10 % 10)
                       .arg(i % 10 + 1, 2, 10, QLatin1Char('0'))
                       .arg(i)
                       .arg(i % 7 == 0 ? QStringLiteral(" (Live & Ünplugged)") : QString());
    QByteArray m3u = "#EXTM3U\r\n";
    QByteArray xspf = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<playlist xmlns=\"http://xspf.org/ns/0/\" "
                      "version=\"1\">\n  <title>big</title>\n  <trackList>\n";
    for (int i = 0; i < kEntries; ++i) {
        const QByteArray path = l.Paths[i].toUtf8();
        m3u += "#EXTINF:" + QByteArray::number(180 + i % 120) + ",Artist " + QByteArray::number(i / 100) + " - Song " +
               QByteArray::number(i) + "\r\n" + path + "\r\n";
        xspf += "    <track>\n      <location>" + QUrl::fromLocalFile(l.Paths[i]).toEncoded().replace("&", "&amp;") +
                "</location>\n      <title>Song " + QByteArray::number(i) + "</title>\n      <creator>Artist " +
                QByteArray::number(i / 100) + "</creator>\n      <duration>" +
                QByteArray::number((180 + i % 120) * 1000) + "</duration>\n    </track>\n";
    }
    xspf += "  </trackList>\n</playlist>\n";
    l.M3U = l.Dir.filePath(QStringLiteral("big.m3u8"));
    l.XSPF = l.Dir.filePath(QStringLiteral("big.xspf"));
    for (const auto &[path, bytes] : {std::pair{l.M3U, m3u}, std::pair{l.XSPF, xspf}}) {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            l.Paths.clear();
    }
    return l;
}

const char kPeerM3U[] = R"(import sys, time
t = time.perf_counter()
with open(sys.argv[1], encoding='utf-8-sig') as f:
    entries = [l.strip() for l in f.read().splitlines() if l.strip() and not l.startswith('#')]
ms = (time.perf_counter() - t) * 1000
sys.stdout.write('%f\n' % ms + '\n'.join(entries))
)";

const char kPeerXSPF[] = R"(import sys, time, urllib.parse
import xml.etree.ElementTree as ET
t = time.perf_counter()
ns = '{http://xspf.org/ns/0/}'
root = ET.parse(sys.argv[1]).getroot()
entries = []
for loc in root.iterfind(ns + 'trackList/' + ns + 'track/' + ns + 'location'):
    text = loc.text.strip()
    entries.append(urllib.parse.unquote(text[7:]) if text.startswith('file://') else text)
ms = (time.perf_counter() - t) * 1000
sys.stdout.write('%f\n' % ms + '\n'.join(entries))
)";

// The peer's parse time (its own measure) and its entries; negative when it
// failed.
double RunPeer(const char *script, const QString &file, QStringList &entries)
{
    QProcess p;
    p.start(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromUtf8(script), file});
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return -1;
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    const qsizetype nl = out.indexOf(u'\n');
    entries = out.mid(nl + 1).split(u'\n');
    return out.left(nl).toDouble();
}

void PlaylistLoadVsPython(benchmark::State &state, const QString TLists::*file, const char *script)
{
    TLists &l = Lists();
    if (l.Paths.isEmpty()) {
        state.SkipWithError("cannot write the playlists");
        return;
    }
    const QString path = l.*file;
    std::vector<double> ours, theirs;
    for (auto _ : state) {
        for (int round = -1; round < kRounds; ++round) {
            TTLPlaylistManager m;
            QElapsedTimer t;
            t.start();
            const bool loaded = m.LoadFromAnyFile(path);
            const double ms = double(t.nsecsElapsed()) / 1e6;
            if (!loaded || m.FilePathsAsStrings() != l.Paths) {
                state.SkipWithError("our reader did not give the entries written");
                return;
            }
            QStringList peerEntries;
            const double peerMs = RunPeer(script, path, peerEntries);
            if (peerMs < 0 || peerEntries != l.Paths) {
                state.SkipWithError("the Python reader failed or gave other entries");
                return;
            }
            if (round < 0)
                continue; // the first round warms the page cache and the allocator
            ours.push_back(ms);
            theirs.push_back(peerMs);
        }
        state.SetIterationTime(Median(ours) / 1000.0);
    }
    const double ratio = Median(theirs) > 0 ? Median(ours) / Median(theirs) : 0;
    state.counters["ours_ms"] = Median(ours);
    state.counters["python_ms"] = Median(theirs);
    state.counters["ratio"] = ratio;
    std::printf("%s, %d entries: ours %.1f ms (goal <= %.0f ms), Python %.1f ms, ratio %.2f, entries equal\n",
                qPrintable(path.section(u'/', -1)), kEntries, Median(ours), kGoalMs, Median(theirs), ratio);
    if (Median(ours) > kGoalMs)
        std::printf("GOAL MISSED: %.1f ms > %.0f ms\n", Median(ours), kGoalMs);
}

void BM_PlaylistM3U10kVsPython(benchmark::State &state)
{
    PlaylistLoadVsPython(state, &TLists::M3U, kPeerM3U);
}
BENCHMARK(BM_PlaylistM3U10kVsPython)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PlaylistXSPF10kVsPython(benchmark::State &state)
{
    PlaylistLoadVsPython(state, &TLists::XSPF, kPeerXSPF);
}
BENCHMARK(BM_PlaylistXSPF10kVsPython)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

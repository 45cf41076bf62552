// The viewer as the user starts it: "trovelander -TLViewer <file>" from the
// spawn to the file's first painted page, beside a minimal Qt program showing
// the same small text file, started alternately. Then the large-file text view inside a running process on the 1 GiB
// text file: opening it to its first painted page beside less reaching its
// first screen in a pseudo-terminal,
// the jump to the end (Ctrl+End), and a search for a string that sits only at
// the very end beside grep -c -F on the same file. The file is made once and
// kept; every measured run reads a warm cache (each runs once before the clock).
#include "BenchProcessStart.h"
#include "BenchTimes.h"
#include "viewer/TLATBinHex.h"
#include "viewer/TLATViewer.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QColor>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QKeyEvent>
#include <QProcess>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <random>

namespace {

const char *const kParent = "/tmp/trove-bench-viewer";
constexpr int64_t kSize = 1ll << 30;
const char kMarker[] = "zebra-quartz-7731-final-line";

QByteArray FilePath()
{
    return QByteArray(kParent) + "/text-1g.txt";
}

// Lines of 20 to 78 characters made of words, so that less never wraps a
// line on an 80-column terminal; the marker ends the file.
bool MakeFile()
{
    const QByteArray done = QByteArray(kParent) + "/.complete";
    if (::access(done.constData(), F_OK) == 0 && QFileInfo(QString::fromLatin1(FilePath())).size() == kSize)
        return true;
    ::mkdir(kParent, 0755);
    const int fd = ::open(FilePath().constData(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    static const char *const words[] = {"the",  "viewer", "reads", "large", "files", "without", "loading",
                                        "them", "whole",  "each",  "line",  "has",   "a",       "length",
                                        "of",   "common", "text",  "and",   "some",  "numbers", "12345"};
    std::mt19937 rng(7);
    QByteArray chunk;
    int64_t written = 0;
    const QByteArray tail = QByteArray("\n") + kMarker + "\n";
    while (written < kSize - tail.size()) {
        chunk.clear();
        while (chunk.size() < (1 << 20)) {
            const int target = 20 + int(rng() % 59);
            QByteArray line;
            while (line.size() < target) {
                if (!line.isEmpty())
                    line += ' ';
                line += words[rng() % (sizeof(words) / sizeof(words[0]))];
            }
            line.truncate(target);
            chunk += line;
            chunk += '\n';
        }
        const int64_t n = std::min<int64_t>(chunk.size(), kSize - tail.size() - written);
        if (::write(fd, chunk.constData(), size_t(n)) != ssize_t(n)) {
            ::close(fd);
            return false;
        }
        written += n;
    }
    const bool ok = ::write(fd, tail.constData(), size_t(tail.size())) == ssize_t(tail.size());
    ::close(fd);
    if (!ok)
        return false;
    const int d = ::open(done.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    if (d >= 0)
        ::close(d);
    return true;
}

void WarmCache()
{
    QProcess p;
    p.start(QStringLiteral("cat"), {QString::fromLatin1(FilePath())});
    p.setStandardOutputFile(QProcess::nullDevice());
    p.waitForFinished(-1);
}

std::unique_ptr<TTLATViewer> NewViewer()
{
    auto v = std::make_unique<TTLATViewer>();
    v->resize(1000, 700);
    v->show();
    return v;
}

// Something other than the background was drawn.
bool Painted(TTLATViewer &V)
{
    const QImage img = V.TLBinHex()->viewport()->grab().toImage();
    const QRgb bg = img.pixel(img.width() - 1, img.height() - 1);
    for (int y = 0; y < img.height(); y += 2)
        for (int x = 0; x < img.width() / 2; x += 2)
            if (img.pixel(x, y) != bg)
                return true;
    return false;
}

void SendKey(QWidget *W, int AKey, Qt::KeyboardModifiers AMods)
{
    QKeyEvent press(QEvent::KeyPress, AKey, AMods);
    QApplication::sendEvent(W, &press);
}

bool Prepare(benchmark::State &state)
{
    if (!MakeFile()) {
        state.SkipWithError("the 1 GiB text file could not be made");
        return false;
    }
    WarmCache();
    return true;
}

// The test file made and opened in a new viewer; null (the benchmark
// skipped with the reason) when either fails.
std::unique_ptr<TTLATViewer> PreparedViewer(benchmark::State &state)
{
    if (!Prepare(state))
        return nullptr;
    auto v = NewViewer();
    if (!v->Open(QString::fromLatin1(FilePath()))) {
        state.SkipWithError("the viewer did not open the file");
        return nullptr;
    }
    return v;
}

// One start to the first painted text, alternating the program (through the
// main executable, which hands the switch on to the viewer's) with the peer.
// Goal: at most 2.5 times the peer's time.
void BM_ViewerProcessStartToText(benchmark::State &state)
{
    constexpr int kRounds = 7;
    static benchstart::TStartHome home;
    const QString file = home.Root.path() + QStringLiteral("/small.txt");
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly) || f.write(QByteArray("a small text file\n").repeated(200)) <= 0) {
        state.SkipWithError("the small text file could not be made");
        return;
    }
    f.close();
    const QStringList args{QStringLiteral("-TLViewer"), file};
    std::vector<double> ms, peerMs, rss, peerRss;
    const double loadBefore = benchstart::LoadAverage();
    for (auto _ : state) {
        for (int round = -1; round < kRounds; ++round) {
            const benchstart::TStartResult p = benchstart::StartOnce(home, QStringLiteral(TROVE_PEER_PATH), args, 1);
            const benchstart::TStartResult t = benchstart::StartOnce(home, QStringLiteral(TROVE_EXE_PATH), args, 1);
            for (const benchstart::TStartResult *r : {&p, &t})
                if (!r->Error.isEmpty()) {
                    state.SkipWithError(qPrintable(r->Error));
                    return;
                }
            if (round < 0)
                continue; // the first start of a fresh home writes its settings
            ms.push_back(t.Ms);
            peerMs.push_back(p.Ms);
            rss.push_back(t.RssMb);
            peerRss.push_back(p.RssMb);
        }
        state.SetIterationTime(Median(ms) / 1000.0);
    }
    const double ratio = Median(peerMs) > 0 ? Median(ms) / Median(peerMs) : 0;
    state.counters["median_ms"] = Median(ms);
    state.counters["peer_median_ms"] = Median(peerMs);
    state.counters["ratio"] = ratio;
    state.counters["rss_mb"] = Median(rss);
    state.counters["peer_rss_mb"] = Median(peerRss);
    state.counters["load1"] = (loadBefore + benchstart::LoadAverage()) / 2;
    std::printf("viewer start to painted text: %.0f ms, peer %.0f ms, ratio %.2f (goal <= 2.5); %.0f MB resident, "
                "peer %.0f MB\n",
                Median(ms), Median(peerMs), ratio, Median(rss), Median(peerRss));
}
BENCHMARK(BM_ViewerProcessStartToText)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

void BM_ViewerOpenToPainted(benchmark::State &state)
{
    if (!Prepare(state))
        return;
    for (auto _ : state) {
        auto v = NewViewer();
        QApplication::processEvents();
        QElapsedTimer t;
        t.start();
        if (!v->Open(QString::fromLatin1(FilePath()))) {
            state.SkipWithError("the viewer did not open the file");
            return;
        }
        v->SetPosOffset(0);
        v->TLBinHex()->viewport()->repaint();
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        if (!Painted(*v)) {
            state.SkipWithError("nothing was painted");
            return;
        }
    }
}
BENCHMARK(BM_ViewerOpenToPainted)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

// less in an 80x24 pseudo-terminal until the 23rd line of the file (the last
// one of its first screen) has arrived.
bool LessFirstScreen(const QByteArray &AWanted)
{
    struct winsize ws = {};
    ws.ws_row = 24;
    ws.ws_col = 80;
    int master = -1;
    const pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
    if (pid < 0)
        return false;
    if (pid == 0) {
        ::setenv("TERM", "xterm", 1);
        ::unsetenv("LESSOPEN");
        ::unsetenv("LESSCLOSE");
        ::unsetenv("LESS");
        ::setenv("LESSHISTFILE", "-", 1);
        ::execlp("less", "less", FilePath().constData(), static_cast<char *>(nullptr));
        ::_exit(127);
    }
    QByteArray got;
    bool ok = false;
    char buf[65536];
    QElapsedTimer guard;
    guard.start();
    while (guard.elapsed() < 10000) {
        struct pollfd p = {master, POLLIN, 0};
        if (::poll(&p, 1, 1000) <= 0)
            continue;
        const ssize_t n = ::read(master, buf, sizeof(buf));
        if (n <= 0)
            break;
        got.append(buf, n);
        if (got.contains(AWanted)) {
            ok = true;
            break;
        }
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    ::close(master);
    return ok;
}

QByteArray Line23()
{
    QFile f(QString::fromLatin1(FilePath()));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QByteArray line;
    for (int i = 0; i < 23; ++i)
        line = f.readLine();
    return line.trimmed();
}

void BM_LessFirstScreen(benchmark::State &state)
{
    if (!Prepare(state))
        return;
    const QByteArray wanted = Line23();
    if (wanted.isEmpty() || !LessFirstScreen(wanted)) {
        state.SkipWithError("less did not show its first screen");
        return;
    }
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        if (!LessFirstScreen(wanted)) {
            state.SkipWithError("less did not show its first screen");
            return;
        }
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
    }
}
BENCHMARK(BM_LessFirstScreen)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

void BM_ViewerCtrlEnd(benchmark::State &state)
{
    auto v = PreparedViewer(state);
    if (!v)
        return;
    v->SetPosOffset(0);
    TTLATBinHex *b = v->TLBinHex();
    for (auto _ : state) {
        SendKey(b, Qt::Key_Home, Qt::ControlModifier);
        b->viewport()->repaint();
        QElapsedTimer t;
        t.start();
        SendKey(b, Qt::Key_End, Qt::ControlModifier);
        b->viewport()->repaint();
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        if (b->CaretTextPosition() != kSize || !b->IsPosInView(kSize - 2)) {
            state.SkipWithError("Ctrl+End did not reach the end");
            return;
        }
    }
}
BENCHMARK(BM_ViewerCtrlEnd)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

// A page in the middle of the file painted with every occurrence of a common
// word highlighted (find bar, highlight all), beside the same page painted
// plainly: the marks cost only a scan of the bytes on screen.
void ViewerPaintPage(benchmark::State &state, bool AHighlight)
{
    auto v = PreparedViewer(state);
    if (!v)
        return;
    TTLATBinHex *bh = v->TLBinHex();
    bh->ScrollToPos(kSize / 2);
    if (AHighlight)
        bh->SetHighlight(QStringLiteral("the"), ftfNone, QColor(Qt::yellow));
    const int64_t first = bh->ViewPos();
    if (AHighlight && bh->HighlightStartsIn(first, first + 2000).empty()) {
        state.SkipWithError("no occurrence on the page");
        return;
    }
    for (auto _ : state) {
        bh->viewport()->repaint();
        QApplication::processEvents();
    }
    if (!Painted(*v))
        state.SkipWithError("nothing was painted");
}
void BM_ViewerPaintPageHighlightAll(benchmark::State &state)
{
    ViewerPaintPage(state, true);
}
void BM_ViewerPaintPagePlain(benchmark::State &state)
{
    ViewerPaintPage(state, false);
}
BENCHMARK(BM_ViewerPaintPageHighlightAll)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(50);
BENCHMARK(BM_ViewerPaintPagePlain)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(50);

// The viewer's search with the default options (any case), and case-sensitive;
// for the whole marker (it holds bytes without case: '-' and digits) and for
// a word of letters only, which sits only in the marker too.
const char kLettersOnly[] = "quartz";
constexpr int64_t kMarkerAt = kSize - int64_t(sizeof(kMarker) - 1) - 1;

void ViewerFind(benchmark::State &state, const char *AText, TATFindOptions AOptions, int64_t AExpected)
{
    auto v = PreparedViewer(state);
    if (!v)
        return;
    for (auto _ : state) {
        if (!v->FindFirst(QString::fromLatin1(AText), AOptions, 0)) {
            state.SkipWithError("the string was not found");
            return;
        }
        if (v->SearchResultStart() != AExpected) {
            state.SkipWithError("the string was found at the wrong place");
            return;
        }
    }
}
void BM_ViewerFindFirstAnyCase(benchmark::State &state)
{
    ViewerFind(state, kMarker, ftfNone, kMarkerAt);
}
void BM_ViewerFindFirstCaseSensitive(benchmark::State &state)
{
    ViewerFind(state, kMarker, ftfCaseSens, kMarkerAt);
}
void BM_ViewerFindFirstLettersAnyCase(benchmark::State &state)
{
    ViewerFind(state, kLettersOnly, ftfNone, kMarkerAt + 6);
}
void BM_ViewerFindFirstLettersCaseSensitive(benchmark::State &state)
{
    ViewerFind(state, kLettersOnly, ftfCaseSens, kMarkerAt + 6);
}
BENCHMARK(BM_ViewerFindFirstAnyCase)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_ViewerFindFirstCaseSensitive)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_ViewerFindFirstLettersAnyCase)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_ViewerFindFirstLettersCaseSensitive)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void Grep(benchmark::State &state, const char *AText, bool AIgnoreCase)
{
    if (!Prepare(state))
        return;
    QStringList args = {QStringLiteral("-c"), QStringLiteral("-F")};
    if (AIgnoreCase)
        args << QStringLiteral("-i");
    args << QString::fromLatin1(AText) << QString::fromLatin1(FilePath());
    for (auto _ : state) {
        QProcess p;
        p.start(QStringLiteral("grep"), args);
        if (!p.waitForFinished(-1) || p.exitCode() != 0 || p.readAllStandardOutput().trimmed() != "1") {
            state.SkipWithError("grep did not find the string once");
            return;
        }
    }
}
void BM_GrepCountFixed(benchmark::State &state)
{
    Grep(state, kMarker, false);
}
void BM_GrepCountFixedAnyCase(benchmark::State &state)
{
    Grep(state, kMarker, true);
}
void BM_GrepCountFixedLetters(benchmark::State &state)
{
    Grep(state, kLettersOnly, false);
}
void BM_GrepCountFixedLettersAnyCase(benchmark::State &state)
{
    Grep(state, kLettersOnly, true);
}
BENCHMARK(BM_GrepCountFixed)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_GrepCountFixedAnyCase)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_GrepCountFixedLetters)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_GrepCountFixedLettersAnyCase)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace

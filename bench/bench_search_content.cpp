// The content search as a user runs it from a pane's search form (the full
// form: every name, a phrase, with or without case), alternated iteration by
// iteration with grep listing the files that hold the phrase (`grep -rlF` or
// `grep -rliF`, LC_ALL=C.UTF-8) over the same folder. The pane's results and
// grep's lines must be the same set of paths. First over 500 MB of text (125
// files of 4 MB of reproducible pseudo-text, made once per process in
// $TMPDIR): a phrase that is in no file (every byte is read) and one that
// ends every file (every byte is read, every file listed). Then over 200,000
// small files in 200 folders, where the cost per file counts more than the
// scan. The files are read once before the runs, so both sides read from the
// page cache.
#include "platform/nativefs/TLNativeFS.h"
#include "platform/nativefs/TLNativePath.h"

#include "BenchSearchPane.h"
#include "BenchTimes.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kFiles = 125;
constexpr int kFileBytes = 4 * 1024 * 1024;
const char *const kLatePhrase = "mountain harbour"; // no "i" or "k": bytes even without case
const char *const kLatePhraseIk = "quiet lighthouse keeper";
const char *const kAbsentPhrase = "zebra orchestra";

struct TCorpus
{
    QTemporaryDir Dir;
    QStringList Files;
};

const TCorpus &Corpus()
{
    static TCorpus corpus;
    static const bool made = [] {
        static const char *const words[] = {
            "the",   "of",    "and",    "river",  "stone", "window", "garden", "light",  "paper", "morning",
            "house", "green", "silver", "market", "road",  "winter", "letter", "bridge", "cloud", "table",
            "north", "quiet", "forest", "sugar",  "lamp",  "engine", "coffee", "music",  "field", "station",
            "café",  "über",  "naïve",  "été",    "a",     "to",     "in",     "was",    "that",  "with"};
        constexpr int kWords = int(sizeof(words) / sizeof(words[0]));
        uint64_t seed = 0x2545F4914F6CDD1DULL;
        for (int f = 0; f < kFiles; ++f) {
            QByteArray text;
            text.reserve(kFileBytes + 64);
            int column = 0;
            while (text.size() < kFileBytes - 64) {
                seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
                const char *w = words[(seed >> 33) % kWords];
                text.append(w);
                column += int(qstrlen(w)) + 1;
                if (column > 72) {
                    text.append('\n');
                    column = 0;
                } else {
                    text.append(' ');
                }
            }
            text.append("\nat the mountain harbour a quiet lighthouse keeper\n");
            const QString path = corpus.Dir.path() + QStringLiteral("/text-%1.txt").arg(f);
            const int fd = NativeOpen(path, O_CREAT | O_WRONLY | O_TRUNC, 0644);
            if (fd < 0 || !NativeWriteAll(fd, text.constData(), size_t(text.size())))
                return false;
            ::close(fd);
            corpus.Files.append(path);
        }
        // Warm the page cache for both sides.
        QProcess cat;
        cat.setStandardOutputFile(QProcess::nullDevice());
        cat.start(QStringLiteral("cat"), corpus.Files);
        cat.waitForFinished(-1);
        return true;
    }();
    (void)made;
    return corpus;
}

// The pane's search alternated with grep's, each iteration one round of
// both; manual time is the pane's, ratio the median of the rounds' ratios.
void PaneVsGrep(benchmark::State &state, const QString &root, const char *phrase, bool caseSensitive)
{
    TBenchSearchPane pane(root, true);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    const QStringList grepArgs{caseSensitive ? QStringLiteral("-rlF") : QStringLiteral("-rliF"), QStringLiteral("-e"),
                               QString::fromUtf8(phrase), root};
    const auto grep = [&](QStringList &paths) {
        // grep ends with 1 when no file holds the phrase.
        return ToolPaths(QStringLiteral("grep"), grepArgs, paths, env, 1);
    };
    QStringList expected;
    if (!grep(expected)) {
        state.SkipWithError("grep failed");
        return;
    }
    const QString phraseText = QString::fromUtf8(phrase);
    // One untimed round of the pane: its first search builds what every
    // later one reuses.
    if (const QStringList first = pane.Search(QStringLiteral("*"), phraseText, caseSensitive); first != expected) {
        state.SkipWithError(
            qPrintable(PathSetDifference(QStringLiteral("the pane"), first, QStringLiteral("grep"), expected)));
        return;
    }
    std::vector<double> grepMs, ratios;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        const QStringList found = pane.Search(QStringLiteral("*"), phraseText, caseSensitive);
        const double ours = double(t.nsecsElapsed()) / 1e9;
        t.restart();
        QStringList listed;
        const bool ran = grep(listed);
        const double theirs = double(t.nsecsElapsed()) / 1e9;
        if (!ran) {
            state.SkipWithError("grep failed");
            return;
        }
        if (found != listed) {
            state.SkipWithError(
                qPrintable(PathSetDifference(QStringLiteral("the pane"), found, QStringLiteral("grep"), listed)));
            return;
        }
        grepMs.push_back(theirs * 1e3);
        ratios.push_back(ours / theirs);
        state.SetIterationTime(ours);
    }
    state.counters["files"] = double(expected.size());
    state.counters["grep_ms"] = Median(grepMs);
    state.counters["ratio"] = Median(ratios);
}

void Corpus500MB(benchmark::State &state, const char *phrase, bool caseSensitive)
{
    const TCorpus &corpus = Corpus();
    if (corpus.Files.size() != kFiles) {
        state.SkipWithError("could not make the files");
        return;
    }
    PaneVsGrep(state, corpus.Dir.path(), phrase, caseSensitive);
    state.SetBytesProcessed(state.iterations() * int64_t(kFiles) * kFileBytes);
}

void BM_Content_Absent_Case(benchmark::State &s)
{
    Corpus500MB(s, kAbsentPhrase, true);
}
void BM_Content_Absent_NoCase(benchmark::State &s)
{
    Corpus500MB(s, kAbsentPhrase, false);
}
void BM_Content_Late_Case(benchmark::State &s)
{
    Corpus500MB(s, kLatePhrase, true);
}
void BM_Content_Late_NoCase(benchmark::State &s)
{
    Corpus500MB(s, kLatePhrase, false);
}
// An ASCII phrase with "i" or "k" without case is also matched against
// characters (U+0130, KELVIN SIGN), which decodes the text.
void BM_Content_LateIK_NoCase(benchmark::State &s)
{
    Corpus500MB(s, kLatePhraseIk, false);
}
// A non-ASCII phrase without case: windows-1252 and UTF-8 characters.
void BM_Content_Absent_NonAscii_NoCase(benchmark::State &s)
{
    Corpus500MB(s, "ÉTÉ ZÈBRE", false);
}

// 200 folders of 1,000 files of 100 to 1,600 bytes of the same pseudo-text;
// every hundredth file holds the phrase near its end.
constexpr int kSmallFolders = 200;
constexpr int kSmallPerFolder = 1000;
constexpr int kSmallFiles = kSmallFolders * kSmallPerFolder;

struct TSmallTree
{
    QTemporaryDir Dir;
    bool Made = false;
};

const TSmallTree &SmallTree()
{
    static TSmallTree tree;
    static const bool made = [] {
        static const char *const words[] = {"the",    "of",    "river",  "stone", "window",  "garden", "light", "paper",
                                            "house",  "green", "market", "road",  "letter",  "bridge", "table", "north",
                                            "forest", "lamp",  "music",  "field", "station", "a",      "to",    "with"};
        constexpr int kWords = int(sizeof(words) / sizeof(words[0]));
        uint64_t seed = 0x9E3779B97F4A7C15ULL;
        const QByteArray root = ToNativePath(tree.Dir.path());
        for (int d = 0; d < kSmallFolders; ++d) {
            const QByteArray folder = root + "/src-" + QByteArray::number(d);
            if (::mkdir(folder.constData(), 0755) != 0)
                return false;
            for (int f = 0; f < kSmallPerFolder; ++f) {
                seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
                const int size = 100 + int((seed >> 33) % 1500);
                QByteArray text;
                text.reserve(size + 64);
                while (text.size() < size) {
                    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
                    text.append(words[(seed >> 33) % kWords]);
                    text.append(' ');
                }
                if ((d * kSmallPerFolder + f) % 100 == 0)
                    text.append("\nat the mountain harbour\n");
                const QByteArray path = folder + "/file-" + QByteArray::number(f) + ".txt";
                const int fd = ::open(path.constData(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
                if (fd < 0 || !NativeWriteAll(fd, text.constData(), size_t(text.size())))
                    return false;
                ::close(fd);
            }
        }
        QProcess warm;
        warm.setStandardOutputFile(QProcess::nullDevice());
        warm.start(QStringLiteral("grep"),
                   {QStringLiteral("-rlF"), QStringLiteral("-e"), QStringLiteral("x"), tree.Dir.path()});
        warm.waitForFinished(-1);
        return true;
    }();
    tree.Made = made;
    return tree;
}

// The pane's search with a phrase, case-sensitive, beside grep -rlF.
void BM_ContentSearch200kSmall(benchmark::State &state)
{
    const TSmallTree &tree = SmallTree();
    if (!tree.Made) {
        state.SkipWithError("could not make the tree");
        return;
    }
    PaneVsGrep(state, tree.Dir.path(), kLatePhrase, true);
    state.SetItemsProcessed(state.iterations() * kSmallFiles);
}

// Rounds of the pane and grep alternated; medians.
BENCHMARK(BM_Content_Absent_Case)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_Content_Absent_NoCase)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_Content_Late_Case)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_Content_Late_NoCase)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_Content_LateIK_NoCase)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_Content_Absent_NonAscii_NoCase)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_ContentSearch200kSmall)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

} // namespace

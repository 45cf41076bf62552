// The content search over 500 MB of text (125 files of 4 MB of reproducible
// pseudo-text, made once per process in $TMPDIR) beside `grep -rlF` and
// `grep -rliF` on the same files: a phrase that is in no file (every byte is
// read) and one that ends every file (every byte is read, every file listed).
// Then the search as the panel runs it (the engine's walk, masks and content
// test) over 200,000 small files beside `grep -rlF` on the same tree, where
// the cost per file counts more than the scan. The files are read once
// before the runs, so both sides read from the page cache.
#include "foundation/libTLPIDLFcts.h"
#include "models/FindFileContentScan.h"
#include "models/FindFileW.h"
#include "models/FindFileWTL.h"
#include "platform/nativefs/TLNativeFS.h"
#include "platform/nativefs/TLNativePath.h"

#include <benchmark/benchmark.h>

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

void ScanAll(benchmark::State &state, const char *phrase, TContentSearchOptions options, int expected)
{
    const TCorpus &corpus = Corpus();
    TContentCriteria criteria;
    criteria.SetPhrase(QString::fromUtf8(phrase));
    int found = 0;
    for (auto _ : state) {
        found = 0;
        for (const QString &file : corpus.Files)
            found += FileContainsPhrase(file, criteria.PhraseVariants(), options);
    }
    if (found != expected)
        state.SkipWithError("wrong number of files found");
    state.counters["files"] = found;
    state.SetBytesProcessed(state.iterations() * int64_t(kFiles) * kFileBytes);
}

void Grep(benchmark::State &state, const char *phrase, bool ignoreCase, const char *locale)
{
    const TCorpus &corpus = Corpus();
    QStringList args{ignoreCase ? QStringLiteral("-rliF") : QStringLiteral("-rlF"), QStringLiteral("-e"),
                     QString::fromUtf8(phrase), corpus.Dir.path()};
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QString::fromLatin1(locale));
    for (auto _ : state) {
        QProcess grep;
        grep.setProcessEnvironment(env);
        grep.setStandardOutputFile(QProcess::nullDevice());
        grep.start(QStringLiteral("grep"), args);
        grep.waitForFinished(-1);
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kFiles) * kFileBytes);
}

void BM_Content_Absent_Case(benchmark::State &s)
{
    ScanAll(s, kAbsentPhrase, csoCaseSensitive, 0);
}
void BM_Grep_Absent_Case(benchmark::State &s)
{
    Grep(s, kAbsentPhrase, false, "C.UTF-8");
}
void BM_Content_Absent_NoCase(benchmark::State &s)
{
    ScanAll(s, kAbsentPhrase, {}, 0);
}
void BM_Grep_Absent_NoCase(benchmark::State &s)
{
    Grep(s, kAbsentPhrase, true, "C.UTF-8");
}
void BM_Content_Late_Case(benchmark::State &s)
{
    ScanAll(s, kLatePhrase, csoCaseSensitive, kFiles);
}
void BM_Grep_Late_Case(benchmark::State &s)
{
    Grep(s, kLatePhrase, false, "C.UTF-8");
}
void BM_Content_Late_NoCase(benchmark::State &s)
{
    ScanAll(s, kLatePhrase, {}, kFiles);
}
void BM_Grep_Late_NoCase(benchmark::State &s)
{
    Grep(s, kLatePhrase, true, "C.UTF-8");
}
// An ASCII phrase with "i" or "k" without case is also matched against
// characters (U+0130, KELVIN SIGN), which decodes the text.
void BM_Content_LateIK_NoCase(benchmark::State &s)
{
    ScanAll(s, kLatePhraseIk, {}, kFiles);
}
void BM_Grep_LateIK_NoCase(benchmark::State &s)
{
    Grep(s, kLatePhraseIk, true, "C.UTF-8");
}
// A non-ASCII phrase without case: windows-1252 and UTF-8 characters.
void BM_Content_Absent_NonAscii_NoCase(benchmark::State &s)
{
    ScanAll(s, "ÉTÉ ZÈBRE", {}, 0);
}
void BM_Grep_Absent_NonAscii_NoCase(benchmark::State &s)
{
    Grep(s, "ÉTÉ ZÈBRE", true, "C.UTF-8");
}

// 200 folders of 1,000 files of 100 to 1,600 bytes of the same pseudo-text;
// every hundredth file holds the phrase near its end.
constexpr int kSmallFolders = 200;
constexpr int kSmallPerFolder = 1000;
constexpr int kSmallFiles = kSmallFolders * kSmallPerFolder;
constexpr int kSmallWithPhrase = kSmallFiles / 100;

struct TSmallTree
{
    QTemporaryDir Dir;
    bool Made = false;
};

const TSmallTree &SmallTree()
{
    static TSmallTree tree;
    static const bool made = [] {
        static const char *const words[] = {"the", "of", "river", "stone", "window", "garden", "light", "paper",
                                            "house", "green", "market", "road", "letter", "bridge", "table", "north",
                                            "forest", "lamp", "music", "field", "station", "a", "to", "with"};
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
        warm.start(QStringLiteral("grep"), {QStringLiteral("-rlF"), QStringLiteral("-e"), QStringLiteral("x"),
                                            tree.Dir.path()});
        warm.waitForFinished(-1);
        return true;
    }();
    tree.Made = made;
    return tree;
}

// The engine of the results model in the calling thread, as the search pane
// starts it with a phrase: every name, files only, case-sensitive.
void BM_ContentSearch200kSmall(benchmark::State &state)
{
    InitGlobalVariables();
    const TSmallTree &tree = SmallTree();
    if (!tree.Made) {
        state.SkipWithError("could not make the tree");
        return;
    }
    TFindFileWTL engine;
    engine.Criteria().Files.SetLocation(tree.Dir.path());
    engine.Criteria().Content.SetPhrase(QString::fromUtf8(kLatePhrase));
    engine.Criteria().Content.Options = csoCaseSensitive;
    int64_t matches = 0;
    engine.OnFileMatchEx = [&](QObject *, const TFileDetails &, const WIN32_FIND_DATAW &, PCItemIDList) { ++matches; };
    for (auto _ : state) {
        matches = 0;
        engine.Execute();
        if (matches != kSmallWithPhrase) {
            state.SkipWithError("wrong number of files found");
            return;
        }
    }
    state.counters["files"] = double(matches);
    state.SetItemsProcessed(state.iterations() * kSmallFiles);
}

void BM_Grep200kSmall(benchmark::State &state)
{
    const TSmallTree &tree = SmallTree();
    if (!tree.Made) {
        state.SkipWithError("could not make the tree");
        return;
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    int64_t lines = 0;
    for (auto _ : state) {
        QProcess grep;
        grep.setProcessEnvironment(env);
        grep.start(QStringLiteral("grep"), {QStringLiteral("-rlF"), QStringLiteral("-e"), QString::fromUtf8(kLatePhrase),
                                            tree.Dir.path()});
        grep.waitForFinished(-1);
        lines = grep.readAllStandardOutput().count('\n');
        if (grep.exitStatus() != QProcess::NormalExit || lines != kSmallWithPhrase) {
            state.SkipWithError("grep did not list the files");
            return;
        }
    }
    state.counters["files"] = double(lines);
    state.SetItemsProcessed(state.iterations() * kSmallFiles);
}

#define CONTENT_BENCH(name) BENCHMARK(name)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0)
CONTENT_BENCH(BM_Content_Absent_Case);
CONTENT_BENCH(BM_Grep_Absent_Case);
CONTENT_BENCH(BM_Content_Absent_NoCase);
CONTENT_BENCH(BM_Grep_Absent_NoCase);
CONTENT_BENCH(BM_Content_Late_Case);
CONTENT_BENCH(BM_Grep_Late_Case);
CONTENT_BENCH(BM_Content_Late_NoCase);
CONTENT_BENCH(BM_Grep_Late_NoCase);
CONTENT_BENCH(BM_Content_LateIK_NoCase);
CONTENT_BENCH(BM_Grep_LateIK_NoCase);
CONTENT_BENCH(BM_Content_Absent_NonAscii_NoCase);
CONTENT_BENCH(BM_Grep_Absent_NonAscii_NoCase);
BENCHMARK(BM_ContentSearch200kSmall)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(7);
BENCHMARK(BM_Grep200kSmall)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(7);

} // namespace

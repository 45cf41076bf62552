// Building the work list of a copy over 100,000 entries (1,000 folders of
// 99 files) with the file sizes; the goal is under 2 s. The tree is made
// once; the listing runs warm.
#include "fileops/trdFileOperationsWalk.h"
#include "platform/nativefs/TLNativePath.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Answers for the user so that the walk runs without a dialog: Ask settles each question with
// dmmrCancel, and AskNukeOnDelete refuses.
class TSilentQuestions : public IFileOpWalkQuestions
{
public:
    void Ask(TFileOpQuestion &q) override { q.Answer = dmmrCancel; }
    bool AskNukeOnDelete(const QString &) override { return false; }
};

constexpr int kFolders = 1000;
constexpr int kFilesPerFolder = 99;

// The lambda initialising root runs on the first call only, so later calls just return the path.
// dir must stay declared before root, whose initialiser reads dir.path().
const QString &Tree()
{
    static QTemporaryDir dir;
    static const QString root = [] {
        const QString top = dir.path() + QStringLiteral("/tree");
        const QByteArray t = ToNativePath(top);
        ::mkdir(t.constData(), 0755);
        for (int d = 0; d < kFolders; ++d) {
            const QByteArray folder = t + "/folder-" + QByteArray::number(d);
            ::mkdir(folder.constData(), 0755);
            for (int f = 0; f < kFilesPerFolder; ++f) {
                const QByteArray p = folder + "/file-" + QByteArray::number(f) + ".dat";
                const int fd = ::open(p.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
                if (fd < 0)
                    continue;
                // Sizes run from 0 to 900 bytes and repeat every ten files: file-37 gets 7 * 100 =
                // 700. No data is written, only the length set.
                [[maybe_unused]] const int r = ::ftruncate(fd, (f % 10) * 100); // a few sizes
                ::close(fd);
            }
        }
        return top;
    }();
    return root;
}

void BM_WorkList100000Entries(benchmark::State &state)
{
    // Fetched ahead of the loop to keep the building of the tree out of the measured time.
    const QString &tree = Tree();
    size_t entries = 0;
    for (auto _ : state) {
        TSilentQuestions questions;
        std::atomic<bool> cancel{false};
        TFileOpPolicies policies;
        TFileOpCounters counters;
        // items and walk share the same questions, cancel flag, policies and counters, all made
        // anew so that no pass inherits state from the one before.
        TFileOperationItems items(TRealFileSystem::Instance(), questions, cancel, policies, counters);
        TFileOperationsWalk walk(items, TRealFileSystem::Instance(), questions, cancel, policies, counters);
        walk.Kind = okCopy;
        walk.ListPaths = {tree};
        walk.DestPath = QStringLiteral("/nonexistent-destination");
        walk.PopulateFileList();
        entries = walk.arrFileList.size();
        benchmark::DoNotOptimize(walk.arrFileList.data());
    }
    // Taken from the last pass, not summed. Below the root there are 1,000 folders + 1,000 * 99
    // files = 100,000 entries.
    state.counters["entries"] = double(entries);
}
BENCHMARK(BM_WorkList100000Entries)->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace

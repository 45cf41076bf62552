// The folder tree: a click on the expander of a folder holding 10,000
// sub-folders, up to the painted tree. Beside it the usual forms of a
// folder tree elsewhere: a plain readdir of the folder keeping the
// directories, and a QFileSystemModel of the folder in a QTreeView (read on
// its own thread) until its rows are there and painted.
#include "foundation/libTLPIDLFcts.h"
#include "navigation/frmShellTree.h"
#include "platform/nativefs/TLNativePath.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileSystemModel>
#include <QImage>
#include <QTemporaryDir>
#include <QTreeView>

#include <algorithm>
#include <cstring>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>

namespace {

constexpr int kFolders = 10000;

// kFolders sub-folders "folder-<n>", made once per process.
const QString &BigFolder()
{
    // Declared before path because the lambda below reads it. Being static, it keeps the folders
    // on disk until the process ends, when its destructor removes them.
    static QTemporaryDir dir;
    // The lambda runs on the first call only, so a failure is remembered too: later callers get
    // the same empty string and no second attempt.
    static const QString path = [&] {
        const QByteArray root = ToNativePath(dir.path()) + "/big";
        ::mkdir(root.constData(), 0755);
        for (int i = 0; i < kFolders; ++i) {
            const QByteArray p = root + "/folder-" + QByteArray::number(i);
            // Also catches a failed mkdir of the parent just above, whose own result is not looked
            // at: without the parent, folder-0 cannot be made.
            if (::mkdir(p.constData(), 0755) != 0)
                return QString();
        }
        return FromNativePath(root);
    }();
    return path;
}

void Paint(QWidget *viewport)
{
    // Rendering into an image paints at once, inside the caller's timing, instead of waiting for a
    // paint event.
    QImage img(viewport->size(), QImage::Format_ARGB32_Premultiplied);
    viewport->render(&img);
    benchmark::DoNotOptimize(img.constBits());
}

void BM_TreeExpand10kFolders(benchmark::State &state)
{
    const QString folder = BigFolder();
    if (folder.isEmpty()) {
        state.SkipWithError("could not make the folders");
        return;
    }
    InitGlobalVariables();
    TframeShellTree tree;
    tree.resize(300, 800);
    tree.InitShellTree();
    tree.show();
    PItemIDList pidl = GetPIDLFromPath(folder);
    tree.SelectNodeByPIDL(pidl);
    ILFree(pidl);
    PShellNode node = tree.GetShellNode(tree.TreeView->currentIndex());
    // The selection may have ended on another node, so the path is compared before anything is
    // timed.
    if (!node || GetPathNameFromAbsoluteID(node->FullPIDL) != folder) {
        state.SkipWithError("the folder is not in the tree");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        // The index is asked for again from the node at each use, since a QModelIndex should not
        // be kept across changes to its model.
        tree.RefreshNode(tree.NodeIndex(node));
        // Painted while the clock is stopped, so that work left over from the refresh is not
        // charged to the expansion.
        Paint(tree.TreeView->viewport());
        state.ResumeTiming();
        tree.TreeView->expand(tree.NodeIndex(node)); // what the click on the expander does
        Paint(tree.TreeView->viewport());
        state.PauseTiming();
        if (node->Children.size() != size_t(kFolders)) {
            state.SkipWithError("the folder's children are not all there");
            return;
        }
        state.ResumeTiming();
    }
    state.counters["goal_ms"] = 300;
    state.SetItemsProcessed(state.iterations() * kFolders);
}
BENCHMARK(BM_TreeExpand10kFolders)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_PeerReaddirFolders(benchmark::State &state)
{
    const QByteArray folder = ToNativePath(BigFolder());
    for (auto _ : state) {
        DIR *d = ::opendir(folder.constData());
        if (!d) {
            state.SkipWithError("opendir failed");
            return;
        }
        std::vector<QString> names;
        while (dirent *e = ::readdir(d)) {
            // The entry type from readdir spares a stat per name. The two dot entries are
            // directories as well and would make the count 10,002.
            if (e->d_type == DT_DIR && std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                names.push_back(FromNativePath(QByteArray(e->d_name)));
        }
        ::closedir(d);
        // Compares character by character, so folder-10 comes before folder-2.
        std::sort(names.begin(), names.end(),
                  [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
        if (names.size() != size_t(kFolders)) {
            state.SkipWithError("not every folder read");
            return;
        }
        benchmark::DoNotOptimize(names.data());
    }
    state.SetItemsProcessed(state.iterations() * kFolders);
}
BENCHMARK(BM_PeerReaddirFolders)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_PeerQFileSystemModelTree(benchmark::State &state)
{
    const QString folder = BigFolder();
    // The folder's parent becomes the view's root, which leaves the folder itself as a row that
    // can be expanded.
    const QString parent = folder.left(folder.lastIndexOf(QLatin1Char('/')));
    for (auto _ : state) {
        // A new model each round starts with no rows cached; building it and the view is part of
        // the time.
        QFileSystemModel model;
        model.setFilter(QDir::Dirs | QDir::NoDotAndDotDot);
        QTreeView view;
        view.resize(300, 800);
        view.setModel(&model);
        view.setUniformRowHeights(true);
        view.show();
        view.setRootIndex(model.setRootPath(parent));
        const QModelIndex index = model.index(folder);
        view.expand(index);
        QElapsedTimer t;
        t.start();
        // Rows read on the model's thread arrive through the event loop, so events must be
        // processed here. After 20 seconds the wait ends and the count check below reports the
        // failure.
        while (model.rowCount(index) < kFolders && t.elapsed() < 20000) {
            model.fetchMore(index);
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        if (model.rowCount(index) != kFolders) {
            state.SkipWithError("the model did not list every folder");
            return;
        }
        Paint(view.viewport());
    }
    state.SetItemsProcessed(state.iterations() * kFolders);
}
BENCHMARK(BM_PeerQFileSystemModelTree)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

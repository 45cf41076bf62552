// The folder pop-up of a folder with 5,000 sub-folders: listed, sorted, sized
// and painted as the breadcrumb bar opens it (icons arrive later), beside a
// plain QListView over the same names listed with QDir.
#include "navigation/FormSpComboVT.h"

#include "foundation/MPThreadManagerTL.h"
#include "foundation/libTLPIDLFcts.h"
#include "models/frmLVShellModel.h"
#include "platform/nativefs/TLNativePath.h"
#include "ui/TLSkins.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCollator>
#include <QDir>
#include <QImage>
#include <QListView>
#include <QPixmap>
#include <QStringListModel>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <algorithm>
#include <memory>

namespace {

constexpr int kFolders = 5000;

// "Folder <n>" with mixed case, so the case-blind sort has work to do.
const QString &FiveThousandFolders()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        const QByteArray root = ToNativePath(dir.path());
        for (int i = 0; i < kFolders; ++i) {
            const QByteArray name = (i % 2 ? "folder " : "Folder ") + QByteArray::number((i * 7919) % 100003);
            if (::mkdir((root + '/' + name).constData(), 0755) != 0)
                return QString();
        }
        return dir.path();
    }();
    return path;
}

// The constraints the breadcrumb bar gives its pop-ups.
void Constrain(QWidget &w)
{
    w.setMaximumSize(PxlDPI(300), PxlDPI(400));
    w.setMinimumSize(PxlDPI(120), 0);
}

void BM_PopupFillAndPaint5000(benchmark::State &state)
{
    const QString folder = FiveThousandFolders();
    if (folder.isEmpty()) {
        state.SkipWithError("cannot make the folders");
        return;
    }
    InitGlobalVariables();
    TIShellFolderList model;
    int rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto popup = std::make_unique<TPopupComboVT>();
        Constrain(*popup);
        popup->ModelInUse = &model;
        popup->SetIsPIDLEnum(true);
        PItemIDList root = GetPIDLFromPath(folder);
        state.ResumeTiming();
        try {
            popup->SetRootPIDL(root);
        } catch (const Exception &e) {
            state.SkipWithError(e.what());
            return;
        }
        popup->move(10, 10);
        popup->FormResize();
        popup->CorrectFormPosition(10);
        const QPixmap picture = popup->grab();
        benchmark::DoNotOptimize(picture.cacheKey());
        state.PauseTiming();
        rows = popup->GetItemCount();
        if (rows != kFolders || picture.isNull()) {
            state.SkipWithError("the pop-up did not list every folder");
            return;
        }
        popup.reset(); // drops the icon requests still queued
        state.ResumeTiming();
    }
    state.counters["goal_ms"] = 150;
    state.counters["rows"] = rows;
}
BENCHMARK(BM_PopupFillAndPaint5000)->Unit(benchmark::kMillisecond)->Iterations(10);

// The usual Qt form: the names from QDir, sorted by a collator, in a list view.
void BM_PeerListViewFillAndPaint5000(benchmark::State &state)
{
    const QString folder = FiveThousandFolders();
    int rows = 0;
    for (auto _ : state) {
        QListView view;
        view.setUniformItemSizes(true);
        Constrain(view);
        view.resize(PxlDPI(300), PxlDPI(400));
        QStringListModel names;
        QStringList list = QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
        QCollator collator;
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        std::sort(list.begin(), list.end(), collator);
        names.setStringList(list);
        view.setModel(&names);
        const QPixmap picture = view.grab();
        benchmark::DoNotOptimize(picture.cacheKey());
        rows = names.rowCount();
    }
    if (rows != kFolders)
        state.SkipWithError("the peer did not list every folder");
    state.counters["rows"] = rows;
}
BENCHMARK(BM_PeerListViewFillAndPaint5000)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

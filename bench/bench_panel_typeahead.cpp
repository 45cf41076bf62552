// Type-ahead over 100,000 items whose only match is the last one: one key
// press through the list layer's report control, the layer asking its owner
// for each name as a panel would (goal: under 50 ms); and the search alone
// over the layer's text query.
#include "panel/frmLVSyncs.h"
#include "panel/frmLVSyncsInput.h"

#include <benchmark/benchmark.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>

#include <memory>
#include <vector>

namespace {

constexpr int32_t kItems = 100000;

// The text handler captures this, so a fixture has to stay where it was built. Layer is a child of
// Window, which owns and deletes it.
struct TLayerFixture
{
    QWidget Window;
    TfrmLVSyncsManager *Layer;
    std::vector<QString> Names;

    TLayerFixture()
    {
        Window.resize(800, 600);
        Layer = new TfrmLVSyncsManager(&Window);
        Layer->setGeometry(0, 0, 800, 600);
        Names.reserve(kItems);
        // Indexes 0 to 99,998 get "document 000000.txt" to "document 099998.txt", so a search for
        // "z" from the top misses 99,999 names before it reaches index 99,999.
        for (int32_t i = 0; i < kItems - 1; ++i)
            Names.push_back(QStringLiteral("document %1.txt").arg(i, 6, 10, QLatin1Char('0')));
        Names.push_back(QStringLiteral("Zebra.txt"));
        Layer->OnLVQueryGetText = [this](int32_t i, int32_t column, QString &text) {
            // For another column or an index out of range, text is left as the caller passed it.
            if (column == 0 && i >= 0 && i < int32_t(Names.size()))
                text = Names[size_t(i)];
        };
        Layer->SetViewMode(vmReport);
        Window.show();
        Layer->SetItemsCount(kItems);
        QApplication::processEvents();
    }
};

void BM_TypeAheadThroughTheLayer(benchmark::State &state)
{
    TLayerFixture f;
    QAbstractItemView *view = f.Layer->CurrentListView();
    for (auto _ : state) {
        state.PauseTiming();
        // The previous round left the focus on the last item. Without moving it back, the check
        // after the key press would pass even if nothing had been found.
        f.Layer->SetFocusedItemIndex(0);
        f.Layer->IncrementalSearch().Timeout();
        state.ResumeTiming();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Z, Qt::NoModifier, QStringLiteral("z"));
        // sendEvent returns after the view has handled the key, so the handling falls inside the
        // timed part and the focus can be read at once.
        QApplication::sendEvent(view, &press);
        if (f.Layer->GetFocusedItemIndex() != kItems - 1)
            state.SkipWithError("the last item was not found");
    }
    state.counters["items"] = kItems;
}
BENCHMARK(BM_TypeAheadThroughTheLayer)->Unit(benchmark::kMillisecond);

void BM_TypeAheadSearchOnly(benchmark::State &state)
{
    TLayerFixture f;
    for (auto _ : state) {
        // Unlike in BM_TypeAheadThroughTheLayer, this call is part of the measured time.
        f.Layer->IncrementalSearch().Timeout();
        const int32_t hit = f.Layer->IncrementalSearch().KeyPress(QStringLiteral("z"), 0, kItems,
                                                                  [&f](int32_t i) { return f.Layer->QueryText(i, 0); });
        benchmark::DoNotOptimize(hit);
    }
}
BENCHMARK(BM_TypeAheadSearchOnly)->Unit(benchmark::kMillisecond);

} // namespace

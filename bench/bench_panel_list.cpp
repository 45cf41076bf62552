// The list layer over a million items: setting the count, the first paint of
// the report view, and how much one paint asks the owner (data() calls and
// text queries, against the rows and columns on screen).
#include "panel/frmLVSyncsModel.h"

#include "BenchPanel.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QListView>
#include <QTreeView>

#include <memory>

namespace {

constexpr int32_t kItems = 1000000;

struct TBenchLayer : TBenchLayerWindow
{
    int64_t TextCalls = 0;

    TBenchLayer()
    {
        Layer->OnLVQueryGetText = [this](int32_t i, int32_t column, QString &text) {
            ++TextCalls;
            if (column == 0)
                text = QStringLiteral("file-%1.dat").arg(i);
            else if (column == 2)
                text = QString::number(int64_t(i) * 1024);
        };
        Layer->OnQuerySelectedState = [](int32_t i, bool &s) { s = (i % 7) == 0; };
        Show();
    }
};

void BM_SetItemsCount1M(benchmark::State &state)
{
    TBenchLayer b;
    for (auto _ : state) {
        state.PauseTiming();
        b.Layer->SetItemsCount(0);
        state.ResumeTiming();
        b.Layer->SetItemsCount(kItems);
    }
    state.counters["goal_ms"] = 20;
}
BENCHMARK(BM_SetItemsCount1M)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_FirstPaintReport1M(benchmark::State &state)
{
    TBenchLayer b;
    uint64_t dataCalls = 0;
    int64_t textCalls = 0;
    for (auto _ : state) {
        state.PauseTiming();
        b.Layer->SetItemsCount(0);
        b.Paint();
        b.Layer->SetItemsCount(kItems);
        b.Layer->ItemModel()->ResetDataCalls();
        b.TextCalls = 0;
        state.ResumeTiming();
        b.Paint(); // lays the million rows out, then paints the visible ones
        state.PauseTiming();
        dataCalls = b.Layer->ItemModel()->DataCalls();
        textCalls = b.TextCalls;
        state.ResumeTiming();
    }
    const QRect row = b.Layer->GetDisplayRect(0);
    const int visibleRows = row.height() > 0 ? b.Layer->VirtualTree()->viewport()->height() / row.height() + 1 : 0;
    state.counters["goal_ms"] = 100;
    state.counters["data_calls"] = double(dataCalls);
    state.counters["text_queries"] = double(textCalls);
    state.counters["visible_rows"] = visibleRows;
    state.counters["columns"] = b.Layer->ItemModel()->columnCount();
}
BENCHMARK(BM_FirstPaintReport1M)->Unit(benchmark::kMillisecond)->Iterations(10);

// A repaint after scrolling to the middle: what one paint of 1M rows costs
// once laid out.
void BM_RepaintReport1MMiddle(benchmark::State &state)
{
    TBenchLayer b;
    b.Layer->SetItemsCount(kItems);
    b.Layer->SetFocusedItemIndex(kItems / 2);
    b.Layer->MakeVisible(kItems / 2, false);
    b.Paint();
    for (auto _ : state) {
        b.TextCalls = 0;
        b.Paint();
    }
    state.counters["text_queries"] = double(b.TextCalls);
}
BENCHMARK(BM_RepaintReport1MMiddle)->Unit(benchmark::kMillisecond);

// Switching a million items from the report to thumbnails and painting the
// tiles: the tile view lays out every cell once.
void BM_SwitchToThumbs1M(benchmark::State &state)
{
    TBenchLayer b;
    b.Layer->SetItemsCount(kItems);
    b.Layer->SetFocusedItemIndex(kItems / 2);
    b.Paint();
    for (auto _ : state) {
        b.Layer->SetViewMode(vmThumbs);
        QWidget *viewport = b.Layer->SmartView()->viewport();
        QImage img(viewport->size(), QImage::Format_ARGB32_Premultiplied);
        viewport->render(&img);
        state.PauseTiming();
        b.Layer->SetViewMode(vmReport);
        b.Paint();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SwitchToThumbs1M)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

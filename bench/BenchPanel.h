// A list layer in a window of its own, painted the way the screen would
// paint its report view, for the benchmarks of the file panel.
#pragma once

#include "panel/frmLVSyncs.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QTreeView>
#include <QWidget>

#include <memory>

struct TBenchLayerWindow
{
    std::unique_ptr<QWidget> Window;
    TfrmLVSyncsManager *Layer = nullptr;

    TBenchLayerWindow()
    {
        Window = std::make_unique<QWidget>();
        Window->resize(1000, 700);
        Layer = new TfrmLVSyncsManager(Window.get());
        Layer->setGeometry(0, 0, 1000, 700);
    }
    // Shows the window with the report view.
    void Show()
    {
        Layer->SetViewMode(vmReport);
        Window->show();
    }
    // Paints the report view's viewport.
    void Paint()
    {
        QWidget *viewport = Layer->VirtualTree()->viewport();
        QImage img(viewport->size(), QImage::Format_ARGB32_Premultiplied);
        viewport->render(&img);
        benchmark::DoNotOptimize(img.constBits());
    }
};

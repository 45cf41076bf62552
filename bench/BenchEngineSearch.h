// The search engine alone over a folder, its matches only counted: what a
// results model or a pane adds on top is the difference to this.
#pragma once

#include "models/FindFileWTL.h"

#include <QCoreApplication>

#include <atomic>

class TBenchEngineSearch
{
public:
    TBenchEngineSearch(const QString &root, const QString &mask)
    {
        FEngine.Criteria().Files.SetLocation(root);
        FEngine.Criteria().Files.SetFileName(mask);
        FEngine.Threaded = true;
        FEngine.OnFileMatchEx = [this](QObject *, const TFileDetails &, const WIN32_FIND_DATAW &, PCItemIDList) {
            FMatches.fetch_add(1, std::memory_order_relaxed);
        };
        FEngine.OnSearchFinish = [this](QObject *) { FFinished = true; };
    }
    // One threaded walk to its end; the matches it reported.
    int Run()
    {
        FFinished = false;
        FMatches = 0;
        FEngine.Execute();
        while (!FFinished)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        return FMatches.load();
    }

private:
    TFindFileWTL FEngine;
    std::atomic<int> FMatches{0};
    bool FFinished = false;
};

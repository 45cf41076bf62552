// One copy through the file-operation worker, as the panel starts it: the
// work list, the walk, a progress snapshot in the interface thread after
// every file, and the worker's own end.
#pragma once

#include "fileops/frmFileOperationsProgress.h"
#include "fileops/trdFileOperations.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QStringList>

// Seconds from the start to the worker's end; the pause before the end
// alert is left out. Negative when the worker did not finish its work or
// reported a problem.
inline double TimeWorker(const QStringList &sources, const QString &dstFolder)
{
    QElapsedTimer t;
    t.start();
    auto *worker = new TtrdFileOperations();
    worker->ShowDesktopAlert = false;
    worker->ProgressWindow()->EndPauseMs = 0;
    worker->OperationKind = okCopy;
    worker->ListPaths = sources;
    worker->DestPath = dstFolder;
    bool failed = false;
    QEventLoop loop;
    QObject::connect(worker, &TtrdFileOperations::OperationEnded, &loop, [&] {
        // (The window's closing at the end sets the cancel flag: a cancel
        // that stopped the work shows in what the copy left out.)
        failed = !worker->EveryOpAreDone.load() || worker->Counters().NbProblems > 0;
        loop.quit();
    });
    worker->start();
    loop.exec();
    const double seconds = t.nsecsElapsed() / 1e9;
    return failed ? -1 : seconds;
}

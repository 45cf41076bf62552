#include "fileops/trdFileOperations.h"

#include "fileops/frmFileOperationsProgress.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QPointer>

// Interim body: the engine is wired in by the worker's own change.
class TtrdFileOperations::TQuestionBridge
{
};

TtrdFileOperations::TtrdFileOperations(TFileSystem *fs) : FFS(fs)
{
    if (!FFS) {
        FOwnFS = std::make_unique<TRealFileSystem>();
        FFS = FOwnFS.get();
    }
    connect(this, &QThread::finished, this, &QObject::deleteLater);
}

TtrdFileOperations::~TtrdFileOperations()
{
    for (PItemIDList p : ListFullPIDLs)
        ILFree(p);
    for (PItemIDList p : ListPIDLsForShortCut)
        ILFree(p);
    ILFree(DestPathPIDL);
}

void TtrdFileOperations::SetCurDir(const QString &value)
{
    if (!value.isEmpty() && QFileInfo(value).isDir())
        FCurDir = value;
}

void TtrdFileOperations::UpdateForm() {}

QString TtrdFileOperations::OperationWord(TOperationKind kind)
{
    (void)kind;
    return QString();
}

QString TtrdFileOperations::SizeText(int64_t bytes)
{
    return QString::number(bytes);
}

void TtrdFileOperations::Execute()
{
    EveryOpAreDone = true;
}

bool StartFileOperationWorker(const std::function<void(TtrdFileOperations &worker)> &configure, bool background)
{
    auto *worker = new TtrdFileOperations();
    if (configure)
        configure(*worker);
    QEventLoop loop;
    QPointer<TtrdFileOperations> guard(worker);
    if (!background)
        QObject::connect(worker, &QObject::destroyed, &loop, &QEventLoop::quit);
    worker->start();
    if (!background && guard)
        loop.exec();
    return true;
}

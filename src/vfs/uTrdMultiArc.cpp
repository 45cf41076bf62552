#include "vfs/uTrdMultiArc.h"

#include "fileops/frmFileOperationsProgress.h"
#include "foundation/libFileFolderFcts.h"
#include "platform/lang/TLLanguage.h"
#include "platform/nativefs/TLNativeFS.h"
#include "platform/nativefs/TLNativePath.h"
#include "vfs/uArcSevenZipNonWinFS.h"
#include "vfs/uWcxPlugin.h"

#include <QEvent>
#include <QFileInfo>
#include <QPushButton>
#include <QScopeGuard>

#include <cerrno>
#include <exception>
#include <memory>
#include <sys/stat.h>

namespace {

QString FailureText(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const Exception &e) {
        return e.Message();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return TLText("TLOpsTrdErrUnk");
}

// A fresh handler for one archive of the run; null for a kind no handler
// serves here.
std::unique_ptr<TBaseNonWinFS> HandlerFor(TNonWinFSType Type, const QString &PluginPath)
{
    switch (Type) {
    case nwtARCWCX: {
        auto h = std::make_unique<TArcWCXNonWinFS>();
        h->SetNonFSPIPath(PluginPath);
        return h;
    }
    case nwtARCTLX:
        return std::make_unique<TArcSevenZipNonWinFS>();
    default:
        return nullptr;
    }
}

QString WithoutTrailingDelimiter(const QString &Path)
{
    QString p = Path;
    while (p.size() > 1 && p.endsWith(u'/'))
        p.chop(1);
    return p;
}

} // namespace

namespace {

// Notes the user's cancel requests made by closing the progress window.
class TCloseWatcher final : public QObject
{
public:
    TCloseWatcher(QObject *Parent, std::atomic<bool> &Asked) : QObject(Parent), FAsked(Asked) {}

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override
    {
        if (Event->type() == QEvent::Close)
            FAsked = true;
        return QObject::eventFilter(Watched, Event);
    }

private:
    std::atomic<bool> &FAsked;
};

} // namespace

TTrdMultiArc::TTrdMultiArc()
{
    if (TfrmFileOpProgr *w = ProgressWindow()) {
        // The window's own handler runs first and sets the flag only once
        // the user confirmed.
        if (w->btnCancel)
            connect(w->btnCancel, &QPushButton::clicked, this, [this, w] {
                if (w->bCancel())
                    FUserCancelled = true;
            });
        w->installEventFilter(new TCloseWatcher(w, FUserCancelled));
    }
}

QString TTrdMultiArc::CreateFolderForArchive(const QString &Destination, const QString &ArcPath)
{
    const QString parent = WithoutTrailingDelimiter(Destination);
    if (!NativeDirectoryExists(parent)) {
        const TCreateDirResult made = TLForceDirectories(parent);
        if (made != cdrDone && made != cdrAlreadyExists)
            return {};
    }
    const QString base = (parent == QLatin1String("/") ? QString() : parent) + u'/' +
                         QFileInfo(WithoutTrailingDelimiter(ArcPath)).completeBaseName();
    // mkdir refuses an existing name, so a folder made meanwhile by someone
    // else is never taken over: the next number is tried instead.
    for (int n = 0; n < 100000; ++n) {
        const QString candidate = n == 0 ? base : base + u'[' + QString::number(n) + u']';
        if (NativePathExists(candidate))
            continue;
        if (::mkdir(ToNativePath(candidate).constData(), 0777) == 0)
            return candidate;
        if (errno != EEXIST)
            return {};
    }
    return {};
}

void TTrdMultiArc::RunOperation()
{
    FMultiOpAreDone = false;
    // Whatever ends the run, a caller that waits must see it end.
    struct TDone
    {
        std::atomic<bool> &Flag;
        ~TDone() { Flag = true; }
    } done{FMultiOpAreDone};

    if (Cancelled())
        return;
    if (NativeFileExists(adstFullPath))
        adstFullPath = QFileInfo(adstFullPath).path();
    ActOnExistingDestination = aqConfirmAll;

    switch (Operation) {
    case opExtract:
        RunExtractions();
        break;
    case opInsert:
        RunInsertion();
        break;
    default:
        break;
    }
}

void TTrdMultiArc::NoteFailedArchive(const QString &ArcPath, const QString &Message)
{
    FRunLog += ArcPath + QStringLiteral(" - ") + Message + QStringLiteral("\r\n");
    FRunOnError = true;
    if (!FFailedArchives.contains(ArcPath))
        FFailedArchives << ArcPath;
}

void TTrdMultiArc::RunExtractions()
{
    const QString runDestination = adstFullPath;
    const QString runPassword = Password();
    FRunLog.clear();
    FRunOnError = false;
    FFailedArchives.clear();

    for (const TArcToUnarc &arc : std::as_const(ArcsToUnPack)) {
        if (Cancelled())
            break;
        if (arc.ArcPath.isEmpty())
            continue;
        Init();
        // A password typed for one archive does not carry over to the next.
        SetPassword(runPassword);
        dmLog = FRunLog;
        dmConfirmationAnswer = dmmrNone;
        std::unique_ptr<TBaseNonWinFS> handler = HandlerFor(arc.ArcHandlerType, arc.ArcHandler);
        if (!handler)
            continue;
        // A packer plug-in keeps its state in itself and serves one
        // extraction at a time: one that is busy elsewhere skips this archive.
        const bool throughPlugin = arc.ArcHandlerType == nwtARCWCX;
        if (throughPlugin && !TArcWCXNonWinFS::ClaimPluginForRun(arc.ArcHandler)) {
            NoteFailedArchive(arc.ArcPath, TLText("TLArcErrPluginBusy"));
            continue;
        }
        const auto releasePlugin = qScopeGuard([&] {
            if (throughPlugin)
                TArcWCXNonWinFS::ReleasePluginForRun(arc.ArcHandler);
        });

        // Setting up the archive: a failure here skips only this archive.
        bool ready = false;
        try {
            QString destination = runDestination;
            if (CreateFolderToUnArc) {
                destination = CreateFolderForArchive(runDestination, arc.ArcPath);
                if (destination.isEmpty())
                    throw ENonWinFSError(
                        TLFillPercentS(TLText("TLOpsTrdErrCreateDir"),
                                       {WithoutTrailingDelimiter(runDestination) + u'/' +
                                        QFileInfo(WithoutTrailingDelimiter(arc.ArcPath)).completeBaseName()}));
            }
            adstFullPath = destination;
            handler->Password = runPassword;
            // Opening may ask for a password with a dialog of the handler's
            // own, which only the user-interface thread may show; the
            // handler comes back to this worker once the call has returned.
            std::exception_ptr openFailure;
            TBaseNonWinFS *opening = handler.get();
            Synchronize([opening, &arc, &openFailure] {
                try {
                    opening->OpenNonWinFS(arc.ArcPath);
                } catch (...) {
                    openFailure = std::current_exception();
                }
            });
            if (openFailure)
                std::rethrow_exception(openFailure);
            aSrcFullPath.reset();
            aContainerPath = arc.ArcPath;
            aNonFSRootDir.clear();
            ready = true;
        } catch (...) {
            FRunLog = dmLog;
            NoteFailedArchive(arc.ArcPath, FailureText(std::current_exception()));
        }

        if (ready) {
            NonWinFSObject = handler.release();
            std::exception_ptr failure;
            try {
                TTrdNonFS::RunOperation();
            } catch (...) {
                failure = std::current_exception();
            }
            delete NonWinFSObject;
            NonWinFSObject = nullptr;
            if (failure) {
                QString message = FailureText(failure);
                FRunLog = dmLog;
                if (Cancelled()) {
                    // Cancel in one of the run's questions, or in the window.
                    if (FUserCancelled || dmConfirmationAnswer == dmmrCancel) {
                        FRunOnError = true;
                        break;
                    }
                    // An entry failed and the handler stopped this archive
                    // (its own log of the entry is gone with the stop); the
                    // run itself goes on.
                    Control()->SetCancel(false);
                    message = TLText("TLArcErrBadData");
                }
                NoteFailedArchive(arc.ArcPath, message);
                // The extraction reports its own failure; Cancel there ends
                // the run, OK goes on with the next archive.
                dmLog = FRunLog;
                dmAnyMessage = arc.ArcPath + QStringLiteral("\r\n") + message;
                if (DisplayMessage(msgError, arc.ArcPath, QString()) == dmmrCancel)
                    TerminateThread();
            } else {
                FRunLog = dmLog;
                FRunOnError = FRunOnError || LastOperOnError.load();
            }
        }
    }

    adstFullPath = runDestination;
    dmLog = FRunLog;
    LastOperOnError = FRunOnError;
    if (!FFailedArchives.isEmpty()) {
        NbProblems.fetch_add(FFailedArchives.size());
        // The end alert reads the names in the user-interface thread.
        const QStringList failed = FFailedArchives;
        Synchronize([this, failed] { ProblemItems << failed; });
    }
}

void TTrdMultiArc::RunInsertion()
{
    // Only the built-in handler writes new archives: a packer plug-in's
    // insertion does nothing, and running it would report a success.
    if (FCompressionInfos.ArcType != nwtARCTLX) {
        LastOperOnError = true;
        DisplayMessageDirect({btOK}, dtError, TLText("TLErrNonFSPluginUnsupported"), QString(), QString());
        return;
    }
    adstFullPath = FCompressionInfos.DestMask;
    NonWinFSObject = new TArcSevenZipNonWinFS();
    TTrdNonFS::RunOperation();
}

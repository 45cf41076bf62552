// Changing an open archive: adding, renaming, deleting and new folders, each
// written whole into a new file beside the archive that then replaces it.
//
// The library rewrites the archive from a batch list: positions below the
// archive's entry count stand for the entries in archive order (nullptr
// keeps one as it is), positions from there on are new entries. The new
// archive goes into a temporary file in the folder of the resolved archive
// (a symbolic link keeps pointing to it), is flushed, gets the old file's
// mode and owner, and rename(2) puts it in the old file's place in one
// step: until then the old archive is untouched, and every failure before
// removes the temporary file. The file goes through the program's one safe
// writer (T7zArchiveFile, as every new archive does): it has no name until
// it is whole (or a temporary name of ours, locked while written), so what a
// killed run leaves is swept away the next time an archive of that folder is
// written (or anything else is written there).
#include "vfs/uArcSevenZipNonWinFS.h"

#include "vfs/sevenzip/u7zInArchive.h"
#include "vfs/sevenzip/u7zOutArchive.h"
#include "vfs/sevenzip/u7zStream.h"

#include "fileops/TLSafeFileWriter.h"
#include "fileops/frmFileOperationsProgress.h"
#include "foundation/libFileFolderFcts.h"
#include "platform/lang/TLLanguage.h"
#include "platform/nativefs/TLNativePath.h"
#include "ui/SynTaskDialogEngine.h"
#include "ui/TLConfirmDialog.h"
#include "vfs/uArchiveType.h"
#include "vfs/uTrdNonFS.h"

#include <QApplication>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

TFileSystem *TArcSevenZipNonWinFS::UpdateFileSystem = nullptr;

namespace {

void Refuse(TTrdNonFS *Sender)
{
    Sender->LastOperOnError = true;
    if (TArcBaseNonWinFS::BeepHook)
        TArcBaseNonWinFS::BeepHook();
    else
        QApplication::beep();
}

QString ErrnoText(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

void DisposeItem(T7zBatchItem *item)
{
    if (item && item->Ownership == soOwned)
        delete item->stream;
    delete item;
}

QString NamePart(const QString &path)
{
    QString p = path;
    while (p.endsWith(u'/'))
        p.chop(1);
    const qsizetype cut = p.lastIndexOf(u'/');
    return cut < 0 ? p : p.mid(cut + 1);
}

// The entries an update writes anew; an empty slot keeps what the archive
// holds, which is no item to do for the user.
int64_t ChangedEntries(const T7zBatchList &Batch)
{
    return std::count_if(Batch.cbegin(), Batch.cend(), [](const T7zBatchItem *b) { return b != nullptr; });
}

} // namespace

// The tar writer asks for the stream of every new entry, folders included,
// and leaves out each one answered S_FALSE: a folder entry (a new folder's
// name is no path on disk at all) is answered with no stream, files go to
// the source streams.
int32_t SevenGetSrcStreamOfUpdate(void *Sender, const QString &FileName, ISequentialInStream **InStream)
{
    if (!InStream)
        return E_INVALIDARG;
    *InStream = nullptr;
    auto *trd = static_cast<TTrdNonFS *>(Sender);
    if (!trd || !trd->NonWinFSObject)
        return S_FALSE;
    try {
        if (static_cast<TArcSevenZipNonWinFS *>(trd->NonWinFSObject)->FUpdateFolderSources.contains(FileName))
            return S_OK;
    } catch (...) {
        return E_FAIL;
    }
    return SevenGetSrcStream(Sender, FileName, InStream);
}

// --- shared steps (worker thread) ---

void TArcSevenZipNonWinFS::ReopenForWriting(TTrdNonFS *Sender)
{
    if (!InArchive) {
        if (FPlugin.isEmpty())
            GetPlugin(FOpenArcType);
        InArchive = CreateInArchive(FPlugin, ClassIdOf(FOpenArcType)).Detach();
    }
    // The handler was opened in the user-interface thread; from here on a
    // password question goes through the worker.
    InArchive->Close();
    InArchive->SetPasswordCallback(Sender, SevenGetPasswordCallbackInWorker);
    InArchive->SetPassword(Password);
    InArchive->OpenFile(FLongNonFSPath);
}

void TArcSevenZipNonWinFS::MakeUpdater(TTrdNonFS *Sender)
{
    if (OutArchive) {
        OutArchive->Release();
        OutArchive = nullptr;
    }
    IOutArchive *updater = InArchive->CreateIOutArchive();
    T7zRef<I7zOutArchive> writer = CreateOutArchiveFromInArchive(FPlugin, updater);
    updater->Release();
    OutArchive = writer.Detach();
    OutArchive->SetProgressCallback(Sender, SevenProgressCallback);
    OutArchive->SetGetSrcStreamCallBack(Sender, SevenGetSrcStreamOfUpdate);
    static_cast<T7zOutArchive *>(OutArchive)->SetTreeAsIs(true);
}

void TArcSevenZipNonWinFS::WriteUpdate(TTrdNonFS *Sender, TUpdateKind Kind, T7zBatchList &Batch, int64_t FilesToHandle)
{
    TBatchGuard guard{Batch};
    TFileSystem &fs = UpdateFileSystem ? *UpdateFileSystem : TRealFileSystem::Instance();
    T7zArchiveFile file(fs);
    const auto fail = [&](const QString &where, int err) {
        Sender->LastOperOnError = true;
        throw ENonWinFSError(where + QStringLiteral("\r\n") + ErrnoText(err));
    };
    if (const int err = file.Begin(FLongNonFSPath))
        fail(QFileInfo(file.Target()).path(), err);
    const QString target = file.Target();
    // What killed updates (or copies) left beside the archive goes; the new
    // file is no prey: it has no name yet, or a locked one.
    TSafeFileWriter::SweepStaleTemporaries(fs, QFileInfo(target).path());
    // The binding frees its stream when the call ends; the file's own
    // descriptor stays for the flush and the naming.
    THandleStream *stream = file.NewStream();
    if (!stream)
        fail(QFileInfo(target).path(), errno);

    Sender->NbFilesToHandle = FilesToHandle;
    Sender->NbFilesDone = 0;
    Sender->VolTotalToDo = OutArchive->VolumeFileInBatchCust(&Batch);
    Sender->VolTotalDone = 0;
    Sender->CurFilenameTo = target;
    FLastFilePosTaken = 0;
    try {
        const uint32_t slotCount = uint32_t(Batch.size());
        switch (Kind) {
        case TUpdateKind::Add:
            OutArchive->AddItems(stream, slotCount, Batch);
            break;
        case TUpdateKind::Rename:
            OutArchive->RenameItem(stream, slotCount, Batch);
            break;
        case TUpdateKind::Delete:
            OutArchive->DeleteItems(stream, slotCount, Batch);
            break;
        }
    } catch (...) {
        Sender->LastOperOnError = true;
        throw; // the writer removes what it made
    }
    Sender->CurStream = nullptr;
    if (Sender->LastOperOnError)
        return;

    if (const int err = file.Finish())
        fail(target, err);
    ReplaceArchive(Sender, file, target);
}

void TArcSevenZipNonWinFS::ReplaceArchive(TTrdNonFS *Sender, T7zArchiveFile &File, const QString &Target)
{
    const QString archive = CurrentFileDealingWith.isEmpty() ? FLongNonFSPath : CurrentFileDealingWith;
    const QString password = Password;
    const QString path = FPath;
    CloseNonWinFS();
    // One rename puts the new archive in the old one's place; until then
    // the old archive is whole.
    const int err = File.Commit(true);
    Password = password;
    OpenNonWinFS(archive);
    SetPath(path);
    if (err != 0) {
        Sender->LastOperOnError = true;
        throw ENonWinFSError(Target + QStringLiteral("\r\n") + ErrnoText(err));
    }
}

std::vector<int64_t> TArcSevenZipNonWinFS::ArchiveIndexOfItems(const QList<PFSItem> &Items) const
{
    std::unordered_map<const TFSItem *, qsizetype> position;
    position.reserve(size_t(FullArcTLNonWinFSList.size()));
    for (qsizetype p = 0; p < FullArcTLNonWinFSList.size(); ++p)
        position.emplace(FullArcTLNonWinFSList.at(p), p);
    std::vector<int64_t> out;
    out.reserve(size_t(Items.size()));
    for (const PFSItem item : Items) {
        const auto it = position.find(item);
        out.push_back(it == position.end() ? -1 : ArchiveIndexOfPosition(it->second));
    }
    return out;
}

// --- adding and new folders ---

void TArcSevenZipNonWinFS::AddItemsToExistingArc(TTrdNonFS *Sender, const QStringList *srcFullPaths, bool NewDir)
{
    if (!srcFullPaths || srcFullPaths->isEmpty()) {
        Refuse(Sender);
        return;
    }
    ReopenForWriting(Sender);
    const uint32_t n = InArchive->GetNumberOfItems();
    T7zBatchList batch(qsizetype(n), nullptr);
    TBatchGuard guard{batch};
    MakeUpdater(Sender);

    QString dest = AddEndPathDelim(Sender->adstFullPath);
    if (!Sender->aContainerPath.isEmpty())
        dest.remove(AddEndPathDelim(Sender->aContainerPath), Qt::CaseSensitive);
    if (!dest.isEmpty())
        dest = AddEndPathDelim(dest);
    Sender->adstFullPath = dest;

    const QString newDirName = RemoveEndPathDelim(srcFullPaths->first());
    if (NewDir) {
        OutArchive->CreateFolderTree(newDirName, newDirName, batch);
    } else {
        for (const QString &source : *srcFullPaths) {
            const QString packed = dest + NamePart(source);
            struct stat st;
            if (::lstat(ToNativePath(source).constData(), &st) == 0 && S_ISDIR(st.st_mode))
                OutArchive->AddFilesToCustomBatchList(source, packed, QStringLiteral("*.*"), true, batch);
            else
                OutArchive->AddFileToCustomBatchList(source, packed, batch);
        }
        FReportedSkips.clear();
        ReportSkippedSources(Sender);
    }

    // Collisions with what the archive holds, from the last new entry down
    // so that removing a visited slot moves none still to visit.
    Sender->DoOverwrite = false;
    bool cancel = false;
    std::unordered_map<const TFSItem *, int64_t> indexOf;
    auto archiveIndexOf = [&](PFSItem item) {
        if (indexOf.empty())
            for (qsizetype p = 0; p < FullArcTLNonWinFSList.size(); ++p)
                indexOf.emplace(FullArcTLNonWinFSList.at(p), ArchiveIndexOfPosition(p));
        const auto it = indexOf.find(item);
        return it == indexOf.end() ? int64_t(-1) : it->second;
    };
    qsizetype i = batch.size() - 1;
    while (i >= qsizetype(n) && !cancel) {
        T7zBatchItem *entry = batch.at(i);
        const auto found = lItemsListSorted.find(entry->PackedPath);
        if (found == lItemsListSorted.end()) {
            --i;
            continue;
        }
        const PFSItem existing = found->second;
        struct stat st;
        const bool isFile =
            !entry->IsFolder && ::lstat(ToNativePath(entry->FileName).constData(), &st) == 0 && !S_ISDIR(st.st_mode);
        if (isFile) {
            bool revisit = false;
            if (Sender->ActOnExistingDestination != aqSilent) {
                switch (Sender->DisplayMessage(msgExistingDestination, entry->FileName, QString())) {
                case dmmrYes:
                    Sender->DoOverwrite = true;
                    break;
                case dmmrYesToAll:
                    Sender->DoOverwrite = true;
                    Sender->ActOnExistingDestination = aqSilent;
                    break;
                case dmmrNoToAll:
                    Sender->DoOverwrite = false;
                    Sender->ActOnExistingDestination = aqSilent;
                    break;
                case dmmrRename: {
                    const QString name = NamePart(Sender->dmRenamedTo);
                    if (name.isEmpty()) {
                        Sender->DoOverwrite = false;
                        break;
                    }
                    const qsizetype cut = entry->PackedPath.lastIndexOf(u'/');
                    entry->PackedPath = entry->PackedPath.left(cut + 1) + name;
                    revisit = true;
                    break;
                }
                case dmmrCancel:
                    Sender->DoOverwrite = false;
                    Sender->TerminateThread();
                    cancel = true;
                    break;
                default:
                    Sender->DoOverwrite = false;
                    break;
                }
            }
            if (revisit)
                continue;
            if (cancel)
                break;
            // A file cannot take the place of a folder: that would leave
            // the folder's entries under a file.
            const int64_t slot = existing->IsFolder ? -1 : archiveIndexOf(existing);
            if (Sender->DoOverwrite && slot >= 0 && slot < int64_t(n)) {
                DisposeItem(batch.at(slot));
                batch[slot] = entry;
            } else {
                DisposeItem(entry);
            }
        } else {
            if (NewDir) {
                Sender->dmAnyMessage = TLText("TLOpsTrdConfirmDirExists");
                Sender->DisplayMessage(msgSimpleMessageOK, newDirName, QString());
            }
            DisposeItem(entry);
        }
        batch.removeAt(i);
        --i;
    }

    if (cancel || Sender->Cancelled()) {
        Sender->LastOperOnError = true;
        return;
    }
    // Nothing left to change (every new entry dropped): the archive file is
    // not touched at all.
    if (std::none_of(batch.cbegin(), batch.cend(), [](const T7zBatchItem *b) { return b != nullptr; }))
        return;
    if (!(FNonFSCaps & PK_CAPS_MULTIPLE) &&
        (NewDir || batch.size() > 1 || (batch.size() == 1 && batch.at(0) && batch.at(0)->IsFolder))) {
        Sender->DisplayMessageDirect({btOK}, dtError, TLText("TLErrArcOnlyOneFile"), QString(), QString());
        Sender->LastOperOnError = true;
        return;
    }
    FUpdateFolderSources.clear();
    for (const T7zBatchItem *b : std::as_const(batch))
        if (b && b->IsFolder)
            FUpdateFolderSources << b->FileName;
    WriteUpdate(Sender, TUpdateKind::Add, batch, ChangedEntries(batch));
    FUpdateFolderSources.clear();
    // Not a success: a move must not delete what was never packed.
    if (!FReportedSkips.isEmpty())
        Sender->LastOperOnError = true;
}

// --- renaming ---

void TArcSevenZipNonWinFS::RenameItemFocused(TTrdNonFS *Sender, const QString &OldPathName, const QString &NewPathName)
{
    // Names are case-sensitive here: a change of case only is a real rename.
    if (OldPathName.isEmpty() || NewPathName.isEmpty() || OldPathName == NewPathName) {
        Refuse(Sender);
        return;
    }
    Sender->DoOverwrite = false;
    PFSItem collision = nullptr;
    for (const PFSItem item : std::as_const(FullArcTLNonWinFSList))
        if (item->FullPath() == NewPathName) {
            collision = item;
            break;
        }
    if (collision) {
        if (collision->IsFolder) {
            Sender->dmAnyMessage = TLFillPercentS(TLText("TLOpsTrdErrCreateFileCollision"), {NewPathName});
            Sender->DisplayMessage(msgError, NewPathName, QString());
            Sender->LastOperOnError = true;
            return;
        }
        Sender->dmAnyMessage = TLFillPercentS(TLText("TLOpsTrdErrCreateCollision"), {NewPathName});
        Sender->DoOverwrite = Sender->DisplayMessage(msgConfirmation, NewPathName, FLongNonFSPath) == dmmrYes;
        if (!Sender->DoOverwrite) {
            Sender->LastOperOnError = true;
            return;
        }
        const QStringList doomed{NewPathName};
        try {
            DeleteItemsFromArc(Sender, &doomed);
        } catch (...) {
            Sender->LastOperOnError = true;
        }
        if (Sender->LastOperOnError) {
            Sender->dmAnyMessage = TLFillPercentS(TLText("TLOpsTrdErrOverwrite"), {NewPathName});
            Sender->DisplayMessage(msgError, NewPathName, QString());
            return;
        }
        Sender->LastOperOnError = false;
        const QString path = FPath;
        const QString archive = CurrentFileDealingWith;
        CloseNonWinFS();
        ClearAllData();
        OpenNonWinFS(archive);
        SetPath(path);
    }

    ReopenForWriting(Sender);
    const uint32_t n = InArchive->GetNumberOfItems();
    T7zBatchList batch(qsizetype(n), nullptr);
    TBatchGuard guard{batch};

    auto itemAt = [this](uint32_t index) -> PFSItem {
        const qsizetype p = PositionOfArchiveIndex(index);
        return p >= 0 && p < FullArcTLNonWinFSList.size() ? FullArcTLNonWinFSList.at(p) : nullptr;
    };
    int64_t entry = -1;
    for (uint32_t i = 0; i < n && entry < 0; ++i)
        if (const PFSItem item = itemAt(i); item && item->FullPath() == OldPathName)
            entry = i;
    // No entry of its own: a folder the paths below it only imply.
    const bool isFolder = entry < 0 || itemAt(uint32_t(entry))->IsFolder;
    const QString prefix = OldPathName + FDelimiter;

    bool renamed = false;
    for (uint32_t i = 0; i < n; ++i) {
        const PFSItem item = itemAt(i);
        if (!item)
            continue;
        const bool below = isFolder && item->FullPath().startsWith(prefix);
        if (int64_t(i) != entry && !below)
            continue;
        auto *b = new T7zBatchItem;
        b->SourceMode = smStream;
        b->stream = nullptr;
        b->Ownership = soReference;
        b->Attributes = item->FileData.dwFileAttributes;
        b->CreationTime = item->Details().FileTime;
        b->LastWriteTime = item->Details().FileTime;
        b->IsFolder = item->IsFolder;
        b->IsAnti = false;
        b->size = uint64_t(std::max<int64_t>(0, item->Details().UnpSize));
        b->Modification = {mtProperties};
        b->PackedPath = isFolder ? NewPathName + item->FullPath().mid(OldPathName.size()) : NewPathName;
        batch[i] = b;
        renamed = true;
    }
    if (!renamed) {
        Refuse(Sender);
        return;
    }
    MakeUpdater(Sender);
    WriteUpdate(Sender, TUpdateKind::Rename, batch, ChangedEntries(batch));
}

// --- deleting ---

void TArcSevenZipNonWinFS::DeleteItemsFromArc(TTrdNonFS *Sender, const QStringList *srcFullPaths)
{
    if (!srcFullPaths || srcFullPaths->isEmpty()) {
        Refuse(Sender);
        return;
    }
    ReopenForWriting(Sender);
    const uint32_t n = InArchive->GetNumberOfItems();

    QList<PFSItem> listed;
    for (const QString &path : *srcFullPaths) {
        const auto found = lItemsListSorted.find(path);
        if (found != lItemsListSorted.end())
            listed << found->second;
    }
    const std::vector<int64_t> indexes = ArchiveIndexOfItems(listed);
    std::vector<uint32_t> doomed;
    for (qsizetype k = 0; k < listed.size(); ++k) {
        if (indexes[size_t(k)] >= 0)
            doomed.push_back(uint32_t(indexes[size_t(k)]));
        const PFSItem item = listed.at(k);
        if (!item->IsFolder || n == 0)
            continue;
        // Only what lies below the folder: a sibling "dirX" of "dir" is not.
        const QString prefix = item->FullPath() + FDelimiter;
        for (uint32_t i = 0; i < n; ++i) {
            const qsizetype p = PositionOfArchiveIndex(i);
            if (p >= 0 && p < FullArcTLNonWinFSList.size() &&
                FullArcTLNonWinFSList.at(p)->FullPath().startsWith(prefix))
                doomed.push_back(i);
        }
    }
    if (doomed.empty())
        return;
    if (doomed.size() >= 2)
        QuickSort(doomed, 0, int64_t(doomed.size()) - 1);

    T7zBatchList batch;
    batch.reserve(qsizetype(n));
    TBatchGuard guard{batch};
    for (uint32_t i = 0; i < n; ++i) {
        auto *b = new T7zBatchItem;
        b->IndexBeforeDelete = i;
        b->Modification = {mtKeepAfterDelete};
        batch << b;
    }
    int64_t last = -1;
    for (auto it = doomed.rbegin(); it != doomed.rend(); ++it) {
        if (int64_t(*it) == last || *it >= n)
            continue;
        last = *it;
        DisposeItem(batch.at(qsizetype(*it)));
        batch.removeAt(qsizetype(*it));
    }
    MakeUpdater(Sender);
    WriteUpdate(Sender, TUpdateKind::Delete, batch, int64_t(n) - int64_t(batch.size()));
}

void QuickSort(std::vector<uint32_t> &A, int64_t iLo, int64_t iHi)
{
    if (iLo >= iHi || iLo < 0 || iHi >= int64_t(A.size()))
        return;
    int64_t lo = iLo;
    int64_t hi = iHi;
    const uint32_t mid = A[size_t(lo + (hi - lo) / 2)];
    do {
        while (A[size_t(lo)] < mid)
            ++lo;
        while (A[size_t(hi)] > mid)
            --hi;
        if (lo <= hi) {
            std::swap(A[size_t(lo)], A[size_t(hi)]);
            ++lo;
            --hi;
        }
    } while (lo <= hi);
    if (hi > iLo)
        QuickSort(A, iLo, hi);
    if (lo < iHi)
        QuickSort(A, lo, iHi);
}

// --- starters (user-interface thread) ---

TTrdNonFS *TArcSevenZipNonWinFS::NewChangeWorker(int Operation, const char *OperationText, bool ShowDesktopAlert,
                                                 bool SetWorkerPath)
{
    auto *trd = new TTrdNonFS();
    trd->ShowDesktopAlert = ShowDesktopAlert;
    trd->Operation = TThreadOperation(Operation);
    trd->sOperation = TLText(OperationText);
    auto *worker = new TArcSevenZipNonWinFS();
    worker->Password = Password;
    try {
        worker->OpenNonWinFS(FLongNonFSPath);
        if (SetWorkerPath)
            worker->SetPath(FPath);
    } catch (...) {
        // Never started: it goes without running any end step.
        delete worker;
        delete trd;
        throw;
    }
    trd->NonWinFSObject = worker;
    trd->ActOnExistingDestination = aqConfirmAll;
    const std::weak_ptr<TArcSevenZipNonWinFS *> self = FSelf;
    trd->OnTerminate = [self](TTrdNonFS *Sender) {
        if (const auto h = self.lock())
            (*h)->OnThreadTerminates(Sender);
    };
    return trd;
}

bool TArcSevenZipNonWinFS::RunWorker(TTrdNonFS *Trd, bool Wait)
{
    ++ThreadRunningCount;
    if (!Wait) {
        Trd->start();
        return true;
    }
    // The wait runs the event loop, and the panel may free this handler in
    // it (its end action re-reads the archive into a new one): the answer is
    // the worker's own, and nothing of this object is read afterwards.
    return StartNonFSThreadInForeground(Trd, TaskDialogMainForm());
}

bool TArcSevenZipNonWinFS::PutFiles(const QStringList *srcFullPaths, const QString &ContainerPath,
                                    const QString &dstFullPath, const QString &FilesMask, TNonFSActionToEnd ActionToEnd,
                                    bool BackGround)
{
    Q_UNUSED(FilesMask);
    TTrdNonFS *trd = NewChangeWorker(opAddToExisting, "TLOpsTrdArchive", BackGround, true);
    trd->aSrcFullPath.reset(srcFullPaths ? new QStringList(*srcFullPaths) : nullptr);
    trd->aContainerPath = ContainerPath;
    trd->adstFullPath = GetabsolutePath(dstFullPath);
    trd->aNonFSRootDir = FPath;
    trd->ActionToPerformAtTerminate = std::move(ActionToEnd);
    return RunWorker(trd, !BackGround);
}

bool TArcSevenZipNonWinFS::RenameItem(PFSItem Item, const QString &NewFullPath, TNonFSActionToEnd ActionToEnd,
                                      bool BackGround)
{
    Q_UNUSED(BackGround);
    TTrdNonFS *trd = NewChangeWorker(opRenameItems, "TLOpsTrdRename", false, true);
    trd->aSrcFullPath.reset(new QStringList(Item ? QStringList{Item->FullPath()} : QStringList()));
    trd->aContainerPath = CurrentFileDealingWith;
    trd->adstFullPath = NewFullPath;
    trd->aNonFSRootDir = FPath;
    trd->ActionToPerformAtTerminate = std::move(ActionToEnd);
    if (TfrmFileOpProgr *w = trd->ProgressWindow(); w && w->Timer1)
        w->Timer1->setInterval(100);
    return RunWorker(trd, true);
}

bool TArcSevenZipNonWinFS::DeleteItems(const QList<PFSItem> &srcArcItem, const QString &Text,
                                       TNonFSActionToEnd ActionToEnd, bool BackGround)
{
    Q_UNUSED(Text);
    Q_UNUSED(ActionToEnd);
    Q_UNUSED(BackGround);
    TTrdNonFS *trd = NewChangeWorker(opDeleteItems, "TLOpsTrdKill", false, true);
    auto *paths = new QStringList();
    for (const PFSItem item : srcArcItem)
        if (item)
            *paths << item->FullPath();
    trd->aSrcFullPath.reset(paths);
    trd->aContainerPath = CurrentFileDealingWith;
    trd->aNonFSRootDir = FPath;
    if (TfrmFileOpProgr *w = trd->ProgressWindow(); w && w->Timer1)
        w->Timer1->setInterval(100);
    return RunWorker(trd, true);
}

bool TArcSevenZipNonWinFS::CreateDir(const QString &NewDirName, TNonFSActionToEnd ActionToEnd, bool BackGround)
{
    TTrdNonFS *trd = NewChangeWorker(opCreateDir, "TLOpsTrdCreateDir", BackGround, false);
    trd->aSrcFullPath.reset(new QStringList{NewDirName});
    trd->ActionToPerformAtTerminate = std::move(ActionToEnd);
    return RunWorker(trd, !BackGround);
}

// What an FTP session moves or changes on the server: downloads of listed
// files and folder trees, uploads of a batch, folder paths, renames and
// deletions. These run in a worker's own session; the worker hands in a
// progress routine, a question sink and stream providers.
//
// Every name the server lists is checked before a local path or a command
// is built from it: a hostile server must not write outside the
// destination, nor steer a deletion or rename to another folder.
#include "vfs/ftp/uFTPArchive.h"

#include "platform/lang/TLLanguage.h"
#include "ui/TLConfirmDialog.h"
#include "vfs/sevenzip/u7zPlugin.h"

#include <QFile>
#include <QHash>
#include <QScopeGuard>
#include <QSet>
#include <QTimeZone>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Beyond this many nested folders a walk stops: real trees are far
// shallower, and a link loop the server names differently at each level
// (so the folder chain never repeats) still ends.
constexpr int kMaxFolderDepth = 64;

// A name from a listing that can stand as one component of a local path and
// of a command argument.
bool IsSafeServerName(const QByteArray &Name)
{
    if (Name.isEmpty() || Name == "." || Name == "..")
        return false;
    for (const char c : Name)
        if (c == '/' || c == '\\' || c == '\r' || c == '\n' || c == '\0')
            return false;
    return true;
}

// A relative path of safe names joined by "/".
bool IsSafeRelativePath(const QByteArray &Path)
{
    const QList<QByteArray> parts = Path.split('/');
    return std::all_of(parts.begin(), parts.end(), IsSafeServerName);
}

// A server name as it may appear in a log line or a message: control
// characters shown, not obeyed.
QString PrintableName(const QByteArray &Name)
{
    QString text = ConvertUTF8ToWideStr(Name);
    text.replace(u'\r', QStringLiteral("\\r"));
    text.replace(u'\n', QStringLiteral("\\n"));
    text.replace(QChar(0), QStringLiteral("\\0"));
    return text;
}

// A server path for FTPListPath, which decodes "%XX" as typed addresses
// carry it: a name holding "%41" must stay "%41", not become "A".
QString ListArg(QString Path)
{
    return Path.replace(u'%', QStringLiteral("%25"));
}

QByteArray AddEndSlash(const QByteArray &Path)
{
    return Path.endsWith('/') ? Path : Path + '/';
}

// The position of the last "/" counted from 1; 0 when there is none.
qsizetype GetLastSepPos(const QByteArray &Path)
{
    return Path.lastIndexOf('/') + 1;
}

unsigned Ask(void *Sender, T7zFTPConfirmAction Routine, const QList<TBtnType> &Buttons, TDlgType Type,
             const QString &Text)
{
    return Routine(Sender, Buttons, Type, QString(), Text);
}

void ReportResult(void *Sender, T7zProgressCallback Routine, int32_t Result)
{
    if (Routine)
        Routine(Sender, false, -(int64_t(Result) + 1));
}

QString ContinueText()
{
    return QStringLiteral("\r\n\r\n") + TLText("TLListConfirmContinueFTPafterErr");
}

// The descriptor of a provider's stream as the client's device; the
// descriptor stays the stream's. Unbuffered, so the descriptor's position
// (which the progress window reads) follows the transfer.
bool OpenOnFd(QFile &File, int Fd, QIODevice::OpenMode Mode)
{
    return Fd >= 0 && File.open(Fd, Mode | QIODevice::Unbuffered, QFileDevice::DontCloseHandle);
}

bool OpenOnStream(QFile &File, THandleStream *Stream, QIODevice::OpenMode Mode)
{
    return OpenOnFd(File, Stream->Handle(), Mode);
}

struct TListedEntry
{
    QByteArray Name;
    bool Folder;
    int64_t Size;
    QDateTime Modified; // the server's, to the second; invalid when not given
};

// Only an MLSD listing's "modify" is a time to keep: a LIST line's date is
// in the server's unknown zone, and to the minute or the day at best.
QList<TListedEntry> CopyEntries(const TTLFTPSend &Client)
{
    const TFTPList &list = Client.FtpList;
    QList<TListedEntry> entries;
    entries.reserve(list.Count());
    for (qsizetype i = 0; i < list.Count(); ++i) {
        const TFTPListRec &rec = list.Item(i);
        entries.append({rec.FileName, rec.Directory, rec.FileSize,
                        Client.UseMLSDList && rec.Mask.isEmpty() ? rec.FileTime : QDateTime()});
    }
    return entries;
}

// The time of a file as "MDTM" answers it ("213 YYYYMMDDHHMMSS[.fff]", UTC);
// invalid when the server has none to give.
QDateTime ServerModifiedTime(TTLFTPSend &Client, const QByteArray &Path)
{
    if (Client.FTPCommand("MDTM " + Path) != 213)
        return {};
    const QByteArray reply = Client.ResultString().mid(4).trimmed();
    if (reply.size() < 14)
        return {};
    QDateTime t = QDateTime::fromString(QString::fromLatin1(reply.left(14)), QStringLiteral("yyyyMMddHHmmss"));
    if (!t.isValid())
        return {};
    t.setTimeZone(QTimeZone::utc());
    if (reply.size() > 15 && reply.at(14) == '.') {
        bool ok = false;
        const QByteArray fraction = (reply.mid(15, 3) + "00").left(3);
        const int ms = fraction.toInt(&ok);
        if (ok)
            t = t.addMSecs(ms);
    }
    return t;
}

I7zOutArchive &BatchWriter(T7zRef<I7zOutArchive> &Writer)
{
    // Made again here when the session's start could not load the library,
    // so the caller sees why.
    if (!Writer)
        Writer = CreateOutArchive(Default7zLibraryPath());
    return *Writer.Get();
}

} // namespace

void FTPStampFile(int Fd, const QDateTime &Modified)
{
    if (Fd < 0 || !Modified.isValid())
        return;
    const int64_t ms = Modified.toMSecsSinceEpoch();
    struct timespec times[2];
    times[0].tv_sec = time_t(ms / 1000);
    times[0].tv_nsec = long((ms % 1000) * 1000000);
    if (times[0].tv_nsec < 0) {
        times[0].tv_sec -= 1;
        times[0].tv_nsec += 1000000000L;
    }
    times[1] = times[0];
    ::futimens(Fd, times);
}

bool TFTPInArchive::StatusSOCK(THookSocketReason Reason, int64_t Value)
{
    if (!FProgressCallback)
        return false;
    int64_t done;
    if (Reason == HR_ReadCount) {
        SizeIn += Value;
        done = SizeIn;
    } else {
        SizeOut += Value;
        done = SizeOut;
    }
    if (FProgressCallback(FProgressSender, false, done) == S_OK)
        return false;
    // The client logs the ABOR it sends through its command report.
    FTransferCancelled = true;
    return true;
}

void TFTPInArchive::ExtractItems(const uint32_t *items, uint32_t count, bool test, void *sender,
                                 T7zGetStreamCallBack callback)
{
    Q_UNUSED(test);
    // One operation: a lost connection is offered for reconnection once.
    TOperation operation(*this);
    FExtractSender = sender;
    FExtractCallBack = callback;
    const auto done = qScopeGuard([this] {
        FExtractSender = nullptr;
        FExtractCallBack = nullptr;
        FDownloadTargetSender = nullptr;
        FDownloadTargetCallBack = nullptr;
        FFolderChain.clear();
    });
    const QByteArray origin = AddEndSlash(FCurrentDirUTF8);
    FOriginOfOperation = ConvertUTF8ToWideStr(origin);
    FTransferCancelled = false;
    FTreeRefused = false;
    FLeftOut.clear();
    FRefusedFolders.clear();
    FFolderChain.clear();
    if (!FTPObj || !items)
        return;

    // The selection is read before the first folder walk replaces the
    // listing it indexes.
    const QList<TListedEntry> listed = CopyEntries(*FTPObj);
    QList<TListedEntry> wanted;
    wanted.reserve(count);
    for (uint32_t i = 0; i < count; ++i)
        wanted.append(items[i] < uint32_t(listed.size()) ? listed.at(items[i])
                                                         : TListedEntry{QByteArray(), false, 0, {}});

    const bool canAsk = FFTPConfirmActionSender && FFTPConfirmActionCallback;
    for (qsizetype i = 0; i < wanted.size() && !FTransferCancelled; ++i) {
        const TListedEntry &entry = wanted.at(i);
        if (entry.Name.isEmpty())
            continue;
        const QByteArray path = origin + entry.Name;
        bool ok;
        QString reason;
        if (!IsSafeServerName(entry.Name)) {
            reason = TLText("TLFTPErrUnsafeName");
            AddLogMsg(reason + QStringLiteral(": ") + PrintableName(entry.Name));
            ok = false;
        } else if (entry.Folder) {
            GetItemsFromFolder(path);
            continue;
        } else {
            if (FProgressCallback && FProgressCallback(FProgressSender, true, entry.Size) != S_OK) {
                FTransferCancelled = true;
                break;
            }
            FLocalFailure.clear();
            ok = GetItem(path, entry.Modified);
            if (FTransferCancelled)
                break;
            reason = FLocalFailure.isEmpty() ? ConvertUTF8ToWideStr(FTPObj->ResultString()) : FLocalFailure;
        }
        if (ok || FConfirmFileMissingOrForbidden == dmmrYesToAll || !canAsk)
            continue;
        QString text = reason + QStringLiteral("\r\n") + PrintableName(path) + QStringLiteral("\r\n");
        const bool last = i == wanted.size() - 1;
        QList<TBtnType> buttons;
        if (last) {
            buttons = {btOK};
        } else {
            text += QStringLiteral("\r\n") + TLText("TLListConfirmContinueFTPafterErr");
            buttons = {btYes, btNo, btYesToAll};
        }
        const unsigned answer = Ask(FFTPConfirmActionSender, FFTPConfirmActionCallback, buttons, dtWarning, text);
        if (answer == dmmrNo)
            break;
        if (answer == dmmrYesToAll)
            FConfirmFileMissingOrForbidden = dmmrYesToAll;
    }
    // What a walk left out is logged line by line; the worker learns of it
    // once, after everything that could be downloaded was.
    if (FTreeRefused && !FTransferCancelled)
        ReportResult(FProgressSender, FProgressCallback, NExtOperationResult::kFTPError);
}

void TFTPInArchive::LeaveOut(const QString &Line)
{
    AddLogMsg(Line);
    FLeftOut << Line;
    FTreeRefused = true;
}

bool TFTPInArchive::GetItemsFromFolder(const QByteArray &FolderItem)
{
    if (FTransferCancelled)
        return true;
    if (FFolderChain.size() >= kMaxFolderDepth) {
        LeaveOut(TLText("TLFTPErrFolderTooDeep") + QStringLiteral(": ") + PrintableName(FolderItem));
        return false;
    }
    // A folder the server does not let us enter or list is not downloaded:
    // named in the log, and the run ends as failed rather than leaving an
    // empty folder that passes for it.
    const auto refused = [this, &FolderItem] {
        const QByteArray reply = FTPObj ? FTPObj->ResultString() : QByteArray();
        const QByteArray origin = AddEndSlash(ConvertWideStrToUTF8(FOriginOfOperation));
        if (FolderItem.startsWith(origin))
            FRefusedFolders << ConvertUTF8ToWideStr(FolderItem.mid(origin.size()));
        LeaveOut(TLText("TLFTPErrFolderRefused") + QStringLiteral(": ") + PrintableName(FolderItem) +
                 (reply.isEmpty() ? QString() : QStringLiteral(" (") + PrintableName(reply) + u')'));
        return false;
    };
    try {
        QString entered;
        bool listed = false;
        try {
            listed = FTPListPath(ListArg(ConvertUTF8ToWideStr(FolderItem)), entered);
        } catch (...) {
            listed = false; // refused (EFTPError with the server's reply)
        }
        if (!listed)
            return FTransferCancelled ? true : refused();
        const QByteArray here = AddEndSlash(FCurrentDirUTF8);
        if (FFolderChain.contains(here)) {
            LeaveOut(TLText("TLFTPErrFolderLoop") + QStringLiteral(": ") + PrintableName(FolderItem));
            return false;
        }
        FFolderChain.append(here);
        const auto leave = qScopeGuard([this] { FFolderChain.removeLast(); });

        const QList<TListedEntry> entries = CopyEntries(*FTPObj);
        if (entries.isEmpty()) {
            GetItem('*' + FolderItem, {});
            return true;
        }
        // Children are named below the folder as the walk reached it, not as
        // the server's PWD names it: their local names stay below the
        // destination even where the server resolves links.
        const QByteArray base = AddEndSlash(FolderItem);
        for (const TListedEntry &entry : entries) {
            if (FTransferCancelled)
                return true;
            if (!IsSafeServerName(entry.Name)) {
                LeaveOut(TLText("TLFTPErrUnsafeName") + QStringLiteral(": ") + PrintableName(entry.Name));
                continue;
            }
            const QByteArray child = base + entry.Name;
            if (entry.Folder) {
                GetItemsFromFolder(child);
                if (FTransferCancelled)
                    return true;
                FTPListPath(ListArg(ConvertUTF8ToWideStr(FolderItem)), entered);
            } else {
                if (FProgressCallback && FProgressCallback(FProgressSender, true, entry.Size) != S_OK) {
                    FTransferCancelled = true;
                    return true;
                }
                GetItem(child, entry.Modified);
            }
        }
        return true;
    } catch (...) {
        return false;
    }
}

bool TFTPInArchive::GetItem(const QByteArray &FileItem, const QDateTime &Listed)
{
    const bool isFolder = FileItem.startsWith('*');
    const QByteArray path = isFolder ? FileItem.mid(1) : FileItem;
    const QByteArray origin = AddEndSlash(ConvertWideStrToUTF8(FOriginOfOperation));
    if (!path.startsWith(origin) || !IsSafeRelativePath(path.mid(origin.size()))) {
        AddLogMsg(TLText("TLFTPErrUnsafeName") + QStringLiteral(": ") + PrintableName(path));
        return false;
    }
    QString relative = ConvertUTF8ToWideStr(path.mid(origin.size()));
    if (isFolder)
        relative.prepend(u'*');
    SizeIn = 0;
    SizeOut = 0;
    if (!CheckConnectionAlive()) {
        FProcessAborted = true;
        return false;
    }
    // The server's time, asked before the transfer so that nothing but the
    // data arrives between the transfer's end and the file's naming.
    const auto modified = [&] { return Listed.isValid() ? Listed : ServerModifiedTime(*FTPObj, path); };

    if (!FDownloadTargetCallBack)
        return true;
    const std::unique_ptr<TFTPDownloadTarget> target = FDownloadTargetCallBack(FDownloadTargetSender, relative);
    if (!target)
        return true;
    QFile file;
    // writer: the safe writer's own descriptor; the file is named only at Commit
    if (!OpenOnFd(file, target->Fd(), QIODevice::WriteOnly))
        return false;
    const QDateTime when = modified();
    if (!FTPObj->RetrieveFileStream(&file, path, false))
        return false; // the target is discarded: nothing under the name
    file.close();
    FLocalFailure = target->Commit(when);
    if (FLocalFailure.isEmpty())
        return true;
    AddLogMsg(FLocalFailure);
    return false;
}

QString TFTPDownloadFile::Commit(const QDateTime &Modified)
{
    FTPStampFile(Writer.Fd(), Modified);
    int err = Writer.CloseData();
    if (err == 0)
        err = Writer.Commit(Replace);
    return err == 0 ? QString()
                    : Writer.FinalPath() + QStringLiteral("\r\n") + QString::fromLocal8Bit(std::strerror(err));
}

TFTPOutArchive::TFTPOutArchive()
{
    try {
        My7zOutArchive = CreateOutArchive(Default7zLibraryPath());
    } catch (const std::exception &) {
        // Only the batch helpers need it; they try again and say why.
    }
}

TFTPOutArchive::~TFTPOutArchive() = default;

void TFTPOutArchive::SetGetSrcClassicStreamCallBack(void *sender, T7zGetSrcClassicStreamCallBack callback)
{
    FGetSrcClassicStreamSender = sender;
    FGetSrcClassicStreamCallBack = callback;
}

bool TFTPOutArchive::ForceDirectoryFTP(const QByteArray &DirTree, const QByteArray &DirOrigin)
{
    const auto createAndEnter = [this](const QByteArray &SingleFolder) {
        if (FTPObj->ChangeWorkingDir(SingleFolder))
            return true;
        return FTPObj->CreateDir(SingleFolder) && FTPObj->ChangeWorkingDir(SingleFolder);
    };
    QByteArray tree = DirTree;
    if (tree.startsWith('/'))
        tree.remove(0, 1);
    if (tree.endsWith('/'))
        tree.chop(1);
    bool result = true;
    while (!tree.isEmpty()) {
        const qsizetype sep = tree.indexOf('/');
        const QByteArray level = sep < 0 ? tree : tree.left(sep);
        tree = sep < 0 ? QByteArray() : tree.mid(sep + 1);
        if (level.isEmpty())
            continue;
        if (!createAndEnter(level))
            result = false;
    }
    FTPObj->ChangeWorkingDir(DirOrigin);
    return result;
}

void TFTPOutArchive::AddItems(THandleStream *Stream, uint32_t NbrItems, T7zBatchList &BatchItems)
{
    Q_UNUSED(Stream);
    TOperation operation(*this);
    FProcessAborted = false;
    FTransferCancelled = false;
    if (!FTPObj) {
        ReportResult(FProgressSender, FProgressCallback, NExtOperationResult::kFTPError);
        return;
    }
    FTPObj->BinaryMode = true;
    FTPObj->DirectFile = false;
    const QByteArray root = FCurrentDirUTF8;
    const bool canAsk = FFTPConfirmActionSender && FFTPConfirmActionCallback;
    TDlgMessModalResult remembered = dmmrYes;

    const auto askContinue = [&](const QByteArray &Target) {
        if (!canAsk)
            return;
        const QString text = ConvertUTF8ToWideStr(FTPObj->ResultString()) + QStringLiteral("\r\n") +
                             ConvertUTF8ToWideStr(AddEndSlash(root) + Target) + ContinueText();
        if (Ask(FFTPConfirmActionSender, FFTPConfirmActionCallback, {btYes, btNo}, dtError, text) == dmmrNo)
            FProcessAborted = true;
    };

    // The names in each destination folder, listed once per folder when its
    // first file is tested: files in sub-folders of the upload are asked
    // about like those at its top.
    QHash<QByteArray, QSet<QString>> present;
    const auto existsOnServer = [&](const QByteArray &Dir, const QByteArray &Name) {
        auto it = present.find(Dir);
        if (it == present.end()) {
            QSet<QString> names;
            if (CheckConnectionAlive()) {
                QByteArray folder = Dir;
                if (folder.endsWith('/'))
                    folder.chop(1);
                const bool entered = folder.isEmpty() || FTPObj->ChangeWorkingDir(folder);
                if (entered && FTPObj->List(QByteArray(), false))
                    for (qsizetype k = 0; k < FTPObj->FtpList.Count(); ++k)
                        names.insert(ConvertUTF8ToWideStr(FTPObj->FtpList.Item(k).FileName).toCaseFolded());
                if (!folder.isEmpty())
                    FTPObj->ChangeWorkingDir(root);
            }
            it = present.insert(Dir, names);
        }
        return it->contains(ConvertUTF8ToWideStr(Name).toCaseFolded());
    };

    const qsizetype n = std::min<qsizetype>(NbrItems, BatchItems.size());
    for (qsizetype i = 0; i < n; ++i) {
        const T7zBatchItem *item = BatchItems.at(i);
        if (!item)
            continue;
        const QByteArray packed = ConvertWideStrToUTF8(item->PackedPath);
        if (item->IsFolder) {
            if (!ForceDirectoryFTP(packed, root))
                askContinue(packed);
        } else {
            const qsizetype sep = GetLastSepPos(packed);
            const QByteArray dir = packed.left(sep);
            const QByteArray name = packed.mid(sep);
            if (sep > 0 && !ForceDirectoryFTP(dir, root))
                askContinue(packed);
            bool store = true;
            if (!FProcessAborted && remembered != dmmrYesToAll && existsOnServer(dir, name)) {
                if (remembered != dmmrNoToAll && canAsk) {
                    const QString text =
                        TLText("TLOpsTrdErrCreateCollision").replace(QStringLiteral("%s"), item->PackedPath);
                    remembered =
                        TDlgMessModalResult(Ask(FFTPConfirmActionSender, FFTPConfirmActionCallback,
                                                {btYes, btNo, btCancel, btNoToAll, btYesToAll}, dtWarning, text));
                    if (remembered == dmmrCancel) {
                        AddLogMsg(TLText("TLOpsTrdErrDiskFullCancelTitle"));
                        FProcessAborted = false;
                        throw E7zAbort();
                    }
                }
                store = remembered == dmmrYes || remembered == dmmrYesToAll;
            }
            if (!FProcessAborted) {
                THandleStream *source = nullptr;
                if (FGetSrcClassicStreamCallBack)
                    FGetSrcClassicStreamCallBack(FGetSrcClassicStreamSender, item->FileName, &source);
                const std::unique_ptr<THandleStream> owned(source);
                // No stream: the provider has told the user why.
                QFile file;
                if (store && owned && OpenOnStream(file, owned.get(), QIODevice::ReadOnly)) {
                    const bool stored = FTPObj->StoreFileStream(&file, packed, false);
                    if (FTransferCancelled)
                        throw E7zAbort();
                    if (stored) {
                        const auto it = present.find(dir);
                        if (it != present.end())
                            it->insert(ConvertUTF8ToWideStr(name).toCaseFolded());
                    } else {
                        askContinue(packed);
                    }
                }
            }
        }
        if (FProcessAborted) {
            ReportResult(FProgressSender, FProgressCallback, NExtOperationResult::kFTPError);
            return;
        }
        ReportResult(FProgressSender, FProgressCallback, NExtOperationResult::kOK);
    }
}

void TFTPOutArchive::RenameItem(THandleStream *Stream, uint32_t NbrItems, T7zBatchList &BatchItems)
{
    Q_UNUSED(Stream);
    if (!FTPObj)
        return;
    TOperation operation(*this);
    const bool canAsk = FFTPConfirmActionSender && FFTPConfirmActionCallback;
    const QList<TListedEntry> entries = CopyEntries(*FTPObj);
    const qsizetype n = std::min<qsizetype>({qsizetype(NbrItems), BatchItems.size(), entries.size()});
    for (qsizetype i = 0; i < n; ++i) {
        const T7zBatchItem *item = BatchItems.at(i);
        if (!item)
            continue;
        const QByteArray &oldName = entries.at(i).Name;
        const QByteArray newName = ConvertWideStrToUTF8(item->PackedPath);
        bool ok = false;
        QString reason;
        if (!IsSafeServerName(oldName)) {
            reason = TLText("TLFTPErrUnsafeName");
            AddLogMsg(reason + QStringLiteral(": ") + PrintableName(oldName));
        } else {
            const qsizetype slash = newName.indexOf('/');
            if (slash > 0)
                ForceDirectoryFTP(newName.left(slash), FCurrentDirUTF8);
            ok = FTPObj->RenameFile(oldName, newName);
            reason = ConvertUTF8ToWideStr(FTPObj->ResultString());
        }
        if (!ok && canAsk)
            Ask(FFTPConfirmActionSender, FFTPConfirmActionCallback, {btOK}, dtError,
                reason + QStringLiteral("\r\n") + AddEndPathDelimiter(FCurrentDir) + PrintableName(oldName) +
                    QStringLiteral("."));
    }
}

void TFTPOutArchive::DeleteItems(THandleStream *Stream, uint32_t NbrItems, T7zBatchList &BatchItems)
{
    Q_UNUSED(Stream);
    if (!FTPObj)
        return;
    TOperation operation(*this);
    const QString kept = FCurrentDir;
    const bool canAsk = FFTPConfirmActionSender && FFTPConfirmActionCallback;
    FProcessAborted = false;
    FFolderChain.clear();
    QString entered;
    const qsizetype n = std::min<qsizetype>(NbrItems, BatchItems.size());
    for (qsizetype i = 0; i < n; ++i) {
        const T7zBatchItem *item = BatchItems.at(i);
        if (!item || item->Modification.Contains(mtKeepAfterDelete))
            continue;
        bool ok = false;
        QString reason;
        // The name the listing gave is the part a hostile server controls.
        const QByteArray listedName =
            item->IsFolder
                ? ConvertWideStrToUTF8(item->FileName)
                : ConvertWideStrToUTF8(item->PackedPath).mid(GetLastSepPos(ConvertWideStrToUTF8(item->PackedPath)));
        if (!IsSafeServerName(listedName)) {
            reason = TLText("TLFTPErrUnsafeName");
            AddLogMsg(reason + QStringLiteral(": ") + PrintableName(listedName));
        } else if (item->IsFolder) {
            ok = DeleteItemsFolder(AddEndPathDelimiter(ConvertUTF8ToWideStr(FTPObj->GetCurrentDir())), item->FileName);
        } else if (CheckConnectionAlive()) {
            ok = FTPObj->DeleteFile(ConvertWideStrToUTF8(item->PackedPath));
        }
        if (!ok && canAsk) {
            if (reason.isEmpty())
                reason = ConvertUTF8ToWideStr(FTPObj->ResultString());
            const QString text = reason + QStringLiteral("\r\n") + item->PackedPath + ContinueText();
            if (Ask(FFTPConfirmActionSender, FFTPConfirmActionCallback, {btYes, btNo}, dtError, text) == dmmrNo)
                FProcessAborted = true;
        }
        if (FProcessAborted) {
            ReportResult(FProgressSender, FProgressCallback, NExtOperationResult::kFTPError);
            FTPListPath(ListArg(kept), entered);
            return;
        }
        ReportResult(FProgressSender, FProgressCallback, NExtOperationResult::kOK);
    }
    FTPListPath(ListArg(kept), entered);
}

bool TFTPOutArchive::DeleteItemsFolder(const QString &aPath, const QString &FolderName)
{
    const QByteArray full = ConvertWideStrToUTF8(aPath + FolderName);
    if (FTPObj->DeleteDir(full) || FTPObj->DeleteFile(full))
        return true;
    if (FFolderChain.size() >= kMaxFolderDepth)
        throw EFTPError(TLText("TLFTPErrFolderTooDeep") + QStringLiteral("\r\n") + PrintableName(full));
    QString current;
    if (!FTPListPath(ListArg(aPath + FolderName), current))
        return false;
    const QByteArray here = AddEndSlash(FCurrentDirUTF8);
    if (FFolderChain.contains(here))
        throw EFTPError(TLText("TLFTPErrFolderLoop") + QStringLiteral("\r\n") + PrintableName(full));
    FFolderChain.append(here);
    const auto leave = qScopeGuard([this] { FFolderChain.removeLast(); });
    current = FCurrentDir;

    const QList<TListedEntry> entries = CopyEntries(*FTPObj);
    QString relisted;
    if (CheckConnectionAlive()) {
        for (const TListedEntry &entry : entries) {
            if (!IsSafeServerName(entry.Name)) {
                // Left in place, so the folder stays and says so by its RMD.
                AddLogMsg(TLText("TLFTPErrUnsafeName") + QStringLiteral(": ") + PrintableName(entry.Name));
            } else if (entry.Folder || !FTPObj->DeleteFile(entry.Name)) {
                DeleteItemsFolder(current, ConvertUTF8ToWideStr(entry.Name));
                FTPListPath(ListArg(current), relisted);
            }
            if (!CheckConnectionAlive())
                break;
        }
    }
    FTPListPath(ListArg(aPath), relisted);
    return FTPObj->DeleteDir(full);
}

void TFTPOutArchive::AddFileToCustomBatchList(const QString &FileName, const QString &PackedPath,
                                              T7zBatchList &BatchList)
{
    BatchWriter(My7zOutArchive).AddFileToCustomBatchList(FileName, PackedPath, BatchList);
}

QStringList TFTPOutArchive::SkippedSources() const
{
    const auto *writer = dynamic_cast<const T7zOutArchive *>(My7zOutArchive.Get());
    return writer ? writer->SkippedSources() : QStringList();
}

void TFTPOutArchive::AddFilesToCustomBatchList(const QString &Dir, const QString &PackedPath, const QString &Wildcards,
                                               bool Recurse, T7zBatchList &BatchList)
{
    BatchWriter(My7zOutArchive).AddFilesToCustomBatchList(Dir, PackedPath, Wildcards, Recurse, BatchList);
}

void TFTPOutArchive::CreateFolderTree(const QString &FolderName, const QString &PackedPath, T7zBatchList &BatchList)
{
    BatchWriter(My7zOutArchive).CreateFolderTree(FolderName, PackedPath, BatchList);
}

int64_t TFTPOutArchive::VolumeFileInBatchCust(const T7zBatchList *BatchList)
{
    return My7zOutArchive ? My7zOutArchive->VolumeFileInBatchCust(BatchList) : 0;
}

#include "vfs/ftp/uFTPNonWinFS.h"

#include "vfs/ftp/uFTPArchive.h"
#include "vfs/sevenzip/u7zInArchive.h"
#include "vfs/sevenzip/u7zOutArchive.h"

#include "fileops/TLSafeFileWriter.h"
#include "foundation/libFileFolderFcts.h"
#include "platform/lang/TLLanguage.h"
#include "platform/nativefs/TLNativePath.h"
#include "ui/SynTaskDialogEngine.h"
#include "ui/SynTaskDialogExt.h"
#include "ui/TLPasswordDialog.h"
#include "vfs/uArchiveType.h"
#include "vfs/uTrdNonFS.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QScopeGuard>
#include <QThread>

#include <algorithm>
#include <cstring>
#include <sys/stat.h>

namespace {

TFTPNonWinFS::TLoginQuestion &LoginQuestion()
{
    static TFTPNonWinFS::TLoginQuestion question;
    return question;
}

// The session asks through the binding's password routine; for a server
// the answer carries the user name too.
int32_t FTPLoginCallback(void *Sender, QString &Answer)
{
    auto *handler = static_cast<TFTPNonWinFS *>(Sender);
    if (!handler)
        return E_ABORT;
    try {
        return handler->AskLogin(Answer) ? S_OK : E_ABORT;
    } catch (...) {
        return E_ABORT;
    }
}

// The changing session of a worker, with the worker's password routine; a
// worker whose session never opened fails as an unexpected error.
void PrepareWorkerSession(TFTPOutArchive *Session, TTrdNonFS *Sender, const QString &Password)
{
    if (!Session) {
        Sender->LastOperOnError = true;
        throw ENonWinFSError(TLText("TLUnexpectedError"));
    }
    Session->SetPasswordCallback(Sender, SevenGetPasswordCallbackInWorker);
    Session->SetPassword(Password);
}

void Refuse(TTrdNonFS *Sender)
{
    Sender->LastOperOnError = true;
    if (TArcBaseNonWinFS::BeepHook)
        TArcBaseNonWinFS::BeepHook();
    else
        QApplication::beep();
}

bool InUiThread()
{
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

QString WithoutEndSlash(QString Path)
{
    if (Path.size() > 1 && Path.endsWith(u'/'))
        Path.chop(1);
    return Path;
}

// The permission bits a new file gets: what the process's umask leaves of
// 0666 (read from /proc: umask() cannot be asked without changing it).
mode_t NewFileMode()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith("Umask:")) {
                bool ok = false;
                const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok)
                    return mode_t(0666 & ~mask);
            }
    return 0644;
}

// Where a download writes a file the session names relative to the folder
// the run started in: only inside the worker's destination.
std::unique_ptr<TFTPDownloadTarget> FTPCreateDownloadTarget(void *Sender, const QString &FileName)
{
    auto *trd = static_cast<TTrdNonFS *>(Sender);
    if (!trd || !trd->NonWinFSObject)
        return nullptr;
    auto *h = static_cast<TFTPNonWinFS *>(trd->NonWinFSObject);
    try {
        QString relative = FileName;
        const bool folder = relative.startsWith(u'*');
        if (folder)
            relative.remove(0, 1);
        // A name a server made up ("../x", "/etc/x") leaves the destination:
        // refused before any path is built from it.
        const QStringList parts = relative.split(u'/', Qt::SkipEmptyParts);
        for (const QString &p : parts)
            if (p == QLatin1String("..") || p == QLatin1String("."))
                return nullptr;
        if (parts.isEmpty())
            return nullptr;
        if (folder) {
            THandleStream *none = nullptr;
            h->DoGetDestStream(trd, QStringLiteral("*") + parts.join(u'/'), true, none);
            delete none;
            return nullptr;
        }
        return h->NewDownloadTarget(trd, parts);
    } catch (...) {
        return nullptr;
    }
}

} // namespace

void TFTPNonWinFS::SetLoginQuestion(TLoginQuestion Question)
{
    LoginQuestion() = std::move(Question);
}

TFTPNonWinFS::TFTPNonWinFS() : FSelfFTP(std::make_shared<TFTPNonWinFS *>(this))
{
    FDelimiter = QStringLiteral("/");
    FNonWinFSType = nwtFTP;
    FRefreshNeedsReopening = false;
    FPluginName = QStringLiteral("TL-FTP");
    FPath = QStringLiteral("/");
}

TFTPNonWinFS::~TFTPNonWinFS()
{
    FSelfFTP.reset();
    try {
        CloseNonWinFS();
    } catch (...) {
    }
    OutArchive = nullptr;
}

bool TFTPNonWinFS::AskLogin(QString &Answer)
{
    QString user = FLastRecFTP.UserName;
    QString password;
    bool given = false;
    if (LoginQuestion()) {
        given = LoginQuestion()(FLongNonFSPath, user, password);
    } else {
        TformGetPassword dlg(TaskDialogMainForm());
        dlg.ArcPathName = FLongNonFSPath;
        dlg.ShowUserField = true;
        dlg.edTypeUserName->setText(user);
        given = dlg.exec() == TformGetPassword::mrOk;
        user = dlg.edTypeUserName->text();
        password = dlg.edTypePwd->text();
    }
    if (!given)
        return false;
    // Kept for the workers' logins and reconnections.
    FLastRecFTP.UserName = user;
    FLastRecFTP.Password = password;
    Answer = user + u'\n' + password;
    return true;
}

QString TFTPNonWinFS::CreateURL(const TFTPSettings &rec)
{
    // Implicit TLS is FTP over TLS too, not SSH: it shows as "ftps://".
    QString url = (rec.AutoTLS || rec.FullSSL) ? QStringLiteral("ftps://") : QStringLiteral("ftp://");
    if (!rec.UserName.isEmpty())
        url += rec.UserName + u'@';
    // The name is how the connection is found again (history, tabs, the
    // drive bar): it keeps a port other than 21, and an IPv6 host in the
    // brackets that keep its colons apart from the port's.
    url += rec.TargetHost.contains(u':') ? u'[' + rec.TargetHost + u']' : rec.TargetHost;
    const QString port = rec.TargetPort.trimmed();
    if (!port.isEmpty() && port != QLatin1String("21"))
        url += u':' + port;
    return url;
}

void TFTPNonWinFS::ClearSessionCache()
{
    if (InArchive)
        InArchive->FTPClearCache();
}

void TFTPNonWinFS::CloseNonWinFS()
{
    OutArchive = nullptr;
    TArcSevenZipNonWinFS::CloseNonWinFS();
}

void TFTPNonWinFS::OpenNonWinFS(const QString &NonWinFSPath)
{
    // A connection opens with its settings, never from a file.
    Q_UNUSED(NonWinFSPath);
    throw ENonWinFSError(TLText("TLUnexpectedError"));
}

bool TFTPNonWinFS::CanYouHandleThis(const QString &FilePath)
{
    Q_UNUSED(FilePath);
    return false;
}

bool TFTPNonWinFS::OpenNonWinFSFTP(TFTPSettings &recFTP, QStringList *Log)
{
    return Open(recFTP, Log, false);
}

bool TFTPNonWinFS::OpenNonWinFSFTPOut(TFTPSettings &recFTP, QStringList *Log)
{
    return Open(recFTP, Log, true);
}

bool TFTPNonWinFS::Open(TFTPSettings &recFTP, QStringList *Log, bool Changing)
{
    FLongNonFSPath = CreateURL(recFTP);
    FShortNonFSPath = FLongNonFSPath;

    // A reconnection replaces the session that was lost.
    CloseNonWinFS();
    if (Changing) {
        OutArchive = CreateFTPOutArchive();
        InArchive = OutArchive;
    } else {
        InArchive = CreateFTPInArchive();
    }
    InArchive->SetPasswordCallback(this, FTPLoginCallback);
    InArchive->SetPassword(Password);
    GetPluginCaps(atUnk);
    bLastCheckedArcType = atUnk;
    FLog = Log ? Log : &FOwnLog;
    FLastRecFTP = recFTP;

    bool result = false;
    try {
        // The login question writes what it was given into FLastRecFTP;
        // the session into the record it was handed.
        TFTPSettings rec = FLastRecFTP;
        result = InArchive->OpenFTP(rec, *FLog);
        if (!rec.UserName.isEmpty())
            FLastRecFTP.UserName = rec.UserName;
        if (!rec.Password.isEmpty())
            FLastRecFTP.Password = rec.Password;
        recFTP.UserName = FLastRecFTP.UserName;
        recFTP.Password = FLastRecFTP.Password;
        if (result)
            SetPath(InArchive->FTPCurrentDir());
    } catch (const EFTPError &e) {
        result = false;
        MessageBox(e.Message(), MB_OK | MB_ICONERROR);
    }
    // A login that did not happen keeps no session.
    if (!result)
        CloseNonWinFS();

    FLongNonFSPath = CreateURL(recFTP);
    FShortNonFSPath = FLongNonFSPath;
    CurrentFileDealingWith = FLongNonFSPath;
    FPluginName = QStringLiteral("TL-FTP");
    return result;
}

bool TFTPNonWinFS::PopulateList(const QString &Path)
{
    FCurrentDir.clear();
    if (!InArchive)
        throw EFTPConnectionLost();
    try {
        QString newDir;
        const bool ok = Path == QLatin1String("..") ? InArchive->Back(newDir) : InArchive->FTPListPath(Path, newDir);
        FCurrentDir = newDir;
        return ok;
    } catch (const EFTPConnectionLost &) {
        // Only the panel's handler asks; a worker's session has asked already.
        if (!InUiThread())
            throw;
        const int32_t answer = DisplayMessageIfNotCheckedForRemember(
            QStringLiteral("List_FTPConfirmReconnect"), TLText("TLListConfirmReconnectFTP"),
            TLText("TLMsgRememberChoice"), tcbYes | tcbNo, tiQuestion);
        if (answer == mrNo)
            throw EFTPConnectionLost();
        TFTPSettings rec = FLastRecFTP;
        if (OpenNonWinFSFTP(rec, FLog))
            return PopulateList(Path);
        throw EFTPConnectionLost();
    }
}

void TFTPNonWinFS::SetPath(const QString &NewPath)
{
    if (!InArchive)
        throw EFTPConnectionLost();
    const QString path = AddRootDelimiter(NewPath);
    if (!InArchive->FTPPathExists(path)) {
        FLastErrorMsg = InArchive->GetLastResult();
        if (FLastErrorMsg.isEmpty())
            FLastErrorMsg = TLText("TLUnexpectedError");
        throw ENonWinFSError(FLastErrorMsg);
    }
    if (!PopulateList(path)) {
        FLastErrorMsg = TLText("TLListErrListing");
        throw ENonWinFSError(FLastErrorMsg);
    }

    ClearAllData();
    FArchiveIndexOfPosition.clear();
    const uint32_t count = InArchive->GetNumberOfItems();
    FPositionOfArchiveIndex.assign(count, -1);
    FArchiveIndexOfPosition.reserve(count);
    bool failed = false;
    for (uint32_t i = 0; i < count; ++i) {
        try {
            BuildRecord(i);
        } catch (...) {
            failed = true;
        }
    }
    if (failed) {
        // The code has no text of its own; the user still gets one.
        FLastErrorMsg = ErrorMessage(int(0x8000FFFF));
        if (FLastErrorMsg.isEmpty())
            FLastErrorMsg = TLText("TLUnexpectedError");
        throw ENonWinFSError(FLastErrorMsg);
    }
    FLastErrorMsg.clear();
    FPath = AddEndPathDelim(FCurrentDir);
    DisplayedArcTLNonWinFSList.clear();
    for (PFSItem item : std::as_const(FullArcTLNonWinFSList)) {
        item->Selected = false;
        item->Focused = false;
        item->Bolded = false;
        DisplayedArcTLNonWinFSList.append(item);
    }
    FItemCount = int32_t(DisplayedArcTLNonWinFSList.size());
}

void TFTPNonWinFS::BuildRecord(uint32_t Index)
{
    PROPVARIANT pv{};
    int64_t num = 0;
    auto read = [&](uint32_t prop) {
        num = 0;
        QString text;
        try {
            text = PropToWString(pv, Index, prop, bLastCheckedArcType, num);
        } catch (...) {
            InArchive->ClearItemProp(pv);
            throw;
        }
        InArchive->ClearItemProp(pv);
        return text;
    };

    std::unique_ptr<TFSItem> item(NewArcItem());
    item->Empty = true;
    item->IsUpDir = false;
    item->IconIsExtracting = false;
    item->ThumbIsForViewOnly = false;
    item->ThumbExtractionStatus = tesNothing;
    item->TextColor = kTextColorNone;
    item->SelfManaged = true;
    item->IsFileSystem = true;

    QString path = read(kpidPath);
    if (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    item->SetFullPath(path);
    item->DisplayName = read(kpidName);
    item->Details().LVAttrs = read(kpidUser);
    read(kpidAttributes);
    const uint32_t attr = uint32_t(num);
    item->FileData.dwFileAttributes = attr;
    item->IsFolder = (attr & kNonFSAttrDirectory) != 0;
    item->LVSize = item->IsFolder ? -1 : -10;
    read(kpidSize);
    item->Details().UnpSize = num;
    item->Details().PackSize = num;
    pv = InArchive->GetItemProp(Index, kpidLastWriteTime);
    if (pv.vt == VT_FILETIME)
        item->Details().FileTime = pv.filetime;
    InArchive->ClearItemProp(pv);
    item->FileData.ftLastWriteTime = item->Details().FileTime;
    // The listing's own link test ignores case; this one keeps it.
    item->IsLink = ExtractFileExt(item->DisplayName).toUpper() == QLatin1String(".LNK") ||
                   item->Details().LVAttrs.startsWith(u'L');

    FPositionOfArchiveIndex[Index] = FullArcTLNonWinFSList.size();
    FArchiveIndexOfPosition.push_back(Index);
    AddListedItem(item.release());
}

qsizetype TFTPNonWinFS::PositionOf(const QString &FullPath) const
{
    const auto found = lItemsListSorted.find(FullPath);
    if (found == lItemsListSorted.end())
        return -1;
    return FullArcTLNonWinFSList.indexOf(found->second);
}

// ---------------------------------------------------------------------------
// Presentation and folder tests

void TFTPNonWinFS::GetHeaders(nonwinfs::THeaderCol &HeaderCol)
{
    HeaderCol.clear();
    HeaderCol.append({TLText("TLListColName"), Qt::AlignLeft, 120});
    // Wide enough for a size with its unit and for a date with its time:
    // narrower columns cut both short.
    HeaderCol.append({TLText("TLListColSize"), Qt::AlignRight, 80});
    HeaderCol.append({TLText("TLListColType"), Qt::AlignLeft, 120});
    HeaderCol.append({TLText("TLListColDate"), Qt::AlignRight, 150});
    HeaderCol.append({TLText("TLListColAttrs"), Qt::AlignLeft, 120});
}

QString TFTPNonWinFS::GetItemText(PFSItem Item, int ColumnIndex)
{
    if (!Item)
        return {};
    switch (ColumnIndex) {
    case 0:
        return Item->DisplayName;
    case 1:
        if (Item->FileData.dwFileAttributes & kNonFSAttrDirectory)
            return {};
        return ConvertSizeToString(double(Item->Details().UnpSize), FSizeDisp);
    case 2:
        return GetFileType(ExtractFileExt(Item->FullPath()), Item->FileData.dwFileAttributes);
    case 3: {
        const QDateTime dt = FileTimeToQDateTime(Item->Details().FileTime);
        return dt.isValid() ? FormatDateTimeText(dt.toLocalTime()) : QString();
    }
    case 4:
        return Item->Details().LVAttrs;
    default:
        return {};
    }
}

bool TFTPNonWinFS::HasSubFolder(const QString &aFullPath)
{
    // Listing a server folder only to learn this costs a round trip per
    // tree node.
    Q_UNUSED(aFullPath);
    return true;
}

bool TFTPNonWinFS::EnumerateSubFolders(const QString &RootPath, bool OnlyFolder, bool Sorted, bool ShowHidden,
                                       QStringList &ItemList)
{
    Q_UNUSED(ShowHidden);
    const QString kept = FPath;
    if (!PopulateList(RootPath))
        return false;
    ItemList.clear();
    try {
        const uint32_t count = InArchive->GetNumberOfItems();
        for (uint32_t i = 0; i < count; ++i) {
            PROPVARIANT pv{};
            int64_t num = 0;
            PropToWString(pv, i, kpidAttributes, bLastCheckedArcType, num);
            InArchive->ClearItemProp(pv);
            if (OnlyFolder && !(uint32_t(num) & kNonFSAttrDirectory))
                continue;
            QString path = PropToWString(pv, i, kpidPath, bLastCheckedArcType, num);
            InArchive->ClearItemProp(pv);
            if (path.size() > 1 && path.endsWith(u'/'))
                path.chop(1);
            ItemList << path;
        }
    } catch (...) {
        PopulateList(kept);
        throw;
    }
    // The session lists what the panel shows again.
    PopulateList(kept);
    if (Sorted)
        ItemList.sort(Qt::CaseInsensitive);
    return true;
}

bool TFTPNonWinFS::FolderIsSubfolderOfThisPath(const QString &RelativePath)
{
    return InArchive && IsServerFolder(AddEndPathDelim(FCurrentDir.isEmpty() ? FPath : FCurrentDir) +
                                       RemoveEndPathDelim(RelativePath));
}

bool TFTPNonWinFS::FolderIsSubfolderOfThisArc(const QString &AbsolutePath)
{
    return InArchive && IsServerFolder(RemoveEndPathDelim(AbsolutePath));
}

bool TFTPNonWinFS::IsServerFolder(const QString &Path)
{
    // A folder is one the server lists; the session then lists what the
    // panel shows again.
    const QString kept = FPath;
    try {
        if (!PopulateList(Path))
            return false;
        PopulateList(kept);
        return true;
    } catch (const std::exception &) {
        try {
            PopulateList(kept);
        } catch (const std::exception &) {
        }
        return false;
    }
}

// ---------------------------------------------------------------------------
// Starters (user-interface thread)

TTrdNonFS *TFTPNonWinFS::NewFTPWorker(int Operation, const char *OperationText, bool ShowDesktopAlert, bool Changing)
{
    auto *worker = new TFTPNonWinFS();
    worker->Password = Password;
    TFTPSettings rec = FLastRecFTP;
    bool opened = false;
    try {
        opened = Changing ? worker->OpenNonWinFSFTPOut(rec, FLog) : worker->OpenNonWinFSFTP(rec, FLog);
        if (opened)
            worker->SetPath(FPath);
    } catch (...) {
        delete worker;
        throw;
    }
    if (!opened) {
        // The second login was refused (servers often cap logins per
        // address): its reply has been shown, nothing starts.
        delete worker;
        FLastOperationOnError = true;
        return nullptr;
    }
    auto *trd = new TTrdNonFS();
    trd->ShowDesktopAlert = ShowDesktopAlert;
    trd->Operation = TThreadOperation(Operation);
    trd->sOperation = TLText(OperationText);
    trd->NonWinFSObject = worker;
    trd->ActOnExistingDestination = aqConfirmAll;
    trd->DoOverwrite = true;
    const std::weak_ptr<TFTPNonWinFS *> self = FSelfFTP;
    trd->OnTerminate = [self](TTrdNonFS *Sender) {
        if (const auto h = self.lock())
            (*h)->OnThreadTerminates(Sender);
    };
    if (Changing)
        ClearSessionCache();
    return trd;
}

bool TFTPNonWinFS::RunFTPWorker(TTrdNonFS *Trd, bool Wait)
{
    FLastOperationOnError = false;
    ++ThreadRunningCount;
    if (!Wait) {
        Trd->start();
        return true;
    }
    // The wait runs the event loop, in which the panel may free this handler
    // (its end action lists the server again): the answer is the worker's own.
    return StartNonFSThreadInForeground(Trd, TaskDialogMainForm());
}

bool TFTPNonWinFS::GetFiles(const QStringList *srcFullPaths, const QString &ContainerPath, const QString &dstFullPath,
                            const QString &NonFSRootDir, const QString &FilesMask, TNonFSActionToEnd ActionToEnd,
                            bool BackGround, bool NoConfirmCollision)
{
    Q_UNUSED(FilesMask);
    TTrdNonFS *trd = NewFTPWorker(opExtract, "TLOpsTrdDownload", BackGround, false);
    if (!trd)
        return false;
    trd->ActOnExistingDestination = NoConfirmCollision ? aqSilent : aqConfirmAll;
    trd->aSrcFullPath.reset(srcFullPaths ? new QStringList(*srcFullPaths) : nullptr);
    trd->aContainerPath = ContainerPath;
    trd->adstFullPath = dstFullPath;
    trd->aNonFSRootDir = NonFSRootDir;
    trd->ActionToPerformAtTerminate = std::move(ActionToEnd);
    return RunFTPWorker(trd, !BackGround);
}

bool TFTPNonWinFS::PutFiles(const QStringList *srcFullPaths, const QString &ContainerPath, const QString &dstFullPath,
                            const QString &FilesMask, TNonFSActionToEnd ActionToEnd, bool BackGround)
{
    Q_UNUSED(FilesMask);
    TTrdNonFS *trd = NewFTPWorker(opAddToExisting, "TLOpsTrdUpload", BackGround, true);
    if (!trd)
        return false;
    trd->aSrcFullPath.reset(srcFullPaths ? new QStringList(*srcFullPaths) : nullptr);
    trd->aContainerPath = ContainerPath;
    trd->adstFullPath = dstFullPath;
    trd->aNonFSRootDir = FPath;
    trd->ActionToPerformAtTerminate = std::move(ActionToEnd);
    return RunFTPWorker(trd, !BackGround);
}

bool TFTPNonWinFS::RenameItem(PFSItem Item, const QString &NewFullPath, TNonFSActionToEnd ActionToEnd, bool BackGround)
{
    Q_UNUSED(BackGround);
    TTrdNonFS *trd = NewFTPWorker(opRenameItems, "TLOpsTrdRename", false, true);
    if (!trd)
        return false;
    trd->aSrcFullPath.reset(new QStringList(Item ? QStringList{Item->FullPath()} : QStringList()));
    trd->aContainerPath = CurrentFileDealingWith;
    trd->adstFullPath = NewFullPath;
    trd->aNonFSRootDir = FPath;
    trd->ActionToPerformAtTerminate = std::move(ActionToEnd);
    return RunFTPWorker(trd, true);
}

bool TFTPNonWinFS::DeleteItems(const QList<PFSItem> &srcArcItem, const QString &Text, TNonFSActionToEnd ActionToEnd,
                               bool BackGround)
{
    Q_UNUSED(Text);
    Q_UNUSED(ActionToEnd);
    Q_UNUSED(BackGround);
    TTrdNonFS *trd = NewFTPWorker(opDeleteItems, "TLOpsTrdKill", false, true);
    if (!trd)
        return false;
    auto paths = std::make_unique<QStringList>();
    for (PFSItem item : srcArcItem)
        if (item)
            *paths << item->FullPath();
    trd->aSrcFullPath = std::move(paths);
    trd->aContainerPath = CurrentFileDealingWith;
    trd->aNonFSRootDir = FPath;
    return RunFTPWorker(trd, true);
}

bool TFTPNonWinFS::CreateDir(const QString &NewDirName, TNonFSActionToEnd ActionToEnd, bool BackGround)
{
    TTrdNonFS *trd = NewFTPWorker(opCreateDir, "TLOpsTrdCreateDir", BackGround, true);
    if (!trd)
        return false;
    trd->aSrcFullPath.reset(new QStringList{NewDirName});
    trd->adstFullPath = FPath;
    trd->ActionToPerformAtTerminate = std::move(ActionToEnd);
    return RunFTPWorker(trd, !BackGround);
}

// ---------------------------------------------------------------------------
// Worker side

void TFTPNonWinFS::ExtractFiles(TTrdNonFS *Sender, const QStringList *srcFullPaths, const QString &ContainerPath,
                                const QString &dstFullPath, const QString &NonFSRootDir)
{
    // The session writes each file it downloads through this; the archive
    // run writes only what the library extracts by index.
    // The run closes the session at its end; what the walks left out is
    // read after that.
    auto *session = dynamic_cast<TFTPInArchive *>(InArchive);
    if (session) {
        session->SetDownloadTargetCallBack(Sender, FTPCreateDownloadTarget);
        session->AddRef();
    }
    // The run makes the selected folders before their content comes: those
    // it made for a folder the server then refused are removed again (only
    // while empty, and never one that was there before).
    const QString dest = AddEndPathDelim(dstFullPath);
    QStringList madeByRun;
    if (srcFullPaths)
        for (const QString &source : *srcFullPaths) {
            const QString local = dest + source.section(u'/', -1, -1, QString::SectionSkipEmpty);
            struct stat st;
            if (::lstat(ToNativePath(local).constData(), &st) != 0)
                madeByRun << local;
        }
    const auto end = qScopeGuard([session, &dest, &madeByRun] {
        if (!session)
            return;
        for (const QString &refused : session->RefusedFolders())
            if (!refused.contains(u'/') && madeByRun.contains(dest + refused))
                ::rmdir(ToNativePath(dest + refused).constData());
        session->Release();
    });
    try {
        TArcSevenZipNonWinFS::ExtractFiles(Sender, srcFullPaths, ContainerPath, dstFullPath, NonFSRootDir);
    } catch (const ENonWinFSError &) {
        // The end report names the folders that did not come, not only
        // that the run stopped.
        if (!session || session->LeftOut().isEmpty() || session->TransferCancelled())
            throw;
        throw ENonWinFSError(TLText("TLArcErrCmdFTP") + QStringLiteral("\r\n\r\n") +
                             session->LeftOut().join(QStringLiteral("\r\n")));
    }
}

std::unique_ptr<TFTPDownloadTarget> TFTPNonWinFS::NewDownloadTarget(TTrdNonFS *Sender, QStringList Parts)
{
    // Only the separator and NUL cannot stand in a name here.
    for (QString &p : Parts)
        p = RemoveInvalidCharFromName(p, u'_');
    const QString name = Parts.join(u'/');
    Sender->CurFilenameFrom = FPath + name;
    QString target = GetabsolutePath(AddEndPathDelim(Sender->adstFullPath) + name);
    TLForceDirectories(QFileInfo(target).path());
    struct stat st;
    bool replace = false;
    if (::lstat(ToNativePath(target).constData(), &st) == 0) {
        const TExistingDestinationOutcome out = Sender->DecideExistingDestination(target);
        if (!out.Write)
            return nullptr;
        if (!out.Target.isEmpty())
            target = out.Target;
        replace = ::lstat(ToNativePath(target).constData(), &st) == 0;
    }
    Sender->CurFilenameTo = target;
    auto file = std::make_unique<TFTPDownloadFile>();
    file->Replace = replace;
    if (const int err = file->Writer.Begin(target, NewFileMode())) {
        FLastErrorMsg = target + QStringLiteral("\r\n") + QString::fromLocal8Bit(std::strerror(err));
        return nullptr;
    }
    return file;
}

void TFTPNonWinFS::AddItemsToExistingArc(TTrdNonFS *Sender, const QStringList *srcFullPaths, bool NewDir)
{
    if (!srcFullPaths || srcFullPaths->isEmpty()) {
        Refuse(Sender);
        return;
    }
    PrepareWorkerSession(OutArchive, Sender, Password);
    OutArchive->SetProgressCallback(Sender, SevenProgressCallback);
    OutArchive->SetGetSrcClassicStreamCallBack(Sender, SevenGetSrcClassicStream);
    OutArchive->SetFTPConfirmActionCallback(Sender, SevenFTPConfirmActionCallback);

    // The destination may come as the panel's address ("ftp://user@host/dir").
    QString destination = AddEndPathDelim(Sender->adstFullPath);
    if (!Sender->aContainerPath.isEmpty())
        destination.remove(Sender->aContainerPath, Qt::CaseSensitive);
    if (!destination.isEmpty())
        destination = AddEndPathDelim(destination);
    SetPath(destination);

    T7zBatchList batch;
    TBatchGuard guard{batch};
    int cancelled = 0;
    QString lastName;
    // The walk leaves out pipes, sockets and devices itself; those it left
    // out for this batch are named with the rest.
    const qsizetype walkSkippedBefore = OutArchive->SkippedSources().size();
    for (const QString &source : *srcFullPaths) {
        if (NewDir) {
            OutArchive->CreateFolderTree(source, source, batch);
            lastName = source;
            // A folder of that name here already: said once, nothing made.
            if (!batch.isEmpty() && batch.last() &&
                lItemsListSorted.count(AddEndPathDelim(FCurrentDir) + batch.last()->PackedPath) > 0) {
                Sender->dmAnyMessage = TLText("TLOpsTrdConfirmDirExists");
                Sender->DisplayMessage(msgSimpleMessageOK, batch.last()->FileName, QString());
                delete batch.takeLast();
                ++cancelled;
            }
            continue;
        }
        const QFileInfo info(source);
        lastName = info.fileName();
        if (info.isDir() && !info.isSymLink())
            OutArchive->AddFilesToCustomBatchList(source, info.fileName(), QStringLiteral("*.*"), true, batch);
        else
            OutArchive->AddFileToCustomBatchList(source, info.fileName(), batch);
    }

    if (!NewDir)
        LeaveOutWhatIsNoFile(Sender, batch, OutArchive->SkippedSources().mid(walkSkippedBefore));

    if (!Sender->Cancelled() && cancelled < srcFullPaths->size() && !batch.isEmpty()) {
        Sender->NbFilesToHandle = batch.size();
        Sender->NbFilesDone = 0;
        Sender->VolTotalToDo = OutArchive->VolumeFileInBatchCust(&batch);
        Sender->CurFilenameTo = lastName;
        try {
            OutArchive->AddItems(nullptr, uint32_t(batch.size()), batch);
            OutArchive->FTPClearCache();
        } catch (const std::exception &) {
            Sender->LastOperOnError = true;
        }
    }

    if (Sender->LastOperOnError) {
        Sender->dmAnyMessage = TLText("TLOpsTrdErrViewLog");
        Sender->dmLog = FTPLogSnapshot(FLog).join(QStringLiteral("\r\n"));
        Sender->DisplayMessage(msgError, QString(), QString());
    }
}

void TFTPNonWinFS::LeaveOutWhatIsNoFile(TTrdNonFS *Sender, T7zBatchList &Batch, const QStringList &WalkSkipped)
{
    // Only folders and the data of regular files go to a server: reading a
    // pipe waits for a writer that may never come, a device never ends, a
    // socket has nothing to read. A link stands for what it leads to.
    QStringList skipped;
    for (qsizetype i = Batch.size() - 1; i >= 0; --i) {
        T7zBatchItem *item = Batch.at(i);
        if (!item || item->IsFolder)
            continue;
        struct stat st;
        if (::stat(ToNativePath(item->FileName).constData(), &st) != 0 || S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))
            continue; // a vanished file is the stream provider's to report
        skipped.prepend(item->FileName);
        delete Batch.takeAt(i);
    }
    skipped = WalkSkipped + skipped;
    if (skipped.isEmpty())
        return;
    for (const QString &name : std::as_const(skipped))
        FTPLogAppend(FLog, TLText("TLFTPErrNotRegularFile") + QStringLiteral(": ") + name);
    Sender->dmAnyMessage =
        TLText("TLFTPErrNotRegularFile") + QStringLiteral("\r\n") + skipped.join(QStringLiteral("\r\n"));
    Sender->DisplayMessage(msgError, skipped.first(), QString());
}

void TFTPNonWinFS::RenameItemFocused(TTrdNonFS *Sender, const QString &ItemToRename, const QString &NewName)
{
    // The panel hands the new name as a path in the folder shown; what
    // follows that folder is the name ("sub/new" moves into "sub").
    QString name = NewName;
    const QString here = AddEndPathDelim(FCurrentDir.isEmpty() ? FPath : FCurrentDir);
    if (name.startsWith(here))
        name = name.mid(here.size());
    const qsizetype position = PositionOf(ItemToRename);
    const PFSItem renamed = position >= 0 ? FullArcTLNonWinFSList.at(position) : nullptr;
    // Only the very same name is no rename: a change of letter case is one
    // on a server that tells "a" from "A".
    if (ItemToRename.isEmpty() || name.isEmpty() || !renamed || name == renamed->DisplayName) {
        Refuse(Sender);
        return;
    }
    for (PFSItem other : std::as_const(FullArcTLNonWinFSList)) {
        if (other == renamed || other->DisplayName != name)
            continue;
        if (other->IsFolder) {
            Sender->dmAnyMessage = TLFillPercentS(TLText("TLOpsTrdErrCreateFileCollision"), {name});
            Sender->DisplayMessage(msgError, name, QString());
            Sender->LastOperOnError = true;
            return;
        }
        Sender->dmAnyMessage = TLFillPercentS(TLText("TLOpsTrdErrCreateCollision"), {name});
        if (Sender->DisplayMessage(msgConfirmation, name, QString()) != dmmrYes) {
            Sender->LastOperOnError = true;
            return;
        }
        break;
    }
    PrepareWorkerSession(OutArchive, Sender, Password);
    OutArchive->SetProgressCallback(Sender, SevenProgressCallback);

    // One slot per listing entry; only the renamed one is filled.
    T7zBatchList batch;
    TBatchGuard guard{batch};
    const qsizetype count = FullArcTLNonWinFSList.size();
    for (qsizetype i = 0; i < count; ++i) {
        if (i != position) {
            batch << nullptr;
            continue;
        }
        auto *item = new T7zBatchItem;
        item->Attributes = renamed->FileData.dwFileAttributes;
        item->CreationTime = renamed->Details().FileTime;
        item->LastWriteTime = renamed->Details().FileTime;
        item->IsFolder = renamed->IsFolder;
        item->size = uint64_t(std::max<int64_t>(0, renamed->Details().UnpSize));
        item->Modification = TModifications{mtProperties};
        item->PackedPath = name;
        item->FileName = renamed->DisplayName;
        item->IndexBeforeDelete = uint32_t(i);
        batch << item;
    }
    Sender->NbFilesToHandle = 1;
    Sender->NbFilesDone = 0;
    Sender->VolTotalToDo = renamed->IsFolder ? 0 : renamed->Details().UnpSize;
    Sender->CurFilenameTo = name;
    OutArchive->SetFTPConfirmActionCallback(Sender, SevenFTPConfirmActionCallback);
    try {
        OutArchive->RenameItem(nullptr, uint32_t(batch.size()), batch);
    } catch (const std::exception &) {
        Sender->LastOperOnError = true;
    }
    if (Sender->LastOperOnError)
        throw ENonWinFSError(TLText("TLUnexpectedError"));
}

void TFTPNonWinFS::DeleteItemsFromArc(TTrdNonFS *Sender, const QStringList *srcFullPaths)
{
    if (!srcFullPaths || srcFullPaths->isEmpty()) {
        Refuse(Sender);
        return;
    }
    PrepareWorkerSession(OutArchive, Sender, Password);

    std::vector<uint32_t> positions;
    for (const QString &path : *srcFullPaths) {
        const qsizetype p = PositionOf(WithoutEndSlash(path));
        if (p >= 0)
            positions.push_back(uint32_t(p));
    }
    std::sort(positions.begin(), positions.end());

    // Every entry of the listing, kept unless it is one to delete.
    T7zBatchList batch;
    TBatchGuard guard{batch};
    for (qsizetype i = 0; i < FullArcTLNonWinFSList.size(); ++i) {
        const PFSItem record = FullArcTLNonWinFSList.at(i);
        auto *item = new T7zBatchItem;
        item->IndexBeforeDelete = uint32_t(i);
        item->IsFolder = record->IsFolder;
        item->PackedPath = record->FullPath();
        item->FileName = record->DisplayName;
        item->Modification = TModifications{mtKeepAfterDelete};
        batch << item;
    }
    for (auto it = positions.rbegin(); it != positions.rend(); ++it)
        batch[qsizetype(*it)]->Modification.Exclude(mtKeepAfterDelete);

    OutArchive->SetProgressCallback(Sender, SevenProgressCallback);
    OutArchive->SetFTPConfirmActionCallback(Sender, SevenFTPConfirmActionCallback);
    Sender->NbFilesToHandle = batch.size();
    Sender->NbFilesDone = 0;
    Sender->VolTotalToDo = 0;
    try {
        OutArchive->DeleteItems(nullptr, uint32_t(batch.size()), batch);
    } catch (const std::exception &) {
        Sender->LastOperOnError = true;
    }
    if (Sender->LastOperOnError)
        throw ENonWinFSError(TLText("TLUnexpectedError"));
}

/*
 * Shows and extracts archives through a packer plug-in, a shared library loaded at run time and
 * called through C entry points. Listing opens the archive in list mode and turns each header into
 * an item until the plug-in reports the end. Extraction claims the library for one run, lists the
 * archive again with a second handler and gives that handler to a worker thread, where
 * ExtractFiles reopens it in extract mode. The plug-in writes each file under a temporary name,
 * which is committed to its final name afterwards. The set of busy libraries is shared between
 * threads under a mutex, while the progress callback finds its worker through a thread-local
 * pointer.
 */
#include "vfs/uWcxPlugin.h"

#include "fileops/TLSafeFileWriter.h"
#include "foundation/libFileFolderFcts.h"
#include "foundation/libTLPIDLFcts.h"
#include "platform/lang/TLLanguage.h"
#include "platform/nativefs/TLFindData.h"
#include "platform/nativefs/TLNativePath.h"
#include "ui/SynTaskDialogEngine.h"
#include "vfs/sevenzip/u7zStream.h"
#include "vfs/uArcPathSafety.h"
#include "vfs/uTrdNonFS.h"

#include <QApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QSet>

#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The worker whose extraction runs in this thread; the plug-in's callback
// has no context argument and runs inside ProcessFile on that thread.
thread_local TTrdNonFS *ThreadWCX = nullptr;

// Plug-in libraries with an extraction under way, by resolved path: a
// plug-in keeps its state in itself and serves one extraction at a time.
std::mutex &BusyMutex()
{
    // A function-local static is built on first use, so the mutex exists even for a caller that
    // runs during static initialisation.
    static std::mutex m;
    return m;
}

QSet<QString> &BusyPlugins()
{
    // Touched with BusyMutex held; ClaimPlugin, ReleasePlugin and PluginIsBusy take the lock
    // themselves, so a new user has to do the same.
    static QSet<QString> s;
    return s;
}

QString PluginKey(const QString &LibPath)
{
    // Two paths that reach one library through links give one key, so they share one claim.
    // canonicalFilePath is empty for a file that does not exist, and the absolute path then serves
    // as the key.
    const QString canonical = QFileInfo(LibPath).canonicalFilePath();
    return canonical.isEmpty() ? QFileInfo(LibPath).absoluteFilePath() : canonical;
}

bool ClaimPlugin(const QString &Key)
{
    // The test and the insertion share one lock; with two separate locks, two callers could both
    // find the key absent and both claim it.
    std::lock_guard<std::mutex> lock(BusyMutex());
    if (BusyPlugins().contains(Key))
        return false;
    BusyPlugins().insert(Key);
    return true;
}

void ReleasePlugin(const QString &Key)
{
    // Removing a key that is not in the set does nothing, so a release without a claim is harmless
    // to the set itself. It would however end the claim of another run on the same library.
    std::lock_guard<std::mutex> lock(BusyMutex());
    BusyPlugins().remove(Key);
}

void Beep()
{
    if (TArcBaseNonWinFS::BeepHook)
        TArcBaseNonWinFS::BeepHook();
    else
        QApplication::beep();
}

// Length of the valid UTF-8 sequence at s (0 when none starts there).
int Utf8SequenceLength(const unsigned char *s)
{
    // Decodes the code point to check it as well as the byte pattern. For C3 A9, the lead byte
    // leaves 3, the next byte makes (3 << 6) | 0x29 = 0xE9, and the length is 2.
    const unsigned char c = s[0];
    int len;
    uint32_t cp;
    if (c < 0x80)
        return 1;
    // C0 and C1 could start nothing but overlong forms, and F5 upward lies beyond U+10FFFF, so
    // these ranges leave them out.
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        cp = c & 0x07;
    } else
        return 0;
    // The terminating zero of the text fails this test too, so a sequence cut off by the end of
    // the string is refused without reading past it.
    for (int i = 1; i < len; ++i) {
        if ((s[i] & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (s[i] & 0x3F);
    }
    // Refuses overlong forms, surrogates and values above U+10FFFF. E0 80 80 decodes to 0, below
    // 0x800, and ED A0 80 to 0xD800, so both return 0.
    if ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
        return 0;
    return len;
}

// Where the plug-in extracts one file: it writes by name, so the safe
// writer's temporary gets a name of ours in the destination folder, locked
// (so no other writer's sweep takes it) until it is named or discarded.
struct TPluginOutput
{
    // Declared first and therefore destroyed after Lock, but the destructor body has already
    // discarded the temporary by then.
    TSafeFileWriter Writer;
    int Lock = -1;

    int Begin(const QString &Dest)
    {
        // The callback makes the file for each name the writer offers and returns 0 or an errno
        // value; EEXIST stands for a name that is taken.
        return Writer.BeginMade(Dest, [this](const QByteArray &Tmp) {
            // writer: the safe writer's own temporary, made new (O_EXCL)
            const int fd = ::open(Tmp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (fd < 0)
                return errno;
            struct stat own;
            // A link count of 0 means that the name was removed while the descriptor stayed open.
            // The plug-in would then create an unlocked file of its own under that name.
            if (::flock(fd, LOCK_EX) == 0 && ::fstat(fd, &own) == 0 && own.st_nlink == 0) {
                // Swept between its making and its lock: another name.
                ::close(fd);
                return EEXIST;
            }
            // The descriptor stays open for the life of this object because the flock lock ends
            // when it is closed.
            Lock = fd;
            return 0;
        });
    }
    ~TPluginOutput()
    {
        // Discarding comes before the close, so the lock still covers the temporary while it is
        // being removed.
        Writer.Discard();
        if (Lock >= 0)
            ::close(Lock);
    }
};

} // namespace

// Keeps the previous pointer for the destructor to restore, so scopes may nest on one thread. The
// scope has to end on the thread that began it, since the pointer is thread-local.
TWcxCallbackThreadScope::TWcxCallbackThreadScope(TTrdNonFS *Thread) : FSaved(ThreadWCX)
{
    ThreadWCX = Thread;
}

TWcxCallbackThreadScope::~TWcxCallbackThreadScope()
{
    ThreadWCX = FSaved;
}

QString WcxTextToString(const char *Text)
{
    QString out;
    if (!Text)
        return out;
    const auto *s = reinterpret_cast<const unsigned char *>(Text);
    while (*s) {
        const int len = Utf8SequenceLength(s);
        if (len == 0) {
            // A byte that starts no valid sequence becomes the character of the same number, so E9
            // followed by a plain letter gives U+00E9. One bad byte thus costs no other part of
            // the name.
            out += QChar(char16_t(*s));
            ++s;
        } else {
            out += QString::fromUtf8(reinterpret_cast<const char *>(s), len);
            s += len;
        }
    }
    return out;
}

QDateTime WcxDosDateTimeToLocal(uint32_t DosDateTime)
{
    // The high word holds the date and the low word the time. 0x58B16DAF splits into year 44,
    // month 5, day 17 and hour 13, minute 45, second field 15, which is 2024-05-17 13:45:30.
    const int year = 1980 + int((DosDateTime >> 25) & 0x7F);
    const int month = int((DosDateTime >> 21) & 0x0F);
    const int day = int((DosDateTime >> 16) & 0x1F);
    const int hour = int((DosDateTime >> 11) & 0x1F);
    const int minute = int((DosDateTime >> 5) & 0x3F);
    // Seconds are stored in steps of two. Field values 30 and 31 give 60 and 62, which make the
    // time invalid and the result null.
    const int second = int(DosDateTime & 0x1F) * 2;
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    if (DosDateTime == 0 || !date.isValid() || !time.isValid())
        return QDateTime();
    return QDateTime(date, time, Qt::LocalTime);
}

extern "C" int32_t MyProcessDataProc(char *FileName, int32_t Size)
{
    // Without a worker on this thread there is no progress to show and no cancel flag to read, so
    // the plug-in is told to go on.
    TTrdNonFS *t = ThreadWCX;
    if (!t)
        return 1;
    try {
        if (t->Cancelled())
            return 0;
        if (Size >= 0) {
            // A byte count is the amount since the last call, so it is added while the name is
            // still that of the current entry. Another name starts the count afresh with this
            // amount.
            if (WcxTextToString(FileName).compare(t->CurFilenameFrom, Qt::CaseInsensitive) == 0)
                t->CurFileVolDone += Size;
            else
                t->CurFileVolDone = Size;
        } else if (Size >= -100) {
            // A percentage is absolute, so it replaces the count: -50 for an entry of 2000 bytes
            // sets 1000. Values below -100 leave the count as it is.
            t->CurFileVolDone = int64_t(-Size) * t->CurFileVolToHandle / 100;
        }
        // Blocks until the user-interface thread has updated the window, so the plug-in waits here
        // as well.
        t->SynchronizeUpdateForm();
    } catch (...) {
        // Nothing may unwind into the plug-in.
    }
    return 1;
}

// FSelf holds this object's address in shared ownership. End events keep a weak reference to it,
// which no longer locks once the handler is destroyed.
TArcWCXNonWinFS::TArcWCXNonWinFS() : FSelf(std::make_shared<TArcWCXNonWinFS *>(this))
{
    FNonWinFSType = nwtARCWCX;
    WCXHandle = nullptr;
    FRefreshNeedsReopening = true;
}

TArcWCXNonWinFS::~TArcWCXNonWinFS()
{
    // CloseNonWinFS throws when the plug-in reports an error, which must not leave a destructor.
    // The archive is closed before ReleaseLibrary because CloseArchive is code inside the library.
    try {
        CloseNonWinFS();
    } catch (...) {
    }
    ClearAllData();
    ReleaseLibrary();
}

void TArcWCXNonWinFS::ReleaseLibrary()
{
    // These pointers lead into the library and would dangle after dlclose. The archive handle is
    // forgotten here without being closed, so an open archive needs CloseNonWinFS first.
    OpenArchive = nullptr;
    ReadHeader = nullptr;
    CloseArchive = nullptr;
    ProcessFile = nullptr;
    SetProcessDataProc = nullptr;
    GetPackerCaps = nullptr;
    CanYouHandleThisFile = nullptr;
    hArcData = nullptr;
    if (WCXHandle)
        ::dlclose(WCXHandle);
    WCXHandle = nullptr;
}

void *TArcWCXNonWinFS::LierFonction(const QString &LibPath, void *&ModuleHandle, const char *EntryName, int Index)
{
    // The handle is passed by reference: the first lookup loads the library and later ones reuse
    // it. A failed load leaves it null, so the next lookup tries again.
    if (!ModuleHandle) {
        // An empty path would hand back the program itself.
        if (LibPath.isEmpty())
            return nullptr;
        // RTLD_NOW makes unresolved symbols fail here and not in the middle of an operation.
        // RTLD_LOCAL keeps the exports out of global lookup, as plug-ins share the same entry
        // names.
        ModuleHandle = ::dlopen(ToNativePath(LibPath).constData(), RTLD_NOW | RTLD_LOCAL);
    }
    // Lookup works by name; an Index of 0 or more asks for an entry by number and gets null.
    if (!ModuleHandle || Index >= 0 || !EntryName)
        return nullptr;
    return ::dlsym(ModuleHandle, EntryName);
}

bool TArcWCXNonWinFS::LinkFunctionsToLib()
{
    if (WCXHandle && OpenArchive && ReadHeader && CloseArchive && ProcessFile && GetPackerCaps)
        return true;
    OpenArchive = reinterpret_cast<TWcxOpenArchive>(LierFonction(FNonFSPIPath, WCXHandle, "OpenArchive", -1));
    ReadHeader = reinterpret_cast<TWcxReadHeader>(LierFonction(FNonFSPIPath, WCXHandle, "ReadHeader", -1));
    CloseArchive = reinterpret_cast<TWcxCloseArchive>(LierFonction(FNonFSPIPath, WCXHandle, "CloseArchive", -1));
    ProcessFile = reinterpret_cast<TWcxProcessFile>(LierFonction(FNonFSPIPath, WCXHandle, "ProcessFile", -1));
    GetPackerCaps = reinterpret_cast<TWcxGetPackerCaps>(LierFonction(FNonFSPIPath, WCXHandle, "GetPackerCaps", -1));
    // These five entries are required together. SetProcessDataProc is looked up at extraction and
    // CanYouHandleThisFile when a file is probed, so their absence does not prevent a listing.
    if (!OpenArchive || !ReadHeader || !CloseArchive || !ProcessFile || !GetPackerCaps) {
        if (!GetPackerCaps)
            FNonFSCaps = 0;
        ReleaseLibrary();
        FNonWinFSType = nwtNone;
        return false;
    }
    FNonFSCaps = GetPackerCaps();
    return true;
}

void TArcWCXNonWinFS::OpenForMode(int32_t Mode)
{
    // The buffer must outlive the OpenArchive call, because OAD carries a bare pointer into it.
    // The pointer is reset right after the call, before the buffer goes.
    QByteArray name = ToNativePath(FShortNonFSPath);
    OAD = tOpenArchiveData{};
    OAD.ArcName = name.data();
    OAD.OpenMode = Mode;
    hArcData = OpenArchive(&OAD);
    OAD.ArcName = nullptr;
    if (!hArcData) {
        // Taken from the plug-in's own result code; a code without a text falls back to the
        // general message for a failed open.
        FLastErrorMsg = ErrorMessage(OAD.OpenResult);
        if (FLastErrorMsg.isEmpty())
            FLastErrorMsg = ErrorMessage(E_EOPEN);
        throw ENonWinFSError(FLastErrorMsg);
    }
    FLastErrorMsg.clear();
}

void TArcWCXNonWinFS::OpenNonWinFS(const QString &NonWinFSPath)
{
    ClearAllData();
    // A library that cannot be linked raises no exception here: FNonWinFSType is then nwtNone and
    // nothing is listed.
    if (!LinkFunctionsToLib())
        return;
    // Every dot goes, so pack.wcx becomes packwcx.
    FPluginName = QFileInfo(FNonFSPIPath).fileName().remove(u'.');
    FLongNonFSPath = NonWinFSPath;
    FShortNonFSPath = GetShortName(NonWinFSPath);
    if (FShortNonFSPath.isEmpty())
        FShortNonFSPath = FLongNonFSPath;
    const QFileInfo info(NonWinFSPath);
    // Drops the last suffix alone: notes.txt.gz gives notes.txt. The name stands in for an entry
    // without one, and the archive's date for an entry without a usable date.
    FDefaultName = info.completeBaseName();
    FDefaultDate = QDateTimeToFileTime(info.lastModified().toUTC());

    OpenForMode(PK_OM_LIST);

    int32_t code = 0;
    while (code == 0) {
        THeaderData hd{};
        code = ReadHeader(hArcData, &hd);
        if (code != 0)
            break;
        // Guarantees an end within the array, whatever the plug-in wrote into it.
        hd.FileName[sizeof(hd.FileName) - 1] = 0;
        // The unique_ptr frees the item if a step below throws; release() hands it over once it is
        // complete.
        std::unique_ptr<TFSItem> item(NewArcItem());
        QString path = WcxTextToString(hd.FileName);
        // A folder entry such as docs/ is stored as docs, otherwise the display name cut out below
        // would be empty.
        if (path.endsWith(u'/') || path.endsWith(u'\\'))
            path.chop(1);
        if (path.isEmpty())
            path = FDefaultName;
        item->SetFullPath(path);
        const qsizetype slash = path.lastIndexOf(u'/');
        item->DisplayName = slash < 0 ? path : path.mid(slash + 1);
        item->IsLink = ExtractFileExt(item->DisplayName).toUpper() == QLatin1String(".LNK");
        item->FileData.dwFileAttributes = uint32_t(hd.FileAttr);
        item->LVSize = -10;
        if (uint32_t(hd.FileAttr) & kNonFSAttrDirectory) {
            item->Details().PackSize = 0;
            item->Details().UnpSize = 0;
            item->IsFolder = true;
        } else {
            // The interface's fields are 32 bits wide; a file of 2 GiB or more
            // is no negative size.
            item->Details().PackSize = uint32_t(hd.PackSize);
            item->Details().UnpSize = uint32_t(hd.UnpSize);
            item->IsFolder = false;
        }
        item->Details().HostOS = QString::number(hd.HostOS);
        item->Details().FileCRC = hd.FileCRC;
        item->Details().UnpVer = hd.UnpVer;
        item->Details().Method = QString::number(hd.Method);
        // The signed comparison sends 0 and values with the top bit set (years from 2044 on) to
        // the archive's own date, as it does for fields that form no valid date.
        const QDateTime local = hd.FileTime > 0 ? WcxDosDateTimeToLocal(uint32_t(hd.FileTime)) : QDateTime();
        item->Details().FileTime = local.isValid() ? DateTimeToFileTime(local) : FDefaultDate;
        item->FileData.ftLastWriteTime = item->Details().FileTime;
        item->Empty = true;
        item->IsFileSystem = true;
        item->SelfManaged = true;
        item->DirSizeComputed = false;
        item->TextColor = 0x1FFFFFFF;
        AddListedItem(item.release());
        // Moves the plug-in on to the next header. Its result drives the loop, so a failed skip
        // ends the listing with that code.
        code = ProcessFile(hArcData, PK_SKIP, nullptr, nullptr);
    }

    // What was read stays browsable, also when the listing broke off.
    TArcBaseNonWinFS::OpenNonWinFS(NonWinFSPath);
    // E_END_ARCHIVE is the regular end of the loop. After it the archive stays open in list mode,
    // and hArcData remains set until CloseNonWinFS.
    if (code != E_END_ARCHIVE) {
        const QString text = ErrorMessage(code).isEmpty() ? TLText("TLUnexpectedError") : ErrorMessage(code);
        try {
            CloseNonWinFS();
        } catch (...) {
        }
        // Set after the close, since CloseNonWinFS overwrites or clears FLastErrorMsg and the
        // listing's own error is the one to report.
        FLastErrorMsg = text;
        throw ENonWinFSError(FLastErrorMsg);
    }
    FLastErrorMsg.clear();
}

void TArcWCXNonWinFS::CloseNonWinFS()
{
    if (!CloseArchive || !hArcData)
        return;
    void *h = hArcData;
    // Cleared before the call, so a close that fails is not tried again on the same handle, and a
    // second CloseNonWinFS does nothing.
    hArcData = nullptr;
    const int32_t code = CloseArchive(h);
    if (code != 0) {
        FLastErrorMsg = ErrorMessage(code);
        if (FLastErrorMsg.isEmpty())
            FLastErrorMsg = ErrorMessage(E_ECLOSE);
        throw ENonWinFSError(FLastErrorMsg);
    }
    FLastErrorMsg.clear();
}

bool TArcWCXNonWinFS::CanYouHandleThis(const QString &FilePath)
{
    CanYouHandleThisFile =
        reinterpret_cast<TWcxCanYouHandleThisFile>(LierFonction(FNonFSPIPath, WCXHandle, "CanYouHandleThisFile", -1));
    // This entry is optional in a plug-in; without it the file counts as not handled and the
    // library is unloaded. The lookup loads the library itself, so LinkFunctionsToLib need not run
    // before.
    if (!CanYouHandleThisFile) {
        ReleaseLibrary();
        FNonWinFSType = nwtNone;
        return false;
    }
    // The entry point takes a writable char pointer, so it gets a local copy of the path.
    QByteArray name = ToNativePath(FilePath);
    return CanYouHandleThisFile(name.data()) != 0;
}

bool TArcWCXNonWinFS::ClaimPluginForRun(const QString &LibPath)
{
    // False when a run already holds the library. A successful claim has to be paired with
    // ReleasePluginForRun on a path that resolves to the same key.
    return ClaimPlugin(PluginKey(LibPath));
}

void TArcWCXNonWinFS::ReleasePluginForRun(const QString &LibPath)
{
    ReleasePlugin(PluginKey(LibPath));
}

bool TArcWCXNonWinFS::PluginIsBusy(const QString &LibPath)
{
    // The answer holds for this moment; code that wants to start a run has to claim the library
    // instead of asking first.
    std::lock_guard<std::mutex> lock(BusyMutex());
    return BusyPlugins().contains(PluginKey(LibPath));
}

bool TArcWCXNonWinFS::IsOperationThreadRunning()
{
    // True for a run started by any handler on the same library, not just by this one.
    return PluginIsBusy(FNonFSPIPath);
}

void TArcWCXNonWinFS::OnThreadTerminates(TTrdNonFS *Sender)
{
    TArcBaseNonWinFS::OnThreadTerminates(Sender);
}

bool TArcWCXNonWinFS::GetFiles(const QStringList *srcFullPaths, const QString &ContainerPath,
                               const QString &dstFullPath, const QString &NonFSRootDir, const QString &FilesMask,
                               TNonFSActionToEnd ActionToEnd, bool BackGround, bool NoConfirmCollision)
{
    Q_UNUSED(FilesMask);
    // Computed once and captured by the end event, so the release uses the very key that was
    // claimed. A false return means a busy library or a foreground run that ended in error; an
    // archive that cannot be opened throws.
    const QString key = PluginKey(FNonFSPIPath);
    if (!ClaimPlugin(key)) {
        Beep();
        return false;
    }

    // A separate handler has its own archive handle and listing, so the run does not depend on the
    // panel keeping this one.
    auto *worker = new TArcWCXNonWinFS();
    worker->SetNonFSPIPath(FNonFSPIPath);
    try {
        worker->OpenNonWinFS(FLongNonFSPath);
        // The listing's handle goes before the archive opens for extraction.
        worker->CloseNonWinFS();
    } catch (...) {
        // No thread object exists yet to free the handler or release the claim, so both are undone
        // here before the exception goes on.
        delete worker;
        ReleasePlugin(key);
        throw;
    }

    auto *trd = new TTrdNonFS();
    trd->ShowDesktopAlert = BackGround;
    trd->Operation = opExtract;
    trd->sOperation = TLText("TLOpsTrdExtract");
    trd->NonWinFSObject = worker;
    // With the silent policy DoOverwrite decides alone, and as it is true, existing files are
    // replaced without a question.
    trd->ActOnExistingDestination = NoConfirmCollision ? aqSilent : aqConfirmAll;
    trd->DoOverwrite = true;
    // Copied because the run may outlast the caller's list; null stays null and stands for the
    // whole container.
    trd->aSrcFullPath.reset(srcFullPaths ? new QStringList(*srcFullPaths) : nullptr);
    trd->aContainerPath = ContainerPath;
    trd->adstFullPath = dstFullPath;
    trd->aNonFSRootDir = NonFSRootDir;
    trd->ActionToPerformAtTerminate = std::move(ActionToEnd);
    // The plug-in is free again once the worker ended, also when the panel
    // let this handler go before.
    const std::weak_ptr<TArcWCXNonWinFS *> self = FSelf;
    trd->OnTerminate = [self, key](TTrdNonFS *Sender) {
        // Released before the handler is told, so OnThreadTerminates already finds the library
        // free.
        ReleasePlugin(key);
        if (const auto h = self.lock())
            (*h)->OnThreadTerminates(Sender);
    };

    // Once started, the worker may end and free itself at any time, so trd is not touched after
    // this call.
    if (BackGround) {
        trd->start();
        return true;
    }
    // The panel may free this handler while the wait runs its event loop:
    // the answer is the worker's own.
    return StartNonFSThreadInForeground(trd, TaskDialogMainForm());
}

void TArcWCXNonWinFS::ExtractFiles(TTrdNonFS *Sender, const QStringList *srcFullPaths, const QString &ContainerPath,
                                   const QString &dstFullPath, const QString &NonFSRootDir)
{
    // MyProcessDataProc finds Sender through this for as long as the method runs, on every way out
    // of it.
    const TWcxCallbackThreadScope scope(Sender);
    int32_t code = E_END_ARCHIVE;
    QString refused;
    try {
        CreateFilesAndFoldersLists(Sender, true, srcFullPaths, ContainerPath, dstFullPath, NonFSRootDir);
        if (!LinkFunctionsToLib()) {
            lFolderList.clear();
            lFileList.clear();
            return;
        }
        OpenForMode(PK_OM_EXTRACT);
        SetProcessDataProc =
            reinterpret_cast<TWcxSetProcessDataProc>(LierFonction(FNonFSPIPath, WCXHandle, "SetProcessDataProc", -1));
        if (!SetProcessDataProc) {
            try {
                CloseNonWinFS();
            } catch (...) {
            }
            ReleaseLibrary();
            FNonWinFSType = nwtNone;
            lFolderList.clear();
            lFileList.clear();
            return;
        }
        // Registered on the handle of the open archive, so this has to follow OpenForMode and
        // precede the first extraction.
        SetProcessDataProc(hArcData, MyProcessDataProc);

        // Folders where what killed runs left was swept, once per run.
        QSet<QString> swept;
        const mode_t newFileMode = DefaultNewFileMode();
        code = 0;
        while (code == 0) {
            THeaderData hd{};
            // Entries come strictly in archive order: each header is answered by one ProcessFile
            // call, skipping or extracting, before the next is read. The exception is a cancelled
            // question, which ends the loop.
            code = ReadHeader(hArcData, &hd);
            if (code != 0)
                break;
            hd.FileName[sizeof(hd.FileName) - 1] = 0;
            if (uint32_t(hd.FileAttr) & kNonFSAttrDirectory) {
                code = ProcessFile(hArcData, PK_SKIP, nullptr, nullptr);
                continue;
            }
            // Read as unsigned: a 3 GiB entry arrives as -1073741824 and becomes 3221225472.
            const uint32_t unpSize = uint32_t(hd.UnpSize);
            QString name = WcxTextToString(hd.FileName);
            // A single-file packer names no entry: the listing showed it
            // under the archive's own name.
            if (name.isEmpty())
                name = FDefaultName;
            // An exact text match, so names here have to be decoded and defaulted the same way as
            // in OpenNonWinFS.
            if (!lFileList.contains(name)) {
                code = ProcessFile(hArcData, PK_SKIP, nullptr, nullptr);
            } else {
                QString dest = CreateDestPath(name, dstFullPath);
                CurrentFileDealingWith = dest;
                // An entry whose path would leave the destination folder is skipped and the run
                // goes on. The message is kept in refused because the closing CloseNonWinFS clears
                // FLastErrorMsg.
                if (dest.isEmpty() || !IsPathInsideFolder(dstFullPath, dest)) {
                    NoteRefusedPath(Sender, name);
                    refused = FLastErrorMsg;
                    code = ProcessFile(hArcData, PK_SKIP, nullptr, nullptr);
                    continue;
                }
                bool write = true;
                struct stat st;
                // lstat looks at the name itself, so a link whose target is missing still counts
                // as an existing destination.
                bool replace = ::lstat(ToNativePath(dest).constData(), &st) == 0;
                if (replace) {
                    const TExistingDestinationOutcome out = Sender->DecideExistingDestination(dest);
                    write = out.Write && !out.Cancel;
                    // After a rename the new name may exist too, so replace is determined again
                    // for the path that Commit will use.
                    if (write && !out.Target.isEmpty() && out.Target != dest) {
                        dest = out.Target;
                        replace = ::lstat(ToNativePath(dest).constData(), &st) == 0;
                    }
                }
                bool counted = false;
                if (write) {
                    // Set before the plug-in runs, because its callback compares names with
                    // CurFilenameFrom and scales percentages by CurFileVolToHandle.
                    Sender->CurFilenameTo = dest;
                    Sender->CurFilenameFrom = name;
                    Sender->CurFileVolToHandle = unpSize;
                    Sender->CurFileVolDone = 0;
                    const QString folder = QFileInfo(dest).path();
                    if (!swept.contains(folder)) {
                        TSafeFileWriter::SweepStaleTemporaries(folder);
                        swept << folder;
                    }
                    TPluginOutput output;
                    int err = output.Begin(dest);
                    // A file that cannot be made is asked about: Cancel ends
                    // the run, the entry is skipped otherwise.
                    const auto askAbout = [&](int Err) {
                        // DisplayMessage gets no parameter for the reason, so it travels in this
                        // field and has to be set before the call.
                        Sender->dmAnyMessage = QString::fromLocal8Bit(std::strerror(Err));
                        const TDlgMessModalResult answer = Sender->DisplayMessage(msgError, dest, dstFullPath);
                        if (answer == dmmrCancel) {
                            Sender->TerminateThread();
                            code = E_EABORTED;
                        }
                        return answer;
                    };
                    if (err != 0) {
                        if (askAbout(err) != dmmrCancel) {
                            code = ProcessFile(hArcData, PK_SKIP, nullptr, nullptr);
                            Sender->NbFilesDone += 1;
                            Sender->VolTotalDone += unpSize;
                            // Keeps the shared counting below from adding this entry a second
                            // time.
                            counted = true;
                        }
                    } else {
                        // The full temporary path goes in as the name, with no separate folder.
                        // destName is a local buffer because the plug-in takes a writable pointer
                        // and it is used again below.
                        QByteArray destName = ToNativePath(output.Writer.TemporaryPath());
                        code = ProcessFile(hArcData, PK_EXTRACT, nullptr, destName.data());
                        // A file the plug-in broke off goes with the writer:
                        // nothing of it ever carries the name.
                        if (code == 0) {
                            const QString written = output.Writer.TemporaryPath();
                            // The mode of any new file, then the archive's.
                            struct stat made;
                            // chmod follows links, so the mode is changed after checking that the
                            // plug-in left a regular file under the name. The temporary was made
                            // with 0600, hence the wider default mode here.
                            if (::lstat(destName.constData(), &made) == 0 && S_ISREG(made.st_mode))
                                ::chmod(destName.constData(), newFileMode);
                            ApplyArchiveAttributes(written, uint32_t(hd.FileAttr));
                            const QDateTime local = WcxDosDateTimeToLocal(uint32_t(hd.FileTime));
                            // Mode, attributes and time are set on the temporary, so the file is
                            // complete when it appears under its final name.
                            if (local.isValid())
                                SetFileLastWriteTime(written, DateTimeToFileTime(local));
                            // With replace false a name taken in the meantime is reported as
                            // EEXIST instead of being overwritten.
                            err = output.Writer.Commit(replace);
                            if (err == EEXIST) {
                                // The name was taken while the entry was
                                // written: asked about as any existing file.
                                const TExistingDestinationOutcome out = Sender->DecideExistingDestination(dest);
                                if (out.Write && !out.Cancel) {
                                    if (!out.Target.isEmpty())
                                        output.Writer.SetFinalPath(out.Target);
                                    // Existence is looked up again, since the final path may have
                                    // changed through a rename and the user has now agreed to
                                    // write there.
                                    err = output.Writer.Commit(
                                        ::lstat(ToNativePath(output.Writer.FinalPath()).constData(), &st) == 0);
                                } else {
                                    // Declining is no error: the temporary goes with the writer
                                    // and the entry still counts as done.
                                    err = 0;
                                }
                            }
                            if (err != 0)
                                askAbout(err);
                        }
                    }
                } else {
                    code = ProcessFile(hArcData, PK_SKIP, nullptr, nullptr);
                }
                // Skipped and declined entries count too, so the totals can reach their end; an
                // aborted one does not.
                if (!counted && code != E_EABORTED) {
                    Sender->NbFilesDone += 1;
                    Sender->VolTotalDone += unpSize;
                }
            }
            // Looked at once per entry, after the plug-in has finished with it. The run then ends
            // with E_EABORTED and is reported below through an exception like other failures.
            if (Sender->Cancelled())
                code = E_EABORTED;
        }
    } catch (...) {
        // A second error from closing is dropped here, so the rethrow below passes on the one that
        // broke the run.
        try {
            CloseNonWinFS();
        } catch (...) {
        }
        lFolderList.clear();
        lFileList.clear();
        Sender->LastOperOnError = true;
        throw;
    }
    // The plug-in may report a failure as late as the close, and that fails the run even when all
    // entries were read.
    try {
        CloseNonWinFS();
    } catch (...) {
        lFolderList.clear();
        lFileList.clear();
        Sender->LastOperOnError = true;
        throw;
    }
    lFolderList.clear();
    lFileList.clear();
    // Comes after the close, which would otherwise clear the message set here.
    if (code != E_END_ARCHIVE) {
        FLastErrorMsg = ErrorMessage(code).isEmpty() ? TLText("TLUnexpectedError") : ErrorMessage(code);
        Sender->LastOperOnError = true;
        throw ENonWinFSError(FLastErrorMsg);
    }
    if (!refused.isEmpty()) {
        // Entries left out for safety are reported, with the log naming each.
        FLastErrorMsg = refused;
        Sender->LastOperOnError = true;
        throw ENonWinFSError(FLastErrorMsg);
    }
    FLastErrorMsg.clear();
}

bool TArcWCXNonWinFS::PutFiles(const QStringList *, const QString &, const QString &, const QString &,
                               TNonFSActionToEnd, bool)
{
    // This handler changes no archive: this and the next three operations return false without
    // starting a worker, and the action to end with is not run.
    return false;
}

bool TArcWCXNonWinFS::RenameItem(PFSItem, const QString &, TNonFSActionToEnd, bool)
{
    return false;
}

bool TArcWCXNonWinFS::DeleteItems(const QList<PFSItem> &, const QString &, TNonFSActionToEnd, bool)
{
    return false;
}

bool TArcWCXNonWinFS::CreateDir(const QString &, TNonFSActionToEnd, bool)
{
    return false;
}

// The worker-side counterparts are empty because none of the methods above starts a run that would
// reach them.
void TArcWCXNonWinFS::InsertFiles(TTrdNonFS *, const QStringList *, const QString &, const QString &) {}

void TArcWCXNonWinFS::RenameItemFocused(TTrdNonFS *, const QString &, const QString &) {}

void TArcWCXNonWinFS::AddItemsToExistingArc(TTrdNonFS *, const QStringList *, bool) {}

void TArcWCXNonWinFS::DeleteItemsFromArc(TTrdNonFS *, const QStringList *) {}

QString TArcWCXNonWinFS::GetItemsProperties(bool, PFSItem)
{
    return QString();
}

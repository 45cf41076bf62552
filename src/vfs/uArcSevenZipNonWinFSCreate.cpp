// Creating archives: the tar pass, the archive pass and the source streams
// the library reads the files to pack through.
#include "vfs/uArcSevenZipNonWinFS.h"

#include "vfs/sevenzip/u7zOutArchive.h"
#include "vfs/sevenzip/u7zPlugin.h"
#include "vfs/sevenzip/u7zStream.h"
#include "vfs/uArchiveType.h"
#include "vfs/uTrdNonFS.h"

#include "foundation/libFileFolderFcts.h"
#include "platform/lang/TLLanguage.h"
#include "platform/nativefs/TLNativeFS.h"
#include "platform/nativefs/TLNativePath.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kResultAborted = 21;

// The name a source gets inside the archive: its own name, without the
// folder it sits in.
QString NameInArchive(const QString &Source)
{
    return ExtractFileName(ExcludeTrailingPathDelimiter(Source));
}

QString ChangeExtension(const QString &Path, const QString &Ext)
{
    const QString name = ExtractFileName(Path);
    const QString ext = ExtractFileExt(name);
    return Path.left(Path.size() - ext.size()) + Ext;
}

// A fresh file for a temporary tar, hidden in Folder and named after Body
// so a user who sees it knows what it belongs to. The name never exists
// before (mkstemps), so no file of the user's is ever written, packed or
// removed in its place. Empty with errno set on failure.
QString MakeTemporaryTar(const QString &Folder, const QString &Body, int &Fd)
{
    Fd = -1;
    const QString base = IncludeTrailingPathDelimiter(Folder);
    for (const QString &stem : {QStringLiteral(".") + Body, QStringLiteral(".tl")}) {
        QByteArray pattern = ToNativePath(base + stem + QStringLiteral(".XXXXXX.tar"));
        Fd = ::mkstemps(pattern.data(), 4);
        if (Fd >= 0)
            return FromNativePath(pattern);
        // A long name plus the random part can pass the length limit.
        if (errno != ENAMETOOLONG)
            break;
    }
    return QString();
}

} // namespace

// What the progress window reads for the file being packed: the position
// of its descriptor, which the library moves as it reads. Only the number
// is kept: a compression thread of the library may free the stream object
// at any time, and a stale number at worst shows a wrong position.
class TArcSevenZipNonWinFS::TSourceStreamPosition final : public TNonFSStreamPosition
{
public:
    std::atomic<int> Fd{-1};
    std::atomic<int64_t> Size{0};
    int64_t StreamPosition() const override
    {
        const int fd = Fd.load();
        return fd >= 0 ? std::max<int64_t>(0, ::lseek(fd, 0, SEEK_CUR)) : 0;
    }
    int64_t StreamSize() const override { return Size.load(); }
};

void TArcSevenZipNonWinFS::ReplaceOutArchive(TArchiveType ArcType, TTrdNonFS *Sender)
{
    GetPlugin(ArcType);
    T7zRef<I7zOutArchive> made = CreateOutArchive(FPlugin, ClassIdOf(ArcType));
    if (OutArchive)
        OutArchive->Release();
    OutArchive = made.Detach();
    OutArchive->SetProgressCallback(Sender, SevenProgressCallback);
    OutArchive->SetGetResultingArchiveStreamCallBack(Sender, SevenCreateDestStream);
    OutArchive->SetGetSrcStreamCallBack(Sender, SevenGetSrcStream);
    // Folders keep their times and modes, also those that hold something.
    static_cast<T7zOutArchive *>(OutArchive)->SetTreeAsIs(true);
}

void TArcSevenZipNonWinFS::ReportSkippedSources(TTrdNonFS *Sender)
{
    auto *writer = static_cast<T7zOutArchive *>(OutArchive);
    if (!writer)
        return;
    QStringList skipped;
    for (const QString &path : writer->SkippedSources())
        if (!FReportedSkips.contains(path))
            skipped << path;
    if (skipped.isEmpty())
        return;
    FReportedSkips << skipped;
    Sender->NbProblems.fetch_add(skipped.size());
    Sender->Synchronize([Sender, skipped] { Sender->ProblemItems << skipped; });
    Sender->dmAnyMessage =
        TLText("TLArcErrNotPackable") + QStringLiteral("\r\n") + skipped.join(QStringLiteral("\r\n"));
    if (Sender->DisplayMessage(msgError, skipped.first(), QString()) == dmmrCancel)
        Sender->TerminateThread();
}

void TArcSevenZipNonWinFS::AddSourceToBatch(const QString &Source, const QString &Name)
{
    if (Name.isEmpty())
        return;
    // A selected link is stored as the link, even one to a folder.
    struct stat st;
    if (::lstat(ToNativePath(Source).constData(), &st) != 0)
        return;
    if (S_ISDIR(st.st_mode))
        OutArchive->AddFiles(Source, Name, QStringLiteral("*.*"), true);
    else
        OutArchive->AddFile(Source, Name);
}

void TArcSevenZipNonWinFS::StartArchiveCounters(TTrdNonFS *Sender, const QString &ArcPath)
{
    Sender->NbFilesToHandle = OutArchive->BatchCount();
    Sender->NbFilesDone = 0;
    Sender->VolTotalToDo = OutArchive->VolumeFileInBatch();
    Sender->VolTotalDone = 0;
    Sender->CurFilenameTo = ArcPath;
    FLastFilePosTaken = 0;
}

void TArcSevenZipNonWinFS::ThrowIfCancelled(TTrdNonFS *Sender)
{
    if (Sender->Cancelled())
        throw ENonWinFSError(ErrorMessage(kResultAborted));
}

void TArcSevenZipNonWinFS::WriteOneArchive(TTrdNonFS *Sender, const QString &ArcPath)
{
    ReportSkippedSources(Sender);
    ThrowIfCancelled(Sender);
    StartArchiveCounters(Sender, ArcPath);
    FLastErrorMsg.clear();
    FArchiveBeingWritten.clear();
    try {
        OutArchive->SaveToFile(ArcPath);
    } catch (...) {
        // What the library left is a broken archive, never one of the
        // user's: a file kept at the question is not opened at all.
        if (!FArchiveBeingWritten.isEmpty())
            ::unlink(ToNativePath(FArchiveBeingWritten).constData());
        FArchiveBeingWritten.clear();
        ThrowIfCancelled(Sender);
        throw;
    }
    FArchiveBeingWritten.clear();
    // The question's Cancel, or a file that could not be created, leaves
    // the library without an output and nothing written.
    ThrowIfCancelled(Sender);
    if (!FLastErrorMsg.isEmpty())
        throw ENonWinFSError(FLastErrorMsg);
}

void TArcSevenZipNonWinFS::WriteTemporaryTar(TTrdNonFS *Sender, const QString &TarPath)
{
    ReportSkippedSources(Sender);
    ThrowIfCancelled(Sender);
    const QString folder = ExtractFilePath(TarPath);
    TLForceDirectories(folder);
    int fd = -1;
    const QString tmp = MakeTemporaryTar(folder, ChangeExtension(ExtractFileName(TarPath), QString()), fd);
    if (tmp.isEmpty()) {
        const int err = errno;
        throw ENonWinFSError(TarPath + QStringLiteral("\r\n") + QString::fromLocal8Bit(std::strerror(err)));
    }
    TmpTaredArchives << tmp;
    FTarNames << ExtractFileName(TarPath);
    StartArchiveCounters(Sender, TarPath);
    THandleStream out(fd);
    try {
        OutArchive->SaveToStream(&out);
    } catch (...) {
        ThrowIfCancelled(Sender);
        throw;
    }
    ThrowIfCancelled(Sender);
}

void TArcSevenZipNonWinFS::RemoveTemporaryTars()
{
    for (const QString &t : std::as_const(TmpTaredArchives))
        if (!t.isEmpty())
            ::unlink(ToNativePath(t).constData());
    TmpTaredArchives.clear();
    FTarNames.clear();
}

void TArcSevenZipNonWinFS::SetCreationProperties(const TCompressionInfo &Info)
{
    using namespace NCompressMethodID;
    I7zOutArchive &arc = *OutArchive;
    const bool is7z = Info.ArcFormat == at7z;
    const bool ppmd = Info.optComprMthd == kPPMd;
    if (Info.optComprLvl != kCompressionDefault)
        SetCompressionLevel(arc, Info.optComprLvl);
    if (Info.optComprMthd != kCompressionDefault) {
        const auto method = TCompressMethodID(Info.optComprMthd);
        if (is7z)
            SevenZipSetCompressionMethod(arc, method);
        else
            SetCompressionMethod(arc, method);
    }
    const QString prefix = is7z ? QStringLiteral("0") : QString();
    // Deflate's window is fixed by the method: the library refuses a
    // dictionary size for it and would fail the whole archive.
    const bool fixedWindow = Info.optComprMthd == kDeflate || Info.optComprMthd == kDeflate64;
    if (Info.optDictSize != kCompressionDefault && !fixedWindow)
        SetPWideCharProperty(arc, prefix + (ppmd ? QStringLiteral("mem") : QStringLiteral("d")),
                             QString::number(Info.optDictSize) + u'B');
    if (Info.optOrder != kCompressionDefault)
        SetCardinalProperty(arc, prefix + (ppmd ? QStringLiteral("o") : QStringLiteral("fb")), Info.optOrder);
    if (Info.optSolidBlockSize != kCompressionDefault)
        SetPWideCharProperty(arc, QStringLiteral("S"), QString::number(Info.optSolidBlockSize) + u'B');
    if (Info.optNbrThread != kCompressionDefault)
        SetMultiThreading(arc, Info.optNbrThread);
    if (Info.secEncrypt && !Info.secEncryptMode.isEmpty())
        SetPWideCharProperty(arc, QStringLiteral("em"), Info.secEncryptMode);
    if (Info.secEncrypt)
        arc.SetPassword(Info.secPassWord);
    if (Info.secEncryptHeaderAllowed)
        SevenZipEncryptHeaders(arc, Info.secEncrypt && Info.secEncryptHeaderNames);
}

void TArcSevenZipNonWinFS::InsertFiles(TTrdNonFS *Sender, const QStringList *, const QString &, const QString &)
{
    TCompressionInfo &info = Sender->FCompressionInfos;
    FReportedSkips.clear();
    TmpTaredArchives.clear();
    FTarNames.clear();
    try {
        if (info.ArcPrecedeByTar) {
            ReplaceOutArchive(atTar, Sender);
            QStringList tars;
            for (qsizetype i = 0; i < info.OriginalItems.size(); ++i) {
                const QString &source = info.OriginalItems.at(i);
                AddSourceToBatch(source, NameInArchive(source));
                if (info.OneArcByItem) {
                    WriteTemporaryTar(
                        Sender, ChangeExtension(ApplyMaskToFileName(source, info.DestMask), QStringLiteral(".tar")));
                    tars << TmpTaredArchives.last();
                    OutArchive->ClearBatch();
                }
            }
            if (!info.OneArcByItem && !info.OriginalItems.isEmpty()) {
                WriteTemporaryTar(Sender,
                                  ChangeExtension(ApplyMaskToFileName(info.OriginalItems.first(), info.DestMask),
                                                  QStringLiteral(".tar")));
                tars << TmpTaredArchives.last();
            }
            OutArchive->Release();
            OutArchive = nullptr;
            info.OriginalItems = tars;
        }

        ReplaceOutArchive(info.ArcFormat, Sender);
        SetCreationProperties(info);
        const bool tared = info.ArcPrecedeByTar;
        // After a tar pass the sources are the temporary tars; the archive
        // and the entry inside it take the name the tar would have had.
        const auto nameOf = [&](qsizetype i) {
            return tared ? FTarNames.value(i) : NameInArchive(info.OriginalItems.at(i));
        };
        const auto pathForName = [&](qsizetype i) {
            return tared ? ExtractFilePath(info.DestMask) + FTarNames.value(i) : info.OriginalItems.at(i);
        };
        for (qsizetype i = 0; i < info.OriginalItems.size(); ++i) {
            AddSourceToBatch(info.OriginalItems.at(i), nameOf(i));
            if (info.OneArcByItem) {
                WriteOneArchive(Sender, ApplyMaskToFileName(pathForName(i), info.DestMask));
                OutArchive->ClearBatch();
                if (tared) {
                    ::unlink(ToNativePath(TmpTaredArchives.at(i)).constData());
                    TmpTaredArchives[i].clear();
                }
            }
        }
        if (!info.OneArcByItem && !info.OriginalItems.isEmpty()) {
            WriteOneArchive(Sender, ApplyMaskToFileName(pathForName(0), info.DestMask));
            if (tared)
                RemoveTemporaryTars();
        }
    } catch (...) {
        // The temporary tars are this run's own: none outlives it.
        RemoveTemporaryTars();
        Sender->LastOperOnError = true;
        throw;
    }
    TmpTaredArchives.clear();
    FTarNames.clear();
    // Not a success: a move must not delete what was never packed.
    if (!FReportedSkips.isEmpty())
        Sender->LastOperOnError = true;
}

int32_t TArcSevenZipNonWinFS::DoGetSrcStream(TTrdNonFS *Sender, const QString &FileName, ISequentialInStream **InStream)
{
    *InStream = nullptr;
    struct stat st;
    const bool there = ::lstat(ToNativePath(FileName).constData(), &st) == 0;
    if (there && !S_ISDIR(st.st_mode)) {
        THandleStream *file = OpenArchiveSource(FileName, S_ISLNK(st.st_mode));
        if (file) {
            const int64_t size = file->Size();
            if (!FSrcPosition)
                FSrcPosition = std::make_shared<TSourceStreamPosition>();
            FSrcPosition->Fd = file->Handle();
            FSrcPosition->Size = size;
            auto *stream = new T7zStream(file, FileName, false, Sender, Seven7zStreamFreedCallback, soOwned);
            stream->AddRef();
            *InStream = static_cast<IInStream *>(stream);
            Sender->CurFileVolToHandle = size;
            Sender->CurFilenameFrom = FileName;
            Sender->CurFileVolDone = 0;
            Sender->CurStream = FSrcPosition.get();
            Sender->NbFilesDone += 1;
            return S_OK;
        }
        ReportUnreadableSource(Sender, FileName, errno);
        return S_FALSE;
    }
    Sender->CurStream = nullptr;
    // A folder has nothing to read, and it is no failure: the tar writer
    // leaves out an entry whose stream is refused, which would lose empty
    // folders.
    if (there)
        return S_OK;
    ReportUnreadableSource(Sender, FileName, ENOENT);
    return S_FALSE;
}

int32_t TArcSevenZipNonWinFS::DoGetSrcClassicStream(TTrdNonFS *Sender, const QString &FileName,
                                                    THandleStream **InStream)
{
    *InStream = nullptr;
    Sender->CurStream = nullptr;
    if (NativeFileExists(FileName)) {
        // Opened without waiting, and only a regular file is read: opening a
        // pipe waits for a writer that may never come.
        const int fd = ::open(ToNativePath(FileName).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        struct stat st;
        if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
            ::close(fd);
            ReportUnreadableSource(Sender, FileName, EINVAL);
            return S_FALSE;
        }
        if (fd >= 0)
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        THandleStream *file = fd >= 0 ? new THandleStream(fd) : nullptr;
        if (file) {
            *InStream = file;
            Sender->CurFileVolToHandle = file->Size();
            Sender->CurFilenameFrom = FileName;
            Sender->CurFileVolDone = 0;
            Sender->NbFilesDone += 1;
            return S_OK;
        }
        ReportUnreadableSource(Sender, FileName, errno);
        return S_FALSE;
    }
    ReportUnreadableSource(Sender, FileName, ENOENT);
    return S_FALSE;
}

void TArcSevenZipNonWinFS::ReportUnreadableSource(TTrdNonFS *Sender, const QString &FileName, int Err)
{
    Sender->CurStream = nullptr;
    // A file that is there but cannot be read says why; a vanished one
    // says it is not found.
    const QString reason = Err == ENOENT ? TLText("TLErrFileNotFound") : QString::fromLocal8Bit(std::strerror(Err));
    Sender->dmAnyMessage = reason + QStringLiteral("\r\n") + FileName;
    if (Sender->DisplayMessage(msgError, FileName, QString()) == dmmrCancel)
        Sender->TerminateThread();
}

THandleStream *SevenCreateDestStream(void *Sender, const QString &FileName, bool)
{
    auto *trd = static_cast<TTrdNonFS *>(Sender);
    if (!trd || !trd->NonWinFSObject)
        return nullptr;
    auto *h = static_cast<TArcSevenZipNonWinFS *>(trd->NonWinFSObject);
    try {
        THandleStream *out = nullptr;
        h->DoGetDestStream(trd, FileName, false, out);
        if (out)
            h->FArchiveBeingWritten = trd->CurFilenameTo;
        return out;
    } catch (...) {
        return nullptr;
    }
}

int32_t SevenGetSrcStream(void *Sender, const QString &FileName, ISequentialInStream **InStream)
{
    if (!InStream)
        return E_INVALIDARG;
    *InStream = nullptr;
    auto *trd = static_cast<TTrdNonFS *>(Sender);
    if (!trd || !trd->NonWinFSObject)
        return S_FALSE;
    try {
        return static_cast<TArcSevenZipNonWinFS *>(trd->NonWinFSObject)->DoGetSrcStream(trd, FileName, InStream);
    } catch (...) {
        return E_FAIL;
    }
}

int32_t SevenGetSrcClassicStream(void *Sender, const QString &FileName, THandleStream **InStream)
{
    if (!InStream)
        return E_INVALIDARG;
    *InStream = nullptr;
    auto *trd = static_cast<TTrdNonFS *>(Sender);
    if (!trd || !trd->NonWinFSObject)
        return S_FALSE;
    try {
        return static_cast<TArcSevenZipNonWinFS *>(trd->NonWinFSObject)->DoGetSrcClassicStream(trd, FileName, InStream);
    } catch (...) {
        return E_FAIL;
    }
}

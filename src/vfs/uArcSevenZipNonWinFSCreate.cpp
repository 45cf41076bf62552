// Creating archives: the tar pass, the archive pass and the source streams
// the library reads the files to pack through.
//
// Every archive is written through a T7zArchiveFile, the road an archive's
// change takes too: it gets its name only once it is whole and on the disk,
// in one rename over the old file when the user agreed to replace it. A full
// disk, an error, a cancel or a kill leaves the old archive as it was, or no
// file at all. A tar made first for a single-file format is a file of the
// safe writer that is never named: it goes with the run, also a killed one
// (what a killed run leaves under a temporary name of ours is swept by the
// next writer in that folder).
#include "vfs/uArcSevenZipNonWinFS.h"

#include "vfs/sevenzip/u7zOutArchive.h"
#include "vfs/sevenzip/u7zPlugin.h"
#include "vfs/sevenzip/u7zStream.h"
#include "vfs/uArchiveType.h"
#include "vfs/uTrdNonFS.h"

#include "fileops/TLSafeFileWriter.h"
#include "foundation/libFileFolderFcts.h"
#include "platform/lang/TLLanguage.h"
#include "platform/nativefs/TLFindData.h"
#include "platform/nativefs/TLNativeFS.h"
#include "platform/nativefs/TLNativePath.h"

#include <QFileInfo>
#include <QScopeGuard>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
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
    const QString folder = ExtractFilePath(GetabsolutePath(ArcPath));
    QString target = folder + RemoveInvalidCharFromName(ExtractFileName(ArcPath), u'_');
    TLForceDirectories(folder);
    struct stat st;
    bool replace = ::lstat(ToNativePath(target).constData(), &st) == 0;
    if (replace) {
        const TExistingDestinationOutcome out = Sender->DecideExistingDestination(target);
        // The question's Cancel stops the run; No keeps the file there.
        ThrowIfCancelled(Sender);
        if (!out.Write)
            return;
        if (!out.Target.isEmpty() && out.Target != target) {
            target = out.Target;
            replace = ::lstat(ToNativePath(target).constData(), &st) == 0;
        }
    }
    Sender->CurFilenameTo = target;

    T7zArchiveFile file(UpdateFileSystem ? *UpdateFileSystem : TRealFileSystem::Instance());
    const auto fail = [&](int err) {
        throw ENonWinFSError(target + QStringLiteral("\r\n") + QString::fromLocal8Bit(std::strerror(err)));
    };
    if (const int err = file.Begin(target))
        fail(err);
    const QString written = QFileInfo(file.Target()).path();
    if (!FSweptFolders.contains(written)) {
        // What killed runs left in the folder goes, once per run; the new
        // file is no prey: it has no name yet, or a locked one.
        TSafeFileWriter::SweepStaleTemporaries(UpdateFileSystem ? *UpdateFileSystem : TRealFileSystem::Instance(),
                                               written);
        FSweptFolders << written;
    }
    const std::unique_ptr<THandleStream> stream(file.NewStream());
    if (!stream)
        fail(errno);
    FLastErrorMsg.clear();
    try {
        OutArchive->SaveToStream(stream.get());
    } catch (...) {
        // A cancel reads as such, whatever the library made of it.
        ThrowIfCancelled(Sender);
        throw;
    }
    Sender->CurStream = nullptr;
    ThrowIfCancelled(Sender);
    if (!FLastErrorMsg.isEmpty())
        throw ENonWinFSError(FLastErrorMsg);
    if (const int err = file.Finish())
        fail(err);
    if (const int err = file.Commit(replace))
        fail(err);
}

THandleStream *TArcSevenZipNonWinFS::WriteTemporaryTar(TTrdNonFS *Sender, const QString &TarPath, TSafeFileWriter &Tar)
{
    ReportSkippedSources(Sender);
    ThrowIfCancelled(Sender);
    const QString folder = ExtractFilePath(TarPath);
    TLForceDirectories(folder);
    const auto fail = [&](int err) {
        throw ENonWinFSError(TarPath + QStringLiteral("\r\n") + QString::fromLocal8Bit(std::strerror(err)));
    };
    if (const int err = Tar.Begin(TarPath, 0600))
        fail(err);
    StartArchiveCounters(Sender, TarPath);
    {
        THandleStream out(Tar.Fd(), false);
        try {
            OutArchive->SaveToStream(&out);
        } catch (...) {
            ThrowIfCancelled(Sender);
            throw;
        }
    }
    Sender->CurStream = nullptr;
    ThrowIfCancelled(Sender);
    // The writer's descriptor only writes; the file may have no name to open
    // it by, but the descriptor's entry in /proc opens it again for reading.
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(Tar.Fd());
    const int in = ::open(self.constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        fail(errno);
    return new THandleStream(in, true);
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
    const TCompressionInfo &info = Sender->FCompressionInfos;
    FReportedSkips.clear();
    FSweptFolders.clear();
    // The sources of each archive: every item, or one item per archive.
    QList<QStringList> archives;
    if (info.OneArcByItem) {
        for (const QString &item : info.OriginalItems)
            archives << QStringList{item};
    } else if (!info.OriginalItems.isEmpty()) {
        archives << info.OriginalItems;
    }
    try {
        if (!info.ArcPrecedeByTar) {
            ReplaceOutArchive(info.ArcFormat, Sender);
            SetCreationProperties(info);
        }
        for (const QStringList &sources : std::as_const(archives)) {
            if (!info.ArcPrecedeByTar) {
                for (const QString &source : sources)
                    AddSourceToBatch(source, NameInArchive(source));
                WriteOneArchive(Sender, ApplyMaskToFileName(sources.first(), info.DestMask));
                OutArchive->ClearBatch();
                continue;
            }
            // A tar of the sources first; the archive then holds it alone,
            // under the name the tar would have had, and takes that name too.
            const QString tarPath =
                ChangeExtension(ApplyMaskToFileName(sources.first(), info.DestMask), QStringLiteral(".tar"));
            TSafeFileWriter tar(UpdateFileSystem ? *UpdateFileSystem : TRealFileSystem::Instance());
            ReplaceOutArchive(atTar, Sender);
            for (const QString &source : sources)
                AddSourceToBatch(source, NameInArchive(source));
            std::unique_ptr<THandleStream> tarData(WriteTemporaryTar(Sender, tarPath, tar));
            const QString tarName = ExtractFileName(tarPath);
            struct stat st
            {
            };
            ::fstat(tarData->Handle(), &st);
            const FILETIME made = UnixTimeToFileTime(int64_t(st.st_mtim.tv_sec), uint32_t(st.st_mtim.tv_nsec));
            const int tarFd = tarData->Handle();
            ReplaceOutArchive(info.ArcFormat, Sender);
            SetCreationProperties(info);
            OutArchive->AddStream(tarData.release(), soOwned, ArchiveAttributesFromStat(st), made, made, tarName, false,
                                  false);
            // The tar's data goes with the batch, before the next archive.
            const auto dropTar = qScopeGuard([this, Sender] {
                Sender->CurStream = nullptr;
                OutArchive->ClearBatch();
            });
            // The window follows the tar being read, as it does a file.
            if (!FSrcPosition)
                FSrcPosition = std::make_shared<TSourceStreamPosition>();
            FSrcPosition->Fd = tarFd;
            FSrcPosition->Size = st.st_size;
            Sender->CurFilenameFrom = tarName;
            Sender->CurFileVolToHandle = st.st_size;
            Sender->CurFileVolDone = 0;
            Sender->CurStream = FSrcPosition.get();
            WriteOneArchive(Sender, ApplyMaskToFileName(ExtractFilePath(info.DestMask) + tarName, info.DestMask));
        }
    } catch (...) {
        Sender->CurStream = nullptr;
        Sender->LastOperOnError = true;
        throw;
    }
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

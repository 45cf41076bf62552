/*
 * Gathers a batch of files, folders, links and caller streams and has the 7-Zip library write them
 * into an archive. The Add methods and Traverse fill the list behind FBatchList. SaveToStream or
 * UpdateWith then passes this object to UpdateItems, and the library calls back by index:
 * GetUpdateItemInfo tells what is new, GetProperty describes the item and GetStream supplies its
 * bytes. An item's position in the list is its index in the archive being written, so the list
 * must not change during that call. Properties and password have to be set before saving.
 * SaveToFile sends the output through T7zArchiveFile, which gives it the target name once it is
 * whole.
 */
#include "vfs/sevenzip/u7zOutArchive.h"

#include "platform/nativefs/TLNativeFS.h"
#include "platform/nativefs/TLNativePath.h"

#include <QDateTime>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <fnmatch.h>
#include <stdexcept>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <memory>

// The setters at the end use the method id as an index here, so the order must follow the enum:
// index 0 gives "COPY", index 4 "BZIP2". Ids have to lie within 0 to 13.
const char *const SevCompressionMethod[14] = {"COPY", "LZMA",   "LZMA2", "PPMD",  "BZIP2", "DEFLATE", "DEFLATE64",
                                              "PPMD", "SHA256", "SHA1",  "CRC32", "CRC64", "GNU",     "POSIX"};

namespace {

// Windows attribute bits. They sit in the low half of an item's attribute word, while the high
// half carries the Unix mode.
constexpr uint32_t kAttrReadOnly = 0x01;
constexpr uint32_t kAttrDirectory = 0x10;
constexpr uint32_t kAttrArchive = 0x20;

// Wraps the bodies of the library's callbacks, because a C++ exception must not travel through the
// library's own frames. E7zAbort is caught first so that a cancelled run comes back as E_ABORT and
// can be told from a failure, which becomes E_FAIL.
template <class F> HRESULT Guarded(F &&body)
{
    try {
        return body();
    } catch (const E7zAbort &) {
        return E_ABORT;
    } catch (...) {
        return E_FAIL;
    }
}

FILETIME MTimeOf(const struct stat &st)
{
    return UnixTimeToFileTime(int64_t(st.st_mtim.tv_sec), uint32_t(st.st_mtim.tv_nsec));
}

// Follows links: a link to a folder reports the folder, and a dangling link counts as a failure.
bool StatPath(const QString &path, struct stat &st)
{
    return ::stat(ToNativePath(path).constData(), &st) == 0;
}

FILETIME Now()
{
    return QDateTimeToFileTime(QDateTime::currentDateTimeUtc());
}

// Splits at ";" and blanks; double quotes keep blanks and ";" inside.
QStringList SplitWildcards(const QString &text)
{
    // For example, *.txt;"my file*" *.c gives the three patterns *.txt, my file* and *.c. The
    // quotes themselves are dropped, repeated separators add no empty pattern, and an unclosed
    // quote runs to the end of the text. Empty text gives an empty list, which matches no file.
    QStringList out;
    QString cur;
    bool quoted = false;
    for (QChar c : text) {
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        else if (!quoted && (c == QLatin1Char(';') || c == QLatin1Char(' '))) {
            if (!cur.isEmpty())
                out << cur;
            cur.clear();
        } else
            cur += c;
    }
    if (!cur.isEmpty())
        out << cur;
    return out;
}

// "*" and "*.*" take every name, also those without a dot and dot-files.
bool MatchesWildcard(const QString &pattern, const char *nativeName)
{
    if (pattern == QLatin1String("*") || pattern == QLatin1String("*.*"))
        return true;
    // With no flags set, a leading dot needs no explicit match, so *.conf also takes a file named
    // .conf. The comparison is case-sensitive.
    return fnmatch(ToNativePath(pattern).constData(), nativeName, 0) == 0;
}

// An empty packedPath adds no leading slash: "" and "a.txt" give "a.txt", while "docs" and "a.txt"
// give "docs/a.txt".
QString JoinPacked(const QString &packedPath, const QString &rest)
{
    return packedPath.isEmpty() ? rest : packedPath + QLatin1Char('/') + rest;
}

// The caller gets a heap object and puts it in a batch list, from which ClearBatch or TBatchGuard
// frees it later. Without st, the attributes, times and size keep their defaults.
T7zBatchItem *NewFileItem(const QString &fileName, const QString &packedPath, const struct stat *st)
{
    auto *item = new T7zBatchItem;
    item->SourceMode = smFile;
    item->FileName = fileName;
    item->PackedPath = packedPath;
    if (st) {
        item->Attributes = ArchiveAttributesFromStat(*st);
        item->LastWriteTime = MTimeOf(*st);
        item->CreationTime = item->LastWriteTime; // no birth time in stat
        // For a link read with lstat this is the length of its text, which matches the bytes
        // OpenArchiveSource delivers for it.
        item->size = uint64_t(st->st_size);
    }
    item->Ownership = soOwned;
    // With mtData set, GetUpdateItemInfo reports the item as new rather than as a copy of an old
    // entry.
    item->Modification = {mtData, mtProperties};
    return item;
}

void FreeItem(T7zBatchItem *item)
{
    if (!item)
        return;
    // A stream marked soReference stays with whoever added it; an owned one goes with its item.
    if (item->Ownership == soOwned)
        delete item->stream;
    delete item;
}

// The errno of a failure as the library's errors carry it.
[[noreturn]] void ThrowErrno(int err)
{
    // Puts the errno in the low 16 bits of a Win32-style failure code: ENOSPC, 28 on Linux,
    // becomes 0x8007001C. GetStream builds its code the same way, so both kinds of failure read
    // alike.
    const HRESULT code = HRESULT(0x80070000u | uint32_t(err & 0xFFFF));
    throw E7zError(SystemMessageText(code), code);
}

} // namespace

uint32_t ArchiveAttributesFromStat(const struct stat &st)
{
    // A regular file with mode 0644 has st_mode 0x81A4: that goes into the high word, and the low
    // word gets the archive bit and the Unix extension bit. With mode 0444 the read-only bit joins
    // them, since the owner may not write. A link counts as a non-folder here; its type survives
    // in the high word, where GetStream and GetProperty look for it.
    uint32_t attr = S_ISDIR(st.st_mode) ? kAttrDirectory : kAttrArchive;
    if (!(st.st_mode & S_IWUSR))
        attr |= kAttrReadOnly;
    return attr | FILE_ATTRIBUTE_UNIX_EXTENSION | (uint32_t(st.st_mode & 0xFFFF) << 16);
}

// ---------------------------------------------------------------- T7zArchiveFile

T7zArchiveFile::T7zArchiveFile(TFileSystem &fs) : FFS(fs), FWriter(fs) {}

// Returns 0 or an errno. Must come before NewStream, Finish and Commit, which work on the target
// and the open file set up here.
int T7zArchiveFile::Begin(const QString &Path)
{
    FTarget = Path;
    // Resolves links, so that an archive reached through a link is replaced where it really lies
    // and the link stays a link. For a path that does not exist yet realpath fails, and the path
    // is used as given.
    if (char *real = ::realpath(ToNativePath(Path).constData(), nullptr)) {
        FTarget = FromNativePath(QByteArray(real));
        std::free(real);
    }
    // FOld is kept for later: its mode goes to the new file just below, its owner and group in
    // Finish.
    FHadOld = FFS.Stat(ToNativePath(FTarget), &FOld) == 0;
    // Found now rather than at the rename, after the whole archive.
    if (FHadOld && S_ISDIR(FOld.st_mode))
        return EISDIR;
    return FWriter.Begin(FTarget, FHadOld ? FOld.st_mode & 07777 : DefaultNewFileMode());
}

// Hands out a duplicate descriptor, so that closing the stream leaves the writer's own one open
// for Finish. Both share one file offset. On failure the result is null with errno set: EBADF when
// no file is open, otherwise what fcntl reported.
THandleStream *T7zArchiveFile::NewStream() const
{
    const int fd = FWriter.Fd() < 0 ? -1 : ::fcntl(FWriter.Fd(), F_DUPFD_CLOEXEC, 0);
    if (fd < 0) {
        if (FWriter.Fd() < 0)
            errno = EBADF;
        return nullptr;
    }
    return new THandleStream(fd, true);
}

// Call it after the last write and before Commit. It returns 0 or an errno. EINVAL and EROFS from
// fsync are let through, as they mean that this kind of file cannot be synced, not that data was
// lost.
int T7zArchiveFile::Finish()
{
    const int fd = FWriter.Fd();
    if (fd < 0)
        return EBADF;
    if (FHadOld && ::fchown(fd, FOld.st_uid, FOld.st_gid) != 0) {
        // Only the group may be ours to give; the owner stays this user.
        [[maybe_unused]] const int ignored = ::fchown(fd, uid_t(-1), FOld.st_gid);
    }
    // The data on the disk before the name: a crash right after the rename
    // must not leave an empty or cut archive where the old one was.
    if (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS)
        return errno;
    return FWriter.CloseData();
}

// The error is held in err before Discard runs, and the new data is dropped on failure.
int T7zArchiveFile::Commit(bool Replace)
{
    if (const int err = FWriter.Commit(Replace)) {
        FWriter.Discard();
        return err;
    }
    // The rename itself reaches the disk with its folder.
    const int folder = ::open(ToNativePath(QFileInfo(FTarget).path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder that cannot be opened or synced is no error: the rename has already taken place and
    // the archive is there under its name.
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return 0;
}

T7zOutArchive::T7zOutArchive(const QString &lib, const GUID &classID) : T7zArchive(lib), FClassID(classID)
{
    // Counted in the body, after the base class has loaded the library. If that throws, the
    // destructor does not run, and the count stays balanced.
    ++g7zLiveObjects;
}

T7zOutArchive::~T7zOutArchive()
{
    // The library's object has to go while the T7zArchive base still exists, because the base is
    // destroyed only after this body.
    if (FOutArchive) {
        FOutArchive->Release();
        FOutArchive = nullptr;
    }
    // Points back at the object's own list, so that ClearBatch frees its own items and not those
    // of a caller's list.
    FBatchList = &FOwnBatch;
    ClearBatch();
    for (int i = 0; i < FPropLen; ++i)
        VariantClear(&FProperties[i]);
    --g7zLiveObjects;
}

T7zRef<I7zOutArchive> CreateOutArchive(const QString &lib, const GUID &classID)
{
    return T7zRef<I7zOutArchive>(new T7zOutArchive(lib, classID));
}

// For changing an existing archive: outArchive comes from the reading side. SetOutArchive adds a
// reference of its own, so the caller still has to release the one it holds. As the object is
// already set, OutArchive does not create another from the class id.
T7zRef<I7zOutArchive> CreateOutArchiveFromInArchive(const QString &lib, IOutArchive *outArchive)
{
    auto *arch = new T7zOutArchive(lib);
    T7zRef<I7zOutArchive> ref(arch);
    arch->SetOutArchive(outArchive);
    return ref;
}

HRESULT T7zOutArchive::QueryInterface(const GUID &iid, void **out)
{
    if (!out)
        return E_INVALIDARG;
    *out = nullptr;
    // IUnknown is reached through two base interfaces, so the cast must name one of them. Using
    // the same one each time gives the library a single identity pointer for this object.
    if (iid == IID_IUnknown || iid == IID_IArchiveUpdateCallback || iid == IID_IProgress)
        *out = static_cast<IArchiveUpdateCallback *>(this);
    else if (iid == IID_ICryptoGetTextPassword2)
        *out = static_cast<ICryptoGetTextPassword2 *>(this);
    else
        return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

uint32_t T7zOutArchive::AddRef()
{
    return ++FRefCount;
}

uint32_t T7zOutArchive::Release()
{
    // The new count is copied first, since FRefCount is gone after the delete.
    const uint32_t n = --FRefCount;
    if (n == 0)
        delete this;
    return n;
}

// Created on first use and kept. The pointer is borrowed: callers must not release it. Without a
// class id the library's own first format is used.
IOutArchive *T7zOutArchive::OutArchive()
{
    if (!FOutArchive) {
        const GUID cls = FClassID == GUID_NULL ? GetLibGUIDProperty(NHandlerPropID::kClassID) : FClassID;
        FOutArchive = static_cast<IOutArchive *>(CreateObject(cls, IID_IOutArchive));
    }
    return FOutArchive;
}

void T7zOutArchive::SetOutArchive(IOutArchive *outArchive)
{
    // The new object gains its reference before the old one loses its own, so passing in the
    // object already held does not destroy it. Null clears the field, and the next OutArchive call
    // creates a fresh object.
    if (outArchive)
        outArchive->AddRef();
    if (FOutArchive)
        FOutArchive->Release();
    FOutArchive = outArchive;
}

// index must lie between 0 and FPropLen - 1.
QString T7zOutArchive::PropertyName(int index) const
{
    return QString::fromStdWString(FPropPNames[index]);
}

// --- the batch ---

void T7zOutArchive::AddStream(THandleStream *stream, TStreamOwnership ownership, uint32_t attributes,
                              const FILETIME &creationTime, const FILETIME &lastWriteTime, const QString &packedPath,
                              bool isFolder, bool isAnti)
{
    auto *item = new T7zBatchItem;
    item->SourceMode = smStream;
    item->stream = stream;
    item->Ownership = ownership;
    item->Attributes = attributes;
    item->CreationTime = creationTime;
    item->LastWriteTime = lastWriteTime;
    item->PackedPath = packedPath;
    item->IsFolder = isFolder;
    item->IsAnti = isAnti;
    // A negative size is raised to 0 before the cast; -1 would otherwise turn into
    // 18446744073709551615. An entry without a stream, such as a folder, gets 0.
    item->size = stream ? uint64_t(std::max<int64_t>(0, stream->Size())) : 0;
    // A stream is always data the archive does not have yet; left empty the
    // update would keep whatever old entry sits at the same index.
    item->Modification = {mtData, mtProperties};
    FBatchList->append(item);
}

void T7zOutArchive::AddFile(const QString &fileName, const QString &packedPath)
{
    AddFileToCustomBatchList(fileName, packedPath, *FBatchList);
}

// A missing path or a folder adds nothing and raises nothing. With FTreeAsIs a link is stored as a
// link; otherwise the file it leads to is stored.
void T7zOutArchive::AddFileToCustomBatchList(const QString &fileName, const QString &packedPath,
                                             T7zBatchList &batchList)
{
    struct stat st
    {
    };
    const QByteArray native = ToNativePath(fileName);
    if ((FTreeAsIs ? ::lstat(native.constData(), &st) : ::stat(native.constData(), &st)) != 0 || S_ISDIR(st.st_mode))
        return;
    // Sockets, pipes and devices have no content to pack. They are noted in FSkippedSources, each
    // name once, even if several calls or wildcards meet them.
    if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
        if (!FSkippedSources.contains(fileName))
            FSkippedSources << fileName;
        return;
    }
    batchList.append(NewFileItem(fileName, packedPath, &st));
}

void T7zOutArchive::AddFiles(const QString &dir, const QString &packedPath, const QString &wildcards, bool recurse)
{
    AddFilesToCustomBatchList(dir, packedPath, wildcards, recurse, *FBatchList);
}

void T7zOutArchive::AddFilesToCustomBatchList(const QString &dir, const QString &packedPath, const QString &wildcards,
                                              bool recurse, T7zBatchList &batchList)
{
    QString base = dir;
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    // The length of the base, slash included, is what gets cut from each path. For "/home/u/docs"
    // it is 13, so "/home/u/docs/a/b.txt" is packed as "a/b.txt" below packedPath.
    Traverse(base, int(base.size()), packedPath, SplitWildcards(wildcards), recurse, batchList);
}

// path ends with "/". Every entry of a folder is walked, dot-entries
// included: leaving out ".git" or ".config" would silently lose data.
// Links are stored as links and never followed (a link can lead back up the
// tree); what is neither a file, a link nor a folder is left out and named.
void T7zOutArchive::Traverse(const QString &path, int cutPos, const QString &packedPath, const QStringList &wildcards,
                             bool recurse, T7zBatchList &list)
{
    // For the root folder "/" this is empty, which is why the readers below put "/" back in.
    const QString bare = path.chopped(1);
    const bool itemIsFile = NativeFileExists(bare);
    bool found = false;
    if (itemIsFile)
        return; // a file given as a folder adds nothing

    // For the starting folder, bare is one character shorter than cutPos, so below is empty and
    // the folder is packed as packedPath itself. A subfolder "a" under packedPath "p" becomes
    // "p/a".
    const QString below = bare.mid(cutPos);
    const QString folderPacked = below.isEmpty() ? packedPath : JoinPacked(packedPath, below);
    // A starting folder without a packed name gets no entry, as there is nothing to call it in the
    // archive.
    if (FTreeAsIs && !folderPacked.isEmpty()) {
        // Before what it holds, so a tar lists the folder first.
        struct stat st
        {
        };
        if (::lstat(ToNativePath(bare).constData(), &st) == 0 && S_ISDIR(st.st_mode)) {
            auto *item = NewFileItem(bare, folderPacked, &st);
            item->IsFolder = true;
            // The st_size of a folder is the space its own list takes, often 4096. Left in, it
            // would swell the total of VolumeFileInBatchCust and be reported as kpidSize.
            item->size = 0;
            list.append(item);
        }
    }

    if (recurse) {
        TNativeNameReader reader(bare.isEmpty() ? QStringLiteral("/") : bare);
        while (reader.IsOpen() && reader.Next()) {
            // Any entry counts, whether or not a wildcard matches it. So in a recursive walk the
            // folder item at the end is added just for a folder that is really empty, while
            // without recursion a folder with no matching file gets one too.
            found = true;
            struct stat lst
            {
            };
            // LStat sees a link as a link, so a link to a folder is not entered.
            if (!reader.LStat(lst) || !S_ISDIR(lst.st_mode))
                continue;
            Traverse(path + reader.Name() + QLatin1Char('/'), cutPos, packedPath, wildcards, recurse, list);
        }
    }

    for (const QString &wildcard : wildcards) {
        TNativeNameReader reader(bare.isEmpty() ? QStringLiteral("/") : bare);
        while (reader.IsOpen() && reader.Next()) {
            if (!MatchesWildcard(wildcard, reader.NativeName()))
                continue;
            const QString fileName = path + reader.Name();
            struct stat st
            {
            };
            // Without FTreeAsIs a link to a regular file is taken as that file, and a dangling
            // link is passed over.
            if (!(FTreeAsIs ? reader.LStat(st) : StatPath(fileName, st)) || S_ISDIR(st.st_mode))
                continue;
            if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
                if (!FSkippedSources.contains(fileName))
                    FSkippedSources << fileName;
                continue;
            }
            found = true;
            list.append(NewFileItem(fileName, JoinPacked(packedPath, fileName.mid(cutPos)), &st));
        }
    }

    // With FTreeAsIs the folder already has its entry from above, and a second one would repeat
    // it.
    if (found || FTreeAsIs)
        return;
    auto *item = new T7zBatchItem;
    item->SourceMode = smFile;
    item->FileName = bare;
    item->PackedPath = JoinPacked(packedPath, bare.mid(cutPos));
    struct stat st
    {
    };
    // The folder can vanish between the walk and this point. It is then still recorded, with the
    // present time and the plain folder bit.
    if (StatPath(bare, st)) {
        item->Attributes = ArchiveAttributesFromStat(st);
        item->LastWriteTime = MTimeOf(st);
        item->CreationTime = item->LastWriteTime;
    } else {
        item->CreationTime = item->LastWriteTime = Now();
        item->Attributes = kAttrDirectory;
    }
    item->IsFolder = true;
    item->Ownership = soOwned;
    item->Modification = {mtData, mtProperties};
    list.append(item);
}

void T7zOutArchive::CreateFolderTree(const QString &folderName, const QString &packedPath, T7zBatchList &batchList)
{
    auto *item = new T7zBatchItem;
    item->SourceMode = smFile;
    item->FileName = folderName;
    item->PackedPath = packedPath;
    item->Attributes = kAttrDirectory;
    item->CreationTime = item->LastWriteTime = Now();
    item->IsFolder = true;
    item->Ownership = soOwned;
    item->Modification = {mtData, mtProperties};
    batchList.append(item);
}

// Works on whatever list FBatchList points to at the moment, so UpdateWith has to call it before
// switching to the caller's list.
void T7zOutArchive::ClearBatch()
{
    for (qsizetype i = FBatchList->size() - 1; i >= 0; --i)
        FreeItem(FBatchList->at(i));
    FBatchList->clear();
}

int32_t T7zOutArchive::BatchCount()
{
    return int32_t(FBatchList->size());
}

int64_t T7zOutArchive::VolumeFileInBatch()
{
    return VolumeFileInBatchCust(FBatchList);
}

// Adds up the source sizes before packing. A null list or a null item counts as 0.
int64_t T7zOutArchive::VolumeFileInBatchCust(const T7zBatchList *batchList)
{
    if (!batchList)
        return 0;
    int64_t total = 0;
    for (const T7zBatchItem *item : *batchList)
        if (item)
            total += int64_t(item->size);
    return total;
}

// --- settings ---

void T7zOutArchive::SetProgressCallback(void *sender, T7zProgressCallback callback)
{
    FProgressSender = sender;
    FProgressCallback = callback;
}

void T7zOutArchive::SetGetResultingArchiveStreamCallBack(void *sender, T7zGetResultingArchiveStreamCallBack callback)
{
    FGetDestStreamSender = sender;
    FGetDestStreamCallBack = callback;
}

void T7zOutArchive::SetGetSrcStreamCallBack(void *sender, T7zGetSrcStreamCallBack callback)
{
    FGetSrcStreamSender = sender;
    FGetSrcStreamCallBack = callback;
}

void T7zOutArchive::SetGetSrcClassicStreamCallBack(void *sender, T7zGetSrcClassicStreamCallBack callback)
{
    FGetSrcClassicStreamSender = sender;
    FGetSrcClassicStreamCallBack = callback;
}

void T7zOutArchive::SetPassword(const QString &password)
{
    FPassword = password;
}

// Entries pile up in order, and a name set twice stays in the list twice. Past kMaxProperties it
// throws std::out_of_range.
void T7zOutArchive::SetPropertie(const QString &name, const PROPVARIANT &value)
{
    if (FPropLen >= kMaxProperties)
        throw std::out_of_range("Too many archive properties");
    // Text gets a copy of its own, so the caller's string may go after the call; the destructor
    // frees the copy. A null string is stored as an empty one. Other types are copied as they are.
    PROPVARIANT copy = value;
    if (value.vt == VT_BSTR)
        copy.bstrVal = SysAllocString(value.bstrVal ? QString::fromWCharArray(value.bstrVal) : QString());
    FPropPNames[FPropLen] = name.toStdWString();
    FProperties[FPropLen] = copy;
    ++FPropLen;
}

// --- writing ---

void T7zOutArchive::SaveToFile(const QString &fileName)
{
    // A caller that supplies its own stream bypasses the temporary file. The stream is deleted
    // here after writing, and a null one means that nothing is written and no error is raised.
    if (FGetDestStreamCallBack) {
        const std::unique_ptr<THandleStream> stream(FGetDestStreamCallBack(FGetDestStreamSender, fileName, false));
        if (stream)
            SaveToStream(stream.get());
        return;
    }
    T7zArchiveFile file;
    if (const int err = file.Begin(fileName))
        ThrowErrno(err);
    // What killed writers left there goes; this file has no name yet, or a
    // locked one.
    TSafeFileWriter::SweepStaleTemporaries(QFileInfo(file.Target()).path());
    const std::unique_ptr<THandleStream> stream(file.NewStream());
    if (!stream)
        ThrowErrno(errno);
    // The target name is first touched in Commit, so an exception here or in Finish leaves an
    // archive already at that name as it was.
    SaveToStream(stream.get());
    if (const int err = file.Finish())
        ThrowErrno(err);
    if (const int err = file.Commit(true))
        ThrowErrno(err);
}

void T7zOutArchive::SaveToStream(THandleStream *stream)
{
    IOutArchive *out = nullptr;
    try {
        out = OutArchive();
    } catch (const E7zError &) {
        out = nullptr;
    }
    if (!out)
        throw E7zError(QStringLiteral("Problem creating OutArchive"));

    void *p = nullptr;
    // The interface is optional: a format without it is written with its defaults, and the stored
    // properties have no effect.
    if (out->QueryInterface(IID_ISetProperties, &p) == S_OK && p) {
        auto *setter = static_cast<ISetProperties *>(p);
        const wchar_t *names[kMaxProperties];
        // These point into FPropPNames, which must stay unchanged until SetProperties returns.
        for (int i = 0; i < FPropLen; ++i)
            names[i] = FPropPNames[i].c_str();
        const HRESULT hr = setter->SetProperties(names, FProperties, uint32_t(FPropLen));
        // Released before the result is checked, because RINOK leaves the method on failure.
        setter->Release();
        RINOK(hr);
    }

    // soReference leaves the stream with the caller, which SaveToFile relies on as it deletes the
    // stream itself.
    T7zRef<IOutStream> wrapped(new T7zStream(stream, QString(), false, nullptr, nullptr, soReference));
    RINOK(out->UpdateItems(wrapped.Get(), uint32_t(FBatchList->size()), this));
}

// itemCount may exceed the size of batchList. GetUpdateItemInfo answers for the indexes beyond it
// that the old entry stays unchanged. The items in batchList remain the caller's to free.
void T7zOutArchive::UpdateWith(THandleStream *outStream, uint32_t itemCount, T7zBatchList &batchList)
{
    // The stream is taken over first, so that it is freed however the call ends.
    T7zRef<IOutStream> wrapped(new T7zStream(outStream, QString(), false, nullptr, nullptr, soOwned));
    ClearBatch();
    FBatchList = &batchList;
    // Runs on an exception as well. Otherwise FBatchList would go on pointing at a list that may
    // be gone after the call.
    struct TRestore
    {
        T7zOutArchive *Self;
        ~TRestore() { Self->FBatchList = &Self->FOwnBatch; }
    } restore{this};
    IOutArchive *out = OutArchive();
    RINOK(out->UpdateItems(wrapped.Get(), itemCount, this));
}

// Rename, add and delete run the same update; the difference lies in how the caller marked the
// items. To delete entry 1 of three, for instance, itemCount is 2 and the item at index 1 carries
// mtKeepAfterDelete with IndexBeforeDelete 2.
void T7zOutArchive::RenameItem(THandleStream *outStream, uint32_t itemCount, T7zBatchList &batchList)
{
    UpdateWith(outStream, itemCount, batchList);
}

void T7zOutArchive::AddItems(THandleStream *outStream, uint32_t itemCount, T7zBatchList &batchList)
{
    UpdateWith(outStream, itemCount, batchList);
}

void T7zOutArchive::DeleteItems(THandleStream *outStream, uint32_t itemCount, T7zBatchList &batchList)
{
    UpdateWith(outStream, itemCount, batchList);
}

// --- the library's callbacks ---

HRESULT T7zOutArchive::SetTotal(uint64_t total)
{
    return Guarded([&] { return FProgressCallback ? FProgressCallback(FProgressSender, true, int64_t(total)) : S_OK; });
}

HRESULT T7zOutArchive::SetCompleted(const uint64_t *completed)
{
    return Guarded([&] {
        if (!FProgressCallback || !completed)
            return S_OK;
        return FProgressCallback(FProgressSender, false, int64_t(*completed));
    });
}

// Tells the library, for each index of the new archive, whether data and properties are new and
// which old entry it stems from. An item with mtProperties alone keeps its packed data and gets
// new properties, which is how a rename avoids packing again.
HRESULT T7zOutArchive::GetUpdateItemInfo(uint32_t index, int32_t *newData, int32_t *newProps, uint32_t *indexInArchive)
{
    return Guarded([&] {
        const T7zBatchItem *item = index < uint32_t(FBatchList->size()) ? FBatchList->at(index) : nullptr;
        if (!item) {
            if (newData)
                *newData = 0;
            if (newProps)
                *newProps = 0;
            if (indexInArchive)
                *indexInArchive = index;
            return S_OK;
        }
        const bool data = item->Modification.Contains(mtData);
        if (newData)
            *newData = data ? 1 : 0;
        if (newProps)
            *newProps = item->Modification.Contains(mtProperties) ? 1 : 0;
        if (indexInArchive) {
            // All bits set is the library's mark for "no entry in the old archive". New data needs
            // it even when an old entry has the same index.
            if (data)
                *indexInArchive = 0xFFFFFFFFu;
            else if (item->Modification.Contains(mtKeepAfterDelete))
                *indexInArchive = item->IndexBeforeDelete;
            else
                *indexInArchive = index;
        }
        return S_OK;
    });
}

HRESULT T7zOutArchive::GetProperty(uint32_t index, PROPID propID, PROPVARIANT *value)
{
    return Guarded([&] {
        if (!value)
            return E_INVALIDARG;
        // Starting from VT_EMPTY, a property not handled here, or an index without an item, reads
        // as "not set" with S_OK. The string cases set the type after the allocation has
        // succeeded, so a failed one leaves no VT_BSTR with a null pointer.
        value->vt = VT_EMPTY;
        const T7zBatchItem *item = index < uint32_t(FBatchList->size()) ? FBatchList->at(index) : nullptr;
        if (!item)
            return S_OK;
        switch (propID) {
        case kpidPath: {
            // An empty folder at the top is stored with a trailing
            // delimiter; the archive's name must not carry it.
            QString path = item->PackedPath;
            while (path.endsWith(QLatin1Char('/')))
                path.chop(1);
            if (!path.isEmpty()) {
                value->bstrVal = SysAllocString(PathToLibraryText(path));
                if (!value->bstrVal)
                    return E_OUTOFMEMORY;
                value->vt = VT_BSTR;
            }
            break;
        }
        case kpidIsDir:
            value->vt = VT_BOOL;
            // A VARIANT_BOOL is true as -1, all bits set, not as 1.
            value->boolVal = item->IsFolder ? VARIANT_BOOL(-1) : VARIANT_BOOL(0);
            break;
        case kpidSize:
            value->vt = VT_UI8;
            value->uhVal = item->size;
            break;
        case kpidAttrib:
            value->vt = VT_UI4;
            value->ulVal = item->Attributes;
            break;
        case kpidCTime:
            value->vt = VT_FILETIME;
            value->filetime = item->CreationTime;
            break;
        case kpidMTime:
            value->vt = VT_FILETIME;
            value->filetime = item->LastWriteTime;
            break;
        case kpidPosixAttrib:
            // tar takes the mode from here, not from the attributes.
            if (item->Attributes & FILE_ATTRIBUTE_UNIX_EXTENSION) {
                value->vt = VT_UI4;
                value->ulVal = item->Attributes >> 16;
            }
            break;
        case kpidSymLink: {
            // tar keeps a link as a link only when it is named here.
            if (!(item->Attributes & FILE_ATTRIBUTE_UNIX_EXTENSION) || ((item->Attributes >> 16) & S_IFMT) != S_IFLNK ||
                item->SourceMode != smFile)
                break;
            QByteArray target(PATH_MAX, Qt::Uninitialized);
            const ssize_t n =
                ::readlink(ToNativePath(item->FileName).constData(), target.data(), size_t(target.size()));
            if (n < 0)
                break;
            // readlink writes no terminator, so the length it returns has to cut the buffer.
            target.truncate(n);
            value->bstrVal = SysAllocString(PathToLibraryText(FromNativePath(target)));
            if (!value->bstrVal)
                return E_OUTOFMEMORY;
            value->vt = VT_BSTR;
            break;
        }
        case kpidIsAnti:
            value->vt = VT_BOOL;
            value->boolVal = item->IsAnti ? VARIANT_BOOL(-1) : VARIANT_BOOL(0);
            break;
        default:
            break;
        }
        return S_OK;
    });
}

// Tries the sources in a fixed order: the item's own stream, the caller's source callback, then
// the file on disk. S_OK with a null stream means there is no data to read, as for a folder.
HRESULT T7zOutArchive::GetStream(uint32_t index, ISequentialInStream **inStream)
{
    return Guarded([&]() -> HRESULT {
        if (!inStream)
            return E_INVALIDARG;
        *inStream = nullptr;
        T7zBatchItem *item = index < uint32_t(FBatchList->size()) ? FBatchList->at(index) : nullptr;
        if (!item)
            return S_OK;
        T7zStream *s = nullptr;
        if (item->SourceMode == smStream && item->stream) {
            // The stream may stand anywhere after earlier use, and packing must begin at its first
            // byte.
            item->stream->Seek(0, 0);
            s = new T7zStream(item->stream, item->FileName, false, nullptr, nullptr, soReference);
        } else if (FGetSrcStreamCallBack) {
            return FGetSrcStreamCallBack(FGetSrcStreamSender, item->FileName, inStream);
        } else if (item->SourceMode == smStream) {
            return S_OK;
        } else {
            if (item->IsFolder)
                return S_OK;
            const bool link =
                (item->Attributes & FILE_ATTRIBUTE_UNIX_EXTENSION) && ((item->Attributes >> 16) & S_IFMT) == S_IFLNK;
            THandleStream *h = OpenArchiveSource(item->FileName, link);
            if (!h) {
                // The library gets the reason as an error code, so a file that cannot be opened
                // fails the update instead of being stored empty.
                const int err = errno;
                return HRESULT(0x80070000u | uint32_t(err & 0xFFFF));
            }
            s = new T7zStream(h, item->FileName, false, nullptr, nullptr, soOwned);
        }
        // This reference belongs to the library, which releases it after reading and so frees the
        // stream.
        s->AddRef();
        *inStream = static_cast<IInStream *>(s);
        return S_OK;
    });
}

// Reported as the progress callback's item result: -(result + 1), the
// encoding the reading side uses, so 0 stays "no bytes done".
HRESULT T7zOutArchive::SetOperationResult(int32_t operationResult)
{
    return Guarded([&] {
        if (!FProgressCallback)
            return S_OK;
        return FProgressCallback(FProgressSender, false, -(int64_t(operationResult) + 1));
    });
}

HRESULT T7zOutArchive::CryptoGetTextPassword2(int32_t *passwordIsDefined, BSTR *password)
{
    return Guarded([&] {
        if (password)
            *password = nullptr;
        // An empty password means no encryption, so it cannot be told apart from one that was not
        // set.
        if (FPassword.isEmpty()) {
            if (passwordIsDefined)
                *passwordIsDefined = 0;
            return S_OK;
        }
        if (passwordIsDefined)
            *passwordIsDefined = 1;
        if (password) {
            *password = SysAllocString(FPassword);
            if (!*password)
                return E_OUTOFMEMORY;
        }
        return S_OK;
    });
}

// Returns null with errno set on failure. The caller must delete the stream or pass it on as
// owned, as GetStream does. With LinkText the stream yields the link's target path, not the
// content of the file it points to.
THandleStream *OpenArchiveSource(const QString &fileName, bool LinkText)
{
    const QByteArray native = ToNativePath(fileName);
    if (LinkText) {
        // The link itself: its text, in an anonymous file of its own.
        QByteArray target(PATH_MAX, Qt::Uninitialized);
        const ssize_t n = ::readlink(native.constData(), target.data(), size_t(target.size()));
        if (n < 0)
            return nullptr;
        const int mem = ::memfd_create("link", MFD_CLOEXEC);
        if (mem < 0)
            return nullptr;
        // Writing moves the offset to the end, hence the seek back to the start. A short write
        // sets no errno, so EIO is used when errno is zero.
        if (::write(mem, target.constData(), size_t(n)) != n || ::lseek(mem, 0, SEEK_SET) != 0) {
            const int err = errno;
            ::close(mem);
            errno = err != 0 ? err : EIO;
            return nullptr;
        }
        return new THandleStream(mem);
    }
    // Never blocks: a pipe put in the file's place since the walk opens at
    // once and is refused below.
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat st
    {
    };
    // Checks the descriptor rather than the path, so the answer holds for the very file that will
    // be read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return nullptr;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return new THandleStream(fd);
}

// --- property helpers ---

void SetPWideCharProperty(I7zOutArchive &arch, const QString &name, const QString &text)
{
    const std::wstring w = text.toStdWString();
    PROPVARIANT v{};
    v.vt = VT_BSTR;
    // A plain pointer without the length prefix of a real BSTR. SetPropertie reads it up to the
    // terminator, and w lives until that call returns.
    v.bstrVal = const_cast<wchar_t *>(w.c_str()); // copied by SetPropertie
    arch.SetPropertie(name, v);
}

void SetCardinalProperty(I7zOutArchive &arch, const QString &name, uint32_t value)
{
    PROPVARIANT v{};
    v.vt = VT_UI4;
    v.ulVal = value;
    arch.SetPropertie(name, v);
}

void SetBooleanProperty(I7zOutArchive &arch, const QString &name, bool value)
{
    // Passed as the words ON and OFF, not as a VT_BOOL value.
    SetPWideCharProperty(arch, name, value ? QStringLiteral("ON") : QStringLiteral("OFF"));
}

void SetCompressionLevel(I7zOutArchive &arch, uint32_t level)
{
    SetCardinalProperty(arch, QStringLiteral("X"), level);
}

void SetMultiThreading(I7zOutArchive &arch, uint32_t threadCount)
{
    SetCardinalProperty(arch, QStringLiteral("MT"), threadCount);
}

void SetCompressionMethod(I7zOutArchive &arch, NCompressMethodID::TCompressMethodID method)
{
    SetPWideCharProperty(arch, QStringLiteral("M"), QString::fromLatin1(SevCompressionMethod[method]));
}

void SevenZipSetCompressionMethod(I7zOutArchive &arch, NCompressMethodID::TCompressMethodID method)
{
    // In the 7z format methods form a numbered chain, and "0" names its first coder.
    // SetCompressionMethod uses "M" instead, the name formats such as zip expect.
    SetPWideCharProperty(arch, QStringLiteral("0"), QString::fromLatin1(SevCompressionMethod[method]));
}

void SevenZipEncryptHeaders(I7zOutArchive &arch, bool encrypt)
{
    // Encrypted headers hide the names of the entries too, so even listing the archive then needs
    // the password.
    SetBooleanProperty(arch, QStringLiteral("HE"), encrypt);
}

// Frees a caller's own list, which UpdateWith uses but does not free, by the same ownership rule
// as FreeItem. Such a list must therefore not share items with the object's own batch, or they
// would be deleted twice.
TBatchGuard::~TBatchGuard()
{
    for (T7zBatchItem *item : std::as_const(Batch)) {
        if (item && item->Ownership == soOwned)
            delete item->stream;
        delete item;
    }
    Batch.clear();
}

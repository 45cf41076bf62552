// The binding to the 7-Zip library for writing: new archives are built from
// a batch list of items (files, folder trees, streams, folders to create),
// and an opened archive is changed by a batch whose items say, one by one,
// whether the old entry is kept, given new properties or new data. The
// library asks this object for each item's properties and data while it
// writes.
#pragma once

#include "fileops/TLSafeFileWriter.h"
#include "vfs/sevenzip/u7zInArchive.h"

#include <QList>
#include <QString>

#include <string>
#include <sys/stat.h>

enum TSourceMode
{
    smStream,
    smFile
};

enum TModificationType
{
    mtData,
    mtProperties,
    mtKeepAfterDelete,
    mtModifyData
};

// A set of TModificationType.
class TModifications
{
public:
    TModifications() = default;
    TModifications(std::initializer_list<TModificationType> types)
    {
        for (TModificationType t : types)
            Include(t);
    }
    bool Contains(TModificationType t) const { return FBits & (1u << t); }
    void Include(TModificationType t) { FBits |= 1u << t; }
    void Exclude(TModificationType t) { FBits &= ~(1u << t); }
    bool IsEmpty() const { return FBits == 0; }
    bool operator==(const TModifications &o) const { return FBits == o.FBits; }

private:
    unsigned FBits = 0;
};

// One item of a future archive. Paths inside the archive use "/".
struct T7zBatchItem
{
    TSourceMode SourceMode = smFile;
    THandleStream *stream = nullptr; // data for smStream
    // Windows attributes; for items read from disk the high word carries
    // the Unix mode with FILE_ATTRIBUTE_UNIX_EXTENSION set.
    uint32_t Attributes = 0;
    FILETIME CreationTime{};
    FILETIME LastWriteTime{};
    QString PackedPath;
    bool IsFolder = false;
    bool IsAnti = false;
    QString FileName; // source file for smFile; name for the source-stream callback
    TStreamOwnership Ownership = soOwned;
    uint64_t size = 0; // 64-bit: files of 4 GiB and more are ordinary
    TModifications Modification;
    uint32_t IndexBeforeDelete = 0;
};
using PBatchItem = T7zBatchItem *;
// nullptr entries stand for "keep the old entry at this index" in an update.
using T7zBatchList = QList<T7zBatchItem *>;

// Frees what is left of a batch (its items and the streams they own)
// however the run that built it ends.
struct TBatchGuard
{
    T7zBatchList &Batch;
    ~TBatchGuard();
};

namespace NCompressMethodID {
enum TCompressMethodID
{
    kCopy,
    kLZMA,
    kLZMA2,
    kPPMd,
    kBZip2,
    kDeflate,
    kDeflate64,
    kPPMdZip,
    kSha256,
    kSha1,
    kCrc32,
    kCrc64,
    kGnu,
    kPosix
};
}
namespace NCompressLevel {
enum TCompressLevel : uint32_t
{
    kStore = 0,
    kFastest = 1,
    kFast = 3,
    kNormal = 5,
    kMaximum = 7,
    kUltra = 9
};
}
namespace NUpdOperationResult {
enum : int32_t
{
    kOK_ = 0,
    kError = 1
};
}

// Method names the library understands, indexed by NCompressMethodID.
extern const char *const SevCompressionMethod[14];

// The source of an item's data when the caller provides it (FTP downloads,
// files read through another layer): one reference in *stream, or S_FALSE
// for none.
using T7zGetSrcStreamCallBack = HRESULT (*)(void *sender, const QString &fileName, ISequentialInStream **stream);
using T7zGetSrcClassicStreamCallBack = HRESULT (*)(void *sender, const QString &fileName, THandleStream **stream);

class I7zOutArchive : public IUnknown
{
public:
    // A stream item carries new data and new properties; the library reads
    // it from the stream given here, also where a source callback serves the
    // items named by file.
    virtual void AddStream(THandleStream *stream, TStreamOwnership ownership, uint32_t attributes,
                           const FILETIME &creationTime, const FILETIME &lastWriteTime, const QString &packedPath,
                           bool isFolder, bool isAnti) = 0;
    // Nothing is added when the file does not exist.
    virtual void AddFile(const QString &fileName, const QString &packedPath) = 0;
    virtual void AddFileToCustomBatchList(const QString &fileName, const QString &packedPath,
                                          T7zBatchList &batchList) = 0;
    // wildcards: separated by ";" or spaces, double quotes group; "*.*" and
    // "*" mean every file. Dot-files and dot-folders are included.
    virtual void AddFiles(const QString &dir, const QString &packedPath, const QString &wildcards, bool recurse) = 0;
    virtual void AddFilesToCustomBatchList(const QString &dir, const QString &packedPath, const QString &wildcards,
                                           bool recurse, T7zBatchList &batchList) = 0;
    virtual void CreateFolderTree(const QString &folderName, const QString &packedPath, T7zBatchList &batchList) = 0;
    // Writes the batch as the archive fileName: into the stream the
    // resulting-archive callback hands out when one is set (none: nothing is
    // written), else through a T7zArchiveFile that replaces the file there
    // once the archive is whole.
    virtual void SaveToFile(const QString &fileName) = 0;
    // Writes the batch into a stream the caller keeps.
    virtual void SaveToStream(THandleStream *stream) = 0;
    virtual void SetProgressCallback(void *sender, T7zProgressCallback callback) = 0;
    virtual void SetGetResultingArchiveStreamCallBack(void *sender, T7zGetResultingArchiveStreamCallBack callback) = 0;
    virtual void SetGetSrcStreamCallBack(void *sender, T7zGetSrcStreamCallBack callback) = 0;
    virtual void SetGetSrcClassicStreamCallBack(void *sender, T7zGetSrcClassicStreamCallBack callback) = 0;
    virtual void ClearBatch() = 0;
    virtual void SetPassword(const QString &password) = 0;
    // A VT_BSTR value's text is copied; the caller keeps its value.
    virtual void SetPropertie(const QString &name, const PROPVARIANT &value) = 0;
    virtual int32_t BatchCount() = 0;
    virtual int64_t VolumeFileInBatch() = 0;
    virtual int64_t VolumeFileInBatchCust(const T7zBatchList *batchList) = 0;
    // Change the archive the writer was made from (CreateOutArchiveFromInArchive)
    // into outStream, which they take over (it is freed when the call ends).
    virtual void RenameItem(THandleStream *outStream, uint32_t itemCount, T7zBatchList &batchList) = 0;
    virtual void AddItems(THandleStream *outStream, uint32_t itemCount, T7zBatchList &batchList) = 0;
    virtual void DeleteItems(THandleStream *outStream, uint32_t itemCount, T7zBatchList &batchList) = 0;

protected:
    ~I7zOutArchive() = default;
};

class T7zOutArchive : public I7zOutArchive,
                      public T7zArchive,
                      public IArchiveUpdateCallback,
                      public ICryptoGetTextPassword2
{
public:
    static constexpr int kMaxProperties = 51;

    // classID: the format to write; GUID_NULL takes the library's first.
    T7zOutArchive(const QString &lib, const GUID &classID = GUID_NULL);

    HRESULT QueryInterface(const GUID &iid, void **out) override;
    uint32_t AddRef() override;
    uint32_t Release() override;

    void AddStream(THandleStream *stream, TStreamOwnership ownership, uint32_t attributes, const FILETIME &creationTime,
                   const FILETIME &lastWriteTime, const QString &packedPath, bool isFolder, bool isAnti) override;
    void AddFile(const QString &fileName, const QString &packedPath) override;
    void AddFileToCustomBatchList(const QString &fileName, const QString &packedPath, T7zBatchList &batchList) override;
    void AddFiles(const QString &dir, const QString &packedPath, const QString &wildcards, bool recurse) override;
    void AddFilesToCustomBatchList(const QString &dir, const QString &packedPath, const QString &wildcards,
                                   bool recurse, T7zBatchList &batchList) override;
    void CreateFolderTree(const QString &folderName, const QString &packedPath, T7zBatchList &batchList) override;
    void SaveToFile(const QString &fileName) override;
    void SaveToStream(THandleStream *stream) override;
    void SetProgressCallback(void *sender, T7zProgressCallback callback) override;
    void SetGetResultingArchiveStreamCallBack(void *sender, T7zGetResultingArchiveStreamCallBack callback) override;
    void SetGetSrcStreamCallBack(void *sender, T7zGetSrcStreamCallBack callback) override;
    void SetGetSrcClassicStreamCallBack(void *sender, T7zGetSrcClassicStreamCallBack callback) override;
    void ClearBatch() override;
    void SetPassword(const QString &password) override;
    void SetPropertie(const QString &name, const PROPVARIANT &value) override;
    int32_t BatchCount() override;
    int64_t VolumeFileInBatch() override;
    int64_t VolumeFileInBatchCust(const T7zBatchList *batchList) override;
    void RenameItem(THandleStream *outStream, uint32_t itemCount, T7zBatchList &batchList) override;
    void AddItems(THandleStream *outStream, uint32_t itemCount, T7zBatchList &batchList) override;
    void DeleteItems(THandleStream *outStream, uint32_t itemCount, T7zBatchList &batchList) override;

    // Files and trees added from here on are taken as they are: every folder
    // gets an entry of its own (not only the empty ones), so that its time
    // and mode are kept, and a symbolic link is stored as the link. Without
    // it links are followed (a server has no links) and only empty folders
    // get entries.
    void SetTreeAsIs(bool Value) { FTreeAsIs = Value; }
    // What was left out: entries that are neither a file, a link nor a
    // folder (pipes, sockets, devices), by full path.
    const QStringList &SkippedSources() const { return FSkippedSources; }

    // The library's writer, created on first need.
    IOutArchive *OutArchive();
    // Takes one new reference on outArchive (from an opened archive).
    void SetOutArchive(IOutArchive *outArchive);
    const T7zBatchList &BatchList() const { return *FBatchList; }
    int PropLen() const { return FPropLen; }
    QString PropertyName(int index) const;
    const PROPVARIANT &PropertyValue(int index) const { return FProperties[index]; }

    // IProgress / IArchiveUpdateCallback
    HRESULT SetTotal(uint64_t total) override;
    HRESULT SetCompleted(const uint64_t *completed) override;
    HRESULT GetUpdateItemInfo(uint32_t index, int32_t *newData, int32_t *newProps, uint32_t *indexInArchive) override;
    HRESULT GetProperty(uint32_t index, PROPID propID, PROPVARIANT *value) override;
    HRESULT GetStream(uint32_t index, ISequentialInStream **inStream) override;
    HRESULT SetOperationResult(int32_t operationResult) override;
    // ICryptoGetTextPassword2
    HRESULT CryptoGetTextPassword2(int32_t *passwordIsDefined, BSTR *password) override;

protected:
    ~T7zOutArchive();

private:
    void UpdateWith(THandleStream *outStream, uint32_t itemCount, T7zBatchList &batchList);
    void Traverse(const QString &path, int cutPos, const QString &packedPath, const QStringList &wildcards,
                  bool recurse, T7zBatchList &list);

    bool FTreeAsIs = false;
    QStringList FSkippedSources;
    std::atomic<uint32_t> FRefCount{0};
    GUID FClassID;
    std::wstring FPropPNames[kMaxProperties];
    PROPVARIANT FProperties[kMaxProperties]{};
    int FPropLen = 0;
    IOutArchive *FOutArchive = nullptr;
    T7zBatchList FOwnBatch;
    T7zBatchList *FBatchList = &FOwnBatch;
    void *FProgressSender = nullptr;
    T7zProgressCallback FProgressCallback = nullptr;
    QString FPassword;
    void *FGetDestStreamSender = nullptr;
    T7zGetResultingArchiveStreamCallBack FGetDestStreamCallBack = nullptr;
    void *FGetSrcStreamSender = nullptr;
    T7zGetSrcStreamCallBack FGetSrcStreamCallBack = nullptr;
    void *FGetSrcClassicStreamSender = nullptr;
    T7zGetSrcClassicStreamCallBack FGetSrcClassicStreamCallBack = nullptr;
};

// The file an archive is written into, through the program's safe writer:
// it has no name (or a locked temporary name of ours) until the whole
// archive is on the disk, and then takes its final name in one rename, over
// the file there when asked. A failure, a cancel or a kill before that leaves
// the old archive as it was and nothing of the new one; what a killed run
// left is swept by the next writer in that folder. Discarded when it goes
// uncommitted.
class T7zArchiveFile
{
public:
    explicit T7zArchiveFile(TFileSystem &fs = TRealFileSystem::Instance());

    // Begins the archive that will be Path. A link there is followed: its
    // target is what gets replaced, and the link stays. The new file gets the
    // mode of the file it replaces (else 0666 less the umask). 0 or errno
    // (EISDIR: a folder has the name).
    int Begin(const QString &Path);
    // The file the archive becomes: Path with its links resolved.
    const QString &Target() const { return FTarget; }
    // A stream for the library on a descriptor of its own, since the
    // bindings free what they are given; nullptr with errno set.
    THandleStream *NewStream() const;
    // The archive is complete: its data reaches the disk, it gets the owner
    // and group of the file it replaces where this user may give them. 0 or
    // errno (a late write error of the file system shows here).
    int Finish();
    // Gives it its final name (replace=false never replaces: EEXIST) and
    // makes the rename itself last. 0 or errno; on failure nothing is left.
    int Commit(bool Replace);

private:
    TFileSystem &FFS;
    TSafeFileWriter FWriter;
    QString FTarget;
    struct stat FOld
    {
    };
    bool FHadOld = false;
};

// Windows attributes of a file with the Unix mode (type bits included, as the
// library's own Unix code writes them) in the high word.
uint32_t ArchiveAttributesFromStat(const struct stat &st);

// The data of a source the writers pack: a regular file opened for reading
// (through a link), or with LinkText a symbolic link's own text (the archive
// keeps the link, as its mode says). Never opens anything else (a pipe would
// block, a device would be read for ever): nullptr with errno set (EINVAL
// for those).
THandleStream *OpenArchiveSource(const QString &fileName, bool LinkText);

// A writer on the library file lib for the format classID.
T7zRef<I7zOutArchive> CreateOutArchive(const QString &lib, const GUID &classID = GUID_NULL);
// A writer that rewrites the archive outArchive was obtained from
// (T7zInArchive::CreateIOutArchive).
T7zRef<I7zOutArchive> CreateOutArchiveFromInArchive(const QString &lib, IOutArchive *outArchive);

// Property helpers.
void SetPWideCharProperty(I7zOutArchive &arch, const QString &name, const QString &text);
void SetCardinalProperty(I7zOutArchive &arch, const QString &name, uint32_t value);
// Sends the text "ON" or "OFF".
void SetBooleanProperty(I7zOutArchive &arch, const QString &name, bool value);
void SetCompressionLevel(I7zOutArchive &arch, uint32_t level);
void SetMultiThreading(I7zOutArchive &arch, uint32_t threadCount);
void SetCompressionMethod(I7zOutArchive &arch, NCompressMethodID::TCompressMethodID method);
void SevenZipSetCompressionMethod(I7zOutArchive &arch, NCompressMethodID::TCompressMethodID method);
void SevenZipEncryptHeaders(I7zOutArchive &arch, bool encrypt);

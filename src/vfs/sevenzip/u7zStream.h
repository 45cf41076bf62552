// The one stream object handed to the 7-Zip library: the archive being read
// (joining a numbered volume set into one logical stream), the destination
// of an extracted item, the source of an item being packed, the archive
// being written.
#pragma once

#include "vfs/sevenzip/u7zTypes.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <sys/types.h>
#include <vector>

// A file descriptor with the few operations the streams need. Reads and
// writes go to the descriptor's own position. It opens files only to read
// them: what is written goes to a descriptor of the safe writer (an archive
// through T7zArchiveFile), so no file is ever written in place.
class THandleStream
{
public:
    // Takes the descriptor (closes it unless ownsHandle is false).
    explicit THandleStream(int fd, bool ownsHandle = true);
    ~THandleStream();
    THandleStream(const THandleStream &) = delete;
    THandleStream &operator=(const THandleStream &) = delete;

    // For reading; nullptr (errno set) when the file cannot be opened.
    static THandleStream *OpenRead(const QString &path);

    int Handle() const { return FHandle; }
    bool IsValid() const { return FHandle >= 0; }
    // Counts, or -1 with errno set.
    int64_t Read(void *buffer, int64_t size);
    int64_t Write(const void *buffer, int64_t size);
    // origin: 0 begin, 1 current, 2 end. The new position or -1.
    int64_t Seek(int64_t offset, int origin);
    int64_t Size() const;
    bool SetSize(int64_t size);

private:
    int FHandle;
    bool FOwnsHandle;
};

enum TStreamOwnership
{
    soReference,
    soOwned
};

using T7zStreamFreedCallback = void (*)(void *sender);

class T7zStream final : public IInStream, public IOutStream, public IStreamGetSize, public IOutStreamFinish
{
public:
    // The stream starts with no reference: whoever keeps it calls AddRef.
    // With lookForParts and a name ending in ".000"/".001", the volumes
    // name.001, name.002, ... beside it are joined into one logical stream.
    // Stamping (applyDateAndAttr) sets the last-write time given as a
    // FILETIME and then the archive attributes on every owned volume when
    // the stream is released.
    T7zStream(THandleStream *stream, const QString &name, bool lookForParts = false, void *freedSender = nullptr,
              T7zStreamFreedCallback freedCallback = nullptr, TStreamOwnership ownership = soReference,
              bool applyDateAndAttr = false, uint32_t dwLowDateTime = 0, uint32_t dwHighDateTime = 0,
              uint32_t attrToApply = 0);
    T7zStream(const T7zStream &) = delete;
    T7zStream &operator=(const T7zStream &) = delete;

    HRESULT QueryInterface(const GUID &iid, void **out) override;
    uint32_t AddRef() override;
    uint32_t Release() override;

    HRESULT Read(void *data, uint32_t size, uint32_t *processed) override;
    HRESULT Seek(int64_t offset, uint32_t origin, uint64_t *newPosition) override;
    HRESULT Write(const void *data, uint32_t size, uint32_t *processed) override;
    HRESULT SetSize(uint64_t newSize) override;
    HRESULT GetSize(uint64_t *size) override;
    HRESULT OutStreamFinish() override;

    bool HasMultiVolume();
    bool OpenVolume(int count);
    // The volume stream at index, nullptr past the last one.
    THandleStream *GetStream(int index) const;
    int VolumeCount() const { return int(FStream.size()); }
    QString VolumeName(int index) const;
    bool IsMultiVolume() const { return FMultivolume; }
    int64_t ArcSize() const { return FArcSize; }
    int64_t ArcPosition() const { return FArcPosition; }

private:
    ~T7zStream();
    int64_t VolumeSize(int index) const;

    std::atomic<uint32_t> FRefCount{0};
    std::vector<THandleStream *> FStream;
    QStringList FStreamName;
    TStreamOwnership FOwnership = soReference;
    void *F7zStreamFreedSender = nullptr;
    T7zStreamFreedCallback F7zStreamFreedCallback = nullptr;
    QString FArcName;
    int64_t FArcPosition = 0;
    int64_t FArcSize = 0;
    bool FMultivolume = false;
    bool FApplyDateAndAttr = false;
    uint32_t FdwLowDateTime = 0;
    uint32_t FdwHighDateTime = 0;
    uint32_t FAttrToApply = 0;
    std::vector<int64_t> FVolumeSizes; // sizes when the set was joined
};

// The first volume of a spanned set for any of its volumes: true with
// firstVolume set when that file exists.
bool GetFirstFileOfSpannedArchive(const QString &fileName, QString &firstVolume);

// Archive item times convert to and from local time with
// DateTimeToFileTime / FileTimeToDateTime (foundation/libTLPIDLFcts.h).

// Applies archive attributes to a file or folder: with the Unix extension
// bit (0x8000) the permission bits of the high word (setuid, setgid
// dropped), else the read-only bit clears the write bits. Never follows a
// symbolic link. False when the mode could not be set.
bool ApplyArchiveAttributes(const QString &path, uint32_t attributes);
// Sets the last-write time of path (never through a symbolic link).
bool SetFileLastWriteTime(const QString &path, const FILETIME &fileTime);
// The same on an open file.
bool SetHandleLastWriteTime(int fd, const FILETIME &fileTime);
// The permission bits archive attributes give an item that has mode now
// (ApplyArchiveAttributes sets these).
mode_t ArchiveAttributesMode(uint32_t attributes, mode_t mode);
// The permission bits a new file gets where nothing else says: 0666 less
// the process's umask (read without changing it).
mode_t DefaultNewFileMode();

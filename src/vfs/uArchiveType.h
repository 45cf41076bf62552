// What kind of archive a file is, told from its content alone. The archive
// handler opens a file only when this names a format, and the format's class
// id (ArchivePluginInfos) is what it hands to the 7-Zip library.
#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>

// The order is fixed: ordinals are stored and indexed by the handler.
enum TArchiveType : int
{
    atUnk,
    atZip,
    atBz2,
    atRar,
    atArj,
    atZ,
    atLzh,
    at7z,
    atCab,
    atNsis,
    atLzma,
    atLzma86,
    atXz,
    atZStd,
    atVHDX,
    atCoff,
    atExt,
    atVMDK,
    atVDI,
    atQcow,
    atGPT,
    atRar5,
    atIHex,
    atSquashFS,
    atCramFS,
    atMSLZ,
    atFLV,
    atSWF,
    atSWFc,
    atNTFS,
    atFAT,
    atMBR,
    atVHD,
    atPe,
    atElf,
    atMach_O,
    atUdf,
    atXar,
    atMub,
    atHfs,
    atDmg,
    atComp,
    atWim,
    atIso,
    atBkf,
    atChm,
    atSplit,
    atRpm,
    atDeb,
    atCpio,
    atTar,
    atGz,
};
constexpr int kArchiveTypeCount = int(atGz) + 1;

// What a backup file carries; only bfUnknown, bfZip, bfCoff and bfCab are
// ever told apart.
enum TBkfFormat : int
{
    bfUnknown,
    bfCrypt,
    bfSpad,
    bfSparse,
    bfTimestamp,
    bfTfdd,
    bfMap2,
    bfFdd2,
    bfZip,
    bfCoff,
    bfCab,
    bfMtf,
};

// A class id in the library's memory layout ({u32, u16, u16, u8[8]}).
struct TArchiveGUID
{
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};

struct TArchiveInfo
{
    TArchiveType ArchiveType;
    const char *Name;  // the library's format name as the handler shows it ("zip")
    TArchiveGUID GUID; // all zero for atUnk
};

// One record per member, in member order: ArchivePluginInfos[t].ArchiveType == t.
extern const TArchiveInfo ArchivePluginInfos[kArchiveTypeCount];

// CRC-32 of IEEE 802.3 (reflected, inverted before and after). Chainable:
// Crc32(Crc32(0, a), b) is the CRC of a followed by b.
uint32_t Crc32(uint32_t previous, const void *data, size_t length);

// An open file the tests may read beyond the first buffer. Reads are
// positional, so no test moves a position another one relies on.
class TDetectStream
{
public:
    // Throws EFOpenError when the file cannot be opened.
    explicit TDetectStream(const QString &path);
    ~TDetectStream();
    TDetectStream(const TDetectStream &) = delete;
    TDetectStream &operator=(const TDetectStream &) = delete;

    int64_t Size() const { return FSize; }
    // Bytes read at offset (fewer at the end of the file, 0 on an error).
    int64_t ReadAt(int64_t offset, void *buffer, int64_t count) const;

private:
    int FHandle = -1;
    int64_t FSize = 0;
};

// Maps any volume of a spanned set to its first volume; false when the name
// is not part of a set whose first volume exists.
using TFirstVolumeLookup = std::function<bool(const QString &givenName, QString &firstVolume)>;

// The format of the file at path, atUnk when nothing matches. Throws
// EFOpenError when the file cannot be opened. firstVolume, when given, lets a
// later volume of a set be judged by the first one.
// MERGE SEAM: the archive handler passes the volume routine of the stream
// unit (GetFirstFileOfSpannedArchive) here.
TArchiveType DetectArchiveType(const QString &path, const TFirstVolumeLookup &firstVolume = {});

// The size of the first read and the highest index of its buffer.
constexpr int32_t kDetectBufferSize = 131073;
constexpr int32_t kDetectHighIndex = kDetectBufferSize - 1;

// The tests. Each gets the buffer read from the file's start (zero beyond
// bytesRead), its highest index and the bytes actually read; the ones that
// look beyond the buffer also get the file.
TArchiveType IsSFX(const uint8_t *buf, int32_t high, int32_t bytesRead, const TDetectStream &stream);
bool IsNsisHeader(const uint8_t *buf, int32_t high, int32_t bytesRead, const TDetectStream &stream);
bool IsZipHeader(const uint8_t *buf, int32_t high, int32_t bytesRead);
bool IsRarHeader(const uint8_t *buf, int32_t high, int32_t bytesRead);
bool IsRar5Header(const uint8_t *buf, int32_t high, int32_t bytesRead);
bool Is7zHeader(const uint8_t *buf, int32_t high, int32_t bytesRead);
bool IsGzHeader(const uint8_t *buf, int32_t high, int32_t bytesRead);
bool IsZHeader(const uint8_t *buf, int32_t high, int32_t bytesRead);
bool IsTarHeader(const uint8_t *buf, int32_t high, int32_t bytesRead);
bool IsCabHeader(const uint8_t *buf, int32_t high, int32_t bytesRead);
bool IsArjHeader(const uint8_t *buf, int32_t high, int32_t bytesRead);
bool IsLzhHeader(const uint8_t *buf, int32_t high, int32_t bytesRead);
bool IsBz2Header(const uint8_t *buf, int32_t high, int32_t bytesRead);
bool IsIsoHeader(const uint8_t *buf, int32_t high, int32_t bytesRead);
bool IsVhdxHeader(const uint8_t *buf, int32_t high, int32_t bytesRead);
bool IsVmdkHeader(const uint8_t *buf, int32_t high, int32_t bytesRead);
bool IsVdiHeader(const uint8_t *buf, int32_t high, int32_t bytesRead);
bool IsExtHeader(const uint8_t *buf, int32_t high, int32_t bytesRead);
bool IsNtfsHeader(const uint8_t *buf, int32_t high, int32_t bytesRead);
bool IsFatHeader(const uint8_t *buf, int32_t high, int32_t bytesRead);
bool IsQcow2Header(const uint8_t *buf, int32_t high, int32_t bytesRead);
bool IsGptHeader(const uint8_t *buf, int32_t high, int32_t bytesRead);
bool IsChmHeader(const uint8_t *buf, int32_t high, int32_t bytesRead, const TDetectStream &stream);
bool IsDebHeader(const uint8_t *buf, int32_t high, int32_t bytesRead);
bool IsRpmHeader(const uint8_t *buf, int32_t high, int32_t bytesRead);
bool IsCpioHeader(const uint8_t *buf, int32_t high, int32_t bytesRead, const TDetectStream &stream);
bool IsWimHeader(const uint8_t *buf, int32_t high, int32_t bytesRead);
bool IsCompHeader(const uint8_t *buf, int32_t high, int32_t bytesRead);
bool IsLzmaHeader(const uint8_t *buf, int32_t high, int32_t bytesRead);
bool IsElfHeader(const uint8_t *buf, int32_t high, int32_t bytesRead);
bool IsMachOHeader(const uint8_t *buf, int32_t high, int32_t bytesRead);
bool IsUdfHeader(const uint8_t *buf, int32_t high, int32_t bytesRead);
bool IsXarHeader(const uint8_t *buf, int32_t high, int32_t bytesRead);
bool IsZstdHeader(const uint8_t *buf, int32_t high, int32_t bytesRead);
bool IsMubHeader(const uint8_t *buf, int32_t high, int32_t bytesRead);
bool IsHfsHeader(const uint8_t *buf, int32_t high, int32_t bytesRead);
bool IsDmgHeader(const uint8_t *buf, int32_t high, int32_t bytesRead, const TDetectStream &stream);
// found: atZip, atCoff or atCab when the backup holds one of them.
bool IsBkfHeader(const uint8_t *buf, int32_t high, int32_t bytesRead, TArchiveType &found);
bool IsXzHeader(const uint8_t *buf, int32_t high, int32_t bytesRead, const TDetectStream &stream);
bool IsLzma86Header(const uint8_t *buf, int32_t high, int32_t bytesRead);
bool IsMsLZHeader(const uint8_t *buf, int32_t high, int32_t bytesRead);
bool IsSquashFSHeader(const uint8_t *buf, int32_t high, int32_t bytesRead);
bool IsCramFSHeader(const uint8_t *buf, int32_t high, int32_t bytesRead);
bool IsSWFHeader(const uint8_t *buf, int32_t high, int32_t bytesRead);
bool IsSWFcHeader(const uint8_t *buf, int32_t high, int32_t bytesRead);
bool IsFLVHeader(const uint8_t *buf, int32_t high, int32_t bytesRead);
bool IsMBRHeader(const uint8_t *buf, int32_t high, int32_t bytesRead);
bool IsVhdHeader(const uint8_t *buf, int32_t high, int32_t bytesRead, const TDetectStream &stream);
bool IsSplitHeader(const uint8_t *buf, int32_t high, int32_t bytesRead);
bool IsIHexHeader(const uint8_t *buf, int32_t high, int32_t bytesRead);

// -1: the data does not start with "MZ"; 0: it does, without a valid new
// header; else the offset of the "PE\0\0" header.
int32_t HasValidPE_MZ_Header(const uint8_t *buf, int32_t high, int32_t bytesRead);
// An LZMA stream header: with a leading filter byte (the x86 variant) or
// without; filterPresent tells which matched.
bool CheckLzmaHeader(const uint8_t *buf, int32_t high, int32_t bytesRead, bool &filterPresent);

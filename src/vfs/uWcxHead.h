// Our own declarations of the packer plug-in C interface: the records and
// entry points of its 8-bit flavour, laid out as plug-in libraries built for
// this system expect them (C calling convention, natural alignment, handles
// pointer-sized). Names are 8-bit text: UTF-8 on this system.
#pragma once

#include <cstdint>

extern "C" {

constexpr int32_t PK_OM_LIST = 0;
constexpr int32_t PK_OM_EXTRACT = 1;

constexpr int32_t PK_SKIP = 0;
constexpr int32_t PK_TEST = 1;
constexpr int32_t PK_EXTRACT = 2;

constexpr int32_t E_END_ARCHIVE = 10;
constexpr int32_t E_NO_MEMORY = 11;
constexpr int32_t E_BAD_DATA = 12;
constexpr int32_t E_BAD_ARCHIVE = 13;
constexpr int32_t E_UNKNOWN_FORMAT = 14;
constexpr int32_t E_EOPEN = 15;
constexpr int32_t E_ECREATE = 16;
constexpr int32_t E_ECLOSE = 17;
constexpr int32_t E_EREAD = 18;
constexpr int32_t E_EWRITE = 19;
constexpr int32_t E_SMALL_BUF = 20;
constexpr int32_t E_EABORTED = 21;
constexpr int32_t E_NO_FILES = 22;
constexpr int32_t E_TOO_MANY_FILES = 23;
constexpr int32_t E_NOT_SUPPORTED = 24;

struct tOpenArchiveData
{
    char *ArcName;
    int32_t OpenMode;
    int32_t OpenResult;
    char *CmtBuf;
    int32_t CmtBufSize;
    int32_t CmtSize;
    int32_t CmtState;
};

struct THeaderData
{
    char ArcName[260];
    char FileName[260];
    int32_t Flags;
    int32_t PackSize;
    int32_t UnpSize;
    int32_t HostOS;
    int32_t FileCRC;
    int32_t FileTime; // packed DOS date (high word) and time (low word)
    int32_t UnpVer;
    int32_t Method;
    int32_t FileAttr;
    char *CmtBuf;
    int32_t CmtBufSize;
    int32_t CmtSize;
    int32_t CmtState;
};

// Called by the plug-in inside ProcessFile: Size >= 0 bytes done since the
// last call, -1..-100 a percentage of the current file. 0 asks it to stop.
typedef int32_t (*TProcessDataProc)(char *FileName, int32_t Size);

typedef void *(*TWcxOpenArchive)(tOpenArchiveData *ArchiveData);
typedef int32_t (*TWcxReadHeader)(void *hArcData, THeaderData *HeaderData);
typedef int32_t (*TWcxProcessFile)(void *hArcData, int32_t Operation, char *DestPath, char *DestName);
typedef int32_t (*TWcxCloseArchive)(void *hArcData);
typedef void (*TWcxSetProcessDataProc)(void *hArcData, TProcessDataProc pProcessDataProc);
typedef int32_t (*TWcxGetPackerCaps)();
typedef int32_t (*TWcxCanYouHandleThisFile)(char *FileName);

} // extern "C"

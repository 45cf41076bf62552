// The 7-Zip binding's declarations for the archive handler's sources.
//
// The binding declares its own FILETIME, result codes and attribute bits,
// which the platform's find-data and namespace headers declare too, with the
// same values. The handler needs both sets, so the binding's copies are
// included here under other names; values and layouts are identical, and the
// handler calls none of the binding's routines that take its FILETIME.
#pragma once

#define FILETIME SevenZipFILETIME
#define S_OK SevenZip_S_OK
#define S_FALSE SevenZip_S_FALSE
#define E_NOTIMPL SevenZip_E_NOTIMPL
#define E_NOINTERFACE SevenZip_E_NOINTERFACE
#define E_FAIL SevenZip_E_FAIL
#define E_INVALIDARG SevenZip_E_INVALIDARG
#define FILE_ATTRIBUTE_READONLY SevenZip_FILE_ATTRIBUTE_READONLY
#define FILE_ATTRIBUTE_DIRECTORY SevenZip_FILE_ATTRIBUTE_DIRECTORY
#define UnixTimeToFileTime SevenZipUnixTimeToFileTime
#define FileTimeToUnixTime SevenZipFileTimeToUnixTime
#define DateTimeToFileTime SevenZipDateTimeToFileTime
#define FileTimeToDateTime SevenZipFileTimeToDateTime
#include "vfs/sevenzip/u7zInArchive.h"
#undef FILETIME
#undef S_OK
#undef S_FALSE
#undef E_NOTIMPL
#undef E_NOINTERFACE
#undef E_FAIL
#undef E_INVALIDARG
#undef FILE_ATTRIBUTE_READONLY
#undef FILE_ATTRIBUTE_DIRECTORY
#undef UnixTimeToFileTime
#undef FileTimeToUnixTime
#undef DateTimeToFileTime
#undef FileTimeToDateTime

#include "platform/nativefs/TLFindData.h"
#include "platform/shellns/TLShellTypes.h"

static_assert(sizeof(SevenZipFILETIME) == sizeof(FILETIME));

inline FILETIME FromSevenZipFileTime(const SevenZipFILETIME &t)
{
    return FILETIME{t.dwLowDateTime, t.dwHighDateTime};
}

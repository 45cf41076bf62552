// Creating archives: the tar pass, the archive pass and the source streams
// the library reads the files to pack through.
#include "vfs/uArcSevenZipNonWinFS.h"

#include "vfs/sevenzip/u7zOutArchive.h"
#include "vfs/sevenzip/u7zStream.h"
#include "vfs/uTrdNonFS.h"

void TArcSevenZipNonWinFS::InsertFiles(TTrdNonFS *, const QStringList *, const QString &, const QString &) {}

int32_t TArcSevenZipNonWinFS::DoGetSrcStream(TTrdNonFS *, const QString &, ISequentialInStream **InStream)
{
    if (InStream)
        *InStream = nullptr;
    return S_FALSE;
}

int32_t TArcSevenZipNonWinFS::DoGetSrcClassicStream(TTrdNonFS *, const QString &, THandleStream **InStream)
{
    if (InStream)
        *InStream = nullptr;
    return S_FALSE;
}

THandleStream *SevenCreateDestStream(void *, const QString &, bool)
{
    return nullptr;
}

int32_t SevenGetSrcStream(void *, const QString &, ISequentialInStream **InStream)
{
    if (InStream)
        *InStream = nullptr;
    return S_FALSE;
}

int32_t SevenGetSrcClassicStream(void *, const QString &, THandleStream **InStream)
{
    if (InStream)
        *InStream = nullptr;
    return S_FALSE;
}

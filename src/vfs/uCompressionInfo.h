// The order of an archive creation: what the create-archive dialog fills
// and the multi-archive worker carries to the handler that writes it.
#pragma once

#include "vfs/sevenzip/u7zOutArchive.h"
#include "vfs/uArchiveType.h"
#include "vfs/uBaseNonWinFS.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>

// "Use the library's default" for every numeric option below.
constexpr uint32_t kCompressionDefault = 0xFFFFFFFFu;

struct TCompressionInfo
{
    // Full paths of the files and folders to pack, in selection order.
    QStringList OriginalItems;
    // The archive's folder followed by a name mask ("*" the source's name
    // without extension, ".*" its extension, "?" single characters).
    QString DestMask;
    QString Filter; // carried, not applied
    bool OneArcByItem = false;
    TArchiveType ArcFormat = atUnk;
    TNonWinFSType ArcType = nwtARCTLX;
    bool ArcPrecedeByTar = false;
    bool CreateSFX = false; // carried, not applied
    bool secEncrypt = false;
    QString secPassWord;
    QString secEncryptMode; // the library's "em" value; empty for its default
    bool secEncryptHeaderNames = false;
    bool secEncryptHeaderAllowed = false;
    uint32_t optComprLvl = kCompressionDefault;
    uint32_t optComprMthd = kCompressionDefault; // an NCompressMethodID ordinal
    uint32_t optDictSize = kCompressionDefault;  // or the PPMd model memory
    uint32_t optOrder = kCompressionDefault;     // word size, or the PPMd order
    // 64 bits wide: solid blocks of 4 GiB and more are offered.
    uint64_t optSolidBlockSize = kCompressionDefault;
    uint32_t optNbrThread = kCompressionDefault;
    bool optSplitVolumes = false;    // carried, not applied
    QList<uint32_t> optVolumesSizes; // carried, not applied
};

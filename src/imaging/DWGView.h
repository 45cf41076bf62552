// The preview picture and release label of a DWG drawing. Every offset and
// size comes from the file, so each range is checked against the file's
// length and capped before anything is read or allocated; a file that lies
// gives no preview, never a crash or a huge allocation.
#pragma once

#include "platform/core/TLExceptions.h"

#include <QByteArray>
#include <QImage>
#include <QString>

// What carries the preview: a picture and its size.
struct TDWGImageHolder
{
    int Width = 0;
    int Height = 0;
    QImage Picture;
};

class TDWGView
{
public:
    // The holder is the caller's; set it before the file.
    void SetTImage(TDWGImageHolder *holder) { FTImage = holder; }
    TDWGImageHolder *ImageCtrl() const { return FTImage; }
    // Stores the path and reads the file at once (ReadDWG).
    void SetDWGFile(const QString &path);
    QString DWGFile() const { return FDWGFile; }
    QString DWGVersion() const { return FDWGVersion; }
    QString VersionLabel() const { return FVersionLabel; }
    bool HasPreview() const { return FHasPreview; }

    // Reads FDWGFile. A file that cannot be opened or ends before the data it
    // announces raises EStreamError (EFOpenError, EReadError) after the label
    // has been set from whatever tag was read. An entry that is impossible on
    // its face (data past the end, over 64 MiB, a bitmap header that does not
    // fit) is passed over like one that does not decode; so are metafile
    // entries, for which there is no decoder.
    void ReadDWG();
    // The same on bytes already in memory (the fuzz target's entry).
    void ReadDWGFromBytes(const QByteArray &bytes);

    static QString InsideVersionToOutsideVersion(const QString &tag);

private:
    QString FDWGVersion;
    QString FVersionLabel;
    QString FDWGFile;
    bool FHasPreview = false;
    TDWGImageHolder *FTImage = nullptr;
};

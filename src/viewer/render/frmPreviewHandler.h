// The system-preview frame of the viewer: one preview control per file
// opened, made from what the file's type supports.
#pragma once

#include "viewer/render/uHostPreview.h"

#include <QWidget>

class TFrmPrevHdlr : public QWidget
{
    Q_OBJECT
public:
    explicit TFrmPrevHdlr(QWidget *parent = nullptr);
    ~TFrmPrevHdlr() override;

    // Checks what the file supports and remembers the answer for it.
    bool FileSupported(const QString &FilePath);
    // Shows the file; true when the control made for it has it loaded. The
    // same file as the one checked last is not checked again.
    bool Open(const QString &FilePath);
    // Frees the control shown.
    void Close();

    QString LastCheckedFilePath() const { return FLastCheckedFilePath; }
    TPreviewType LastCheckedPreviewType() const { return FLastCheckedPreviewType; }
    THostPreviewHandler *Preview() const { return FPreview; }
    THostThumbnail *Thumbnail() const { return FThumbnail; }

private:
    THostPreviewHandler *FPreview = nullptr;
    THostThumbnail *FThumbnail = nullptr;
    QString FLastCheckedFilePath;
    TPreviewType FLastCheckedPreviewType = ptNone;
};

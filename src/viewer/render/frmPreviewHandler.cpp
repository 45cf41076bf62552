/*
 * Fills one frame with a control for the file opened: a thumbnail where the type check names one,
 * otherwise a control that draws a message. The answer of the check is kept with its path, so
 * checking a file and then opening it costs one look-up. Opening starts by freeing the previous
 * control, so the frame never holds two.
 */
#include "viewer/render/frmPreviewHandler.h"

#include <QVBoxLayout>

TFrmPrevHdlr::TFrmPrevHdlr(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FrmPrevHdlr"));
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    pal.setColor(QPalette::WindowText, Qt::black);
    setPalette(pal);
}

TFrmPrevHdlr::~TFrmPrevHdlr()
{
    Close();
}

bool TFrmPrevHdlr::FileSupported(const QString &FilePath)
{
    const bool ok = IsFileSupported(FilePath, FLastCheckedPreviewType);
    // Path and type must change together: Open relies on the stored type whenever the path
    // matches.
    FLastCheckedFilePath = FilePath;
    return ok;
}

bool TFrmPrevHdlr::Open(const QString &FilePath)
{
    Close();
    if (FilePath != FLastCheckedFilePath)
        FileSupported(FilePath);
    bool loaded = false;
    try {
        switch (FLastCheckedPreviewType) {
        case ptThumbnail:
            FThumbnail = new THostThumbnail(this);
            layout()->addWidget(FThumbnail);
            FThumbnail->show();
            FThumbnail->SetFilePath(FilePath);
            loaded = FThumbnail->IsLoaded();
            break;
        case ptPreviewHandler:
        case ptNone:
            // Without anything to draw the file, the control says so.
            FPreview = new THostPreviewHandler(this);
            layout()->addWidget(FPreview);
            FPreview->show();
            FPreview->SetFilePath(FilePath);
            loaded = FPreview->IsLoaded();
            break;
        }
    } catch (...) {
        // Frees what the failed attempt left behind. The new control is given no path, so its
        // handler id stays empty and it paints the message.
        Close();
        FPreview = new THostPreviewHandler(this);
        layout()->addWidget(FPreview);
        FPreview->show();
        loaded = false;
    }
    return loaded;
}

void TFrmPrevHdlr::Close()
{
    delete FPreview;
    FPreview = nullptr;
    delete FThumbnail;
    FThumbnail = nullptr;
}

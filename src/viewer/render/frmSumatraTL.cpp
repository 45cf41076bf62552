/*
 * Renders a PDF inside the frame with Qt's own PDF classes. A file is opened through the native
 * file layer, handed to the document as its device, and counts as loaded only once the document is
 * ready and has pages. The document owns that device, so closing must release the document first
 * and the file after it. Page layout comes from the settings index, and the surround colour from
 * the theme.
 */
#include "viewer/render/frmSumatraTL.h"

#include "platform/nativefs/TLNativeFS.h"
#include "settings/TLSettingsGeneral.h"
#include "ui/TLSkins.h"

#include <QFile>
#include <QPdfDocument>
#include <QPdfView>
#include <QVBoxLayout>

// Indexes 1 to 3 show one page at a time, fitted whole; 0, 4 and above, and values out of range
// give the continuous strip at full width.
TPdfDisplayMode PdfDisplayModeOf(int index)
{
    // automatic, single page, facing, book view, continuous, continuous
    // facing, continuous book view: facing layouts show single pages here.
    switch (index) {
    case 1:
    case 2:
    case 3:
        return {false, true};
    default:
        return {true, false};
    }
}

TfrmSumatra::TfrmSumatra(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmSumatra"));
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    pnlSumatra = new QWidget(this);
    pnlSumatra->setObjectName(QStringLiteral("pnlSumatra"));
    auto *inner = new QVBoxLayout(pnlSumatra);
    inner->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(pnlSumatra);
    FDocument = new QPdfDocument(this);
    FView = new QPdfView(pnlSumatra);
    FView->setObjectName(QStringLiteral("PdfView"));
    FView->setDocument(FDocument);
    inner->addWidget(FView);
    // Both calls work on FView, so they come after it is built.
    SetDefaultDisplayMode(TrovelanderSetting::SumatraPDFDefaultDisplayModeIdx);
    SetTheme(CurrentThemeIsDarker());
}

TfrmSumatra::~TfrmSumatra()
{
    Close(false);
}

bool TfrmSumatra::open(const QString &wsFilename, const QString &wsSumatraPath)
{
    FSumatraPath = wsSumatraPath;
    if (wsFilename.isEmpty()) {
        Close(true);
        return false;
    }
    if (!NativeFileExists(wsFilename))
        return false;
    // One document at a time.
    if (bSumatraLoaded)
        Close(true);
    std::unique_ptr<QFile> f = NativeOpenFile(wsFilename, QIODevice::ReadOnly);
    if (!f)
        return false;
    // The document keeps reading from its device: it is handed the file.
    QFile *device = f.release();
    // From here the document is the owner, which is how Close finds the file again without a
    // member of its own for it.
    device->setParent(FDocument);
    FDocument->load(device);
    if (FDocument->status() != QPdfDocument::Status::Ready || FDocument->pageCount() <= 0) {
        // The document lets go of the device before it is deleted. Path and loaded flag are set
        // further down, so a failed load leaves both unset.
        FDocument->close();
        delete device;
        return false;
    }
    FFilePath = wsFilename;
    bSumatraLoaded = true;
    SetDefaultDisplayMode(TrovelanderSetting::SumatraPDFDefaultDisplayModeIdx);
    return true;
}

void TfrmSumatra::Close(bool)
{
    if (!bSumatraLoaded && FFilePath.isEmpty())
        return;
    FDocument->close();
    // Only a QFile directly under the document is the device given to it by open; deleting it here
    // closes the file now instead of when the frame goes.
    for (QFile *f : FDocument->findChildren<QFile *>(QString(), Qt::FindDirectChildrenOnly))
        delete f;
    FFilePath.clear();
    bSumatraLoaded = false;
}

void TfrmSumatra::SetTheme(bool Dark)
{
    QPalette pal = FView->palette();
    pal.setColor(QPalette::Dark, Dark ? QColor(0x30, 0x30, 0x30) : QColor(0xC0, 0xC0, 0xC0));
    // Dark and Window get the same grey, so the surround looks alike whichever of the two roles is
    // painted.
    pal.setColor(QPalette::Window, Dark ? QColor(0x30, 0x30, 0x30) : QColor(0xC0, 0xC0, 0xC0));
    FView->setPalette(pal);
    FView->setBackgroundRole(QPalette::Dark);
    if (FView->viewport()) {
        FView->viewport()->setBackgroundRole(QPalette::Dark);
        FView->viewport()->setAutoFillBackground(true);
    }
}

void TfrmSumatra::SetDefaultDisplayMode(int Index)
{
    const TPdfDisplayMode m = PdfDisplayModeOf(Index);
    FView->setPageMode(m.Continuous ? QPdfView::PageMode::MultiPage : QPdfView::PageMode::SinglePage);
    FView->setZoomMode(m.FitWholePage ? QPdfView::ZoomMode::FitInView : QPdfView::ZoomMode::FitToWidth);
}

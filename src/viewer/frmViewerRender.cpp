// The viewer frame's image, web, system-preview and PDF renderers.
#include "viewer/frmViewer.h"

#include "viewer/render/TLImageView.h"
#include "viewer/render/TLWebView.h"
#include "viewer/render/frmPreviewHandler.h"
#include "viewer/render/frmSumatraTL.h"
#include "viewer/render/uHostPreview.h"

#include <QBoxLayout>
#include <QUrl>

bool TFrmViewerRenderers::PreviewHandlerSupports(const QString &fileName)
{
    return !GetPreviewHandlerCLSID(fileName).isEmpty();
}

bool TFrmViewerRenderers::PdfViewerExists()
{
    // The PDF renderer is part of the program.
    return true;
}

void TFrmViewer::CreateRendererParts()
{
    auto *lay = qobject_cast<QBoxLayout *>(pnlMainViewFile->layout());
    Image32 = new TTLImageView(pnlMainViewFile);
    WebView = new TTLWebView(pnlMainViewFile);
    FrmPrevHdlr = new TFrmPrevHdlr(pnlMainViewFile);
    frmSumatra = new TfrmSumatra(pnlMainViewFile);
    for (QWidget *w : std::initializer_list<QWidget *>{Image32, WebView, FrmPrevHdlr, frmSumatra}) {
        w->hide();
        if (lay)
            lay->addWidget(w, 1);
    }
    WebView->OnBeforeNavigate = [this](const QUrl &url, bool &cancel) { WebBeforeNavigate2(WebView, url, cancel); };
    // The answer comes from the event loop: only a page still shown in web
    // mode is shown again another way.
    WebView->OnCannotRender = [this](const QString &path) {
        if (FCurrentMode == vTLmodeWeb && path == FLongFilePath)
            ShowWebSource();
    };
}

void TFrmViewer::CloseRendererViews(QObject *Keep)
{
    ClosePlayer(Keep);
    if (Keep != Image32) {
        Image32->Clear();
        Image32->hide();
    }
    if (Keep != WebView) {
        WebView->Close();
        WebView->hide();
    }
    if (Keep != FrmPrevHdlr) {
        FrmPrevHdlr->Close();
        FrmPrevHdlr->hide();
    }
    if (Keep != frmSumatra) {
        frmSumatra->Close(true);
        frmSumatra->hide();
    }
}

// The viewer frame's image, web, system-preview and PDF renderers.
#include "viewer/frmViewer.h"

bool TFrmViewerRenderers::PreviewHandlerSupports(const QString &)
{
    return false;
}

bool TFrmViewerRenderers::PdfViewerExists()
{
    return true;
}

void TFrmViewer::CreateRendererParts() {}
void TFrmViewer::CloseRendererViews(QObject *) {}

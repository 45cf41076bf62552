// Placeholder until the DWG reader lands.
#include "imaging/DWGView.h"

void TDWGView::SetDWGFile(const QString &path)
{
    FDWGFile = path;
    ReadDWG();
}
void TDWGView::ReadDWG() { FHasPreview = false; }
void TDWGView::ReadDWGFromBytes(const QByteArray &) { FHasPreview = false; }
QString TDWGView::InsideVersionToOutsideVersion(const QString &) { return QStringLiteral("AutoCAD"); }

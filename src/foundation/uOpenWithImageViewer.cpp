#include "foundation/uOpenWithImageViewer.h"
QString OpenWithImageViewerPath() { return {}; }
bool IsOpenWithImageViewerPresent() { return false; }
bool OpenWithImageViewer_IsSupported(const QString &, bool &byURI, bool &byStarter) { byURI = byStarter = false; return false; }
bool OpenWithImageViewer_Invoke(const QString &) { return false; }

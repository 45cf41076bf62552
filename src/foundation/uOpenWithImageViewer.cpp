#include "foundation/uOpenWithImageViewer.h"

// There is no photo application with a URI scheme of its own and no starter
// program to hand images to: the default image application of the MIME
// associations is what the user chose, and the normal launcher starts it.

QString OpenWithImageViewerPath()
{
    return {};
}

bool IsOpenWithImageViewerPresent()
{
    return false;
}

bool OpenWithImageViewer_IsSupported(const QString &, bool &byURI, bool &byStarter)
{
    byURI = false;
    byStarter = false;
    return false;
}

bool OpenWithImageViewer_Invoke(const QString &)
{
    return false;
}

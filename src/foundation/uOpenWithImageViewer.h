// Handing images to a dedicated photo application. The desktop's default
// image application is started by the normal launcher, so there is no
// separate route here: the checks answer "not supported".
#pragma once

#include <QString>

QString OpenWithImageViewerPath();
bool IsOpenWithImageViewerPresent();
bool OpenWithImageViewer_IsSupported(const QString &filePath, bool &byURI, bool &byStarter);
bool OpenWithImageViewer_Invoke(const QString &filePath);

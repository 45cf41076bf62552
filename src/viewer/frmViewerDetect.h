// Judges what a file holds from its first block: text, UTF-16 text, rich
// text, a web page or binary data. Reads at most one block, never the file.
#pragma once

#include "viewer/frmViewer.h"

#include <QByteArray>
#include <QString>

// Bytes looked at; a file longer than this is judged by its start.
constexpr int kViewerDetectBlock = 4096;

TViewerContentKind DetectViewerContent(const QByteArray &Head);
// Reads the first block of the file; None when it cannot be read.
TViewerContentKind DetectViewerFileContent(const QString &Path);

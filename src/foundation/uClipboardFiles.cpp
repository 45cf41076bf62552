#include "foundation/uClipboardFiles.h"
#include <QMimeData>
QMimeData *MakeFilesMimeData(const TIDListArray &, bool) { return new QMimeData; }
bool ReadFilesMimeData(const QMimeData &, TIDListArray &, bool *) { return false; }
bool ClipboardHasFiles() { return false; }

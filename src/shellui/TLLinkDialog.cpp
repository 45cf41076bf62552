#include "shellui/TLLinkDialog.h"
QString ShowCreateLinkDialog(QWidget *, const QString &) { return {}; }
void SetCreateLinkDialogScriptForTests(TCreateLinkDialogScript) {}

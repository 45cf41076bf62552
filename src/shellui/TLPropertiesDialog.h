// A small properties window for one namespace item: name, type, size, dates,
// permissions and link target. Non-modal; it frees itself when closed.
#pragma once

#include "platform/shellns/TLItemIDList.h"

class QWidget;
class QDialog;

// Shows the window (objectName "frmTLProperties") and answers it; nil when the
// item cannot be read.
QDialog *ShowItemProperties(QWidget *owner, PCItemIDList absolute);

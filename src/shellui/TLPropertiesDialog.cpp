#include "shellui/TLPropertiesDialog.h"
QDialog *ShowItemProperties(QWidget *, PCItemIDList) { return nullptr; }

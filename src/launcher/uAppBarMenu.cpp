#include "launcher/uAppBarMenu.h"

#include "launcher/uAppBar.h"

#include <QMenu>

void TAppBar::TBXBarContextPopup(const QPoint &) {}

void TAppBar::PopulateContextMenu(QMenu *, int) {}

// The viewer frame's Edit menu (selection, copy in its three forms), the
// code-page menus, the text context menu and the open-with menus and bars.
#include "viewer/frmViewer.h"

void TFrmViewer::CreateEditMenus() {}

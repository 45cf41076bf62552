// The navigation aids a file panel holds, all from the navigation library:
// the breadcrumb bar, the folder tree and the drive bar of the side panes,
// the folder tabs and the history of the folders shown.
#pragma once

#include "navigation/TLCrumbBar.h"
#include "navigation/clsTLHistorique.h"
#include "navigation/clsTLTabFolder.h"
#include "navigation/frmShellTree.h"
#include "navigation/uFramePanelDrives.h"

// The main window's side of an operation carried on with administrator
// rights: when the elevated instance has ended, the panes re-read the folders
// that changed under them.
#include "app/TLProgramServices.h"
#include "app/frmMain.h"
#include "fileops/trdFileOperations.h"

void InstallElevatedOperationRefresh()
{
    SetElevatedOperationEndedHandler([] {
        if (frmMainGui)
            frmMainGui->WMREFRESHLISTS();
    });
}

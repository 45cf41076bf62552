/*
 * Sends shell verbs on to ExecuteVerbFromCtxtMenu, with no QObject owner and the given widget as
 * parent window.
 */
#include "shellui/uShellUiServices.h"

#include "foundation/libShellExecute.h"
#include "shellui/uShellContextMenu.h"

void InstallShellUiServices()
{
    SetShellVerbHandler([](QWidget *owner, PCItemIDList absolutePidl, const QString &verb) {
        return ExecuteVerbFromCtxtMenu(nullptr, owner, verb, absolutePidl);
    });
}

// The main window's entry to operations between its panes.
#include "app/Frame2OperationManager.h"
#include "app/frmMain.h"

#include "ui/SynTaskDialogExt.h"

void TfrmMainGui::OperationsManager(TFrame2 *caller, TFrame2 *receiver, TOperationBetweenFrames actionToDo,
                                    bool srcIsParentFolder)
{
    if (!caller || !receiver)
        return;
    TFrame2OperationSide callerSide(caller);
    TFrame2OperationSide receiverSide(receiver);
    TOperationRouteEnv env;
    env.Beep = [this] { MainBeep(MB_OK); };
    env.FocusMainWindow = [this] {
        // The window itself takes no focus from the user (no focus policy),
        // so TLCanFocus's policy test does not apply to it.
        if (isVisible() && isEnabled()) {
            activateWindow();
            setFocus(Qt::OtherFocusReason);
        }
    };
    Frame2OperationManager::Dispatch(callerSide, receiverSide, actionToDo, srcIsParentFolder, env);
}

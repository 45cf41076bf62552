// Drops onto the panel and the file operations the panel starts for the
// main window.
#include "panel/frmLV.h"

#include "models/frmLVControler.h"
#include "ui/TLHintWindow.h"

bool TFrame2::QueryFileOpFromOuterFrame(PCItemIDList targetPIDL, TOperationBetweenFrames operation, bool backGround,
                                        bool partOfSerie, bool srcIsParentFolder)
{
    if (GlobalTLHint)
        GlobalTLHint->hide();
    if (!MyFrmLVControler)
        return false;
    return MyFrmLVControler->QueryFileOpFromOuterFrame(
        targetPIDL, operation, [this](QObject *s) { OnFrmFileOpCreated(s); },
        [this](QObject *s) { OnFrmFileOpLaunched(s); }, [this](QObject *s) { OnFrmFileOpDestroyed(s); }, backGround,
        partOfSerie, srcIsParentFolder);
}

bool TFrame2::QueryFileOpFromOuterFrame(TFrmLVControler *target, TOperationBetweenFrames operation, bool backGround,
                                        bool partOfSerie, bool srcIsParentFolder)
{
    if (GlobalTLHint)
        GlobalTLHint->hide();
    if (!MyFrmLVControler)
        return false;
    return MyFrmLVControler->QueryFileOpFromOuterFrame(
        target, operation, [this](QObject *s) { OnFrmFileOpCreated(s); },
        [this](QObject *s) { OnFrmFileOpLaunched(s); }, [this](QObject *s) { OnFrmFileOpDestroyed(s); }, backGround,
        partOfSerie, srcIsParentFolder);
}

// The selection a panel puts aside before it clears it, so that it can be
// brought back after an operation, a re-read or on request; selection by the
// selection filter; and the three hooks of the operation dialog.
#include "panel/frmLV.h"

#include "models/frmLVControler.h"

#include <QSet>

bool TFrame2::SaveCurrentSelection()
{
    if (!MyFrmLVControler)
        return false;
    TFrmLVControler *c = MyFrmLVControler.get();
    QStringList snapshot{QLatin1Char('%') + FPath};
    for (int32_t i = 0; i < c->Count(); ++i)
        if (c->ItemSelected(i))
            snapshot << c->ItemFileName(i, false);
    // Nothing selected keeps the last snapshot: a second "deselect all" must
    // not lose what the first one put aside.
    const bool stored = snapshot.size() > 1;
    if (stored) {
        snapshot.sort(Qt::CaseSensitive);
        snapshot.removeDuplicates();
        SavSelectionBeforeOperation = snapshot;
    }
    c->DeselectAll();
    if (frmLVSyncsManager1)
        frmLVSyncsManager1->RepaintAll();
    SetAppHintToSelectionState();
    return stored;
}

void TFrame2::RestoreSelection()
{
    if (!MyFrmLVControler)
        return;
    TFrmLVControler *c = MyFrmLVControler.get();
    c->DeselectAll();
    // The marker ties the snapshot to its folder; another folder's names
    // would select strangers that happen to share a name. File names cannot
    // hold "/", so no item can pass for the marker.
    if (SavSelectionBeforeOperation.contains(QLatin1Char('%') + FPath)) {
        const QSet<QString> names(SavSelectionBeforeOperation.cbegin(), SavSelectionBeforeOperation.cend());
        for (int32_t i = 0; i < c->Count(); ++i)
            if (!c->ItemIsUpDirDotDot(i) && names.contains(c->ItemFileName(i, false)))
                c->SetItemSelected(i, true);
    }
    // Repainted in both cases: the deselection above shows either way.
    if (frmLVSyncsManager1)
        frmLVSyncsManager1->RepaintAll();
    SetAppHintToSelectionState();
    SetAppHintToSelectionState();
}

void TFrame2::SelectByFilter()
{
    if (!MyFrmLVControler)
        return;
    MyFrmLVControler->SelectByFilter();
    if (frmLVSyncsManager1)
        frmLVSyncsManager1->RepaintAll();
    SetAppHintToSelectionState();
}

void TFrame2::DeSelectByFilter()
{
    if (!MyFrmLVControler)
        return;
    MyFrmLVControler->DeSelectByFilter();
    if (frmLVSyncsManager1)
        frmLVSyncsManager1->RepaintAll();
    SetAppHintToSelectionState();
}

void TFrame2::OnFrmFileOpCreated(QObject *)
{
    NotifyProperty(pcFileOperation, true);
}

void TFrame2::OnFrmFileOpDestroyed(QObject *)
{
    NotifyProperty(pcFileOperation, false);
    WatchCanRefresh = true;
}

void TFrame2::OnFrmFileOpLaunched(QObject *sender)
{
    SaveCurrentSelection();
    Q_UNUSED(sender);
}

// The drop route of the worker: items or destinations that are no folders of
// the file system (the trash, the desktop root, trash entries) are handed to
// the namespace's drop target as a drag and drop would, or deleted with the
// namespace's own delete. The worker shows no progress of its own here: a
// failure sets the cancel flag, so the end alert reports it.
#include "fileops/trdFileOperations.h"

#include "foundation/libTLPIDLFcts.h"
#include "foundation/uFileOperationRequest.h"
#include "platform/lang/TLLanguage.h"
#include "platform/shellns/TLShellFolders.h"
#include "platform/shellns/TLTrash.h"
#include "ui/SynTaskDialogExt.h"

#include <QApplication>

namespace {

uint32_t DropEffectOf(TOperationKind kind)
{
    switch (kind) {
    case okCopy:
        return DROPEFFECT_COPY;
    case okMove:
        return DROPEFFECT_MOVE;
    case okCreateShortcut:
        return DROPEFFECT_LINK;
    default:
        return DROPEFFECT_NONE;
    }
}

} // namespace

void TtrdFileOperations::ExecuteWithClipboard()
{
    // Real items listed by path join the virtual ones: a mixed selection is
    // dropped whole instead of losing its file-system part.
    InitGlobalVariables();
    if (OperationKind == okCreateShortcut && ListFullPIDLs.empty())
        for (PItemIDList item : std::as_const(ListPIDLsForShortCut))
            if (item)
                ListFullPIDLs.push_back(ILClone(item));
    for (const QString &path : std::as_const(ListPaths))
        if (PItemIDList pidl = GetPIDLFromPath(path))
            ListFullPIDLs.push_back(pidl);
    if (!DestPathPIDL && !DestPath.isEmpty())
        DestPathPIDL = GetPIDLFromPath(DestPath);

    const auto fail = [this] {
        Sync([] { QApplication::beep(); });
        FControl->SetCancel(true);
    };
    const std::vector<PCItemIDList> items(ListFullPIDLs.begin(), ListFullPIDLs.end());

    if (OperationKind == okRecycle || OperationKind == okKill) {
        int32_t answer = mrCancel;
        const QString text = TLFillPercentS(TLText("TLListConfirmVirtDelete"), {QString::number(items.size())});
        Sync([&] { answer = MessageBox(text, MB_OKCANCEL | MB_ICONQUESTION); });
        if (answer != mrOk) {
            FControl->SetCancel(true);
            return;
        }
        // The namespace's delete: trash entries go for good, everything else
        // to the trash; recycle and kill behave alike here.
        bool allTrashEntries = !items.empty();
        for (PCItemIDList item : items) {
            TTrashEntry entry;
            allTrashEntries = allTrashEntries && ShellTrashEntryOf(item, &entry);
        }
        bool ok = false;
        Sync([&] {
            TFileOperationRequest request;
            request.Operation = allTrashEntries ? opKill : opRecycle;
            request.Sources = ListFullPIDLs;
            ok = !items.empty() && RequestFileOperation(request);
        });
        if (!ok)
            fail();
        return;
    }

    const uint32_t wanted = DropEffectOf(OperationKind);
    std::shared_ptr<IDropTarget> target;
    if (wanted != DROPEFFECT_NONE && !items.empty() && DestPathPIDL) {
        if (ILIsEmpty(DestPathPIDL)) {
            // The desktop itself has no parent to ask: it answers for itself.
            if (FAILED(TLDesktopFolder->GetDropTarget(DestPathPIDL, &target)))
                target.reset();
        } else {
            TShellFolderPtr parent;
            PCItemIDList last = nullptr;
            if (SUCCEEDED(SHBindToParent(DestPathPIDL, TLDesktopFolder, &parent, &last)) && parent && last &&
                IsDropTarget(parent, last) && FAILED(parent->GetDropTarget(last, &target)))
                target.reset();
        }
    }
    if (!target) {
        fail();
        return;
    }
    // Drop targets start work and may ask questions: they run in the
    // interface thread while the worker waits for them.
    bool dropped = false;
    Sync([&] {
        uint32_t effect = target->DragOver(items, MK_LBUTTON, wanted);
        if (effect == DROPEFFECT_NONE)
            return;
        dropped = target->Drop(items, MK_LBUTTON, &effect) == S_OK;
    });
    if (!dropped)
        fail();
}

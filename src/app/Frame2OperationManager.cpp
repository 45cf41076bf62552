/*
 * Carries out one operation (copy, move, link, archive, unarchive) between two panes. Dispatch
 * picks one of four routes by what each pane shows, and the route switches on the operation. Where
 * a work folder takes part, the order is fixed: ask, make the folder, fill it, list it, hand the
 * list to the next step. Those steps run in the foreground, because the folder goes when the route
 * returns. The second half adapts a real TFrame2 to the interface the routes use, answering false,
 * null, zero or empty when there is no pane.
 */
#include "app/Frame2OperationManager.h"

#include "foundation/libTLPIDLFcts.h"
#include "models/frmLVControler.h"
#include "panel/frmLV.h"
#include "platform/lang/TLLanguage.h"
#include "ui/SynTaskDialogEngine.h"
#include "ui/SynTaskDialogExt.h"
#include "vfs/frmNonFSFolderList.h"

namespace Frame2OperationManager {

namespace {

// The work folder of one route: its path, its item-ID list and the last
// listing of it. Whatever way the route leaves (success, a failed step, a
// refused dialog, an exception), the folder tree goes once its list exists.
class TWorkFolder
{
public:
    TWorkFolder() = default;
    // Copying is off because two copies would share one FPIDL: both would delete the folder and
    // free the same list.
    TWorkFolder(const TWorkFolder &) = delete;
    TWorkFolder &operator=(const TWorkFolder &) = delete;
    ~TWorkFolder()
    {
        // A non-null FPIDL also marks a Make that succeeded. After a failed Make it is null, and
        // Make has already removed what it created.
        if (FPIDL) {
            // Silent and permanent; the removal never follows a link, and
            // extracted archives may well hold links to folders elsewhere.
            TLFileOperation(FPath, QString(), FO_DELETE, FOF_SILENT | FOF_NOCONFIRMATION);
            PIDLFreeAndNil(FPIDL);
        }
    }

    // False (after the message) when the folder or its list cannot be had.
    bool Make()
    {
        // An empty path means no folder was made; no list is asked for then, so both kinds of
        // failure meet in the single test of FPIDL. Call Make once per object: a second call would
        // overwrite the path and list that the destructor needs.
        FPath = CreateFolderInTemp();
        FPIDL = FPath.isEmpty() ? nullptr : GetPIDLFromPath(FPath);
        if (!FPIDL) {
            // A folder made but without a list would stay behind: remove it here.
            if (!FPath.isEmpty())
                TLFileOperation(FPath, QString(), FO_DELETE, FOF_SILENT | FOF_NOCONFIRMATION);
            MessageBox(TLText("TLOpsMngrErrTmpFolderFailed"), MB_OK | MB_ICONERROR);
            return false;
        }
        return true;
    }

    // The list stays owned by this object, so a step must be done with it before the route
    // returns. Null until Make has succeeded.
    PCItemIDList PIDL() const { return FPIDL; }

    // Entries directly inside: folders first, then files; hidden ones only
    // when the caller pane shows them.
    QStringList List(bool returnHidden) const
    {
        // Reads the folder anew at each call, so a second call after DeleteEntries shows what a
        // later step has put there.
        return ListFolderContent(FPath, QStringLiteral("*"), true, true, true, returnHidden);
    }

private:
    QString FPath;
    // Owned here: set by Make, freed by the destructor.
    PItemIDList FPIDL = nullptr;
};

void ShowError(const char *constName)
{
    MessageBox(TLText(constName), MB_OK | MB_ICONERROR);
}

bool AskYes(const char *constName, const TOperationPane &receiver)
{
    // Any result other than mrNo goes on.
    return MessageBox(QuestionText(constName, receiver.FPath()), MB_YESNO | MB_ICONQUESTION) != mrNo;
}

bool AskOK(const char *constName, const TOperationPane &receiver)
{
    // Only mrOk goes on. The routes ask before they declare their TWorkFolder, so a refusal leaves
    // nothing to remove.
    return MessageBox(QuestionText(constName, receiver.FPath()), MB_OKCANCEL | MB_ICONQUESTION) == mrOk;
}

void Beep(const TOperationRouteEnv &env)
{
    // Calling an empty std::function throws std::bad_function_call, so an environment without a
    // beep is let through silently.
    if (env.Beep)
        env.Beep();
}

// Extraction of the caller's selection into the work folder, in the
// foreground, as one step of a series.
bool ExtractInto(TOperationPane &caller, const TWorkFolder &work)
{
    // The flags are backGround false, partOfSerie true, srcIsParentFolder false. Foreground
    // matters: the folder is listed as soon as this returns, so the files must be there by then.
    return caller.QueryFileOpFromOuterFrame(work.PIDL(), opCopy, false, true, false);
}

// The work folder's entries; an empty listing means the step before failed,
// and says so.
QStringList ListOrFail(const TWorkFolder &work, const TOperationPane &caller)
{
    QStringList list = work.List(caller.FShowSystemAndHidden());
    if (list.isEmpty())
        ShowError("TLOpsMngrErrUnArcFailed");
    return list;
}

// Makes the work folder, extracts the caller's selection into it and lists
// what came out; empty when a step failed (each failure is shown once).
QStringList ExtractIntoWork(TOperationPane &caller, TWorkFolder &work)
{
    // The order of the test counts: without a folder there is no list to extract to. Make shows
    // its own message; a false from ExtractInto adds none here.
    if (!work.Make() || !ExtractInto(caller, work))
        return {};
    return ListOrFail(work, caller);
}

// Clears the first step's items out of the work folder so that the next listing holds only the
// second step's result. If a.txt was extracted and packed there into a.zip, deleting a.txt leaves
// a.zip as the only entry to pass on.
void DeleteEntries(const QStringList &entries)
{
    for (const QString &entry : entries)
        TLFileOperation(entry, QString(), FO_DELETE, FOF_SILENT | FOF_NOCONFIRMATION);
}

} // namespace

QString QuestionText(const char *constName, const QString &receiverPath)
{
    return TLFillPercentS(TLText(constName), {receiverPath});
}

// The caller does all the work here, in the background and without a question from the route. An
// operation not listed gives a plain false with no beep, which is why the environment has no name.
bool WinFS2WinFS(TOperationPane &caller, TOperationPane &receiver, TOperationBetweenFrames actionToDo,
                 bool srcIsParentFolder, const TOperationRouteEnv &)
{
    switch (actionToDo) {
    case opCopy:
    case opMoveRename:
    case opLink:
        return caller.QueryFileOpFromOuterFrame(&receiver, actionToDo, true, false, srcIsParentFolder);
    case opArchive:
        return caller.DoArchiveSelected(receiver.GetPIDL(), true, false, srcIsParentFolder);
    case opUnarchive:
        return caller.UnArchiveSelected(receiver.GetPIDL(), true, false);
    default:
        return false;
    }
}

bool WinFS2NonWinFS(TOperationPane &caller, TOperationPane &receiver, TOperationBetweenFrames actionToDo,
                    bool srcIsParentFolder, const TOperationRouteEnv &env)
{
    switch (actionToDo) {
    case opCopy:
    case opMoveRename: {
        // The receiving archive or FTP model takes copies: a move keeps its sources.
        if (!AskYes(actionToDo == opCopy ? "TLOpsMngrCopyFS2NonFS" : "TLOpsMngrNoMove2NonFS", receiver))
            return false;
        // The two flags swap with the operation: a copy passes backGround true and partOfSerie
        // false, a move passes false and true. The receiver still gets the operation as chosen, so
        // a move arrives as opMoveRename.
        return caller.QueryFileOpFromOuterFrame(&receiver, actionToDo, actionToDo == opCopy, actionToDo == opMoveRename,
                                                srcIsParentFolder);
    }
    case opArchive: {
        // Tested before the question, so the user is not asked about something the receiver would
        // refuse.
        if (!receiver.CanCreateDir()) {
            ShowError("TLErrNonFSReadOnly");
            return false;
        }
        if (!AskYes("TLOpsMngrArcFS2NonFS", receiver))
            return false;
        TWorkFolder work;
        if (!work.Make())
            return false;
        // Foreground, since the archive must be finished before the folder is listed below.
        if (!caller.DoArchiveSelected(work.PIDL(), false, false, srcIsParentFolder))
            return false;
        // Listed directly instead of through ListOrFail because the message differs: here it is
        // packing that failed, not unpacking.
        const QStringList list = work.List(caller.FShowSystemAndHidden());
        if (list.isEmpty()) {
            ShowError("TLOpsMngrErrTmpArcFailed");
            return false;
        }
        // The receiver adds the finished archive to its own folder. The result is computed before
        // work is destroyed, so the files exist as long as the receiver reads them.
        return receiver.DoArchiveSelected(receiver.GetPIDL(), list, false, false);
    }
    case opUnarchive: {
        if (!AskYes("TLOpsMngrUnarcFS2NonFS", receiver))
            return false;
        TWorkFolder work;
        if (!work.Make())
            return false;
        // The same two steps as opArchive, with unpacking first: if the selected archive leaves
        // a.txt in the work folder, the receiver then packs a.txt into its own folder.
        if (!caller.UnArchiveSelected(work.PIDL(), false, false))
            return false;
        const QStringList list = work.List(caller.FShowSystemAndHidden());
        const bool result = receiver.DoArchiveSelected(receiver.GetPIDL(), list, false, false);
        if (result)
            receiver.RefreshListIfChangeInFolder();
        return result;
    }
    // opLink ends here, as this route has no step for it.
    default:
        Beep(env);
        return false;
    }
}

bool NonWinFS2WinFS(TOperationPane &caller, TOperationPane &receiver, TOperationBetweenFrames actionToDo,
                    const TOperationRouteEnv &env)
{
    switch (actionToDo) {
    case opCopy:
        // The copy needs no work folder, so it can run in the background straight into the
        // receiver.
        return caller.QueryFileOpFromOuterFrame(&receiver, opCopy, true, false, false);
    case opMoveRename: {
        // The items are fixed before the copy, and only those the copy
        // reports as extracted are deleted: what the copy skipped stays.
        const QStringList items = caller.CaptureItemsForOperation();
        if (items.isEmpty())
            return false;
        QStringList extracted;
        // Runs in the foreground because the deletion depends on its outcome. A failed copy, or
        // one that reports no item, ends the move with the sources untouched.
        if (!caller.ExtractItems(&receiver, items, false, extracted) || extracted.isEmpty())
            return false;
        // Keeps only names that are in both lists. With items a, b, c and a copy that reports a
        // and c, toDelete becomes a, c and b stays. A reported name that was not captured is left
        // out too.
        QStringList toDelete;
        for (const QString &item : extracted)
            if (items.contains(item))
                toDelete << item;
        if (toDelete.isEmpty())
            return false;
        // The last step of the move: nothing in the route waits for it, so it may run in the
        // background.
        return caller.DeleteItems(toDelete, true);
    }
    case opArchive: {
        if (!AskOK("TLOpsMngrArcNonFS2FS", receiver))
            return false;
        TWorkFolder work;
        // An empty list stands for any failed step, be it folder, extraction or listing, so the
        // route just stops.
        const QStringList list = ExtractIntoWork(caller, work);
        if (list.isEmpty())
            return false;
        // The caller packs the extracted files, and the target is the receiver's folder.
        // Foreground is needed: the sources lie in the work folder, which goes on return.
        const bool result = caller.DoArchiveSelected(receiver.GetPIDL(), list, false, false);
        // Refreshes whatever the result, whereas opUnarchive below does so only after success.
        receiver.RefreshListIfChangeInFolder();
        return result;
    }
    case opUnarchive: {
        if (!AskOK("TLOpsMngrUnarcNonFS2FS", receiver))
            return false;
        TWorkFolder work;
        const QStringList list = ExtractIntoWork(caller, work);
        if (list.isEmpty())
            return false;
        // Here the receiver does the unpacking, from the archives now lying in the work folder
        // into its own folder.
        const bool result = receiver.UnArchiveSelected(receiver.GetPIDL(), list, false, false);
        if (result)
            receiver.RefreshListIfChangeInFolder();
        return result;
    }
    default:
        Beep(env);
        return false;
    }
}

bool NonWinFS2NonWinFS(TOperationPane &caller, TOperationPane &receiver, TOperationBetweenFrames actionToDo,
                       const TOperationRouteEnv &env)
{
    switch (actionToDo) {
    case opCopy:
    case opMoveRename: {
        // A move is this copy: the items stay in the caller's folder.
        if (!AskOK(actionToDo == opCopy ? "TLOpsMngrCopyNonFS2NonFS" : "TLOpsMngrNoMove2NonFS", receiver))
            return false;
        TWorkFolder work;
        const QStringList list = ExtractIntoWork(caller, work);
        if (list.isEmpty())
            return false;
        // The copy ends as an add on the receiver's side: it packs the extracted files into the
        // folder it shows.
        const bool result = receiver.DoArchiveSelected(receiver.GetPIDL(), list, false, false);
        if (result)
            receiver.RefreshListIfChangeInFolder();
        return result;
    }
    case opArchive: {
        if (!AskOK("TLOpsMngrArcNonFS2NonFS", receiver))
            return false;
        // An archive format that holds a single file and already holds one.
        if (receiver.IsItemRenamable() && !receiver.CanCreateDir() && receiver.GetNbrOfFiles() > 0) {
            ShowError("TLErrArcOnlyOneFile");
            return false;
        }
        TWorkFolder work;
        const QStringList first = ExtractIntoWork(caller, work);
        if (first.isEmpty())
            return false;
        // The target is the work folder itself, so the new archive lands beside its own sources.
        // They are deleted next, or the second listing would send them to the receiver as well.
        bool result = caller.DoArchiveSelected(work.PIDL(), first, false, false);
        if (result) {
            DeleteEntries(first);
            const QStringList second = ListOrFail(work, caller);
            if (second.isEmpty())
                return false;
            result = receiver.DoArchiveSelected(receiver.GetPIDL(), second, false, false);
        }
        receiver.RefreshListIfChangeInFolder();
        return result;
    }
    case opUnarchive: {
        if (!AskOK("TLOpsMngrUnarcNonFS2NonFS", receiver))
            return false;
        TWorkFolder work;
        const QStringList first = ExtractIntoWork(caller, work);
        if (first.isEmpty())
            return false;
        // The receiver unpacks into the work folder, not into its own. The archives in first may
        // go only after this has read them, and must go before the second listing, so that just
        // their contents are packed.
        if (!receiver.UnArchiveSelected(work.PIDL(), first, false, false))
            return false;
        DeleteEntries(first);
        const QStringList second = ListOrFail(work, caller);
        if (second.isEmpty())
            return false;
        const bool result = receiver.DoArchiveSelected(receiver.GetPIDL(), second, false, false);
        receiver.RefreshListIfChangeInFolder();
        return result;
    }
    default:
        Beep(env);
        return false;
    }
}

// The route's result is dropped here; a caller of Dispatch learns nothing of success or failure.
void Dispatch(TOperationPane &caller, TOperationPane &receiver, TOperationBetweenFrames actionToDo,
              bool srcIsParentFolder, const TOperationRouteEnv &env)
{
    const bool callerFS = caller.IsWindowsFS();
    const bool receiverFS = receiver.IsWindowsFS();
    // Returns before focusBack exists, so this route leaves the keyboard focus alone.
    if (callerFS && receiverFS) {
        WinFS2WinFS(caller, receiver, actionToDo, srcIsParentFolder, env);
        return;
    }
    // The focus goes back to the main window also when a step raised.
    struct TFocusBack
    {
        const TOperationRouteEnv &Env;
        // FocusMainWindow must not throw: a destructor is noexcept by default, so an escaping
        // exception would end in std::terminate.
        ~TFocusBack()
        {
            if (Env.FocusMainWindow)
                Env.FocusMainWindow();
        }
    } focusBack{env};
    // srcIsParentFolder goes only to routes whose caller is a file-system pane; the other two have
    // no such parameter.
    if (callerFS)
        WinFS2NonWinFS(caller, receiver, actionToDo, srcIsParentFolder, env);
    else if (receiverFS)
        NonWinFS2WinFS(caller, receiver, actionToDo, env);
    else
        NonWinFS2NonWinFS(caller, receiver, actionToDo, env);
}

} // namespace Frame2OperationManager

// ---- A real pane --------------------------------------------------------------------

namespace {

// Null in three cases: no side given, a side that is not a TFrame2OperationSide, or one without a
// pane. dynamic_cast on a null pointer gives null, so no separate test is needed.
TFrmLVControler *ControlerOf(TOperationPane *side)
{
    auto *real = dynamic_cast<TFrame2OperationSide *>(side);
    return real && real->Pane() ? real->Pane()->Controler() : nullptr;
}

} // namespace

// Without a pane this is false, so Dispatch treats such a side as an archive or FTP pane.
bool TFrame2OperationSide::IsWindowsFS() const
{
    return FPane && FPane->ShowsFileSystem();
}

QString TFrame2OperationSide::FPath() const
{
    return FPane ? FPane->Path() : QString();
}

PCItemIDList TFrame2OperationSide::GetPIDL() const
{
    return FPane ? FPane->GetPIDL() : nullptr;
}

bool TFrame2OperationSide::FShowSystemAndHidden() const
{
    return FPane && FPane->ShowSystemAndHidden();
}

void TFrame2OperationSide::RefreshListIfChangeInFolder()
{
    if (FPane)
        FPane->RefreshListIfChangeInFolder();
}

bool TFrame2OperationSide::QueryFileOpFromOuterFrame(TOperationPane *target, TOperationBetweenFrames operation,
                                                     bool backGround, bool partOfSerie, bool srcIsParentFolder)
{
    // The pane wants a controller, not the interface, so the target must be a real pane too; any
    // other implementation gives false.
    TFrmLVControler *targetControler = ControlerOf(target);
    if (!FPane || !targetControler)
        return false;
    return FPane->QueryFileOpFromOuterFrame(targetControler, operation, backGround, partOfSerie, srcIsParentFolder);
}

// The form ExtractInto uses: a work folder has no pane or controller, only its list.
bool TFrame2OperationSide::QueryFileOpFromOuterFrame(PCItemIDList target, TOperationBetweenFrames operation,
                                                     bool backGround, bool partOfSerie, bool srcIsParentFolder)
{
    return FPane && FPane->QueryFileOpFromOuterFrame(target, operation, backGround, partOfSerie, srcIsParentFolder);
}

bool TFrame2OperationSide::DoArchiveSelected(PCItemIDList target, bool backGround, bool partOfSerie,
                                             bool srcIsParentFolder)
{
    // Archive calls go to the controller, while the file operations above go to the pane. A
    // missing pane or controller gives false, which the routes take as a failed step.
    TFrmLVControler *c = FPane ? FPane->Controler() : nullptr;
    return c && c->DoArchiveSelected(target, backGround, partOfSerie, srcIsParentFolder);
}

// The items are paths that need not lie in this pane; the routes pass entries of the work folder.
bool TFrame2OperationSide::DoArchiveSelected(PCItemIDList target, const QStringList &items, bool backGround,
                                             bool partOfSerie)
{
    TFrmLVControler *c = FPane ? FPane->Controler() : nullptr;
    return c && c->DoArchiveSelected(target, items, backGround, partOfSerie);
}

bool TFrame2OperationSide::UnArchiveSelected(PCItemIDList target, bool backGround, bool partOfSerie)
{
    TFrmLVControler *c = FPane ? FPane->Controler() : nullptr;
    return c && c->UnArchiveSelected(target, backGround, partOfSerie);
}

bool TFrame2OperationSide::UnArchiveSelected(PCItemIDList target, const QStringList &items, bool backGround,
                                             bool partOfSerie)
{
    TFrmLVControler *c = FPane ? FPane->Controler() : nullptr;
    return c && c->UnArchiveSelected(target, items, backGround, partOfSerie);
}

bool TFrame2OperationSide::CanCreateDir()
{
    TFrmLVControler *c = FPane ? FPane->Controler() : nullptr;
    return c && c->CanCreateDir();
}

bool TFrame2OperationSide::IsItemRenamable()
{
    TFrmLVControler *c = FPane ? FPane->Controler() : nullptr;
    // Asks about index 0 only, so that one answer stands for the whole list.
    return c && c->ModelInUse() && c->ModelInUse()->IsItemRenamable(0);
}

uint32_t TFrame2OperationSide::GetNbrOfFiles()
{
    TFrmLVControler *c = FPane ? FPane->Controler() : nullptr;
    return c ? c->NbrOfFiles() : 0;
}

QStringList TFrame2OperationSide::CaptureItemsForOperation()
{
    // Returns a list of its own, which a later change of the selection does not touch.
    return FPane ? *FPane->QuerySelectedFilePathList(false, true) : QStringList();
}

bool TFrame2OperationSide::ExtractItems(TOperationPane *target, const QStringList &items, bool backGround,
                                        QStringList &extracted)
{
    Q_UNUSED(backGround);
    // Cleared first, so an early return cannot leave names from an earlier call for the deletion
    // to act on.
    extracted.clear();
    TFrmLVControler *c = FPane ? FPane->Controler() : nullptr;
    TFrmLVControler *targetControler = ControlerOf(target);
    if (!c || !targetControler || items.isEmpty())
        return false;
    // Only an archive model can say which items arrived. It extracts in the
    // foreground (the delete that follows must know the outcome) and
    // reports exactly those of the items captured before the copy that
    // reached the target; anything else reports none, so nothing is deleted.
    auto *archive = dynamic_cast<TNonFSArchiveFolderList *>(c->ModelInUse());
    if (!archive)
        return false;
    // The files need a real path to go to; a target whose list gives none is refused before
    // anything is extracted.
    const QString destination = GetPathNameFromAbsoluteID(targetControler->FullPIDL());
    if (destination.isEmpty())
        return false;
    return archive->ExtractItemsReporting(items, destination, false, extracted);
}

// Deletes by the names given, not by the current selection. It accepts the same archive models as
// ExtractItems, and an empty list never reaches the model.
bool TFrame2OperationSide::DeleteItems(const QStringList &items, bool backGround)
{
    TFrmLVControler *c = FPane ? FPane->Controler() : nullptr;
    if (!c || items.isEmpty())
        return false;
    auto *archive = dynamic_cast<TNonFSArchiveFolderList *>(c->ModelInUse());
    if (!archive)
        return false;
    return archive->DeleteItemsByName(items, backGround);
}

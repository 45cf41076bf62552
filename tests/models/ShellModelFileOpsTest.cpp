// The shell folder model's file operations over real folders and a fixture
// trash: which items an operation takes, which road it goes (the
// confirmation dialog, the namespace's drop handler, the delete verb), the
// questions asked, drops and their effects, real files for Trash entries,
// typed-path tests and the folder enumeration.
#include "../support/ControllerFakes.h"
#include "../support/MessageApiDouble.h"
#include "../support/ModelFakes.h"
#include "../support/TestSupport.h"

#include "fileops/frmFileOp.h"
#include "foundation/libFileFolderFcts.h"
#include "foundation/libShellExecute.h"
#include "foundation/libShellLink.h"
#include "foundation/libTLPIDLFcts.h"
#include "foundation/uFileOperationRequest.h"
#include "models/frmLVControler.h"
#include "models/frmLVShellModel.h"
#include "models/uDragDropAdapters.h"
#include "platform/lang/TLLanguage.h"
#include "platform/nativefs/TLNativeFS.h"
#include "platform/nativefs/TLNativePath.h"
#include "platform/shellns/TLShellFolders.h"
#include "platform/shellns/TLTrash.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QObject>
#include <QTemporaryDir>
#include <QTest>

#include <QPointer>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "../support/ShellModelFixture.h"

using namespace testsupport;

namespace {

// What the confirmation dialog was filled with when it was shown.
struct TDialogSeen
{
    // Filled from the dialog's item list in its own order, so a test comparing this list also
    // checks the order in which the model hands over its sources.
    QStringList Sources;
    // Stays empty when the dialog was given no target list.
    QString Target;
    TOperationBetweenFrames Operation = opNone;
    bool Background = false;
    // Taken from the argument passed to the show interceptor, while Background is read from the
    // dialog's own field. Keeping both lets a test see that the two agree.
    bool Modal = false;
    QString CurrentDirectory;
};

// Installs a handler that accepts everything, sends an empty request and reports whether the
// handler's true came back. Tests that depend on a handler call this first, so that a broken
// connection fails with its own message and not as a missing copied file.
bool RequestHandlersAreReached()
{
    // The handler replaced here is kept and put back below, so the probe can run after
    // InstallCopyingHandler without removing that handler or raising its request count.
    const TFileOperationRequestHandler previous =
        SetFileOperationRequestHandler([](const TFileOperationRequest &) { return true; });
    TFileOperationRequest probe;
    const bool reached = RequestFileOperation(probe);
    SetFileOperationRequestHandler(previous);
    return reached;
}

// Gives each test a temporary root with a home and trash of its own, three files in src and an
// empty dest. No dialog is really shown: an interceptor records what it was filled with and
// answers Rejected. Tests therefore check the road taken and the data handed over, not the work a
// confirmed dialog would do.
class ShellModelFileOps : public ::testing::Test, protected TRootedFiles
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FTmp.isValid());
        Root = FTmp.path();
        // Files to be trashed are made under xdg/home, so this home has to exist, with its data
        // folder, before the trash tools run.
        ASSERT_TRUE(QDir().mkpath(Root + QStringLiteral("/xdg/home/.local/share")));
        // The scoped home is put in place before the global variables are initialised and before a
        // trash tool is started, so that the setup that follows already runs with the fixture's
        // folders.
        FHome = std::make_unique<TScopedXdgHome>(Root + QStringLiteral("/xdg"));
        InitGlobalVariables();
        Src = MakeDir(QStringLiteral("src"));
        Dest = MakeDir(QStringLiteral("dest"));
        // The second argument is the content, so each file holds its own name: a.txt is 5 bytes
        // long.
        for (const char *name : {"a.txt", "b.txt", "c.txt"})
            Make(QStringLiteral("src/") + QLatin1String(name), name);
        Model.InitFS(&Lv, &Window);
        Model.SetAlternativeView(nullptr);
        // Counts how often the model runs its follow-up, which lets tests tell a refusal that ends
        // at once from an outcome after which the panels are re-read.
        Model.ActToPerformAfterOperation = [this] { ++FollowUps; };
        // Runs in place of showing the dialog. Everything is copied out as strings and flags
        // because a modal dialog is freed once it closes, and its item lists could not be read
        // after that. A launch still answers true although the dialog is rejected here: the result
        // says that the dialog was opened.
        TformFileOp::SetShowInterceptorForTests([this](TformFileOp &d, bool modal) {
            TDialogSeen seen;
            for (const TFileOperated &item : d.Items())
                seen.Sources << GetPathNameFromAbsoluteID(item.FullPIDL);
            seen.Target = d.PIDLTarget ? GetPathNameFromAbsoluteID(d.PIDLTarget) : QString();
            seen.Operation = d.OperationType;
            seen.Background = d.DoOnBackGround;
            seen.Modal = modal;
            seen.CurrentDirectory = d.CurrentDirectory;
            Dialogs << seen;
            return int(QDialog::Rejected);
        });
    }
    void TearDown() override
    {
        // A background launch leaves its dialog alive in this pointer. The pointer turns null when
        // the dialog goes, and deleting null does nothing, so this also holds for tests that
        // opened no dialog or deleted it themselves.
        delete Model.DialogFileOp.data();
        // The interceptor and the request handler are set globally and their lambdas capture the
        // fixture or a test's locals. Left in place, they would be called by a later test with
        // dangling references.
        TformFileOp::SetShowInterceptorForTests({});
        SetFileOperationRequestHandler({});
        // Window is the receiver the model was given in InitFS, so its cached messages are flushed
        // while the object still exists.
        GlobalThreadManager()->FlushMessageCache(&Window, 0);
        FHome.reset();
    }

    // A failed ASSERT inside this helper returns from the helper alone. The test is marked as
    // failed but goes on with its next statement.
    void Open(const QString &path) { ASSERT_TRUE(Model.SetPath(path, true)) << path.toStdString(); }
    // Skips the ".." entry and compares display names exactly. Answers -1 when nothing matches,
    // which tests that go on to use the row check first.
    int IndexOf(const QString &name) const
    {
        for (int i = 0; i < Model.Count(); ++i)
            if (!Model.Items(i)->IsUpDir && Model.Items(i)->DisplayName == name)
                return i;
        return -1;
    }
    // The name must be in the listing, since the index is used unchecked. Earlier selections are
    // kept, so repeated calls build up a multiple selection.
    void Select(const QString &name) { Model.Items(IndexOf(name))->Selected = true; }
    // The focus is held in two places, the fake list view and the model, and both are set so that
    // they agree whichever of them is asked.
    void Focus(int index)
    {
        Lv.Focused = index;
        Model.SetFocusedItem(index, false);
    }

    // Puts a file of the fixture home into the fixture trash with the
    // trash-cli tools and answers its entry's absolute list (caller frees).
    PItemIDList Trashed(const QString &rel, const QByteArray &content)
    {
        const QString path = Make(rel, content);
        const TRunResult r = testsupport::Run(QStringLiteral("trash-put"), {path});
        // An EXPECT, because ASSERT macros return without a value and cannot be used in a function
        // that returns one. Callers check the answered list for null instead.
        EXPECT_EQ(r.ExitCode, 0) << r.StdErr.toStdString();
        return TrashListOf(path);
    }
    // Walks the trash folder and finds the entry by the path its file had before it was trashed.
    // The caller owns the answered list. Null means that the trash could not be opened or listed,
    // or that no entry came from that path.
    static PItemIDList TrashListOf(const QString &originalPath)
    {
        TShellFolderPtr trash;
        EXPECT_EQ(TLDesktopFolder->BindToObject(TLRecyclePIDL, &trash), S_OK);
        std::unique_ptr<IEnumIDList> e;
        if (!trash || trash->EnumObjects(SHCONTF_FOLDERS | SHCONTF_NONFOLDERS, &e) != S_OK)
            return nullptr;
        PItemIDList child = nullptr, found = nullptr;
        // The walk goes on after a match so that each child list is still freed. ILCombine builds
        // a new list, so child and full are released separately, and the one full list kept in
        // found is the result.
        while (e->Next(&child, nullptr)) {
            PItemIDList full = ILCombine(TLRecyclePIDL, child);
            TTrashEntry entry;
            // The test on found keeps the first match. If a path was trashed twice and both
            // entries remain, the one enumerated first is answered.
            if (!found && ShellTrashEntryOf(full, &entry) && entry.OriginalPath == originalPath)
                found = full;
            else
                ILFree(full);
            ILFree(child);
        }
        return found;
    }
    // Asks the trash-list tool and not the model, so the state of the trash is confirmed by a
    // program that shares no code with the one tested.
    static QString TrashListOutput()
    {
        const TRunResult r = testsupport::Run(QStringLiteral("trash-list"), {});
        return QString::fromUtf8(r.StdOut);
    }
    // Copies every source (by its path) into the target folder, as the copy
    // engine would; records the requests.
    void InstallCopyingHandler()
    {
        SetFileOperationRequestHandler([this](const TFileOperationRequest &r) {
            // Counted before the request is examined, so refused requests count as well.
            ++Requests;
            const QString target = GetPathNameFromAbsoluteID(r.Target);
            // Starts out false for anything but a copy or for a target without a path. The && in
            // the loop then skips the copying, so nothing is written for such a request, and after
            // one failed source the remaining ones are not tried.
            bool ok = r.Operation == opCopy && !target.isEmpty();
            for (PCItemIDList s : r.Sources) {
                const QString from = GetPathNameFromAbsoluteID(s);
                // The last part of the source path becomes the name in the target: a path ending
                // in /first.txt is copied to target/first.txt.
                ok = ok && NativeCopyTree(from, target + QLatin1Char('/') + from.section(u'/', -1), false);
            }
            return ok;
        });
    }

    // Declared ahead of the other members and so destroyed after them: the folder is removed once
    // the model and the scoped home are gone.
    QTemporaryDir FTmp;
    std::unique_ptr<TScopedXdgHome> FHome;
    QString Src, Dest;
    // Window and Lv come before Model, which holds on to what InitFS was given, so both outlive
    // it.
    QObject Window;
    TFakeLVSyncsManager Lv;
    TTestShellModel Model;
    QList<TDialogSeen> Dialogs;
    int FollowUps = 0;
    int Requests = 0;
};

// ---- Gathering the sources ----------------------------------------------------------

TEST_F(ShellModelFileOps, OnlyTheParentItemFocusedWarnsAndStartsNothing)
{
    // Takes the place of the message box: it records each call and gives the answer scripted
    // beforehand, so a test never waits for a user.
    TMessageApiDouble messages;
    Open(Src);
    // Nothing is selected, so the focused item would be the source. Since that is the parent
    // entry, the list of sources ends up empty and the warning follows.
    ASSERT_TRUE(Model.Items(0)->IsUpDir);
    Focus(0);
    TOwnedPidl dest(GetPIDLFromPath(Dest));
    EXPECT_FALSE(Model.LaunchFileOperation(dest.P, nullptr, nullptr, nullptr, opCopy, false, false, false));
    ASSERT_EQ(messages.Calls().size(), 1);
    EXPECT_EQ(messages.Calls()[0].Text, QStringLiteral("Please select at least one item"));
    EXPECT_EQ(messages.Calls()[0].Type, MB_ICONWARNING);
    EXPECT_TRUE(Dialogs.isEmpty());
}

TEST_F(ShellModelFileOps, SelectedItemsGoToTheDialogInListOrderWithTargetOperationAndBackground)
{
    Open(Src);
    Model.Items(0)->Selected = true; // ".." never goes along
    // Selected in the order c, a, while the dialog must get a, c: the listing decides the order,
    // not the order of selection.
    Select(QStringLiteral("c.txt"));
    Select(QStringLiteral("a.txt"));
    // The focused b.txt is not selected and must be missing from the sources, since the focus
    // counts only when there is no selection.
    Focus(IndexOf(QStringLiteral("b.txt")));
    TOwnedPidl dest(GetPIDLFromPath(Dest));
    int created = 0;
    EXPECT_TRUE(Model.LaunchFileOperation(
        dest.P, [&](QObject *) { ++created; }, nullptr, nullptr, opMoveRename, false, false, false));
    ASSERT_EQ(Dialogs.size(), 1);
    EXPECT_EQ(Dialogs[0].Sources, (QStringList{Src + QStringLiteral("/a.txt"), Src + QStringLiteral("/c.txt")}));
    EXPECT_EQ(Dialogs[0].Target, Dest);
    EXPECT_EQ(Dialogs[0].Operation, opMoveRename);
    EXPECT_FALSE(Dialogs[0].Background);
    EXPECT_TRUE(Dialogs[0].Modal);
    EXPECT_EQ(Dialogs[0].CurrentDirectory, Src);
    EXPECT_EQ(created, 1) << "the caller's events are the dialog's";
    EXPECT_TRUE(Model.DialogFileOp.isNull()) << "a modal dialog is freed when it closes";

    // In background the dialog is non-modal and stays with the model until closed.
    EXPECT_TRUE(Model.LaunchFileOperation(dest.P, nullptr, nullptr, nullptr, opCopy, true, false, false));
    // Dialogs still holds the modal one from above, hence two entries, with the background one at
    // index 1.
    ASSERT_EQ(Dialogs.size(), 2);
    EXPECT_TRUE(Dialogs[1].Background);
    EXPECT_FALSE(Dialogs[1].Modal);
    ASSERT_FALSE(Model.DialogFileOp.isNull());
    // The interceptor's Rejected does not free a non-modal dialog, so the test ends its life here
    // and checks that the model's pointer follows.
    delete Model.DialogFileOp.data();
    EXPECT_TRUE(Model.DialogFileOp.isNull());

    // A modal dialog hides while its operation runs: a background operation
    // started meanwhile from the same model keeps its own dialog.
    QPointer<TformFileOp> second;
    // Starts a second launch from inside the first dialog's show. The inner launch is a background
    // one and calls this lambda again with modal false, which ends the nesting after one level.
    TformFileOp::SetShowInterceptorForTests([&](TformFileOp &d, bool modal) {
        if (modal) {
            EXPECT_TRUE(Model.LaunchFileOperation(dest.P, nullptr, nullptr, nullptr, opCopy, true, false, false));
            second = Model.DialogFileOp;
        }
        (void)d;
        return int(QDialog::Rejected);
    });
    // The order is: the outer dialog shows, the inner launch puts its own dialog into
    // DialogFileOp, then the outer launch returns and frees its dialog. It has to free the one it
    // created and not whatever DialogFileOp holds by then.
    EXPECT_TRUE(Model.LaunchFileOperation(dest.P, nullptr, nullptr, nullptr, opCopy, false, false, false));
    ASSERT_FALSE(second.isNull()) << "the first dialog's end freed the second one";
    EXPECT_EQ(Model.DialogFileOp, second);
    delete second.data();
}

TEST_F(ShellModelFileOps, SelectionStatsOfItemsNotPaintedYetCountTheirRealSizes)
{
    // A re-read keeps the selection before any row is painted again.
    Open(Src);
    Select(QStringLiteral("a.txt"));
    Select(QStringLiteral("c.txt"));
    int64_t shell, files, folders, virtuals, sizeFiles, sizeFolders;
    // The six variables are not initialised beforehand, so their values come from this call alone.
    Model.ReturnSelectionStats(shell, files, folders, virtuals, sizeFiles, sizeFolders);
    EXPECT_EQ(files, 2);
    // No row has been painted, so sizes that are filled in while painting would still be missing
    // here. The files hold their own names, 5 bytes each, which makes the expected sum 10.
    EXPECT_EQ(sizeFiles,
              QFileInfo(Src + QStringLiteral("/a.txt")).size() + QFileInfo(Src + QStringLiteral("/c.txt")).size());
}

TEST_F(ShellModelFileOps, NothingSelectedTakesTheFocusedItemOrTheFolderItself)
{
    Open(Src);
    Focus(IndexOf(QStringLiteral("b.txt")));
    TOwnedPidl dest(GetPIDLFromPath(Dest));
    // Both launches run with b.txt focused and nothing selected. The copy takes the focused file,
    // while the archive launch with its last flag set takes the folder shown, src itself.
    EXPECT_TRUE(Model.LaunchFileOperation(dest.P, nullptr, nullptr, nullptr, opCopy, false, false, false));
    EXPECT_TRUE(Model.LaunchFileOperation(dest.P, nullptr, nullptr, nullptr, opArchive, false, false, true));
    ASSERT_EQ(Dialogs.size(), 2);
    EXPECT_EQ(Dialogs[0].Sources, QStringList{Src + QStringLiteral("/b.txt")});
    EXPECT_EQ(Dialogs[1].Sources, QStringList{Src});
}

// ---- Routing ------------------------------------------------------------------------------

TEST_F(ShellModelFileOps, ASourceWithoutTheAttributeStopsWithItsName)
{
    // Computer is no item one can copy, move or delete.
    TOwnedPidl computer(ILCreateVirtualFolder(CLSID_MyComputer));
    TOwnedPidl dest(GetPIDLFromPath(Dest));
    // Read from the language table, so the expected text names the item just as the program
    // displays it.
    const QString name = TLText("TLShellComputer");
    // Recycling and killing are expected to share one text, while copying and moving each have
    // their own verb.
    const struct
    {
        TOperationBetweenFrames Op;
        QString Text;
    } cases[] = {{opCopy, QStringLiteral("'%1' cannot be copied. Please change your selection.").arg(name)},
                 {opMoveRename, QStringLiteral("'%1' cannot be moved. Please change your selection.").arg(name)},
                 {opRecycle, QStringLiteral("'%1' cannot be suppressed. Please change your selection.").arg(name)},
                 {opKill, QStringLiteral("'%1' cannot be suppressed. Please change your selection.").arg(name)}};
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.Op));
        TMessageApiDouble messages;
        // A valid file comes first and Computer second, so the check has to reach past the first
        // source, and one unfit item stops the whole operation.
        const TIDListArray sources{GetPIDLFromPath(Src + QStringLiteral("/a.txt")), computer.P};
        // The array holds plain pointers. The file's list is created anew in each turn and freed
        // by this guard, while Computer's list belongs to the guard outside the loop and is used
        // in all four turns.
        TOwnedPidl first(sources[0]);
        EXPECT_FALSE(
            Model.LaunchFileOperation(dest.P, nullptr, nullptr, nullptr, sources, c.Op, TShiftState(), false, false));
        ASSERT_EQ(messages.Calls().size(), 1);
        EXPECT_EQ(messages.Calls()[0].Text, c.Text);
        EXPECT_EQ(messages.Calls()[0].Type, MB_ICONERROR);
        messages.ClearCalls();
        // The same launch with the silent flag, the last argument, set: it is still refused, but
        // without a message.
        EXPECT_FALSE(
            Model.LaunchFileOperation(dest.P, nullptr, nullptr, nullptr, sources, c.Op, TShiftState(), false, true));
        EXPECT_TRUE(messages.Calls().isEmpty()) << "silent";
    }
    EXPECT_TRUE(Dialogs.isEmpty());
    // A refusal for a missing attribute does not run the follow-up, not even when silent, unlike
    // the failed transfers to and from the trash tested below.
    EXPECT_EQ(FollowUps, 0);
}

TEST_F(ShellModelFileOps, LinkArchiveUnarchiveAndNoneAlwaysOpenTheDialog)
{
    TMessageApiDouble messages;
    PItemIDList entry = Trashed(QStringLiteral("xdg/home/old.txt"), "old");
    ASSERT_NE(entry, nullptr);
    TOwnedPidl entryGuard(entry);
    TOwnedPidl computer(ILCreateVirtualFolder(CLSID_MyComputer));
    for (const TOperationBetweenFrames op : {opLink, opArchive, opUnarchive, opNone}) {
        SCOPED_TRACE(int(op));
        Dialogs.clear();
        // The trash as target, a trash entry and Computer as sources: for a copy, move or deletion
        // each of these would lead away from the dialog. These four operations must ignore all
        // that and hand both sources over.
        EXPECT_TRUE(Model.LaunchFileOperation(TLRecyclePIDL, nullptr, nullptr, nullptr, {entry, computer.P}, op,
                                              TShiftState(), false, false));
        ASSERT_EQ(Dialogs.size(), 1);
        EXPECT_EQ(Dialogs[0].Operation, op);
        EXPECT_EQ(Dialogs[0].Sources.size(), 2);
    }
    EXPECT_TRUE(messages.Calls().isEmpty());
}

TEST_F(ShellModelFileOps, CopyingATrashEntryOutAsksAndCancelCopiesNothing)
{
    TMessageApiDouble messages;
    InstallCopyingHandler();
    TOwnedPidl entry(Trashed(QStringLiteral("xdg/home/gone.txt"), "gone"));
    ASSERT_NE(entry.P, nullptr);
    TOwnedPidl dest(GetPIDLFromPath(Dest));

    messages.Script(mrCancel);
    // This overload takes the sources as a list, so no folder has to be open and the selection
    // plays no part.
    EXPECT_FALSE(
        Model.LaunchFileOperation(dest.P, nullptr, nullptr, nullptr, {entry.P}, opCopy, TShiftState(), false, false));
    ASSERT_EQ(messages.Calls().size(), 1);
    EXPECT_EQ(messages.Calls()[0].Text,
              QStringLiteral("Copy of 1 item(s) to %1\r\nThis operation will use the clipboard to execute the "
                             "transfer. Continue?")
                  .arg(Dest));
    EXPECT_EQ(messages.Calls()[0].Type, MB_OKCANCEL | MB_ICONQUESTION);
    // Cancel has to stop the operation before a request is made, so the handler's count stays at 0
    // and the target folder stays empty.
    EXPECT_EQ(Requests, 0);
    EXPECT_FALSE(NativePathExists(Dest + QStringLiteral("/gone.txt")));
    EXPECT_TRUE(Dialogs.isEmpty());

    // Comes after the Cancel part, which needs no handler. From here on the copy depends on one,
    // and FAIL leaves the test at once.
    if (!RequestHandlersAreReached())
        FAIL() << "the file-operation request does not reach installed handlers";
    messages.ClearCalls();
    messages.Script(mrOk);
    EXPECT_TRUE(
        Model.LaunchFileOperation(dest.P, nullptr, nullptr, nullptr, {entry.P}, opCopy, TShiftState(), false, false));
    EXPECT_EQ(Requests, 1);
    // The content is compared as well as the name, which shows that the trashed file itself was
    // copied.
    EXPECT_EQ(ReadFile(Dest + QStringLiteral("/gone.txt")), QByteArray("gone"));
    EXPECT_TRUE(TrashListOutput().contains(Root + QStringLiteral("/xdg/home/gone.txt"))) << "a copy stays in the trash";
    EXPECT_EQ(messages.Calls().size(), 1) << "no error after the question";
    EXPECT_TRUE(Dialogs.isEmpty());
}

TEST_F(ShellModelFileOps, MovingATrashEntryOutRestoresItIntoTheFolder)
{
    TMessageApiDouble messages;
    TOwnedPidl entry(Trashed(QStringLiteral("xdg/home/back.txt"), "back"));
    ASSERT_NE(entry.P, nullptr);
    TOwnedPidl dest(GetPIDLFromPath(Dest));
    messages.Script(mrOk);
    // No request handler is installed in this test: moving an entry out does not depend on one,
    // while copying it out does.
    EXPECT_TRUE(Model.LaunchFileOperation(dest.P, nullptr, nullptr, nullptr, {entry.P}, opMoveRename, TShiftState(),
                                          false, false));
    ASSERT_EQ(messages.Calls().size(), 1);
    EXPECT_TRUE(messages.Calls()[0].Text.startsWith(QStringLiteral("Move of 1 item(s) to ") + Dest));
    EXPECT_EQ(ReadFile(Dest + QStringLiteral("/back.txt")), QByteArray("back"));
    EXPECT_FALSE(TrashListOutput().contains(QStringLiteral("back.txt"))) << "its trash entry is gone with it";

    // An item of that name there is never replaced.
    TOwnedPidl again(Trashed(QStringLiteral("xdg/home/back.txt"), "second"));
    ASSERT_NE(again.P, nullptr);
    messages.ClearCalls();
    EXPECT_FALSE(Model.LaunchFileOperation(dest.P, nullptr, nullptr, nullptr, {again.P}, opMoveRename, TShiftState(),
                                           false, true));
    EXPECT_TRUE(messages.Calls().isEmpty()) << "silent";
    // The count covers both launches of this test, so it also shows that the successful move
    // before did not run the follow-up.
    EXPECT_EQ(FollowUps, 1) << "a silent failure runs the follow-up";
    // The file must still hold "back" from the first move and not "second", and the check after
    // this one shows that the refused entry stayed in the trash.
    EXPECT_EQ(ReadFile(Dest + QStringLiteral("/back.txt")), QByteArray("back"));
    EXPECT_TRUE(TrashListOutput().contains(Root + QStringLiteral("/xdg/home/back.txt")));
}

TEST_F(ShellModelFileOps, MovingIntoTheTrashRecyclesAndCopyingIntoItSaysAtOnceThatOnlyMovesGo)
{
    TMessageApiDouble messages;
    const QString doomed = Src + QStringLiteral("/a.txt");
    TOwnedPidl item(GetPIDLFromPath(doomed));

    // A copy is refused before any question, with the reason, never with a
    // generic error; silent, it says nothing and still runs the follow-up.
    int followUps = 0;
    // Replaces the fixture's counter with a local one. The lambda refers to a local variable, so
    // the hook is cleared further down, which also keeps the move at the end out of the count.
    Model.ActToPerformAfterOperation = [&] { ++followUps; };
    for (const bool silent : {false, true}) {
        SCOPED_TRACE(silent);
        messages.ClearCalls();
        // Ok is scripted although no question is expected. If one were asked, it would be answered
        // with consent, so the refusal cannot come from a cancelled question.
        messages.Script(mrOk);
        EXPECT_FALSE(Model.LaunchFileOperation(TLRecyclePIDL, nullptr, nullptr, nullptr, {item.P}, opCopy,
                                               TShiftState(), false, silent));
        if (silent) {
            EXPECT_TRUE(messages.Calls().isEmpty());
        } else {
            ASSERT_EQ(messages.Calls().size(), 1);
            EXPECT_EQ(messages.Calls()[0].Text,
                      QStringLiteral("Items cannot be copied to %1: they can only be moved there.")
                          .arg(TLText("TLShellTrash")));
        }
        EXPECT_TRUE(NativePathExists(doomed));
        EXPECT_FALSE(TrashListOutput().contains(doomed));
    }
    // Two copies were refused, one with a message and one silently, and only the silent one runs
    // the follow-up: 0 + 1 = 1.
    EXPECT_EQ(followUps, 1);
    Model.ActToPerformAfterOperation = {};

    messages.ClearCalls();
    messages.Script(mrOk);
    EXPECT_TRUE(Model.LaunchFileOperation(TLRecyclePIDL, nullptr, nullptr, nullptr, {item.P}, opMoveRename,
                                          TShiftState(), false, false));
    ASSERT_EQ(messages.Calls().size(), 1);
    // Compares the text up to the first line break, that is the sentence with the operation, the
    // count and the target.
    EXPECT_EQ(messages.Calls()[0].Text.section(QStringLiteral("\r\n"), 0, 0),
              QStringLiteral("Move of 1 item(s) to %1").arg(TLText("TLShellTrash")));
    EXPECT_FALSE(NativePathExists(doomed));
    EXPECT_TRUE(TrashListOutput().contains(doomed));
    EXPECT_TRUE(Dialogs.isEmpty());
}

TEST_F(ShellModelFileOps, DeletingTrashEntriesAsksWithTheCountAndRunsTheVerb)
{
    TMessageApiDouble messages;
    TOwnedPidl one(Trashed(QStringLiteral("xdg/home/one.txt"), "1"));
    TOwnedPidl two(Trashed(QStringLiteral("xdg/home/two.txt"), "2"));
    ASSERT_TRUE(one.P && two.P);

    messages.Script(mrCancel);
    // Without a target, the operation alone says that the entries are to be deleted. The first
    // launch uses opKill and the second opRecycle: for items already in the trash both lead to the
    // same question and the same verb.
    EXPECT_FALSE(Model.LaunchFileOperation(nullptr, nullptr, nullptr, nullptr, {one.P, two.P}, opKill, TShiftState(),
                                           false, false));
    ASSERT_EQ(messages.Calls().size(), 1);
    EXPECT_EQ(messages.Calls()[0].Text, QStringLiteral("Deletion of 2 item(s). Continue?"));
    EXPECT_EQ(messages.Calls()[0].Type, MB_OKCANCEL | MB_ICONQUESTION);
    EXPECT_EQ(FollowUps, 0);
    EXPECT_TRUE(TrashListOutput().contains(QStringLiteral("one.txt")));

    messages.Script(mrOk);
    const bool deleted = Model.LaunchFileOperation(nullptr, nullptr, nullptr, nullptr, {one.P, two.P}, opRecycle,
                                                   TShiftState(), false, false);
    EXPECT_EQ(FollowUps, 1) << "both panels are re-read, whatever the verb answered";
    // The calls were not cleared in between, so this is the cancelled question plus the accepted
    // one.
    EXPECT_EQ(messages.Calls().size(), 2);
    // The listing is checked only when the verb reports success. The follow-up above is required
    // in either case.
    if (deleted) {
        const QString listed = TrashListOutput();
        EXPECT_FALSE(listed.contains(QStringLiteral("one.txt")));
        EXPECT_FALSE(listed.contains(QStringLiteral("two.txt")));
    }
    EXPECT_TRUE(Dialogs.isEmpty());
}

// ---- Drops ----------------------------------------------------------------------------------

TEST_F(ShellModelFileOps, DropEffectsGiveTheOperation)
{
    const QString other = MakeDir(QStringLiteral("other"));
    Make(QStringLiteral("other/x.txt"));
    Open(Src);
    const struct
    {
        Qt::KeyboardModifiers Keys;
        int32_t Effect;
        TOperationBetweenFrames Op;
    } cases[] = {{Qt::NoModifier, int32_t(DROPEFFECT_MOVE), opMoveRename},
                 {Qt::ShiftModifier, int32_t(DROPEFFECT_MOVE), opMoveRename},
                 {Qt::ControlModifier, int32_t(DROPEFFECT_COPY), opCopy},
                 {Qt::ControlModifier | Qt::ShiftModifier, int32_t(DROPEFFECT_LINK), opLink},
                 {Qt::AltModifier, int32_t(DROPEFFECT_LINK), opLink}};
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.Keys));
        Dialogs.clear();
        // A new drop object in each turn, carrying one file from a folder other than the one
        // shown, so that the drop is not taken for one into the items' own folder.
        TDropComboTarget drop;
        drop.PIDLs.push_back(GetPIDLFromPath(other + QStringLiteral("/x.txt")));
        TShiftState shift;
        shift.Keys = c.Keys;
        // No effect in the table is -1, so a call that leaves the variable alone cannot pass.
        int32_t onPath = -1;
        Model.GetDropEffectOnPath(&drop, onPath, shift, QPoint(2, 2));
        EXPECT_EQ(onPath, c.Effect);
        Lv.RowAtPoint = -1; // empty space: the folder shown
        int32_t effect = -1;
        // The fifth argument tells whether the drag started in this program. True here leads to a
        // background operation, while the drops tested with false open a modal dialog.
        Model.DoDrop(&drop, shift, QPoint(2, 2), effect, true, nullptr, nullptr, nullptr);
        EXPECT_EQ(effect, c.Effect);
        ASSERT_EQ(Dialogs.size(), 1);
        EXPECT_EQ(Dialogs[0].Operation, c.Op);
        EXPECT_EQ(Dialogs[0].Target, Src);
        EXPECT_EQ(Dialogs[0].Sources, QStringList{other + QStringLiteral("/x.txt")});
        EXPECT_TRUE(Dialogs[0].Background) << "a drop from this program";
    }

    // Items dropped into their own folder: nothing happens.
    Dialogs.clear();
    // The dragged file already lies in src, the folder shown. Lv.RowAtPoint is still -1 from the
    // loop, so the drop lands on empty space, and the effect must come back as 0.
    TDropComboTarget own;
    own.PIDLs.push_back(GetPIDLFromPath(Src + QStringLiteral("/a.txt")));
    int32_t effect = -1;
    Model.DoDrop(&own, TShiftState(), QPoint(2, 2), effect, false, nullptr, nullptr, nullptr);
    EXPECT_EQ(effect, 0);
    EXPECT_TRUE(Dialogs.isEmpty());
}

TEST_F(ShellModelFileOps, DropsOntoAFolderItemAndOntoALinkToAFolder)
{
    const QString sub = MakeDir(QStringLiteral("src/sub"));
    const QString far = MakeDir(QStringLiteral("far"));
    // The listing shows tofar inside src, but a drop on it has to reach the folder the link points
    // to, outside src.
    ASSERT_TRUE(NativeCreateSymlink(far, Src + QStringLiteral("/tofar")));
    MakeDir(QStringLiteral("other"));
    Make(QStringLiteral("other/y.txt"));
    Open(Src);

    for (const QString &name : {QStringLiteral("sub"), QStringLiteral("tofar")}) {
        SCOPED_TRACE(name.toStdString());
        Dialogs.clear();
        TDropComboTarget drop;
        drop.PIDLs.push_back(GetPIDLFromPath(Root + QStringLiteral("/other/y.txt")));
        TShiftState ctrl;
        ctrl.Keys = Qt::ControlModifier;
        // The fake list answers hit tests with this row, so it is set before the drag-over and the
        // drop. The point passed to them does not choose the item.
        Lv.RowAtPoint = IndexOf(name);
        ASSERT_GE(Lv.RowAtPoint, 0);
        int32_t over = -1;
        Model.DoDragOver(&drop, ctrl, QPoint(5, 5), over); // highlights the item
        int32_t effect = -1;
        Model.DoDrop(&drop, ctrl, QPoint(5, 5), effect, false, nullptr, nullptr, nullptr);
        EXPECT_EQ(effect, int32_t(DROPEFFECT_COPY));
        ASSERT_EQ(Dialogs.size(), 1);
        EXPECT_EQ(Dialogs[0].Operation, opCopy);
        EXPECT_TRUE(Dialogs[0].Modal) << "a drop from another program";
        if (name == QLatin1String("sub")) {
            EXPECT_EQ(Dialogs[0].Target, sub);
        } else if (GetLinkTarget(Src + QStringLiteral("/tofar")).isEmpty()) {
            FAIL() << "shortcut targets cannot be read"; // the last case
        } else {
            EXPECT_EQ(Dialogs[0].Target, far) << "the shortcut's target folder";
        }
    }
}

TEST_F(ShellModelFileOps, ADropOnAProgramOrDesktopApplicationStartsItWithTheFiles)
{
    // Each recorder writes its arguments, one a line, into its own file.
    auto recorder = [this](const QString &rel, const QString &out) {
        // The script writes to a temporary file first and then renames it to the awaited name. The
        // waiting loop below therefore never sees the output file while it is half written.
        const QString path =
            Make(rel, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.tmp\"\nmv \"$0.tmp\" " + ToNativePath(out) + "\n");
        EXPECT_EQ(::chmod(ToNativePath(path).constData(), 0755), 0);
        return path;
    };
    // Calls the drop handler directly, without the model, so that a failure of the handler itself
    // is reported as such before the model's part is tested.
    const QString probe = recorder(QStringLiteral("probe.sh"), Root + QStringLiteral("/probe.out"));
    {
        TOwnedPidl p(GetPIDLFromPath(probe));
        TShellFolderPtr parent;
        PCItemIDList last = nullptr;
        // The list received in last points into the one owned by p, so it is not freed, and p must
        // stay alive until the call below is done.
        ASSERT_TRUE(SUCCEEDED(SHBindToParent(p.P, TLDesktopFolder, &parent, &last)));
        uint32_t eff = DROPEFFECT_COPY;
        if (!DropHandlerExecute({Src + QStringLiteral("/a.txt")}, parent, last, eff))
            FAIL() << "drops onto programs are not handled";
    }
    recorder(QStringLiteral("src/run.sh"), Root + QStringLiteral("/run.out"));
    MakeDir(QStringLiteral("bin"));
    const QString app = recorder(QStringLiteral("bin/app.sh"), Root + QStringLiteral("/app.out"));
    // %F in a desktop entry stands for the list of files, so one start of the recorder gets all
    // the dropped paths as separate arguments.
    Make(QStringLiteral("src/app.desktop"),
         "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" + ToNativePath(app) + " %F\n");
    MakeDir(QStringLiteral("other"));
    Make(QStringLiteral("other/two words.txt"));
    Make(QStringLiteral("other/$(touch pwned).txt"));
    // A shell would split one of these names at its space and run the command inside the other.
    // Both have to arrive unchanged, each as a single argument.
    const QStringList dropped{Root + QStringLiteral("/other/$(touch pwned).txt"),
                              Root + QStringLiteral("/other/two words.txt")};
    Open(Src);

    for (const QString &name : {QStringLiteral("run.sh"), QStringLiteral("app.desktop")}) {
        SCOPED_TRACE(name.toStdString());
        // Takes the name up to the first dot: run.sh gives run.out and app.desktop gives app.out,
        // the files the two recorders were told to write.
        const QString out = Root + QLatin1Char('/') + name.section(u'.', 0, 0) + QStringLiteral(".out");
        TDropComboTarget drop;
        for (const QString &p : dropped)
            drop.PIDLs.push_back(GetPIDLFromPath(p));
        Lv.RowAtPoint = IndexOf(name);
        ASSERT_GE(Lv.RowAtPoint, 0);
        int32_t over = -1;
        Model.DoDragOver(&drop, TShiftState(), QPoint(5, 5), over);
        int32_t effect = -1;
        Model.DoDrop(&drop, TShiftState(), QPoint(5, 5), effect, false, nullptr, nullptr, nullptr);
        // No key is held, which for a folder target means a move. Handing files to a program
        // leaves them where they are, so the effect has to be a copy.
        EXPECT_EQ(effect, int32_t(DROPEFFECT_COPY));
        EXPECT_TRUE(Dialogs.isEmpty());
        QDeadlineTimer guard(60000); // deadlock guard only
        // The program runs as a process of its own and may finish after DoDrop has returned. The
        // loop looks for its output every 20 ms and keeps the event loop going meanwhile.
        while (!NativePathExists(out) && !guard.hasExpired())
            QTest::qWait(20);
        // The recorder ends every argument with a line feed, so the expected text is the joined
        // paths plus one more line feed.
        EXPECT_EQ(ReadFile(out), ToNativePath(dropped.join(u'\n')) + '\n');
    }
    // Had a shell run the command in the file name, it would have left a file called pwned in its
    // working folder. These are the folders the program could have been started in.
    for (const QString &dir :
         {Src, Root + QStringLiteral("/other"), Root + QStringLiteral("/bin"), QDir::currentPath()})
        EXPECT_FALSE(NativePathExists(dir + QStringLiteral("/pwned"))) << dir.toStdString();
}

TEST_F(ShellModelFileOps, ADropWithoutItemListsStartsNoOperation)
{
    Open(Src);
    TDropComboTarget drop; // nothing the model can take
    Lv.RowAtPoint = -1;
    int32_t effect = -1;
    Model.DoDrop(&drop, TShiftState(), QPoint(1, 1), effect, false, nullptr, nullptr, nullptr);
    EXPECT_TRUE(Dialogs.isEmpty());
    // Starts as false, so the true expected below must have been set by the call.
    bool goOn = false;
    Model.DoDragSourceOnDrop(nullptr, dtCopy, goOn);
    EXPECT_TRUE(goOn);
}

// ---- Real files for virtual items ----------------------------------------------------------

TEST_F(ShellModelFileOps, RealItemsGiveTheirPathsWithoutACopy)
{
    // Installed only for its counter. Items that already have real paths must not cause a request,
    // so the count has to stay at 0.
    InstallCopyingHandler();
    Open(Src);
    Select(QStringLiteral("c.txt"));
    Select(QStringLiteral("a.txt"));
    const QString work = MakeDir(QStringLiteral("work"));
    auto list = Model.ExtractSelectionFromVirtual2FileSystem(work, false, false);
    ASSERT_TRUE(list);
    EXPECT_EQ(*list, (QStringList{Src + QStringLiteral("/a.txt"), Src + QStringLiteral("/c.txt")}));
    Focus(IndexOf(QStringLiteral("b.txt")));
    // The last flag restricts the result to the focused item, although a.txt and c.txt are still
    // selected.
    list = Model.ExtractSelectionFromVirtual2FileSystem(work, false, true);
    EXPECT_EQ(*list, QStringList{Src + QStringLiteral("/b.txt")}) << "the focused file only";
    EXPECT_EQ(Requests, 0);
    EXPECT_TRUE(Dialogs.isEmpty());
}

TEST_F(ShellModelFileOps, TrashEntriesAreCopiedOutAndTheControllerBridgeReturnsThem)
{
    if (!RequestHandlersAreReached())
        FAIL() << "the file-operation request does not reach installed handlers";
    TMessageApiDouble messages;
    InstallCopyingHandler();
    TOwnedPidl first(Trashed(QStringLiteral("xdg/home/first.txt"), "first"));
    TOwnedPidl second(Trashed(QStringLiteral("xdg/home/second.txt"), "second"));
    ASSERT_TRUE(first.P && second.P);

    // The model: a copy lands in the destination, which is listed.
    ASSERT_TRUE(Model.SetPath(TLRecyclePIDL, nullptr, 0));
    Select(QStringLiteral("second.txt"));
    Select(QStringLiteral("first.txt"));
    const QString work = MakeDir(QStringLiteral("work"));
    auto list = Model.ExtractSelectionFromVirtual2FileSystem(work, false, false);
    ASSERT_TRUE(list);
    // Again in list order, although second.txt was selected first, and the paths are those of the
    // copies in the work folder.
    EXPECT_EQ(*list, (QStringList{work + QStringLiteral("/first.txt"), work + QStringLiteral("/second.txt")}));
    EXPECT_EQ(ReadFile(work + QStringLiteral("/second.txt")), QByteArray("second"));
    // A copy out of the trash started by LaunchFileOperation asks first, but this extraction must
    // not.
    EXPECT_TRUE(messages.Calls().isEmpty()) << "silent";

    // The controller: the same through its work folder.
    ASSERT_TRUE(NativeCreateDir(Root + QStringLiteral("/tmp")));
    // Set before the controller is created, and the folder it names already exists, so the
    // controller's work folder ends up below the fixture's root, where the checks expect it.
    TScopedEnv tmpDir("TMPDIR", ToNativePath(Root + QStringLiteral("/tmp")));
    TScopedControllerFakes fakes;
    TFakeLVSyncsManager lv;
    QObject window;
    TFrmLVControler ctl(&lv, &window);
    ASSERT_TRUE(ctl.SetPath(QStringLiteral("::{645FF040-5081-101B-9F08-00AA002F954E}"), true));
    TIShellFolderList *shell = ctl.ModelInUseForThisFS();
    // Assigns the flag on each item and does not just set it on one, so first.txt is the whole
    // selection whatever was selected before.
    for (PFSItem item : shell->ItemList())
        item->Selected = item->DisplayName == QLatin1String("first.txt");
    // With the first argument true the answer holds the paths of real copies. With false, as in
    // the later call, it holds the bare names.
    auto real = ctl.ForceSelectionToRealShellAndReturnList(true, false, false);
    ASSERT_TRUE(real);
    ASSERT_EQ(real->size(), 1);
    // The controller picks the folder below tmp itself, so the test compares just the beginning
    // and the end of the path.
    EXPECT_TRUE(real->at(0).startsWith(Root + QStringLiteral("/tmp/")));
    EXPECT_TRUE(real->at(0).endsWith(QStringLiteral("/first.txt")));
    EXPECT_EQ(ReadFile(real->at(0)), QByteArray("first"));
    auto names = ctl.ForceSelectionToRealShellAndReturnList(false, false, false);
    ASSERT_TRUE(names);
    EXPECT_EQ(*names, QStringList{QStringLiteral("first.txt")});
    PFSItem secondItem = nullptr;
    for (PFSItem item : shell->ItemList())
        if (item->DisplayName == QLatin1String("second.txt"))
            secondItem = item;
    // second.txt is not selected, so this shows that the single-item variant works on the item it
    // is given and not on the selection.
    auto one = ctl.ForceFSItemToRealShellAndReturnList(secondItem, true, false, false);
    ASSERT_TRUE(one);
    ASSERT_EQ(one->size(), 1);
    EXPECT_EQ(ReadFile(one->at(0)), QByteArray("second"));
}

// ---- Typed paths and enumeration -------------------------------------------------------------

TEST_F(ShellModelFileOps, TypedPathsResolveTheirTrimmedForms)
{
    MakeDir(QStringLiteral("src/sub"));
    // The leading space belongs to this folder's name. There is no folder called lead, so trimming
    // too early would turn a valid entry into a miss.
    MakeDir(QStringLiteral("src/ lead"));
    Open(Src);
    // The typed text is passed by reference. On a match it is replaced by the form that named a
    // folder, so "sub  " becomes "sub". Without a match it stays as typed: "nosuch " keeps its
    // space. a.txt exists but is a file, so it does not count, and blanks alone are no folder
    // either.
    const struct
    {
        QString Typed;
        bool Relative;
        QString After;
    } relative[] = {{QStringLiteral("sub"), true, QStringLiteral("sub")},
                    {QStringLiteral("sub  "), true, QStringLiteral("sub")},
                    {QStringLiteral("\tsub"), true, QStringLiteral("sub")},
                    {QStringLiteral(" sub "), true, QStringLiteral("sub")},
                    {QStringLiteral(" lead"), true, QStringLiteral(" lead")},
                    {QStringLiteral("a.txt"), false, QStringLiteral("a.txt")},
                    {QStringLiteral("nosuch "), false, QStringLiteral("nosuch ")},
                    {QStringLiteral("  "), false, QStringLiteral("  ")}};
    for (const auto &c : relative) {
        QString text = c.Typed;
        EXPECT_EQ(Model.IsThisPathRelative(text), c.Relative) << c.Typed.toStdString();
        EXPECT_EQ(text, c.After) << c.Typed.toStdString();
    }
    const QString sub = Src + QStringLiteral("/sub");
    // The same rule for full paths. The relative name sub is refused here although the folder
    // exists, and so is the full path of a file.
    const struct
    {
        QString Typed;
        bool Absolute;
        QString After;
    } absolute[] = {{sub, true, sub},
                    {sub + QStringLiteral(" "), true, sub},
                    {QStringLiteral("  ") + sub, true, sub},
                    {QStringLiteral("sub"), false, QStringLiteral("sub")},
                    {Src + QStringLiteral("/a.txt"), false, Src + QStringLiteral("/a.txt")}};
    for (const auto &c : absolute) {
        QString text = c.Typed;
        EXPECT_EQ(Model.IsThisPathAbsolute(text), c.Absolute) << c.Typed.toStdString();
        EXPECT_EQ(text, c.After) << c.Typed.toStdString();
    }
}

TEST_F(ShellModelFileOps, EnumerationsOfAMissingFolderAnswerFalseAndEmpty)
{
    // Starts with one entry, so the false answer must also come with the list emptied, not merely
    // left alone.
    TIDListArray lists{GetPIDLFromPath(Src)};
    // The item list is made while dest still exists and the folder is removed afterwards, which
    // leaves a well-formed list that leads nowhere.
    TOwnedPidl missing(GetPIDLFromPath(Dest));
    ASSERT_TRUE(NativeRemoveDir(Dest));
    EXPECT_FALSE(Model.EnumeratePIDL(missing.P, true, false, lists));
    EXPECT_TRUE(lists.empty());

    auto paths = std::make_unique<QStringList>(QStringList{QStringLiteral("stale")});
    ASSERT_TRUE(Model.EnumeratePath(Src, false, true, false, paths));
    EXPECT_EQ(*paths, (QStringList{Src + QStringLiteral("/a.txt"), Src + QStringLiteral("/b.txt"),
                                   Src + QStringLiteral("/c.txt")}))
        << "the list is refilled, not appended to";
    // Asked about the folder just removed, the model has to answer false, as it does for an
    // existing folder without subfolders.
    EXPECT_FALSE(Model.HasSubFolder(Dest));
}

} // namespace

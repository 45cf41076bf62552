// The operation confirmation dialog over real folders: the item records it
// owns, how it looks for each operation, drops and removals, the checks of
// OK, the worker it fills and starts, the recent destinations and the size
// it keeps.
#include "../support/MessageApiDouble.h"
#include "../support/TestSupport.h"

#include "fileops/frmFileOp.h"
#include "fileops/frmFileOperationsProgress.h"
#include "fileops/trdFileOperations.h"
#include "foundation/libTLPIDLFcts.h"
#include "foundation/uClipboardFiles.h"
#include "platform/ini/TLIniFile.h"
#include "platform/lang/TLLanguage.h"
#include "platform/nativefs/TLNativeFS.h"
#include "platform/shellns/TLShellFolders.h"
#include "platform/shellns/TLTrash.h"
#include "settings/TLRecentDestinations.h"
#include "settings/TrovelanderSetting.h"
#include "ui/TLPathInput.h"
#include "ui/TLRollPanel.h"
#include "ui/TLRollPanelCombo.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QDropEvent>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include <gtest/gtest.h>

using namespace testsupport;
namespace ts = TrovelanderSetting;

namespace {

// Last does not own anything: it points into the list given to ParentOf and is valid only while
// that list lives.
struct TParentAndLast
{
    TShellFolderPtr Parent;
    PCItemIDList Last = nullptr;
};

TParentAndLast ParentOf(PCItemIDList absolute)
{
    // A failed bind is recorded as a test failure without stopping the test.
    TParentAndLast r;
    EXPECT_TRUE(SUCCEEDED(SHBindToParent(absolute, TLDesktopFolder, &r.Parent, &r.Last)));
    return r;
}

// Tells whether p lies within the memory block of list, that is from its first byte up to but not
// including b + ILGetSize(list). A null list gives false before its size is asked for. Comparing
// addresses rather than content is the point: an equal item in another list does not count.
bool PointsInto(PCItemIDList p, PCItemIDList list)
{
    const auto *b = reinterpret_cast<const char *>(list);
    const auto *at = reinterpret_cast<const char *>(p);
    return list && at >= b && at < b + ILGetSize(list);
}

// A null list becomes an empty string, which is how an empty shortcut slot shows up in
// TWorkerSeen.
QString PathOf(PCItemIDList p)
{
    return p ? GetPathNameFromAbsoluteID(p) : QString();
}

// What the worker was filled with when the dialog wanted to start it.
struct TWorkerSeen
{
    // Has to be checked before the rest, because the defaults can look like a result: Kind starts
    // as okCopy even when no worker came.
    bool Seen = false;
    TOperationKind Kind = okCopy;
    QStringList Paths;
    // Item lists are kept as path strings, so the record refers to none of the worker's memory and
    // can be read after the worker is gone.
    QStringList FullPIDLs;
    QStringList ShortcutSlots; // "" for an empty slot
    QString DestPath;
    QString DestPathPIDL;
    QString CurDir;
    QString Filter;
    bool UseSystemClipboard = false;
    bool ProgressOnTop = false;
    bool HasFollowUp = false;
};

// Asks the message API and notes whether the dialog was on screen meanwhile.
class TVisibilityProbe final : public IMessageApiHandler
{
public:
    // Takes the place of the current message handler and remembers it; the destructor puts it
    // back. Nested handlers therefore have to be destroyed in reverse order of their creation.
    explicit TVisibilityProbe(QWidget *watched) : FWatched(watched) { FPrevious = SetMessageApiHandler(this); }
    ~TVisibilityProbe() override { SetMessageApiHandler(FPrevious); }

    int32_t MessageBox(const QString &aMsgText, uint32_t) override
    {
        Texts << aMsgText;
        // Noted at the moment of the question, since the dialog is shown again once the message
        // has been answered. A dialog already destroyed counts as not visible.
        VisibleWhileAsked << (FWatched && FWatched->isVisible());
        return mrOk;
    }
    int32_t MessageBoxWithTitle(const QString &, const QString &, TTaskDialogCommonButtons, TTaskDialogIcon) override
    {
        // The variants the tests do not expect are answered with Cancel and leave no entry in
        // Texts.
        return mrCancel;
    }
    int32_t MessageBoxWithCheckBox(const QString &, TTaskDialogCommonButtons, TTaskDialogIcon, const QString &,
                                   bool &) override
    {
        return mrCancel;
    }
    int32_t DisplayMessageIfNotCheckedForRemember(const QString &, const QString &, const QString &,
                                                  TTaskDialogCommonButtons, TTaskDialogIcon) override
    {
        return mrCancel;
    }
    int32_t ShowMessage(const QString &, const QString &, bool) override { return mrOk; }
    bool InputQuery(const QString &, const QString &, QString &, bool) override { return false; }

    // Grows in step with VisibleWhileAsked: the same index in both lists belongs to the same
    // message.
    QStringList Texts;
    QList<bool> VisibleWhileAsked;

private:
    // A QPointer turns null when the dialog is deleted, which matters because a non-modal dialog
    // frees itself on closing.
    QPointer<QWidget> FWatched;
    IMessageApiHandler *FPrevious = nullptr;
};

// Gives each test a private home, a private ini file and the folders src and dst. Dialogs are
// built by Add and Filled, Show runs a test's clicks while the dialog is up, and the worker
// interceptor copies what the dialog would start into Worker. The interceptors are static, so they
// affect all dialogs until TearDown removes them.
class FileOpDialog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FTmp.isValid());
        Root = FTmp.path();
        ASSERT_TRUE(QDir().mkpath(Root + QStringLiteral("/xdg/home/.local/share")));
        FHome = std::make_unique<TScopedXdgHome>(Root + QStringLiteral("/xdg"));
        InitGlobalVariables();
        ts::InitGlobalVariables();
        // Read after the settings were initialised, so TearDown restores the path that
        // initialisation left. From the next lines on the dialogs read and write the ini of this
        // test.
        FSavedIni = ts::TLIniFilePath;
        Ini = Root + QStringLiteral("/Trovelander.ini");
        ts::TLIniFilePath = Ini;
        Src = Root + QStringLiteral("/src");
        Dst = Root + QStringLiteral("/dst");
        ASSERT_TRUE(NativeCreateDir(Src));
        ASSERT_TRUE(NativeCreateDir(Dst));
        ASSERT_TRUE(WriteFile(Src + QStringLiteral("/b.txt"), "b"));
        ASSERT_TRUE(WriteFile(Src + QStringLiteral("/A.txt"), "a"));
        ASSERT_TRUE(NativeCreateDir(Src + QStringLiteral("/c")));
        // Called with the worker already filled. Everything of interest is copied out here,
        // because the worker need not exist any more when the test looks at the record.
        TformFileOp::SetWorkerStartInterceptorForTests([this](TtrdFileOperations &w) {
            Worker.Seen = true;
            Worker.Kind = w.OperationKind;
            Worker.Paths = w.ListPaths;
            for (PItemIDList p : w.ListFullPIDLs)
                Worker.FullPIDLs << PathOf(p);
            for (PItemIDList p : w.ListPIDLsForShortCut)
                Worker.ShortcutSlots << PathOf(p);
            Worker.DestPath = w.DestPath;
            Worker.DestPathPIDL = PathOf(w.DestPathPIDL);
            Worker.CurDir = w.CurDir();
            Worker.Filter = w.Filter;
            Worker.UseSystemClipboard = w.UseSystemClipboard;
            Worker.ProgressOnTop = w.ProgressOnTop;
            Worker.HasFollowUp = bool(w.OnTerminateAction);
            // The end of a worker, started or not, must not keep the test waiting.
            w.ShowDesktopAlert = false;
            // The progress window may be absent, hence the test for null.
            if (TfrmFileOpProgr *window = w.ProgressWindow())
                window->EndPauseMs = 0;
            // False, the default, keeps the operation from running. The files of src then stay in
            // place, which lets a test loop over moves and deletions and fill the next dialog from
            // the same paths.
            return RunWorkers;
        });
    }
    void TearDown() override
    {
        // The interceptors and the picker hook are static and hold references to this fixture or
        // to locals of a test, so they must be gone before the next test. The real modal loop test
        // also depends on finding no show interceptor left over.
        TformFileOp::SetShowInterceptorForTests({});
        TformFileOp::SetWorkerStartInterceptorForTests({});
        SetSelectDirectoryHookForTests({});
        // Takes back the 192 dpi that the window size test sets, so the other tests see the real
        // screen value.
        SetPxlDPIScreenDpi(0);
        ts::TLIniFilePath = FSavedIni;
        FHome.reset();
    }

    // Adds the item of path as the model does: its own copy of the list.
    void Add(TformFileOp &dialog, const QString &path, bool sort, int32_t imageIndex = -1)
    {
        // This list is freed at the end of Add. The dialog receives its own clone below and owns
        // that one.
        TOwnedPidl list(GetPIDLFromPath(path));
        // A fatal assertion in a helper leaves the helper but not the test; the item is then
        // missing from the dialog and the failure has already been recorded.
        ASSERT_NE(list.P, nullptr) << path.toStdString();
        const TParentAndLast p = ParentOf(list.P);
        // The relative list given points into the caller's list, which goes
        // away below: the dialog must not keep it.
        dialog.ListFOParams(dialog.AddFOToList(), p.Parent, p.Last, ILClone(list.P), imageIndex, sort);
    }

    // A dialog as the shell model fills it: the three items of src, a target.
    TformFileOp *Filled(TOperationBetweenFrames op, const QString &target, bool background = false)
    {
        // The caller deletes the dialog after a modal show. A dialog shown with ShowNonModal frees
        // itself when it closes and must not be deleted again.
        auto *dialog = new TformFileOp(nullptr);
        dialog->CurrentDirectory = Src;
        // Added in the reverse of name order, with sorting asked for by the last one, so a list
        // shown as A.txt, b.txt, c proves that the sort took place.
        Add(*dialog, Src + QStringLiteral("/c"), false);
        Add(*dialog, Src + QStringLiteral("/b.txt"), false);
        Add(*dialog, Src + QStringLiteral("/A.txt"), true);
        // The dialog takes ownership of the target and frees it, so it always gets a list made for
        // it, here or through ILClone.
        dialog->PIDLTarget = target.isEmpty() ? nullptr : GetPIDLFromPath(target);
        dialog->OperationType = op;
        dialog->DoOnBackGround = background;
        return dialog;
    }

    // Shows the dialog modally (offscreen, without a modal loop) with act
    // run while it is up; answers the result.
    int Show(TformFileOp &dialog, const std::function<void(TformFileOp &)> &act)
    {
        // The interceptor stands in for the modal loop: it shows the dialog, runs act and hands
        // back the result act led to. It refers to act by reference, which holds because ShowModal
        // is called before Show returns. If act does not close the dialog, it stays on screen
        // after Show.
        TformFileOp::SetShowInterceptorForTests([&act](TformFileOp &d, bool) {
            d.show();
            act(d);
            return d.result();
        });
        return dialog.ShowModal();
    }

    static QStringList Shown(TformFileOp &dialog, int column)
    {
        QStringList out;
        // Read through the model, so the rows come in the order the user sees and not in the order
        // they were added.
        const QAbstractItemModel *m = dialog.VT->model();
        for (int r = 0; r < m->rowCount(); ++r)
            out << m->index(r, column).data().toString();
        return out;
    }

    QString IniValue(const QString &section, const QString &key) const
    {
        return TMemIniFile(Ini).ReadString(section, key, QStringLiteral("<none>"));
    }

    QTemporaryDir FTmp;
    std::unique_ptr<TScopedXdgHome> FHome;
    QString FSavedIni;
    QString Root, Src, Dst, Ini;
    // Tests that go through several cases set this back to a fresh record before each one,
    // otherwise a refused OK would still show the worker of the case before.
    TWorkerSeen Worker;
    // Set to true by the test that needs the copy engine to do its work.
    bool RunWorkers = false;
};

} // namespace

// ---- Look ---------------------------------------------------------------------------

TEST_F(FileOpDialog, ControlsTextsAndFirstState)
{
    TformFileOp dialog(nullptr);
    EXPECT_EQ(dialog.objectName(), QStringLiteral("formFileOp"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Operation confirmation"));
    for (const char *name :
         {"rgOperation", "rgDelete", "gbFilter", "cbFilter", "gbDest", "BEdDestination", "BEdDestinationButton",
          "BEdDestinationSubEditButton0", "lblWarning", "RollPanel1", "gbDetails", "lblNotaBene", "spbtnRemoveSelected",
          "VT", "pnlBtns", "btnHelp", "btCancel", "btOK"})
        EXPECT_NE(dialog.findChild<QWidget *>(QLatin1String(name)), nullptr) << name;

    // The texts are compared with their & marks, so a changed keyboard shortcut fails as well.
    QStringList operations;
    for (int i = 0; i < dialog.rgOperation->Count(); ++i)
        operations << dialog.rgOperation->Button(i)->text();
    EXPECT_EQ(operations, (QStringList{QStringLiteral("Cop&y"), QStringLiteral("Mo&ve"), QStringLiteral("D&eletion"),
                                       QStringLiteral("&Shortcut creation")}));
    EXPECT_EQ(dialog.rgDelete->Button(0)->text(), QStringLiteral("To the &Trash"));
    EXPECT_EQ(dialog.rgDelete->Button(1)->text(), QStringLiteral("Def&initely"));
    EXPECT_FALSE(dialog.rgDelete->isEnabled());
    // The dialog is not shown in this test. isHidden tells a control that was hidden on purpose
    // from one that merely waits for its window, whereas isVisible would be false for all of them.
    EXPECT_TRUE(dialog.gbFilter->isHidden());
    EXPECT_EQ(dialog.cbFilter->currentText(), QStringLiteral("*.*"));
    EXPECT_TRUE(dialog.btnHelp->isHidden());
    EXPECT_TRUE(dialog.btOK->isDefault());
    EXPECT_FALSE(dialog.spbtnRemoveSelected->isEnabled());
    EXPECT_EQ(dialog.BEdDestinationSubEditButton0->text(), QStringLiteral("..."));
    EXPECT_EQ(dialog.lblWarning->text(),
              QStringLiteral("You are about to delete items in a way they cannot be restored. Be careful."));
    EXPECT_TRUE(dialog.lblWarning->font().bold());
    EXPECT_EQ(dialog.lblWarning->palette().color(QPalette::WindowText), QColor(Qt::red));
    EXPECT_EQ(dialog.VT->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Item Name"));
    EXPECT_EQ(dialog.VT->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Item Path"));
    EXPECT_EQ(dialog.VT->selectionMode(), QAbstractItemView::ExtendedSelection);
}

TEST_F(FileOpDialog, ADeletionForGoodShowsTheWarningAndFocusesCancel)
{
    // Really shown (offscreen), so the focus can be seen.
    QWidget mainForm;
    // ShowNonModal makes the dialog free itself on closing, so it is held by a plain pointer and
    // watched through guard.
    TformFileOp *dialog = Filled(opKill, Src);
    QPointer<TformFileOp> guard(dialog);
    dialog->ShowNonModal(&mainForm);
    ASSERT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->rgOperation->ItemIndex(), TformFileOp::kOpDeletion);
    EXPECT_EQ(dialog->rgDelete->ItemIndex(), TformFileOp::kDelDefinitely);
    EXPECT_TRUE(dialog->rgDelete->isEnabled());
    EXPECT_TRUE(dialog->lblWarning->isVisible());
    EXPECT_EQ(dialog->lblWarning->palette().color(QPalette::WindowText), QColor(Qt::red)) << "also once skinned";
    EXPECT_FALSE(dialog->BEdDestination->isEnabled());
    // With the focus on Cancel, pressing the space bar right after the dialog appears cancels
    // instead of deleting for good.
    EXPECT_EQ(dialog->focusWidget(), dialog->btCancel);
    EXPECT_EQ(dialog->OperationType, opKill);

    // Choosing the Trash takes the warning away; copying frees the destination.
    dialog->rgDelete->Button(TformFileOp::kDelToBin)->click();
    // The operation follows each click at once; it is not worked out later by OK.
    EXPECT_EQ(dialog->OperationType, opRecycle);
    EXPECT_FALSE(dialog->lblWarning->isVisible());
    dialog->rgOperation->Button(TformFileOp::kOpCopy)->click();
    EXPECT_EQ(dialog->OperationType, opCopy);
    EXPECT_FALSE(dialog->rgDelete->isEnabled());
    EXPECT_TRUE(dialog->BEdDestination->isEnabled());
    dialog->close();
    // Closing only schedules the deletion. No event loop runs here, so the pending deletion is
    // carried out by hand before guard is looked at.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
}

TEST_F(FileOpDialog, EachOperationSelectsItsChoiceAndATrashTargetTurnsIntoRecycling)
{
    struct TCase
    {
        // The operation the dialog is opened with; Result is the one it settles on, which differs
        // for an archive request and for a Trash target.
        TOperationBetweenFrames Asked;
        bool TrashTarget;
        int Operation;
        int Delete;
        TOperationBetweenFrames Result;
    };
    // The delete choice stands on the Trash unless opKill is asked for, also where the group is
    // disabled. An archive request is shown as a copy. A Trash target outranks the operation: even
    // opKill becomes recycling, so the warning is not shown.
    const TCase cases[] = {
        {opCopy, false, TformFileOp::kOpCopy, TformFileOp::kDelToBin, opCopy},
        {opMoveRename, false, TformFileOp::kOpMove, TformFileOp::kDelToBin, opMoveRename},
        {opRecycle, false, TformFileOp::kOpDeletion, TformFileOp::kDelToBin, opRecycle},
        {opKill, false, TformFileOp::kOpDeletion, TformFileOp::kDelDefinitely, opKill},
        {opLink, false, TformFileOp::kOpShortcut, TformFileOp::kDelToBin, opLink},
        {opArchive, false, TformFileOp::kOpCopy, TformFileOp::kDelToBin, opCopy},
        {opCopy, true, TformFileOp::kOpDeletion, TformFileOp::kDelToBin, opRecycle},
        {opKill, true, TformFileOp::kOpDeletion, TformFileOp::kDelToBin, opRecycle},
    };
    for (const TCase &c : cases) {
        // For a Trash target the path is left empty, so PIDLTarget starts out null and assigning
        // the clone below loses no list.
        std::unique_ptr<TformFileOp> dialog(Filled(c.Asked, c.TrashTarget ? QString() : Dst));
        if (c.TrashTarget)
            dialog->PIDLTarget = ILClone(TLRecyclePIDL);
        Show(*dialog, [](TformFileOp &) {});
        const std::string what = std::to_string(int(c.Asked)) + (c.TrashTarget ? " to the trash" : "");
        EXPECT_EQ(dialog->rgOperation->ItemIndex(), c.Operation) << what;
        EXPECT_EQ(dialog->rgDelete->ItemIndex(), c.Delete) << what;
        EXPECT_EQ(dialog->OperationType, c.Result) << what;
        EXPECT_EQ(dialog->rgDelete->isEnabled(), c.Operation == TformFileOp::kOpDeletion) << what;
        // isVisibleTo asks whether the label would be seen within its dialog, so the answer does
        // not depend on the dialog being on screen.
        EXPECT_EQ(dialog->lblWarning->isVisibleTo(dialog.get()), c.Result == opKill) << what;
        if (!c.TrashTarget) {
            EXPECT_EQ(dialog->BEdDestination->text(), Dst) << "the target's parsing name";
        }
    }
}

// ---- Items -----------------------------------------------------------------------------

TEST_F(FileOpDialog, ItemsOwnTheirListsAndAreSortedByNameOnlyWithTheLastOne)
{
    auto *dialog = new TformFileOp(nullptr);
    Add(*dialog, Src + QStringLiteral("/c"), false);
    // The 7 stands for an image index the caller already knows; the other two items are added with
    // -1, which means not looked up yet.
    Add(*dialog, Src + QStringLiteral("/b.txt"), false, 7);
    EXPECT_EQ(dialog->VT->model()->rowCount(), 0) << "nothing shown before the last item";
    Add(*dialog, Src + QStringLiteral("/A.txt"), true);

    EXPECT_EQ(Shown(*dialog, 0), (QStringList{QStringLiteral("A.txt"), QStringLiteral("b.txt"), QStringLiteral("c")}))
        << "by display name, whatever the case";
    EXPECT_EQ(Shown(*dialog, 1), (QStringList{Src + QStringLiteral("/A.txt"), Src + QStringLiteral("/b.txt"),
                                              Src + QStringLiteral("/c")}));
    ASSERT_EQ(dialog->FOCount(), 3);
    // Add freed the list its relative pointer came from, so SimplePIDL must have been moved to
    // point into the item's own FullPIDL. The second check makes sure it is the last part of that
    // list and not just some address inside it.
    for (const TFileOperated &item : dialog->Items()) {
        EXPECT_TRUE(PointsInto(item.SimplePIDL, item.FullPIDL)) << item.FOFilePath.toStdString();
        EXPECT_TRUE(ILIsEqual(ILFindLastID(item.FullPIDL), item.SimplePIDL));
    }
    EXPECT_EQ(dialog->GetFO(1)->FOImageIndex, 7) << "a given index is kept";
    EXPECT_EQ(dialog->GetFO(0)->FOImageIndex, -1) << "looked up when first shown";
    // Asking for the decoration of the row is what triggers the lookup: the index of A.txt goes
    // from -1 to a real one.
    dialog->VT->model()->index(0, 0).data(Qt::DecorationRole);
    EXPECT_GE(dialog->GetFO(0)->FOImageIndex, 0);
    // Three items have the indexes 0 to 2; the first index past the end gives null instead of an
    // entry.
    EXPECT_EQ(dialog->GetFO(3), nullptr);

    // Refilling an entry frees the list it held; an entry that does not
    // exist still takes the list given (checked under the address sanitizer).
    TOwnedPidl again(GetPIDLFromPath(Src + QStringLiteral("/c")));
    const TParentAndLast p = ParentOf(again.P);
    // Entry 0 was A.txt and is filled again with c. Each of the three calls hands over a fresh
    // clone, so the dialog has to free it even when the index is 99 or -1.
    dialog->ListFOParams(0, p.Parent, p.Last, ILClone(again.P), -1, false);
    dialog->ListFOParams(99, p.Parent, p.Last, ILClone(again.P), -1, false);
    dialog->ListFOParams(-1, p.Parent, p.Last, ILClone(again.P), -1, false);
    dialog->RemoveFO(1);
    EXPECT_EQ(dialog->FOCount(), 2);
    // This dialog is never shown or closed, so freeing the remaining items and the target falls to
    // the destructor. After a normal close both are already gone.
    dialog->PIDLTarget = GetPIDLFromPath(Root);
    delete dialog;
}

TEST_F(FileOpDialog, ItemsThatCannotTakePartAreRedAndStruckThrough)
{
    // Computer has no path and cannot be copied; a Trash entry is a file of
    // the trash, which can be copied but not linked.
    const QString doomed = Root + QStringLiteral("/xdg/home/gone.txt");
    ASSERT_TRUE(WriteFile(doomed, "g"));
    ASSERT_EQ(testsupport::Run(QStringLiteral("trash-put"), {doomed}).ExitCode, 0);

    TformFileOp dialog(nullptr);
    // Computer lies directly below the desktop, so its one-level list is the full list and the
    // list relative to the desktop at once. That is why computer.P is passed as the last part and
    // its clone as the full one.
    TOwnedPidl computer(ILCreateVirtualFolder(CLSID_MyComputer));
    dialog.ListFOParams(dialog.AddFOToList(), TLDesktopFolder, computer.P, ILClone(computer.P), -1, false);
    TShellFolderPtr trashFolder;
    ASSERT_EQ(TLDesktopFolder->BindToObject(TLRecyclePIDL, &trashFolder), S_OK);
    std::unique_ptr<IEnumIDList> e;
    ASSERT_EQ(trashFolder->EnumObjects(SHCONTF_FOLDERS | SHCONTF_NONFOLDERS, &e), S_OK);
    PItemIDList child = nullptr;
    QString trashFile;
    // Each child returned belongs to the caller and is freed at the end of the round, after
    // ILCombine has copied it into the full list.
    while (e->Next(&child, nullptr)) {
        PItemIDList full = ILCombine(TLRecyclePIDL, child);
        TTrashEntry entry;
        // The original path identifies the entry, because its name in the trash need not be the
        // name it had before.
        if (ShellTrashEntryOf(full, &entry) && entry.OriginalPath == doomed) {
            trashFile = entry.FilePath();
            // The dialog takes over full here, so it is freed only in the other branch.
            dialog.ListFOParams(dialog.AddFOToList(), trashFolder, ILFindLastID(full), full, -1, false);
        } else {
            ILFree(full);
        }
        ILFree(child);
    }
    ASSERT_FALSE(trashFile.isEmpty());
    Add(dialog, Src + QStringLiteral("/b.txt"), true);

    // The last Add sorts the list, so the order of adding says nothing about the rows and each
    // item is looked up by the path it shows. A return of -1 means it is not listed, which the
    // assertions below catch before the row is used.
    auto row = [&](const QString &path) {
        for (int i = 0; i < dialog.FOCount(); ++i)
            if (dialog.GetFO(i)->FOFilePath == path)
                return i;
        return -1;
    };
    const int computerRow = row(TLText("TLShellComputer"));
    const int trashRow = row(trashFile);
    const int fileRow = row(Src + QStringLiteral("/b.txt"));
    ASSERT_GE(computerRow, 0) << "the address-bar name of an item without a path";
    ASSERT_GE(trashRow, 0) << "the parsing name of a file-system item";
    ASSERT_GE(fileRow, 0);

    // Colour is read from the name column and the strike-out from the path column, so both columns
    // are covered.
    auto color = [&](int r) { return dialog.VT->model()->index(r, 0).data(Qt::ForegroundRole).value<QColor>(); };
    auto struck = [&](int r) { return dialog.VT->model()->index(r, 1).data(Qt::FontRole).value<QFont>().strikeOut(); };

    // Works out FOVirtual and FOAllowed for all items under the given operation. Computer has no
    // path to copy from, so it is virtual and not allowed, while the trashed file can be copied
    // from where it now lies.
    dialog.CheckPossibilities(opCopy);
    EXPECT_TRUE(dialog.GetFO(computerRow)->FOVirtual);
    EXPECT_FALSE(dialog.GetFO(computerRow)->FOAllowed);
    EXPECT_EQ(color(computerRow), QColor(Qt::red));
    EXPECT_TRUE(struck(computerRow));
    EXPECT_TRUE(dialog.GetFO(trashRow)->FOAllowed);
    EXPECT_FALSE(dialog.GetFO(fileRow)->FOVirtual);
    EXPECT_NE(color(fileRow), QColor(Qt::red));
    EXPECT_FALSE(struck(fileRow));
    EXPECT_FALSE(dialog.AcceptsDrops()) << "no drops while an item is virtual";

    // The same items judged for links: the flags are computed afresh, so Computer becomes allowed
    // and the Trash entry does not. With no virtual item left, drops are accepted again.
    dialog.CheckPossibilities(opLink);
    EXPECT_FALSE(dialog.GetFO(computerRow)->FOVirtual) << "links need no path";
    EXPECT_TRUE(dialog.GetFO(computerRow)->FOAllowed);
    EXPECT_FALSE(dialog.GetFO(trashRow)->FOAllowed);
    EXPECT_TRUE(struck(trashRow));
    EXPECT_TRUE(dialog.AcceptsDrops());
}

TEST_F(FileOpDialog, DropsAddCopiesOfNewItemsOnlyAndRemovalTakesTheSelection)
{
    std::unique_ptr<TformFileOp> dialog(new TformFileOp(nullptr));
    Add(*dialog, Src + QStringLiteral("/b.txt"), true);
    dialog->OperationType = opMoveRename;
    // Nothing in act closes the dialog, so it is still up for the drops below.
    Show(*dialog, [](TformFileOp &) {});
    ASSERT_TRUE(dialog->AcceptsDrops());
    ASSERT_TRUE(WriteFile(Root + QStringLiteral("/0.txt"), "0"));

    // b.txt is listed already and comes twice more; 0.txt and c come once.
    TIDListArray lists;
    for (const char *rel : {"/src/b.txt", "/0.txt", "/src/c", "/src/b.txt"})
        lists.push_back(GetPIDLFromPath(Root + QLatin1String(rel)));
    // The lists are freed right after this call, so the drag data has to stand on its own from
    // here on.
    std::unique_ptr<QMimeData> data(MakeFilesMimeData(lists, false));
    ILFreeArray(lists);
    QWidget *viewport = dialog->VT->viewport();
    const QPoint at(5, 5);
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    // The events are sent straight to the viewport, without a real drag. Copy and move are both
    // offered, and the dialog must settle on copy: it merely lists the items, and a source told of
    // a move might remove its files.
    QCoreApplication::sendEvent(viewport, &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_EQ(enter.dropAction(), Qt::CopyAction);
    QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(drop.dropAction(), Qt::CopyAction);
    // One row was there and four items were dropped, but b.txt is in the list already and counts
    // once, which leaves three rows, sorted again after the drop.
    EXPECT_EQ(Shown(*dialog, 0), (QStringList{QStringLiteral("0.txt"), QStringLiteral("b.txt"), QStringLiteral("c")}));
    EXPECT_EQ(dialog->OperationType, opMoveRename) << "the operation chosen stays";

    // A drag that cannot copy is refused.
    QDragEnterEvent moveOnly(at, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &moveOnly);
    EXPECT_FALSE(moveOnly.isAccepted());

    // Remove selected: the button follows the selection.
    EXPECT_FALSE(dialog->spbtnRemoveSelected->isEnabled());
    auto *sel = dialog->VT->selectionModel();
    // Rows 0 and 2 are chosen with a gap between them. Removing row 0 shifts the others up by one,
    // so a removal that went on with the old index would miss c or take the wrong row; b.txt must
    // be what is left.
    sel->select(dialog->VT->model()->index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    sel->select(dialog->VT->model()->index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    EXPECT_TRUE(dialog->spbtnRemoveSelected->isEnabled());
    dialog->spbtnRemoveSelected->click();
    EXPECT_EQ(Shown(*dialog, 0), QStringList{QStringLiteral("b.txt")});
    // The selection went away with its rows, so the button has to be disabled again without a
    // further click.
    EXPECT_FALSE(dialog->spbtnRemoveSelected->isEnabled());
}

// ---- OK ---------------------------------------------------------------------------------

TEST_F(FileOpDialog, ARefusedOKHidesTheDialogForOneErrorAndKeepsWhatWasTyped)
{
    // Declared before the probe and outlives the dialog, which is freed by Cancel at the end.
    QWidget mainForm;
    TformFileOp *dialog = Filled(opCopy, Dst);
    QPointer<TformFileOp> guard(dialog);
    int created = 0;
    dialog->OnFrmFileOpCreated = [&](QObject *) { ++created; };
    dialog->ShowNonModal(&mainForm);
    ASSERT_TRUE(dialog->isVisible());
    // Installed after the dialog is up, so Texts holds just the messages of the OK clicks below.
    TVisibilityProbe probe(dialog);

    // A relative destination needs the current directory to be resolved against. With that
    // cleared, OK cannot tell which folder is meant and refuses.
    dialog->BEdDestination->setText(QStringLiteral("relative/sub"));
    dialog->CurrentDirectory.clear();
    dialog->btOK->click();
    EXPECT_EQ(probe.Texts, QStringList{QStringLiteral("The source path of the item is ambiguous\r\n"
                                                      "To avoid errors, please set the full destination path.")});
    // Exactly one message, and the dialog was hidden while it stood. Only afterwards is the dialog
    // shown again.
    EXPECT_EQ(probe.VisibleWhileAsked, QList<bool>{false});
    ASSERT_FALSE(guard.isNull());
    EXPECT_TRUE(dialog->isVisible()) << "shown again for correction";
    EXPECT_EQ(dialog->BEdDestination->text(), QStringLiteral("relative/sub"));
    // The second appearance of the dialog must not report it as created again.
    EXPECT_EQ(created, 1);
    EXPECT_FALSE(Worker.Seen);

    // Every item removed: nothing to handle.
    dialog->VT->selectAll();
    dialog->spbtnRemoveSelected->click();
    // A valid destination, so that this refusal can come only from the empty item list.
    dialog->BEdDestination->setText(Dst);
    dialog->btOK->click();
    // value(1) gives an empty string when no second message came, so the test fails with a
    // comparison instead of an index out of range.
    EXPECT_EQ(probe.Texts.value(1), QStringLiteral("There is no file to handle in this operation"));
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(Worker.Seen);
    dialog->btCancel->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
    EXPECT_FALSE(Worker.Seen) << "Cancel starts nothing";
}

TEST_F(FileOpDialog, TheDestinationIsCheckedAndTheTargetIsItsNearestExistingFolder)
{
    ASSERT_TRUE(NativeCreateDir(Root + QStringLiteral("/dst/sub")));
    ASSERT_TRUE(NativeCreateSymlink(Dst, Root + QStringLiteral("/linked")));
    struct TCase
    {
        // The text goes into the edit as it stands, blanks included: three blanks count as no
        // destination, and " / " is accepted as the root folder.
        QString Typed;
        QString CurrentDirectory;
        QString Error;    // empty: accepted
        // The path ends in one slash. An existing folder is passed in absolute, tidied form, while
        // a path that does not exist yet is kept as typed, even when it is relative.
        QString DestPath; // what the worker gets
        // The nearest folder that exists, found by climbing from the typed path. For
        // dst/new/deeper neither of the last two levels exists, so the target is dst; for
        // /no-such-top-folder-here/a/b the climb ends at the root.
        QString Target;   // the folder the target list names
    };
    const QString ambiguous = QStringLiteral("The source path of the item is ambiguous\r\n"
                                             "To avoid errors, please set the full destination path.");
    // With src as current directory ".." gives the temporary root, and "sub/./../sub" shrinks to
    // "sub". "../dst/sub/new" does not exist, so it stays relative for the worker while its target
    // is already the real dst/sub. The symbolic link keeps its own name and is not replaced by
    // dst.
    const TCase cases[] = {
        {QString(), Src, QStringLiteral("The destination path has not been specified"), {}, {}},
        {QStringLiteral("   "), Src, QStringLiteral("The destination path has not been specified"), {}, {}},
        {QStringLiteral("\\"), Src, QStringLiteral("Cannot create the folder\r\n\\"), {}, {}},
        {QStringLiteral("sub"), QString(), ambiguous, {}, {}},
        {QStringLiteral("."), QString(), ambiguous, {}, {}},
        {QStringLiteral(".."), Src, {}, Root + u'/', Root},
        {QStringLiteral(" / "), Src, {}, QStringLiteral("/"), QStringLiteral("/")},
        {Dst + QStringLiteral("/sub/./../sub"), Src, {}, Dst + QStringLiteral("/sub/"), Dst + QStringLiteral("/sub")},
        {Dst + QStringLiteral("/new/deeper"), Src, {}, Dst + QStringLiteral("/new/deeper/"), Dst},
        {QStringLiteral("../dst/sub/new"), Src, {}, QStringLiteral("../dst/sub/new/"), Dst + QStringLiteral("/sub")},
        {Root + QStringLiteral("/linked"),
         Src,
         {},
         Root + QStringLiteral("/linked/"),
         Root + QStringLiteral("/linked")},
        {QStringLiteral("/no-such-top-folder-here/a/b"),
         Src,
         {},
         QStringLiteral("/no-such-top-folder-here/a/b/"),
         QStringLiteral("/")},
    };
    for (const TCase &c : cases) {
        const std::string what = c.Typed.toStdString();
        // The fixture's record would otherwise still hold the worker of an earlier case, and the
        // refused cases rely on Seen being false.
        Worker = TWorkerSeen();
        TMessageApiDouble messages;
        std::unique_ptr<TformFileOp> dialog(Filled(opCopy, Dst));
        dialog->CurrentDirectory = c.CurrentDirectory;
        const int result = Show(*dialog, [&](TformFileOp &d) {
            d.BEdDestination->setText(c.Typed);
            d.btOK->click();
        });
        if (!c.Error.isEmpty()) {
            // Fatal, because the lines below read the first message.
            ASSERT_EQ(messages.Calls().size(), 1) << what;
            EXPECT_EQ(messages.Calls()[0].Text, c.Error) << what;
            EXPECT_EQ(messages.Calls()[0].Type, uint32_t(MB_OK | MB_ICONERROR)) << what;
            EXPECT_FALSE(Worker.Seen) << what;
            // A refused OK leaves the dialog open, so Show comes back without an accepted result.
            EXPECT_NE(result, int(QDialog::Accepted)) << what;
            continue;
        }
        EXPECT_TRUE(messages.Calls().isEmpty()) << what;
        ASSERT_TRUE(Worker.Seen) << what;
        EXPECT_EQ(result, int(QDialog::Accepted)) << what;
        EXPECT_EQ(Worker.DestPath, c.DestPath) << what;
        EXPECT_EQ(Worker.DestPathPIDL, c.Target) << what;
        // Handed on unchanged, since a relative DestPath has a meaning only together with this
        // directory.
        EXPECT_EQ(Worker.CurDir, c.CurrentDirectory) << what;
        EXPECT_FALSE(Worker.UseSystemClipboard) << what << ": a file-system target";
    }
}

TEST_F(FileOpDialog, TheWorkerGetsTheItemsOfItsKind)
{
    // A Trash entry cannot be linked: its slot stays empty in a shortcut creation.
    const QString doomed = Root + QStringLiteral("/xdg/home/gone.txt");
    ASSERT_TRUE(WriteFile(doomed, "g"));
    ASSERT_EQ(testsupport::Run(QStringLiteral("trash-put"), {doomed}).ExitCode, 0);
    struct TCase
    {
        int Operation;
        int Delete;
        TOperationKind Kind;
        // Chooses between ShowNonModal, where the dialog frees itself, and a modal show, where the
        // test deletes it.
        bool Background;
    };
    const TCase cases[] = {
        {TformFileOp::kOpCopy, 0, okCopy, false},
        {TformFileOp::kOpMove, 0, okMove, true},
        {TformFileOp::kOpDeletion, TformFileOp::kDelToBin, okRecycle, true},
        {TformFileOp::kOpDeletion, TformFileOp::kDelDefinitely, okKill, false},
        {TformFileOp::kOpShortcut, 0, okCreateShortcut, false},
    };
    // The order the worker must receive: that of the sorted list on screen, not that in which
    // Filled added the items.
    const QStringList sorted{Src + QStringLiteral("/A.txt"), Src + QStringLiteral("/b.txt"),
                             Src + QStringLiteral("/c")};
    for (const TCase &c : cases) {
        Worker = TWorkerSeen();
        // Each case starts as a copy and reaches its operation by clicks, so the choice on screen
        // is what decides the worker's kind.
        TformFileOp *dialog = Filled(opCopy, Dst, c.Background);
        PItemIDList trashEntry = nullptr;
        {
            // The block lets go of the trash folder and its enumerator before the dialog is used;
            // the item keeps what it needs.
            TShellFolderPtr trash;
            ASSERT_EQ(TLDesktopFolder->BindToObject(TLRecyclePIDL, &trash), S_OK);
            std::unique_ptr<IEnumIDList> e;
            ASSERT_EQ(trash->EnumObjects(SHCONTF_FOLDERS | SHCONTF_NONFOLDERS, &e), S_OK);
            PItemIDList child = nullptr;
            // The home is new for each test and one file was put into its trash, so the first
            // entry is that file.
            ASSERT_TRUE(e->Next(&child, nullptr));
            // Ownership goes to the dialog with the ListFOParams call below, so this list is not
            // freed here. The child was copied into it and is freed at once.
            trashEntry = ILCombine(TLRecyclePIDL, child);
            ILFree(child);
            // Sorted behind the files ("gone.txt" after "c").
            dialog->ListFOParams(dialog->AddFOToList(), trash, ILFindLastID(trashEntry), trashEntry, -1, true);
        }
        bool launched = false;
        dialog->OnFrmFileOpLaunched = [&](QObject *) { launched = true; };
        // An empty lambda still counts as a set function, which is all HasFollowUp needs in order
        // to show that the worker received it.
        dialog->ActionToPerformAtTerminate = [] {};
        QPointer<TformFileOp> guard(dialog);
        auto act = [&](TformFileOp &d) {
            // The delete group is enabled only for a deletion, so its button is clicked just in
            // those cases, after the operation.
            d.rgOperation->Button(c.Operation)->click();
            if (c.Operation == TformFileOp::kOpDeletion)
                d.rgDelete->Button(c.Delete)->click();
            d.btOK->click();
        };
        if (c.Background) {
            // Show ends in ShowModal and does not fit here, so the interceptor is set directly.
            // The dialog is still alive when act returns, because its deletion is merely
            // scheduled.
            TformFileOp::SetShowInterceptorForTests([&](TformFileOp &d, bool) {
                d.show();
                act(d);
                return 0;
            });
            dialog->ShowNonModal(nullptr);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_TRUE(guard.isNull()) << "a background dialog frees itself once the operation is started";
        } else {
            EXPECT_EQ(Show(*dialog, act), int(QDialog::Accepted));
            delete dialog;
        }
        const std::string what = std::to_string(int(c.Kind));
        ASSERT_TRUE(Worker.Seen) << what;
        EXPECT_TRUE(launched) << what;
        EXPECT_EQ(Worker.Kind, c.Kind) << what;
        EXPECT_TRUE(Worker.HasFollowUp) << what << ": the dialog's follow-up is the worker's";
        // The progress window stays on top for an operation in the foreground and not for one in
        // the background.
        EXPECT_EQ(Worker.ProgressOnTop, !c.Background) << what;
        EXPECT_EQ(Worker.Filter, QStringLiteral("*.*")) << what;
        EXPECT_EQ(Worker.CurDir, Src) << what;
        // A destination is filled in for deletions too, since the edit still holds the target the
        // dialog was opened with.
        EXPECT_EQ(Worker.DestPath, Dst + u'/') << what;
        EXPECT_EQ(Worker.DestPathPIDL, Dst) << what;
        // Items with a path travel as paths or as shortcut slots; the separate list of full item
        // lists stays empty in all five cases.
        EXPECT_TRUE(Worker.FullPIDLs.isEmpty()) << what;
        if (c.Kind == okCreateShortcut) {
            EXPECT_TRUE(Worker.Paths.isEmpty()) << what;
            // Four items give four slots. The Trash entry is last by name and cannot be linked, so
            // its slot is empty rather than left out, and the slots keep matching the rows of the
            // dialog.
            EXPECT_EQ(Worker.ShortcutSlots, sorted + QStringList{QString()}) << what;
        } else {
            // The Trash entry is a file of the trash, which every other kind takes.
            ASSERT_EQ(Worker.Paths.size(), 4) << what;
            // The first three are the files of src; the fourth path is compared only by its
            // folder, as the name inside the trash is not fixed.
            EXPECT_EQ(Worker.Paths.mid(0, 3), sorted) << what;
            EXPECT_TRUE(Worker.Paths[3].contains(QStringLiteral("/Trash/files/"))) << what;
            EXPECT_TRUE(Worker.ShortcutSlots.isEmpty()) << what;
        }
    }
}

TEST_F(FileOpDialog, AVirtualTargetOrItemGoesTheDropRoute)
{
    // The Trash as target: the items are recycled through its drop target.
    std::unique_ptr<TformFileOp> dialog(Filled(opCopy, QString()));
    // Filled got an empty path and left the target null, so the clone is the first list assigned.
    // A clone is needed because the dialog frees its target, while TLRecyclePIDL is shared by the
    // whole program.
    dialog->PIDLTarget = ILClone(TLRecyclePIDL);
    Show(*dialog, [](TformFileOp &d) { d.btOK->click(); });
    ASSERT_TRUE(Worker.Seen);
    EXPECT_EQ(Worker.Kind, okRecycle);
    // Set for a target that is not a folder of the file system, in contrast to the destination
    // test, where it stays false. The three paths are still handed over.
    EXPECT_TRUE(Worker.UseSystemClipboard);
    EXPECT_EQ(Worker.Paths.size(), 3);
}

TEST_F(FileOpDialog, EventsComeInOrder)
{
    QStringList events;
    // Set directly instead of through Show, so that the modal flag can be recorded as well.
    TformFileOp::SetShowInterceptorForTests([&](TformFileOp &d, bool modal) {
        events << (modal ? QStringLiteral("shown modal") : QStringLiteral("shown"));
        d.show();
        d.btOK->click();
        return d.result();
    });
    // Replaces the fixture's interceptor for this test, so Worker stays untouched. Returning false
    // keeps the move from running.
    TformFileOp::SetWorkerStartInterceptorForTests([&](TtrdFileOperations &w) {
        events << QStringLiteral("worker");
        if (TfrmFileOpProgr *window = w.ProgressWindow())
            window->EndPauseMs = 0;
        return false;
    });
    TformFileOp *dialog = Filled(opMoveRename, Dst);
    dialog->OnFrmFileOpCreated = [&](QObject *s) {
        events << QStringLiteral("created");
        EXPECT_EQ(s, dialog);
    };
    dialog->OnFrmFileOpLaunched = [&](QObject *) { events << QStringLiteral("launched"); };
    dialog->OnFrmFileOpDestroyed = [&](QObject *) { events << QStringLiteral("destroyed"); };
    EXPECT_EQ(dialog->ShowModal(), int(QDialog::Accepted));
    // Checked before the delete: closing the dialog has already freed the items and the target, so
    // a caller must not read them after ShowModal.
    EXPECT_EQ(dialog->FOCount(), 0) << "the items are freed when the dialog closes";
    EXPECT_EQ(dialog->PIDLTarget, nullptr);
    delete dialog;
    // The launch is announced before the worker is about to start, so a handler of that event
    // cannot count on a running operation. The end of the dialog comes last.
    EXPECT_EQ(events, (QStringList{QStringLiteral("created"), QStringLiteral("shown modal"), QStringLiteral("launched"),
                                   QStringLiteral("worker"), QStringLiteral("destroyed")}));
}

TEST_F(FileOpDialog, TheModalDialogReturnsOnlyAfterTheWorkerEnded)
{
    // The interim worker of a tree without the copy engine names no kind and copies nothing.
    if (TtrdFileOperations::OperationWord(okCopy).isEmpty())
        GTEST_SKIP() << "the copy engine is not in this build";
    // Lets the worker really run; the interceptor still records it and takes the closing pause
    // away.
    RunWorkers = true;
    ASSERT_TRUE(WriteFile(Src + QStringLiteral("/big.bin"), QByteArray(3 * 1024 * 1024, 'x')));
    auto *dialog = new TformFileOp(nullptr);
    dialog->CurrentDirectory = Src;
    Add(*dialog, Src + QStringLiteral("/big.bin"), false);
    Add(*dialog, Src + QStringLiteral("/b.txt"), true);
    dialog->PIDLTarget = GetPIDLFromPath(Dst);
    dialog->OperationType = opCopy;
    int followUps = 0;
    bool visibleAtTheEnd = true;
    // The action reads the dialog, so it must have run before the delete below. It is also the
    // moment at which visibility is checked, because the operation has just ended then.
    dialog->ActionToPerformAtTerminate = [&] {
        ++followUps;
        visibleAtTheEnd = dialog->isVisible();
    };
    EXPECT_EQ(Show(*dialog, [&](TformFileOp &d) { d.btOK->click(); }), int(QDialog::Accepted));
    delete dialog;
    // Nothing is waited for here: the copy is over once OK returns.
    EXPECT_TRUE(ReadFile(Dst + QStringLiteral("/big.bin")) == QByteArray(3 * 1024 * 1024, 'x'));
    // Short enough for EXPECT_EQ. The large file is compared inside EXPECT_TRUE, so a mismatch
    // does not print megabytes of content.
    EXPECT_EQ(ReadFile(Dst + QStringLiteral("/b.txt")), QByteArray("b"));
    EXPECT_EQ(followUps, 1);
    EXPECT_FALSE(visibleAtTheEnd) << "hidden while the operation runs";
}

// ---- Recent destinations -------------------------------------------------------------------

TEST_F(FileOpDialog, RecentDestinationsAreNewestFirstWithoutRepeatsOrBlanks)
{
    struct TCase
    {
        QStringList Before;
        QString Pushed;
        QStringList After;
    };
    // Fifty entries, the most the list keeps, so that one more has to push the oldest out.
    QStringList full;
    for (int i = 1; i <= 50; ++i)
        full << QStringLiteral("/d%1/").arg(i);
    // A known entry moves to the front instead of being repeated. Case matters: /A/ and /a/ are
    // two folders. An empty path changes nothing. On the full list a new entry drops /d50/, and
    // pushing /d50/ itself leaves the same tail, /d1/ to /d49/, because it was taken from the end.
    const TCase cases[] = {
        {{}, QStringLiteral("/a/"), {QStringLiteral("/a/")}},
        {{QStringLiteral("/a/"), QStringLiteral("/b/")},
         QStringLiteral("/b/"),
         {QStringLiteral("/b/"), QStringLiteral("/a/")}},
        {{QStringLiteral("/a/")}, QStringLiteral("/A/"), {QStringLiteral("/A/"), QStringLiteral("/a/")}},
        {{QStringLiteral("/a/")}, QString(), {QStringLiteral("/a/")}},
        {full, QStringLiteral("/new/"), QStringList{QStringLiteral("/new/")} + full.mid(0, 49)},
        {full, QStringLiteral("/d50/"), QStringList{QStringLiteral("/d50/")} + full.mid(0, 49)},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(ts::PushRecentDestination(c.Before, c.Pushed), c.After) << c.Pushed.toStdString();

    // Stored as Rec1..Rec50: blanks and gaps skipped, the old section replaced.
    {
        // Rec2 is blank, Rec3 is missing and Rec51 lies beyond the last number that is read, so of
        // four stored values two must come back. Reading goes on past the gap and finds Rec4.
        TMemIniFile ini(Ini);
        ini.WriteString(ts::kRecentDestSection, QStringLiteral("Rec1"), QStringLiteral("/one/"));
        ini.WriteString(ts::kRecentDestSection, QStringLiteral("Rec2"), QString());
        ini.WriteString(ts::kRecentDestSection, QStringLiteral("Rec4"), QStringLiteral("/four/"));
        ini.WriteString(ts::kRecentDestSection, QStringLiteral("Rec51"), QStringLiteral("/beyond/"));
        ini.UpdateFile();
    }
    EXPECT_EQ(ts::LoadRecentDestinations(Ini), (QStringList{QStringLiteral("/one/"), QStringLiteral("/four/")}));
    // What the archive dialogs call shares the list with this one.
    ASSERT_TRUE(ts::AddRecentDestination(Ini, QStringLiteral("/four/")));
    // Adding /four/ moves it ahead of /one/ and the section is written anew, numbered from Rec1
    // without gaps. Rec4 and Rec51 have to disappear, or old values would be read again later.
    EXPECT_EQ(IniValue(ts::kRecentDestSection, QStringLiteral("Rec1")), QStringLiteral("/four/"));
    EXPECT_EQ(IniValue(ts::kRecentDestSection, QStringLiteral("Rec2")), QStringLiteral("/one/"));
    EXPECT_EQ(IniValue(ts::kRecentDestSection, QStringLiteral("Rec4")), QStringLiteral("<none>"));
    EXPECT_EQ(IniValue(ts::kRecentDestSection, QStringLiteral("Rec51")), QStringLiteral("<none>"));
}

TEST_F(FileOpDialog, ACopyPutsItsDestinationFirstAndADeletionLeavesTheListAlone)
{
    // Each call puts its path first, so the one added second leads the list in before.
    ASSERT_TRUE(ts::AddRecentDestination(Ini, Dst + u'/'));
    ASSERT_TRUE(ts::AddRecentDestination(Ini, QStringLiteral("/elsewhere/")));
    const QStringList before{QStringLiteral("/elsewhere/"), Dst + u'/'};

    // Both deletions are given dst as target and the destination edit holds it, yet OK must not
    // record it as recently used.
    for (const TOperationBetweenFrames op : {opRecycle, opKill}) {
        std::unique_ptr<TformFileOp> dialog(Filled(op, Dst));
        Show(*dialog, [](TformFileOp &d) { d.btOK->click(); });
        EXPECT_TRUE(Worker.Seen);
        EXPECT_EQ(ts::LoadRecentDestinations(Ini), before) << int(op);
    }

    // The drop-down offers the list as stored; choosing an entry fills the edit.
    std::unique_ptr<TformFileOp> dialog(Filled(opCopy, Src));
    Show(*dialog, [&](TformFileOp &d) {
        EXPECT_EQ(d.RecentDestinations(), before);
        d.BEdDestinationButton->click();
        ASSERT_TRUE(d.FormEditPathList->isVisible());
        // No entry is preselected when the list opens, so the edit changes only through a choice.
        EXPECT_EQ(d.FormEditPathList->ItemIndex(), -1);
        EXPECT_GE(d.FormEditPathList->width(), d.BEdDestination->width());
        QListWidget *list = d.FormEditPathList->SpTBXListBox;
        // The second entry is dst followed by a slash. It is clicked where the list really draws
        // it, which also tests that the popup reacts to a single click and closes.
        const QRect second = list->visualItemRect(list->item(1));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, second.center());
        EXPECT_FALSE(d.FormEditPathList->isVisible());
        EXPECT_EQ(d.BEdDestination->text(), Dst + u'/');
        d.btOK->click();
    });
    // OK has pushed the chosen path to the front. The list still has two entries, since the path
    // was already in it.
    EXPECT_EQ(ts::LoadRecentDestinations(Ini), (QStringList{Dst + u'/', QStringLiteral("/elsewhere/")}))
        << "moved up, not repeated";
}

TEST_F(FileOpDialog, TheFolderPickerStartsAtTheDestinationAndFillsIt)
{
    QString startedIn, title;
    // Stands in for the folder picker: it notes how the picker was set up, supplies a choice and
    // answers true as if it had been accepted, so no picker waits for a user.
    SetSelectDirectoryHookForTests([&](QFileDialog &picker, QStringList &chosen) {
        startedIn = picker.directory().absolutePath();
        title = picker.windowTitle();
        chosen = {Root};
        return true;
    });
    std::unique_ptr<TformFileOp> dialog(Filled(opCopy, Dst));
    Show(*dialog, [](TformFileOp &d) { d.BEdDestinationSubEditButton0->click(); });
    // The picker opens at the folder in the destination edit, not at the dialog's current
    // directory, which is src here.
    EXPECT_EQ(startedIn, Dst);
    EXPECT_EQ(title, QStringLiteral("Select a folder"));
    EXPECT_EQ(dialog->BEdDestination->text(), Root);
}

// ---- Settings of the window -------------------------------------------------------------------

TEST_F(FileOpDialog, SizeIsStoredAt96DpiAndTheDetailsPanelRemembered)
{
    // Twice 96 dpi, so stored sizes are doubled on screen: 600 by 700 becomes 1200 by 1400. On
    // closing they are halved again.
    SetPxlDPIScreenDpi(192);
    {
        TMemIniFile ini(Ini);
        ini.WriteInteger(QStringLiteral("FileOp"), QStringLiteral("FormWidth"), 600);
        ini.WriteInteger(QStringLiteral("FileOp"), QStringLiteral("FormHeight"), 700);
        ini.WriteBool(QStringLiteral("FileOp"), QStringLiteral("DetailsVisible"), true);
        ini.UpdateFile();
    }
    {
        std::unique_ptr<TformFileOp> dialog(Filled(opCopy, Dst));
        Show(*dialog, [](TformFileOp &d) {
            EXPECT_EQ(d.width(), 1200);
            EXPECT_EQ(d.height(), 1400);
            EXPECT_EQ(d.RollPanel1->RollState(), rsExpanded);
            EXPECT_TRUE(d.ShowDetails);
            d.resize(1300, 1500);
            // The layout is applied at once, so the panel has its height for the new window size
            // before it is rolled up.
            d.layout()->activate();
            d.RollPanel1->SetRollState(rsCollapsed);
            // The handler is called by hand after the state was set, as a click on the header
            // would do, so that the dialog takes notice of the rolled-up panel.
            d.RollPanel1->OnHeaderClick(d.RollPanel1);
            EXPECT_FALSE(d.ShowDetails);
            // Cancel stores the window settings as well; saving them does not depend on OK.
            d.btCancel->click();
        });
    }
    const int storedHeight = TMemIniFile(Ini).ReadInteger(QStringLiteral("FileOp"), QStringLiteral("FormHeight"), 0);
    // 1300 pixels at 192 dpi are 650 at 96 dpi.
    EXPECT_EQ(IniValue(QStringLiteral("FileOp"), QStringLiteral("FormWidth")), QStringLiteral("650"));
    EXPECT_GT(storedHeight, 0);
    // Without rolling up, a height of 1500 would have been stored as 750.
    EXPECT_LT(storedHeight, 750) << "the rolled-up panel took its height with it";
    EXPECT_EQ(IniValue(QStringLiteral("FileOp"), QStringLiteral("DetailsVisible")), QStringLiteral("0"));

    // 0 keeps the design size; the details stay rolled up.
    {
        TMemIniFile ini(Ini);
        // Just the width is reset. DetailsVisible is still 0 from the dialog closed above, which
        // is why the panel is expected to be collapsed.
        ini.WriteInteger(QStringLiteral("FileOp"), QStringLiteral("FormWidth"), 0);
        ini.UpdateFile();
    }
    TformFileOp fresh(nullptr);
    // Taken before the dialog is shown, so it is the size the dialog gives itself, to be compared
    // with the size on screen.
    const int designWidth = fresh.width();
    Show(fresh, [&](TformFileOp &d) {
        EXPECT_EQ(d.width(), designWidth);
        EXPECT_EQ(d.RollPanel1->RollState(), rsCollapsed);
    });
}

TEST_F(FileOpDialog, TheDetailsPanelRollsTheWindowWithItAndGrowsWithIt)
{
    std::unique_ptr<TformFileOp> dialog(Filled(opCopy, Dst));
    Show(*dialog, [](TformFileOp &d) {
        QCoreApplication::processEvents();
        // Measured after the events were processed, since the layout settles its sizes only then;
        // a height read earlier might not be the final one.
        const int listBefore = d.VT->height();
        d.resize(d.width(), d.height() + 200);
        QCoreApplication::processEvents();
        EXPECT_EQ(d.VT->height(), listBefore + 200) << "the item list takes what the window gains";

        const int tall = d.height();
        const int panel = d.RollPanel1->height();
        emit d.RollPanel1->PanelHeader->clicked();
        QCoreApplication::processEvents();
        EXPECT_FALSE(d.ShowDetails);
        // The window loses what the panel loses, namely all of it except the header. With a panel
        // of 300 and a header of 20, for example, the window becomes 280 lower.
        EXPECT_EQ(d.height(), tall - (panel - d.RollPanel1->HeaderHeight()));
        emit d.RollPanel1->PanelHeader->clicked();
        QCoreApplication::processEvents();
        EXPECT_TRUE(d.ShowDetails);
        // Rolling down again has to give back exactly the same heights, so that repeated clicks do
        // not make the window creep.
        EXPECT_EQ(d.height(), tall);
        EXPECT_EQ(d.RollPanel1->height(), panel);
    });
}

TEST_F(FileOpDialog, WithoutLoadedSettingsTheInterfaceFontComesFromTheMainIni)
{
    // An empty path is what puts the dialog on its fallback, the main ini. Had the settings been
    // loaded in this process, the test would prove nothing.
    ASSERT_TRUE(ts::IniPath.isEmpty()) << "this process never loaded the settings";
    {
        TMemIniFile ini(Ini);
        ini.WriteBool(QStringLiteral("General"), QStringLiteral("GUIFontUseSystem"), false);
        ini.WriteString(QStringLiteral("General"), QStringLiteral("GUIFont"), QStringLiteral("DejaVu Serif"));
        ini.WriteInteger(QStringLiteral("General"), QStringLiteral("GUIFontSize"), 15);
        ini.UpdateFile();
    }
    std::unique_ptr<TformFileOp> dialog(Filled(opCopy, Dst));
    Show(*dialog, [](TformFileOp &d) {
        EXPECT_EQ(d.font().family(), QStringLiteral("DejaVu Serif"));
        EXPECT_EQ(d.font().pointSize(), 15);
        // The item list is checked separately, because it has to follow the dialog's font as well.
        EXPECT_EQ(d.VT->font().pointSize(), 15);
    });

    // The system font when the user keeps it.
    {
        TMemIniFile ini(Ini);
        // Only the switch is turned; font name and size 15 are still in the ini and have to be
        // ignored now.
        ini.WriteBool(QStringLiteral("General"), QStringLiteral("GUIFontUseSystem"), true);
        ini.UpdateFile();
    }
    // A second dialog is needed, since it is a new one that has to pick up the changed ini.
    std::unique_ptr<TformFileOp> plain(Filled(opCopy, Dst));
    Show(*plain, [](TformFileOp &d) { EXPECT_EQ(d.font().pointSize(), QApplication::font().pointSize()); });
}

TEST_F(FileOpDialog, NonModalDialogShowsOnceAndFreesItselfWhenClosed)
{
    QWidget mainForm;
    int created = 0, destroyed = 0;
    auto *dialog = new TformFileOp(nullptr);
    dialog->OnFrmFileOpCreated = [&](QObject *) { ++created; };
    dialog->OnFrmFileOpDestroyed = [&](QObject *) { ++destroyed; };
    // No target is set, so the dialog also has to open without a destination.
    Add(*dialog, Src + QStringLiteral("/b.txt"), true);
    QPointer<TformFileOp> guard(dialog);
    dialog->ShowNonModal(&mainForm);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(dialog->isModal());
    // The constructor was given no parent; ShowNonModal sets the main form as the owner.
    EXPECT_EQ(dialog->parentWidget(), &mainForm);
    dialog->hide();
    dialog->show();
    EXPECT_EQ(created, 1) << "created once, however often shown";
    dialog->btCancel->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Cancel closes the dialog, which frees itself once the posted deletion is carried out; the
    // test must not delete it.
    EXPECT_TRUE(guard.isNull());
    EXPECT_EQ(destroyed, 1);
    // The ini held no such value before, so the 1 was written on closing, with the details panel
    // still open as it is by default.
    EXPECT_EQ(IniValue(QStringLiteral("FileOp"), QStringLiteral("DetailsVisible")), QStringLiteral("1"))
        << "closing saves the settings";
}

TEST_F(FileOpDialog, ADialogFreedWhileShownWithTheDestinationFocusedEndsCleanly)
{
    // The caller frees a modal dialog after it closed, but nothing stops one
    // from going while still up, its destination edit holding the focus.
    std::unique_ptr<TformFileOp> dialog(Filled(opCopy, Dst));
    // Activating the window and processing the events settles the focus, so that the edit really
    // holds it when the dialog is destroyed.
    Show(*dialog, [](TformFileOp &d) {
        d.activateWindow();
        QCoreApplication::processEvents();
        EXPECT_EQ(d.focusWidget(), d.BEdDestination);
    });
    // Show returned without closing the dialog, so it is destroyed while visible and the edit
    // loses its focus during the destruction. The test passes if that goes through without a
    // crash.
    dialog.reset();
}

TEST_F(FileOpDialog, TheRealModalLoopOutlivesTheHidingOfARefusal)
{
    // Hiding a dialog ends exec(): the dialog runs its own loop so that a
    // refused OK can hide it for the error and show it again.
    TMessageApiDouble messages;
    std::unique_ptr<TformFileOp> dialog(Filled(opCopy, Dst));
    // Set inside the timers and checked after ShowModal has returned, because the test itself is
    // blocked in the loop until then.
    bool refused = false, stillUp = false, cancelled = false;
    // No show interceptor is set, so ShowModal runs its real loop, and this timer fires once that
    // loop is turning.
    QTimer::singleShot(0, dialog.get(), [&] {
        // An empty destination is refused with one message, which the double answers at once. The
        // dialog is hidden for it and must be visible again when click returns.
        dialog->BEdDestination->clear();
        dialog->btOK->click();
        refused = messages.Calls().size() == 1;
        stillUp = dialog->isVisible();
        // Posted from within the loop, so it fires only if the loop is still running after the
        // dialog was hidden and shown again. Had the hiding ended the loop, cancelled would stay
        // false.
        QTimer::singleShot(0, dialog.get(), [&] {
            cancelled = true;
            dialog->btCancel->click();
        });
    });
    // Never left waiting, whatever happens above.
    QTimer::singleShot(10000, dialog.get(), [&] { dialog->done(QDialog::Rejected); });
    // Cancel and the emergency timer both end in Rejected, so the result alone does not tell them
    // apart; cancelled does.
    EXPECT_EQ(dialog->ShowModal(), int(QDialog::Rejected));
    EXPECT_TRUE(refused);
    EXPECT_TRUE(stillUp);
    EXPECT_TRUE(cancelled) << "the loop ran on until Cancel";
    EXPECT_FALSE(Worker.Seen);
}

// The operation confirmation dialog: the item records it fills and owns,
// its sorted list, the names it shows, the order of its events and the
// request OK hands over.
#include "../support/MessageApiDouble.h"
#include "../support/TestSupport.h"

#include "fileops/frmFileOp.h"
#include "foundation/libTLPIDLFcts.h"
#include "foundation/uFileOperationRequest.h"
#include "platform/lang/TLLanguage.h"
#include "platform/nativefs/TLNativeFS.h"
#include "platform/shellns/TLShellFolders.h"
#include "platform/shellns/TLTrash.h"

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

// Restores the built-in request handler and the real showing of dialogs.
struct TScopedHooks
{
    TScopedHooks() = default;
    ~TScopedHooks()
    {
        SetFileOperationRequestHandler({});
        TformFileOp::SetShowInterceptorForTests({});
    }
};

// The request handler a test installs is only reached once the request
// engine is in: until then the probe answers false.
bool RequestHandlersAreReached()
{
    const TFileOperationRequestHandler previous =
        SetFileOperationRequestHandler([](const TFileOperationRequest &) { return true; });
    TFileOperationRequest probe;
    probe.Operation = opNone;
    const bool reached = RequestFileOperation(probe);
    SetFileOperationRequestHandler(previous);
    return reached;
}

struct TParentAndLast
{
    TShellFolderPtr Parent;
    PCItemIDList Last = nullptr;
};

TParentAndLast ParentOf(PCItemIDList absolute)
{
    TParentAndLast r;
    EXPECT_TRUE(SUCCEEDED(SHBindToParent(absolute, TLDesktopFolder, &r.Parent, &r.Last)));
    return r;
}

bool PointsInto(PCItemIDList p, PCItemIDList list)
{
    const auto *b = reinterpret_cast<const char *>(list);
    const auto *at = reinterpret_cast<const char *>(p);
    return list && at >= b && at < b + ILGetSize(list);
}

class FileOpDialog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitGlobalVariables();
        ASSERT_TRUE(FTmp.isValid());
        Root = FTmp.path();
        ASSERT_TRUE(WriteFile(Root + QStringLiteral("/b.txt"), "b"));
        ASSERT_TRUE(WriteFile(Root + QStringLiteral("/A.txt"), "a"));
        ASSERT_TRUE(NativeCreateDir(Root + QStringLiteral("/c")));
    }

    // Adds the item of path as the model does: its own copy of the list.
    void Add(TformFileOp &dialog, const QString &path, bool sort, int32_t imageIndex = -1)
    {
        TOwnedPidl list(GetPIDLFromPath(path));
        ASSERT_NE(list.P, nullptr) << path.toStdString();
        const TParentAndLast p = ParentOf(list.P);
        // The relative list given points into the caller's list, which goes
        // away below: the dialog must not keep it.
        dialog.ListFOParams(dialog.AddFOToList(), p.Parent, p.Last, ILClone(list.P), imageIndex, sort);
    }

    QStringList ShownPaths(TformFileOp &dialog)
    {
        auto *list = dialog.findChild<QTreeWidget *>(QStringLiteral("lvItems"));
        EXPECT_NE(list, nullptr);
        QStringList out;
        for (int i = 0; list && i < list->topLevelItemCount(); ++i)
            out << list->topLevelItem(i)->text(1);
        return out;
    }

    QTemporaryDir FTmp;
    QString Root;
    TScopedHooks FHooks;
};

} // namespace

TEST_F(FileOpDialog, ControlsAndCaption)
{
    TformFileOp dialog(nullptr);
    EXPECT_EQ(dialog.objectName(), QStringLiteral("formFileOp"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Operation confirmation"));
    for (const char *name : {"lvItems", "btnOK", "btnCancel"})
        EXPECT_NE(dialog.findChild<QWidget *>(QLatin1String(name)), nullptr) << name;
    EXPECT_NE(dialog.findChild<QLabel *>(QStringLiteral("lblTarget")), nullptr);
}

TEST_F(FileOpDialog, ItemsOwnTheirListsAndAreShownSortedOnlyWithTheLastOne)
{
    auto *dialog = new TformFileOp(nullptr);
    Add(*dialog, Root + QStringLiteral("/c"), false);
    Add(*dialog, Root + QStringLiteral("/b.txt"), false, 7);
    EXPECT_TRUE(ShownPaths(*dialog).isEmpty()) << "nothing shown before the last item";
    Add(*dialog, Root + QStringLiteral("/A.txt"), true);

    EXPECT_EQ(ShownPaths(*dialog), (QStringList{Root + QStringLiteral("/A.txt"), Root + QStringLiteral("/b.txt"),
                                                Root + QStringLiteral("/c")}));
    ASSERT_EQ(dialog->Items().size(), 3);
    for (const TFileOperated &item : dialog->Items()) {
        EXPECT_TRUE(PointsInto(item.SimplePIDL, item.FullPIDL)) << item.FilePath.toStdString();
        EXPECT_TRUE(ILIsEqual(ILFindLastID(item.FullPIDL), item.SimplePIDL));
        EXPECT_EQ(item.DisplayName, item.FilePath.mid(Root.size() + 1));
        EXPECT_FALSE(item.IsVirtual);
    }
    EXPECT_EQ(dialog->Items()[1].ImageIndex, 7) << "a given index is kept";
    EXPECT_GE(dialog->Items()[0].ImageIndex, 0) << "-1 is looked up";

    // Refilling an entry frees the list it held; an entry that does not
    // exist still takes the list given (checked under the address sanitizer).
    TOwnedPidl again(GetPIDLFromPath(Root + QStringLiteral("/c")));
    const TParentAndLast p = ParentOf(again.P);
    dialog->ListFOParams(0, p.Parent, p.Last, ILClone(again.P), -1, false);
    dialog->ListFOParams(99, p.Parent, p.Last, ILClone(again.P), -1, false);
    dialog->ListFOParams(-1, p.Parent, p.Last, ILClone(again.P), -1, false);
    dialog->PIDLTarget = GetPIDLFromPath(Root);
    delete dialog;
}

TEST_F(FileOpDialog, PathsOfFileSystemItemsAndAddressNamesOfVirtualOnes)
{
    // A Trash entry is a file of the trash; Computer has no path at all.
    TScopedXdgHome home(Root + QStringLiteral("/xdg"));
    ASSERT_TRUE(QDir().mkpath(Root + QStringLiteral("/xdg/home/.local/share")));
    const QString doomed = Root + QStringLiteral("/xdg/home/gone.txt");
    ASSERT_TRUE(WriteFile(doomed, "g"));
    ASSERT_EQ(testsupport::Run(QStringLiteral("trash-put"), {doomed}).ExitCode, 0);

    TformFileOp dialog(nullptr);
    TOwnedPidl computer(ILCreateVirtualFolder(CLSID_MyComputer));
    dialog.ListFOParams(dialog.AddFOToList(), TLDesktopFolder, computer.P, ILClone(computer.P), -1, false);

    TOwnedPidl trash(ILCreateVirtualFolder(CLSID_RecycleBin));
    TShellFolderPtr trashFolder;
    ASSERT_EQ(TLDesktopFolder->BindToObject(trash.P, &trashFolder), S_OK);
    std::unique_ptr<IEnumIDList> e;
    ASSERT_EQ(trashFolder->EnumObjects(SHCONTF_FOLDERS | SHCONTF_NONFOLDERS, &e), S_OK);
    PItemIDList child = nullptr;
    QString expectedTrashPath;
    while (e->Next(&child, nullptr)) {
        PItemIDList full = ILCombine(trash.P, child);
        TTrashEntry entry;
        if (ShellTrashEntryOf(full, &entry) && entry.OriginalPath == doomed) {
            expectedTrashPath = entry.FilePath();
            dialog.ListFOParams(dialog.AddFOToList(), trashFolder, ILFindLastID(full), full, -1, false);
        } else {
            ILFree(full);
        }
        ILFree(child);
    }
    ASSERT_FALSE(expectedTrashPath.isEmpty());
    Add(dialog, Root + QStringLiteral("/b.txt"), true);

    QStringList paths;
    for (const TFileOperated &item : dialog.Items())
        paths << item.FilePath;
    EXPECT_TRUE(paths.contains(TLText("TLShellComputer"))) << "address-bar name";
    EXPECT_TRUE(paths.contains(expectedTrashPath)) << "parsing name";
    EXPECT_TRUE(paths.contains(Root + QStringLiteral("/b.txt")));
    for (const TFileOperated &item : dialog.Items()) {
        if (item.FilePath == TLText("TLShellComputer")) {
            EXPECT_TRUE(item.IsVirtual);
        }
    }
}

TEST_F(FileOpDialog, EventsComeInOrderAndOKHandsTheRequestOver)
{
    if (!RequestHandlersAreReached())
        FAIL() << "the file-operation request does not reach installed handlers";

    QStringList events;
    TFileOperationRequest seen;
    QStringList seenSources;
    QString seenTarget;
    SetFileOperationRequestHandler([&](const TFileOperationRequest &r) {
        events << QStringLiteral("request");
        seen = r;
        for (PCItemIDList s : r.Sources)
            seenSources << GetPathNameFromAbsoluteID(s);
        seenTarget = GetPathNameFromAbsoluteID(r.Target);
        return true;
    });
    TformFileOp::SetShowInterceptorForTests([&](TformFileOp &d, bool modal) {
        events << (modal ? QStringLiteral("shown modal") : QStringLiteral("shown"));
        EXPECT_EQ(d.findChild<QLabel *>(QStringLiteral("lblTarget"))->text(), Root + QStringLiteral("/c"));
        d.findChild<QPushButton *>(QStringLiteral("btnOK"))->click();
        return d.result();
    });

    auto *dialog = new TformFileOp(nullptr);
    dialog->OnFrmFileOpCreated = [&](QObject *s) {
        events << QStringLiteral("created");
        EXPECT_EQ(s, dialog);
    };
    dialog->OnFrmFileOpLaunched = [&](QObject *) { events << QStringLiteral("launched"); };
    dialog->OnFrmFileOpDestroyed = [&](QObject *) { events << QStringLiteral("destroyed"); };
    dialog->ActionToPerformAtTerminate = [&] { events << QStringLiteral("follow-up"); };
    Add(*dialog, Root + QStringLiteral("/b.txt"), false);
    Add(*dialog, Root + QStringLiteral("/A.txt"), true);
    dialog->PIDLTarget = GetPIDLFromPath(Root + QStringLiteral("/c"));
    dialog->OperationType = opMoveRename;
    dialog->DoOnBackGround = true;
    EXPECT_EQ(dialog->ShowModal(), int(QDialog::Accepted));
    delete dialog;

    EXPECT_EQ(events,
              (QStringList{QStringLiteral("created"), QStringLiteral("shown modal"), QStringLiteral("request"),
                           QStringLiteral("launched"), QStringLiteral("follow-up"), QStringLiteral("destroyed")}));
    EXPECT_EQ(seen.Operation, opMoveRename);
    EXPECT_TRUE(seen.Background);
    EXPECT_EQ(seenSources, (QStringList{Root + QStringLiteral("/A.txt"), Root + QStringLiteral("/b.txt")}))
        << "in the dialog's order";
    EXPECT_EQ(seenTarget, Root + QStringLiteral("/c"));
}

TEST_F(FileOpDialog, ARefusedRequestIsReportedAndNothingIsLaunched)
{
    TMessageApiDouble messages;
    SetFileOperationRequestHandler([](const TFileOperationRequest &) { return false; });
    bool launched = false, followUp = false;
    TformFileOp::SetShowInterceptorForTests([](TformFileOp &d, bool) {
        d.findChild<QPushButton *>(QStringLiteral("btnOK"))->click();
        return d.result();
    });
    TformFileOp dialog(nullptr);
    dialog.OnFrmFileOpLaunched = [&](QObject *) { launched = true; };
    dialog.ActionToPerformAtTerminate = [&] { followUp = true; };
    Add(dialog, Root + QStringLiteral("/b.txt"), true);
    dialog.PIDLTarget = GetPIDLFromPath(Root + QStringLiteral("/c"));
    dialog.OperationType = opCopy;
    EXPECT_EQ(dialog.ShowModal(), int(QDialog::Rejected));
    EXPECT_FALSE(launched);
    EXPECT_FALSE(followUp);
    ASSERT_EQ(messages.Calls().size(), 1);
    EXPECT_EQ(messages.Calls()[0].Text, QStringLiteral("An error occured during the operation."));
}

TEST_F(FileOpDialog, NonModalDialogShowsOnceAndFreesItselfWhenClosed)
{
    QWidget mainForm;
    int created = 0, destroyed = 0;
    auto *dialog = new TformFileOp(nullptr);
    dialog->OnFrmFileOpCreated = [&](QObject *) { ++created; };
    dialog->OnFrmFileOpDestroyed = [&](QObject *) { ++destroyed; };
    Add(*dialog, Root + QStringLiteral("/b.txt"), true);
    QPointer<TformFileOp> guard(dialog);
    dialog->ShowNonModal(&mainForm);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(dialog->isModal());
    EXPECT_EQ(dialog->parentWidget(), &mainForm);
    dialog->hide();
    dialog->show();
    EXPECT_EQ(created, 1) << "created once, however often shown";
    dialog->findChild<QPushButton *>(QStringLiteral("btnCancel"))->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
    EXPECT_EQ(destroyed, 1);
}

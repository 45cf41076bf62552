// The panel controller's requests to its current model, the operations from
// one panel towards the other, and the archive, real-file, FTP and search
// bridges, over real folders with stand-ins for the archive, FTP and search
// models.
#include "../support/ControllerFakes.h"
#include "../support/MessageApiDouble.h"
#include "../support/ModelFakes.h"
#include "../support/TestSupport.h"

#include "foundation/libFileFolderFcts.h"
#include "foundation/libTLPIDLFcts.h"
#include "models/frmLVControler.h"
#include "platform/core/TLExceptions.h"
#include "platform/lang/TLLanguage.h"
#include "platform/nativefs/TLNativeFS.h"
#include "platform/nativefs/TLNativePath.h"
#include "settings/TrovelanderSetting.h"

#include <QObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

TFTPSettings Settings(const QString &host)
{
    TFTPSettings s;
    s.TargetHost = host;
    s.TargetPort = QStringLiteral("21");
    return s;
}

// One panel: its list layer and its controller.
struct TPanel
{
    TFakeLVSyncsManager Lv;
    QObject Window;
    // Must stay the last member: it is built with the addresses of the two above, so they have to
    // exist before it and outlive it.
    TFrmLVControler Ctl{&Lv, &Window};
};

class ControllerOps : public ::testing::Test
{
protected:
    QTemporaryDir Tmp;
    std::unique_ptr<TScopedEnv> TmpDir;
    std::unique_ptr<TScopedControllerFakes> Fakes;
    std::unique_ptr<TPanel> Left, Right;
    QString Root;

    void SetUp() override
    {
        InitGlobalVariables();
        ASSERT_TRUE(Tmp.isValid());
        Root = Tmp.path();
        // Work folders go below the test's own folder.
        ASSERT_TRUE(NativeCreateDir(Root + QStringLiteral("/tmp")));
        TmpDir = std::make_unique<TScopedEnv>("TMPDIR", ToNativePath(Root + QStringLiteral("/tmp")));
        Fakes = std::make_unique<TScopedControllerFakes>();
        // The search bridges are checked against the fake search model.
        Fakes->UseFakeSearchModel();
        Left = std::make_unique<TPanel>();
        Right = std::make_unique<TPanel>();
    }
    void TearDown() override
    {
        Left.reset();
        Right.reset();
        Fakes.reset();
        TmpDir.reset();
    }

    // Writes a one-byte file and returns its absolute path. The parent folder is made on first
    // need, so "src/one.txt" creates "src" and a later "src/two.txt" finds it there. It uses
    // EXPECT rather than ASSERT because gtest's ASSERT macros only compile in functions returning
    // void.
    QString Make(const QString &rel)
    {
        const QString p = Root + u'/' + rel;
        const QString parent = ExcludeTrailingPathDelimiter(ExtractFilePath(p));
        if (!NativeDirectoryExists(parent)) {
            EXPECT_TRUE(NativeCreateDir(parent));
        }
        EXPECT_TRUE(WriteFile(p, "x"));
        return p;
    }
    QString MakeDir(const QString &rel)
    {
        const QString p = Root + u'/' + rel;
        EXPECT_TRUE(NativeCreateDir(p));
        return p;
    }
    // Opens a real folder in the panel's shell model.
    void Open(TPanel &p, const QString &dir)
    {
        // A failed ASSERT leaves only this helper, not the calling test, which goes on with
        // whatever the panel shows.
        ASSERT_TRUE(p.Ctl.SetPath(dir, true));
        ASSERT_EQ(p.Ctl.ModelInUse(), p.Ctl.ModelInUseForThisFS());
    }
    // Opens an archive (the stand-in accepts "*.zip") in the panel.
    TFakeArchiveModel *OpenArchive(TPanel &p, const QString &rel)
    {
        const QString path = Make(rel);
        EXPECT_TRUE(p.Ctl.SetPath(path, true));
        EXPECT_EQ(p.Ctl.ModelInUse(), p.Ctl.ModelInUseForNonWinFS());
        return static_cast<TFakeArchiveModel *>(p.Ctl.ModelInUseForNonWinFS());
    }
    // Gives the position in the current listing, or -1 when the name is not shown. An index is
    // good only until the panel opens something else, so the tests look it up again after each
    // change of folder.
    int IndexOf(TPanel &p, const QString &name)
    {
        for (int i = 0; i < p.Ctl.Count(); ++i)
            if (!p.Ctl.ItemIsUpDirDotDot(i) && p.Ctl.ItemDisplayName(i) == name)
                return i;
        return -1;
    }
    int UpDirIndex(TPanel &p)
    {
        for (int i = 0; i < p.Ctl.Count(); ++i)
            if (p.Ctl.ItemIsUpDirDotDot(i))
                return i;
        return -1;
    }
    // Looks exactly two levels below the test's TMPDIR: each folder found directly in it is opened
    // and the folders inside are collected as full paths. A first-level folder that is empty
    // therefore adds nothing to the result.
    QStringList WorkFolders() const
    {
        const QString base = Root + QStringLiteral("/tmp");
        QStringList all;
        for (const QString &d : ListFolderContent(base, QStringLiteral("*"), true, false, true, true))
            all << ListFolderContent(d, QStringLiteral("*"), true, false, true, true);
        return all;
    }
};

// ---- Forwarding --------------------------------------------------------------

TEST_F(ControllerOps, ItemAccessorsAnswerForTheCurrentModelAndAreNilSafe)
{
    Make(QStringLiteral("a.txt"));
    MakeDir(QStringLiteral("sub"));
    Open(*Left, Root);
    TFrmLVControler &c = Left->Ctl;
    const int a = IndexOf(*Left, QStringLiteral("a.txt"));
    const int sub = IndexOf(*Left, QStringLiteral("sub"));
    ASSERT_GE(a, 0);
    ASSERT_GE(sub, 0);
    EXPECT_EQ(c.Path(), Left->Ctl.ModelInUse()->Path);
    EXPECT_FALSE(c.ItemFolder(a));
    EXPECT_TRUE(c.ItemFolder(sub));
    EXPECT_TRUE(c.ItemIsWinFS(a));
    EXPECT_EQ(GetPathNameFromAbsoluteID(c.ItemFullPIDL(a)), Root + QStringLiteral("/a.txt"));
    EXPECT_TRUE(c.ItemExist(a));
    // Count() is one past the last valid index; the accessors must answer false or null for it
    // instead of reading beyond the list.
    EXPECT_FALSE(c.ItemExist(c.Count()));
    EXPECT_EQ(c.GetItemFSItem(c.Count()), nullptr);

    // Writing the selection sets the field only: no counters move.
    const int64_t before = c.NbrOfSelectedItems();
    c.SetItemSelected(a, true);
    EXPECT_TRUE(c.ItemSelected(a));
    EXPECT_EQ(c.NbrOfSelectedItems(), before);

    ASSERT_TRUE(c.SetFocusedItem(sub));
    EXPECT_EQ(c.GetFocusedItemIndex(), sub);
    EXPECT_EQ(c.GetFocusedFSItem(), c.GetItemFSItem(sub));

    // No size calculation is running, so the flag is raised by hand to show that the abort request
    // clears it on the current model.
    c.ModelInUse()->CalcDirSizeContinue = true;
    c.AbortCalcDirSize();
    EXPECT_FALSE(c.ModelInUse()->CalcDirSizeContinue);

    // The archive becomes current: the same requests now reach it.
    TFakeArchiveModel *arc = OpenArchive(*Left, QStringLiteral("x.zip"));
    EXPECT_EQ(c.Count(), arc->Count());
    // The focus set on "sub" belongs to the shell model and must not be carried over to the
    // archive listing.
    EXPECT_EQ(c.GetFocusedItemIndex(), -1);
}

// Going up focuses the folder the user came from, at any depth, never "..",
// which is an ancestor of every path below the listing too.
TEST_F(ControllerOps, FocusByParenthoodFindsTheAncestorAndSkipsUpDir)
{
    MakeDir(QStringLiteral("a"));
    MakeDir(QStringLiteral("a/b"));
    const QString deep = Make(QStringLiteral("a/b/c.txt"));
    Make(QStringLiteral("z.txt"));
    Open(*Left, Root);
    TOwnedPidl child(GetPIDLFromPath(deep));
    ASSERT_NE(child.P, nullptr);
    // The child lies two levels below "a" (a/b/c.txt), so a match on the direct parent alone would
    // find nothing in this listing. "z.txt" is there as an entry that is no ancestor.
    ASSERT_TRUE(Left->Ctl.SetFocusedByParenthood(child.P));
    EXPECT_EQ(Left->Ctl.GetFocusedItemIndex(), IndexOf(*Left, QStringLiteral("a")));

    // The root folder lies below none of the listed items, so the call must report failure.
    TOwnedPidl elsewhere(GetPIDLFromPath(QStringLiteral("/")));
    EXPECT_FALSE(Left->Ctl.SetFocusedByParenthood(elsewhere.P));
}

// The Desktop lists no "..": its first item must be found too.
TEST_F(ControllerOps, FocusByParenthoodAtTheDesktopFindsTheFirstItem)
{
    TScopedXdgHome home(Root);
    ASSERT_TRUE(Left->Ctl.SetPath(TLDesktopVirtPIDL, nullptr, -1));
    ASSERT_GT(Left->Ctl.Count(), 0);
    // Without ".." index 0 is an ordinary item, and a search that began at index 1 would miss it.
    ASSERT_EQ(UpDirIndex(*Left), -1);
    // The folder the user came from lies below the first item (This PC).
    TOwnedPidl child(GetPIDLFromPath(Root));
    ASSERT_TRUE(ILIsParent(Left->Ctl.ItemFullPIDL(0), child.P, false));
    // Moves the focus to the end first, so that the 0 expected below comes from the call and is
    // not left over from opening the Desktop.
    Left->Ctl.SetFocusedItem(Left->Ctl.Count() - 1);
    ASSERT_TRUE(Left->Ctl.SetFocusedByParenthood(child.P));
    EXPECT_EQ(Left->Ctl.GetFocusedItemIndex(), 0);
}

// ---- Pane to pane ------------------------------------------------------------

TEST_F(ControllerOps, CopyTowardsAnArchivePanelHandsThisPanelsItemsToItsArchiveModel)
{
    Make(QStringLiteral("src/one.txt"));
    Make(QStringLiteral("src/two.txt"));
    Open(*Left, Root + QStringLiteral("/src"));
    TFakeArchiveModel *arc = OpenArchive(*Right, QStringLiteral("dest.zip"));
    bool created = false;
    const TNotifyEvent onCreated = [&](QObject *) { created = true; };

    // Nothing selected: the focused item.
    ASSERT_TRUE(Left->Ctl.SetFocusedItem(IndexOf(*Left, QStringLiteral("two.txt"))));
    // Of the three flags at the end, the second marks a run of several operations and the third
    // asks for the open folder itself instead of its items. The calls below switch them on one at
    // a time.
    ASSERT_TRUE(Left->Ctl.QueryFileOpFromOuterFrame(&Right->Ctl, opCopy, onCreated, nullptr, nullptr, false, false,
                                                    false));
    EXPECT_EQ(arc->LastLaunchItems, QStringList{Root + QStringLiteral("/src/two.txt")});
    EXPECT_EQ(arc->LastOperation, opCopy);
    EXPECT_TRUE(arc->LastHadEvents);
    EXPECT_FALSE(arc->LastSilent);
    // The destination is the folder the archive model itself has open, taken from the other panel
    // and not passed by the caller.
    EXPECT_EQ(arc->Log.Calls.last(), QStringLiteral("Launch list %1 -> %2")
                                         .arg(int(opCopy))
                                         .arg(GetPathNameFromAbsoluteID(arc->FullPIDL)));

    // The selection wins over the focus; a run of operations is silent and
    // without the panel's events.
    Left->Ctl.SetItemSelected(IndexOf(*Left, QStringLiteral("one.txt")), true);
    // "two.txt" still has the focus from above while "one.txt" is selected, so a list holding just
    // "one.txt" shows which of the two counts.
    ASSERT_TRUE(Left->Ctl.QueryFileOpFromOuterFrame(&Right->Ctl, opMoveRename, onCreated, onCreated, onCreated, false,
                                                    true, false));
    EXPECT_EQ(arc->LastLaunchItems, QStringList{Root + QStringLiteral("/src/one.txt")});
    EXPECT_TRUE(arc->LastSilent);
    EXPECT_FALSE(arc->LastHadEvents);

    // The folder itself.
    ASSERT_TRUE(Left->Ctl.QueryFileOpFromOuterFrame(&Right->Ctl, opCopy, nullptr, nullptr, nullptr, false, false,
                                                    true));
    // "one.txt" is still selected at this point, so the flag for the folder itself also wins over
    // the selection.
    EXPECT_EQ(arc->LastLaunchItems, QStringList{Root + QStringLiteral("/src")});

    // ".." focused, nothing selected: nothing to copy.
    Left->Ctl.DeselectAll();
    // The selection was made by writing the item's field, which moves no counters, so it is also
    // taken back through that field and not left to DeselectAll alone.
    Left->Ctl.SetItemSelected(IndexOf(*Left, QStringLiteral("one.txt")), false);
    const int up = UpDirIndex(*Left);
    ASSERT_GE(up, 0);
    ASSERT_TRUE(Left->Ctl.SetFocusedItem(up));
    // The return value is left unchecked; what counts is the list received. It held "/src" after
    // the previous call, so finding it empty also proves that the model was called again.
    Left->Ctl.QueryFileOpFromOuterFrame(&Right->Ctl, opCopy, nullptr, nullptr, nullptr, false, false, false);
    EXPECT_TRUE(arc->LastLaunchItems.isEmpty());
    EXPECT_FALSE(created);
}

TEST_F(ControllerOps, FromAnArchiveTheOperationGoesToItsModelWithTheOtherPanelsFolder)
{
    MakeDir(QStringLiteral("dest"));
    TFakeArchiveModel *arc = OpenArchive(*Left, QStringLiteral("src.zip"));
    Open(*Right, Root + QStringLiteral("/dest"));
    TMessageApiDouble dlg;
    // Here the source panel's own archive model does the work: it launches on its selection, with
    // the other panel's folder as destination. In the previous test the destination's archive
    // model was the one called.
    ASSERT_TRUE(Left->Ctl.QueryFileOpFromOuterFrame(&Right->Ctl, opCopy, nullptr, nullptr, nullptr, false, false,
                                                    false));
    EXPECT_EQ(arc->Log.Calls.last(),
              QStringLiteral("Launch selection %1 -> %2").arg(int(opCopy)).arg(Root + QStringLiteral("/dest")));
    // Copying out of an archive raises no question; the confirmation tested next belongs to
    // deleting.
    EXPECT_TRUE(dlg.Calls().isEmpty());
}

TEST_F(ControllerOps, DeletingInAnArchiveOrFTPListingAsksFirst)
{
    TMessageApiDouble dlg;
    TFakeArchiveModel *arc = OpenArchive(*Left, QStringLiteral("a.zip"));
    for (TOperationBetweenFrames op : {opRecycle, opKill}) {
        dlg.ClearCalls();
        // Counted afresh in each pass, since the launch accepted for opRecycle is still in the log
        // when opKill is tried.
        const int launches = arc->Log.CountOf(QStringLiteral("Launch"));
        dlg.Script(mrNo);
        // The cast picks the overload that takes an item list as destination; a bare nullptr would
        // fit the overload taking a controller as well. Deleting has no destination, so null is
        // passed.
        EXPECT_FALSE(Left->Ctl.QueryFileOpFromOuterFrame(PCItemIDList(nullptr), op, nullptr, nullptr, nullptr, false, false,
                                                         false));
        EXPECT_EQ(arc->Log.CountOf(QStringLiteral("Launch")), launches);
        dlg.Script(mrYes);
        EXPECT_TRUE(Left->Ctl.QueryFileOpFromOuterFrame(PCItemIDList(nullptr), op, nullptr, nullptr, nullptr, false, false,
                                                        false));
        EXPECT_EQ(arc->Log.CountOf(QStringLiteral("Launch")), launches + 1);
        // One question for the No and one for the Yes. The calls are cleared at the top of each
        // pass, so the count stays at 2 for both operations.
        ASSERT_EQ(dlg.Calls().size(), 2);
        EXPECT_EQ(dlg.Calls()[0].Routine, QStringLiteral("MessageBox"));
        EXPECT_EQ(dlg.Calls()[0].Text, QStringLiteral("Are you sure you want to delete?"));
        EXPECT_EQ(dlg.Calls()[0].Type, 0x24u);
    }

    // An FTP listing asks too.
    ASSERT_TRUE(Left->Ctl.SetPathFTP(Settings(QStringLiteral("host")), nullptr));
    dlg.ClearCalls();
    dlg.Script(mrNo);
    EXPECT_FALSE(Left->Ctl.QueryFileOpFromOuterFrame(PCItemIDList(nullptr), opKill, nullptr, nullptr, nullptr, false, false, false));
    EXPECT_EQ(Fakes->FTPs.back()->Log.CountOf(QStringLiteral("Launch")), 0);
    EXPECT_EQ(dlg.Calls().size(), 1);
}

TEST_F(ControllerOps, DeletingInAShellOrSearchListingAsksNothingHere)
{
    TMessageApiDouble dlg;
    // Any box that does come up is declined instead of waiting for a scripted answer.
    dlg.SetFallbackAnswer(mrNo);
    MakeDir(QStringLiteral("empty"));
    Open(*Left, Root + QStringLiteral("/empty"));
    // Nothing to delete in an empty folder: only the controller's own
    // question could show.
    Left->Ctl.QueryFileOpFromOuterFrame(PCItemIDList(nullptr), opRecycle, nullptr, nullptr, nullptr, false, true, false);
    // Only the text of the controller's own question is ruled out; other boxes are let through,
    // and no box at all passes too.
    for (const TMessageApiCall &c : dlg.Calls())
        EXPECT_NE(c.Text, QStringLiteral("Are you sure you want to delete?"));
}

// ---- Archive bridges -----------------------------------------------------------

TEST_F(ControllerOps, UnarchiveTakesTheSelectionOrTheFocusedArchive)
{
    Make(QStringLiteral("p/a.zip"));
    Make(QStringLiteral("p/b.zip"));
    Open(*Left, Root + QStringLiteral("/p"));
    // The controller holds its archive model even while the shell folder is current, and the
    // bridges below send their work to it without opening an archive in the panel.
    auto *arc = static_cast<TFakeArchiveModel *>(Left->Ctl.ModelInUseForNonWinFS());
    TOwnedPidl dest(GetPIDLFromPath(Root));

    ASSERT_TRUE(Left->Ctl.SetFocusedItem(IndexOf(*Left, QStringLiteral("b.zip"))));
    // The last argument makes the operation silent: true here gives LastSilent, and the call with
    // false further down gives the opposite.
    ASSERT_TRUE(Left->Ctl.UnArchiveSelected(dest.P, false, true));
    EXPECT_EQ(arc->LastLaunchItems, QStringList{Root + QStringLiteral("/p/b.zip")});
    EXPECT_EQ(arc->LastOperation, opUnarchive);
    EXPECT_TRUE(arc->LastSilent);
    EXPECT_FALSE(arc->LastHadEvents);
    EXPECT_EQ(arc->Log.Calls.last(), QStringLiteral("Launch list %1 -> %2").arg(int(opUnarchive)).arg(Root));

    // ".." focused, nothing selected: the archive model is still called, with nothing.
    ASSERT_TRUE(Left->Ctl.SetFocusedItem(UpDirIndex(*Left)));
    const int launches = arc->Log.CountOf(QStringLiteral("Launch"));
    Left->Ctl.UnArchiveSelected(dest.P, false, false);
    EXPECT_EQ(arc->Log.CountOf(QStringLiteral("Launch")), launches + 1);
    EXPECT_TRUE(arc->LastLaunchItems.isEmpty());
    EXPECT_FALSE(arc->LastSilent);

    // Paths are turned into lists.
    ASSERT_TRUE(Left->Ctl.UnArchiveSelected(
        dest.P, QStringList{Root + QStringLiteral("/p/a.zip"), Root + QStringLiteral("/p/b.zip")}, false, false));
    EXPECT_EQ(arc->LastLaunchItems,
              (QStringList{Root + QStringLiteral("/p/a.zip"), Root + QStringLiteral("/p/b.zip")}));
}

TEST_F(ControllerOps, PackingTheFolderItselfAndFromPaths)
{
    Make(QStringLiteral("p/f.txt"));
    Open(*Left, Root + QStringLiteral("/p"));
    auto *arc = static_cast<TFakeArchiveModel *>(Left->Ctl.ModelInUseForNonWinFS());
    TOwnedPidl dest(GetPIDLFromPath(Root));
    // The last argument set to true packs the open folder "/p" itself; nothing needs to be
    // selected or focused. The overload below takes paths and hands over just "f.txt".
    ASSERT_TRUE(Left->Ctl.DoArchiveSelected(dest.P, false, false, true));
    EXPECT_EQ(arc->LastLaunchItems, QStringList{Root + QStringLiteral("/p")});
    EXPECT_EQ(arc->LastOperation, opArchive);

    ASSERT_TRUE(Left->Ctl.DoArchiveSelected(dest.P, QStringList{Root + QStringLiteral("/p/f.txt")}, false, false));
    EXPECT_EQ(arc->LastLaunchItems, QStringList{Root + QStringLiteral("/p/f.txt")});
    EXPECT_EQ(arc->LastOperation, opArchive);
}

TEST_F(ControllerOps, ArchiveBridgesRefuseFromAnArchiveAndBeepFromFTP)
{
    TOwnedPidl dest(GetPIDLFromPath(Root));
    OpenArchive(*Left, QStringLiteral("a.zip"));
    // Runs the call and returns the message of the Exception it raises, or an empty string when
    // nothing is raised. One comparison thus fails both on a missing exception and on a wrong
    // text.
    const auto messageOf = [&](const std::function<void()> &f) {
        try {
            f();
        } catch (const Exception &e) {
            return e.Message();
        }
        return QString();
    };
    EXPECT_EQ(messageOf([&] { Left->Ctl.UnArchiveSelected(dest.P, false, false); }),
              TLText("TLListErrUnArcFromNonFS"));
    // The comparison above would hold for whatever TLText returns on both sides, so the start of
    // the wording is pinned as well.
    EXPECT_TRUE(TLText("TLListErrUnArcFromNonFS").startsWith(QStringLiteral("Unarchive is not supported")));
    EXPECT_EQ(messageOf([&] { Left->Ctl.DoArchiveSelected(dest.P, false, false, false); }),
              TLText("TLListErrDoArcFromNonFS"));
    EXPECT_TRUE(TLText("TLListErrDoArcFromNonFS").startsWith(QStringLiteral("Archive creation is not supported")));

    ASSERT_TRUE(Left->Ctl.SetPathFTP(Settings(QStringLiteral("host")), nullptr));
    // From an FTP listing the same calls answer false and must not raise; an exception here would
    // end the test as failed.
    EXPECT_FALSE(Left->Ctl.UnArchiveSelected(dest.P, false, false));
    EXPECT_FALSE(Left->Ctl.DoArchiveSelected(dest.P, false, false, false));
}

// ---- Real-file bridges ---------------------------------------------------------

TEST_F(ControllerOps, RealFilesOfAShellFolderAreTheirOwnPathsAndNoWorkFolderStays)
{
    Make(QStringLiteral("d/one.txt"));
    Make(QStringLiteral("d/two"));
    Open(*Left, Root + QStringLiteral("/d"));
    Left->Ctl.SetItemSelected(IndexOf(*Left, QStringLiteral("one.txt")), true);
    Left->Ctl.SetItemSelected(IndexOf(*Left, QStringLiteral("two")), true);
    auto list = Left->Ctl.ForceSelectionToRealShellAndReturnList(true, false, false);
    ASSERT_TRUE(list);
    // Sorted so that the check does not depend on the order in which the controller gathers the
    // items.
    list->sort();
    EXPECT_EQ(*list, (QStringList{Root + QStringLiteral("/d/one.txt"), Root + QStringLiteral("/d/two")}));
    EXPECT_TRUE(WorkFolders().isEmpty());

    // For a shell folder the first argument decides between full paths, as above, and bare names,
    // as here.
    auto names = Left->Ctl.ForceSelectionToRealShellAndReturnList(false, false, false);
    ASSERT_TRUE(names);
    names->sort();
    EXPECT_EQ(*names, (QStringList{QStringLiteral("one.txt"), QStringLiteral("two")}));

    // Both items are still selected, yet only the one passed in may come back.
    auto one = Left->Ctl.ForceFSItemToRealShellAndReturnList(
        Left->Ctl.GetItemFSItem(IndexOf(*Left, QStringLiteral("two"))), true, false, false);
    ASSERT_TRUE(one);
    EXPECT_EQ(*one, QStringList{Root + QStringLiteral("/d/two")});
    EXPECT_TRUE(WorkFolders().isEmpty());
}

TEST_F(ControllerOps, RealFilesOfAnArchiveAreExtractedAndTheirFolderStays)
{
    TFakeArchiveModel *arc = OpenArchive(*Left, QStringLiteral("a.zip"));
    // Names without an extension and with a leading dot are included on purpose: a filter such as
    // "*.*" or a listing that skips hidden files would lose them.
    arc->ExtractNames = {QStringLiteral("readme.txt"), QStringLiteral("LICENSE"), QStringLiteral(".hidden")};
    auto list = Left->Ctl.ForceSelectionToRealShellAndReturnList(false, false, true);
    ASSERT_TRUE(list);
    EXPECT_EQ(arc->Log.Calls.last(), QStringLiteral("ExtractFilesSelected focused"));
    const QStringList work = WorkFolders();
    ASSERT_EQ(work.size(), 1);
    // The sort is case-sensitive, so "." comes before "L" and "L" before "r", which gives the
    // order written below.
    list->sort();
    EXPECT_EQ(*list, (QStringList{work[0] + QStringLiteral("/.hidden"), work[0] + QStringLiteral("/LICENSE"),
                                  work[0] + QStringLiteral("/readme.txt")}));

    // A failed extraction gives nil, unless partial results are allowed.
    arc->ExtractResult = false;
    // The second argument allows partial results. With false the failure gives null; with true the
    // same failing extraction still returns its three files.
    EXPECT_FALSE(Left->Ctl.ForceSelectionToRealShellAndReturnList(true, false, false));
    auto partial = Left->Ctl.ForceSelectionToRealShellAndReturnList(true, true, false);
    ASSERT_TRUE(partial);
    EXPECT_EQ(partial->size(), 3);

    // Nothing extracted: the empty work folder goes.
    arc->ExtractNames.clear();
    // Earlier extractions in this test have left folders behind, so the check compares with this
    // count and not with zero.
    const int before = WorkFolders().size();
    EXPECT_FALSE(Left->Ctl.ForceFSItemToRealShellAndReturnList(nullptr, true, false, false));
    // Null and empty differ here: with partial results allowed, an extraction that yields nothing
    // returns a list with no entries, while the call above returns null.
    auto none = Left->Ctl.ForceSelectionToRealShellAndReturnList(true, true, false);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->isEmpty());
    EXPECT_EQ(WorkFolders().size(), before);
}

TEST_F(ControllerOps, RealFilesGiveNilWhenNoTemporaryFolderCanBeHad)
{
    Make(QStringLiteral("notadir"));
    // Points TMPDIR at an ordinary file, below which no folder can be created. It covers the
    // fixture's own setting only until the end of this test.
    TScopedEnv bad("TMPDIR", ToNativePath(Root + QStringLiteral("/notadir")));
    OpenArchive(*Left, QStringLiteral("a.zip"));
    // Null even though partial results are allowed: without a work folder there is nothing to
    // extract into.
    EXPECT_FALSE(Left->Ctl.ForceSelectionToRealShellAndReturnList(true, true, false));
}

// ---- FTP bridges -----------------------------------------------------------------

class ControllerFTP : public ControllerOps
{
protected:
    struct TEvent
    {
        QString Name;
        int32_t Index;
        FTPConnectionAction Action;
    };
    std::vector<TEvent> Events;

    void SetUp() override
    {
        ControllerOps::SetUp();
        // Left exists only after the base SetUp has run, hence the order. The handler writes to
        // Events through this; the panel is freed in TearDown, while Events still exists, so an
        // event raised during closing is still received.
        Left->Ctl.OnFTPConnectAction = [this](TFrmLVControler *, const QString &name, int32_t index,
                                              FTPConnectionAction action) {
            Events.push_back({name, index, action});
        };
    }
    bool Connect(const QString &host) { return Left->Ctl.SetPathFTP(Settings(host), nullptr); }
    // Lists the connections in the controller's order, so a position here can be compared with
    // CurrentFTPIdx() and with the index in an event.
    QStringList Hosts() const
    {
        QStringList h;
        for (TNonFSFTPFolderList *m : Left->Ctl.FTPModels())
            h << m->CurrentNonWinFSName;
        return h;
    }
};

TEST_F(ControllerFTP, NoKeepsBothConnections)
{
    TMessageApiDouble dlg;
    ASSERT_TRUE(Connect(QStringLiteral("one")));
    // Scripted only for the second connection: the first has nothing to close and asks nothing,
    // which is why exactly one question is counted below.
    dlg.Script(mrNo);
    ASSERT_TRUE(Connect(QStringLiteral("two")));
    EXPECT_EQ(Hosts(), (QStringList{QStringLiteral("ftp://one"), QStringLiteral("ftp://two")}));
    EXPECT_EQ(Left->Ctl.CurrentFTPIdx(), 1);
    EXPECT_EQ(Left->Ctl.ModelInUse(), Left->Ctl.FTPModels()[1]);
    // Two connects and no disconnect: with No the first connection stays open, and the new one is
    // added behind it at index 1.
    ASSERT_EQ(Events.size(), 2u);
    EXPECT_EQ(Events[1].Action, ftpcaConnect);
    EXPECT_EQ(Events[1].Index, 1);
    ASSERT_EQ(dlg.Calls().size(), 1);
    EXPECT_EQ(dlg.Calls()[0].MsgID, QStringLiteral("List_ConfirmCloseFTP"));
    EXPECT_EQ(dlg.Calls()[0].Text, TLText("TLListConfirmCloseFTP"));
    EXPECT_EQ(dlg.Calls()[0].CheckBoxText, QStringLiteral("Remember my choice"));
    EXPECT_EQ(dlg.Calls()[0].Buttons, CommonButtons({tcbYes, tcbNo}));
    EXPECT_EQ(dlg.Calls()[0].Icon, tiQuestion);
}

TEST_F(ControllerFTP, YesClosesTheCurrentConnectionFirst)
{
    TMessageApiDouble dlg;
    // The first connection asks nothing, so this answer waits for the second one.
    dlg.Script(mrNo);
    ASSERT_TRUE(Connect(QStringLiteral("one")));
    ASSERT_TRUE(Connect(QStringLiteral("two")));
    dlg.Script(mrYes);
    Events.clear();
    ASSERT_TRUE(Connect(QStringLiteral("three")));
    // Before the call the list is one, two with index 1 current. Yes removes "two" at index 1, and
    // "three" is then appended to the shortened list, so both events carry index 1.
    ASSERT_EQ(Events.size(), 2u);
    EXPECT_EQ(Events[0].Name, QStringLiteral("ftp://two"));
    EXPECT_EQ(Events[0].Index, 1);
    EXPECT_EQ(Events[0].Action, ftpcaDisconnect);
    EXPECT_EQ(Events[1].Name, QStringLiteral("ftp://three"));
    EXPECT_EQ(Events[1].Index, 1);
    EXPECT_EQ(Events[1].Action, ftpcaConnect);
    EXPECT_EQ(Hosts(), (QStringList{QStringLiteral("ftp://one"), QStringLiteral("ftp://three")}));
}

TEST_F(ControllerFTP, ARememberedYesClosesWithoutAsking)
{
    TScopedXdgHome home(Root);
    // IniPath is static and shared by the whole test program. The destructor puts the old value
    // back even when an ASSERT leaves the test early.
    struct TIniPathSwap
    {
        QString Old = TrovelanderSetting::IniPath;
        ~TIniPathSwap() { TrovelanderSetting::IniPath = Old; }
    } restore;
    TrovelanderSetting::IniPath = Root + QStringLiteral("/Trovelander.ini");
    // Has to follow the change of IniPath, so that the choice goes to the test's own file. The key
    // is the MsgID that the question carries in NoKeepsBothConnections.
    TrovelanderSetting::SetMessageBoxRememberedChoice(QStringLiteral("List_ConfirmCloseFTP"), mrYes);
    TTaskDialogDriver driver;
    ASSERT_TRUE(Connect(QStringLiteral("one")));
    ASSERT_TRUE(Connect(QStringLiteral("two")));
    EXPECT_EQ(driver.Shown, 0);
    // "one" was closed without a question, so "two" is alone in the list and its index is 0
    // instead of 1.
    EXPECT_EQ(Hosts(), QStringList{QStringLiteral("ftp://two")});
    EXPECT_EQ(Left->Ctl.CurrentFTPIdx(), 0);
}

// Yes frees the current connection; the failing connection that follows must
// re-read the model made current instead, never the freed one.
TEST_F(ControllerFTP, YesThenAFailingConnection)
{
    TMessageApiDouble dlg;
    Make(QStringLiteral("home/f.txt"));
    Open(*Left, Root + QStringLiteral("/home"));
    ASSERT_TRUE(Connect(QStringLiteral("one")));
    dlg.Script(mrNo);
    ASSERT_TRUE(Connect(QStringLiteral("two")));
    // Takes effect on models created from here on; "one" and "two" are already connected and stay
    // as they are.
    Fakes->SetUpFTP = [](TFakeFTPModel *m) { m->ConnectResult = false; };
    dlg.Script(mrYes);
    EXPECT_FALSE(Connect(QStringLiteral("bad")));
    // Yes has closed "two" and the failed "bad" is not kept. "one" survives but does not become
    // current: the index is -1 and the panel falls back to its shell model.
    EXPECT_EQ(Hosts(), QStringList{QStringLiteral("ftp://one")});
    EXPECT_EQ(Left->Ctl.CurrentFTPIdx(), -1);
    EXPECT_EQ(Left->Ctl.ModelInUse(), Left->Ctl.ModelInUseForThisFS());
    EXPECT_EQ(Left->Ctl.Path(), Left->Ctl.ModelInUseForThisFS()->Path);

    // A connection that raises leaves nothing behind either.
    Fakes->SetUpFTP = [](TFakeFTPModel *m) { m->ConnectThrows = true; };
    // The exception must not leave the controller: the caller sees the same false as for a refused
    // connection.
    EXPECT_FALSE(Connect(QStringLiteral("worse")));
    EXPECT_EQ(Hosts(), QStringList{QStringLiteral("ftp://one")});
    EXPECT_EQ(Left->Ctl.ModelInUse(), Left->Ctl.ModelInUseForThisFS());
}

// Records its closing and freeing where the test can still read them.
class TTrackedFTPModel : public TFakeFTPModel
{
public:
    // Keeps a reference to the caller's list, which therefore has to be declared before the models
    // and outlive them, as the destructor still writes to it.
    explicit TTrackedFTPModel(QStringList &out) : Out(out) {}
    ~TTrackedFTPModel() override { Out << QStringLiteral("free ") + CurrentNonWinFSName; }
    void CloseFS() override { Out << QStringLiteral("close ") + CurrentNonWinFSName; }
    QStringList &Out;
};

TEST(ControllerFTPList, DeletingConnectionZeroOfThreeShiftsTheOthers)
{
    QStringList out;
    TNonWinFSModelFTPList list;
    std::vector<TFakeFTPModel *> made;
    for (int i = 0; i < 3; ++i) {
        auto *m = new TTrackedFTPModel(out);
        m->CurrentNonWinFSName = QString::number(i);
        made.push_back(m);
        EXPECT_EQ(TFrmLVControler::AddFTPItem(list, m), i);
    }
    // One past the end and below zero: both must leave the list and its models alone.
    TFrmLVControler::DeleteFTPItem(list, 3);
    TFrmLVControler::DeleteFTPItem(list, -1);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_TRUE(out.isEmpty());
    TFrmLVControler::DeleteFTPItem(list, 0);
    // The connection is closed before its model is freed, and the other two are not touched.
    EXPECT_EQ(out, (QStringList{QStringLiteral("close 0"), QStringLiteral("free 0")}));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0], made[1]);
    EXPECT_EQ(list[1], made[2]);
    // The list holds plain pointers and does not free them. DeleteFTPItem has freed the first
    // model, so the two that remain are deleted here.
    for (auto *m : list)
        delete m;
}

// ---- Search bridges --------------------------------------------------------------

TEST_F(ControllerOps, SearchRequestsNeedTheSearchModelCurrent)
{
    Open(*Left, Root);
    const auto messageOf = [&](const std::function<void()> &f) {
        try {
            f();
        } catch (const Exception &e) {
            return e.Message();
        }
        return QString();
    };
    const QString text = QStringLiteral("Find requests can not be used outside the Search module");
    EXPECT_EQ(messageOf([&] { Left->Ctl.SearchFrameStart(); }), text);
    EXPECT_EQ(messageOf([&] { Left->Ctl.SearchFrameAbort(); }), text);
    EXPECT_EQ(messageOf([&] { Left->Ctl.SetOnSearchBegin(nullptr); }), text);

    Left->Ctl.SetImageSortAscIdx(3);
    Left->Ctl.SearchFrameShow();
    // The search model is made by the first SearchFrameShow, so the refused requests above had
    // none to reach.
    ASSERT_EQ(Fakes->Searches.size(), 1u);
    TFakeSearchModel *search = Fakes->Searches[0];
    EXPECT_EQ(Left->Ctl.ModelInUse(), search);
    Left->Ctl.SearchFrameStart();
    Left->Ctl.SearchFrameAbort();
    // Exactly two entries: just the requests made while the search model is current arrive.
    EXPECT_EQ(search->Log.Calls, (QStringList{QStringLiteral("SearchStart"), QStringLiteral("SearchAbort")}));
    bool opened = false;
    Left->Ctl.SetOnSearchOpenFolder([&](QObject *, PCItemIDList, PCItemIDList) { opened = true; });
    ASSERT_TRUE(search->OnFolderToOpen);
    // Plays the model's part by raising its event directly; the nulls do no harm because the
    // handler ignores its arguments.
    search->OnFolderToOpen(nullptr, nullptr, nullptr);
    EXPECT_TRUE(opened);

    // Leaving search mode and entering it again shows the same search model.
    ASSERT_TRUE(search->INeedToQuit);
    // Stands for the model asking to be left. The controller must answer by making the shell model
    // current again, while keeping the search model for later.
    search->INeedToQuit(search);
    EXPECT_EQ(Left->Ctl.ModelInUse(), Left->Ctl.ModelInUseForThisFS());
    // The search model still exists now, so the refusal depends on which model is current and not
    // on whether there is one.
    EXPECT_EQ(messageOf([&] { Left->Ctl.SearchFrameStart(); }), text);
    Left->Ctl.SearchFrameShow();
    EXPECT_EQ(Fakes->Searches.size(), 1u);
    EXPECT_EQ(Left->Ctl.ModelInUse(), search);
    EXPECT_NO_THROW(Left->Ctl.SearchFrameStart());
}

TEST_F(ControllerOps, SearchStartsThreadedFromThePanesFolder)
{
    const QString sub = Root + QStringLiteral("/sub");
    ASSERT_TRUE(NativeCreateDir(sub));
    Open(*Left, sub);
    Left->Ctl.SearchFrameShow();
    TFindFileWTL *engine = Left->Ctl.SearchFindFile();
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(engine, Fakes->Searches[0]->FindFileObject());
    // Still false after showing the search; the check after SearchFrameStart finds it true, so it
    // is the start that switches threading on.
    EXPECT_FALSE(engine->Threaded);
    Left->Ctl.SearchFrameStart();
    // Relative locations resolve against the pane's folder, not the process's.
    EXPECT_EQ(ExcludeTrailingPathDelimiter(engine->Criteria().Files.BaseFolder()), sub);
    EXPECT_TRUE(engine->Threaded);

    // The event setters reach the model.
    int matches = 0, changes = 0, begins = 0, finishes = 0;
    Left->Ctl.SetOnFileMatch([&](QObject *, const TFileDetails &) { ++matches; });
    Left->Ctl.SetOnFolderChange([&](QObject *, const QString &, TFolderIgnore &) { ++changes; });
    Left->Ctl.SetOnSearchBegin([&](QObject *) { ++begins; });
    Left->Ctl.SetOnSearchFinish([&](QObject *) { ++finishes; });
    TFakeSearchModel *search = Fakes->Searches[0];
    // The handler takes this argument by reference, so a variable is needed and the constant
    // cannot be passed directly.
    TFolderIgnore ignore = fiNone;
    search->OnFileMatch(nullptr, TFileDetails());
    search->OnFolderChange(nullptr, sub, ignore);
    search->OnSearchBegin(nullptr);
    search->OnSearchFinish(nullptr);
    // Each event was raised once, so four ones also rule out a setter that is wired to another
    // setter's event.
    EXPECT_EQ(std::vector<int>({matches, changes, begins, finishes}), std::vector<int>({1, 1, 1, 1}));
}

} // namespace

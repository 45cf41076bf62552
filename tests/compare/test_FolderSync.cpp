// Folder synchronisation: which marks a row may take, marking with
// descendants, the copy, move and delete lists built from the marks over
// real trees, and the "Sync operations" dialog running them through the real
// file-operation worker (copies into missing folders, deletions in order,
// the XDG trash, linked folders, silent overwrites, a mirror held against
// rsync).
#include "FolderSyncFixture.h"

#include "../support/MessageApiDouble.h"
#include "../support/TestSupport.h"

#include "compare/folder/FolderCompare.h"
#include "compare/folder/FolderSync.h"
#include "compare/folder/frmDiffOps.h"
#include "fileops/frmFileOperationsProgress.h"
#include "fileops/trdFileOperations.h"
#include "platform/nativefs/TLNativeFS.h"
#include "platform/shellns/TLTrash.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <memory>

using namespace TLFolderDiff;
using namespace syncfixture;
using namespace testsupport;

namespace {

// Follows folder synchronisation from a single row's rule to files changed on disk. A comparison
// yields a tree of records; ChangeOperationTodo writes marks onto them as CheckCapabilities
// permits, BuildSyncLists and BuildDeleteLists turn marks into flat path lists, and TfrmDiffOps
// runs the registered lists through file workers. The marks live in the records themselves, so
// each marking changes what the next list call sees, and a tree must stay alive as long as its row
// pointers are used. The tests climb the same path: rules on bare values, marks on a hand-built
// tree, lists over real folders, then the dialog.
const TExistenceInSide kExistences[] = {esUnk, esLeft, esRight, esBoth};

// ---- Capabilities and glyphs ---------------------------------------------

TEST(FolderSyncRules, CapabilityTableForEveryOperationExistenceAndKind)
{
    // Per operation: the sides that allow it, whether a pair must be
    // modified, whether folders are refused.
    struct Rule
    {
        TOperationTodo Op;
        bool Left, Right, Both;
        bool BothNeedsModified;
        bool FilesOnly;
    };
    // Read a row as left only, right only, pair, pair must differ, files only. Copying left to
    // right is thus allowed for a left-only item, refused for a right-only one, and allowed for a
    // pair only when it is modified. Deleting on both sides needs a pair but does not ask whether
    // it differs.
    const Rule rules[] = {
        {otCopyLTR, true, false, true, true, false},        {otMoveLTR, true, false, true, true, false},
        {otCopyRTL, false, true, true, true, false},        {otMoveRTL, false, true, true, true, false},
        {otDelLeft, true, false, true, false, false},       {otDelRight, false, true, true, false, false},
        {otDelBoth, false, false, true, false, false},      {otCompare, false, false, true, false, true},
        {otQuickViewLeft, true, false, true, false, true},  {otEditLeft, true, false, true, false, true},
        {otQuickViewRight, false, true, true, false, true}, {otEditRight, false, true, true, false, true},
    };
    for (TExistenceInSide e : kExistences)
        for (bool modified : {false, true})
            for (bool folder : {false, true}) {
                SCOPED_TRACE(::testing::Message()
                             << "existence " << int(e) << " modified " << modified << " folder " << folder);
                // Clearing a mark is allowed in every state, unknown rows included, so a row can
                // always go back to having nothing to do.
                EXPECT_TRUE(CheckCapabilities(otNone, e, modified, folder));
                for (const Rule &r : rules) {
                    // An unknown row matches none of the three terms, so all twelve operations are
                    // refused for it. An identical pair and a copy: Both holds, but modified is
                    // false and BothNeedsModified is true, so the expected answer is false.
                    bool allowed = (e == esLeft && r.Left) || (e == esRight && r.Right) ||
                                   (e == esBoth && r.Both && (modified || !r.BothNeedsModified));
                    if (folder && r.FilesOnly)
                        allowed = false;
                    EXPECT_EQ(CheckCapabilities(r.Op, e, modified, folder), allowed) << "operation " << int(r.Op);
                }
            }
}

TEST(FolderSyncRules, MarkGlyphs)
{
    struct Case
    {
        TOperationTodo Mark;
        TExistenceInSide Existence;
        bool Modified, Folder;
        int Glyph;
    };
    // Without a mark, an identical pair of files gives 3 and the same pair as folders 3 + 4 = 7.
    // Modified matters for pairs only: the right-only row flagged as modified still gives 2.
    // Unknown stays at 19 for files and folders, without the step of four.
    const Case cases[] = {
        // Marks win over the state, for files and folders alike.
        {otCopyLTR, esLeft, false, false, 8},
        {otCopyRTL, esRight, false, true, 9},
        {otMoveLTR, esBoth, true, false, 10},
        {otMoveRTL, esBoth, true, true, 11},
        {otDelLeft, esLeft, false, true, 17},
        {otDelRight, esRight, false, false, 18},
        {otDelBoth, esBoth, false, false, 20},
        // A command tag is no mark: nothing drawn.
        {otCompare, esBoth, true, false, -1},
        {otEditRight, esBoth, false, false, -1},
        // Without a mark, the state; folders four further on, unknown never.
        {otNone, esBoth, true, false, 0},
        {otNone, esLeft, false, false, 1},
        {otNone, esRight, true, false, 2},
        {otNone, esBoth, false, false, 3},
        {otNone, esBoth, true, true, 4},
        {otNone, esLeft, false, true, 5},
        {otNone, esRight, false, true, 6},
        {otNone, esBoth, false, true, 7},
        {otNone, esUnk, false, false, 19},
        {otNone, esUnk, true, true, 19},
    };
    for (const Case &c : cases) {
        TFolderDiffItem item;
        item.OperationTodo = c.Mark;
        item.Existence = c.Existence;
        item.Modified = c.Modified;
        item.IsFolder = c.Folder;
        EXPECT_EQ(MarkGlyphIndex(item), c.Glyph)
            << "mark " << int(c.Mark) << " existence " << int(c.Existence) << " modified " << c.Modified;
    }
}

// ---- Marking over a hand-built record tree ---------------------------------

// A record tree without files behind it:
//   A/ (left only)         a1, a2 (left only)
//   B/ (both, identical)   b1 (modified), b2 (identical), b3 (right only)
//   C/ (unknown)           c1 (unknown)
//   d  (left only, hidden by the display filters)
//   e  (modified pair, hidden)
struct THandTree
{
    // Owns the records; Top, By and the children lists hold plain pointers to them. Each record
    // has its own heap allocation, so growth of this vector does not move it and the pointers stay
    // good for the life of the tree.
    std::vector<std::unique_ptr<TFolderDiffItem>> Owned;
    std::vector<TFolderDiffItem *> Top;
    std::map<std::string, TFolderDiffItem *> By;

    // Links the record both ways, to its parent and into the parent's children or the top level.
    // Siblings keep the order in which they were added, and the expected strings of the tests
    // depend on that order. Names must be unique over the whole tree, since a second record of the
    // same name would take over the entry in By.
    TFolderDiffItem *Add(const char *name, TFolderDiffItem *parent, TExistenceInSide e, bool modified, bool folder,
                         bool visible = true)
    {
        auto r = std::make_unique<TFolderDiffItem>();
        r->DisplayName = QString::fromLatin1(name);
        r->Existence = e;
        r->Modified = modified;
        r->IsFolder = folder;
        r->IsVisible = visible;
        r->ParentItem = parent;
        (parent ? parent->ChildrenItems : Top).push_back(r.get());
        By[name] = r.get();
        // The move empties r, so the pointer to return is taken from the vector's last element.
        Owned.push_back(std::move(r));
        return Owned.back().get();
    }

    THandTree()
    {
        TFolderDiffItem *a = Add("A", nullptr, esLeft, false, true);
        Add("a1", a, esLeft, false, false);
        Add("a2", a, esLeft, false, false);
        TFolderDiffItem *b = Add("B", nullptr, esBoth, false, true);
        Add("b1", b, esBoth, true, false);
        Add("b2", b, esBoth, false, false);
        Add("b3", b, esRight, false, false);
        TFolderDiffItem *c = Add("C", nullptr, esUnk, false, true);
        Add("c1", c, esUnk, false, false);
        Add("d", nullptr, esLeft, false, false, false);
        Add("e", nullptr, esBoth, true, false, false);
    }

    // Prints each row with the number of its mark, in tree order, so one string shows the whole
    // state. In the expected texts 0 is no mark, 1 a copy to the right, 2 a copy to the left and 5
    // a deletion on the left; renumbering the enum would change them all.
    std::string Marks() const
    {
        std::string out;
        for (TFolderDiffItem *r : RecordsInTreeOrder(Top))
            out += r->DisplayName.toStdString() + "=" + std::to_string(int(r->OperationTodo)) + " ";
        return out;
    }
};

TEST(FolderSyncMarks, TreeOrderVisitsEachFolderBeforeItsContent)
{
    THandTree t;
    std::string names;
    for (TFolderDiffItem *r : RecordsInTreeOrder(t.Top))
        names += r->DisplayName.toStdString() + " ";
    // Depth first: the content of A comes before B. The hidden rows d and e are visited too, so
    // display filters do not narrow what a marking or a list covers.
    EXPECT_EQ(names, "A a1 a2 B b1 b2 b3 C c1 d e ");
    EXPECT_TRUE(RecordsInTreeOrder({}).empty());
}

TEST(FolderSyncMarks, CopyAllMarksExactlyLeftOnlyRowsAndModifiedPairsHiddenOnesToo)
{
    THandTree t;
    // Every row is passed, so each ends with the answer to its own test. B is an identical pair
    // and refuses, clearing its content, but b1 comes later, is modified and takes the mark after
    // all. The second call replaces the first: A and its files hold nothing to copy to the left
    // and fall back to 0.
    ChangeOperationTodo(RecordsInTreeOrder(t.Top), otCopyLTR);
    EXPECT_EQ(t.Marks(), "A=1 a1=1 a2=1 B=0 b1=1 b2=0 b3=0 C=0 c1=0 d=1 e=1 ");
    ChangeOperationTodo(RecordsInTreeOrder(t.Top), otCopyRTL);
    EXPECT_EQ(t.Marks(), "A=0 a1=0 a2=0 B=0 b1=2 b2=0 b3=2 C=0 c1=0 d=0 e=2 ");
}

TEST(FolderSyncMarks, DescendantsTakeTheMarkUntestedUntilVisitedThemselves)
{
    THandTree t;
    // The folder pair may be deleted on the left: everything inside follows,
    // the right-only b3 as well (it is then ignored by the delete list).
    ChangeOperationTodo({t.By["B"]}, otDelLeft);
    EXPECT_EQ(t.Marks(), "A=0 a1=0 a2=0 B=5 b1=5 b2=5 b3=5 C=0 c1=0 d=0 e=0 ");
    // A later visit of b3 tests it for itself.
    ChangeOperationTodo({t.By["B"], t.By["b3"]}, otDelLeft);
    EXPECT_EQ(t.Marks(), "A=0 a1=0 a2=0 B=5 b1=5 b2=5 b3=0 C=0 c1=0 d=0 e=0 ");
    // A row that may not take the mark clears itself and its content.
    t.By["b1"]->OperationTodo = otCopyRTL;
    // B refuses the copy as an identical pair, and its refusal reaches b1 as well. The mark set on
    // b1 just before is wiped, although b1, a modified pair, would have accepted this copy if it
    // had been passed itself.
    ChangeOperationTodo({t.By["B"]}, otCopyLTR);
    EXPECT_EQ(t.Marks(), "A=0 a1=0 a2=0 B=0 b1=0 b2=0 b3=0 C=0 c1=0 d=0 e=0 ");
    // Unknown rows take nothing but "nothing to do".
    for (TOperationTodo op : {otCopyLTR, otCopyRTL, otMoveLTR, otMoveRTL, otDelLeft, otDelRight, otDelBoth}) {
        // c1 is not passed but checked all the same: the refusal by its folder must leave it
        // unmarked too.
        ChangeOperationTodo({t.By["C"]}, op);
        EXPECT_EQ(t.By["C"]->OperationTodo, otNone);
        EXPECT_EQ(t.By["c1"]->OperationTodo, otNone);
    }
    // Identical pairs are never copied or moved.
    for (TOperationTodo op : {otCopyLTR, otCopyRTL, otMoveLTR, otMoveRTL}) {
        ChangeOperationTodo({t.By["b2"]}, op);
        EXPECT_EQ(t.By["b2"]->OperationTodo, otNone);
    }
}

// ---- Lists over real trees -------------------------------------------------

class FolderSyncLists : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Tmp.isValid());
        L = Tmp.path() + QStringLiteral("/left");
        R = Tmp.path() + QStringLiteral("/right");
        // left:  sub/{a.txt, m.txt}  same.txt  lo.txt  gone.txt  kind.txt
        // right: sub/{m.txt, r.txt}  same.txt  ro/x.txt
        for (const auto &[path, data] : std::initializer_list<std::pair<QString, QByteArray>>{
                 {L + "/sub/a.txt", "a"},
                 {L + "/sub/m.txt", "left m"},
                 {L + "/same.txt", "same"},
                 {L + "/lo.txt", "lo"},
                 {L + "/gone.txt", "gone"},
                 {L + "/kind.txt", "kind"},
                 {R + "/sub/m.txt", "right m, longer"},
                 {R + "/sub/r.txt", "r"},
                 {R + "/same.txt", "same"},
                 {R + "/ro/x.txt", "x"},
             })
            ASSERT_TRUE(Put(path, data));
        // The rows are made here, from the disk as it is now. The changes below must come
        // afterwards: gone.txt and kind.txt keep rows that no longer match the disk, and the list
        // builders have to notice that by looking at the items again.
        Tree = std::make_unique<TSyncTree>(L, R);
        // After the comparison: one item vanished, one became a folder.
        ASSERT_TRUE(NativeDeleteFile(L + "/gone.txt"));
        ASSERT_TRUE(NativeDeleteFile(L + "/kind.txt"));
        ASSERT_TRUE(QDir().mkpath(L + "/kind.txt"));
    }

    // Writes the marks straight into the rows, past ChangeOperationTodo and its rule check. A case
    // can so hold a mark the rules would refuse, such as a copy to the right on the right-only
    // folder ro, and descendants take nothing by themselves. All rows are cleared first because
    // the cases of a test share one tree.
    void Mark(const std::vector<std::pair<const char *, TOperationTodo>> &marks)
    {
        for (TFolderDiffItem *r : Tree->All())
            r->OperationTodo = otNone;
        for (const auto &[path, op] : marks) {
            TFolderDiffItem *row = Tree->Row(QString::fromLatin1(path));
            ASSERT_NE(row, nullptr) << path;
            row->OperationTodo = op;
        }
    }

    // "l:sub/a.txt" and "r:sub/a.txt" for the two roots, "" stays "".
    QStringList Paths(std::initializer_list<const char *> tagged) const
    {
        // The tag is cut off and the root put in its place: "r:sub/m.txt" becomes the right root,
        // a slash and "sub/m.txt". Empty strings pass unchanged because delete lists carry one
        // after every path.
        QStringList out;
        for (const char *t : tagged) {
            const QString s = QString::fromLatin1(t);
            out << (s.isEmpty() ? s : (s.startsWith(u'l') ? L : R) + u'/' + s.mid(2));
        }
        return out;
    }

    QTemporaryDir Tmp;
    QString L, R;
    std::unique_ptr<TSyncTree> Tree;
};

TEST_F(FolderSyncLists, MarksAndExistenceGiveTheExactPairsInTreeOrder)
{
    struct Case
    {
        const char *Name;
        std::vector<std::pair<const char *, TOperationTodo>> Marks;
        QStringList CopyLTR, CopyRTL, MoveLTR, MoveRTL;
    };
    // Lists alternate source and destination, so two files give four entries. Their order comes
    // from the tree and not from the marks: lo.txt is marked before sub/m.txt in the second case,
    // yet sub/m.txt is listed first because the folder sub precedes the files of the top level.
    const Case cases[] = {
        {"left-only file into a folder of the right",
         {{"sub/a.txt", otCopyLTR}},
         Paths({"l:sub/a.txt", "r:sub/a.txt"}),
         {},
         {},
         {}},
        {"a pair goes onto its counterpart, a one-sided item below the other root",
         {{"lo.txt", otCopyLTR}, {"sub/m.txt", otCopyLTR}, {"sub/r.txt", otCopyRTL}, {"ro/x.txt", otCopyRTL}},
         Paths({"l:sub/m.txt", "r:sub/m.txt", "l:lo.txt", "r:lo.txt"}),
         Paths({"r:ro/x.txt", "l:ro/x.txt", "r:sub/r.txt", "l:sub/r.txt"}),
         {},
         {}},
        {"moves go to the move lists",
         {{"sub/m.txt", otMoveRTL}, {"lo.txt", otMoveLTR}},
         {},
         {},
         Paths({"l:lo.txt", "r:lo.txt"}),
         Paths({"r:sub/m.txt", "l:sub/m.txt"})},
        {"a mark towards the side that holds the only item lists nothing",
         {{"sub/r.txt", otCopyLTR}, {"lo.txt", otMoveRTL}, {"ro", otCopyLTR}},
         {},
         {},
         {},
         {}},
        {"vanished items and a file now a folder are left out",
         {{"gone.txt", otCopyLTR}, {"kind.txt", otMoveLTR}},
         {},
         {},
         {},
         {}},
        {"delete marks are ignored",
         {{"lo.txt", otDelLeft}, {"sub/m.txt", otDelBoth}, {"ro/x.txt", otDelRight}},
         {},
         {},
         {},
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        Mark(c.Marks);
        // The right root is passed with a trailing slash and the left one without. The expected
        // paths have a single slash in both directions, so either spelling of a root must give the
        // same result.
        const TSyncLists lists = BuildSyncLists(Tree->All(), L, R + u'/');
        EXPECT_EQ(lists.CopyLTR, c.CopyLTR);
        EXPECT_EQ(lists.CopyRTL, c.CopyRTL);
        EXPECT_EQ(lists.MoveLTR, c.MoveLTR);
        EXPECT_EQ(lists.MoveRTL, c.MoveRTL);
        EXPECT_TRUE(lists.DelL.isEmpty());
        EXPECT_TRUE(lists.DelR.isEmpty());
    }
}

TEST_F(FolderSyncLists, DeleteListsPutContentsBeforeTheirFolders)
{
    struct Case
    {
        const char *Name;
        std::vector<std::pair<const char *, TOperationTodo>> Marks;
        QStringList DelL, DelR;
    };
    // Deletions run through the tree backwards: sub/m.txt, sub/a.txt, then sub itself, so a
    // folder's turn comes when its listed content has been dealt with. Every path is followed by
    // an empty string where a copy would have its destination, which keeps the lists in pairs. A
    // mark for both sides adds an item only where it exists: sub/r.txt is missing on the left,
    // sub/a.txt on the right.
    const Case cases[] = {
        {"both sides of a folder pair with one-sided content",
         {{"sub", otDelBoth}, {"sub/a.txt", otDelBoth}, {"sub/m.txt", otDelBoth}, {"sub/r.txt", otDelBoth}},
         Paths({"l:sub/m.txt", "", "l:sub/a.txt", "", "l:sub", ""}),
         Paths({"r:sub/r.txt", "", "r:sub/m.txt", "", "r:sub", ""})},
        {"a side without the item contributes nothing",
         {{"ro", otDelLeft}, {"ro/x.txt", otDelLeft}, {"lo.txt", otDelRight}},
         {},
         {}},
        {"a right-only folder on the right",
         {{"ro", otDelRight}, {"ro/x.txt", otDelRight}, {"same.txt", otDelLeft}},
         Paths({"l:same.txt", ""}),
         Paths({"r:ro/x.txt", "", "r:ro", ""})},
        {"vanished items and a file now a folder are left out; copy marks are ignored",
         {{"gone.txt", otDelLeft}, {"kind.txt", otDelLeft}, {"lo.txt", otCopyLTR}},
         {},
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        Mark(c.Marks);
        const TSyncLists lists = BuildDeleteLists(Tree->All());
        EXPECT_EQ(lists.DelL, c.DelL);
        EXPECT_EQ(lists.DelR, c.DelR);
        EXPECT_TRUE(lists.CopyLTR.isEmpty() && lists.CopyRTL.isEmpty() && lists.MoveLTR.isEmpty() &&
                    lists.MoveRTL.isEmpty());
    }
}

TEST_F(FolderSyncLists, MarkingAFolderForCopyListsTheFolderThenEachItemInside)
{
    ASSERT_TRUE(Put(L + "/new/deep/n1.txt", "1"));
    ASSERT_TRUE(Put(L + "/new/n2.txt", "2"));
    // The new files were written after SetUp made its tree, so they need a comparison of their
    // own.
    TSyncTree tree(L, R);
    ChangeOperationTodo({tree.Row("new")}, otCopyLTR);
    const TSyncLists lists = BuildSyncLists(tree.All(), L, R);
    // One marked folder lists four items in eight entries, since its content took the mark with
    // it. Each folder stands before what it holds, the reverse of a delete list.
    EXPECT_EQ(lists.CopyLTR, Paths({"l:new", "r:new", "l:new/deep", "r:new/deep", "l:new/deep/n1.txt",
                                    "r:new/deep/n1.txt", "l:new/n2.txt", "r:new/n2.txt"}));
}

TEST_F(FolderSyncLists, ALinkedFolderIsListedAsItselfNeverThroughItsContent)
{
    // The link's content was listed (links not ignored) and is marked with it.
    const QString target = Tmp.path() + QStringLiteral("/target");
    ASSERT_TRUE(Put(target + "/t.txt", "keep"));
    ASSERT_TRUE(NativeCreateSymlink(target, L + "/lnk"));
    TSyncTree tree(L, R, true);
    ASSERT_NE(tree.Row("lnk/t.txt"), nullptr);

    // Both the link and the file seen through it carry the mark, but only the link may be listed.
    // Once the link exists on the right as well, lnk/t.txt on either side leads to the same file
    // in the target, and copying or moving it would mean working on one file as source and
    // destination.
    ChangeOperationTodo({tree.Row("lnk")}, otCopyLTR);
    EXPECT_EQ(tree.Row("lnk/t.txt")->OperationTodo, otCopyLTR);
    EXPECT_EQ(BuildSyncLists(tree.All(), L, R).CopyLTR, Paths({"l:lnk", "r:lnk"}));
    ChangeOperationTodo({tree.Row("lnk")}, otMoveLTR);
    EXPECT_EQ(BuildSyncLists(tree.All(), L, R).MoveLTR, Paths({"l:lnk", "r:lnk"}));

    ChangeOperationTodo({tree.Row("lnk")}, otDelLeft);
    EXPECT_EQ(BuildDeleteLists(tree.All()).DelL, Paths({"l:lnk", ""}));
    // Content reached through a link is never deleted, even marked alone.
    ChangeOperationTodo({tree.Row("lnk")}, otNone);
    // The call before has cleared the link and its content, so this file is the only marked row.
    // Its path leads into the target folder, so listing it would delete a file that lies outside
    // the compared tree.
    ChangeOperationTodo({tree.Row("lnk/t.txt")}, otDelLeft);
    EXPECT_TRUE(BuildDeleteLists(tree.All()).DelL.isEmpty());
    // Copied alone it is an ordinary file.
    ChangeOperationTodo({tree.Row("lnk/t.txt")}, otCopyLTR);
    EXPECT_EQ(BuildSyncLists(tree.All(), L, R).CopyLTR, Paths({"l:lnk/t.txt", "r:lnk/t.txt"}));
}

TEST_F(FolderSyncLists, OneSidedItemsInFoldersPairedAcrossNameCaseLandInTheCounterpartFolder)
{
    // "Case" on the left pairs with "case" on the right when name case is
    // ignored; what exists on one side only goes into the folder the other
    // side really has, never into a new folder spelt like the source's.
    ASSERT_TRUE(Put(L + "/Case/lonly.txt", "l"));
    ASSERT_TRUE(Put(L + "/Case/Deep/d.txt", "d"));
    ASSERT_TRUE(Put(L + "/Case/New/n.txt", "n"));
    ASSERT_TRUE(Put(R + "/case/ronly.txt", "r"));
    ASSERT_TRUE(QDir().mkpath(R + "/case/deep"));
    TFolderCompare cmp;
    cmp.Options.IgnoreNameCase = true;
    TFolderCompareControl control;
    ASSERT_TRUE(cmp.Run(L, R, control));
    const std::vector<TFolderDiffItem *> all = RecordsInTreeOrder(cmp.TopLevelItems);
    // Finds a row by its path on either side, as the two spellings of a paired folder differ. A
    // one-sided item is looked up by the side that has it.
    auto row = [&](const char *leftRelative, const char *rightRelative) -> TFolderDiffItem * {
        for (TFolderDiffItem *r : all)
            if ((r->FolderItem1 && r->FolderItem1->RelativePath == QLatin1String(leftRelative)) ||
                (r->FolderItem2 && r->FolderItem2->RelativePath == QLatin1String(rightRelative)))
                return r;
        return nullptr;
    };
    TFolderDiffItem *caseRow = row("Case", "case");
    ASSERT_NE(caseRow, nullptr);
    ASSERT_EQ(caseRow->Existence, esBoth);
    ASSERT_NE(row("Case/Deep", "case/deep"), nullptr);
    ASSERT_EQ(row("Case/Deep", "case/deep")->Existence, esBoth);

    // New is a folder that exists on the left only; marking it takes New/n.txt along. The other
    // two rows are single files, one of them in the nested pair Deep and deep.
    ChangeOperationTodo({row("Case/lonly.txt", ""), row("Case/Deep/d.txt", ""), row("Case/New", "")}, otCopyLTR);
    ChangeOperationTodo({row("", "case/ronly.txt")}, otCopyRTL);
    const TSyncLists lists = BuildSyncLists(all, L, R);
    // The part that exists on the right keeps the right's spelling, the rest keeps the source's:
    // Case/New/n.txt goes to case/New/n.txt, while Case/Deep/d.txt goes to case/deep/d.txt because
    // both folders have counterparts there. On a file system that respects case, any other
    // spelling would create a second folder beside the paired one.
    EXPECT_EQ(lists.CopyLTR, Paths({"l:Case/Deep/d.txt", "r:case/deep/d.txt", "l:Case/New", "r:case/New",
                                    "l:Case/New/n.txt", "r:case/New/n.txt", "l:Case/lonly.txt",
                                    "r:case/lonly.txt"}));
    EXPECT_EQ(lists.CopyRTL, Paths({"r:case/ronly.txt", "l:Case/ronly.txt"}));
}

// ---- The dialog ------------------------------------------------------------

class FolderSyncDialog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Tmp.isValid());
        Root = Tmp.path();
        L = Root + QStringLiteral("/left");
        R = Root + QStringLiteral("/right");
        ASSERT_TRUE(QDir().mkpath(L));
        ASSERT_TRUE(QDir().mkpath(R));
        // Points the XDG folders into the temporary directory before a dialog is made, so that
        // recycled items land there and not in the trash of the user running the tests.
        Home = std::make_unique<TScopedXdgHome>(Root + QStringLiteral("/xdg"));
    }
    void TearDown() override
    {
        Home.reset();
    }

    // A dialog whose workers answer from Answers (Cancel when none is left)
    // and record what they asked and which kind of run they were.
    std::unique_ptr<TfrmDiffOps> NewDialog()
    {
        auto dialog = std::make_unique<TfrmDiffOps>();
        // Called for each worker the dialog creates, before the worker asks anything, so one
        // dialog can leave several entries in Runs, Policies and ProgressParents. The lambda
        // captures the fixture itself and the dialog must not outlive it; the tests keep their
        // dialogs in local variables.
        dialog->OnWorkerCreated = [this](TtrdFileOperations &worker) {
            Runs.push_back(worker.OperationKind);
            Policies.push_back(worker.Policies.ActOnExistingDestination.load());
            // windowHandle() is null for a widget without a native window; a null parent is then
            // recorded instead of being dereferenced.
            QWindow *progress = worker.ProgressWindow()->windowHandle();
            ProgressParents.push_back(progress ? progress->transientParent() : nullptr);
            worker.ShowDesktopAlert = false;
            worker.ProgressWindow()->EndPauseMs = 0;
            worker.SetQuestionScriptForTests([this](TFileOpQuestion &q) {
                Asked.push_back(q.Kind);
                // A question nobody scripted is answered with Cancel, so a run cannot stall on it.
                // It has been noted in Asked already, which is how the tests that expect no
                // question find out.
                if (Answers.empty()) {
                    q.Answer = dmmrCancel;
                    return;
                }
                q.Answer = Answers.front();
                Answers.pop_front();
            });
        };
        return dialog;
    }

    // Registers the copy and move lists of the marks, as "Synchronize" does.
    void RegisterSync(TfrmDiffOps &dialog, const TSyncTree &tree)
    {
        const TSyncLists lists = BuildSyncLists(tree.All(), L, R);
        // The roots swap places between the two calls: the lists are built from left and right,
        // while registering takes the destination of left-to-right work first, which is the right
        // root. Each pair of lists then follows with left to right ahead of right to left.
        dialog.RegisterOperation(soCopy, R, L, lists.CopyLTR, lists.CopyRTL);
        dialog.RegisterOperation(soMove, R, L, lists.MoveLTR, lists.MoveRTL);
    }
    void RegisterDelete(TfrmDiffOps &dialog, const TSyncTree &tree)
    {
        const TSyncLists lists = BuildDeleteLists(tree.All());
        // For a deletion the last two arguments mean sides, not directions: first what goes from
        // the left, then what goes from the right.
        dialog.RegisterOperation(soDelete, R, L, lists.DelL, lists.DelR);
    }

    QTemporaryDir Tmp;
    QString Root, L, R;
    std::unique_ptr<TScopedXdgHome> Home;
    // These records collect over all dialogs of a test and are not reset by NewDialog(). A test
    // that checks a second run by itself clears them in between.
    std::vector<TOperationKind> Runs;
    std::vector<TActionOnQuestion> Policies;
    std::vector<QWindow *> ProgressParents;
    std::vector<TFileOpQuestionKind> Asked;
    std::deque<TDlgMessModalResult> Answers;
    TMessageApiDouble Messages;
    // A question that reaches a real dialog by mistake must not hang the run.
    testsupport::TModalWatchdog Watchdog;
};

TEST_F(FolderSyncDialog, ShowsOnePanelAndEachBoxCheckedExactlyWhenItsListHasItems)
{
    auto dialog = NewDialog();
    EXPECT_EQ(dialog->objectName(), QStringLiteral("frmDiffOps"));
    for (const char *name : {"chkCopyLTR", "chkCopyRTL", "chkMoveLTR", "chkMoveRTL", "chkDelL", "chkDelR",
                             "chkConfirmOverwrite", "chkDeleteToRecycleBin", "lblLeftDest", "edLeftDest",
                             "lblRightDest", "edRightDest", "btnOK", "btnCancel", "pnlCopyMove", "pnlDelete"})
        EXPECT_NE(dialog->findChild<QWidget *>(QLatin1String(name)), nullptr) << name;

    // The lists hold pairs, so the four entries must be shown as 2 items and the two entries of
    // the move list as 1. The paths need not exist, since nothing is run here.
    dialog->RegisterOperation(soCopy, R, L, {"l1", "r1", "l2", "r2"}, {});
    dialog->RegisterOperation(soMove, R, L, {}, {"r3", "l3"});
    dialog->show();
    ASSERT_TRUE(WaitFor([&] { return dialog->isVisible(); }));
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Sync operations"));
    EXPECT_TRUE(dialog->pnlCopyMove->isVisible());
    EXPECT_FALSE(dialog->pnlDelete->isVisible());
    // Kept for comparison with the deletion dialog further down, which must be lower because it
    // shows the smaller panel, yet exactly as wide.
    const int copyHeight = dialog->height();
    const int copyWidth = dialog->width();
    struct Box
    {
        QCheckBox *Check;
        const char *Text;
        bool On;
    };
    // On stands for both checked and enabled: a box with an empty list is switched off and cannot
    // be switched on by hand.
    for (const Box &b : {Box{dialog->chkCopyLTR, "Copy 2 item(s) from left to right", true},
                         Box{dialog->chkCopyRTL, "Copy 0 item(s) from right to left", false},
                         Box{dialog->chkMoveLTR, "Move 0 item(s) from left to right", false},
                         Box{dialog->chkMoveRTL, "Move 1 item(s) from right to left", true}}) {
        EXPECT_EQ(b.Check->text(), QLatin1String(b.Text));
        EXPECT_EQ(b.Check->isChecked(), b.On) << b.Text;
        EXPECT_EQ(b.Check->isEnabled(), b.On) << b.Text;
    }
    EXPECT_EQ(dialog->edRightDest->text(), R);
    EXPECT_EQ(dialog->edLeftDest->text(), L);
    EXPECT_TRUE(dialog->edRightDest->isReadOnly());
    EXPECT_EQ(dialog->lblRightDest->text(), QStringLiteral("Destination for left to right operations"));
    EXPECT_EQ(dialog->lblLeftDest->text(), QStringLiteral("Destination for right to left operations"));
    EXPECT_EQ(dialog->chkConfirmOverwrite->text(), QStringLiteral("Confirm overwrite on collision"));
    EXPECT_TRUE(dialog->chkConfirmOverwrite->isChecked());
    dialog->hide();

    auto deletion = NewDialog();
    // Six entries, each path with its empty partner, must be counted as 3 items.
    deletion->RegisterOperation(soDelete, R, L, {}, {"r1", "", "r2", "", "r3", ""});
    deletion->show();
    ASSERT_TRUE(WaitFor([&] { return deletion->isVisible(); }));
    EXPECT_FALSE(deletion->pnlCopyMove->isVisible());
    EXPECT_TRUE(deletion->pnlDelete->isVisible());
    EXPECT_LT(deletion->height(), copyHeight);
    EXPECT_EQ(deletion->width(), copyWidth);
    EXPECT_EQ(deletion->chkDelL->text(), QStringLiteral("Delete 0 item(s) from left"));
    EXPECT_FALSE(deletion->chkDelL->isEnabled());
    EXPECT_EQ(deletion->chkDelR->text(), QStringLiteral("Delete 3 item(s) from right"));
    EXPECT_TRUE(deletion->chkDelR->isChecked() && deletion->chkDelR->isEnabled());
    EXPECT_EQ(deletion->chkDeleteToRecycleBin->text(), QStringLiteral("Move deleted items to the Trash"));
    EXPECT_TRUE(deletion->chkDeleteToRecycleBin->isChecked());
    deletion->hide();
    EXPECT_TRUE(Runs.empty());
}

TEST_F(FolderSyncDialog, CancelRunsNothingAndOkWithoutMarksRunsNothing)
{
    ASSERT_TRUE(Put(L + "/a.txt", "a"));
    TSyncTree tree(L, R);
    ChangeOperationTodo(tree.All(), otCopyLTR);
    {
        auto dialog = NewDialog();
        RegisterSync(*dialog, tree);
        // Launch() blocks in the dialog's modal loop, so the click has to be queued beforehand. It
        // goes off once that loop handles its events.
        QTimer::singleShot(0, dialog.get(), [&] { dialog->btnCancel->click(); });
        EXPECT_EQ(dialog->Launch(), QDialog::Rejected);
    }
    {
        // "Synchronize" without marks: the dialog shows, all four boxes off.
        ChangeOperationTodo(tree.All(), otNone);
        auto dialog = NewDialog();
        RegisterSync(*dialog, tree);
        bool allOff = false;
        QTimer::singleShot(0, dialog.get(), [&] {
            allOff = !dialog->chkCopyLTR->isEnabled() && !dialog->chkCopyRTL->isEnabled() &&
                     !dialog->chkMoveLTR->isEnabled() && !dialog->chkMoveRTL->isEnabled();
            dialog->btnOK->click();
        });
        // OK without work still counts as accepted; the difference lies only in that no worker is
        // created, as the empty Runs shows below.
        EXPECT_EQ(dialog->Launch(), QDialog::Accepted);
        EXPECT_TRUE(allOff);
    }
    EXPECT_TRUE(Runs.empty());
    EXPECT_FALSE(NativePathExists(R + "/a.txt"));
}

TEST_F(FolderSyncDialog, OkRunsTheCheckedListsInOrderEachAfterTheOther)
{
    // left:  c.txt (left only), m.txt (moved to the right)
    // right: rc.txt (copied to the left), rm.txt (moved to the left)
    ASSERT_TRUE(Put(L + "/c.txt", "c"));
    ASSERT_TRUE(Put(L + "/m.txt", "m"));
    ASSERT_TRUE(Put(R + "/rc.txt", "rc"));
    ASSERT_TRUE(Put(R + "/rm.txt", "rm"));
    TSyncTree tree(L, R);
    // Sets the marks directly to give each of the four lists exactly one file, so each list must
    // account for one run.
    tree.Row("c.txt")->OperationTodo = otCopyLTR;
    tree.Row("m.txt")->OperationTodo = otMoveLTR;
    tree.Row("rc.txt")->OperationTodo = otCopyRTL;
    tree.Row("rm.txt")->OperationTodo = otMoveRTL;
    auto dialog = NewDialog();
    RegisterSync(*dialog, tree);
    // The worker runs through the real modal dialog, pressed by its button.
    QTimer::singleShot(0, dialog.get(), [&] { dialog->btnOK->click(); });
    EXPECT_EQ(dialog->Launch(), QDialog::Accepted);
    // Both copies come before both moves, and within each kind left to right goes first. Since the
    // kinds alone do not tell the directions apart, the snapshots below do: copied files end up on
    // both sides, moved ones only at their destination.
    EXPECT_EQ(Runs, (std::vector<TOperationKind>{okCopy, okCopy, okMove, okMove}));
    // Each progress window stays usable above the modal dialog.
    ASSERT_NE(dialog->windowHandle(), nullptr);
    EXPECT_EQ(ProgressParents, std::vector<QWindow *>(4, dialog->windowHandle()));
    EXPECT_TRUE(Asked.empty());
    EXPECT_EQ(Snapshot(L), (QMap<QString, QByteArray>{{"c.txt", "c"}, {"rc.txt", "rc"}, {"rm.txt", "rm"}}));
    EXPECT_EQ(Snapshot(R), (QMap<QString, QByteArray>{{"c.txt", "c"}, {"m.txt", "m"}, {"rc.txt", "rc"}}));
    EXPECT_TRUE(dialog->isEnabled());

    // An unchecked box is left out.
    ASSERT_TRUE(Put(L + "/c2.txt", "c2"));
    ASSERT_TRUE(Put(R + "/r2.txt", "r2"));
    TSyncTree tree2(L, R);
    ChangeOperationTodo({tree2.Row("c2.txt")}, otCopyLTR);
    ChangeOperationTodo({tree2.Row("r2.txt")}, otCopyRTL);
    auto second = NewDialog();
    RegisterSync(*second, tree2);
    // The list stays registered and filled; only the box is cleared. One copy run remains, and
    // c2.txt missing on the right while r2.txt arrives on the left shows it was the right-to-left
    // one.
    second->chkCopyLTR->setChecked(false);
    Runs.clear();
    second->RunOperations();
    EXPECT_EQ(Runs, (std::vector<TOperationKind>{okCopy}));
    EXPECT_FALSE(NativePathExists(R + "/c2.txt"));
    EXPECT_EQ(ReadFile(L + "/r2.txt"), "r2");
}

TEST_F(FolderSyncDialog, CopyIntoAFolderTheRightSideDoesNotHaveYet)
{
    ASSERT_TRUE(Put(L + "/sub/a.txt", "alpha"));
    ASSERT_TRUE(Put(L + "/sub/b.txt", "beta"));
    TSyncTree tree(L, R);
    ASSERT_EQ(tree.Row("sub")->Existence, esLeft);
    // Only the file is marked: its folder comes into being on the way.
    ChangeOperationTodo({tree.Row("sub/a.txt")}, otCopyLTR);
    auto dialog = NewDialog();
    RegisterSync(*dialog, tree);
    // The folder sub is missing on the right but gets no entry of its own, because its row is
    // unmarked. Creating it is left to the copy, and b.txt beside the marked file must stay
    // behind.
    EXPECT_EQ(dialog->lstCopyLTR, (QStringList{L + "/sub/a.txt", R + "/sub/a.txt"}));
    dialog->RunOperations();
    EXPECT_TRUE(Asked.empty());
    EXPECT_EQ(Snapshot(R), (QMap<QString, QByteArray>{{"sub", "dir"}, {"sub/a.txt", "alpha"}}));
}

TEST_F(FolderSyncDialog, MovingAMarkedFolderTakesItsContentAndRemovesTheSource)
{
    ASSERT_TRUE(Put(L + "/tree/deep/n1.txt", "1"));
    ASSERT_TRUE(Put(L + "/tree/n2.txt", "2"));
    ASSERT_TRUE(QDir().mkpath(L + "/tree/empty"));
    TSyncTree tree(L, R);
    ChangeOperationTodo({tree.Row("tree")}, otMoveLTR);
    auto dialog = NewDialog();
    RegisterSync(*dialog, tree);
    // Five items, namely tree, deep, n1.txt, empty and n2.txt, in two entries each. The folder and
    // its content are both listed, so the run must cope with the overlap without asking and leave
    // no emptied source folder behind.
    EXPECT_EQ(dialog->lstMoveLTR.size(), 10);
    dialog->RunOperations();
    EXPECT_TRUE(Asked.empty());
    EXPECT_TRUE(Snapshot(L).isEmpty());
    EXPECT_EQ(Snapshot(R), (QMap<QString, QByteArray>{{"tree", "dir"},
                                                      {"tree/deep", "dir"},
                                                      {"tree/deep/n1.txt", "1"},
                                                      {"tree/empty", "dir"},
                                                      {"tree/n2.txt", "2"}}));
}

TEST_F(FolderSyncDialog, ALinkedFolderIsCopiedOrMovedAsALink)
{
    const QString target = Root + QStringLiteral("/target");
    ASSERT_TRUE(Put(target + "/t.txt", "keep"));
    const QMap<QString, QByteArray> targetContent{{"t.txt", "keep"}};
    for (TOperationTodo op : {otCopyLTR, otMoveLTR}) {
        SCOPED_TRACE(op == otCopyLTR ? "copy" : "move");
        ASSERT_TRUE(NativeCreateSymlink(target, L + "/lnk"));
        TSyncTree tree(L, R, true);
        ChangeOperationTodo({tree.Row("lnk")}, op);
        auto dialog = NewDialog();
        RegisterSync(*dialog, tree);
        dialog->RunOperations();
        EXPECT_TRUE(Asked.empty());
        EXPECT_EQ(NativeIsSymlink(L + "/lnk"), op == otCopyLTR);
        // A snapshot shows a link as "link:" and its target and does not descend into it. This
        // tells a link made anew on the right from a folder filled with copies of the target's
        // files.
        EXPECT_EQ(Snapshot(R), (QMap<QString, QByteArray>{{"lnk", "link:" + target.toUtf8()}}));
        EXPECT_EQ(Snapshot(target), targetContent);
        // Both sides are cleared so that the next pass can create the link again. The second
        // result is not checked, because after a move the left link is gone already.
        ASSERT_TRUE(NativeDeleteFile(R + "/lnk"));
        NativeDeleteFile(L + "/lnk");
    }
}

TEST_F(FolderSyncDialog, DeletionRemovesContentsThenTheirFoldersForGoodOrIntoTheTrash)
{
    for (bool recycle : {false, true}) {
        SCOPED_TRACE(recycle ? "recycle" : "delete");
        // Each pass uses its own name, so a toKill entry turning up in the trash at the end would
        // show that the permanent deletion had recycled something.
        const QString name = recycle ? QStringLiteral("toTrash") : QStringLiteral("toKill");
        ASSERT_TRUE(Put(L + u'/' + name + "/inner/f1.txt", "1"));
        ASSERT_TRUE(Put(L + u'/' + name + "/f2.txt", "2"));
        ASSERT_TRUE(Put(L + "/stay.txt", "stay"));
        TSyncTree tree(L, R);
        ChangeOperationTodo({tree.Row(name)}, otDelLeft);
        auto dialog = NewDialog();
        RegisterDelete(*dialog, tree);
        // Tree order is the folder, inner, inner/f1.txt, f2.txt; the list is exactly the reverse,
        // so both folders follow what they contain.
        EXPECT_EQ(dialog->lstDelL, (QStringList{L + u'/' + name + "/f2.txt", "", L + u'/' + name + "/inner/f1.txt", "",
                                                L + u'/' + name + "/inner", "", L + u'/' + name, ""}));
        dialog->chkDeleteToRecycleBin->setChecked(recycle);
        Runs.clear();
        dialog->RunOperations();
        EXPECT_EQ(Runs, (std::vector<TOperationKind>{recycle ? okRecycle : okKill}));
        EXPECT_TRUE(Asked.empty());
        EXPECT_EQ(Snapshot(L), (QMap<QString, QByteArray>{{"stay.txt", "stay"}}));
    }
    // What was recycled is in the XDG trash, under its original paths.
    const QString trash = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Trash");
    // Stops here unless the trash lies in the temporary directory, so the entries read below are
    // those of this test.
    ASSERT_TRUE(trash.startsWith(Root));
    QStringList origins;
    // Cuts the left root and its slash off each original path. The listing is sorted afterwards,
    // so the check does not depend on the order in which the trash reports its entries.
    for (const TTrashEntry &e : ListTrash({Root}))
        origins << e.OriginalPath.mid(L.size() + 1);
    origins.sort();
    // Four entries and not one: the items were recycled singly, contents first, so each has its
    // own record with its own origin.
    EXPECT_EQ(origins, (QStringList{"toTrash", "toTrash/f2.txt", "toTrash/inner", "toTrash/inner/f1.txt"}));
    EXPECT_TRUE(QDir(trash + QStringLiteral("/files")).exists());
}

TEST_F(FolderSyncDialog, DeletingALinkedFolderRemovesTheLinkAndLeavesItsTarget)
{
    const QString target = Root + QStringLiteral("/target");
    ASSERT_TRUE(Put(target + "/t.txt", "keep"));
    ASSERT_TRUE(Put(target + "/deep/u.txt", "keep too"));
    for (bool recycle : {false, true}) {
        SCOPED_TRACE(recycle ? "recycle" : "delete");
        ASSERT_TRUE(NativeCreateSymlink(target, L + "/lnk"));
        ASSERT_TRUE(NativeCreateSymlink(target, R + "/lnk"));
        // The comparison looked inside the links (they are not ignored).
        TSyncTree tree(L, R, true);
        // Makes sure the comparison really went through both links. Only then do the rows below
        // lnk take the mark along with it, and the test would prove nothing about the target if
        // they were missing.
        ASSERT_EQ(tree.Row("lnk/deep/u.txt")->Existence, esBoth);
        ChangeOperationTodo({tree.Row("lnk")}, otDelBoth);
        auto dialog = NewDialog();
        RegisterDelete(*dialog, tree);
        dialog->chkDeleteToRecycleBin->setChecked(recycle);
        dialog->RunOperations();
        EXPECT_TRUE(Asked.empty());
        EXPECT_FALSE(NativePathExists(L + "/lnk"));
        EXPECT_FALSE(NativePathExists(R + "/lnk"));
        EXPECT_EQ(Snapshot(target),
                  (QMap<QString, QByteArray>{{"t.txt", "keep"}, {"deep", "dir"}, {"deep/u.txt", "keep too"}}));
    }
}

TEST_F(FolderSyncDialog, DeletingAFolderTakesTheLinkedFoldersInsideThatWereNotCompared)
{
    // Links are ignored: the linked folder inside is listed, never looked
    // into, and its row is unknown. The folder marked for deletion must go
    // whole all the same, the link as a link, its target untouched.
    const QString target = Root + QStringLiteral("/target");
    ASSERT_TRUE(Put(target + "/t.txt", "keep"));
    for (bool recycle : {false, true}) {
        SCOPED_TRACE(recycle ? "recycle" : "delete");
        ASSERT_TRUE(Put(L + "/dd/z.txt", "z"));
        ASSERT_TRUE(NativeCreateSymlink(target, L + "/dd/lnk"));
        TFolderCompare cmp;
        cmp.Options.IgnoreReparse = true;
        TFolderCompareControl control;
        ASSERT_TRUE(cmp.Run(L, R, control));
        ASSERT_EQ(cmp.TopLevelItems.size(), 1u);
        TFolderDiffItem *dd = cmp.TopLevelItems.front();
        ASSERT_EQ(dd->Existence, esLeft);
        const std::vector<TFolderDiffItem *> all = RecordsInTreeOrder(cmp.TopLevelItems);
        // The row of the link is unknown and would refuse this mark if it were passed itself. It
        // gets the mark from dd, which hands it to its content untested; without that, the link
        // would stay behind and dd could not be emptied.
        ChangeOperationTodo({dd}, otDelLeft);
        const TSyncLists lists = BuildDeleteLists(all);
        // Three items, dd, z.txt and the link, with an empty string after each. A count of 4 would
        // mean the unknown row had been left out.
        EXPECT_EQ(lists.DelL.size(), 6);
        auto dialog = NewDialog();
        dialog->RegisterOperation(soDelete, R, L, lists.DelL, lists.DelR);
        dialog->chkDeleteToRecycleBin->setChecked(recycle);
        dialog->RunOperations();
        EXPECT_TRUE(Asked.empty());
        EXPECT_FALSE(NativePathExists(L + "/dd"));
        EXPECT_EQ(Snapshot(target), (QMap<QString, QByteArray>{{"t.txt", "keep"}}));
        Asked.clear();
    }
}

TEST_F(FolderSyncDialog, CopyingOrMovingAFolderTakesTheLinkedFoldersInsideThatWereNotCompared)
{
    const QString target = Root + QStringLiteral("/target");
    ASSERT_TRUE(Put(target + "/t.txt", "keep"));
    for (TOperationTodo op : {otCopyLTR, otMoveLTR}) {
        SCOPED_TRACE(op == otCopyLTR ? "copy" : "move");
        ASSERT_TRUE(Put(L + "/dd/z.txt", "z"));
        ASSERT_TRUE(NativeCreateSymlink(target, L + "/dd/lnk"));
        TFolderCompare cmp;
        cmp.Options.IgnoreReparse = true;
        TFolderCompareControl control;
        ASSERT_TRUE(cmp.Run(L, R, control));
        ASSERT_EQ(cmp.TopLevelItems.size(), 1u);
        ChangeOperationTodo({cmp.TopLevelItems.front()}, op);
        const TSyncLists lists = BuildSyncLists(RecordsInTreeOrder(cmp.TopLevelItems), L, R);
        auto dialog = NewDialog();
        dialog->RegisterOperation(soCopy, R, L, lists.CopyLTR, lists.CopyRTL);
        dialog->RegisterOperation(soMove, R, L, lists.MoveLTR, lists.MoveRTL);
        dialog->RunOperations();
        EXPECT_TRUE(Asked.empty());
        EXPECT_TRUE(NativeIsSymlink(R + "/dd/lnk"));
        // The source folder stays after a copy and must be gone after a move, including the link
        // inside, which would otherwise keep it from being empty.
        EXPECT_EQ(NativePathExists(L + "/dd"), op == otCopyLTR);
        EXPECT_EQ(Snapshot(target), (QMap<QString, QByteArray>{{"t.txt", "keep"}}));
        Asked.clear();
        ASSERT_TRUE(QDir(R + "/dd").removeRecursively());
        // Only a copy leaves dd on the left; after a move there is nothing to clear, and the check
        // would fail.
        if (op == otCopyLTR)
            ASSERT_TRUE(NativeDeleteFile(L + "/dd/lnk") && QDir(L + "/dd").removeRecursively());
    }
}

TEST_F(FolderSyncDialog, ClearedOverwriteBoxReplacesExistingFilesWithoutAsking)
{
    struct Case
    {
        bool Confirm;
        std::deque<TDlgMessModalResult> Answers;
        QByteArray Result;
        size_t Questions;
        TActionOnQuestion Policy;
    };
    // With the box set, one question is asked, and the scripted No leaves "old" in place. With it
    // cleared, no answer is scripted: a question asked by mistake would be cancelled and the file
    // would keep its old content, failing the result as well as the count.
    const Case cases[] = {
        {true, {dmmrNo}, "old", 1, 2},
        {false, {}, "new, longer", 0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Confirm ? "confirm" : "silent");
        // Both files are written again for every pass, since the run may have replaced the right
        // one. Their differing content makes the pair modified, without which it would refuse the
        // copy.
        ASSERT_TRUE(Put(L + "/m.txt", "new, longer"));
        ASSERT_TRUE(Put(R + "/m.txt", "old"));
        TSyncTree tree(L, R);
        ChangeOperationTodo(tree.All(), otCopyLTR);
        auto dialog = NewDialog();
        RegisterSync(*dialog, tree);
        dialog->chkConfirmOverwrite->setChecked(c.Confirm);
        Asked.clear();
        Policies.clear();
        Answers = c.Answers;
        dialog->RunOperations();
        EXPECT_EQ(Asked.size(), c.Questions);
        // Asked is empty in the silent case, so its first element may only be read when a question
        // was expected.
        if (c.Questions) {
            EXPECT_EQ(Asked[0], TFileOpQuestionKind::Overwrite);
        }
        EXPECT_EQ(Policies, std::vector<TActionOnQuestion>{c.Policy});
        EXPECT_EQ(ReadFile(R + "/m.txt"), c.Result);
    }
}

TEST_F(FolderSyncDialog, MirrorLeftToRightEqualsRsyncDelete)
{
    // Two trees with left-only, right-only, modified and identical items at
    // several depths (no dot-files: the comparison does not list them).
    const std::pair<const char *, QByteArray> left[] = {
        {"same.txt", "same"},   {"mod.txt", "left version"}, {"lo.txt", "left only"},
        {"d/same.txt", "same"}, {"d/mod.txt", "L"},          {"d/lo/x.txt", "x"},
        {"d/lo/y/z.txt", "z"},  {"newdir/n.txt", "n"},       {"d/e/deep.txt", "deep left"},
    };
    const std::pair<const char *, QByteArray> right[] = {
        {"same.txt", "same"},   {"mod.txt", "right"},           {"ro.txt", "right only"},
        {"d/same.txt", "same"}, {"d/mod.txt", "R, longer"},     {"d/ro/q.txt", "q"},
        {"rodir/w/v.txt", "v"}, {"d/e/deep.txt", "deep right"}, {"d/e/ro2.txt", "r2"},
    };
    for (const auto &[p, data] : left)
        ASSERT_TRUE(Put(L + u'/' + QLatin1String(p), data));
    for (const auto &[p, data] : right)
        ASSERT_TRUE(Put(R + u'/' + QLatin1String(p), data));
    // A right-only folder without content: it has to disappear through its own row, as there is no
    // file inside that could draw attention to it.
    QDir().mkpath(R + "/emptyro");
    // The peer works on copies of the same trees.
    const QString L2 = Root + QStringLiteral("/left2"), R2 = Root + QStringLiteral("/right2");
    // Both copies are taken before anything is synchronised, so rsync and the dialogs start from
    // equal trees and cannot disturb each other.
    ASSERT_TRUE(NativeCopyTree(L, L2, false));
    ASSERT_TRUE(NativeCopyTree(R, R2, false));
    // The slash after the source makes rsync transfer the content of left2; without it a folder
    // left2 would appear inside right2. With --delete, whatever the source lacks is removed from
    // the destination.
    const TRunResult rsync = testsupport::Run(QStringLiteral("rsync"), {"-a", "--delete", L2 + u'/', R2 + u'/'});
    ASSERT_EQ(rsync.ExitCode, 0) << rsync.StdErr.toStdString();

    // Our mirror: copy everything that differs to the right, then delete the
    // right-only rows on the right (the second dialog, after a new comparison).
    {
        TSyncTree tree(L, R);
        ChangeOperationTodo(tree.All(), otCopyLTR);
        auto dialog = NewDialog();
        RegisterSync(*dialog, tree);
        // Modified files exist on the right already, and no answers are scripted. With
        // confirmation on, the first collision would be answered with Cancel.
        dialog->chkConfirmOverwrite->setChecked(false);
        dialog->RunOperations();
    }
    {
        // Compared anew because the copy has changed the right side: rows of the first tree still
        // call the copied items left-only or modified.
        TSyncTree tree(L, R);
        // Only right-only rows are collected. A deletion on the right is allowed for pairs too, so
        // marking all rows would also delete the files just copied and everything that was
        // identical.
        std::vector<TFolderDiffItem *> rightOnly;
        for (TFolderDiffItem *r : tree.All())
            if (r->Existence == esRight)
                rightOnly.push_back(r);
        ASSERT_FALSE(rightOnly.empty());
        ChangeOperationTodo(rightOnly, otDelRight);
        auto dialog = NewDialog();
        RegisterDelete(*dialog, tree);
        dialog->chkDeleteToRecycleBin->setChecked(false);
        dialog->RunOperations();
    }
    EXPECT_TRUE(Asked.empty());
    // One worker for each dialog: the empty copy list to the left and the two empty move lists
    // must not start one.
    EXPECT_EQ(Runs, (std::vector<TOperationKind>{okCopy, okKill}));
    const QMap<QString, QByteArray> ours = Snapshot(R), peer = Snapshot(R2);
    EXPECT_EQ(ours, peer);
    // Equality with rsync's result alone would also hold if both had missed the same item, so the
    // right side is checked against the left as well.
    EXPECT_EQ(ours, Snapshot(L));
    EXPECT_EQ(ours.value("d/e/deep.txt"), "deep left");
}

} // namespace

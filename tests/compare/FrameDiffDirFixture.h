// A folder compare frame over a hand-built comparison: real files in two
// temporary folders and the records a comparison of them gives, so the
// frame's trees, marks and commands can be checked without running one.
//
//   docs/      both, modified (date)      new/      right only
//     a.txt    both, sizes differ           n.txt   right only
//     b.txt    left only                  unk/      unknown
//     c.txt    right only                 [f00..]   identical (optional)
//     same.txt identical                  old.txt   left only
//                                         same2.txt identical
#pragma once

#include "compare/folder/FrameDiffDir.h"
#include "compare/folder/FrameDiffDirModel.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTreeView>

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace diffdirtest {

using namespace TLFolderDiff;

// Every item gets this one date, in nanoseconds. The cidDate mark on "docs" is therefore set by
// hand in Build and doesn't follow from two differing dates.
inline constexpr int64_t kModDate = 1700000000LL * 1000000000LL; // ns

// The temporary folders are declared before the frame, so the frame is destroyed first, while its
// folders still exist. Rec only borrows its pointers; the records belong to the frame's FCompare.
struct TDiffDirFixture
{
    QTemporaryDir Left, Right;
    TFrameDiffDir Frame;
    std::map<QString, TFolderDiffItem *> Rec; // by relative path

    // The records are put into FCompare by hand before InitTreeViews is called. ExtraFiles adds
    // that many identical top-level files, for tests that need more rows.
    explicit TDiffDirFixture(int ExtraFiles = 0)
    {
        Frame.resize(1100, 500);
        Frame.OpenFolder1(Left.path());
        Frame.OpenFolder2(Right.path());
        Build(Frame.FCompare, ExtraFiles);
        Frame.InitTreeViews();
    }

    // Creates the file or folder on disk and the item that describes it. The side's item list
    // takes ownership, and the returned pointer is for use as a parent or in Pair. A folder must
    // be made before the files in it, because opening a QFile doesn't create missing folders.
    TFolderItem *Item(TFolderCompare &C, int Side, const QString &Rel, bool Folder, TFolderItem *Parent,
                      const QByteArray &Content = {})
    {
        const QString root = Side == 1 ? Left.path() : Right.path();
        auto it = std::make_unique<TFolderItem>();
        it->AbsolutePath = root + u'/' + Rel;
        it->RelativePath = Rel;
        // A folder's path gets a leading slash here, so "docs" becomes "/docs", while "docs/a.txt"
        // stays as it is.
        it->RelativePathForCompare = Folder ? u'/' + Rel : Rel;
        // The last section is the bare name: "docs/a.txt" gives "a.txt", and "old.txt" gives
        // itself.
        it->Name = Rel.section(u'/', -1);
        it->IsFolder = Folder;
        it->Size = Folder ? -1 : Content.size();
        it->ModDate = kModDate;
        it->ParentItem = Parent;
        // Folders count as crawled by default; Build takes this back for "unk".
        it->FolderCrawled = Folder;
        if (Folder) {
            QDir().mkpath(it->AbsolutePath);
        } else {
            QFile f(it->AbsolutePath);
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(Content);
        }
        // The raw pointer is taken before the move, which leaves the unique_ptr empty.
        TFolderItem *raw = it.get();
        (Side == 1 ? C.FFolderItems1 : C.FFolderItems2).push_back(std::move(it));
        return raw;
    }

    // Either item may be null for a one-sided record, but not both, since the name and the folder
    // flag are read from one of them.
    TFolderDiffItem *Pair(TFolderCompare &C, TFolderItem *L, TFolderItem *R, TExistenceInSide E, uint8_t Comment,
                          TFolderDiffItem *Parent)
    {
        auto d = std::make_unique<TFolderDiffItem>();
        d->FolderItem1 = L;
        d->FolderItem2 = R;
        d->Existence = E;
        d->CommentID = Comment;
        // Set if at least one of the four difference bits is in Comment, as with cidSize for
        // "docs/a.txt".
        d->Modified = Comment & (cidContent | cidSize | cidDate | cidNameCase);
        const TFolderItem *named = R ? R : L;
        d->IsFolder = named->IsFolder;
        d->DisplayName = named->Name;
        d->ParentItem = Parent;
        // Parent and top-level lists hold plain pointers; ownership goes to FFolderDiffItems
        // below.
        TFolderDiffItem *raw = d.get();
        (Parent ? Parent->ChildrenItems : C.TopLevelItems).push_back(raw);
        // Folders are keyed without a slash, as in "docs". A second record with the same path
        // would replace the first in this map.
        Rec[named->RelativePath] = raw;
        C.FFolderDiffItems.push_back(std::move(d));
        return raw;
    }

    // Each parent is made before its children, whose calls need its pointers. The order of the
    // Pair calls is the order of the records within each parent.
    void Build(TFolderCompare &C, int ExtraFiles)
    {
        TFolderItem *docsL = Item(C, 1, "docs", true, nullptr), *docsR = Item(C, 2, "docs", true, nullptr);
        TFolderDiffItem *docs = Pair(C, docsL, docsR, esBoth, cidBoth | cidDate, nullptr);
        Pair(C, Item(C, 1, "docs/a.txt", false, docsL, "abc"), Item(C, 2, "docs/a.txt", false, docsR, "abcde"), esBoth,
             cidBoth | cidSize, docs);
        Pair(C, Item(C, 1, "docs/b.txt", false, docsL, "b"), nullptr, esLeft, cidLeftOnly, docs);
        Pair(C, nullptr, Item(C, 2, "docs/c.txt", false, docsR, "c"), esRight, cidRightOnly, docs);
        Pair(C, Item(C, 1, "docs/same.txt", false, docsL, "s"), Item(C, 2, "docs/same.txt", false, docsR, "s"), esBoth,
             cidBoth, docs);
        TFolderItem *newR = Item(C, 2, "new", true, nullptr);
        TFolderDiffItem *nw = Pair(C, nullptr, newR, esRight, cidRightOnly, nullptr);
        Pair(C, nullptr, Item(C, 2, "new/n.txt", false, newR, "n"), esRight, cidRightOnly, nw);
        TFolderItem *unkL = Item(C, 1, "unk", true, nullptr);
        // Item marked the folder as crawled; clearing that on the left side goes with the esUnk
        // record below.
        unkL->FolderCrawled = false;
        Pair(C, unkL, Item(C, 2, "unk", true, nullptr), esUnk, cidBoth, nullptr);
        for (int i = 0; i < ExtraFiles; ++i) {
            // The number is padded to two digits, so 3 gives "f03" and 12 gives "f12".
            const QString n = QStringLiteral("f%1").arg(i, 2, 10, QChar(u'0'));
            Pair(C, Item(C, 1, n, false, nullptr, "x"), Item(C, 2, n, false, nullptr, "x"), esBoth, cidBoth, nullptr);
        }
        Pair(C, Item(C, 1, "old.txt", false, nullptr, "old"), nullptr, esLeft, cidLeftOnly, nullptr);
        Pair(C, Item(C, 1, "same2.txt", false, nullptr, "x"), Item(C, 2, "same2.txt", false, nullptr, "x"), esBoth,
             cidBoth, nullptr);
    }

    QTreeView *TreeLeft() { return Frame.findChild<QTreeView *>(QStringLiteral("VstLeft")); }
    QTreeView *TreeRight() { return Frame.findChild<QTreeView *>(QStringLiteral("VstRight")); }
    // Taken from the left tree, but CurrentRight and Selected also pass it indexes of the right
    // tree, so both trees must share this model.
    TDiffDirModel *Model() { return qobject_cast<TDiffDirModel *>(TreeLeft()->model()); }
    // Rec.at throws std::out_of_range for a path that Build didn't add.
    QModelIndex Index(const QString &Rel, int Column) { return Model()->IndexOf(Rec.at(Rel), Column); }
    TFolderDiffItem *CurrentRight() { return Model()->Record(TreeRight()->currentIndex()); }
    TFolderDiffItem *CurrentLeft() { return Model()->Record(TreeLeft()->currentIndex()); }
    // The records selected in a tree, in no particular order.
    std::set<TFolderDiffItem *> Selected(QTreeView *Tree)
    {
        // A selected row yields an index for each selected column; the set reduces these to one
        // entry per record.
        std::set<TFolderDiffItem *> out;
        for (const QModelIndex &i : Tree->selectionModel()->selectedIndexes())
            out.insert(Model()->Record(i));
        return out;
    }
    // The first path replaces the old selection and later ones extend it. The last path ends up as
    // the current index, and an empty list changes nothing.
    void Select(QTreeView *Tree, std::initializer_list<const char *> Rels)
    {
        const int col = Tree == TreeLeft() ? dcName1 : dcName2;
        bool first = true;
        for (const char *r : Rels) {
            Tree->selectionModel()->setCurrentIndex(
                Index(QString::fromUtf8(r), col),
                (first ? QItemSelectionModel::ClearAndSelect : QItemSelectionModel::Select) |
                    QItemSelectionModel::Rows);
            first = false;
        }
    }
};

} // namespace diffdirtest
